// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The port through which the frame handler hands every decoded sample of a
// recording to whoever keeps it, directly and on the frame path: no window
// and no page in between. The handler numbers the samples of each stream in
// record blocks of kRecordBlockSize and says when a block is full; the sink
// keeps them and writes the block. Every call comes on the GUI thread from
// inside the frame handler.

#include <cstdint>
#include <span>

#include "shared/sample_data.h"

namespace kelvora::capture {

// One decoded sample of a stream. It refers to the frame handler's buffers
// and is valid during the call only; nothing is copied to build it.
struct StreamSample {
  int stream = 0;     // 0: stream 1, 1: stream 2
  int16_t index = 0;  // place in the stream's record block, 0..kRecordBlockSize - 1
  int32_t smpCnt = 0;
  int64_t captureTimeUs = 0;        // the capture's stamp of the frame (0: unknown)
  const shared::SampleRow& values;  // the eight channel values, in channel order
  std::span<const uint8_t> frame;   // the frame the sample came in
};

class SampleSink {
 public:
  virtual ~SampleSink() = default;
  // Frame path: no allocation, no string building, no I/O.
  virtual void StoreSample(const StreamSample& sample) = 0;
  // The stream's record block holds kRecordBlockSize samples: write it. The
  // frame path's one place for I/O; it may end the recording (a full
  // worksheet, a write error), which stops the capture.
  virtual void BlockFull(int stream) = 0;
  // The samples per second the stream has shown the sink it sends, which
  // the recording's time counts in; 0 while the sink knows of none (the
  // Base frequency's rate holds).
  virtual double StreamSamplesPerSecond(int /*stream*/) const { return 0.0; }
};

}  // namespace kelvora::capture
