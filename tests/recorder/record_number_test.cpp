// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/record_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string_view>

#include "record_number_reference.h"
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

// The texts of the record files never change: every value the decoder can
// make, in every unit, gets exactly the text the general digit routine gave
// it. Every raw value up to seven digits, the raw values around each power
// of ten and the ends of the 32-bit range, and random ones across it.
TEST(RecordNumber, DecodedValuesKeepTheirTexts) {
  std::vector<int64_t> raws;
  for (int64_t r = -1200000; r <= 1200000; ++r) raws.push_back(r);
  for (int64_t p = 10000000; p <= 1000000000; p *= 10)
    for (int64_t r = p - 2000; r <= p + 2000; ++r) {
      raws.push_back(r);
      raws.push_back(-r);
    }
  for (int64_t r = INT32_MIN; r <= INT32_MIN + 2000; ++r) raws.push_back(r);
  for (int64_t r = INT32_MAX - 2000; r <= INT32_MAX; ++r) raws.push_back(r);
  std::mt19937_64 random(20);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  for (int i = 0; i < 300000; ++i) raws.push_back(any(random));

  char text[kMaxRecordNumberText];
  char expected[kMaxRecordNumberText];
  auto same = [&](double v) {
    const std::string_view general(text, static_cast<size_t>(AppendGeneralNumber(text, v) - text));
    const std::string_view generalBefore(expected,
                                         static_cast<size_t>(reference::General(expected, v) - expected));
    if (general != generalBefore) {
      ADD_FAILURE() << "general " << v << ": " << general << " instead of " << generalBefore;
      return false;
    }
    const std::string_view three(text, static_cast<size_t>(AppendThreeDecimals(text, v) - text));
    const std::string_view threeBefore(expected,
                                       static_cast<size_t>(reference::Three(expected, v) - expected));
    if (three != threeBefore) {
      ADD_FAILURE() << "three decimals " << v << ": " << three << " instead of " << threeBefore;
      return false;
    }
    return true;
  };
  // The decoder's scalings: currents raw / 1000, voltages raw / 100000, each
  // times the unit factor 1, 1000 or 1e6 (as its float).
  for (const double factor : {1.0, 1000.0, 1000000.0}) {
    SCOPED_TRACE(factor);
    for (const int64_t r : raws) {
      const double raw = static_cast<double>(r);
      ASSERT_TRUE(same(raw / 1000.0 * factor));
      ASSERT_TRUE(same(raw / 100000.0 * factor));
    }
  }
}

// Values no decoder makes take the general routine and still read as before:
// digits beyond the thousandths, tiny and huge values, near-halves.
TEST(RecordNumber, OtherValuesKeepTheirTexts) {
  std::vector<double> values = {1.0 / 3.0,
                                2e-5,
                                1.5e-5,
                                5e-6,
                                4.9e-6,
                                1e-300,
                                4.9e-324,
                                8.99999e10,
                                9e10,
                                9.000000000001e10,
                                8.999999999999999e15,
                                9e15,
                                1e16,
                                0.000125,
                                0.0001249999999,
                                123456789.123456,
                                0.1 + 0.2,
                                1.0005,
                                2.0005};
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-12, 17);
  for (int i = 0; i < 200000; ++i) values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
  for (int i = 0; i < 20000; ++i) {
    // A step off a decoder value, and thousandths with more digits than a raw value has.
    const double v = static_cast<double>(static_cast<int32_t>(random())) / 1000.0;
    values.push_back(std::nextafter(v, 1e300));
    values.push_back(std::nextafter(std::nextafter(v, -1e300), -1e300));
    values.push_back(static_cast<double>(static_cast<int64_t>(random() >> 8)) / 100000.0);
  }
  char text[kMaxRecordNumberText];
  char expected[kMaxRecordNumberText];
  for (const double v : values) {
    ASSERT_EQ(std::string(text, AppendGeneralNumber(text, v)),
              std::string(expected, reference::General(expected, v)))
        << v;
    ASSERT_EQ(std::string(text, AppendThreeDecimals(text, v)),
              std::string(expected, reference::Three(expected, v)))
        << v;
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
