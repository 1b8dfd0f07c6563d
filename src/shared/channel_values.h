// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a channel's value is: the RMS of its alternating part (AC) and its
// mean (DC), over a whole block for the Values and Phasor pages, and the
// live value of one channel that the decoder keeps from running sums. One
// place, so that every page and the live value agree on it. Values go in as
// they are in the block; the unit a page shows them in is its own business
// and handed in as a factor per channel.

#include <array>
#include <span>
#include <vector>

#include "shared/analysis.h"
#include "shared/sample_data.h"

namespace kelvora::shared {

// AC and DC of each channel, in channel order.
using ChannelReadings = std::array<AcDc, kChannelCount>;

// The factor each kind of channel is shown with: A -> shown current unit,
// kV -> shown voltage unit.
struct UnitFactors {
  double current = 1.0;
  double voltage = 1.0;
  double For(int channel) const { return channel < 4 ? current : voltage; }
};

// The factors of the units chosen on the Setup tab. Blocks and samples are
// in A and kV; a view shows value times factor, in double as written here,
// so that every view and the recording agree to the last bit.
inline UnitFactors ChosenUnits(const MeasurementScaling& scaling) {
  return {static_cast<double>(scaling.CurrentFactor), static_cast<double>(scaling.VoltageFactor)};
}

// Every value of `block` times its channel's factor, into `out` (its
// storage is reused: no allocation once it has the block's size).
void ScaleBlock(std::span<const SampleRow> block, const UnitFactors& units, std::vector<SampleRow>& out);

class ChannelMeter {
 public:
  // AC and DC of every channel of `block`, each value taken times its
  // channel's factor. The last readings are kept.
  const ChannelReadings& MeasureBlock(std::span<const SampleRow> block, const UnitFactors& units = {});
  const ChannelReadings& Readings() const { return readings_; }

 private:
  ChannelReadings readings_{};
  // Column scratch, kept so that a block costs no allocation once sized.
  std::vector<double> column_;
};

// The live value of `channel` (0..7): the AC of the block the sums describe.
inline double LiveValue(const ColumnSums& sums, int channel) { return EstimateAcDc(sums, channel).ac; }

}  // namespace kelvora::shared
