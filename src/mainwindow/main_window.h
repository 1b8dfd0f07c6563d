// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window: one tab strip with eight tabs over the whole window and a
// status bar along its bottom. It is where the program starts (Load), where
// every tab change is decided (SwitchTab), where the window is laid out for
// its size, and where the program ends (the Exit tab, the window's close
// command and the "&End" button).

#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <array>
#include <functional>
#include <memory>

#include "capture/frame_views.h"
#include "capture/packet_capture.h"
#include "capture/window_controls.h"
#include "mainwindow/settings_store.h"
#include "mainwindow/setup_tab.h"
#include "mainwindow/tab_strip.h"
#include "mainwindow/timed_message_box.h"
#include "shared/acquisition_state.h"
#include "shared/dialogs.h"
#include "shared/ini_settings.h"

class QPrinter;
class QPushButton;
class QRadioButton;

namespace kelvora::capture {
class CaptureEngine;
}
namespace kelvora::views {
class PhasorTab;
class ReportTab;
class StreamOptionPair;
class ToggleButton;
class ValuesTab;
class WaveformsTab;
}  // namespace kelvora::views
namespace kelvora::recorder {
class RecorderTab;
}

namespace kelvora::mainwindow {

class InfoPage;
class MainStatusBar;
class PrinterSource;
class StreamFinderWindow;

// The state and services the window works with; owned by the application
// object and outliving the window.
struct MainWindowParts {
  shared::AcquisitionState& state;
  shared::IniSettings& settings;
  shared::MeasurementScaling& scaling;
  shared::Dialogs& dialogs;
  PrinterSource& printers;
  capture::PacketCapture& capture;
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
};

// The window also implements what the capture engine asks of the windows:
// the views it redraws and the controls its timers reach.
class MainWindow : public QMainWindow,
                   private SetupHost,
                   private capture::CaptureControls,
                   private capture::FrameViews {
  Q_OBJECT

 public:
  MainWindow(MainWindowParts parts, MainWindowOptions options = {});
  ~MainWindow() override;

  // The start of the program: the screen check, the settings and the
  // window set-up. False when the program has to end (screen too small).
  bool Load();

  // Decides what the selected tab shows; every tab selection runs it.
  void SwitchTab() override;
  // Fits the window's contents to its size.
  void LayoutMainForm();
  // Closes every window of the program; a call made while it closes them
  // returns at once.
  void UnloadAllForms();
  // The timed "No data received!" message; returns once it is closed.
  void ShowNoDataMessage(const QString& line) override;
  void HideValueDisplays();
  void ShowValueDisplays();

  // Parts other windows and the tests reach.
  TabStrip* Tabs() const { return tabStrip_; }
  SetupTab* Setup() const { return setup_; }
  views::ValuesTab* Values() const { return values_.get(); }
  views::PhasorTab* Phasor() const { return phasor_.get(); }
  views::WaveformsTab* Waveforms() const { return waves_.get(); }
  recorder::RecorderTab* Recorder() const { return recorder_.get(); }
  views::ReportTab* Report() const { return report_.get(); }
  MainStatusBar* Status() const { return statusBar_; }
  QPushButton* EndButton() const { return endButton_; }
  QWidget* Banner() const { return banner_; }
  InfoPage* Info() const { return info_.get(); }
  QWidget* Logo(int index) const { return logos_[static_cast<size_t>(index)]; }
  StreamFinderWindow* StreamFinder() const;
  // No printer is installed: print buttons stay disabled.
  bool PrintingDisabled() const { return printingDisabled_; }
  capture::CaptureEngine& Engine() const { return *engine_; }
  double ScaleX() const { return scaleX_; }
  double ScaleY() const { return scaleY_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildWindow();
  bool CheckScreenResolution();
  void InitMainForm();
  void ExitBranch();
  void EndClicked();
  void TabSwitchFailed(const QString& what);
  // The stream option pairs Option3(0..7) in their order.
  std::array<views::StreamOptionPair*, 4> OptionPairs() const;
  QSize WorkArea() const;
  QSize MinimumOuterSize() const;
  void ApplyWindowLimits();
  void LayoutValuesTab();
  void LayoutWaveformsTab();
  // Points `printer` at the printer chosen on the Setup tab; false when
  // there is none to choose.
  bool AimAtChosenPrinter(QPrinter& printer);
  void PrintWaveformsOnChosenPrinter();
  void UpdateStatusBar();
  void PrintReport();

  void StopCapture();

  // SetupHost
  void SaveSettings() override;
  void ApplyChannelNames() override;
  void SetChannelBoxCaption(int channel, const QString& caption) override;
  void SetStreamOptionCaption(int box, const QString& caption) override;
  void FindStreams() override;
  void DisablePrinting() override;
  void SetOptionCaption(int optionIndex, const QString& caption);

  // capture::CaptureControls
  views::ToggleButton* RunToggle(capture::RunButton button) const;
  bool RunButtonValue(capture::RunButton button) const override;
  void SetRunButtonValue(capture::RunButton button, bool on) override;
  bool RunButtonEnabled(capture::RunButton button) const override;
  void SetRunButtonEnabled(capture::RunButton button, bool enabled) override;
  void SetReportButtonEnabled(bool enabled) override;
  void SetCaptureRingsVisible(bool visible) override;
  void AddAdapterListEntry(const QString& description) override;
  bool SelectAdapterListEntry(int index) override;
  void CloseStreamFinder() override;
  void EndRecording(const QString& message) override;

  // capture::FrameViews
  void ShowRmsValues() override;
  void ClearValueLabels() override;
  void ShowRealTimeValue(int channel, double value) override;
  void ShowWaveforms(capture::ScaleMode mode) override;
  void UpdatePhasorDiagram() override;
  void CaptureReportFrame(const capture::Packet& packet) override;
  void ReportAnalyse(const shared::FrameBuffer& frame, QString& svId) override;
  void AddStreamId(const QString& id) override;
  void StoreRecordSample(int16_t recIndex, int32_t row) override;
  void StoreRecordSample2(int16_t recIndex, int32_t row) override;
  void WriteRecordBlock(int stream) override;
  void SetRecordDurationCaption(const QString& caption) override;

  shared::AcquisitionState& state_;
  shared::IniSettings& settings_;
  shared::MeasurementScaling& scaling_;
  shared::Dialogs& dialogs_;
  PrinterSource& printers_;
  MainWindowOptions options_;
  StoreMessages storeMessages_;
  std::unique_ptr<capture::CaptureEngine> engine_;

  TabStrip* tabStrip_ = nullptr;  // TabStrip1
  SetupTab* setup_ = nullptr;
  std::unique_ptr<views::ValuesTab> values_;
  std::unique_ptr<views::PhasorTab> phasor_;
  std::unique_ptr<views::WaveformsTab> waves_;
  std::unique_ptr<recorder::RecorderTab> recorder_;
  std::unique_ptr<views::ReportTab> report_;
  MainStatusBar* statusBar_ = nullptr;  // StatusBar1
  QWidget* banner_ = nullptr;           // Picture4, Info tab
  std::unique_ptr<InfoPage> info_;      // the Info tab's lines and links
  std::array<QWidget*, 6> logos_{};     // Picture1(0..5); 0 stands in the Waveforms frame
  QWidget* exitLogo_ = nullptr;         // Picture3
  QWidget* exitGradient_ = nullptr;     // Picture6
  QPushButton* endButton_ = nullptr;    // Command8
  QPointer<StreamFinderWindow> streamFinder_;

  bool initDone_ = false;
  // The window's close command started the shutdown; it is carried out
  // whatever tab was shown before.
  bool windowCloseRequested_ = false;
  bool closingForms_ = false;
  bool printingDisabled_ = false;
  double scaleX_ = 1.0;
  double scaleY_ = 1.0;
  int layoutTab_ = kTabInfo;
};

}  // namespace kelvora::mainwindow
