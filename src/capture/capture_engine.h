// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The capture engine in one piece, as the main window owns it: the three
// timers, the capture control, the frame handler (wired to the device's
// per-frame event) and the timer handlers.

#include "capture/capture_control.h"
#include "capture/capture_timer.h"
#include "capture/frame_handler.h"
#include "capture/frame_views.h"
#include "capture/packet_capture.h"
#include "capture/timer_handlers.h"

namespace kelvora::capture {

class CaptureEngine {
 public:
  CaptureEngine(shared::AcquisitionState& state, shared::IniSettings& settings,
                shared::MeasurementScaling& scaling, PacketCapture& capture, shared::Dialogs& dialogs,
                FrameViews& views, CaptureControls& controls)
      : control(state, settings, capture, dialogs, controls, timers),
        frames(state, scaling, control, views),
        timerHandlers(state, control),
        capture_(capture) {
    capture_.SetFrameHandler([this](const Packet& packet) { frames.OnFrame(packet); });
    capture_.SetEndedHandler([this](const QString& reason) { control.OnCaptureEnded(reason); });
  }
  ~CaptureEngine() {
    capture_.SetFrameHandler({});
    capture_.SetEndedHandler({});
  }
  CaptureEngine(const CaptureEngine&) = delete;
  CaptureEngine& operator=(const CaptureEngine&) = delete;

  CaptureTimerSet timers;  // Timer1 watchdog, Timer2 re-arm, Timer3 debounce
  CaptureControl control;
  FrameHandler frames;
  CaptureTimerHandlers timerHandlers;

 private:
  PacketCapture& capture_;
};

}  // namespace kelvora::capture
