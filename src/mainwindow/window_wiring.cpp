// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/window_wiring.h"

#include <utility>

#include "mainwindow/setup_tab.h"
#include "mainwindow/stream_finder_window.h"
#include "recorder/recorder_tab.h"
#include "views/controls/toggle_button.h"
#include "views/phasor_tab.h"
#include "views/report_tab.h"
#include "views/values_tab.h"
#include "views/waveforms_tab.h"

namespace kelvora::mainwindow {

// The Dialogs object is held by reference, so it must outlive the wiring. The window's own steps
// are moved in and only reached through SwitchTab and NoDataReceived.
WindowWiring::WindowWiring(shared::Dialogs& dialogs, WindowSteps steps)
    : dialogs_(dialogs), steps_(std::move(steps)) {}

// streamFinder_ is a QPointer, so it reads null once the finder window has been destroyed;
// StreamSeen and CloseStreamFinder then do nothing.
void WindowWiring::SetStreamFinder(StreamFinderWindow* finder) { streamFinder_ = finder; }

StreamFinderWindow* WindowWiring::StreamFinder() const { return streamFinder_; }

// ------------------------------------------------- capture::CaptureControls

views::ToggleButton* WindowWiring::RunToggle(capture::RunButton button) const {
  // Each of the four run buttons maps to the page that owns it; the report and setup pages have
  // none here. A page not yet connected, or a button value outside these cases, leaves page null.
  const views::TabPage* page = nullptr;
  switch (button) {
    case capture::RunButton::Values:
      page = pages_.values;
      break;
    case capture::RunButton::Phasor:
      page = pages_.phasor;
      break;
    case capture::RunButton::Recorder:
      page = pages_.recorder;
      break;
    case capture::RunButton::Waveforms:
      page = pages_.waveforms;
      break;
  }
  // A null page yields a null toggle, and every caller below treats a null toggle as a quiet
  // no-op.
  return page ? page->RunButton() : nullptr;
}

// A run button with no toggle behind it reads as off.
bool WindowWiring::RunButtonValue(capture::RunButton button) const {
  const views::ToggleButton* toggle = RunToggle(button);
  return toggle != nullptr && toggle->Value();
}

void WindowWiring::SetRunButtonValue(capture::RunButton button, bool on) {
  if (views::ToggleButton* toggle = RunToggle(button)) toggle->SetValue(on);
}

// Unlike the value, a missing toggle reads as enabled, so a page that is not there never blocks
// the engine from acting.
bool WindowWiring::RunButtonEnabled(capture::RunButton button) const {
  const views::ToggleButton* toggle = RunToggle(button);
  return toggle == nullptr || toggle->isEnabled();
}

void WindowWiring::SetRunButtonEnabled(capture::RunButton button, bool enabled) {
  if (views::ToggleButton* toggle = RunToggle(button)) toggle->setEnabled(enabled);
}

// The report page is switched through its own EnableRun and DisableRun rather than a ToggleButton,
// which is why RunToggle has no case for it.
void WindowWiring::SetReportButtonEnabled(bool enabled) {
  if (enabled) {
    pages_.report->EnableRun();
  } else {
    pages_.report->DisableRun();
  }
}

// Of the connected pages, the recorder and setup pages get no capture ring; the other four show it
// only while capture runs.
void WindowWiring::CaptureRunningChanged(bool running) {
  pages_.values->SetCaptureRingVisible(running);
  pages_.report->SetCaptureRingVisible(running);
  pages_.phasor->SetCaptureRingVisible(running);
  pages_.waveforms->SetCaptureRingVisible(running);
}

void WindowWiring::AddAdapterListEntry(const QString& description) {
  pages_.setup->AddAdapterEntry(description);
}

bool WindowWiring::SelectAdapterListEntry(int index) { return pages_.setup->SelectAdapterEntry(index); }

void WindowWiring::SwitchTab() { steps_.switchTab(); }

void WindowWiring::NoDataReceived(const QString& line) { steps_.showNoDataMessage(line); }

// Closing is asked only while the finder still exists; once it is gone the call does nothing.
void WindowWiring::CloseStreamFinder() {
  if (streamFinder_) streamFinder_->close();
}

// The recorder's one ending completes the files and then shows the message.
void WindowWiring::EndRecording(const QString& message) {
  // Without a recording in progress there are no files to complete, so the message is shown at
  // once as a warning under the title "Attention".
  if (pages_.recorder->IsRecording()) {
    pages_.recorder->EndRecording(message);
  } else {
    dialogs_.ShowMessage(QStringLiteral("Attention"), message, shared::MessageIcon::Warning);
  }
}

// ------------------------------------------------------ capture::FrameViews

void WindowWiring::ShowRmsValues(const capture::StreamBlock& block) { pages_.values->ShowRmsValues(block); }

void WindowWiring::ClearValueLabels() { pages_.values->ClearValueLabels(); }

void WindowWiring::ShowRealTimeValue(int channel, double value) {
  pages_.values->ShowRealTimeValue(channel, value);
}

void WindowWiring::ShowWaveforms(const capture::StreamBlock& block, capture::ScaleMode mode) {
  pages_.waveforms->ShowWaveforms(block, mode);
}

void WindowWiring::UpdatePhasorDiagram(const capture::StreamBlock& block) {
  pages_.phasor->UpdatePhasorDiagram(block);
}

void WindowWiring::CaptureReportFrame(std::span<const uint8_t> frame) {
  pages_.report->CaptureReportFrame(frame);
}

void WindowWiring::ReportAnalyse(std::span<const uint8_t> frame) { pages_.report->ReportAnalyse(frame); }

// IDs seen while no finder is open are dropped, not queued.
void WindowWiring::StreamSeen(const QString& id) {
  if (streamFinder_) streamFinder_->AddStreamId(id);
}

void WindowWiring::SetRecordDurationCaption(const QString& caption) {
  pages_.recorder->SetRecordDurationCaption(caption);
}

}  // namespace kelvora::mainwindow
