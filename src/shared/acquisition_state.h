// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one record through which the capture engine, the views and the recorder
// talk. Owned once by the application object and handed around by reference.

#include <QString>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::shared {

// Channel order everywhere: currents 1, 2, 3, N, then voltages 1, 2, 3, N.
constexpr int kChannelCount = 8;
constexpr int kDefaultSamplesPerBlock = 400;
// The largest block the samplings box accepts. Larger blocks would only
// delay the display by minutes and cost memory.
constexpr int kMaxSamplesPerBlock = 100000;
// Frames are learnt into a 16-bit length; one spare byte for the unused index 0
// and some slack so a decoder reading a few bytes past the end stays in memory.
constexpr int kMaxPacketLength = 32767;
constexpr int kRxBytesCapacity = kMaxPacketLength + 1 + 128;
// Samples per record block, the flush size of both streams' record buffers:
// one second of signal at 50 Hz.
constexpr int kRecordBlockSize = 4000;

struct CaptureModes {
  bool CaptureRunning = false;
  bool MeasurePacketLength = false;
  bool ReportRequested = false;
  bool LookingForValues = false;
  bool LookingForPhases = false;
  bool LookingForScope = false;
  bool LookingForRecording = false;
  bool LookingForID = false;
  bool RealTimeValue = false;
  int16_t RealTimeChannel = 0;  // 1-based channel of the live value
  bool ControlsBusy = false;
  bool Exiting = false;

  void ClearAllModes() {
    ReportRequested = LookingForValues = LookingForPhases = LookingForScope = LookingForRecording =
        LookingForID = false;
  }
};

struct FrameBuffer {
  // The length of the frame in RxBytes: every frame is kept whole, with its
  // own length, whatever stream it belongs to.
  int16_t PacketLength = 0;
  // RxBytes[0] is never used; the frame's first byte is RxBytes[1]. Elements
  // past the bytes the current frame filled (up to PacketLength) read as 0.
  std::array<uint8_t, kRxBytesCapacity> RxBytes{};
  // Number of valid indices (1..RxSize) of the last re-dimensioning; the
  // decoder treats reads beyond it as reads outside the array.
  int RxSize = 0;
  // Bytes the current frame really filled; RxString is RxBytes[1..RxFilled]
  // seen as text, one character per byte.
  int RxFilled = 0;

  // The frame as text, one character per byte (Latin-1), for the svID search.
  std::string_view RxString() const {
    return {reinterpret_cast<const char*>(RxBytes.data()) + 1, static_cast<size_t>(RxFilled)};
  }

  // Re-dimensions RxBytes to the indices 0..upper, all empty; RxString empties.
  void Redim(int upper) {
    if (upper < 0) upper = 0;
    if (upper > kMaxPacketLength) upper = kMaxPacketLength;
    std::memset(RxBytes.data(), 0, static_cast<size_t>(upper) + 1);
    RxSize = upper;
    RxFilled = 0;
  }
};

// One of the two stream slots: 0 = stream 1 (shown and recorded),
// 1 = stream 2 (recorded only).
struct StreamSlot {
  std::string FilterContentString;  // svID text, Latin-1 bytes; empty = unused
  int16_t SmpCntOffset = 0;
  int16_t DataOffset = 0;
  bool OffsetsFound = false;
  // The entries in this stream's seqData (4, 8 or 12) and the length of the
  // frame the offsets were found in. Each stream has its own: senders on one
  // bus differ in svID length, ASDUs per frame and entries.
  int16_t ChannelCount = 0;
  int16_t PacketLength = 0;
};

using SampleRow = std::array<double, kChannelCount>;

// Sums over every row of a block, per channel: of the values less a
// reference, and of their squares. See UpdateColumnSums (analysis.h).
struct ColumnSums {
  SampleRow reference{};
  SampleRow sum{};
  SampleRow squares{};
  size_t rows = 0;     // the block size they were summed for; 0 = not summed
  size_t changes = 0;  // rows changed since they were summed in full
};

struct AcquisitionState {
  CaptureModes modes;
  FrameBuffer frame;
  std::array<StreamSlot, 2> streams;  // the two stream slots ("slots" is taken by Qt)

  std::vector<SampleRow> Signals;        // stream 1 block
  std::vector<int32_t> SampleCounters;   // smpCnt per row of Signals
  std::vector<SampleRow> Signals2;       // stream 2 block
  std::vector<int16_t> SampleCounters2;  // smpCnt per row of Signals2

  // Which rows of Signals hold a magnitude of at least the validity threshold,
  // and how many do. The stream-1 decoder keeps them up to date as it writes a
  // row, so that it can judge the whole block at every frame without scanning
  // it. Signals is written only by ResizeBlocks and that decoder.
  std::vector<uint8_t> SignalsLoudRow;
  int32_t SignalsLoudRowCount = 0;
  // The sums of every column of Signals, which the same decoder keeps up to
  // date, so that the real-time value costs the same at every block size.
  ColumnSums SignalsSums;

  int32_t BlockCount1 = 0;
  int32_t BlockCount2 = 0;
  // Owned by the frame handler; they survive from frame to frame and from one
  // capture to the next.
  int32_t BlockRow1 = 0;
  int32_t BlockRow2 = 0;
  int16_t RecIndex1 = 0;
  int16_t RecIndex2 = 0;

  int32_t SamplesPerBlock = 0;
  int16_t StreamCount = 0;
  int16_t SelectedStream = 0;
  // The svID whose next frame the Report RUN waits for (Latin-1); empty:
  // the next frame of any stream.
  std::string ReportStreamId;

  // Re-dimensions the four block arrays together; their contents are lost.
  void ResizeBlocks(int32_t samples) {
    const auto n = static_cast<size_t>(samples > 0 ? samples : 0);
    Signals.assign(n, SampleRow{});
    SampleCounters.assign(n, 0);
    Signals2.assign(n, SampleRow{});
    SampleCounters2.assign(n, 0);
    SignalsLoudRow.assign(n, 0);
    SignalsLoudRowCount = 0;
    SignalsSums = {};
  }
};

}  // namespace kelvora::shared

namespace kelvora::shared {

// Unit scaling and the shown-value format, shared by the decoder and the views.
struct MeasurementScaling {
  float CurrentFactor = 1.0f;                        // A -> chosen current unit (A 1, mA 1000)
  float VoltageFactor = 1.0f;                        // kV -> chosen voltage unit (kV 1, V 1000, mV 1000000)
  QString ValueFormat;                               // one of the ten number patterns, or empty
  std::array<double, kChannelCount> ChannelValue{};  // last AC value per channel
};

}  // namespace kelvora::shared
