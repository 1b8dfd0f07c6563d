// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The signal analysis the views and the decoder rely on: column slices of a
// block, the block statistic that tells silence from signal, the trend
// statistic of a column and the AC/DC estimator.

#include <cmath>
#include <span>
#include <vector>

#include "shared/sample_data.h"

namespace kelvora::shared {

// Channel `channel` of every row, in row order. Reuses out's storage. A
// channel outside 0..7 gives an empty column.
void ColumnSlice(std::span<const SampleRow> block, int channel, std::vector<double>& out);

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

// Running sums of the columns of a block, so that a column's AC/DC estimate
// costs the same at every block size. The sums are of each value less a
// reference (the column's mean when last summed in full), which keeps the
// RMS of a small alternating part on a large constant one as exact as the
// two passes of EstimateAcDc; they are summed in full again after a block's
// worth of changed rows, so that rounding cannot pile up, and earlier when a
// column's level has moved far from its reference. That makes the cost per
// changed row constant on average.

// Sums the whole block anew.
void SumColumns(ColumnSums& sums, const std::vector<SampleRow>& block);
// Row `row` of `block` has just changed from `before` to what it holds now.
// Sums made for another block size are made anew.
void UpdateColumnSums(ColumnSums& sums, const std::vector<SampleRow>& block, size_t row,
                      const SampleRow& before);
// EstimateAcDc of column `channel` of the block the sums describe.
AcDc EstimateAcDc(const ColumnSums& sums, int channel);

}  // namespace kelvora::shared
