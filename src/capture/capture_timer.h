// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A timer with the semantics the capture pacing relies on: an enabled flag and
// an interval that are set independently. It fires every interval while it is
// enabled and its interval is above 0; enabling an enabled timer changes
// nothing, and a new interval restarts the countdown of a running one.

#include <QObject>
#include <QTimer>
#include <functional>

namespace kelvora::capture {

class CaptureTimer {
 public:
  explicit CaptureTimer(const QString& objectName);

  void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_; }
  void SetInterval(int milliseconds);
  int Interval() const { return interval_; }
  // True while the timer is counting down (enabled with an interval).
  bool IsCounting() const { return enabled_ && interval_ > 0; }
  // Tests that step through time themselves: the timer counts as before but
  // fires only through Fire().
  void HoldClock();

  void SetHandler(std::function<void()> handler) { handler_ = std::move(handler); }
  // Runs the handler as if the interval had elapsed.
  void Fire();

  QTimer& qtimer() { return timer_; }

 private:
  void Update();

  QTimer timer_;
  std::function<void()> handler_;
  bool enabled_ = false;
  int interval_ = 0;
  bool held_ = false;
};

// The three timers of the capture: the no-data watchdog (Timer1), the re-arm
// timer that starts the next block (Timer2) and the debounce timer that gives
// the RUN buttons back (Timer3); and the internal delay, the wait between
// the re-arm and the restart, which passes in the event loop so that the
// window stays alive through it (CaptureControl::WaitMilliseconds).
struct CaptureTimerSet {
  CaptureTimer watchdog{QStringLiteral("Timer1")};
  CaptureTimer rearm{QStringLiteral("Timer2")};
  CaptureTimer debounce{QStringLiteral("Timer3")};
  CaptureTimer internalDelay{QStringLiteral("InternalDelay")};

  CaptureTimerSet() { debounce.SetInterval(1000); }
  // The shutdown: none of them fires again.
  void DisableAll() {
    watchdog.SetEnabled(false);
    rearm.SetEnabled(false);
    debounce.SetEnabled(false);
    internalDelay.SetEnabled(false);
  }
  void HoldClocks() {
    watchdog.HoldClock();
    rearm.HoldClock();
    debounce.HoldClock();
    internalDelay.HoldClock();
  }
};

}  // namespace kelvora::capture
