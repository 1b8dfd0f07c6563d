// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/capture_control.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <chrono>
#include <thread>

namespace kelvora::capture {

using shared::MessageAnswer;
using shared::MessageButtons;
using shared::MessageIcon;

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

QString CaptureFilterText(const QString& userCondition) {
  if (userCondition.isEmpty()) return kSampledValuesFilter;
  return QString(kSampledValuesFilter) + QLatin1Char(' ') + userCondition;
}

CaptureControl::CaptureControl(shared::AcquisitionState& state, shared::IniSettings& settings,
                               PacketCapture& capture, shared::Dialogs& dialogs, CaptureControls& controls,
                               CaptureTimerSet& timers)
    : state_(state),
      settings_(settings),
      capture_(capture),
      dialogs_(dialogs),
      controls_(controls),
      timers_(timers),
      yield_([] { QCoreApplication::processEvents(); }),
      wait_([](int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {}

void CaptureControl::Yield() { yield_(); }

void CaptureControl::WaitMilliseconds(int32_t ms) {
  // A negative time names no wait; it must not block the program.
  wait_(ms < 0 ? 0 : ms);
}

void CaptureControl::FillAdapterList() {
  adapters_.clear();
  const CaptureStatus listed = capture_.Adapters(adapters_);
  if (!listed.ok()) {
    qWarning("adapter list: %s", qUtf8Printable(listed.text));
    const QString text = QStringLiteral("In a correct environment this error should not happen!") + kCrLf + kCrLf +
                         QStringLiteral("Maybe WinPcap or PacketX is not installed. Therefore no networkadapter "
                                        "was found.") +
                         kCrLf + kCrLf + kCrLf + QStringLiteral("Should the program be finished?");
    if (dialogs_.ShowMessage(QStringLiteral("Attention"), text, MessageIcon::Critical, MessageButtons::YesNo) ==
        MessageAnswer::Yes)
      dialogs_.EndProgram();
    return;
  }
  for (const AdapterInfo& adapter : adapters_)
    if (adapter.IsGood) controls_.AddAdapterListEntry(adapter.Description);

  if (controls_.SelectAdapterListEntry(settings_.UsedNetworkAdapter - 1)) return;
  // The stored adapter is gone: take the first. With no usable adapter at all
  // the list stays empty and the setting points at the first entry, so that
  // the adapter appears selected once it is there.
  settings_.UsedNetworkAdapter = 1;
  controls_.SelectAdapterListEntry(0);
}

void CaptureControl::InitNetworkAdapter(int32_t BuffSize) {
  auto fail = [this](const QString& description) {
    const QString text = QStringLiteral("unknown error") + kCrLf + description + kCrLf +
                         QStringLiteral("This happens while initialization of network adapters.") + kCrLf + kCrLf +
                         QStringLiteral("Please check first, if your setup is complete.") + kCrLf +
                         QStringLiteral("Second, if the installation is complete (WinPcap/PacketX).");
    dialogs_.ShowMessage(QStringLiteral("unknown exception"), text, MessageIcon::Critical);
  };

  // The usable adapter at position UsedNetworkAdapter, counted as the Setup
  // list counts: only usable adapters, in the device's order.
  if (adapters_.empty()) {
    const CaptureStatus listed = capture_.Adapters(adapters_);
    if (!listed.ok()) {
      fail(listed.text);
      return;
    }
  }
  int wanted = settings_.UsedNetworkAdapter;
  int chosen = -1;
  for (size_t i = 0; i < adapters_.size() && chosen < 0; ++i)
    if (adapters_[i].IsGood && --wanted == 0) chosen = static_cast<int>(i);
  if (chosen < 0) {
    fail(QStringLiteral("Subscript out of range"));
    return;
  }
  CaptureStatus status = capture_.SelectAdapter(chosen);
  const struct {
    const char* name;
    int32_t value;
  } properties[] = {{"BuffSize", BuffSize}, {"BuffMinToCopy", 0}, {"HWFilter", 32}, {"mode", 1}};
  for (const auto& p : properties) {
    if (!status.ok()) break;
    status = capture_.SetProperty(p.name, p.value);
  }
  if (status.ok()) status = capture_.SetProperty("BPFilter", 0, CaptureFilterText(settings_.Filterstring));
  if (!status.ok()) fail(status.text);
}

void CaptureControl::StartCapture(const QString& mode) {
  auto& m = state_.modes;
  struct Row {
    QLatin1String name;
    int watchdog;
    bool* flag;
  };
  const Row rows[] = {{kModeReport, 4000, &m.ReportRequested},       {kModeScope, 2000, &m.LookingForScope},
                      {kModeValues, 2000, &m.LookingForValues},      {kModePhases, 2000, &m.LookingForPhases},
                      {kModeRecording, 2000, &m.LookingForRecording}, {kModeId, 2000, &m.LookingForID}};
  for (const Row& row : rows) {
    if (mode == row.name) {
      timers_.watchdog.SetInterval(row.watchdog);
      timers_.watchdog.SetEnabled(true);
      *row.flag = true;
      break;
    }
  }

  CaptureStatus status = StopCapture();
  if (status.ok()) {
    state_.streams[0].OffsetsFound = false;
    state_.streams[1].OffsetsFound = false;
    controls_.SetCaptureRingsVisible(true);
    status = capture_.Start();
  }
  if (status.ok()) {
    m.CaptureRunning = true;
    return;
  }

  if (status.code == kErrorFilterRejected) {
    ResetAfterRefusedStart(QStringLiteral("- filter setup ('Packet filter condition') isn't correct"));
    return;
  }
  if (status.kind == CaptureFailure::PermissionDenied) {
    // Ending the program would not give the rights; say what is missing and
    // let the user go on with everything that needs no capture.
    qWarning("capture start: %s", qUtf8Printable(status.text));
    ResetAfterRefusedStart(QStringLiteral("- no permission to capture on this adapter (see README)"));
    return;
  }
  qWarning("capture start: %s", qUtf8Printable(status.text));
  dialogs_.ShowMessage(QStringLiteral("Attention"),
                       QStringLiteral("Unknown error!") + kCrLf + kCrLf +
                           QStringLiteral("Can't handle network connection!") + kCrLf + kCrLf +
                           QStringLiteral("Reason:") + kCrLf + QStringLiteral("- setup isn't correct"),
                       MessageIcon::Warning);
  dialogs_.EndProgram();
}

void CaptureControl::ResetAfterRefusedStart(const QString& reason) {
  state_.streams[0].OffsetsFound = false;
  state_.streams[1].OffsetsFound = false;
  timers_.watchdog.SetEnabled(false);
  controls_.SetReportButtonEnabled(true);
  controls_.SetRunButtonValue(RunButton::Waveforms, false);
  controls_.SetRunButtonValue(RunButton::Recorder, false);
  controls_.SetRunButtonValue(RunButton::Values, false);
  controls_.SetRunButtonEnabled(RunButton::Values, true);
  dialogs_.ShowMessage(QStringLiteral("Attention"),
                       QStringLiteral("Can't receive packets!") + kCrLf + kCrLf + QStringLiteral("Reason:") + kCrLf +
                           reason,
                       MessageIcon::Warning);
}

CaptureStatus CaptureControl::StopCapture() {
  controls_.SetCaptureRingsVisible(false);
  const CaptureStatus stopped = capture_.Stop();
  if (!stopped.ok() && stopped.code != kErrorNotRunning) return stopped;
  Yield();
  capture_.ClearPacketCollection();
  Yield();
  state_.modes.CaptureRunning = false;
  return CaptureStatus::Success();
}

CaptureStatus CaptureControl::LearnFrameLength(const Packet& packet) {
  if (packet.length > shared::kMaxPacketLength || packet.length < -32768)
    return CaptureStatus::Failure(CaptureFailure::Other, QStringLiteral("Overflow"));
  state_.frame.PacketLength = static_cast<int16_t>(packet.length);
  state_.modes.MeasurePacketLength = false;
  return CaptureStatus::Success();
}

bool CaptureControl::RefuseEmptyBlockSize() {
  if (state_.SamplesPerBlock >= 1) return false;
  dialogs_.ShowMessage(QStringLiteral("Attention"),
                       QStringLiteral("Can't start the measurement!") + kCrLf + kCrLf + QStringLiteral("Reason:") +
                           kCrLf + QStringLiteral("- 'Samplings' under 'Setup' ('Special functions:') is empty or not from 1 to ") +
                           QString::number(shared::kMaxSamplesPerBlock),
                       MessageIcon::Warning);
  return true;
}

}  // namespace kelvora::capture
