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
#include <string_view>

namespace kelvora::shared {

// The ten value patterns, in list order ("###,###,##0.0000" ... "0").
const QStringList& ValuePatterns();

// `value` in one of the patterns with the locale's separators; an empty or
// unknown pattern gives the general number form. "0" is a digit always shown,
// "#" one shown when significant, "," asks for grouping, "." the decimal
// point. The value is rounded on its 15-digit decimal form, halves away from
// zero; a value that rounds to zero shows no minus sign.
QString FormatValue(double value, const QString& pattern, const QLocale& locale = QLocale());

// The general number form: as many digits as the value needs (up to 15
// significant), no grouping, the locale's decimal separator, "-" for
// negatives. Magnitudes from 0.0001 up to below 1E+15 are written plainly;
// others in exponent form ("1E+15", "1,5E-07" in a decimal-comma locale).
QString GeneralNumber(double value, const QLocale& locale = QLocale());

// Single-precision setting text: the shortest text (at most 7 significant
// digits) that reads back to the same float, in the locale's form. Values
// from 0.0001 up to below 1E+07 are written plainly, others in exponent form.
QString SingleText(float value, const QLocale& locale = QLocale());

// Round to the nearest integer, ties to the even one.
double RoundHalfEven(double value);

// A number in the user's number format (grouping allowed), or nothing when the
// text is not a number.
std::optional<double> ReadLocaleNumber(const QString& text, const QLocale& locale = QLocale());

// 16-bit setting from text: locale number brought to the nearest integer, ties
// to even; nothing when not a number or beyond the 16-bit range.
std::optional<int16_t> ReadInt16(const QString& text, const QLocale& locale = QLocale());

// Single-precision setting from text: a locale number within float range.
std::optional<float> ReadSingle(const QString& text, const QLocale& locale = QLocale());

// Boolean setting from text: "True"/"False" in any letter case, or a locale
// number (0 is false, any other true).
std::optional<bool> ReadBool(const QString& text, const QLocale& locale = QLocale());

// "True" or "False".
QString BoolText(bool value);

// The samples-per-block box: "0" put in front of the text, read as a locale
// number and brought to the nearest 32-bit integer, ties to even; the empty
// text gives 0. Nothing when not a number or beyond the 32-bit range.
std::optional<int32_t> ReadSamplesPerBlock(const QString& text, const QLocale& locale = QLocale());

// The leading number of a text, "." as decimal point whatever the locale,
// blanks (space, tab, line breaks) skipped wherever they stand, an optional
// sign and an exponent ("E", "D"); reading stops at the first character that
// cannot continue the number. 0 when the text does not start with a number
// ("500ms" -> 500, "abc" -> 0, "0A" -> 0). Magnitudes beyond the double range
// give an infinity.
double LeadingNumber(const QString& text);
// The same reading; nothing when the text does not start with a number
// ("abc", "", "-", "."), so that an emptied box or a slip of letters can be
// told from a 0.
std::optional<double> ReadLeadingNumber(const QString& text);
// The same reading for 8-bit text (record-file lines), without allocating on
// the plain digits, sign, point and exponent that files hold.
double LeadingNumber(std::string_view text);

// The interval box: the leading number brought to the nearest integer, ties
// to even; nothing when that lies beyond the 16-bit range.
std::optional<int16_t> LeadingInt16(const QString& text);

// Replaces the first comma of a number text with "." (record files always use
// the point).
QString CommaToPoint(const QString& text);

// A number for the record files: `pattern` (empty = general number form)
// always with "." as decimal point and no dependence on the user's locale.
QString FileNumber(double value, const QString& pattern = QString());

}  // namespace kelvora::shared
