// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/date_text.h"

#include <QRegularExpression>

namespace kelvora::shared {

namespace {

// An invalid date gives an empty text; `%2` stands twice, so the separator sits on both sides of
// the month: 21 June 2012 with '-' gives "21-Jun-2012".
QString MonthDate(const QDate& date, const QLocale& locale, QChar separator) {
  if (!date.isValid()) return QString();
  QString month = locale.monthName(date.month(), QLocale::ShortFormat);
  // An abbreviation that ends in a dot (such as "Jun.") loses it.
  if (month.endsWith(QLatin1Char('.'))) month.chop(1);
  return QStringLiteral("%1%2%3%2%4")
      .arg(date.day(), 2, 10, QLatin1Char('0'))
      .arg(separator)
      .arg(month)
      .arg(date.year(), 4, 10, QLatin1Char('0'));
}

// Drops the time-zone letters of a Qt time format, outside quoted text.
QString WithoutTimeZone(const QString& format) {
  QString out;
  bool quoted = false;
  for (const QChar c : format) {
    // The quote toggles before the check, so a 't' inside quoted text is kept, and so are the
    // quote marks themselves.
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) continue;
    out += c;
  }
  // Trimming drops the blank left behind where the zone letter stood at the end: "HH:mm:ss t"
  // becomes "HH:mm:ss".
  return out.trimmed();
}

// A short date format whose year has two digits gets four.
QString WithFullYear(const QString& format) {
  // The look-around keeps "yy" from matching inside "yyyy", so a year that already has four digits
  // stays as it is; "dd.MM.yy" becomes "dd.MM.yyyy".
  static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
  QString out = format;
  out.replace(twoDigitYear, QStringLiteral("yyyy"));
  return out;
}

}  // namespace

// In Qt's notation "MM" is the month and "mm" the minutes.
QString RecordStamp(const QDateTime& when) { return when.toString(QStringLiteral("dd.MM.yyyy HH-mm-ss")); }

std::optional<QDateTime> ParseRecordStamp(const QString& stamp) {
  static const QRegularExpression form(
      QStringLiteral("^(\\d\\d)\\.(\\d\\d)\\.(\\d{4}) (\\d\\d)-(\\d\\d)-(\\d\\d)$"));
  const auto m = form.match(stamp);
  if (!m.hasMatch()) return std::nullopt;
  // QDate takes year, month and day, hence captures 3, 2 and 1; a stamp such as "31.02.2012
  // 10-11-12" matches the pattern but fails here.
  const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
  const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return QDateTime(date, time);
}

std::optional<QDateTime> RecordStampBefore(const QString& recordName, const QString& extension) {
  // Only the first occurrence counts, and the 19 characters right before it must all be there: in
  // "x 21.06.2012 10-11-12.txt" `at` is 21 and the stamp starts at 2; a missing extension gives -1
  // and so nothing.
  const qsizetype at = recordName.indexOf(extension);
  if (at < 19) return std::nullopt;
  return ParseRecordStamp(recordName.mid(at - 19, 19));
}

QString DottedMonthDate(const QDate& date, const QLocale& locale) {
  return MonthDate(date, locale, QLatin1Char('.'));
}

QString DashedMonthDate(const QDate& date, const QLocale& locale) {
  return MonthDate(date, locale, QLatin1Char('-'));
}

QString GeneralDateTime(const QDateTime& when, const QLocale& locale) {
  const QString date = locale.toString(when.date(), WithFullYear(locale.dateFormat(QLocale::ShortFormat)));
  const QString time = locale.toString(when.time(), WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
  return date + QLatin1Char(' ') + time;
}

QString TimeOfDayText(int64_t seconds) {
  constexpr int64_t kDay = 24 * 3600;
  // The remainder keeps the sign of `seconds`: -3600 % 86400 is -3600, and adding a day gives
  // 82800, "23:00:00".
  int64_t s = seconds % kDay;
  if (s < 0) s += kDay;
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600, 2, 10, QLatin1Char('0'))
      .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString ComtradeTime(const QDateTime& when) {
  // The time carries whole seconds only, so the microseconds are always six zeros.
  return when.toString(QStringLiteral("dd/MM/yyyy,HH:mm:ss")) + QStringLiteral(".000000");
}

}  // namespace kelvora::shared
