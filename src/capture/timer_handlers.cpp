// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/timer_handlers.h"

#include <iterator>

namespace kelvora::capture {

CaptureTimerHandlers::CaptureTimerHandlers(AcquisitionState& state, CaptureControl& control)
    : state_(state), control_(control) {
  CaptureTimerSet& timers = control_.timers();
  timers.watchdog.SetHandler([this] { OnWatchdogTimeout(); });
  timers.rearm.SetHandler([this] { OnRearmTimeout(); });
  timers.debounce.SetHandler([this] { OnDebounceTimeout(); });
}

bool CaptureTimerHandlers::StopOrEnd() {
  const uint64_t starts = control_.Starts();
  const CaptureStatus status = control_.StopCapture();
  // A capture started while the stop yielded is a new run with its own
  // watchdog: this firing has nothing more to end.
  if (status.ok()) return control_.Starts() == starts;
  control_.dialogs().ShowMessage(QStringLiteral("unknown..."),
                                 QStringLiteral("unknown error. \r\n") + status.text +
                                     QStringLiteral("\r\nthis happens while getting timeout"),
                                 shared::MessageIcon::Critical);
  control_.dialogs().EndProgram();
  return false;
}

void CaptureTimerHandlers::OnWatchdogTimeout() {
  CaptureModes& m = state_.modes;
  CaptureControls& controls = control_.controls();
  CaptureTimerSet& timers = control_.timers();

  // The watchdog stays enabled while the message is shown: firing again
  // meanwhile finds the mode's flag cleared and only disables itself. The
  // stop yields; a mode left meanwhile (a tab change, STOP) was ended by
  // whoever left it and gets no message.
  if (m.ReportRequested) {
    if (!StopOrEnd()) return;
    if (!m.ReportRequested) return Disarm();
    m.ReportRequested = false;
    controls.NoDataReceived(QStringLiteral("Building a report for required data isn't possible!"));
    timers.watchdog.SetEnabled(false);
    controls.SetReportButtonEnabled(true);
  } else if (m.RecordingMode) {
    if (!StopOrEnd()) return;
    if (!m.RecordingMode) return Disarm();
    m.RecordingMode = false;
    controls.NoDataReceived(QStringLiteral("Recording isn't possible!"));
    timers.watchdog.SetEnabled(false);
    controls.SetRunButtonValue(RunButton::Recorder, false);
    controls.SetRunButtonEnabled(RunButton::Recorder, true);
    controls.SwitchTab();
  } else if (m.StreamFinderMode) {
    if (!StopOrEnd()) return;
    if (!m.StreamFinderMode) return Disarm();
    m.StreamFinderMode = false;
    timers.watchdog.SetEnabled(false);
    controls.NoDataReceived(QString());
    controls.CloseStreamFinder();
  } else if (m.ValuesMode || m.WaveformsMode || m.PhasorMode) {
    if (!StopOrEnd()) return;
    if (!(m.ValuesMode || m.WaveformsMode || m.PhasorMode)) return Disarm();
    m.ValuesMode = false;
    m.WaveformsMode = false;
    m.PhasorMode = false;
    controls.NoDataReceived(QString());
    timers.watchdog.SetEnabled(false);
    // Disabled first, so that the Values and Waveforms handlers ignore the
    // switch-off below; the debounce timer gives them back a second later.
    controls.SetRunButtonEnabled(RunButton::Waveforms, false);
    controls.SetRunButtonEnabled(RunButton::Values, false);
    timers.debounce.SetEnabled(true);
    controls.SetRunButtonValue(RunButton::Values, false);
    controls.SetRunButtonValue(RunButton::Waveforms, false);
    controls.SetRunButtonValue(RunButton::Phasor, false);
  } else {
    Disarm();
  }
}

// Nothing is waiting for data any more: the watchdog rests, and a RUN button
// still held for a start that will not come is given back.
void CaptureTimerHandlers::Disarm() {
  control_.timers().watchdog.SetEnabled(false);
  control_.GiveBackRunButtons();
}

// A mode whose button was switched off meanwhile stays idle.
bool CaptureTimerHandlers::ModesOwnTheirButtons() {
  const CaptureModes& m = state_.modes;
  CaptureControls& controls = control_.controls();
  if (m.WaveformsMode && !controls.RunButtonValue(RunButton::Waveforms)) return false;
  if (m.ValuesMode && !controls.RunButtonValue(RunButton::Values)) return false;
  if (m.PhasorMode && !controls.RunButtonValue(RunButton::Phasor)) return false;
  return true;
}

void CaptureTimerHandlers::OnRearmTimeout() {
  control_.timers().rearm.SetEnabled(false);
  if (!ModesOwnTheirButtons()) {
    control_.GiveBackRunButtons();
    return;
  }
  RestartFrom(0);
}

namespace {
// The restarts in their order; each one waits the internal delay first.
struct Restart {
  bool CaptureModes::*flag;
  CaptureMode mode;
  bool yield;  // the Waveforms restart follows its wait without one
};
constexpr Restart kRestarts[] = {
    {&CaptureModes::ValuesMode, CaptureMode::Values, true},
    {&CaptureModes::PhasorMode, CaptureMode::Phases, true},
    {&CaptureModes::WaveformsMode, CaptureMode::Scope, false},
    {&CaptureModes::StreamFinderMode, CaptureMode::Id, true},
};
}  // namespace

// The restart keeps the frame length and the adapter set-up of the RUN. The
// wait passes in the event loop: a STOP, a tab change or the closing of the
// stream finder handled meanwhile leaves the mode or its button, which is
// tested again after it, and a RUN handled meanwhile has started a capture
// of its own that this restart must not start over.
void CaptureTimerHandlers::RestartFrom(size_t step) {
  CaptureModes& m = state_.modes;
  for (; step < std::size(kRestarts); ++step) {
    const Restart& restart = kRestarts[step];
    if (!(m.*restart.flag)) continue;
    if (restart.mode == CaptureMode::Id) {
      // The finder's look ends here: its capture stops before the wait, so
      // that the device does not pile up frames nobody looks at.
      (void)control_.StopCapture();
      if (!(m.*restart.flag)) continue;
    }
    const uint64_t starts = control_.Starts();
    control_.WaitMilliseconds(control_.settings().InternalDelay, [this, step, starts] {
      if (control_.Starts() != starts) return;
      const Restart& r = kRestarts[step];
      CaptureModes& modes = state_.modes;
      if (r.yield) control_.Yield();
      if (modes.*r.flag && ModesOwnTheirButtons()) control_.StartCapture(r.mode);
      RestartFrom(step + 1);
    });
    return;
  }
}

void CaptureTimerHandlers::OnDebounceTimeout() {
  CaptureControls& controls = control_.controls();
  controls.SetRunButtonEnabled(RunButton::Phasor, true);
  controls.SetRunButtonEnabled(RunButton::Values, true);
  controls.SetRunButtonEnabled(RunButton::Waveforms, true);
  control_.timers().debounce.SetEnabled(false);
}

}  // namespace kelvora::capture
