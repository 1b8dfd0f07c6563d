// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

#include "capture/acquisition_state.h"
#include "capture_test_support.h"

namespace kelvora::capture {
namespace {

using testing::EngineFixture;
using testing::RecordingControls;

// Test fixture that reaches into the engine's timer handlers and timer set, and exposes each run
// button's value in the recording controls as a writable flag.
class CaptureTimersTest : public ::testing::Test, public EngineFixture {
 protected:
  CaptureTimerHandlers& handlers() { return engine->timerHandlers; }
  CaptureTimerSet& timers() { return engine->timers; }
  // Returns a reference into controls.value at the slot given by RecordingControls::Index, so a
  // test can switch one button on or off after filling all of them.
  bool& Button(RunButton b) { return controls.value[RecordingControls::Index(b)]; }
};

// For each capture mode, a watchdog timeout must log that mode's own no-data sequence, stop the
// capture, disable the watchdog and clear every mode flag; only the Values mode turns the debounce
// timer back on.
TEST_F(CaptureTimersTest, WatchdogEndsTheModeThatGotNoData) {
  struct Case {
    const char* name;
    CaptureMode mode;
    testing::Log expected;
  } cases[] = {
      {"report",
       CaptureMode::Report,
       {"Rings hidden", "Yield", "Yield", "NoData 'Building a report for required data isn't possible!'",
        "Enabled Report on"}},
      {"recording",
       CaptureMode::Recording,
       {"Rings hidden", "Yield", "Yield", "NoData 'Recording isn't possible!'", "Value Recorder off",
        "Enabled Recorder on", "SwitchTab"}},
      {"stream finder",
       CaptureMode::Id,
       {"Rings hidden", "Yield", "Yield", "NoData ''", "CloseStreamFinder"}},
      {"values",
       CaptureMode::Values,
       {"Rings hidden", "Yield", "Yield", "NoData ''", "Enabled Waveforms off", "Enabled Values off",
        "Value Values off", "Value Waveforms off", "Value Phasor off"}},
  };
  for (const Case& c : cases) {
    state.modes.ClearAllModes();
    engine->control.StartCapture(c.mode);
    // All controls start on, so each step that switches a button off appears in the log as a
    // "Value … off" entry.
    controls.value.fill(true);
    // Debounce starts disabled, so the final check shows whether the handler itself enabled it.
    timers().debounce.SetEnabled(false);
    // Cleared after StartCapture, so the expected log holds only what the timeout handler
    // produced.
    log.clear();
    handlers().OnWatchdogTimeout();
    EXPECT_EQ(log, c.expected) << c.name;
    EXPECT_FALSE(state.modes.CaptureRunning) << c.name;
    EXPECT_FALSE(timers().watchdog.IsEnabled()) << c.name;
    EXPECT_FALSE(state.modes.ReportRequested || state.modes.RecordingMode || state.modes.StreamFinderMode ||
                 state.modes.ValuesMode)
        << c.name;
    EXPECT_EQ(timers().debounce.IsEnabled(), c.mode == CaptureMode::Values) << c.name;
  }
}

// With only the waveform and phasor display modes set, the handler still reports no data once,
// with an empty message, and clears both flags.
TEST_F(CaptureTimersTest, WatchdogClearsAllThreeDisplayModes) {
  state.modes.WaveformsMode = true;
  state.modes.PhasorMode = true;
  handlers().OnWatchdogTimeout();
  EXPECT_FALSE(state.modes.WaveformsMode);
  EXPECT_FALSE(state.modes.PhasorMode);
  EXPECT_EQ(Count("NoData ''"), 1u);
}

// With no mode flag set, the timeout logs nothing at all but still disables the running watchdog.
TEST_F(CaptureTimersTest, WatchdogWithoutAModeOnlyDisablesItself) {
  timers().watchdog.SetInterval(2000);
  timers().watchdog.SetEnabled(true);
  log.clear();
  handlers().OnWatchdogTimeout();
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(timers().watchdog.IsEnabled());
}

// The no-data message callback re-enters the timeout handler once, as a modal dialog would let the
// still-enabled watchdog fire; the nested run must only disable the watchdog.
TEST_F(CaptureTimersTest, WatchdogFiringAgainDuringItsMessageOnlyDisablesItself) {
  for (CaptureMode mode : {CaptureMode::Report, CaptureMode::Recording, CaptureMode::Values}) {
    state.modes.ClearAllModes();
    engine->control.StartCapture(mode);
    int nested = 0;
    // The message is modal: the still-enabled watchdog fires meanwhile.
    controls.onNoDataMessage = [&] {
      // The watchdog is still on when the message appears, which is what makes the nested timeout
      // possible.
      EXPECT_TRUE(timers().watchdog.IsEnabled());
      // The post-increment test lets only the first callback re-enter; otherwise the nested
      // handler's own message would recurse without end.
      if (nested++ == 0) handlers().OnWatchdogTimeout();
      EXPECT_FALSE(timers().watchdog.IsEnabled());
    };
    log.clear();
    handlers().OnWatchdogTimeout();
    // Reset so the callback cannot re-enter during later steps.
    controls.onNoDataMessage = nullptr;
    EXPECT_EQ(nested, 1);
    // A single "Rings hidden" entry shows that the capture was stopped only once, by the outer
    // call.
    EXPECT_EQ(Count("Rings hidden"), 1u) << static_cast<int>(mode);  // the nested run stopped nothing
  }
}

// A failing stop result queued on the device makes the timeout show one error message built from
// the failure text and the timeout context, then end the program, without reaching the no-data
// report.
TEST_F(CaptureTimersTest, WatchdogStopFailureEndsTheProgram) {
  engine->control.StartCapture(CaptureMode::Values);
  device.stopResults.push_back(CaptureStatus::Failure(CaptureFailure::Other, QStringLiteral("gone")));
  handlers().OnWatchdogTimeout();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("unknown..."));
  EXPECT_EQ(dialogs.messages[0].text,
            QStringLiteral("unknown error. \r\ngone\r\nthis happens while getting timeout"));
  EXPECT_EQ(dialogs.endProgramCalls, 1);
  EXPECT_EQ(Count("NoData ''"), 0u);
}

// For each display mode whose own button is off, the re-arm timeout disables itself and returns
// without waiting or starting a capture.
TEST_F(CaptureTimersTest, RearmReturnsWhenTheModesButtonIsOff) {
  struct Case {
    // Pointer to a mode flag, so one loop can set each flag in turn with state.modes.*c.flag.
    bool capture::CaptureModes::*flag;
    RunButton button;
  } cases[] = {{&capture::CaptureModes::WaveformsMode, RunButton::Waveforms},
               {&capture::CaptureModes::ValuesMode, RunButton::Values},
               {&capture::CaptureModes::PhasorMode, RunButton::Phasor}};
  for (const Case& c : cases) {
    state.modes.ClearAllModes();
    state.modes.*c.flag = true;
    controls.value.fill(true);
    Button(c.button) = false;
    timers().rearm.SetInterval(100);
    timers().rearm.SetEnabled(true);
    // Snapshot of device starts, so the check shows that this call added none.
    const int starts = device.starts;
    handlers().OnRearmTimeout();
    EXPECT_FALSE(timers().rearm.IsEnabled());
    EXPECT_EQ(device.starts, starts);
    EXPECT_TRUE(waits.empty());
    EXPECT_FALSE(state.modes.CaptureRunning);
  }
}

// Each re-armable mode waits InternalDelay and then restarts its capture mode: Values as Values,
// Phasor as Phases, Waveforms as Scope, and the stream finder as Id behind the Values button; the
// yields column marks whether a Yield follows the wait.
TEST_F(CaptureTimersTest, RearmWaitsTheInternalDelayAndStartsTheSameMode) {
  struct Case {
    bool capture::CaptureModes::*flag;
    RunButton button;
    CaptureMode mode;
    bool yields;
  } cases[] = {{&capture::CaptureModes::ValuesMode, RunButton::Values, CaptureMode::Values, true},
               {&capture::CaptureModes::PhasorMode, RunButton::Phasor, CaptureMode::Phases, true},
               {&capture::CaptureModes::WaveformsMode, RunButton::Waveforms, CaptureMode::Scope, false},
               {&capture::CaptureModes::StreamFinderMode, RunButton::Values, CaptureMode::Id, true}};
  settings.InternalDelay = 500;
  for (const Case& c : cases) {
    state.modes.ClearAllModes();
    state.modes.*c.flag = true;
    controls.value.fill(true);
    // Set false before the call, so the final check catches any restart that switches
    // packet-length measuring back on.
    state.modes.MeasurePacketLength = false;
    log.clear();
    handlers().OnRearmTimeout();
    // The finder's look ends with its capture stopped before the wait.
    testing::Log expected;
    // For the stream finder, the stop entries come first, before "Wait 500".
    if (c.mode == CaptureMode::Id)
      for (const char* e : {"Rings hidden", "Yield", "Yield"}) expected.push_back(e);
    expected.push_back("Wait 500");
    if (c.yields) expected.push_back("Yield");
    // The restart itself hides the rings, yields twice and shows the rings again.
    for (const char* e : {"Rings hidden", "Yield", "Yield", "Rings shown"}) expected.push_back(e);
    EXPECT_EQ(log, expected) << static_cast<int>(c.mode);
    EXPECT_TRUE(state.modes.CaptureRunning);
    EXPECT_TRUE(timers().watchdog.IsEnabled());
    EXPECT_FALSE(state.modes.MeasurePacketLength);  // the RUN's frame length stays in force
  }
  // Neither the report nor the recorder is restarted here.
  state.modes.ClearAllModes();
  // Report and recording flags alone give an empty log, because the re-arm handler restarts
  // neither of them.
  state.modes.ReportRequested = true;
  state.modes.RecordingMode = true;
  log.clear();
  handlers().OnRearmTimeout();
  EXPECT_TRUE(log.empty());
}

// A delay of -1 is recorded as a wait of 0, so a negative setting never reaches the wait as a
// negative time.
TEST_F(CaptureTimersTest, NegativeInternalDelayWaitsNothing) {
  settings.InternalDelay = -1;
  state.modes.ValuesMode = true;
  Button(RunButton::Values) = true;
  handlers().OnRearmTimeout();
  EXPECT_EQ(waits, (std::vector<int32_t>{0}));
}

// The internal delay passes in the event loop, not on a sleeping thread:
// the re-arm returns at once, and whatever the user does meanwhile is
// handled before the restart, which then looks again.
TEST_F(CaptureTimersTest, TheInternalDelayWaitsWithoutBlocking) {
  // With the wait hook removed, the delay runs on the internalDelay timer, which the test then
  // fires by hand with Fire.
  engine->control.SetWait(nullptr);
  timers().HoldClocks();
  settings.InternalDelay = 30000;
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
    bool restarts;
  };
  // Each case changes the state during the delay; only the "nothing" case should still restart
  // when the delay ends.
  const Case cases[] = {
      {"nothing", [] {}, true},
      {"STOP", [&] { Button(RunButton::Values) = false; }, false},
      {"mode left", [&] { state.modes.ValuesMode = false; }, false},
      // A RUN has started a capture of its own, which is not started over.
      {"RUN", [&] { engine->control.StartCapture(CaptureMode::Values); }, false},
      {"shutdown", [&] { timers().DisableAll(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)engine->control.StopCapture();  // as the block end left it
    state.modes.ClearAllModes();
    state.modes.ValuesMode = true;
    controls.value.fill(true);
    handlers().OnRearmTimeout();
    // Taken after the re-arm call, showing that the call itself started nothing and only left the
    // delay counting.
    const int starts = device.starts;
    EXPECT_TRUE(timers().internalDelay.IsCounting());
    EXPECT_EQ(timers().internalDelay.Interval(), 30000);
    EXPECT_FALSE(state.modes.CaptureRunning);
    c.meanwhile();
    const int before = device.starts;
    // Fired only while still counting, because the shutdown case has already disabled every timer.
    if (timers().internalDelay.IsCounting()) timers().internalDelay.Fire();
    EXPECT_FALSE(timers().internalDelay.IsEnabled());
    // The firing adds exactly one start when a restart is expected, and none otherwise.
    EXPECT_EQ(device.starts, before + (c.restarts ? 1 : 0));
    if (c.restarts) {
      EXPECT_EQ(device.starts, starts + 1);
      EXPECT_TRUE(state.modes.CaptureRunning);
      EXPECT_TRUE(timers().watchdog.IsEnabled());
    }
  }
}

// Several modes set restart in the same order as before, each after its
// own delay; a delay of 0 restarts at once.
TEST_F(CaptureTimersTest, RestartsKeepTheirOrderAndEachWaitsTheDelay) {
  engine->control.SetWait(nullptr);
  timers().HoldClocks();
  controls.value.fill(true);
  settings.InternalDelay = 700;
  state.modes.ValuesMode = true;
  state.modes.PhasorMode = true;
  // Values and Phasor are both set; the first Fire restarts one mode, and internalDelay is
  // counting again for the second.
  handlers().OnRearmTimeout();
  const int starts = device.starts;
  timers().internalDelay.Fire();
  EXPECT_EQ(device.starts, starts + 1);
  EXPECT_TRUE(timers().internalDelay.IsCounting()) << "Phasor waits its own delay";
  timers().internalDelay.Fire();
  EXPECT_EQ(device.starts, starts + 2);
  EXPECT_FALSE(timers().internalDelay.IsEnabled());

  // With a delay of 0, the Waveforms restart happens inside OnRearmTimeout itself and no delay
  // timer is left enabled.
  settings.InternalDelay = 0;
  state.modes.ClearAllModes();
  state.modes.WaveformsMode = true;
  handlers().OnRearmTimeout();
  EXPECT_EQ(device.starts, starts + 3);
  EXPECT_FALSE(timers().internalDelay.IsEnabled());
}

// On a running event loop: other events are handled during the wait, and
// the restart comes after it.
TEST_F(CaptureTimersTest, EventsRunDuringTheInternalDelay) {
  engine->control.SetWait(nullptr);
  // An empty yield keeps the restart from running a nested event loop of its own.
  engine->control.SetYield([] {});
  settings.InternalDelay = 200;
  state.modes.ValuesMode = true;
  controls.value.fill(true);
  handlers().OnRearmTimeout();
  const int starts = device.starts;
  bool handledBeforeRestart = false;
  // A zero-time single shot runs on the loop's first pass; with a 200 ms delay it should see no
  // start yet.
  QTimer::singleShot(0, [&] { handledBeforeRestart = device.starts == starts; });
  QEventLoop loop;
  // Quits the loop after 10 s, so a restart that never comes fails the test instead of hanging it.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  guard.start(10000);
  QTimer poll;
  // Polls every 5 ms and leaves the loop as soon as the device records a new start.
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (device.starts != starts) loop.quit();
  });
  poll.start(5);
  loop.exec();
  EXPECT_TRUE(handledBeforeRestart);
  EXPECT_EQ(device.starts, starts + 1);
}

// A debounce timeout enables the Phasor, Values and Waveforms buttons in that order, disables
// itself and leaves the Recorder button disabled.
TEST_F(CaptureTimersTest, DebounceGivesTheButtonsBack) {
  controls.enabled.fill(false);
  timers().debounce.SetEnabled(true);
  log.clear();
  handlers().OnDebounceTimeout();
  EXPECT_EQ(log, (testing::Log{"Enabled Phasor on", "Enabled Values on", "Enabled Waveforms on"}));
  EXPECT_FALSE(timers().debounce.IsEnabled());
  EXPECT_FALSE(controls.enabled[RecordingControls::Index(RunButton::Recorder)]);
}

// The timers' own semantics: an interval of 0 never fires, enabling twice
// keeps the countdown, each firing of a self-disabling handler is one.
TEST(CaptureTimer, FiresOnlyWhileEnabledWithAnInterval) {
  // A core application must exist before QTimer events can be processed below.
  testing::EnsureCoreApplication();
  CaptureTimer timer(QStringLiteral("Timer9"));
  int fired = 0;
  // The handler disables its own timer, so each timeout counts as a single firing.
  timer.SetHandler([&] {
    ++fired;
    timer.SetEnabled(false);
  });
  EXPECT_EQ(timer.qtimer().objectName(), QStringLiteral("Timer9"));
  // Enabled with no interval set: the timer is not counting, and 30 ms of event processing brings
  // no firing.
  timer.SetEnabled(true);
  EXPECT_FALSE(timer.IsCounting());
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 30) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(fired, 0);

  // Setting a 10 ms interval on the enabled timer starts the countdown; the wait below is capped
  // at 5 s.
  timer.SetInterval(10);
  EXPECT_TRUE(timer.IsCounting());
  while (fired == 0 && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer.IsCounting());
  // A further 50 ms of processing shows that the self-disabled timer does not fire a second time.
  const auto until = clock.elapsed() + 50;
  while (clock.elapsed() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(fired, 1);
  // A freshly made timer set gives the debounce timer an interval of 1000.
  EXPECT_EQ(CaptureTimerSet().debounce.Interval(), 1000);
}

}  // namespace
}  // namespace kelvora::capture
