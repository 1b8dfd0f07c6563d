// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Date and time texts: the time stamp in recording names, the print-out
// dates, the COMTRADE time and the general date-and-time form of the logs.

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

namespace kelvora::shared {

// The time stamp of a recording name: "dd.mm.yyyy hh-MM-ss" in the notation
// where "mm" is the month and "MM" the minutes, so 21 June 2012 10:11:12
// gives "21.06.2012 10-11-12". Always 19 characters, 24-hour clock.
QString RecordStamp(const QDateTime& when);

// Reads a 19-character record stamp back; nothing when it is not one.
std::optional<QDateTime> ParseRecordStamp(const QString& stamp);

// The stamp that stands right before the first `extension` (".txt", ".dat")
// in a recording name, read back; nothing when there is none.
std::optional<QDateTime> RecordStampBefore(const QString& recordName, const QString& extension);

// "dd.MMM.yyyy" and "dd-MMM-yyyy": two-digit day, the month's abbreviated
// name in the locale (without a closing abbreviation dot, which would double
// the separator), four-digit year: "21.Jun.2012".
QString DottedMonthDate(const QDate& date, const QLocale& locale = QLocale());
QString DashedMonthDate(const QDate& date, const QLocale& locale = QLocale());

// The general date-and-time form: the locale's short date (its year widened
// to four digits) and its long time without a time-zone name, one blank apart.
QString GeneralDateTime(const QDateTime& when, const QLocale& locale = QLocale());

// A duration as "hh:mm:ss" of the time of day: whole days are dropped, so 25
// hours read "01:00:00". Negative durations count back from midnight.
QString TimeOfDayText(int64_t seconds);

// The COMTRADE time: "21/06/2012,10:11:12.000000".
QString ComtradeTime(const QDateTime& when);

}  // namespace kelvora::shared
