// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The capture's decode state: modes, the layouts learnt from the frames, and
// each stream's block. Owned by the capture engine and written only by the
// capture's own classes; the pages set what they may through the acquisition
// commands and receive finished blocks as data (stream_block.h).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/sample_data.h"
#include "shared/stream_count.h"

namespace kelvora::capture {

using shared::ColumnSums;
using shared::FrameBuffer;
using shared::kMaxAsdusPerFrame;
using shared::kShownStream;
using shared::kStreamCount;
using shared::SampleRow;

struct CaptureModes {
  bool CaptureRunning = false;
  bool MeasurePacketLength = false;
  bool ReportRequested = false;
  bool ValuesMode = false;
  bool PhasorMode = false;
  bool WaveformsMode = false;
  bool RecordingMode = false;
  bool StreamFinderMode = false;
  bool RealTimeValue = false;
  int16_t RealTimeChannel = 0;  // 1-based channel of the live value
  bool ControlsBusy = false;
  bool Exiting = false;

  void ClearAllModes() {
    ReportRequested = ValuesMode = PhasorMode = WaveformsMode = RecordingMode = StreamFinderMode = false;
  }
};

// Where one ASDU of a frame keeps its fields, as indices into RxBytes (the
// frame's first byte is 1); 0 where the ASDU has no such field.
struct AsduLayout {
  int16_t SvIdOffset = 0;  // the svID's first character
  int16_t SvIdLength = 0;
  int16_t SmpCntOffset = 0;  // the two smpCnt value bytes
  int16_t DataOffset = 0;    // the first seqData entry
  int16_t ChannelCount = 0;  // seqData entries: 4, 8 or 12; 0 when unreadable
};

// Every ASDU of a frame, in frame order, and the frame's length.
struct FrameLayout {
  int16_t PacketLength = 0;
  int16_t AsduCount = 0;
  std::array<AsduLayout, kMaxAsdusPerFrame> Asdus{};

  void CopyFrom(const FrameLayout& other) {
    PacketLength = other.PacketLength;
    AsduCount = other.AsduCount;
    std::copy_n(other.Asdus.begin(), other.AsduCount, Asdus.begin());
  }
};

// One record per stream: 0 = stream 1 (shown and recorded), 1 = stream 2
// (recorded only). Everything the frame path keeps of a stream lives here,
// so that each operation takes the slot it works on and the two streams
// cannot drift apart.
struct StreamSlot {
  // svID text, Latin-1 bytes; empty = unused. An ASDU is a sample of the
  // stream when its svID is exactly this.
  std::string FilterContentString;
  // The layout of the last frame found to carry samples of the stream, and
  // whether it was found since the last start. Each stream has its own:
  // senders on one bus differ in svID length, ASDUs per frame and entries.
  FrameLayout Layout;
  bool OffsetsFound = false;

  std::vector<SampleRow> Signals;       // the stream's block
  std::vector<int32_t> SampleCounters;  // smpCnt per row of Signals

  // Which rows of Signals hold a magnitude of at least the validity threshold,
  // and how many do, and the sums of every column. The decoder keeps them up
  // to date as it writes a row, so that it can judge the whole block and give
  // the real-time value at every frame without scanning it. Only the shown
  // stream is judged and has a live value: for the other they stay empty,
  // and for the shown one too while a recording alone runs (they are made
  // anew when a view decodes again).
  std::vector<uint8_t> SignalsLoudRow;
  int32_t SignalsLoudRowCount = 0;
  ColumnSums SignalsSums;
  // Signals stays in A and kV; the views apply the Setup units. The
  // judgement and the live value are made on each row as it was in the units
  // chosen when it was written, as they always were: a block that spans a
  // change of units must count the same rows and give the same live value.
  // So the shown stream keeps that copy here, for them alone; empty for the
  // other stream.
  std::vector<SampleRow> SignalsInShownUnits;

  int32_t BlockCount = 0;
  // Owned by the frame handler; they survive from frame to frame and from one
  // capture to the next.
  int32_t BlockRow = 0;
  int16_t RecIndex = 0;
};

struct AcquisitionState {
  CaptureModes modes;
  FrameBuffer frame;
  std::array<StreamSlot, kStreamCount> streams;  // the two stream slots ("slots" is taken by Qt)

  int32_t SamplesPerBlock = 0;
  int16_t StreamCount = 0;
  int16_t SelectedStream = 0;
  // The svID whose next frame the Report RUN waits for (Latin-1); empty:
  // the next frame of any stream.
  std::string ReportStreamId;

  // Re-dimensions the blocks of both streams; their contents are lost.
  void ResizeBlocks(int32_t samples) {
    const auto n = static_cast<size_t>(samples > 0 ? samples : 0);
    for (size_t k = 0; k < streams.size(); ++k) {
      StreamSlot& slot = streams[k];
      slot.Signals.assign(n, SampleRow{});
      slot.SampleCounters.assign(n, 0);
      slot.SignalsLoudRow.assign(k == kShownStream ? n : 0, 0);
      slot.SignalsInShownUnits.assign(k == kShownStream ? n : 0, SampleRow{});
      slot.SignalsLoudRowCount = 0;
      slot.SignalsSums = {};
    }
  }

  // The counters both streams start a new display or recording from.
  void ResetBlockCounts() {
    for (StreamSlot& slot : streams) slot.BlockCount = 0;
  }
};

}  // namespace kelvora::capture
