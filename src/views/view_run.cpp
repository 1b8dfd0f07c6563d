// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/view_run.h"

namespace kelvora::views {

bool RunStillStands(ToggleButton& button, bool on) {
  if (button.Value() != on) return false;  // a later change has the last word
  if (on && !button.isVisibleTo(button.window())) {
    button.RevertValue(false);
    return false;
  }
  return true;
}

bool RefuseRunWithoutBlock(ToggleButton& button, capture::CaptureControl& capture) {
  if (!capture.RefuseEmptyBlockSize()) return false;
  button.RevertValue(false);
  return true;
}

void StartViewCapture(ToggleButton& button, capture::CaptureControl& capture, const QString& runningTip,
                      capture::CaptureMode mode) {
  // Enabled again by the debounce timer one second after the first matching
  // frame.
  button.setEnabled(false);
  button.setToolTip(runningTip);
  capture.Run(mode, capture::kViewBufferSize);
}

void StopViewCapture(ToggleButton& button, capture::CaptureControl& capture, capture::CaptureMode mode,
                     const QString& stoppedTip) {
  button.setToolTip(stoppedTip);
  button.setEnabled(false);
  capture.timers().debounce.SetEnabled(true);
  capture.LeaveMode(mode);
  // A stop that fails leaves CaptureRunning set, which the exit deals with.
  (void)capture.StopCapture();
}

}  // namespace kelvora::views
