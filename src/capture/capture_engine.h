// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The capture engine in one piece, as the main window owns it: the decode
// state, the three timers, the capture control, the frame handler (wired to
// the device's per-frame event) and the timer handlers. The decode state is
// the engine's own; nothing outside the capture holds it.

#include <memory>

#include "capture/acquisition_state.h"
#include "capture/capture_control.h"
#include "capture/capture_timer.h"
#include "capture/frame_handler.h"
#include "capture/frame_views.h"
#include "capture/packet_capture.h"
#include "capture/timer_handlers.h"

namespace kelvora::capture {

class CaptureEngine {
 public:
  // `kept`: a decode state its maker keeps, for the capture's own tests,
  // which look into the state the frame handler leaves; null (the program):
  // the engine keeps its own.
  CaptureEngine(AcquisitionState* kept, shared::IniSettings& settings, shared::MeasurementScaling& scaling,
                PacketCapture& capture, shared::Dialogs& dialogs, FrameViews& views,
                CaptureControls& controls)
      : owned_(kept ? nullptr : std::make_unique<AcquisitionState>()),
        state_(kept ? *kept : *owned_),
        control(state_, settings, capture, dialogs, controls, timers),
        frames(state_, scaling, control, views),
        timerHandlers(state_, control),
        capture_(capture) {
    capture_.SetFrameHandler([this](const Packet& packet) { frames.OnFrame(packet); });
    capture_.SetEndedHandler([this](const QString& reason) { control.OnCaptureEnded(reason); });
  }
  CaptureEngine(AcquisitionState& state, shared::IniSettings& settings, shared::MeasurementScaling& scaling,
                PacketCapture& capture, shared::Dialogs& dialogs, FrameViews& views,
                CaptureControls& controls)
      : CaptureEngine(&state, settings, scaling, capture, dialogs, views, controls) {}
  ~CaptureEngine() {
    capture_.SetFrameHandler({});
    capture_.SetEndedHandler({});
  }
  CaptureEngine(const CaptureEngine&) = delete;
  CaptureEngine& operator=(const CaptureEngine&) = delete;

 private:
  std::unique_ptr<AcquisitionState> owned_;
  AcquisitionState& state_;

 public:
  CaptureTimerSet timers;  // Timer1 watchdog, Timer2 re-arm, Timer3 debounce
  CaptureControl control;
  FrameHandler frames;
  CaptureTimerHandlers timerHandlers;

 private:
  PacketCapture& capture_;
};

}  // namespace kelvora::capture
