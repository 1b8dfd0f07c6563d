// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The signal analysis the views and the decoder rely on: column slices of a
// block, the block statistic that tells silence from signal, the trend
// statistic of a column and the AC/DC estimator.

#include <cmath>
#include <span>
#include <vector>

#include "shared/acquisition_state.h"

namespace kelvora::shared {

// Channel `channel` of every row, in row order. Reuses out's storage. A
// channel outside 0..7 gives an empty column.
void ColumnSlice(const std::vector<SampleRow>& block, int channel, std::vector<double>& out);

// One number for a whole block; a block whose magnitude is below 0.1 holds no
// real signal.
double BlockStatistic(const std::vector<SampleRow>& block);

constexpr double kSilenceLimit = 0.1;
// Whether a block statistic tells of real signal rather than silence.
inline bool HoldsSignal(double blockStatistic) { return !(std::fabs(blockStatistic) < kSilenceLimit); }

// The trend value of one column.
double ColumnStatistic(std::span<const double> column);

struct AcDc {
  double ac = 0.0;  // RMS of the alternating part
  double dc = 0.0;  // mean
};
AcDc EstimateAcDc(std::span<const double> column);

}  // namespace kelvora::shared
