// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A finished display block of one stream as the capture engine hands it to
// the views: a read-only view of the engine's own block, valid during the
// call it is handed in (the engine writes the next block into the same
// rows). Building one copies nothing.

#include <cstdint>
#include <span>

#include "capture/acquisition_state.h"
#include "shared/sample_data.h"

namespace kelvora::capture {

struct StreamBlock {
  std::span<const shared::SampleRow> rows;  // the block's rows, in channel order
  int32_t samplesPerBlock = 0;              // the block size the capture ran with
};

// The block of stream slot k as it stands.
inline StreamBlock BlockOf(const AcquisitionState& state, int k) {
  const StreamSlot& slot = state.streams[static_cast<size_t>(k)];
  return {slot.Signals, state.SamplesPerBlock};
}

}  // namespace kelvora::capture
