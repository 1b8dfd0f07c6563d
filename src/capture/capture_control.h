// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Drives the capture device: lists the adapters once, sets up the chosen one
// before each RUN, starts a capture in one of the six modes, stops it, takes
// the frame length from a frame, and waits. Every RUN goes through the same
// sequence, kept in Run (PrepareRun and StartCapture where a RUN does
// something in between): set MeasurePacketLength, InitNetworkAdapter, then
// StartCapture.

#include <QLatin1String>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "capture/acquisition_commands.h"
#include "capture/acquisition_state.h"
#include "capture/capture_timer.h"
#include "capture/packet_capture.h"
#include "capture/stream_block.h"
#include "capture/window_controls.h"
#include "shared/dialogs.h"
#include "shared/ini_settings.h"
#include "shared/sample_data.h"

namespace kelvora::capture {

// Capture buffer sizes: the views and the stream finder, and the recorder.
constexpr int32_t kViewBufferSize = 262144;
constexpr int32_t kRecorderBufferSize = 33554432;

// The fixed part of every capture filter: sampled-values frames.
inline constexpr QLatin1String kSampledValuesFilter{"ether proto 0x88ba"};

// "ether proto 0x88ba", followed by one blank and the user's condition when
// there is one. The user's text is taken as it stands: it is part of the
// filter expression, which libpcap compiles and refuses when it is wrong.
QString CaptureFilterText(const QString& userCondition);

class CaptureControl : public AcquisitionCommands {
 public:
  CaptureControl(AcquisitionState& state, shared::IniSettings& settings, PacketCapture& capture,
                 shared::Dialogs& dialogs, CaptureControls& controls, CaptureTimerSet& timers);

  // Fills the Setup adapter list with the usable adapters and selects the
  // stored one (the first when the stored one is gone). Once, at start-up.
  void FillAdapterList();
  // Chooses the adapter the Setup list shows at UsedNetworkAdapter and sets
  // its configuration: buffer size, prompt delivery, promiscuous, the
  // filter. Without a usable adapter nothing is set up, and the
  // StartCapture that follows refuses the RUN with a message saying so.
  void InitNetworkAdapter(int32_t BuffSize);
  // Arms the watchdog, sets the mode's flag, stops what runs, forgets the
  // offsets of both streams, shows the rings and starts the device. A mode
  // left while the stop yielded is not started. A start the device refuses
  // with a reason (filter, rights, adapter gone or down, no adapter set up)
  // ends the mode with one message naming the adapter and the reason, and
  // every RUN button back at RUN; only a failure without a reason ends the
  // program.
  void StartCapture(CaptureMode mode);
  // Whether a RUN's first frame only gives the frame length (the views, the
  // report, the recorder) or is read like every other (the stream finder).
  enum class FirstFrame { GivesLength, IsRead };
  // The first half of a RUN: what the first frame is for, and the adapter
  // set up with a capture buffer of `bufferSize` bytes.
  void PrepareRun(int32_t bufferSize, FirstFrame first = FirstFrame::GivesLength);
  // A RUN in `mode`: PrepareRun, then StartCapture.
  void Run(CaptureMode mode, int32_t bufferSize, FirstFrame first = FirstFrame::GivesLength) {
    PrepareRun(bufferSize, first);
    StartCapture(mode);
  }
  // The running capture ended by itself (the adapter went away): it is
  // stopped, a recording is ended through the recorder's ending, the views
  // return to RUN, and a message names the adapter and `reason`.
  void OnCaptureEnded(const QString& reason);
  // The description of the adapter the last InitNetworkAdapter chose.
  QString AdapterDescription() const;
  // How many captures were started so far: tells one capture from the next.
  uint64_t Starts() const { return starts_; }
  // Hides the rings, stops the device, yields, empties the packet collection,
  // yields again and clears CaptureRunning. A stop with nothing running is
  // not a failure; any other failure ends the stop at that step, leaves
  // CaptureRunning as it was and is returned.
  CaptureStatus StopCapture();
  // PacketLength := the packet's length; MeasurePacketLength := False. A
  // length beyond 16 bits fails ("Overflow") and changes nothing.
  CaptureStatus LearnFrameLength(const Packet& packet);
  // Runs `then` once `ms` milliseconds have passed in the event loop:
  // frames, timers and clicks are handled meanwhile, so the window never
  // freezes however long the internal delay. 0 or a negative time runs
  // `then` at once. A new wait replaces one still pending, and the shutdown
  // (the timers disabled) drops it; `then` tests whatever may have changed.
  void WaitMilliseconds(int32_t ms, std::function<void()> then);
  // Runs pending window events.
  void Yield();

  // A capture needs at least one sample per block. When SamplesPerBlock is
  // below 1 this shows the "Attention" message naming the Samplings box and
  // returns true: the RUN must then not start a capture.
  bool RefuseEmptyBlockSize();

  // A view's RUN button (Values, Phasor, Waveforms) is held disabled from its
  // RUN until the debounce timer gives it back. Where a mode ends without
  // its first frame (left, refused, ended), this arms the debounce timer for
  // any button still held, so that none stays disabled for good.
  void GiveBackRunButtons();
  // Clears every mode and returns the views to RUN: the Report button back,
  // the Values, Waveforms and Phasor buttons off (and given back), the
  // stream finder closed. A recording is not ended here.
  void ReturnToRun();

  // Tests replace the event-loop yield, and the wait: `wait` is told the
  // time and what follows the wait runs as soon as it returns.
  void SetYield(std::function<void()> yield) { yield_ = std::move(yield); }
  void SetWait(std::function<void(int32_t)> wait) { wait_ = std::move(wait); }

  // Stream slot k's block as it stands, for a view that draws again
  // between blocks (the rows may already belong to the next block).
  StreamBlock CurrentBlock(int k) const { return BlockOf(state_, k); }

  CaptureControls& controls() { return controls_; }
  CaptureTimerSet& timers() { return timers_; }
  shared::Dialogs& dialogs() { return dialogs_; }
  shared::IniSettings& settings() { return settings_; }

 private:
  void RefuseStart(bool& modeFlag, const QString& reason);
  void EndWait();

  shared::IniSettings& settings_;
  PacketCapture& capture_;
  shared::Dialogs& dialogs_;
  CaptureControls& controls_;
  CaptureTimerSet& timers_;
  std::vector<AdapterInfo> adapters_;
  int chosenAdapter_ = -1;  // index into adapters_ of the last set-up, -1: none
  bool adapterSetUpFailed_ = false;
  bool noUsableAdapter_ = false;
  uint64_t starts_ = 0;
  std::function<void()> yield_;
  std::function<void(int32_t)> wait_;
  std::function<void()> afterWait_;
};

}  // namespace kelvora::capture
