// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window: one tab strip with eight tabs over the whole window and a
// status bar along its bottom. Each tab is a page (views::TabPage) that owns
// its controls, its layout and its steps on entering and leaving; the window
// orders them: the start of the program (Load), every tab change
// (SwitchTab), the layout for the window's size, and the end of the program
// (the Exit tab, the window's close command and the "&End" button).

#include <QMainWindow>
#include <QSize>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

#include "capture/packet_capture.h"
#include "mainwindow/settings_store.h"
#include "mainwindow/setup_tab.h"
#include "mainwindow/tab_strip.h"
#include "mainwindow/timed_message_box.h"
#include "shared/dialogs.h"
#include "shared/ini_settings.h"
#include "shared/sample_data.h"

class QPrinter;

namespace kelvora::capture {
struct AcquisitionState;
class CaptureEngine;
}  // namespace kelvora::capture
namespace kelvora::views {
class PhasorTab;
class ReportTab;
class StreamOptionPair;
class TabPage;
class ValuesTab;
class WaveformsTab;
}  // namespace kelvora::views
namespace kelvora::recorder {
class RecorderTab;
class RecordingRunner;
}  // namespace kelvora::recorder

namespace kelvora::mainwindow {

class ExitPage;
class InfoPage;
class MainStatusBar;
class PrinterSource;
class TerminationSignals;
class StreamFinderWindow;
class WindowWiring;

// The state and services the window works with; owned by the application
// object and outliving the window.
struct MainWindowParts {
  shared::IniSettings& settings;
  shared::MeasurementScaling& scaling;
  shared::Dialogs& dialogs;
  PrinterSource& printers;
  capture::PacketCapture& capture;
  // Null: the engine keeps its own decode state, as the program runs. Tests
  // that look into what the frame handler leaves pass one they keep.
  capture::AcquisitionState* decodeState = nullptr;
};

struct MainWindowOptions {
  // The size of the screen the window opens on, in pixels; empty: the
  // primary screen's.
  std::function<QSize()> screenSize;
  // The part of the screen windows may take (without panels), in pixels;
  // empty: the whole of `screenSize`, or else the window's screen's.
  std::function<QSize()> workArea;
  NoDataTiming noData;
  // Runs on each print job's printer once the chosen printer (named by
  // the second argument) is selected; tests send the page to a PDF file.
  std::function<void(QPrinter&, const QString& chosenPrinter)> printerSetup;
  // How long the orderly end after a termination signal may take before the
  // program ends at once, in milliseconds. A desktop's logout waits a few
  // seconds at most; the files of a recording are completed in either end.
  int signalGraceMs = 2000;
};

// The window holds the capture engine, the recording beside it, the pages,
// the tab strip and the status bar; what the capture engine asks of the
// windows is wired to the pages in WindowWiring.
class MainWindow : public QMainWindow, private SetupHost {
  Q_OBJECT

 public:
  MainWindow(MainWindowParts parts, MainWindowOptions options = {});
  ~MainWindow() override;

  // The start of the program: the screen check, the settings and the
  // window set-up. False when the program has to end (screen too small).
  bool Load();

  // Decides what the selected tab shows; every tab selection runs it.
  void SwitchTab();
  // Fits the window's contents to its size.
  void LayoutMainForm();
  // Closes every window of the program; a call made while it closes them
  // returns at once.
  void UnloadAllForms();
  // The timed "No data received!" message; returns once it is closed.
  void ShowNoDataMessage(const QString& line);

  // Parts other windows and the tests reach.
  TabStrip* Tabs() const { return tabStrip_; }
  InfoPage* Info() const { return info_.get(); }
  views::ValuesTab* Values() const { return values_.get(); }
  views::PhasorTab* Phasor() const { return phasor_.get(); }
  views::WaveformsTab* Waveforms() const { return waves_.get(); }
  recorder::RecorderTab* Recorder() const { return recorder_.get(); }
  views::ReportTab* Report() const { return report_.get(); }
  SetupTab* Setup() const { return setup_; }
  ExitPage* Exit() const { return exit_.get(); }
  MainStatusBar* Status() const { return statusBar_; }
  StreamFinderWindow* StreamFinder() const;
  // A termination signal came: the program is on its way out.
  bool EndRequested() const { return signalsReceived_ > 0; }
  // No printer is installed: print buttons stay disabled.
  bool PrintingDisabled() const { return printingDisabled_; }
  capture::CaptureEngine& Engine() const { return *engine_; }
  recorder::RecordingRunner& Recording() const { return *recording_; }
  double ScaleX() const { return scaleX_; }
  double ScaleY() const { return scaleY_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The screen the program needs, in pixels (15360 x 11520 twips).
  static constexpr int kMinimumScreenWidth = 1024;
  static constexpr int kMinimumScreenHeight = 768;

  void BuildWindow();
  void AddPage(int tab, views::TabPage& page);
  views::TabPage* Page(int tab) const;
  bool CheckScreenResolution();
  void InitMainForm();
  void ExitBranch();
  void EndClicked();
  // SIGTERM, SIGINT or SIGHUP: the program ends as closing the window ends
  // it, with no message left open; a later signal, or the last-resort
  // timer, ends it at once with the recording's files complete.
  void EndOnSignal();
  void EndAtOnce();
  void TabSwitchFailed(const QString& what);
  // The stream option pairs Option3(0..7) in their order.
  std::array<views::StreamOptionPair*, 4> OptionPairs() const;
  void SetOptionCaption(int optionIndex, const QString& caption);
  QSize WorkArea() const;
  QSize MinimumOuterSize() const;
  void ApplyWindowLimits();
  // Points `printer` at the printer chosen on the Setup tab; false when
  // there is none to choose.
  bool AimAtChosenPrinter(QPrinter& printer);
  void PrintWaveformsOnChosenPrinter();
  void UpdateStatusBar();
  void PrintReport();

  // SetupHost
  void SaveSettings() override;
  void ApplyChannelNames() override;
  void SetChannelBoxCaption(int channel, const QString& caption) override;
  void SetStreamOptionCaption(int box, const QString& caption) override;
  void FindStreams() override;
  void DisablePrinting() override;

  shared::IniSettings& settings_;
  shared::MeasurementScaling& scaling_;
  shared::Dialogs& dialogs_;
  PrinterSource& printers_;
  MainWindowOptions options_;
  StoreMessages storeMessages_;
  // Built before the engine, which keeps references to it.
  std::unique_ptr<WindowWiring> wiring_;
  std::unique_ptr<capture::CaptureEngine> engine_;
  // The recording, beside the engine that hands it the samples; it outlives
  // the Recorder tab, which shows it.
  std::unique_ptr<recorder::RecordingRunner> recording_;

  TabStrip* tabStrip_ = nullptr;  // TabStrip1
  std::unique_ptr<InfoPage> info_;
  std::unique_ptr<views::ValuesTab> values_;
  std::unique_ptr<views::PhasorTab> phasor_;
  std::unique_ptr<views::WaveformsTab> waves_;
  std::unique_ptr<recorder::RecorderTab> recorder_;
  std::unique_ptr<views::ReportTab> report_;
  SetupTab* setup_ = nullptr;
  std::unique_ptr<ExitPage> exit_;
  std::unique_ptr<TerminationSignals> termination_;
  int signalsReceived_ = 0;
  // Armed by the first signal: should the orderly end not have ended the
  // program by then (a loop it cannot leave), it ends at once.
  QTimer* lastResort_ = nullptr;
  // The pages in tab order; tab t is pages_[t - 1].
  std::array<views::TabPage*, kTabCount> pages_{};
  MainStatusBar* statusBar_ = nullptr;  // StatusBar1

  bool initDone_ = false;
  // The window's close command started the shutdown; it is carried out
  // whatever tab was shown before.
  bool windowCloseRequested_ = false;
  bool closingForms_ = false;
  bool printingDisabled_ = false;
  double scaleX_ = 1.0;
  double scaleY_ = 1.0;
};

}  // namespace kelvora::mainwindow
