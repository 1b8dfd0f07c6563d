// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the frame handler hands to the views and to the Recorder tab. Implemented
// where the windows are wired together (the main window's WindowWiring, which
// asks the pages); the capture engine never sees a widget. Every call comes
// on the GUI thread from inside the frame handler and carries what it tells:
// a finished block, the report frame, an svID seen. The data refer to the
// engine's buffers and are valid during the call only; an implementation
// must not stop or start a capture itself unless said below.
//
// ShowRealTimeValue, made for every decoded sample of stream 1 in the
// real-time mode, sits on the frame path: no allocation, no string building,
// no I/O there. The samples of a recording do not come this way: they go to
// the sample sink (sample_sink.h).
// An exception thrown by an implementation is caught by the frame handler,
// which shows the "unknown exception" message and tries the call again a few
// times (std::out_of_range and std::bad_cast end the program after the
// "Debug error" message instead).

#include <QString>
#include <cstdint>
#include <span>

#include "capture/packet_capture.h"
#include "capture/stream_block.h"
#include "shared/sample_data.h"

namespace kelvora::capture {

// How a new waveform block meets the graph's axes: Auto scales both to the
// data, Manual keeps the axes the user has set.
enum class ScaleMode { Auto, Manual };

class FrameViews {
 public:
  virtual ~FrameViews() = default;

  // Values tab: a complete, valid block of stream 1 in the Values mode. The
  // capture has been stopped; compute and show the eight RMS (and DC) values
  // of the block.
  virtual void ShowRmsValues(const StreamBlock& block) = 0;
  // Values tab: every value display shows 0 in the value format, DC lines
  // empty. Called after a block when the real-time mode was switched on
  // while the block was being shown.
  virtual void ClearValueLabels() = 0;
  // Values tab, real-time mode, every frame of stream 1: `value` is the live
  // value of `channel`; show it in that channel's value display in the value
  // format. Frame path.
  virtual void ShowRealTimeValue(int channel, double value) = 0;

  // Waveforms tab: a complete, valid block in the Waveforms mode. `mode` is
  // Auto for the first block after a RUN and Manual for every later one.
  virtual void ShowWaveforms(const StreamBlock& block, ScaleMode mode) = 0;

  // Phasor tab: a complete, valid block in the Phasor mode.
  virtual void UpdatePhasorDiagram(const StreamBlock& block) = 0;

  // Report tab: the report frame, whole (its bytes from the destination
  // address on). ReportRequested is already cleared and the capture
  // stopped; analyse it.
  virtual void CaptureReportFrame(std::span<const uint8_t> frame) = 0;
  // Report tab: analyse `frame` (whole, as above) and rewrite the report
  // page. Called for the first frame of each svID the stream finder meets
  // in a look.
  virtual void ReportAnalyse(std::span<const uint8_t> frame) = 0;

  // One svID seen on the bus by the stream finder (the window lists it
  // unless known), as text (shared/sv_id_text.h), which reads back to the
  // ID's bytes.
  virtual void StreamSeen(const QString& id) = 0;

  // Recorder tab: the duration caption (Label10(3)), for example
  // "0.1s / 400 samples". Called at each completed block while recording.
  virtual void SetRecordDurationCaption(const QString& caption) = 0;
};

}  // namespace kelvora::capture
