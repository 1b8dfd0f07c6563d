// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/capture_control.h"

#include <QCoreApplication>
#include <QtGlobal>

namespace kelvora::capture {

using shared::MessageAnswer;
using shared::MessageButtons;
using shared::MessageIcon;

namespace {
const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

QString CaptureFilterText(const QString& userCondition) {
  if (userCondition.isEmpty()) return kSampledValuesFilter;
  return QString(kSampledValuesFilter) + QLatin1Char(' ') + userCondition;
}

CaptureControl::CaptureControl(AcquisitionState& state, shared::IniSettings& settings, PacketCapture& capture,
                               shared::Dialogs& dialogs, CaptureControls& controls, CaptureTimerSet& timers)
    : AcquisitionCommands(state),
      settings_(settings),
      capture_(capture),
      dialogs_(dialogs),
      controls_(controls),
      timers_(timers),
      yield_([] { QCoreApplication::processEvents(); }) {
  timers_.internalDelay.SetHandler([this] { EndWait(); });
}

void CaptureControl::Yield() { yield_(); }

void CaptureControl::WaitMilliseconds(int32_t ms, std::function<void()> then) {
  // A negative time names no wait.
  if (ms < 0) ms = 0;
  if (wait_) {
    wait_(ms);
    then();
    return;
  }
  if (ms == 0) {
    then();
    return;
  }
  afterWait_ = std::move(then);
  timers_.internalDelay.SetInterval(ms);  // a wait still pending starts over
  timers_.internalDelay.SetEnabled(true);
}

void CaptureControl::EndWait() {
  timers_.internalDelay.SetEnabled(false);
  std::function<void()> then = std::move(afterWait_);
  afterWait_ = nullptr;
  if (then) then();
}

void CaptureControl::FillAdapterList() {
  adapters_.clear();
  const CaptureStatus listed = capture_.Adapters(adapters_);
  if (!listed.ok()) {
    qWarning("adapter list: %s", qUtf8Printable(listed.text));
    const QString text = QStringLiteral("In a correct environment this error should not happen!") + kCrLf +
                         kCrLf +
                         QStringLiteral(
                             "Maybe WinPcap or PacketX is not installed. Therefore no networkadapter "
                             "was found.") +
                         kCrLf + kCrLf + kCrLf + QStringLiteral("Should the program be finished?");
    if (dialogs_.ShowMessage(QStringLiteral("Attention"), text, MessageIcon::Critical,
                             MessageButtons::YesNo) == MessageAnswer::Yes)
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
  adapterSetUpFailed_ = false;
  noUsableAdapter_ = false;
  auto fail = [this](const QString& description) {
    adapterSetUpFailed_ = true;
    const QString text = QStringLiteral("unknown error") + kCrLf + description + kCrLf +
                         QStringLiteral("This happens while initialization of network adapters.") + kCrLf +
                         kCrLf + QStringLiteral("Please check first, if your setup is complete.") + kCrLf +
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
  int usable = 0;
  for (size_t i = 0; i < adapters_.size(); ++i) {
    if (!adapters_[i].IsGood) continue;
    ++usable;
    if (--wanted == 0) chosen = static_cast<int>(i);
  }
  if (usable == 0) {
    // Said by the start that follows, which refuses the RUN.
    noUsableAdapter_ = true;
    return;
  }
  if (chosen < 0) {
    fail(QStringLiteral("Subscript out of range"));
    return;
  }
  chosenAdapter_ = chosen;
  const CaptureStatus status = capture_.SelectAdapter(chosen);
  if (!status.ok()) {
    fail(status.text);
    return;
  }
  CaptureConfig config;
  config.BuffSize = BuffSize;
  config.BuffMinToCopy = 0;
  config.Promiscuous = true;
  config.BPFilter = CaptureFilterText(settings_.Filterstring);
  capture_.Configure(config);
}

QString CaptureControl::AdapterDescription() const {
  if (chosenAdapter_ < 0 || static_cast<size_t>(chosenAdapter_) >= adapters_.size()) return {};
  return adapters_[static_cast<size_t>(chosenAdapter_)].Description;
}

void CaptureControl::PrepareRun(int32_t bufferSize, FirstFrame first) {
  if (first == FirstFrame::GivesLength) state_.modes.MeasurePacketLength = true;
  InitNetworkAdapter(bufferSize);
}

void CaptureControl::StartCapture(CaptureMode mode) {
  auto& m = state_.modes;
  // Waiting for a report's stream takes longer than for a view's.
  const int watchdog = mode == CaptureMode::Report ? 4000 : 2000;
  bool& flag = ModeFlag(m, mode);
  timers_.watchdog.SetInterval(watchdog);
  timers_.watchdog.SetEnabled(true);
  flag = true;

  CaptureStatus status = StopCapture();
  // The stop yields: a tab change or STOP handled meanwhile has left the
  // mode, and its owner must not find it started again.
  if (!flag) return;
  if (status.ok()) {
    for (StreamSlot& slot : state_.streams) slot.OffsetsFound = false;
    if (noUsableAdapter_) {
      RefuseStart(flag, QStringLiteral("- no usable network adapter was found (see 'Setup')"));
      return;
    }
    // A set-up that failed has shown its message already.
    if (adapterSetUpFailed_) {
      RefuseStart(flag, QString());
      return;
    }
    controls_.CaptureRunningChanged(true);
    // A recording shows nothing that needs its frames within milliseconds
    // (the count at most once a second, silence after two), and a wake-up
    // per hand-over cost more than writing the samples. The live value of
    // the real-time mode is read by a person: twenty new values a second
    // keep it live, where a hand-over every 10 ms cost more than dumpcap
    // takes for the same frames. A view's block is shown promptly.
    const bool batched = mode == CaptureMode::Recording || (mode == CaptureMode::Values && m.RealTimeValue);
    capture_.SetDelivery(batched ? Delivery::Batched : Delivery::Prompt);
    status = capture_.Start();
  }
  if (status.ok()) {
    ++starts_;
    m.CaptureRunning = true;
    return;
  }

  if (status.code == kErrorFilterRejected) {
    RefuseStart(flag, QStringLiteral("- filter setup ('Packet filter condition') isn't correct"));
    return;
  }
  if (status.kind == CaptureFailure::PermissionDenied) {
    // Ending the program would not give the rights; say what is missing and
    // let the user go on with everything that needs no capture.
    qWarning("capture start: %s", qUtf8Printable(status.text));
    RefuseStart(flag, QStringLiteral("- no permission to capture on this adapter (see README)"));
    return;
  }
  if (status.kind == CaptureFailure::AdapterGone) {
    // Unplugged or removed: another adapter can be chosen under 'Setup'.
    qWarning("capture start: %s", qUtf8Printable(status.text));
    RefuseStart(flag, QStringLiteral("- the network adapter '%1' isn't available (%2)")
                          .arg(AdapterDescription(), status.text));
    return;
  }
  qWarning("capture start: %s", qUtf8Printable(status.text));
  if (!status.text.isEmpty()) {
    // The device said why (an adapter that is down, a buffer it cannot
    // have): the user can mend it, and the program goes on.
    RefuseStart(flag, QStringLiteral("- the network adapter '%1' can't capture: %2")
                          .arg(AdapterDescription(), status.text));
    return;
  }
  dialogs_.ShowMessage(QStringLiteral("Attention"),
                       QStringLiteral("Unknown error!") + kCrLf + kCrLf +
                           QStringLiteral("Can't handle network connection!") + kCrLf + kCrLf +
                           QStringLiteral("Reason:") + kCrLf + QStringLiteral("- setup isn't correct"),
                       MessageIcon::Warning);
  dialogs_.EndProgram();
}

// The refused mode ends: nothing restarts it, the rings go, and every RUN
// button is usable again, the Phasor one too. An empty reason shows no
// message (the set-up has shown its own).
void CaptureControl::RefuseStart(bool& modeFlag, const QString& reason) {
  for (StreamSlot& slot : state_.streams) slot.OffsetsFound = false;
  timers_.watchdog.SetEnabled(false);
  modeFlag = false;
  controls_.CaptureRunningChanged(false);
  controls_.SetReportButtonEnabled(true);
  // The switch-offs run handlers that yield: a RUN clicked meanwhile stands.
  const uint64_t starts = starts_;
  for (const RunButton button :
       {RunButton::Waveforms, RunButton::Recorder, RunButton::Values, RunButton::Phasor})
    if (starts_ == starts) controls_.SetRunButtonValue(button, false);
  if (starts_ == starts) {
    controls_.SetRunButtonEnabled(RunButton::Values, true);
    controls_.SetRunButtonEnabled(RunButton::Phasor, true);
  }
  GiveBackRunButtons();
  if (reason.isEmpty()) return;
  dialogs_.ShowMessage(
      QStringLiteral("Attention"),
      QStringLiteral("Can't receive packets!") + kCrLf + kCrLf + QStringLiteral("Reason:") + kCrLf + reason,
      MessageIcon::Warning);
}

void CaptureControl::GiveBackRunButtons() {
  for (const RunButton button : {RunButton::Values, RunButton::Phasor, RunButton::Waveforms}) {
    if (!controls_.RunButtonEnabled(button)) {
      timers_.debounce.SetEnabled(true);
      return;
    }
  }
}

void CaptureControl::ReturnToRun() {
  state_.modes.ClearAllModes();
  // Each switch-off runs a handler that yields; a RUN clicked meanwhile is
  // the user's latest word and is left running.
  const uint64_t starts = starts_;
  const RunButton views[] = {RunButton::Waveforms, RunButton::Values, RunButton::Phasor};
  controls_.SetReportButtonEnabled(true);
  for (const RunButton button : views)
    if (starts_ == starts) controls_.SetRunButtonValue(button, false);
  if (starts_ == starts) controls_.CloseStreamFinder();
  GiveBackRunButtons();
}

void CaptureControl::OnCaptureEnded(const QString& reason) {
  timers_.watchdog.SetEnabled(false);
  timers_.rearm.SetEnabled(false);
  const QString message = QStringLiteral("The capture has ended by itself!") + kCrLf + kCrLf +
                          QStringLiteral("Network adapter: ") + AdapterDescription() + kCrLf +
                          QStringLiteral("Reason: ") + reason + kCrLf + kCrLf +
                          QStringLiteral("Please check the adapter or choose another one under 'Setup'.");
  // The device counts as stopped already; this clears what the program
  // keeps of the capture. A RUN handled while it yielded is a new capture,
  // on whatever adapter: it keeps its mode, and the message still comes.
  const uint64_t starts = starts_;
  (void)StopCapture();
  if (starts_ != starts) {
    dialogs_.ShowMessage(QStringLiteral("Attention"), message, MessageIcon::Warning);
    return;
  }
  if (state_.modes.RecordingMode) {
    controls_.EndRecording(message);
    ReturnToRun();
    return;
  }
  ReturnToRun();
  dialogs_.ShowMessage(QStringLiteral("Attention"), message, MessageIcon::Warning);
}

CaptureStatus CaptureControl::StopCapture() {
  controls_.CaptureRunningChanged(false);
  const CaptureStatus stopped = capture_.Stop();
  if (!stopped.ok() && stopped.code != kErrorNotRunning) return stopped;
  const uint64_t startsBefore = starts_;
  Yield();
  // A capture started while this stop yielded is that start's: neither its
  // frames nor its flag are this stop's to clear.
  if (starts_ != startsBefore) return CaptureStatus::Success();
  capture_.ClearPacketCollection();
  Yield();
  if (starts_ != startsBefore) return CaptureStatus::Success();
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
  dialogs_.ShowMessage(
      QStringLiteral("Attention"),
      QStringLiteral("Can't start the measurement!") + kCrLf + kCrLf + QStringLiteral("Reason:") + kCrLf +
          QStringLiteral("- 'Samplings' under 'Setup' ('Special functions:') is empty or not from 1 to ") +
          QString::number(shared::kMaxSamplesPerBlock),
      MessageIcon::Warning);
  return true;
}

}  // namespace kelvora::capture
