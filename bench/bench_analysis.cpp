// SPDX-License-Identifier: GPL-3.0-or-later
// The per-block analysis: the block statistic runs at every stream-1 frame
// (4000 a second), the AC/DC estimator once per channel and block, or per
// frame in the real-time mode.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "shared/analysis.h"

namespace {

using kelvora::shared::kChannelCount;
using kelvora::shared::SampleRow;

std::vector<SampleRow> Block(size_t rows = 400) {
  std::vector<SampleRow> block(rows);
  for (size_t r = 0; r < block.size(); ++r)
    for (size_t c = 0; c < kChannelCount; ++c)
      block[r][c] =
          0.3 * static_cast<double>(c) +
          100.0 * std::sin(2 * std::numbers::pi * static_cast<double>(r) / 80.0 + static_cast<double>(c));
  return block;
}

void BM_BlockStatistic(benchmark::State& state) {
  const auto block = Block();
  for (auto _ : state) benchmark::DoNotOptimize(kelvora::shared::BlockStatistic(block));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(block.size()) * kChannelCount);
}
BENCHMARK(BM_BlockStatistic);

// Slice and estimate all eight channels, as one Values block does.
void BM_AcDcEightChannels(benchmark::State& state) {
  const auto block = Block();
  std::vector<double> column;
  column.reserve(block.size());
  for (auto _ : state) {
    for (int c = 0; c < kChannelCount; ++c) {
      kelvora::shared::ColumnSlice(block, c, column);
      benchmark::DoNotOptimize(kelvora::shared::EstimateAcDc(column));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(block.size()) * kChannelCount);
}
BENCHMARK(BM_AcDcEightChannels);

// One channel, as the real-time value does at every frame.
void BM_AcDcOneChannel(benchmark::State& state) {
  const auto block = Block();
  std::vector<double> column;
  kelvora::shared::ColumnSlice(block, 0, column);
  for (auto _ : state) benchmark::DoNotOptimize(kelvora::shared::EstimateAcDc(column));
}
BENCHMARK(BM_AcDcOneChannel);

// The live value of one channel after one new row, the way the real-time
// mode once worked it out (slice and estimate the whole column) and the way
// it does now (running sums), at 80, 400, 4000 and 100,000 rows.
void BM_RealTimeValue_WholeColumn(benchmark::State& state) {
  auto block = Block(static_cast<size_t>(state.range(0)));
  std::vector<double> column;
  size_t row = 0;
  for (auto _ : state) {
    block[row][0] = -block[row][0];
    row = (row + 1) % block.size();
    kelvora::shared::ColumnSlice(block, 0, column);
    benchmark::DoNotOptimize(kelvora::shared::EstimateAcDc(column));
  }
}
BENCHMARK(BM_RealTimeValue_WholeColumn)->Arg(80)->Arg(400)->Arg(4000)->Arg(100000);

void BM_RealTimeValue_RunningSums(benchmark::State& state) {
  auto block = Block(static_cast<size_t>(state.range(0)));
  kelvora::shared::ColumnSums sums;
  size_t row = 0;
  for (auto _ : state) {
    const SampleRow before = block[row];
    block[row][0] = -block[row][0];
    kelvora::shared::UpdateColumnSums(sums, block, row, before);
    row = (row + 1) % block.size();
    benchmark::DoNotOptimize(kelvora::shared::EstimateAcDc(sums, 0));
  }
}
BENCHMARK(BM_RealTimeValue_RunningSums)->Arg(80)->Arg(400)->Arg(4000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
