// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The data types every part of the program shares: the shape of a sample
// row, the sizes of frames and blocks, a frame as captured, and the unit
// scaling. The capture's own decode state is capture/acquisition_state.h.

#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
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
  // A frame of any length: at most its first kMaxPacketLength bytes.
  void Fill(std::span<const uint8_t> bytes) {
    Fill(bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), kMaxPacketLength)));
  }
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

// Sums over every row of a block, per channel: of the values less a
// reference, and of their squares. See UpdateColumnSums (analysis.h).
struct ColumnSums {
  SampleRow reference{};
  SampleRow sum{};
  SampleRow squares{};
  size_t rows = 0;     // the block size they were summed for; 0 = not summed
  size_t changes = 0;  // rows changed since they were summed in full
};

// The slot the views show; the Values tab puts the chosen ID into it.
constexpr int kShownStream = 0;

}  // namespace kelvora::shared

namespace kelvora::shared {

// Unit scaling and the shown-value format, shared by the decoder and the views.
struct MeasurementScaling {
  float CurrentFactor = 1.0f;  // A -> chosen current unit (A 1, mA 1000)
  float VoltageFactor = 1.0f;  // kV -> chosen voltage unit (kV 1, V 1000, mV 1000000)
  QString ValueFormat;         // one of the ten number patterns, or empty
};

}  // namespace kelvora::shared
