// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace kelvora::shared {

namespace {

// A finite, non-zero value as decimal digits d1 d2 ... dn (no trailing zeros)
// meaning d1.d2...dn x 10^exponent.
struct Decimal {
  bool negative = false;
  // At least one digit; for a non-zero value the first is never 0 and trailing zeros are stripped,
  // so 1500 is "15" with exponent 3.
  std::string digits;
  int exponent = 0;
};

// Rounds `value` correctly to `significant` digits. Callers pass only finite,
// non-zero values.
Decimal ToDecimal(double value, int significant) {
  char buf[64];
  // A precision of significant - 1 gives that many digits in all; 1.005 at 15 prints as
  // 1.00500000000000e+00, with its binary error below the 15th digit rounded away.
  const auto res =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, significant - 1);
  Decimal d;
  const char* p = buf;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  for (; p < res.ptr && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') d.digits.push_back(*p);
  // from_chars for integers reads a '-' but not a '+', so a plus sign is stepped over.
  if (p < res.ptr) std::from_chars(p + (p[1] == '+' ? 2 : 1), res.ptr, d.exponent);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Integer and fraction digits of a decimal written out in full.
void SplitPlain(const Decimal& d, std::string& whole, std::string& fraction) {
  whole.clear();
  fraction.clear();
  const auto n = static_cast<int>(d.digits.size());
  // Exponent 2 with digits "15" gives whole "150"; exponent 0 with "1005" gives "1" and fraction
  // "005".
  if (d.exponent >= 0) {
    const int wholeDigits = d.exponent + 1;
    for (int i = 0; i < wholeDigits; ++i) whole.push_back(i < n ? d.digits[static_cast<size_t>(i)] : '0');
    if (n > wholeDigits) fraction = d.digits.substr(static_cast<size_t>(wholeDigits));
  } else {
    // whole was cleared above; push_back rather than assigning "0", which
    // GCC 12 at -O3 misreads as an overlapping copy (-Wrestrict).
    whole.push_back('0');
    // Exponent -3 with "15" gives two zeros and then the digits, fraction "0015" for 0.0015.
    fraction.assign(static_cast<size_t>(-d.exponent - 1), '0');
    fraction += d.digits;
  }
}

// Plain text when the exponent lies in [-4, plainLimit), else the exponent
// form "1.5E+16" / "1E-06" with at least two exponent digits.
QString Layout(const Decimal& d, int plainLimit, const QLocale& locale) {
  QString out;
  if (d.negative) out += QLatin1Char('-');
  if (d.exponent >= -4 && d.exponent < plainLimit) {
    std::string whole, fraction;
    SplitPlain(d, whole, fraction);
    out += QString::fromLatin1(whole);
    if (!fraction.empty()) out += locale.decimalPoint() + QString::fromLatin1(fraction);
    return out;
  }
  out += QLatin1Char(d.digits[0]);
  if (d.digits.size() > 1) out += locale.decimalPoint() + QString::fromLatin1(d.digits.substr(1));
  out += QLatin1Char('E');
  out += d.exponent < 0 ? QLatin1Char('-') : QLatin1Char('+');
  // Padded to two digits but never cut: -6 gives "06", while 308 stays "308".
  out += QString::number(std::abs(d.exponent)).rightJustified(2, QLatin1Char('0'));
  return out;
}

QString NonFinite(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
}

struct Pattern {
  bool valid = false;
  // Set by any comma before the point; where the commas stand does not matter, because groups are
  // always three digits.
  bool grouping = false;
  int minWhole = 0;
  // Position of the last '0' after the point: "0.0#0" gives 3, as does maxDecimals.
  int minDecimals = 0;
  int maxDecimals = 0;
};

Pattern ParsePattern(const QString& text) {
  Pattern p;
  if (text.isEmpty()) return p;
  bool afterPoint = false;
  for (const QChar c : text) {
    if (c == QLatin1Char('.')) {
      if (afterPoint) return p;
      afterPoint = true;
    } else if (c == QLatin1Char(',')) {
      if (afterPoint) return p;
      p.grouping = true;
    } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
      if (afterPoint) {
        ++p.maxDecimals;
        if (c == QLatin1Char('0')) p.minDecimals = p.maxDecimals;
      } else if (c == QLatin1Char('0')) {
        ++p.minWhole;
      }
    } else {
      return p;
    }
  }
  p.valid = true;
  return p;
}

// `value` brought to the nearest integer, ties to even; nothing when that lies
// beyond T's range (an infinity included).
template <typename T>
std::optional<T> RoundedInto(double value) {
  // 32766.5 gives 32766; 32767.5 gives 32768, which is beyond int16_t and so gives nothing.
  const double rounded = RoundHalfEven(value);
  // Written as a negated range test so that a NaN, which fails every comparison, gives nothing
  // too.
  if (!(rounded >= std::numeric_limits<T>::min() && rounded <= std::numeric_limits<T>::max()))
    return std::nullopt;
  return static_cast<T>(rounded);
}

// Adds one to a digit string; returns true when it grew a digit ("99" -> "100").
bool Increment(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return false;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
  return true;
}

}  // namespace

const QStringList& ValuePatterns() {
  static const QStringList patterns{QStringLiteral("###,###,##0.0000"),
                                    QStringLiteral("###,###,##0.000"),
                                    QStringLiteral("###,###,##0.00"),
                                    QStringLiteral("###,###,###,##0.0"),
                                    QStringLiteral("###,###,###,##0"),
                                    QStringLiteral("0.0000"),
                                    QStringLiteral("0.000"),
                                    QStringLiteral("0.00"),
                                    QStringLiteral("0.0"),
                                    QStringLiteral("0")};
  return patterns;
}

QString GeneralNumber(double value, const QLocale& locale) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (value == 0.0) return QStringLiteral("0");
  // Exponents -4 to 14 are plain: 0.0001 stays "0.0001", 0.00001 gives "1E-05" and 1E+15 gives
  // "1E+15".
  return Layout(ToDecimal(value, 15), 15, locale);
}

QString FormatValue(double value, const QString& pattern, const QLocale& locale) {
  const Pattern p = ParsePattern(pattern);
  // Infinities and NaN, like an empty or unknown pattern, take the general form.
  if (!p.valid || !std::isfinite(value)) return GeneralNumber(value, locale);

  // Work on the 15-digit decimal text of the value so that a value such as
  // 1.005 rounds as it reads (to 1.01) rather than by its binary neighbour.
  std::string whole = "0", fraction;
  bool negative = false;
  if (value != 0.0) {
    const Decimal d = ToDecimal(value, 15);
    negative = d.negative;
    SplitPlain(d, whole, fraction);
  }
  // The first dropped digit decides: 1.005 with "0.00" has fraction "005", and its '5' raises "00"
  // to "01", giving 1.01.
  if (static_cast<int>(fraction.size()) > p.maxDecimals) {
    const bool up = fraction[static_cast<size_t>(p.maxDecimals)] >= '5';  // half away from zero
    fraction.resize(static_cast<size_t>(p.maxDecimals));
    if (up) {
      // With no decimals, or when the fraction carries over, the carry goes to the whole part:
      // 9.996 with "0.00" turns "99" into "100", which is cut to "00" with whole "10"; 2.5 with
      // "0" gives 3.
      if (fraction.empty() || Increment(fraction)) {
        if (!fraction.empty()) fraction.erase(fraction.begin());
        Increment(whole);
      }
    }
  }
  while (static_cast<int>(fraction.size()) > p.minDecimals && fraction.back() == '0') fraction.pop_back();
  while (static_cast<int>(fraction.size()) < p.minDecimals) fraction.push_back('0');

  // Leading zeros go, then minWhole puts back what the pattern's '0' signs ask for; with only '#'
  // before the point, 0.5 under "#.00" is ".50".
  size_t firstDigit = whole.find_first_not_of('0');
  if (firstDigit == std::string::npos) firstDigit = whole.size();
  whole.erase(0, firstDigit);
  while (static_cast<int>(whole.size()) < p.minWhole) whole.insert(whole.begin(), '0');

  // A value that rounds to zero shows no sign.
  if (whole.find_first_not_of('0') == std::string::npos &&
      fraction.find_first_not_of('0') == std::string::npos)
    negative = false;

  QString out;
  if (negative) out += QLatin1Char('-');
  const QString group = locale.groupSeparator();
  for (size_t i = 0; i < whole.size(); ++i) {
    // A separator goes before each digit with a multiple of three digits after it: "1234567"
    // becomes "1,234,567" in a comma-grouping locale.
    if (p.grouping && i > 0 && (whole.size() - i) % 3 == 0) out += group;
    out += QLatin1Char(whole[i]);
  }
  if (!fraction.empty()) out += locale.decimalPoint() + QString::fromLatin1(fraction);
  return out;
}

QString SingleText(float value, const QLocale& locale) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (value == 0.0f) return QStringLiteral("0");
  Decimal d;
  // Keeps the first of 1 to 7 significant digits that reads back as the same float, 0.1f at one
  // digit; if none does, the 7-digit form is written.
  for (int significant = 1; significant <= 7; ++significant) {
    d = ToDecimal(static_cast<double>(value), significant);
    // Read the candidate back as a float.
    std::string text = d.digits.substr(0, 1) + "." + d.digits.substr(1) + "e" + std::to_string(d.exponent);
    float back = 0.0f;
    std::from_chars(text.data(), text.data() + text.size(), back);
    if ((d.negative ? -back : back) == value) break;
  }
  return Layout(d, 7, locale);
}

double RoundHalfEven(double value) {
  // rest lies in [0, 1) even for negatives: -2.5 has down -3 and rest 0.5.
  const double down = std::floor(value);
  const double rest = value - down;
  if (rest < 0.5) return down;
  if (rest > 0.5) return down + 1.0;
  // A tie picks the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2 since fmod(-3, 2)
  // is -1.
  return std::fmod(down, 2.0) == 0.0 ? down : down + 1.0;
}

std::optional<double> ReadLocaleNumber(const QString& text, const QLocale& locale) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  bool ok = false;
  const double value = locale.toDouble(trimmed, &ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int16_t> ReadInt16(const QString& text, const QLocale& locale) {
  const auto number = ReadLocaleNumber(text, locale);
  if (!number) return std::nullopt;
  return RoundedInto<int16_t>(*number);
}

std::optional<float> ReadSingle(const QString& text, const QLocale& locale) {
  const auto number = ReadLocaleNumber(text, locale);
  // Magnitudes above the largest float are refused rather than becoming infinity; within range the
  // cast rounds to the nearest float.
  if (!number || std::fabs(*number) > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(*number);
}

std::optional<bool> ReadBool(const QString& text, const QLocale& locale) {
  const QString trimmed = text.trimmed();
  if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
  if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
  const auto number = ReadLocaleNumber(trimmed, locale);
  if (!number) return std::nullopt;
  return *number != 0.0;
}

QString BoolText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

std::optional<int32_t> ReadSamplesPerBlock(const QString& text, const QLocale& locale) {
  // The "0" makes the empty text read as 0 and leaves "12" as 12; "-5" becomes "0-5", which is not
  // a number.
  const auto number = ReadLocaleNumber(QLatin1Char('0') + text.trimmed(), locale);
  if (!number) return std::nullopt;
  return RoundedInto<int32_t>(*number);
}

double LeadingNumber(const QString& text) { return ReadLeadingNumber(text).value_or(0.0); }

std::optional<double> ReadLeadingNumber(const QString& text) {
  auto isBlank = [](QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
  };
  auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };

  std::string mantissa;
  std::string exponent;
  bool negative = false;
  bool seenSign = false, seenDigit = false, seenPoint = false;
  qsizetype i = 0;
  const qsizetype n = text.size();
  for (; i < n; ++i) {
    const QChar c = text[i];
    // Blanks are skipped anywhere in the mantissa: "1 2.5" reads as 12.5 and "- 5" as -5.
    if (isBlank(c)) continue;
    // A sign counts only before any digit or point, and only the first point joins; "1-2" reads as
    // 1 and "1.2.3" as 1.2.
    if (!seenSign && !seenDigit && !seenPoint && (c == QLatin1Char('-') || c == QLatin1Char('+'))) {
      seenSign = true;
      negative = c == QLatin1Char('-');
    } else if (isDigit(c)) {
      seenDigit = true;
      mantissa.push_back(static_cast<char>(c.unicode()));
    } else if (c == QLatin1Char('.') && !seenPoint) {
      seenPoint = true;
      mantissa.push_back('.');
    } else {
      break;
    }
  }
  if (!seenDigit) return std::nullopt;

  // An exponent counts only when digits follow its letter (and sign).
  if (i < n) {
    // E or D in either case; blanks may stand after the letter and among its digits, so "1E 3"
    // gives 1000.
    const QChar e = text[i].toUpper();
    if (e == QLatin1Char('E') || e == QLatin1Char('D')) {
      std::string candidate;
      qsizetype j = i + 1;
      while (j < n && isBlank(text[j])) ++j;
      if (j < n && (text[j] == QLatin1Char('-') || text[j] == QLatin1Char('+'))) {
        if (text[j] == QLatin1Char('-')) candidate.push_back('-');
        ++j;
      }
      for (; j < n; ++j) {
        if (isBlank(text[j])) continue;
        if (!isDigit(text[j])) break;
        candidate.push_back(static_cast<char>(text[j].unicode()));
      }
      // "1e" and "1e-" have no exponent digits, so only the mantissa counts and they read as 1.
      if (!candidate.empty() && candidate != "-") exponent = "e" + candidate;
    }
  }

  const std::string number = (mantissa.front() == '.' ? "0" : "") + mantissa + exponent;
  double value = 0.0;
  const auto res = std::from_chars(number.data(), number.data() + number.size(), value);
  // On a range error from_chars leaves value as it was, so it is set here: an exponent with '-'
  // gives 0 ("1e-400"), and anything else gives an infinity ("1e400").
  if (res.ec == std::errc::result_out_of_range) {
    const bool tiny = exponent.size() > 1 && exponent[1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return negative ? -value : value;
}

// Text with no leading number reads as 0 here, not nothing; "500ms" gives 500, and an infinity
// gives nothing.
std::optional<int16_t> LeadingInt16(const QString& text) { return RoundedInto<int16_t>(LeadingNumber(text)); }

QString CommaToPoint(const QString& text) {
  QString out = text;
  const qsizetype comma = out.indexOf(QLatin1Char(','));
  if (comma >= 0) out[comma] = QLatin1Char('.');
  return out;
}

// QLocale::c() gives "." as decimal point and "," as group separator whatever the user's locale.
QString FileNumber(double value, const QString& pattern) { return FormatValue(value, pattern, QLocale::c()); }

// Plain numbers go straight through from_chars; anything the quick scan cannot
// judge alone (blanks inside the number, a "D" exponent, an exponent letter
// that from_chars left unread, a range error) takes the full reader above, so
// both faces always agree.
double LeadingNumber(std::string_view text) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  auto fullReader = [text] {
    return LeadingNumber(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  };
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end && isBlank(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  if (p == end) return 0.0;
  // A blank here can only follow a sign ("- 5"), which the full reader joins; any other character
  // means no number, so "inf" never reaches from_chars.
  if (!((*p >= '0' && *p <= '9') || *p == '.')) return isBlank(*p) ? fullReader() : 0.0;
  double value = 0.0;
  const auto res = std::from_chars(p, end, value, std::chars_format::general);
  // A lone "." or a value out of range goes to the full reader, which gives 0 or an infinity as
  // above.
  if (res.ec != std::errc()) return fullReader();
  if (res.ptr < end) {
    const char next = *res.ptr;
    // Digits split by blanks ("1 2"), a "D" exponent ("1D3") or an "e" that from_chars could not
    // use ("1e") go to the full reader so both readers agree.
    if (isBlank(next) || next == 'e' || next == 'E' || next == 'd' || next == 'D') return fullReader();
  }
  return negative ? -value : value;
}

}  // namespace kelvora::shared
