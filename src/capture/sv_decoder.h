// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads IEC 61850-9-2 LE sampled-values frames as the program sees them: the
// smpCnt and seqData positions are found once per stream and capture by
// scanning tag/length pairs, and every later frame of that stream is read at
// those positions into one row of the stream's block.
//
// Frame bytes are RxBytes(0..RxSize); a byte the frame did not fill reads as 0.
// A read beyond RxSize is a read outside the frame: it is never made, and the
// decoders treat it as the end of what the frame can give.

#include <cstdint>
#include <vector>

#include "shared/acquisition_state.h"

namespace kelvora::capture {

class FrameViews;

// The 32-bit two's-complement value of four bytes, most significant first.
constexpr int32_t RawValue(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  const uint32_t u = (uint32_t{b0} << 24) | (uint32_t{b1} << 16) | (uint32_t{b2} << 8) | b3;
  return static_cast<int32_t>(u);
}

// The entry value at RxBytes(d..d+3); false when any of the four lies outside
// the frame buffer.
bool ReadRaw(const shared::FrameBuffer& frame, int d, int32_t& raw);
// smpCnt = 256 x RxBytes(d) + RxBytes(d+1); false when outside the buffer.
bool ReadSmpCnt(const shared::FrameBuffer& frame, int d, int32_t& smpCnt);

class SvDecoder {
 public:
  SvDecoder(shared::AcquisitionState& state, shared::MeasurementScaling& scaling, FrameViews& views);

  // Finds SmpCntOffset(k), DataOffset(k) and ChannelCount in the frame: the
  // last tag/length pair at positions 1 .. PacketLength - 64 wins; a value
  // with no pair keeps what it held.
  void FindDataOffsets(const shared::FrameBuffer& frame, int k);

  // Stream 1: reads the frame into row `row` of Signals and SampleCounters,
  // scaled to the chosen units. `valid` tells whether the whole block holds
  // signal. In the Values tab's real-time mode it also refreshes the live
  // value of the chosen channel. A row outside the block or an entry outside
  // the frame makes the block invalid and ends the reading there.
  void BuildingSignals(int32_t row, const shared::FrameBuffer& frame, bool& valid);

  // Stream 2: reads the frame into row `row` of Signals2 and SampleCounters2,
  // in A and kV. Whatever cannot be read (outside the frame or the block, an
  // smpCnt beyond 16 bits) keeps its older value.
  void BuildingSignals2(int32_t row, const shared::FrameBuffer& frame);

 private:
  void UpdateLoudRow(size_t row);
  void RebuildLoudRows();

  shared::AcquisitionState& state_;
  shared::MeasurementScaling& scaling_;
  FrameViews& views_;
};

}  // namespace kelvora::capture
