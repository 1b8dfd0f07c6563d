// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the pages meet the capture engine: what the engine asks of the
// windows (the views it redraws per frame and block, the controls its timers
// and its start and stop reach) is answered here by asking the pages. The
// window holds the pages and hands them over once they exist; the engine is
// built before them and calls nothing until then.

#include <QPointer>
#include <QString>
#include <functional>

#include "capture/frame_views.h"
#include "capture/window_controls.h"
#include "shared/dialogs.h"

namespace kelvora::views {
class PhasorTab;
class ReportTab;
class ToggleButton;
class ValuesTab;
class WaveformsTab;
}  // namespace kelvora::views
namespace kelvora::recorder {
class RecorderTab;
}

namespace kelvora::mainwindow {

class SetupTab;
class StreamFinderWindow;

class WindowWiring : public capture::CaptureControls, public capture::FrameViews {
 public:
  struct Pages {
    views::ValuesTab* values = nullptr;
    views::PhasorTab* phasor = nullptr;
    views::WaveformsTab* waveforms = nullptr;
    recorder::RecorderTab* recorder = nullptr;
    views::ReportTab* report = nullptr;
    SetupTab* setup = nullptr;
  };
  // What only the window can do.
  struct WindowSteps {
    std::function<void()> switchTab;
    std::function<void(const QString&)> showNoDataMessage;
  };

  WindowWiring(shared::Dialogs& dialogs, WindowSteps steps);

  void Connect(const Pages& pages) { pages_ = pages; }
  // The stream finder while it is open; null once it has closed.
  void SetStreamFinder(StreamFinderWindow* finder);
  StreamFinderWindow* StreamFinder() const;

  // capture::CaptureControls
  bool RunButtonValue(capture::RunButton button) const override;
  void SetRunButtonValue(capture::RunButton button, bool on) override;
  bool RunButtonEnabled(capture::RunButton button) const override;
  void SetRunButtonEnabled(capture::RunButton button, bool enabled) override;
  void SetReportButtonEnabled(bool enabled) override;
  void CaptureRunningChanged(bool running) override;
  void AddAdapterListEntry(const QString& description) override;
  bool SelectAdapterListEntry(int index) override;
  void SwitchTab() override;
  void NoDataReceived(const QString& line) override;
  void CloseStreamFinder() override;
  void EndRecording(const QString& message) override;

  // capture::FrameViews
  void ShowRmsValues(const capture::StreamBlock& block) override;
  void ClearValueLabels() override;
  void ShowRealTimeValue(int channel, double value) override;
  void ShowWaveforms(const capture::StreamBlock& block, capture::ScaleMode mode) override;
  void UpdatePhasorDiagram(const capture::StreamBlock& block) override;
  void CaptureReportFrame(std::span<const uint8_t> frame) override;
  void ReportAnalyse(std::span<const uint8_t> frame) override;
  void StreamSeen(const QString& id) override;
  void SetRecordDurationCaption(const QString& caption) override;

 private:
  views::ToggleButton* RunToggle(capture::RunButton button) const;

  shared::Dialogs& dialogs_;
  WindowSteps steps_;
  Pages pages_;
  QPointer<StreamFinderWindow> streamFinder_;
};

}  // namespace kelvora::mainwindow
