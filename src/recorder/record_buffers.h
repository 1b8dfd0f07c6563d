// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The per-stream record buffers: the recording session keeps every sample
// the frame handler hands it in them, and every RecordBlockSize samples the
// block writer puts the whole block into the stream's file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/sample_sink.h"
#include "shared/sample_data.h"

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

// The memory one full record buffer holds.
inline constexpr size_t kRecordBlockBytes =
    kRecordBlockSize * (sizeof(int32_t) + sizeof(int64_t) + sizeof(shared::SampleRow));

// Index k: stream k's record buffer (0 = stream 1, 1 = stream 2).
using RecordBuffers = std::array<RecordBuffer, shared::kStreamCount>;

// Keeps `sample` in entry `sample.index` of its stream's record buffer.
// Called once per recorded sample; no allocation. A stream or an index
// outside the buffers is ignored.
inline void StoreRecordSample(RecordBuffers& buffers, const capture::StreamSample& sample) {
  if (sample.stream < 0 || sample.stream >= static_cast<int>(buffers.size())) return;
  if (sample.index < 0 || sample.index >= kRecordBlockSize) return;
  RecordBuffer& buffer = buffers[static_cast<size_t>(sample.stream)];
  const auto i = static_cast<size_t>(sample.index);
  buffer.RecSmpCnt[i] = sample.smpCnt;
  buffer.RecTimeUs[i] = sample.captureTimeUs;
  buffer.Rec[i] = sample.values;
}

}  // namespace kelvora::recorder
