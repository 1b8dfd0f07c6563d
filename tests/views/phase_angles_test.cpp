// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/phase_angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace kelvora::views {
namespace {

using shared::SampleRow;

// `rows` samples at 80 per period; channel c carries amplitude[c] x
// cos(wt + angle[c] degrees).
std::vector<SampleRow> Sines(int rows, const std::array<double, 8>& amplitude,
                             const std::array<double, 8>& angleDeg) {
  std::vector<SampleRow> block(static_cast<size_t>(rows));
  for (int k = 0; k < rows; ++k) {
    for (int c = 0; c < 8; ++c) {
      const double phase = 2 * std::numbers::pi * k / 80.0 + angleDeg[c] * std::numbers::pi / 180.0;
      block[static_cast<size_t>(k)][static_cast<size_t>(c)] = amplitude[c] * std::cos(phase);
    }
  }
  return block;
}

std::vector<SampleRow> TwoChannels(double angleA, double angleB, int rows = 400) {
  return Sines(rows, {1, 1, 1, 1, 1, 1, 1, 1}, {angleA, angleB, 0, 0, 0, 0, 0, 0});
}

TEST(PhaseDifferenceTest, GivesHowFarTheFirstChannelLeadsTheSecond) {
  struct Case {
    double a, b, expected;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{30, 0, 30}, Case{0, 30, -30}, Case{90, 0, 90},
                        Case{-120, 0, -120}, Case{120, 0, 120}, Case{0, -120, 120}, Case{170, -170, -20},
                        Case{-170, 170, 20}, Case{45, -45, 90}, Case{-100, 100, 160}}) {
    const auto block = TwoChannels(c.a, c.b);
    EXPECT_NEAR(PhaseDifference(block, 400, 50.0f, 0, 1), c.expected, 1e-6) << c.a << " vs " << c.b;
  }
}

TEST(PhaseDifferenceTest, OppositionLandsAtAnEndOfTheRange) {
  for (const auto& [a, b] :
       {std::pair{180.0, 0.0}, std::pair{0.0, 180.0}, std::pair{90.0, -90.0}, std::pair{-90.0, 90.0}}) {
    const double r = PhaseDifference(TwoChannels(a, b), 400, 50.0f, 0, 1);
    EXPECT_NEAR(std::abs(r), 180.0, 1e-6) << a << " vs " << b;
    EXPECT_LE(std::abs(r), 180.0);
  }
}

TEST(PhaseDifferenceTest, TheFrequencySettingDoesNotChangeTheAngle) {
  const auto block = TwoChannels(-37.5, 81.25);
  const double at50 = PhaseDifference(block, 400, 50.0f, 0, 1);
  EXPECT_NEAR(at50, -118.75, 1e-6);
  for (float f : {60.0f, 16.7f, 400.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::infinity()}) {
    // The single-precision time step rounds differently per frequency.
    EXPECT_NEAR(PhaseDifference(block, 400, f, 0, 1), at50, 1e-5) << f;
  }
}

TEST(PhaseDifferenceTest, ASilentChannelHasTheAngleZeroOfTheReference) {
  // The reference starts one step (4.5 degrees) into its period, so against
  // a silent channel a 40-degree sine shows 40 - 4.5.
  const auto block = Sines(400, {0, 5, 0, 0, 0, 0, 0, 0}, {0, 40, 0, 0, 0, 0, 0, 0});
  EXPECT_NEAR(PhaseDifference(block, 400, 50.0f, 0, 1), -35.5, 1e-6);
  EXPECT_NEAR(PhaseDifference(block, 400, 50.0f, 1, 0), 35.5, 1e-6);
  EXPECT_EQ(PhaseDifference(block, 400, 50.0f, 0, 2), 0.0);
}

TEST(PhaseDifferenceTest, AmplitudeAndDcDoNotMoveTheAngleOverWholePeriods) {
  auto block = Sines(400, {0.001, 20000, 0, 0, 0, 0, 0, 0}, {10, -50, 0, 0, 0, 0, 0, 0});
  for (auto& row : block) row[1] += 7000;  // a DC part correlates to nothing over whole periods
  EXPECT_NEAR(PhaseDifference(block, 400, 50.0f, 0, 1), 60.0, 1e-6);
}

TEST(PhaseDifferenceTest, AnIncompletePeriodIsOnlyApproximate) {
  // 100 samples: one and a quarter periods. Not exact, but near.
  const auto block = TwoChannels(30, 0, 100);
  const double r = PhaseDifference(block, 100, 50.0f, 0, 1);
  EXPECT_GT(std::abs(r - 30.0), 1e-6);
  EXPECT_NEAR(r, 30.0, 15.0);
}

TEST(PhaseDifferenceTest, OutOfRangeInputsGiveZeroInsteadOfReadingBeyondTheBlock) {
  const auto block = TwoChannels(30, 0, 80);
  EXPECT_EQ(PhaseDifference(block, 400, 50.0f, 0, 8), 0.0);
  EXPECT_EQ(PhaseDifference(block, 400, 50.0f, -1, 0), 0.0);
  EXPECT_EQ(PhaseDifference(block, 0, 50.0f, 0, 1), 0.0);
  EXPECT_EQ(PhaseDifference({}, 400, 50.0f, 0, 1), 0.0);
  // A block size beyond the rows uses the rows there are (one whole period).
  EXPECT_NEAR(PhaseDifference(block, 400, 50.0f, 0, 1), 30.0, 1e-6);
}

TEST(BlockPhaseDifferencesTest, BalancedSetWithLaggingCurrentsIsDrawnRelativeToVoltage1) {
  // Voltages 0, -120, 120; currents lag their voltage by 30 degrees.
  const auto block =
      Sines(400, {100, 100, 100, 0, 63500, 63500, 63500, 0}, {-30, -150, 90, 0, 0, -120, 120, 0});
  const PhaseDifferences a = BlockPhaseDifferences(block, 400, 50.0f);
  // The neutrals are silent: against a silent channel a sine shows its
  // angle less the reference's 4.5-degree start.
  const std::array<double, 7> expected{30, 30, 30, 0, 120, -120, -4.5};
  for (size_t k = 0; k < 7; ++k) EXPECT_NEAR(a[k], expected[k], 1e-6) << "a" << k;

  // The table shows the negated drawn angle: each channel's phase against U1.
  const std::array<double, 8> shown{-30, -150, 90, 4.5, 0, -120, 120, 4.5};
  const auto drawn = DrawnAngles(a);
  for (size_t c = 0; c < 8; ++c) {
    EXPECT_NEAR(-(drawn[c].angle + drawn[c].offset), shown[c], 1e-6) << "channel " << c;
  }
}

TEST(DrawnAnglesTest, CurrentAnglesAddTwoWrappedValuesAndMayLeaveTheRange) {
  PhaseDifferences a{};
  a[1] = 170;
  a[4] = 170;
  const auto drawn = DrawnAngles(a);
  EXPECT_DOUBLE_EQ(drawn[1].angle + drawn[1].offset, 340.0);
  EXPECT_DOUBLE_EQ(drawn[4].angle + drawn[4].offset, 0.0);
  EXPECT_DOUBLE_EQ(drawn[5].angle + drawn[5].offset, 170.0);
}

TEST(FullScaleTest, FirstStepNotBelowTheMaximumBoundsInclusive) {
  struct Case {
    float maximum;
    int16_t current, voltage;
  };
  for (const Case& c :
       {Case{0, 100, 150}, Case{-5, 100, 150}, Case{100, 100, 150}, Case{100.01f, 200, 150},
        Case{150, 200, 150}, Case{150.01f, 200, 200}, Case{200, 200, 200}, Case{200.5f, 500, 400},
        Case{400, 500, 400}, Case{450, 500, 500}, Case{500, 500, 500}, Case{999, 1000, 1000},
        Case{1000, 1000, 1000}, Case{1000.5f, 2000, 10000}, Case{2000, 2000, 10000}, Case{4999, 5000, 10000},
        Case{10000, 10000, 10000}, Case{1e9f, 10000, 10000},
        Case{std::numeric_limits<float>::quiet_NaN(), 10000, 10000}}) {
    EXPECT_EQ(CurrentFullScale(c.maximum), c.current) << c.maximum;
    EXPECT_EQ(VoltageFullScale(c.maximum), c.voltage) << c.maximum;
  }
}

TEST(FullScaleTest, CaptionsNameTheScaleAndOneRingStep) {
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  const QLocale german(QLocale::German, QLocale::Germany);
  // A measured 100 A stays on the 100 scale; its ring step is 12.5.
  EXPECT_EQ(CurrentFullScaleText(CurrentFullScale(100.0f), english),
            QStringLiteral("FS current=100 (12.5)A"));
  EXPECT_EQ(CurrentFullScaleText(CurrentFullScale(100.01f), english), QStringLiteral("FS current=200 (25)A"));
  EXPECT_EQ(VoltageFullScaleText(400, english), QStringLiteral("FS voltage=400 (50)kV"));
  EXPECT_EQ(VoltageFullScaleText(150, english), QStringLiteral("FS voltage=150 (18.75)kV"));
  // No grouping, the user's decimal separator.
  EXPECT_EQ(CurrentFullScaleText(10000, german), QStringLiteral("FS current=10000 (1250)A"));
  EXPECT_EQ(CurrentFullScaleText(100, german), QStringLiteral("FS current=100 (12,5)A"));
}

}  // namespace
}  // namespace kelvora::views
