// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as the capture engine sees it: the capture operations its
// tabs call, the controls the engine's timers reach, and the views the frame
// handler redraws.

#include <QComboBox>
#include <QSignalBlocker>
#include <algorithm>

#include "capture/capture_engine.h"
#include "mainwindow/main_window.h"
#include "mainwindow/stream_finder_window.h"
#include "recorder/recorder_tab.h"
#include "views/controls/toggle_button.h"
#include "views/phasor_tab.h"
#include "views/report_tab.h"
#include "views/values_tab.h"
#include "views/waveforms_tab.h"

namespace kelvora::mainwindow {

void MainWindow::StopCapture() { engine_->control.StopCapture(); }

// ------------------------------------------------- capture::CaptureControls

views::ToggleButton* MainWindow::RunToggle(capture::RunButton button) const {
  switch (button) {
    case capture::RunButton::Values:
      return values_->RunButton();
    case capture::RunButton::Phasor:
      return phasor_->RunButton();
    case capture::RunButton::Recorder:
      return recorder_->RunButton();
    case capture::RunButton::Waveforms:
      return waves_->RunButton();
    default:
      return nullptr;
  }
}

bool MainWindow::RunButtonValue(capture::RunButton button) const {
  const views::ToggleButton* toggle = RunToggle(button);
  return toggle != nullptr && toggle->Value();
}

void MainWindow::SetRunButtonValue(capture::RunButton button, bool on) {
  if (views::ToggleButton* toggle = RunToggle(button)) toggle->SetValue(on);
}

bool MainWindow::RunButtonEnabled(capture::RunButton button) const {
  const views::ToggleButton* toggle = RunToggle(button);
  return toggle == nullptr || toggle->isEnabled();
}

void MainWindow::SetRunButtonEnabled(capture::RunButton button, bool enabled) {
  if (views::ToggleButton* toggle = RunToggle(button)) toggle->setEnabled(enabled);
}

void MainWindow::SetReportButtonEnabled(bool enabled) {
  if (enabled) {
    report_->EnableRun();
  } else {
    report_->RunButton()->setEnabled(false);
  }
}

void MainWindow::SetCaptureRingsVisible(bool visible) {
  values_->Ring()->setVisible(visible);
  report_->Ring()->setVisible(visible);
  phasor_->Ring()->setVisible(visible);
  waves_->Ring()->setVisible(visible);
}

void MainWindow::AddAdapterListEntry(const QString& description) {
  // Appending is not a choice: the list keeps what it had selected, also
  // nothing, so that the selection that follows runs the list's handling.
  QComboBox* list = setup_->AdapterList();
  const QSignalBlocker quiet(list);
  const int selected = list->currentIndex();
  list->addItem(description);
  list->setCurrentIndex(selected);
}

bool MainWindow::SelectAdapterListEntry(int index) {
  QComboBox* list = setup_->AdapterList();
  if (index < 0 || index >= list->count()) return false;
  // The list's handling stores and saves the choice; Qt runs it only on a
  // change, so an entry that already stands selected is let go first.
  if (list->currentIndex() == index) {
    const QSignalBlocker quiet(list);
    list->setCurrentIndex(-1);
  }
  list->setCurrentIndex(index);
  return true;
}

void MainWindow::CloseStreamFinder() {
  if (streamFinder_) streamFinder_->close();
}

// The recorder's one ending completes the files and then shows the message.
void MainWindow::EndRecording(const QString& message) {
  if (recorder_->IsRecording()) {
    recorder_->EndRecording(message);
  } else {
    dialogs_.ShowMessage(QStringLiteral("Attention"), message, shared::MessageIcon::Warning);
  }
}

// ------------------------------------------------------ capture::FrameViews

void MainWindow::ShowRmsValues() { values_->ShowRmsValues(); }

void MainWindow::ClearValueLabels() { values_->ClearValueLabels(); }

void MainWindow::ShowRealTimeValue(int channel, double value) { values_->ShowRealTimeValue(channel, value); }

void MainWindow::ShowWaveforms(capture::ScaleMode mode) { waves_->ShowWaveforms(mode); }

void MainWindow::UpdatePhasorDiagram() { phasor_->UpdatePhasorDiagram(); }

void MainWindow::CaptureReportFrame(const capture::Packet& packet) { report_->CaptureReportFrame(packet); }

void MainWindow::ReportAnalyse(const shared::FrameBuffer& frame, QString& svId) {
  report_->ReportAnalyse(frame, svId);
}

void MainWindow::AddStreamId(const QString& id) {
  if (streamFinder_) streamFinder_->AddStreamId(id);
}

void MainWindow::StoreRecordSample(int k, int16_t recIndex, int32_t row) {
  recorder_->StoreRecordSample(k, recIndex, row);
}

void MainWindow::WriteRecordBlock(int stream) { recorder_->WriteRecordBlock(stream); }

void MainWindow::SetRecordDurationCaption(const QString& caption) {
  recorder_->SetRecordDurationCaption(caption);
}

}  // namespace kelvora::mainwindow
