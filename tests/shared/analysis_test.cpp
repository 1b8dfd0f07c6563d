// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kelvora::shared {
namespace {

// 400 rows at 4000 samples per second: five whole periods of 50 Hz.
std::vector<SampleRow> SineBlock(double amplitude, double offset, int rows = 400) {
  std::vector<SampleRow> block(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < kChannelCount; ++c)
      block[static_cast<size_t>(r)][static_cast<size_t>(c)] =
          offset + amplitude * std::sin(2 * std::numbers::pi * 50.0 * r / 4000.0 + c * 0.7);
  return block;
}

TEST(ColumnSlice, OneChannelInRowOrder) {
  std::vector<SampleRow> block(3);
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 8; ++c) block[r][c] = 10.0 * static_cast<double>(r) + static_cast<double>(c);
  std::vector<double> column{99, 99, 99, 99, 99};
  ColumnSlice(block, 5, column);
  EXPECT_EQ(column, (std::vector<double>{5, 15, 25}));
  ColumnSlice(block, 0, column);
  EXPECT_EQ(column, (std::vector<double>{0, 10, 20}));
  ColumnSlice(block, 8, column);
  EXPECT_TRUE(column.empty());
  ColumnSlice(block, -1, column);
  EXPECT_TRUE(column.empty());
}

TEST(BlockStatistic, SilenceAgainstSignal) {
  EXPECT_FALSE(HoldsSignal(BlockStatistic(std::vector<SampleRow>(400))));
  EXPECT_FALSE(HoldsSignal(BlockStatistic({})));

  // Quantisation noise of a silent merging unit stays below the limit.
  std::vector<SampleRow> noise = SineBlock(0.05, 0.0);
  EXPECT_FALSE(HoldsSignal(BlockStatistic(noise)));

  // One real sample anywhere, of either sign, makes the block valid.
  std::vector<SampleRow> spike(400);
  spike[399][7] = -0.1;
  EXPECT_DOUBLE_EQ(BlockStatistic(spike), 0.1);
  EXPECT_TRUE(HoldsSignal(BlockStatistic(spike)));
  spike[399][7] = -0.0999;
  EXPECT_FALSE(HoldsSignal(BlockStatistic(spike)));

  EXPECT_NEAR(BlockStatistic(SineBlock(100.0, 0.0)), 100.0, 0.01);
  EXPECT_NEAR(BlockStatistic(SineBlock(1.0, -3.0)), 4.0, 0.01);
  // A NaN neither hides the signal around it nor makes silence valid.
  std::vector<SampleRow> withNan = SineBlock(100.0, 0.0);
  withNan[0][3] = std::nan("");
  EXPECT_NEAR(BlockStatistic(withNan), 100.0, 0.01);
  std::vector<SampleRow> silentNan(400);
  silentNan[10][0] = std::nan("");
  EXPECT_FALSE(HoldsSignal(BlockStatistic(silentNan)));

  // A pure DC block carries signal too.
  EXPECT_TRUE(HoldsSignal(BlockStatistic(SineBlock(0.0, 0.2))));
}

TEST(ColumnStatistic, TrendOfASineIsItsRms) {
  std::vector<double> column;
  ColumnSlice(SineBlock(230.0 * std::numbers::sqrt2, 0.0), 4, column);
  EXPECT_NEAR(ColumnStatistic(column), 230.0, 1e-9);
  const std::vector<double> dc(100, -2.5);
  EXPECT_DOUBLE_EQ(ColumnStatistic(dc), 2.5);
  EXPECT_EQ(ColumnStatistic({}), 0.0);
}

TEST(EstimateAcDc, RmsOfTheAlternatingPartAndTheMean) {
  struct Case {
    double amplitude, offset;
  };
  for (const Case c : {Case{100.0, 0.0}, Case{100.0, 7.5}, Case{1.0, -250.0}, Case{0.0, 3.0}}) {
    SCOPED_TRACE(c.offset);
    std::vector<double> column;
    const auto block = SineBlock(c.amplitude, c.offset);
    for (int ch = 0; ch < kChannelCount; ++ch) {
      ColumnSlice(block, ch, column);
      const AcDc r = EstimateAcDc(column);
      EXPECT_NEAR(r.ac, c.amplitude / std::numbers::sqrt2, 1e-9);
      EXPECT_NEAR(r.dc, c.offset, 1e-9);
    }
  }
  const AcDc empty = EstimateAcDc({});
  EXPECT_EQ(empty.ac, 0.0);
  EXPECT_EQ(empty.dc, 0.0);
}

TEST(EstimateAcDc, SquareWave) {
  std::vector<double> column;
  for (int i = 0; i < 400; ++i) column.push_back(i % 80 < 40 ? 5.0 : -1.0);
  const AcDc r = EstimateAcDc(column);
  EXPECT_DOUBLE_EQ(r.dc, 2.0);
  EXPECT_DOUBLE_EQ(r.ac, 3.0);
}

// The running sums must give what a pass over the whole column gives, while
// rows change one by one around the block as the decoder writes them: also
// for a small alternating part on a large constant one, where plain sums of
// squares would lose every digit.
// A step in a column's level (units changed, a DC switched on) moves the
// values far from the sums' reference; the estimate must stay as exact.
TEST(ColumnSums, FollowTheWholeColumnEstimateWhileRowsChange) {
  struct Case {
    int rows;
    double amplitude, offset;
    double stepTo;  // the level from the middle of the second round on
  };
  for (const Case c : {Case{1, 5.0, 2.0, 2.0}, Case{80, 100.0, 0.0, 0.0}, Case{400, 1.0, -250.0, -250.0},
                       Case{400, 0.01, 1e6, 1e6}, Case{7, 0.0, 3.0, 3.0}, Case{400, 0.01, 0.0, 1e6},
                       Case{333, 0.5, 1e3, 1e-3}}) {
    SCOPED_TRACE(::testing::Message()
                 << c.rows << " rows, " << c.amplitude << " on " << c.offset << " then " << c.stepTo);
    auto block = SineBlock(c.amplitude, c.offset, c.rows);
    ColumnSums sums;
    std::vector<double> column;
    // Five times round the block, each new row a later sample of the sine.
    for (int k = 0; k < 5 * c.rows; ++k) {
      const auto row = static_cast<size_t>(k % c.rows);
      const SampleRow before = block[row];
      const double level = 2 * k < 3 * c.rows ? c.offset : c.stepTo;
      block[row] = SineBlock(c.amplitude, level, c.rows + k + 1).back();
      UpdateColumnSums(sums, block, row, before);
      for (int ch = 0; ch < kChannelCount; ++ch) {
        ColumnSlice(block, ch, column);
        const AcDc whole = EstimateAcDc(column);
        const AcDc running = EstimateAcDc(sums, ch);
        ASSERT_NEAR(running.ac, whole.ac, 1e-9 * (c.amplitude + whole.ac) + 1e-15)
            << "change " << k << ", channel " << ch;
        ASSERT_NEAR(running.dc, whole.dc, 1e-9 * (1.0 + std::fabs(whole.dc))) << "change " << k;
      }
    }
  }
}

TEST(ColumnSums, StartAnewForAnotherBlockAndGiveZeroWithoutRows) {
  auto block = SineBlock(10.0, 1.0, 400);
  ColumnSums sums;
  SumColumns(sums, block);
  EXPECT_NEAR(EstimateAcDc(sums, 3).ac, 10.0 / std::numbers::sqrt2, 1e-9);
  EXPECT_NEAR(EstimateAcDc(sums, 3).dc, 1.0, 1e-9);

  // A resized block (new contents) is summed in full at its next change.
  block = SineBlock(2.0, -4.0, 80);
  const SampleRow before = block[5];
  block[5][0] = 6.0;
  UpdateColumnSums(sums, block, 5, before);
  std::vector<double> column;
  ColumnSlice(block, 0, column);
  EXPECT_NEAR(EstimateAcDc(sums, 0).ac, EstimateAcDc(column).ac, 1e-12);
  EXPECT_NEAR(EstimateAcDc(sums, 0).dc, EstimateAcDc(column).dc, 1e-12);

  // No channel outside 0..7, no rows: nothing to estimate.
  EXPECT_EQ(EstimateAcDc(sums, 8).ac, 0.0);
  EXPECT_EQ(EstimateAcDc(sums, -1).dc, 0.0);
  SumColumns(sums, {});
  EXPECT_EQ(EstimateAcDc(sums, 0).ac, 0.0);
  EXPECT_EQ(EstimateAcDc(sums, 0).dc, 0.0);
}

}  // namespace
}  // namespace kelvora::shared
