// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the three capture timers do when they fire: the no-data watchdog ends
// a mode whose stream does not arrive, the re-arm timer starts the next block
// (or stream-finder cycle) after the internal delay, and the debounce timer
// gives the RUN buttons back a second after they were disabled.

#include <cstddef>

#include "capture/capture_control.h"

namespace kelvora::capture {

class CaptureTimerHandlers {
 public:
  // Connects itself to the three timers of `control`.
  CaptureTimerHandlers(AcquisitionState& state, CaptureControl& control);

  void OnWatchdogTimeout();  // Timer1
  void OnRearmTimeout();     // Timer2
  void OnDebounceTimeout();  // Timer3

 private:
  // False when the stop failed (the message has been shown and the program
  // ends) or a new capture was started while it yielded.
  bool StopOrEnd();
  void Disarm();
  bool ModesOwnTheirButtons();
  // Restarts the modes still set, from the step-th of Values, Phasor,
  // Waveforms and stream finder on, each after the internal delay.
  void RestartFrom(size_t step);

  AcquisitionState& state_;
  CaptureControl& control_;
};

}  // namespace kelvora::capture
