// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/sample_rate.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <limits>
#include <utility>

#include "qstring_printer.h"

namespace kelvora::shared {
namespace {

TEST(SampleRate, FrequencyReadsAsItsDecimalText) {
  EXPECT_EQ(FrequencyValue(50.0f), 50.0);
  EXPECT_EQ(FrequencyValue(59.9f), 59.9);
  EXPECT_EQ(SamplesPerSecond(50.0f), 4000.0);
  EXPECT_EQ(SamplesPerSecond(60.0f), 4800.0);
  EXPECT_EQ(SamplesPerSecond(16.7f), 1336.0);
}

// A frequency whose samples are not 1 us to 1 s apart never reaches a file
// as an endless time, a zero rate or a time stamp beyond its integer: it
// counts as the default 50 Hz.
TEST(SampleRate, AFrequencyThatIsNoLineFrequencyCountsAsTheDefault) {
  for (const float f :
       {0.0f, -0.0f, -50.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
        1e-30f, 0.001f, 0.0124f, 12500.1f, 1e30f, std::numeric_limits<float>::max()}) {
    EXPECT_FALSE(UsableFrequency(f)) << f;
    EXPECT_EQ(SamplesPerSecond(f), 4000.0) << f;
  }
  // The ends: one sample a second, a million a second.
  for (const auto& [f, perSecond] :
       {std::pair{0.0125f, 1.0}, std::pair{12500.0f, 1e6}, std::pair{0.1f, 8.0}}) {
    EXPECT_TRUE(UsableFrequency(f)) << f;
    EXPECT_EQ(SamplesPerSecond(f), perSecond) << f;
  }
}

TEST(SampleRate, DurationCaptionInTheUsersNumbers) {
  const QLocale old;
  QLocale::setDefault(QLocale(QLocale::German));
  EXPECT_EQ(RecordDurationCaption(6000, 50.0f), QStringLiteral("1,5s / 6000 samples"));
  QLocale::setDefault(QLocale(QLocale::English));
  EXPECT_EQ(RecordDurationCaption(24000, 60.0f), QStringLiteral("5s / 24000 samples"));
  EXPECT_EQ(RecordDurationCaption(0, 60.0f), QStringLiteral("0s / 0 samples"));
  QLocale::setDefault(old);
}

}  // namespace
}  // namespace kelvora::shared
