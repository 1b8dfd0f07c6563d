// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Waveforms tab: a simple scope. The last complete block of the shown
// stream is drawn as eight plots on the graph "CWGraph1", one per channel;
// the side panel "Frame1" holds the RUN/STOP toggle of the
// Waveforms capture, the eight channel boxes, the graph modes (pan,
// zoom, autoscaling), the "Print" button and the pair of stream options.
//
// As with the Values tab, the main window passes the page the controls live
// on, and the tab is a page that lays out the graph and the panel (with the
// small logo in it) for the window's size; every control carries its design
// name as objectName ("CWGraph1", "Frame1", "CWButton1", "Shape12(2)",
// "Check2(0)", "sevOption1(0)", "Option3(2)", "Command1", "Picture1(0)", ...).
//
// The capture engine calls ShowWaveforms through the window's wiring at the
// end of every block.

#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <vector>

#include "capture/capture_control.h"
#include "capture/frame_views.h"
#include "shared/dialogs.h"
#include "shared/ini_settings.h"
#include "shared/sample_data.h"
#include "views/controls/logo_picture.h"
#include "views/stream_options.h"
#include "views/tab_page.h"

class QButtonGroup;
class QCheckBox;
class QFrame;
class QImage;
class QLabel;
class QPrinter;
class QPushButton;
class QRadioButton;
class QWidget;

namespace kelvora::views {

class Graph;
class ToggleButton;

// Plot colours of the waveform graph, in channel order (plot k shows channel
// k - 1); the sample points use the point colour.
QColor WaveformPlotColor(int channel);
QColor WaveformPointColor(int channel);

// The white-to-blue gradient the graph shows behind its plots on screen.
QImage WaveformBackground();

class WaveformsTab : public QObject, public TabPage {
  Q_OBJECT

 public:
  struct Hooks {
    // Writes the whole settings record to the store.
    std::function<void()> saveSettings;
    // A left click on "Print": the chosen printer prints the waveform page
    // (PrintWaveforms).
    std::function<void()> print;
    // The page's product line ("Kelvora " and the version) and logo.
    QString productLine;
    std::function<QImage()> logo;
  };

  WaveformsTab(QWidget* page, shared::MeasurementScaling& scaling, shared::IniSettings& settings,
               capture::CaptureControl& capture, shared::Dialogs& dialogs, StreamIdBoxes streamIds,
               Hooks hooks);
  ~WaveformsTab() override;

  // TabPage
  // The graph and the panel (everything else stands in the panel).
  std::vector<QWidget*> Controls() const override;
  // Start-up: the graph and its panel hidden, the toggle off, every plot
  // hidden, the channel boxes from SensorEnabled and in their plot colours,
  // the gradient behind the plots, the ring and the logo off.
  void InitControls() override;
  void Leave(const TabChange& change) override;
  bool Enter(const TabChange& change) override;
  // The graph fills the strip left of the panel, above the status bar.
  void Layout(const PageArea& area) override;
  ToggleButton* RunButton() const override { return runButton_; }  // CWButton1
  void SetCaptureRingVisible(bool visible) override;
  StreamOptionPair* StreamOptions() const override { return streamOptions_; }
  // Start-up, once the stream options have their captions: pan is the mouse
  // mode.
  void SelectPanMode();

  // Draws `block`: each ticked channel's column on its plot, the other
  // plots hidden and emptied; the axes as `mode` says.
  void ShowWaveforms(const capture::StreamBlock& block, capture::ScaleMode mode);

  // The waveform page on `printer`. With no plot shown the user is told
  // there is nothing to print. The graph's picture is taken on a white
  // background; the gradient comes back afterwards, also when the printer
  // fails.
  void PrintWaveforms(QPrinter& printer);

  // No printer installed: "Print" stays disabled for good.
  void DisablePrinting();

  // The caption of channel box Check2(channel), channel 0..7; other numbers
  // are ignored.
  void SetChannelCaption(int channel, const QString& caption);

  Graph* WaveGraph() const { return graph_; }                                             // CWGraph1
  QFrame* SidePanel() const { return panel_; }                                            // Frame1
  QWidget* Ring() const { return ring_; }                                                 // Shape12(2)
  QCheckBox* ChannelBox(int i) const { return channelBoxes_[static_cast<size_t>(i)]; }    // Check2(i)
  QRadioButton* ModeOption(int i) const { return modeOptions_[static_cast<size_t>(i)]; }  // sevOption1(i)
  // Option3(2 + k)
  QRadioButton* StreamOption(int k) const { return streamOptions_->Option(k); }
  QWidget* Logo() const { return logo_; }                    // Picture1(0)
  QPushButton* PrintButton() const { return printButton_; }  // Command1
  bool ShowSamplePoints() const { return showSamplePoints_; }

  static constexpr int kPanelWidthTwips = 3615;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls(QWidget* page, StreamIdBoxes streamIds);
  void OnRunValueChanged(bool on);
  void OnChannelBoxToggled(int channel, bool checked);
  void OnModeSelected(int index);
  void OnGraphDoubleClicked();
  void OnGraphPressed(Qt::MouseButton button);
  void OnGraphReleased();
  void CopyGraphToClipboard();
  void EnablePrintButton();

  shared::MeasurementScaling& scaling_;
  shared::IniSettings& settings_;
  capture::CaptureControl& capture_;
  shared::Dialogs& dialogs_;
  Hooks hooks_;

  Graph* graph_ = nullptr;
  QFrame* panel_ = nullptr;
  ToggleButton* runButton_ = nullptr;
  QWidget* ring_ = nullptr;
  LogoPicture* logo_ = nullptr;
  std::array<QCheckBox*, shared::kChannelCount> channelBoxes_{};
  QLabel* modesCaption_ = nullptr;
  std::array<QRadioButton*, 3> modeOptions_{};
  QButtonGroup* modeGroup_ = nullptr;
  QLabel* stationCaption_ = nullptr;
  StreamOptionPair* streamOptions_ = nullptr;
  QPushButton* printButton_ = nullptr;

  bool showSamplePoints_ = false;
  bool printingDisabled_ = false;
  // Set once the start-up has given the boxes their stored states; from
  // then on every click on a box redraws.
  bool boxesSet_ = false;
  // Column scratch, kept to avoid a fresh vector per block.
  std::vector<double> column_;
};

}  // namespace kelvora::views
