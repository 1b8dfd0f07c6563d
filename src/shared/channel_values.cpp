// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/channel_values.h"

namespace kelvora::shared {

// Each value is taken times the factor of its own column (columns 0 to 3 take the current factor,
// 4 to 7 the voltage factor); `out` is resized first, so it always ends with the block's row
// count.
void ScaleBlock(std::span<const SampleRow> block, const UnitFactors& units, std::vector<SampleRow>& out) {
  out.resize(block.size());
  for (size_t r = 0; r < block.size(); ++r)
    for (size_t c = 0; c < block[r].size(); ++c) out[r][c] = block[r][c] * units.For(static_cast<int>(c));
}

const ChannelReadings& ChannelMeter::MeasureBlock(std::span<const SampleRow> block,
                                                  const UnitFactors& units) {
  for (int i = 0; i < kChannelCount; ++i) {
    ColumnSlice(block, i, column_);
    const double factor = units.For(i);
    // A factor of 1.0 leaves every value as it is, so the extra pass over the column is skipped.
    if (factor != 1.0)
      for (double& v : column_) v *= factor;
    // The two-pass estimate over the scaled column; an empty block gives 0 for both AC and DC.
    readings_[static_cast<size_t>(i)] = EstimateAcDc(column_);
  }
  return readings_;
}

}  // namespace kelvora::shared
