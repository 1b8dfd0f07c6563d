// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The per-stream record buffers: the frame handler copies every decoded
// sample of a recording into them, and every RecordBlockSize samples the
// block writer puts the whole block into the stream's file.

#include <cstdint>
#include <vector>

#include "shared/acquisition_state.h"

namespace kelvora::recorder {

// The block size is the acquisition state's: the frame handler fills these
// buffers up to it.
using shared::kRecordBlockSize;

struct RecordBuffers {
  RecordBuffers()
      : RecSmpCnt1(kRecordBlockSize, 0),
        Rec1(kRecordBlockSize, shared::SampleRow{}),
        RecSmpCnt2(kRecordBlockSize, 0),
        Rec2(kRecordBlockSize, shared::SampleRow{}) {}

  // Stream 1: smpCnt and the eight channel values of each sample, in channel
  // order (Current1, Current2, Current3, CurrentN, Voltage1 ... VoltageN).
  std::vector<int32_t> RecSmpCnt1;
  std::vector<shared::SampleRow> Rec1;
  // Stream 2, the same.
  std::vector<int16_t> RecSmpCnt2;
  std::vector<shared::SampleRow> Rec2;
};

namespace detail {
// Copies row `Row` of a stream's sample block into entry `RecIndex` of its
// record buffers; indices outside either are ignored.
template <class BlockCounter, class RecordCounter>
void StoreSample(std::vector<RecordCounter>& recSmpCnt, std::vector<shared::SampleRow>& rec,
                 const std::vector<BlockCounter>& sampleCounters, const std::vector<shared::SampleRow>& block,
                 int16_t RecIndex, int32_t Row) {
  if (RecIndex < 0 || RecIndex >= kRecordBlockSize || Row < 0 || static_cast<size_t>(Row) >= block.size() ||
      static_cast<size_t>(Row) >= sampleCounters.size())
    return;
  recSmpCnt[static_cast<size_t>(RecIndex)] = sampleCounters[static_cast<size_t>(Row)];
  rec[static_cast<size_t>(RecIndex)] = block[static_cast<size_t>(Row)];
}
}  // namespace detail

// Copies row `Row` of stream 1's sample block (state.Signals,
// state.SampleCounters) into entry `RecIndex` of stream 1's record buffers.
// Called by the frame handler once per decoded stream-1 sample while
// recording; no allocation. Indices outside the buffers are ignored.
inline void StoreRecordSample(RecordBuffers& buffers, const shared::AcquisitionState& state, int16_t RecIndex,
                              int32_t Row) {
  detail::StoreSample(buffers.RecSmpCnt1, buffers.Rec1, state.SampleCounters, state.Signals, RecIndex, Row);
}

// The same for stream 2, from state.Signals2 and state.SampleCounters2.
inline void StoreRecordSample2(RecordBuffers& buffers, const shared::AcquisitionState& state,
                               int16_t RecIndex, int32_t Row) {
  detail::StoreSample(buffers.RecSmpCnt2, buffers.Rec2, state.SampleCounters2, state.Signals2, RecIndex, Row);
}

}  // namespace kelvora::recorder
