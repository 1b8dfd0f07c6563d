// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The per-stream record buffers: the frame handler copies every decoded
// sample of a recording into them, and every RecordBlockSize samples the
// block writer puts the whole block into the stream's file.

#include <array>
#include <cstdint>
#include <vector>

#include "shared/acquisition_state.h"

namespace kelvora::recorder {

// The block size is the acquisition state's: the frame handler fills these
// buffers up to it.
using shared::kRecordBlockSize;

// One stream's record buffer: smpCnt and the eight channel values of each
// sample, in channel order (Current1, Current2, Current3, CurrentN,
// Voltage1 ... VoltageN).
struct RecordBuffer {
  std::vector<int32_t> RecSmpCnt = std::vector<int32_t>(kRecordBlockSize, 0);
  // The capture's stamp of the frame each sample came in (0: unknown).
  std::vector<int64_t> RecTimeUs = std::vector<int64_t>(kRecordBlockSize, 0);
  std::vector<shared::SampleRow> Rec = std::vector<shared::SampleRow>(kRecordBlockSize, shared::SampleRow{});
};

// Index k: stream k's record buffer (0 = stream 1, 1 = stream 2).
using RecordBuffers = std::array<RecordBuffer, shared::kStreamCount>;

// Copies row `Row` of stream k's sample block (state.streams[k].Signals and
// SampleCounters) into entry `RecIndex` of stream k's record buffer. Called
// by the frame handler once per decoded sample while recording; no
// allocation. A stream or an index outside the buffers is ignored.
inline void StoreRecordSample(RecordBuffers& buffers, const shared::AcquisitionState& state, int k,
                              int16_t RecIndex, int32_t Row) {
  if (k < 0 || k >= static_cast<int>(buffers.size())) return;
  RecordBuffer& buffer = buffers[static_cast<size_t>(k)];
  const shared::StreamSlot& slot = state.streams[static_cast<size_t>(k)];
  if (RecIndex < 0 || RecIndex >= kRecordBlockSize || Row < 0 ||
      static_cast<size_t>(Row) >= slot.Signals.size() ||
      static_cast<size_t>(Row) >= slot.SampleCounters.size())
    return;
  buffer.RecSmpCnt[static_cast<size_t>(RecIndex)] = slot.SampleCounters[static_cast<size_t>(Row)];
  buffer.RecTimeUs[static_cast<size_t>(RecIndex)] = state.frame.CaptureTimeUs;
  buffer.Rec[static_cast<size_t>(RecIndex)] = slot.Signals[static_cast<size_t>(Row)];
}

}  // namespace kelvora::recorder
