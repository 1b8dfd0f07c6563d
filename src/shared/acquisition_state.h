// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one record through which the capture engine, the views and the recorder
// talk. Owned once by the application object and handed around by reference.

#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "shared/stream_count.h"

namespace kelvora::shared {

// Channel order everywhere: currents 1, 2, 3, N, then voltages 1, 2, 3, N.
constexpr int kChannelCount = 8;
constexpr int kDefaultSamplesPerBlock = 400;
// The largest block the samplings box accepts. Larger blocks would only
// delay the display by minutes and cost memory.
constexpr int kMaxSamplesPerBlock = 100000;
// Frames are learnt into a 16-bit length; one spare byte for the unused index 0
// and some slack behind the longest frame.
constexpr int kMaxPacketLength = 32767;
constexpr int kRxBytesCapacity = kMaxPacketLength + 1 + 128;
// Samples per record block, the flush size of both streams' record buffers:
// one second of signal at 50 Hz.
constexpr int kRecordBlockSize = 4000;
// The most ASDUs a frame may carry to be read; one bit each in a 32-bit
// mask. Senders put 1 to 8 in a frame, and a frame within the standard
// 1500-byte payload has room for at most 28 (an ASDU with four entries
// takes 52 bytes or more); a frame with more is refused and counted.
constexpr int kMaxAsdusPerFrame = 32;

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

struct FrameBuffer {
  // The length of the frame in RxBytes: every frame is kept whole, with its
  // own length, whatever stream it belongs to.
  int16_t PacketLength = 0;
  // RxBytes[0] is never used; the frame's first byte is RxBytes[1]. Reads
  // are checked against RxSize, not the array's end.
  std::array<uint8_t, kRxBytesCapacity> RxBytes{};
  // Number of valid indices (1..RxSize) of the last re-dimensioning; the
  // decoder treats reads beyond it as reads outside the array.
  int RxSize = 0;
  // Bytes the current frame really filled: RxBytes[1..RxFilled].
  int RxFilled = 0;
  // The capture's stamp of the frame in RxBytes (microseconds since 1970;
  // 0 where unknown).
  int64_t CaptureTimeUs = 0;

  // Takes a whole frame of at most kMaxPacketLength bytes into RxBytes
  // 1..n: the valid indices, the filled bytes and the frame length become n.
  // Bytes of an earlier, longer frame past n stay, but lie outside RxSize.
  void Fill(const uint8_t* bytes, int n, int64_t timeUs = 0) {
    RxBytes[0] = 0;
    CaptureTimeUs = timeUs;
    std::memcpy(RxBytes.data() + 1, bytes, static_cast<size_t>(n));
    RxSize = RxFilled = n;
    PacketLength = static_cast<int16_t>(n);
  }

  // Re-dimensions RxBytes to the indices 0..upper, all empty; nothing is filled.
  void Redim(int upper) {
    if (upper < 0) upper = 0;
    if (upper > kMaxPacketLength) upper = kMaxPacketLength;
    std::memset(RxBytes.data(), 0, static_cast<size_t>(upper) + 1);
    RxSize = upper;
    RxFilled = 0;
  }
};

using SampleRow = std::array<double, kChannelCount>;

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

// Sums over every row of a block, per channel: of the values less a
// reference, and of their squares. See UpdateColumnSums (analysis.h).
struct ColumnSums {
  SampleRow reference{};
  SampleRow sum{};
  SampleRow squares{};
  size_t rows = 0;     // the block size they were summed for; 0 = not summed
  size_t changes = 0;  // rows changed since they were summed in full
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
  // stream is judged and has a live value: for the other they stay empty.
  std::vector<uint8_t> SignalsLoudRow;
  int32_t SignalsLoudRowCount = 0;
  ColumnSums SignalsSums;

  int32_t BlockCount = 0;
  // Owned by the frame handler; they survive from frame to frame and from one
  // capture to the next.
  int32_t BlockRow = 0;
  int16_t RecIndex = 0;
};

// The slot the views show; the Values tab puts the chosen ID into it.
constexpr int kShownStream = 0;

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
      slot.SignalsLoudRowCount = 0;
      slot.SignalsSums = {};
    }
  }

  // The counters both streams start a new display or recording from.
  void ResetBlockCounts() {
    for (StreamSlot& slot : streams) slot.BlockCount = 0;
  }
};

}  // namespace kelvora::shared

namespace kelvora::shared {

// Unit scaling and the shown-value format, shared by the decoder and the views.
struct MeasurementScaling {
  float CurrentFactor = 1.0f;  // A -> chosen current unit (A 1, mA 1000)
  float VoltageFactor = 1.0f;  // kV -> chosen voltage unit (kV 1, V 1000, mV 1000000)
  QString ValueFormat;         // one of the ten number patterns, or empty
};

}  // namespace kelvora::shared
