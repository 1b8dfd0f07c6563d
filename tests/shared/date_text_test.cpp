// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/date_text.h"

#include <gtest/gtest.h>

#include "shared/qstring_printer.h"

namespace kelvora::shared {
namespace {

// Both locales serve as fixed references: one writes dates with slashes and a 12-hour marker, the
// other with dots and a 24-hour clock.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);
// One fixed moment shared by the stamp, parse and COMTRADE tests, so a round trip can be compared
// with it exactly.
const QDateTime kRun(QDate(2012, 6, 21), QTime(10, 11, 12));

TEST(RecordStamp, MinutesAfterTheHour) {
  EXPECT_EQ(RecordStamp(kRun), QStringLiteral("21.06.2012 10-11-12"));
  // Single-digit day, month, minute and second are padded to two digits, and hours past noon stay
  // on the 24-hour clock.
  EXPECT_EQ(RecordStamp(QDateTime(QDate(2024, 1, 2), QTime(23, 5, 9))),
            QStringLiteral("02.01.2024 23-05-09"));
}

TEST(RecordStamp, ReadsBackFromARecordingName) {
  EXPECT_EQ(ParseRecordStamp(RecordStamp(kRun)), kRun);
  // The stamp is read from just before the given extension, so whatever text stands in front of it
  // is ignored.
  EXPECT_EQ(RecordStampBefore(QStringLiteral("SV record 21.06.2012 10-11-12.txt"), QStringLiteral(".txt")),
            kRun);
  EXPECT_EQ(RecordStampBefore(QStringLiteral("SV record 21.06.2012 10-11-12.dat"), QStringLiteral(".dat")),
            kRun);
  // The placeholder shown before a RUN holds letters where the digits go.
  EXPECT_FALSE(RecordStampBefore(QStringLiteral("SV record dd.mm.yyyy hh-MM-ss.txt (after 'RUN')"),
                                 QStringLiteral(".txt")));
  EXPECT_FALSE(RecordStampBefore(QStringLiteral("x.txt"), QStringLiteral(".txt")));
  // Dates and times that do not exist are refused, not rolled over into the next month or day.
  EXPECT_FALSE(ParseRecordStamp(QStringLiteral("31.02.2012 10-11-12")));
  EXPECT_FALSE(ParseRecordStamp(QStringLiteral("21.06.2012 25-11-12")));
}

TEST(MonthDates, AbbreviatedMonthOfTheLocale) {
  EXPECT_EQ(DottedMonthDate(QDate(2012, 6, 1), kEnglish), QStringLiteral("01.Jun.2012"));
  EXPECT_EQ(DashedMonthDate(QDate(2012, 6, 1), kEnglish), QStringLiteral("01-Jun-2012"));
  EXPECT_EQ(DottedMonthDate(QDate(2012, 3, 21), kGerman), QStringLiteral("21.März.2012"));
  // The German abbreviation "Dez." keeps no dot of its own.
  EXPECT_EQ(DottedMonthDate(QDate(2012, 12, 24), kGerman), QStringLiteral("24.Dez.2012"));
  EXPECT_EQ(DashedMonthDate(QDate(2012, 12, 24), kGerman), QStringLiteral("24-Dez-2012"));
}

TEST(GeneralDateTime, ShortDateAndLongTimeOfTheLocale) {
  EXPECT_EQ(GeneralDateTime(kRun, kGerman), QStringLiteral("21.06.2012 10:11:12"));
  // The US form ends in a 12-hour marker (Qt puts a narrow blank before it)
  // and carries no time-zone name.
  const QString us = GeneralDateTime(kRun, kEnglish);
  EXPECT_TRUE(us.startsWith(QStringLiteral("6/21/2012 10:11:12"))) << us.toStdString();
  EXPECT_TRUE(us.endsWith(QStringLiteral("AM"))) << us.toStdString();
  // Twenty-one characters leave room only for the date, the time and the marker, so an appended
  // zone name would break the bound.
  EXPECT_LE(us.size(), 21);
}

TEST(TimeOfDayText, WholeDaysAreDropped) {
  EXPECT_EQ(TimeOfDayText(0), QStringLiteral("00:00:00"));
  EXPECT_EQ(TimeOfDayText(3661), QStringLiteral("01:01:01"));
  // Seconds are taken modulo a day: 25 h 5 s is 90005, less 86400 leaves 3605, shown as 01:00:05.
  // One second before zero wraps to the last second of the day.
  EXPECT_EQ(TimeOfDayText(25 * 3600 + 5), QStringLiteral("01:00:05"));
  EXPECT_EQ(TimeOfDayText(-1), QStringLiteral("23:59:59"));
}

TEST(ComtradeTime, DayMonthYearAndMicroseconds) {
  EXPECT_EQ(ComtradeTime(kRun), QStringLiteral("21/06/2012,10:11:12.000000"));
}

}  // namespace
}  // namespace kelvora::shared
