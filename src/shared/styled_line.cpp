// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/styled_line.h"

#include <array>
#include <cmath>

#include "shared/number_text.h"

namespace kelvora::shared {

namespace {

// The three fields before the text and the text itself; fields the line
// does not reach stay empty.
std::array<QString, 4> Split(const QString& line) {
  std::array<QString, 4> fields;
  qsizetype from = 0;
  for (int i = 0; i < 3; ++i) {
    // Each pass looks for the next bar from `from`; where none is left, the rest of the line goes
    // to field i and the later fields stay empty, e.g. "Arial|10" gives "Arial", "10", "" and "".
    const qsizetype bar = line.indexOf(QLatin1Char('|'), from);
    if (bar < 0) {
      fields[static_cast<size_t>(i)] = line.mid(from);
      return fields;
    }
    fields[static_cast<size_t>(i)] = line.mid(from, bar - from);
    from = bar + 1;
  }
  // After the third bar the whole remainder is the text, further bars included: "A|8|fett|x|y"
  // gives the text "x|y".
  fields[3] = line.mid(from);
  return fields;
}

float SizeOf(const QString& field, const QLocale& locale) {
  // The whole field read in the locale's form comes first; otherwise its leading number is used,
  // and a result that is not finite (a field holding none) gives 0.
  if (const auto n = ReadLocaleNumber(field, locale)) return static_cast<float>(*n);
  const double leading = LeadingNumber(field);
  return std::isfinite(leading) ? static_cast<float>(leading) : 0.0f;
}

bool IsBold(const QString& style) {
  // Exact, case-sensitive comparison, so "Fett" or " fett" reads as regular.
  return style == QLatin1String("fett") || style == QLatin1String("fettunderline");
}

bool IsUnderline(const QString& style) {
  return style == QLatin1String("normalunderline") || style == QLatin1String("fettunderline");
}

}  // namespace

// One split feeds every field; the single-field functions below each split the whole line anew.
StyledLine ParseStyledLine(const QString& line, const QLocale& locale) {
  const auto f = Split(line);
  StyledLine s;
  s.font = f[0];
  s.size = SizeOf(f[1], locale);
  s.bold = IsBold(f[2]);
  s.underline = IsUnderline(f[2]);
  s.text = f[3];
  return s;
}

// Each of these splits the line again, so reading several fields this way costs one split per
// field.
QString StyledLineFont(const QString& line) { return Split(line)[0]; }

float StyledLineSize(const QString& line, const QLocale& locale) { return SizeOf(Split(line)[1], locale); }

bool StyledLineBold(const QString& line) { return IsBold(Split(line)[2]); }

bool StyledLineUnderline(const QString& line) { return IsUnderline(Split(line)[2]); }

QString StyledLineText(const QString& line) { return Split(line)[3]; }

}  // namespace kelvora::shared
