// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/channel_values.h"

namespace kelvora::shared {

const ChannelReadings& ChannelMeter::MeasureBlock(std::span<const SampleRow> block, const UnitFactors& units) {
  for (int i = 0; i < kChannelCount; ++i) {
    ColumnSlice(block, i, column_);
    const double factor = units.For(i);
    if (factor != 1.0)
      for (double& v : column_) v *= factor;
    readings_[static_cast<size_t>(i)] = EstimateAcDc(column_);
  }
  return readings_;
}

}  // namespace kelvora::shared
