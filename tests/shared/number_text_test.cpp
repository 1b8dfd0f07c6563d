// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shared/qstring_printer.h"

namespace kelvora::shared {
namespace {

// Each case is checked in a point-decimal, comma-grouped locale and in a comma-decimal,
// dot-grouped one.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

struct FormatCase {
  double value;
  const char* pattern;
  const char* english;
  const char* german;
};

TEST(FormatValue, PatternsInBothLocales) {
  // Rounding can carry into a new group: 999.99996 at four places becomes 1000.0000 and gains a
  // separator. Halves go away from zero here (2.5 gives 3, -2.5 gives -3), unlike RoundHalfEven
  // below.
  const FormatCase cases[] = {
      {1234567.891234, "###,###,##0.0000", "1,234,567.8912", "1.234.567,8912"},
      {0.0, "###,###,##0.0000", "0.0000", "0,0000"},
      {-0.021, "###,###,##0.0000", "-0.0210", "-0,0210"},
      {999.99996, "###,###,##0.0000", "1,000.0000", "1.000,0000"},
      {12.3456, "###,###,##0.000", "12.346", "12,346"},
      {1e12, "###,###,###,##0.0", "1,000,000,000,000.0", "1.000.000.000.000,0"},
      {123456.5, "###,###,###,##0", "123,457", "123.457"},
      {-123456.5, "###,###,###,##0", "-123,457", "-123.457"},
      {1234.5, "0.0000", "1234.5000", "1234,5000"},
      {1.0005, "0.000", "1.001", "1,001"},
      {1.005, "0.00", "1.01", "1,01"},  // rounds as it reads, not as its binary neighbour
      {0.125, "0.00", "0.13", "0,13"},
      {2.5, "0", "3", "3"},
      {-2.5, "0", "-3", "-3"},
      {99.96, "0.0", "100.0", "100,0"},
      {-0.00004, "0.0000", "0.0000", "0,0000"},  // no "-0.0000"
      {123456789.0, "0", "123456789", "123456789"},
      {1.2, "0.000", "1.200", "1,200"},
      {-0.5, "0.000", "-0.500", "-0,500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + std::to_string(c.value));
    EXPECT_EQ(FormatValue(c.value, QString::fromLatin1(c.pattern), kEnglish), QLatin1String(c.english));
    EXPECT_EQ(FormatValue(c.value, QString::fromLatin1(c.pattern), kGerman), QLatin1String(c.german));
  }
}

TEST(FormatValue, EmptyOrUnknownPatternGivesGeneralForm) {
  // Without a usable pattern, the value falls back to the general form in the given locale's
  // decimal sign.
  EXPECT_EQ(FormatValue(12.5, QString(), kGerman), QStringLiteral("12,5"));
  EXPECT_EQ(FormatValue(12.5, QStringLiteral("abc"), kEnglish), QStringLiteral("12.5"));
}

TEST(ValuePatterns, TenInListOrder) {
  const QStringList& p = ValuePatterns();
  ASSERT_EQ(p.size(), 10);
  EXPECT_EQ(p.front(), QStringLiteral("###,###,##0.0000"));
  EXPECT_EQ(p[3], QStringLiteral("###,###,###,##0.0"));
  EXPECT_EQ(p.back(), QStringLiteral("0"));
}

TEST(GeneralNumber, ShortestUpToFifteenDigits) {
  // At most fifteen significant digits are shown, which hides the binary error of 0.1 + 0.2 and
  // cuts 1/3. A value that needs a sixteenth digit, as 1e15 does, switches to an exponent of at
  // least two digits. Small values stay plain down to 0.0001 and take an exponent from 1e-05 on.
  const FormatCase cases[] = {
      {0.0, "", "0", "0"},
      {-0.0, "", "0", "0"},
      {0.1, "", "0.1", "0,1"},
      {0.1 + 0.2, "", "0.3", "0,3"},
      {12345.678, "", "12345.678", "12345,678"},
      {-1.5, "", "-1.5", "-1,5"},
      {4000.0, "", "4000", "4000"},
      {123456789012345.0, "", "123456789012345", "123456789012345"},
      {1e15, "", "1E+15", "1E+15"},
      {1.5e16, "", "1.5E+16", "1,5E+16"},
      {1234567890123456789.0, "", "1.23456789012346E+18", "1,23456789012346E+18"},
      {0.0001, "", "0.0001", "0,0001"},
      {0.00001, "", "1E-05", "1E-05"},
      {-2.5e-7, "", "-2.5E-07", "-2,5E-07"},
      {1e-300, "", "1E-300", "1E-300"},
      {1.0 / 3.0, "", "0.333333333333333", "0,333333333333333"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.english);
    EXPECT_EQ(GeneralNumber(c.value, kEnglish), QLatin1String(c.english));
    EXPECT_EQ(GeneralNumber(c.value, kGerman), QLatin1String(c.german));
  }
}

TEST(GeneralNumber, NonFiniteValuesDoNotCrash) {
  // Non-finite values are written as the words below instead of failing.
  EXPECT_EQ(GeneralNumber(std::numeric_limits<double>::infinity()), QStringLiteral("Infinity"));
  EXPECT_EQ(GeneralNumber(std::nan("")), QStringLiteral("NaN"));
}

TEST(SingleText, ShortestThatReadsBack) {
  const FormatCase cases[] = {
      {50.0, "", "50", "50"},
      {49.5, "", "49.5", "49,5"},
      {0.1, "", "0.1", "0,1"},
      {-1.0, "", "-1", "-1"},
      {1234567.0, "", "1234567", "1234567"},
      {1e7, "", "1E+07", "1E+07"},
      {0.00002, "", "2E-05", "2E-05"},
  };
  // The double case value is cast to float, so 0.1 is tested as its float neighbour and must still
  // print as 0.1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.english);
    EXPECT_EQ(SingleText(static_cast<float>(c.value), kEnglish), QLatin1String(c.english));
    EXPECT_EQ(SingleText(static_cast<float>(c.value), kGerman), QLatin1String(c.german));
  }
  // A float that needs more than seven digits is cut to seven.
  EXPECT_EQ(SingleText(16777215.0f, kEnglish), QStringLiteral("1.677722E+07"));
}

TEST(SingleText, RoundTripsThroughReadSingle) {
  for (float f : {49.5f, 0.1f, 3.14159f, 1e-3f, 59.94f, -12.75f}) {
    for (const QLocale& locale : {kEnglish, kGerman}) {
      // Each printed text must read back to exactly the same float in the same locale, not merely
      // a close one.
      const auto back = ReadSingle(SingleText(f, locale), locale);
      ASSERT_TRUE(back.has_value()) << SingleText(f, locale).toStdString();
      EXPECT_EQ(*back, f);
    }
  }
}

TEST(RoundHalfEven, TiesGoToTheEvenNeighbour) {
  const std::pair<double, double> cases[] = {
      {0.5, 0.0},   {1.5, 2.0},   {2.5, 2.0},    {500.5, 500.0}, {501.5, 502.0}, {-0.5, -0.0},
      {-1.5, -2.0}, {-2.5, -2.0}, {2.4999, 2.0}, {2.5001, 3.0},  {-2.6, -3.0},   {7.0, 7.0},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(RoundHalfEven(in), out) << in;
}

TEST(ReadLocaleNumber, FollowsTheLocale) {
  EXPECT_EQ(ReadLocaleNumber(QStringLiteral("49,5"), kGerman), 49.5);
  // The German grouping dot is accepted along with the decimal comma, and blanks around the number
  // are trimmed.
  EXPECT_EQ(ReadLocaleNumber(QStringLiteral("1.234,5"), kGerman), 1234.5);
  EXPECT_EQ(ReadLocaleNumber(QStringLiteral("49.5"), kEnglish), 49.5);
  EXPECT_EQ(ReadLocaleNumber(QStringLiteral(" 12 "), kEnglish), 12.0);
  EXPECT_FALSE(ReadLocaleNumber(QString(), kEnglish));
  EXPECT_FALSE(ReadLocaleNumber(QStringLiteral("12a"), kEnglish));
  // Empty text, trailing letters and the words inf and nan all give no value.
  EXPECT_FALSE(ReadLocaleNumber(QStringLiteral("inf"), kEnglish));
  EXPECT_FALSE(ReadLocaleNumber(QStringLiteral("nan"), kGerman));
}

TEST(ReadInt16, RoundsAndChecksTheRange) {
  EXPECT_EQ(ReadInt16(QStringLiteral("500"), kEnglish), 500);
  EXPECT_EQ(ReadInt16(QStringLiteral("-1"), kGerman), -1);
  // Halves round to even before the range check: 500.5 gives 500 and 501.5 gives 502.
  EXPECT_EQ(ReadInt16(QStringLiteral("500.5"), kEnglish), 500);
  EXPECT_EQ(ReadInt16(QStringLiteral("501,5"), kGerman), 502);
  EXPECT_EQ(ReadInt16(QStringLiteral("32767"), kEnglish), 32767);
  EXPECT_EQ(ReadInt16(QStringLiteral("-32768"), kEnglish), -32768);
  EXPECT_FALSE(ReadInt16(QStringLiteral("32767.5"), kEnglish));  // rounds to 32768
  EXPECT_FALSE(ReadInt16(QStringLiteral("70000"), kEnglish));
  EXPECT_FALSE(ReadInt16(QString(), kEnglish));
  EXPECT_FALSE(ReadInt16(QStringLiteral("five"), kEnglish));
}

TEST(ReadBool, WordsInAnyCaseOrNumbers) {
  EXPECT_EQ(ReadBool(QStringLiteral("True")), true);
  EXPECT_EQ(ReadBool(QStringLiteral("fALSE")), false);
  // Numbers are read in the given locale, and any nonzero value is true, so the German 0,5 is
  // true.
  EXPECT_EQ(ReadBool(QStringLiteral("0"), kGerman), false);
  EXPECT_EQ(ReadBool(QStringLiteral("-1"), kGerman), true);
  EXPECT_EQ(ReadBool(QStringLiteral("0,5"), kGerman), true);
  EXPECT_FALSE(ReadBool(QStringLiteral("yes")));
  EXPECT_FALSE(ReadBool(QString()));
  EXPECT_EQ(BoolText(true), QStringLiteral("True"));
  EXPECT_EQ(BoolText(false), QStringLiteral("False"));
}

TEST(ReadSamplesPerBlock, LocaleFractionsRoundToEven) {
  for (const QLocale& locale : {kEnglish, kGerman}) {
    const QString sep = locale.decimalPoint();
    SCOPED_TRACE(sep.toStdString());
    // 12.5 gives 12 and 13.5 gives 14, ties going to the even neighbour whichever decimal sign the
    // locale uses.
    EXPECT_EQ(ReadSamplesPerBlock(QStringLiteral("12") + sep + QStringLiteral("5"), locale), 12);
    EXPECT_EQ(ReadSamplesPerBlock(QStringLiteral("13") + sep + QStringLiteral("5"), locale), 14);
    EXPECT_EQ(ReadSamplesPerBlock(QStringLiteral("800"), locale), 800);
    // Empty text is taken as zero rather than refused.
    EXPECT_EQ(ReadSamplesPerBlock(QString(), locale), 0);
    EXPECT_FALSE(ReadSamplesPerBlock(QStringLiteral("abc"), locale));
    EXPECT_FALSE(ReadSamplesPerBlock(QStringLiteral("-5"), locale));  // "0-5" is no number
    // A count too large for the result is refused.
    EXPECT_FALSE(ReadSamplesPerBlock(QStringLiteral("3000000000"), locale));
  }
}

TEST(LeadingNumber, ReadsTheNumberAtTheStart) {
  // The number is read up to the first character that cannot continue it. A comma stops it, blanks
  // inside are skipped (1 2 3 gives 123), D works as an exponent letter, and an unfinished
  // exponent is dropped. Text with no number gives 0, overflow gives infinity and underflow gives
  // 0.
  const std::pair<const char*, double> cases[] = {
      {"500ms", 500.0},   {"abc", 0.0},    {"", 0.0},         {"  42", 42.0},
      {"1.5", 1.5},       {"1,5", 1.0},    {"-3.25x", -3.25}, {"+7", 7.0},
      {"0A", 0.0},        {"10", 10.0},    {"02", 2.0},       {".5", 0.5},
      {"1e3", 1000.0},    {"1E-2;", 0.01}, {"2e", 2.0},       {"2ex", 2.0},
      {"1 2 3", 123.0},   {"1.2.3", 1.2},  {"--5", 0.0},      {"- 5", -5.0},
      {" 0.000", 0.0},    {"12;34", 12.0}, {"1D2", 100.0},    {"1e999999999999", INFINITY},
      {"1e-999999", 0.0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(LeadingNumber(QString::fromLatin1(text)), value) << text;
}

TEST(LeadingInt16, RoundsAndRefusesBeyondSixteenBits) {
  // Reads like LeadingNumber, then rounds halves to even and refuses anything outside the 16-bit
  // range, infinity included.
  EXPECT_EQ(LeadingInt16(QStringLiteral("500ms")), 500);
  EXPECT_EQ(LeadingInt16(QStringLiteral("letters")), 0);
  EXPECT_EQ(LeadingInt16(QStringLiteral("500.5")), 500);
  EXPECT_EQ(LeadingInt16(QStringLiteral("501.5")), 502);
  EXPECT_FALSE(LeadingInt16(QStringLiteral("40000")));
  EXPECT_FALSE(LeadingInt16(QStringLiteral("1e999")));
}

TEST(CommaToPoint, OnlyTheFirstComma) {
  // Only the first comma becomes a point, so 1,2,3 keeps its second comma.
  EXPECT_EQ(CommaToPoint(QStringLiteral("0,5")), QStringLiteral("0.5"));
  EXPECT_EQ(CommaToPoint(QStringLiteral("1,2,3")), QStringLiteral("1.2,3"));
  EXPECT_EQ(CommaToPoint(QStringLiteral("4000")), QStringLiteral("4000"));
  EXPECT_EQ(CommaToPoint(QString()), QString());
}

TEST(FileNumber, PointWhateverTheUserLocale) {
  // The default locale is set to German and restored at the end; a failed EXPECT does not leave
  // the test early, so the restore still runs.
  const QLocale saved;
  QLocale::setDefault(kGerman);
  EXPECT_EQ(FileNumber(0.5), QStringLiteral("0.5"));
  EXPECT_EQ(FileNumber(4000), QStringLiteral("4000"));
  // With a pattern, the value is rounded to the pattern's places and still written with a point:
  // 1234.5678 at three places gives 1234.568.
  EXPECT_EQ(FileNumber(-0.5, QStringLiteral("0.000")), QStringLiteral("-0.500"));
  EXPECT_EQ(FileNumber(1234.5678, QStringLiteral("0.000")), QStringLiteral("1234.568"));
  // Under the German default, the general form with its first comma turned into a point must match
  // the file form.
  EXPECT_EQ(CommaToPoint(GeneralNumber(0.5)), FileNumber(0.5));
  QLocale::setDefault(saved);
}

}  // namespace
}  // namespace kelvora::shared
