// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/record_number.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "record_number_reference.h"
#include "recorder/record_files.h"
#include "recorder/stream_writer.h"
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

// The edges of the short ways a record line's numbers take: where the
// general form gets an exponent (below 1e-4, from 1e15) and where the whole
// part stops being read from the integer (1e10), signs, fractions whose
// trailing zeros go, values a step or a few off a whole hundred-thousandth,
// whole parts of every length, and the values of the other units.
TEST(RecordNumber, EdgesOfTheShortWaysKeepTheirTexts) {
  const double a = 141.42135;  // a decoder value in A: raw 14142135 / 100000
  const struct {
    double value;
    const char* general;
    const char* three;
  } cases[] = {
      {1e10, "10000000000", "10000000000.000"},
      {std::nextafter(1e10, 0.0), "10000000000", "10000000000.000"},
      {9999999999.99999, "9999999999.99999", "10000000000.000"},
      {-9999999999.99999, "-9999999999.99999", "-10000000000.000"},
      {123456789.12345, "123456789.12345", "123456789.123"},
      {99999999.99999, "99999999.99999", "100000000.000"},
      {1e-4, "0.0001", "0.000"},
      {std::nextafter(1e-4, 0.0), "0.0001", "0.000"},
      {9.9999e-5, "9.9999E-05", "0.000"},
      {1e-5, "1E-05", "0.000"},
      {-1e-5, "-1E-05", "0.000"},
      {0.0005, "0.0005", "0.001"},
      {-0.0005, "-0.0005", "-0.001"},
      {-0.00049, "-0.00049", "0.000"},
      {0.5, "0.5", "0.500"},
      {-12.3, "-12.3", "-12.300"},
      {100.1, "100.1", "100.100"},
      {1.0001, "1.0001", "1.000"},
      {0.0101, "0.0101", "0.010"},
      {20.0, "20", "20.000"},
      {-7.0, "-7", "-7.000"},
      {9.9995, "9.9995", "10.000"},
      {-999.9995, "-999.9995", "-1000.000"},
      {1234567.8, "1234567.8", "1234567.800"},
      {a, "141.42135", "141.421"},
      {-a, "-141.42135", "-141.421"},
      {std::nextafter(a, 1e300), "141.42135", "141.421"},
      {std::nextafter(a, 0.0), "141.42135", "141.421"},
      {std::nextafter(std::nextafter(std::nextafter(a, 1e300), 1e300), 1e300), "141.42135", "141.421"},
      {141.421350000001, "141.421350000001", "141.421"},
      {0.1 + 0.2, "0.3", "0.300"},
      // mA, V and mV: raw / 1000 x 1000, raw / 100000 x 1000, raw / 100000 x 1e6.
      {123456 / 1000.0 * 1000.0, "123456", "123456.000"},
      {-8980226 / 100000.0 * 1000.0, "-89802.26", "-89802.260"},
      {8980226 / 100000.0 * 1000000.0, "89802260", "89802260.000"},
      {-2147483648 / 100000.0 * 1000000.0, "-21474836480", "-21474836480.000"},
      {2147483647 / 1000.0 * 1000.0, "2147483647", "2147483647.000"},
  };
  char text[kMaxRecordNumberText];
  char before[kMaxRecordNumberText];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.general);
    EXPECT_EQ(std::string(text, AppendGeneralNumber(text, c.value)), c.general);
    EXPECT_EQ(std::string(text, AppendThreeDecimals(text, c.value)), c.three);
    EXPECT_EQ(std::string(before, reference::General(before, c.value)), c.general);
    EXPECT_EQ(std::string(before, reference::Three(before, c.value)), c.three);
  }
}

// Texts are written with whole-word stores that run past their end: never
// beyond the room a text is given, whatever its length (integers below).
TEST(RecordNumber, TextsStayWithinTheirRoom) {
  const double values[] = {0.0,   -0.0, 1.5,       -141.42135, 9999999999.99999, 12345678.9, 1e-5,
                           1e300, NAN,  -INFINITY, 1.0 / 3.0,  -2147483648.0,    0.0001};
  for (const double value : values) {
    for (const bool three : {false, true}) {
      char room[2 * kMaxRecordNumberText];
      std::memset(room, '#', sizeof room);
      char* end = three ? AppendThreeDecimals(room, value) : AppendGeneralNumber(room, value);
      EXPECT_LE(end - room, kMaxRecordNumberText) << value;
      EXPECT_EQ(std::string(room + kMaxRecordNumberText, kMaxRecordNumberText),
                std::string(kMaxRecordNumberText, '#'))
          << value << (three ? " three decimals" : " general");
    }
  }
}

TEST(RecordNumber, IntegersOfEveryLength) {
  const struct {
    int64_t value;
    const char* text;
  } cases[] = {{0, "0"},
               {7, "7"},
               {-7, "-7"},
               {10, "10"},
               {99, "99"},
               {100, "100"},
               {3999, "3999"},
               {9999, "9999"},
               {10000, "10000"},
               {-10000, "-10000"},
               {1000000, "1000000"},
               {99999999, "99999999"},
               {100000000, "100000000"},
               {-123456789012, "-123456789012"},
               {INT64_MAX, "9223372036854775807"},
               {INT64_MIN, "-9223372036854775808"}};
  for (const auto& c : cases) {
    char room[2 * kMaxRecordNumberText];
    std::memset(room, '#', sizeof room);
    EXPECT_EQ(std::string(room, AppendInteger(room, c.value)), c.text);
    // Nothing written past the room of one text.
    EXPECT_EQ(std::string(room + kMaxRecordNumberText, kMaxRecordNumberText),
              std::string(kMaxRecordNumberText, '#'))
        << c.text;
  }
}

// A record line is its fields one after the other: the two integers, each
// value in its form (also the values that take the long way), the
// separators and CR LF, and nothing of a text's scratch left inside it.
TEST(RecordNumber, ALineIsItsFields) {
  const std::array<double, 8> values = {141.42135, -89.80226, 0.0, 1.0 / 3.0, 1e-6, -0.0005, NAN, 20.0};
  const struct {
    RecordValueForm form;
    char separator;
    const char* line;
  } cases[] = {
      {RecordValueForm::General, ';',
       "1234567;3999;141.42135;-89.80226;0;0.333333333333333;1E-06;-0.0005;NaN;20\r\n"},
      {RecordValueForm::ThreeDecimals, ',',
       "1234567,3999,141.421,-89.802,0.000,0.333,0.000,-0.001,NaN,20.000\r\n"},
  };
  for (const auto& c : cases) {
    std::vector<char> room(kRecordRowRoom, '#');
    char* end = AppendRecordLine(room.data(), c.separator, 1234567, 3999, values, c.form);
    EXPECT_EQ(std::string(room.data(), end), c.line);
  }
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
