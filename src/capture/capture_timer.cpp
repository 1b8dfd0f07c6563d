// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/capture_timer.h"

namespace kelvora::capture {

CaptureTimer::CaptureTimer(const QString& objectName) {
  timer_.setObjectName(objectName);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Fire(); });
}

void CaptureTimer::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Update();
}

void CaptureTimer::SetInterval(int milliseconds) {
  // A negative interval is taken as 0, and 0 leaves the QTimer's own interval untouched because
  // Update never starts a timer whose interval is 0. Stopping here lets Update start the countdown
  // afresh.
  interval_ = milliseconds < 0 ? 0 : milliseconds;
  if (interval_ > 0) timer_.setInterval(interval_);
  // Restarts the countdown of a running timer with the new interval.
  if (timer_.isActive()) timer_.stop();
  Update();
}

// Once held, Update never restarts the QTimer, so only Fire() runs the handler, while IsEnabled
// and IsCounting still report the settings.
void CaptureTimer::HoldClock() {
  held_ = true;
  timer_.stop();
}

void CaptureTimer::Update() {
  const bool counting = enabled_ && interval_ > 0 && !held_;
  // Starting only an inactive timer keeps the countdown of a running one when SetEnabled(true)
  // repeats.
  if (counting && !timer_.isActive()) timer_.start(interval_);
  if (!counting && timer_.isActive()) timer_.stop();
}

void CaptureTimer::Fire() {
  if (handler_) handler_();
}

}  // namespace kelvora::capture
