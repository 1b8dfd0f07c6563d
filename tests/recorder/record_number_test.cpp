// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/record_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "recorder/record_files.h"
#include "recorder_test_support.h"
#include "shared/number_text.h"

namespace kelvora::recorder {
namespace {

QString General(double v) {
  char text[kMaxRecordNumberText];
  return QString::fromLatin1(text, AppendGeneralNumber(text, v) - text);
}

QString Three(double v) {
  char text[kMaxRecordNumberText];
  return QString::fromLatin1(text, AppendThreeDecimals(text, v) - text);
}

// The record files' number texts are the user's number texts with a point:
// under a comma locale, CommaToPoint of the shared forms.
TEST(RecordNumber, MatchesTheSharedNumberTextsWithAPoint) {
  testing::ScopedLocale german(QLocale(QLocale::German));
  std::vector<double> values = {0.5,
                                -0.5,
                                1.0,
                                -7.0,
                                0.1 + 0.2,
                                1.0 / 3.0,
                                -2.0 / 3.0,
                                123456.789,
                                99999999999999.9,
                                999999999999999.0,
                                1e15,
                                1.5e16,
                                1e-5,
                                1.25e-5,
                                9.99999999999999e-6,
                                1e-6,
                                -3.14159e-200,
                                1.7976931348623157e308,
                                4.9e-324,
                                0.0005,
                                0.0015,
                                1.0005,
                                2.0005,
                                -0.0004,
                                -0.0005,
                                9.9995,
                                999.9995,
                                0.9995,
                                -0.9995,
                                12.340000000000002,
                                63500.0 * std::sqrt(2.0) / 100000.0 * 1000.0};
  std::mt19937_64 random(42);
  std::uniform_int_distribution<int32_t> raw(-2000000000, 2000000000);
  for (int i = 0; i < 20000; ++i) {
    const double r = raw(random);
    values.push_back(r / 1000.0);
    values.push_back(r / 100000.0 * 1000.0);
    values.push_back(r / 100000.0 * 1000000.0);
    values.push_back(r * 1e-9);
  }
  for (const double v : values) {
    ASSERT_EQ(General(v), shared::CommaToPoint(shared::GeneralNumber(v))) << v;
    // Beyond 1e17 (no decoded value comes near) the three-decimal text falls
    // back to the general form instead of writing hundreds of digits.
    if (std::fabs(v) < 1e17)
      ASSERT_EQ(Three(v), shared::CommaToPoint(shared::FormatValue(v, QStringLiteral("0.000")))) << v;
    else
      ASSERT_EQ(Three(v), General(v)) << v;
  }
}

TEST(RecordNumber, KnownTexts) {
  EXPECT_EQ(General(0.0), QStringLiteral("0"));
  EXPECT_EQ(General(-0.0), QStringLiteral("0"));
  EXPECT_EQ(General(0.25), QStringLiteral("0.25"));
  EXPECT_EQ(General(1e-6), QStringLiteral("1E-06"));
  EXPECT_EQ(General(-1.5e16), QStringLiteral("-1.5E+16"));
  EXPECT_EQ(Three(1.2), QStringLiteral("1.200"));
  EXPECT_EQ(Three(-0.5), QStringLiteral("-0.500"));
  EXPECT_EQ(Three(-0.0001), QStringLiteral("0.000"));
  EXPECT_EQ(Three(9.9996), QStringLiteral("10.000"));
  char text[kMaxRecordNumberText];
  EXPECT_EQ(std::string(text, AppendInteger(text, -4000)), "-4000");
}

TEST(RecordFiles, StreamNamesCarryThePrefixOfTwoStreams) {
  const QString name = QStringLiteral("SV record 21.06.2012 10-11-12.txt");
  EXPECT_EQ(StreamFileName(0, 1, name), name);
  EXPECT_EQ(StreamFileName(0, 2, name), QStringLiteral("1_") + name);
  EXPECT_EQ(StreamFileName(1, 2, name), QStringLiteral("2_") + name);
  EXPECT_EQ(StreamFileName(1, 1, name), QStringLiteral("2_") + name);
}

// The stored texts stand for their formats exactly: a text that differs in
// any way records nothing, and no text is made for it.
TEST(RecordFiles, FileFormatTextsNameTheFormatsExactly) {
  const struct {
    const char* text;
    RecordFormat format;
  } cases[] = {
      {"TXT", RecordFormat::Txt},   {"EXCEL", RecordFormat::Excel}, {"COMTRADE", RecordFormat::Comtrade},
      {"txt", RecordFormat::Other}, {" TXT", RecordFormat::Other},  {"CSV", RecordFormat::Other},
      {"", RecordFormat::Other}};
  for (const auto& c : cases) {
    const QString text = QString::fromLatin1(c.text);
    EXPECT_EQ(RecordFormatOf(text), c.format) << c.text;
    if (c.format != RecordFormat::Other) {
      EXPECT_EQ(FileFormatText(c.format), text);
    }
  }
  EXPECT_TRUE(FileFormatText(RecordFormat::Other).isEmpty());
}

}  // namespace
}  // namespace kelvora::recorder
