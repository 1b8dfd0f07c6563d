// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the pages set of the acquisition and read back: the settings the
// engine decodes by and the modes it runs in. The decode state itself
// (frame buffer, layouts, blocks, rows, counters) is the engine's alone and
// not reachable from here; the capture control is the one implementation
// the pages hold.

#include <cstdint>
#include <string>
#include <utility>

#include "capture/acquisition_state.h"
#include "shared/sample_data.h"

namespace kelvora::capture {

// The six capture modes, in the order StartCapture tests them. Each one
// sets its own flag in the acquisition state.
enum class CaptureMode {
  Report,     // ReportRequested
  Scope,      // WaveformsMode
  Values,     // ValuesMode
  Phases,     // PhasorMode
  Recording,  // RecordingMode
  Id,         // StreamFinderMode
};

// The flag of the acquisition state that says `mode` runs.
bool& ModeFlag(CaptureModes& m, CaptureMode mode);

class AcquisitionCommands {
 public:
  explicit AcquisitionCommands(AcquisitionState& state) : state_(state) {}
  AcquisitionCommands(const AcquisitionCommands&) = delete;
  AcquisitionCommands& operator=(const AcquisitionCommands&) = delete;

  // The svID of stream slot k (Latin-1 bytes; empty: unused). Slot 0 is
  // the stream shown: with the second Setup ID chosen it holds that one.
  void SetStreamId(int k, std::string id);
  const std::string& StreamId(int k) const;
  // Which Setup ID box the shown stream comes from: 1 or 2.
  void SetSelectedStream(int16_t box) { state_.SelectedStream = box; }
  int16_t SelectedStream() const { return state_.SelectedStream; }
  // How many Setup ID boxes hold an ID: the streams a recording writes.
  void SetStreamCount(int16_t count) { state_.StreamCount = count; }
  int16_t StreamCount() const { return state_.StreamCount; }
  void SetSamplesPerBlock(int32_t samples) { state_.SamplesPerBlock = samples; }
  int32_t SamplesPerBlock() const { return state_.SamplesPerBlock; }
  // Re-dimensions the blocks of both streams; their contents are lost.
  void ResizeBlocks(int32_t samples) { state_.ResizeBlocks(samples); }
  // The counters both streams start a new display or recording from.
  void ResetBlockCounts() { state_.ResetBlockCounts(); }
  // The svID whose next frame the Report RUN waits for; empty: any.
  void SetReportStreamId(std::string id) { state_.ReportStreamId = std::move(id); }
  // The Values tab's live value: on or off, and its 1-based channel.
  void SetLiveValue(bool on) { state_.modes.RealTimeValue = on; }
  bool LiveValue() const { return state_.modes.RealTimeValue; }
  void SetLiveChannel(int16_t channel) { state_.modes.RealTimeChannel = channel; }
  // Leaves `mode`; the capture goes on until stopped.
  void LeaveMode(CaptureMode mode);
  // Leaves every mode at once; CaptureRunning stays as it is.
  void LeaveAllModes() { state_.modes.ClearAllModes(); }
  // Whether the next frame only gives the frame length.
  void SetMeasurePacketLength(bool on) { state_.modes.MeasurePacketLength = on; }
  // Set while code writes controls whose handlers must not act.
  void SetControlsBusy(bool busy) { state_.modes.ControlsBusy = busy; }
  bool ControlsBusy() const { return state_.modes.ControlsBusy; }
  // The program is ending: set once, never cleared.
  void SetExiting() { state_.modes.Exiting = true; }
  bool Exiting() const { return state_.modes.Exiting; }

 protected:
  AcquisitionState& state_;
};

}  // namespace kelvora::capture
