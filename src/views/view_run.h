// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The RUN and STOP steps that the Values and Phasor toggles share. Both act
// only while enabled and stay disabled until the debounce timer gives them
// back, so that a second click cannot start a capture twice.

#include <QString>

#include "capture/capture_control.h"
#include "views/controls/toggle_button.h"

namespace kelvora::views {

// After the yield a RUN handler starts with, whether its RUN still stands:
// the button still reads `on`, and for a RUN its tab is still the one shown
// (a tab change handled in the yield leaves the mode to nobody). A RUN that
// does not stand is put back without notifying anyone.
bool RunStillStands(ToggleButton& button, bool on);

// A block size of 0 would never complete a block: the user is told which box
// to fill and the button goes back to RUN. True when the RUN was refused.
bool RefuseRunWithoutBlock(ToggleButton& button, capture::CaptureControl& capture);

// Disables the button until the debounce timer, has the next frame give the
// frame length, and starts `mode` with the views' buffer.
void StartViewCapture(ToggleButton& button, capture::CaptureControl& capture, const QString& runningTip,
                      capture::CaptureMode mode);

// Clears the mode and stops the capture; the button comes back with the
// debounce timer. What was shown stays on screen.
void StopViewCapture(ToggleButton& button, capture::CaptureControl& capture, capture::CaptureMode mode,
                     const QString& stoppedTip);

}  // namespace kelvora::views
