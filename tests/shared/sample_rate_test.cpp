// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/sample_rate.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <limits>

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

// A frequency that is no line frequency never reaches a file as an endless
// time or a zero rate: it counts as the default 50 Hz.
TEST(SampleRate, AFrequencyThatIsNoLineFrequencyCountsAsTheDefault) {
  for (const float f : {0.0f, -0.0f, -50.0f, std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_FALSE(UsableFrequency(f)) << f;
    EXPECT_EQ(SamplesPerSecond(f), 4000.0) << f;
  }
  EXPECT_TRUE(UsableFrequency(0.001f));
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
