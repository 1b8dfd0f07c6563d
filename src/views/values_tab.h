// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Values tab: eight large RMS displays (with an optional DC line each),
// their channel captions, the RUN/STOP toggle of the Values
// capture, the real-time box and the pair of stream options.
//
// The tab is a page (TabPage): it owns its widgets, the small logo
// included, but not their parent: the main window passes the widget the
// controls live on (the tab strip only shows and hides controls). The page
// lays itself out for the window's size. Every control carries its design
// name as objectName ("Label5(0)", "Label12(8)", "CWButton4", "Check5",
// "Shape12(0)", "Option3(0)", "Picture1(4)", ...), so tests can find it.
//
// Dependencies, all handed in by the main window and outliving the tab:
//  - the measurement scaling (ValueFormat, the units),
//  - the settings record (ACDC, DataName, the unit and format indexes),
//  - the capture control: the commands a page may give the acquisition
//    (RUN and STOP, the real-time mode and channel, the shown stream, the
//    block counters' reset), the refusal of a RUN with an empty block size
//    and the debounce timer; the page never sees the decode state,
//  - the texts of the Setup stream-ID boxes, read by the stream options.
//
// The capture engine hands the tab each display block (ShowRmsValues) and
// the live value (ShowRealTimeValue), and calls ClearValueLabels, through
// the window's wiring (WindowWiring).

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "capture/capture_control.h"
#include "shared/channel_values.h"
#include "shared/ini_settings.h"
#include "shared/sample_data.h"
#include "views/controls/logo_picture.h"
#include "views/stream_options.h"
#include "views/tab_page.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class QTimer;
class QWidget;

namespace kelvora::views {

class ToggleButton;

class ValuesTab : public QObject, public TabPage {
  Q_OBJECT

 public:
  ValuesTab(QWidget* parent, shared::MeasurementScaling& scaling, shared::IniSettings& settings,
            capture::CaptureControl& capture, StreamIdBoxes streamIds);
  ~ValuesTab() override;

  // Computes the AC and DC value of each channel over `block`, keeps the
  // readings (Readings()) and shows them (and the DC lines when ACDC is on),
  // formatted with ValueFormat.
  void ShowRmsValues(const capture::StreamBlock& block);
  // The AC and DC of each channel of the last block shown.
  const shared::ChannelReadings& Readings() const { return meter_.Readings(); }
  // Every display shows 0 formatted with ValueFormat; every DC line empties.
  void ClearValueLabels();
  // The live value of one channel (0..7) in real-time mode; only that
  // channel's display changes. Called for every frame, so it only notes the
  // value: the display is written once the frames queued meanwhile have been
  // handled, with the latest value (no text is built per frame).
  void ShowRealTimeValue(int channel, double value);
  // Writes the eight channel captions: the channel name, " / [", the unit
  // text the Setup unit list shows, "]". The Setup name boxes and the phase
  // table are their own pages'; the window's ApplyChannelNames calls all three.
  void ApplyChannelNames(const QString& currentUnit, const QString& voltageUnit);

  // TabPage
  std::vector<QWidget*> Controls() const override;
  // Start-up: RUN, the real-time box, the ring and the logo hidden, RUN off.
  void InitControls() override;
  void Leave(const TabChange& change) override;
  bool Enter(const TabChange& change) override;
  // The displays share the width in two columns and grow with the height
  // up to the room between the rows; RUN and the options stand right of them.
  void Layout(const PageArea& area) override;
  ToggleButton* RunButton() const override { return runButton_; }  // CWButton4
  void SetCaptureRingVisible(bool visible) override;
  StreamOptionPair* StreamOptions() const override { return streamOptions_; }

  void HideValueDisplays();
  void ShowValueDisplays();

  // The controls, for tests.
  QWidget* Ring() const { return ring_; }                                        // Shape12(0)
  QCheckBox* RealTimeBox() const { return realTimeBox_; }                        // Check5
  QRadioButton* StreamOption(int k) const { return streamOptions_->Option(k); }  // Option3(k), k = 0, 1
  QLabel* ValueDisplay(int i) const { return valueDisplays_[i]; }                // Label5(i)
  QLabel* ChannelCaption(int i) const { return channelCaptions_[i]; }            // Label6(i)
  QLabel* DcLine(int i) const { return dcLines_[i]; }                            // Label12(i + 8)
  QWidget* Logo() const { return logo_; }                                        // Picture1(4)

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls(QWidget* parent, StreamIdBoxes streamIds);
  void OnRunValueChanged(bool on);
  void OnRealTimeToggled(bool checked);
  void OnValueDisplayClicked(int index);
  void WriteLiveValue();
  QString Format(double value) const;

  shared::MeasurementScaling& scaling_;
  shared::IniSettings& settings_;
  capture::CaptureControl& capture_;

  std::array<QLabel*, shared::kChannelCount> channelCaptions_{};
  std::array<QLabel*, shared::kChannelCount> valueDisplays_{};
  std::array<QLabel*, shared::kChannelCount> dcLines_{};
  std::array<QLabel*, 2> qualityLabels_{};
  ToggleButton* runButton_ = nullptr;
  QWidget* ring_ = nullptr;
  QLabel* shownStation_ = nullptr;
  StreamOptionPair* streamOptions_ = nullptr;
  QCheckBox* realTimeBox_ = nullptr;
  LogoPicture* logo_ = nullptr;

  // The live value waiting to be written, and the zero-interval timer that
  // writes it.
  int liveChannel_ = -1;
  double liveValue_ = 0.0;
  QTimer* liveWrite_ = nullptr;

  // The AC and DC values of the last block shown.
  shared::ChannelMeter meter_;
};

}  // namespace kelvora::views
