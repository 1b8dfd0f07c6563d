// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/analysis.h"

#include <cmath>

namespace kelvora::shared {

void ColumnSlice(std::span<const SampleRow> block, int channel, std::vector<double>& out) {
  if (channel < 0 || channel >= kChannelCount) {
    out.clear();
    return;
  }
  out.resize(block.size());
  const auto c = static_cast<size_t>(channel);
  for (size_t r = 0; r < block.size(); ++r) out[r] = block[r][c];
}

// The largest magnitude: a silent block (every value near 0) stays below the
// validity threshold, while one real sample of signal anywhere lifts it.
// It runs at every frame over the whole block, so each channel keeps its own
// running maximum (independent lanes the compiler can keep in vector
// registers). A NaN never wins a comparison and so is passed over.
double BlockStatistic(const std::vector<SampleRow>& block) {
  SampleRow largest{};
  for (const SampleRow& row : block)
    for (size_t c = 0; c < row.size(); ++c) {
      const double magnitude = std::fabs(row[c]);
      largest[c] = magnitude > largest[c] ? magnitude : largest[c];
    }
  double result = 0.0;
  for (double v : largest) result = v > result ? v : result;
  return result;
}

// The RMS, so that the trend of a sine reads as its RMS value.
double ColumnStatistic(std::span<const double> column) {
  if (column.empty()) return 0.0;
  double sum = 0.0;
  for (double v : column) sum += v * v;
  return std::sqrt(sum / static_cast<double>(column.size()));
}

AcDc EstimateAcDc(std::span<const double> column) {
  AcDc result;
  if (column.empty()) return result;
  const auto n = static_cast<double>(column.size());
  double sum = 0.0;
  for (double v : column) sum += v;
  result.dc = sum / n;
  double squares = 0.0;
  for (double v : column) squares += (v - result.dc) * (v - result.dc);
  result.ac = std::sqrt(squares / n);
  return result;
}

void SumColumns(ColumnSums& sums, const std::vector<SampleRow>& block) {
  sums = {};
  sums.rows = block.size();
  if (block.empty()) return;
  const auto n = static_cast<double>(block.size());
  SampleRow total{};
  for (const SampleRow& row : block)
    for (size_t c = 0; c < row.size(); ++c) total[c] += row[c];
  for (size_t c = 0; c < total.size(); ++c) sums.reference[c] = total[c] / n;
  for (const SampleRow& row : block)
    for (size_t c = 0; c < row.size(); ++c) {
      const double d = row[c] - sums.reference[c];
      sums.sum[c] += d;
      sums.squares[c] += d * d;
    }
}

namespace {

// Whether the reference lies so far from a column's present mean, compared
// with the column's spread, that the difference of the sums would lose more
// than about a millionth of the variance's digits (a step in the column's
// level, a change of units). Offsets at the rounding level of the reference
// itself (a constant column) are no such loss.
bool ReferenceIsStale(const ColumnSums& sums) {
  const auto n = static_cast<double>(sums.rows);
  for (size_t c = 0; c < sums.sum.size(); ++c) {
    const double offset = sums.sum[c] / n;
    const double variance = sums.squares[c] / n - offset * offset;
    const double floor = 1e-12 * std::fabs(sums.reference[c]);
    const double spread = variance > floor * floor ? variance : floor * floor;
    if (offset * offset > 1e6 * spread) return true;
  }
  return false;
}

}  // namespace

void UpdateColumnSums(ColumnSums& sums, const std::vector<SampleRow>& block, size_t row,
                      const SampleRow& before) {
  if (sums.rows != block.size() || row >= block.size() || ++sums.changes >= sums.rows) {
    SumColumns(sums, block);
    return;
  }
  const SampleRow& after = block[row];
  for (size_t c = 0; c < after.size(); ++c) {
    const double was = before[c] - sums.reference[c];
    const double is = after[c] - sums.reference[c];
    sums.sum[c] += is - was;
    sums.squares[c] += is * is - was * was;
  }
  // Summing anew early is bounded to 64 times a block, so that no column,
  // however it moves, makes the cost per row grow with the block.
  if (sums.changes * 64 >= sums.rows && ReferenceIsStale(sums)) SumColumns(sums, block);
}

AcDc EstimateAcDc(const ColumnSums& sums, int channel) {
  AcDc result;
  if (sums.rows == 0 || channel < 0 || channel >= kChannelCount) return result;
  const auto c = static_cast<size_t>(channel);
  const auto n = static_cast<double>(sums.rows);
  const double offset = sums.sum[c] / n;
  result.dc = sums.reference[c] + offset;
  // Rounding may leave a constant column a hair below zero.
  const double variance = sums.squares[c] / n - offset * offset;
  result.ac = variance > 0 ? std::sqrt(variance) : 0.0;
  return result;
}

}  // namespace kelvora::shared
