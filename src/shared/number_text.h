// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Number texts with the platform semantics the program relies on: the ten
// value patterns, the general number form, the setting text forms and the
// number readers of the input boxes and record files.

#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace kelvora::shared {

// The ten value patterns, in list order ("###,###,##0.0000" ... "0").
const QStringList& ValuePatterns();

// `value` in one of the patterns with the locale's separators; an empty or
// unknown pattern gives the general number form.
QString FormatValue(double value, const QString& pattern, const QLocale& locale = QLocale());

// The general number form: as many digits as the value needs (up to 15
// significant), no grouping, the locale's decimal separator.
QString GeneralNumber(double value, const QLocale& locale = QLocale());

// Single-precision setting text: the shortest text (at most 7 significant
// digits) that reads back to the same float, in the locale's form.
QString SingleText(float value, const QLocale& locale = QLocale());

// Round to the nearest integer, ties to the even one.
double RoundHalfEven(double value);

// A number in the user's number format (grouping allowed), or nothing when the
// text is not a number.
std::optional<double> ReadLocaleNumber(const QString& text, const QLocale& locale = QLocale());

// 16-bit setting from text: locale number brought to the nearest integer, ties
// to even; nothing when not a number or beyond the 16-bit range.
std::optional<int16_t> ReadInt16(const QString& text, const QLocale& locale = QLocale());

// The leading number of a text, "." as decimal point, blanks skipped; 0 when
// the text does not start with a number ("500ms" -> 500, "abc" -> 0).
double LeadingNumber(const QString& text);

// Replaces the first comma of a number text with "." (record files always use
// the point).
QString CommaToPoint(const QString& text);

}  // namespace kelvora::shared
