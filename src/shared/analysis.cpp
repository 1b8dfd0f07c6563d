// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/analysis.h"

#include <cmath>

namespace kelvora::shared {

void ColumnSlice(const std::vector<SampleRow>& block, int channel, std::vector<double>& out) {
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

}  // namespace kelvora::shared
