// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/record_number.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kelvora::recorder {

namespace {

// A finite non-zero value as up to 15 significant digits d1 d2 ... dn (no
// trailing zeros) meaning d1.d2...dn x 10^exponent.
struct Digits {
  bool negative = false;
  char digits[24];
  int count = 0;
  int exponent = 0;
};

void Parse(const char* begin, const char* end, Digits& d) {
  d.count = 0;
  const char* p = begin;
  d.negative = *p == '-';
  if (d.negative) ++p;
  for (; p < end && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') d.digits[d.count++] = *p;
  d.exponent = 0;
  if (p < end) std::from_chars(p + (p[1] == '+' ? 2 : 1), end, d.exponent);
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
}

// Correctly rounded to 15 significant digits. For a normal double (53-bit
// precision) the shortest text that reads back to the value is that rounding
// whenever it has 15 digits or fewer, and it is the cheaper one to make.
void FifteenDigits(double value, Digits& d) {
  char buf[40];
  std::to_chars_result res{buf, {}};
  d.count = 16;
  if (std::fabs(value) >= std::numeric_limits<double>::min()) {
    res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    Parse(buf, res.ptr, d);
  }
  if (d.count > 15) {
    res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    Parse(buf, res.ptr, d);
  }
}

// Half a unit of a value's 15th significant digit is more than 5e-16 of
// the value; a number of at most 15 significant digits nearer the value
// than that is the value rounded to 15 digits. How near a whole count of
// steps n / scale must look to NearWhole, as a share of the value: every
// value the decoder makes is within two roundings (2.2e-16) of its
// decimal, and the product below may show it one rounding (1.1e-16)
// farther, which this bound still takes in; and what it takes in lies
// truly within 4.7e-16, under 5e-16.
constexpr double kNearShare = 3.6e-16;

// n, the magnitude times `scale` rounded, when the magnitude lies within
// kNearShare of itself of n / scale. Checked by multiplying, not dividing:
// the product is rounded once, and its difference to n is exact (the two
// are within a factor of two). The product must be below 2^53.
bool NearWhole(double magnitude, double scale, uint64_t& n) {
  const double scaled = magnitude * scale;
  // Through the signed type, which the processor converts in one step.
  const auto whole = static_cast<int64_t>(scaled + 0.5);
  n = static_cast<uint64_t>(whole);
  return std::fabs(scaled - static_cast<double>(whole)) <= kNearShare * scaled;
}

// The decoder's values are whole numbers of thousandths or hundred-
// thousandths (raw / 1000 or raw / 100000 of a 32-bit raw value, scaled by
// 1, 1000 or 1e6): their 15-digit rounding is that decimal, read from the
// integer instead of from the binary value's digits. False for any value
// this cannot vouch for, which then takes FifteenDigits.
//
// Why the result is exact: D = n / 10^shift has at most 15 significant
// digits, and NearWhole puts the value within 4.7e-16 of itself of D, nearer
// than half a unit of the 15th digit: D is the value rounded to 15 digits.
bool DecimalDigits(double value, Digits& d) {
  const double magnitude = std::fabs(value);
  // Below 2^53 / 10^shift the integer is exact in a double.
  int shift = 5;
  double scale = 1e5;
  if (!(magnitude < 9e10)) {
    if (!(magnitude < 9e15)) return false;
    shift = 0;
    scale = 1.0;
  }
  uint64_t n = 0;
  if (!NearWhole(magnitude, scale, n) || n == 0) return false;
  char text[24];
  const char* end = std::to_chars(text, text + sizeof text, n).ptr;
  const int length = static_cast<int>(end - text);
  int count = length;
  while (text[count - 1] == '0') --count;
  if (count > 15) return false;
  d.negative = value < 0;
  std::memcpy(d.digits, text, static_cast<size_t>(count));
  d.count = count;
  d.exponent = length - 1 - shift;
  return true;
}

// The value rounded to 15 significant digits, the cheap way where it can.
void ValueDigits(double value, Digits& d) {
  if (!DecimalDigits(value, d)) FifteenDigits(value, d);
}

char* Put(char* out, const char* text) {
  const size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  return out + n;
}

char* NonFinite(char* out, double value) {
  if (std::isnan(value)) return Put(out, "NaN");
  return Put(out, value < 0 ? "-Infinity" : "Infinity");
}

// "00", "01" .. "99": the digits are written two at a time, which halves
// the divisions.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

const char* DigitPair(uint64_t below100) { return kDigitPairs + 2 * below100; }

// Decimal digits of v (1 for 0). The bit length gives the count or one
// less (log10 2 ~ 1233 / 4096); one comparison settles which.
int DigitCount(uint64_t v) {
  static constexpr uint64_t kPowers[20] = {1,
                                           10,
                                           100,
                                           1000,
                                           10000,
                                           100000,
                                           1000000,
                                           10000000,
                                           100000000,
                                           1000000000,
                                           10000000000,
                                           100000000000,
                                           1000000000000,
                                           10000000000000,
                                           100000000000000,
                                           1000000000000000,
                                           10000000000000000,
                                           100000000000000000,
                                           1000000000000000000,
                                           10000000000000000000u};
  v |= 1;  // same count: a power of ten is even
  const int guess = (64 - std::countl_zero(v)) * 1233 >> 12;
  return guess + (v >= kPowers[guess] ? 1 : 0);
}

// The digits of v, from the last pair to the first.
char* PutDigits(char* out, uint64_t v) {
  char* const end = out + DigitCount(v);
  char* p = end;
  while (v >= 100) {
    p -= 2;
    std::memcpy(p, DigitPair(v % 100), 2);
    v /= 100;
  }
  if (v >= 10) {
    std::memcpy(p - 2, DigitPair(v), 2);
  } else {
    p[-1] = static_cast<char>('0' + v);
  }
  return end;
}

static_assert(std::endian::native == std::endian::little, "texts are laid out in a word's low bytes first");

uint64_t PairWord(uint32_t below100) {
  uint16_t pair;
  std::memcpy(&pair, DigitPair(below100), 2);
  return pair;
}

// The digits of v without leading zeros. Below 10^8 (every count and
// nearly every whole part) without a branch on the length: the four or
// eight digits with leading zeros come from pairs in one word, shifted past
// the zeros the count says and written in one store. The bytes past the
// text are scratch the next text overwrites.
char* PutWhole(char* out, uint64_t v) {
  const int count = DigitCount(v);
  if (v < 10000) {  // most whole parts of A and kV, and counts within a second
    const auto u = static_cast<uint32_t>(v);
    const uint32_t text =
        static_cast<uint32_t>(PairWord(u / 100) | PairWord(u % 100) << 16) >> (8 * (4 - count));
    std::memcpy(out, &text, sizeof text);
    return out + count;
  }
  if (v >= 100000000) return PutDigits(out, v);
  const auto u = static_cast<uint32_t>(v);
  const uint32_t high = u / 10000;
  const uint32_t low = u % 10000;
  const uint64_t text = PairWord(high / 100) | PairWord(high % 100) << 16 | PairWord(low / 100) << 32 |
                        PairWord(low % 100) << 48;
  const uint64_t digits = text >> (8 * (8 - count));
  std::memcpy(out, &digits, sizeof digits);
  return out + count;
}

// The fractional hundred-thousandths 1 .. 99999 as their five digits
// without trailing zeros. All five go out in one eight-byte store (the
// bytes past the text are scratch the next text overwrites), and the
// trailing zeros are cut by a count: less '0', a zero digit is a zero byte,
// so the highest non-zero byte is the last digit that stays.
char* PutFraction(char* out, uint32_t fraction) {
  const uint32_t rest = fraction % 10000;
  const uint64_t text = ('0' + fraction / 10000) | PairWord(rest / 100) << 8 | PairWord(rest % 100) << 24;
  const uint64_t digits = text - 0x3030303030;
  std::memcpy(out, &text, sizeof text);
  return out + 8 - std::countl_zero(digits) / 8;
}

// The common case of a record line, written straight from the integer: a
// value of whole hundred-thousandths (every current and voltage the decoder
// makes in A and kV) from 1e-4 up to 1e10, which the general form writes
// without an exponent. Gives exactly the text of the digit path below (see
// DecimalDigits for why the integer's digits are the value's); null, and
// nothing written, for any other value.
char* FixedHundredThousandths(char* out, double value) {
  const double magnitude = std::fabs(value);
  // From 1e10 on n may have more than 15 digits (and NaN fails here too).
  if (!(magnitude < 1e10)) return nullptr;
  uint64_t n = 0;
  // Below ten the value is under 1e-4 and takes an exponent.
  if (!NearWhole(magnitude, 1e5, n) || n < 10) return nullptr;
  *out = '-';
  out += std::signbit(value) ? 1 : 0;
  out = PutWhole(out, n / 100000);
  const auto fraction = static_cast<uint32_t>(n % 100000);
  if (fraction == 0) return out;
  *out++ = '.';
  return PutFraction(out, fraction);
}

// Every value the fast paths above leave, from its 15 significant digits.
// Kept out of line so that a record line's loop stays small.
[[gnu::noinline]] char* GeneralFromDigits(char* out, double value) {
  if (!std::isfinite(value)) return NonFinite(out, value);
  if (value == 0.0) {
    *out++ = '0';
    return out;
  }
  Digits d;
  ValueDigits(value, d);
  if (d.negative) *out++ = '-';
  if (d.exponent >= -4 && d.exponent < 15) {
    if (d.exponent >= 0) {
      const int whole = d.exponent + 1;
      for (int i = 0; i < whole; ++i) *out++ = i < d.count ? d.digits[i] : '0';
      if (d.count > whole) {
        *out++ = '.';
        for (int i = whole; i < d.count; ++i) *out++ = d.digits[i];
      }
    } else {
      *out++ = '0';
      *out++ = '.';
      for (int i = 0; i < -d.exponent - 1; ++i) *out++ = '0';
      for (int i = 0; i < d.count; ++i) *out++ = d.digits[i];
    }
    return out;
  }
  *out++ = d.digits[0];
  if (d.count > 1) {
    *out++ = '.';
    for (int i = 1; i < d.count; ++i) *out++ = d.digits[i];
  }
  *out++ = 'E';
  *out++ = d.exponent < 0 ? '-' : '+';
  const int e = d.exponent < 0 ? -d.exponent : d.exponent;
  if (e < 10) *out++ = '0';
  return std::to_chars(out, out + 4, e).ptr;
}

[[gnu::noinline]] char* ThreeDecimalsFromDigits(char* out, double value) {
  if (!std::isfinite(value)) return NonFinite(out, value);
  // Beyond this the digits would not fit the text; no decoded value gets near.
  if (std::fabs(value) >= 1e17) return GeneralFromDigits(out, value);
  // Rounded half away from zero on the 15-digit text, as the value reads.
  char whole[24];
  int wholeCount = 0;
  char fraction[4] = {'0', '0', '0', '0'};  // three decimals and the deciding digit
  bool negative = false;
  if (value != 0.0) {
    Digits d;
    ValueDigits(value, d);
    negative = d.negative;
    // Digit i of d stands for 10^(exponent - i).
    if (d.exponent >= 0) {
      for (int i = 0; i <= d.exponent; ++i) whole[wholeCount++] = i < d.count ? d.digits[i] : '0';
    } else {
      whole[wholeCount++] = '0';
    }
    for (int k = 0; k < 4; ++k) {  // fraction digit k stands for 10^-(k+1)
      const int i = d.exponent + k + 1;
      if (i >= 0 && i < d.count) fraction[k] = d.digits[i];
    }
  } else {
    whole[wholeCount++] = '0';
  }
  if (fraction[3] >= '5') {
    int k = 2;
    while (k >= 0 && fraction[k] == '9') fraction[k--] = '0';
    if (k >= 0) {
      ++fraction[k];
    } else {
      int i = wholeCount - 1;
      while (i >= 0 && whole[i] == '9') whole[i--] = '0';
      if (i >= 0) {
        ++whole[i];
      } else {
        std::memmove(whole + 1, whole, static_cast<size_t>(wholeCount));
        whole[0] = '1';
        ++wholeCount;
      }
    }
  }
  // Drop leading zeros but keep one integer digit.
  int first = 0;
  while (first < wholeCount - 1 && whole[first] == '0') ++first;
  const bool zero = wholeCount - first == 1 && whole[first] == '0' && fraction[0] == '0' &&
                    fraction[1] == '0' && fraction[2] == '0';
  if (negative && !zero) *out++ = '-';
  for (int i = first; i < wholeCount; ++i) *out++ = whole[i];
  *out++ = '.';
  *out++ = fraction[0];
  *out++ = fraction[1];
  *out++ = fraction[2];
  return out;
}

// The three-decimal form of a value of whole hundred-thousandths below
// 1e10: n's digits are the value's 15-digit text (see DecimalDigits), so
// rounding that text half away from zero is rounding n to hundreds. Null,
// and nothing written, for any other value.
char* ThreeDecimalsOfHundredThousandths(char* out, double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < 1e10)) return nullptr;
  // n is 0 only for a zero, whose text "0.000" this gives as well.
  uint64_t n = 0;
  if (!NearWhole(magnitude, 1e5, n)) return nullptr;
  const uint64_t thousandths = (n + 50) / 100;
  // A value that rounds to 0.000 is written without its sign.
  if (value < 0 && thousandths != 0) *out++ = '-';
  out = PutWhole(out, thousandths / 1000);
  *out++ = '.';
  const auto fraction = static_cast<uint32_t>(thousandths % 1000);
  out[0] = static_cast<char>('0' + fraction / 100);
  std::memcpy(out + 1, DigitPair(fraction % 100), 2);
  return out + 3;
}

// The texts a record line is made of: the fast path inline, the rest out of
// line.
char* General(char* out, double value) {
  if (char* end = FixedHundredThousandths(out, value)) return end;
  // A channel that carries nothing: common enough to stay inline.
  if (value == 0.0) {
    *out = '0';
    return out + 1;
  }
  return GeneralFromDigits(out, value);
}

char* ThreeDecimals(char* out, double value) {
  if (char* end = ThreeDecimalsOfHundredThousandths(out, value)) return end;
  return ThreeDecimalsFromDigits(out, value);
}

char* Integer(char* out, int64_t value) {
  auto magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0 - magnitude;  // also right for the lowest value
  }
  return PutWhole(out, magnitude);
}

}  // namespace

char* AppendInteger(char* out, int64_t value) { return Integer(out, value); }

char* AppendGeneralNumber(char* out, double value) { return General(out, value); }

char* AppendThreeDecimals(char* out, double value) { return ThreeDecimals(out, value); }

// One function for the whole line, so that the fast paths are inlined into
// one loop per form and their constants stay in registers.
char* AppendRecordLine(char* out, char separator, int64_t first, int64_t second,
                       std::span<const double> values, RecordValueForm form) {
  out = Integer(out, first);
  *out++ = separator;
  out = Integer(out, second);
  if (form == RecordValueForm::ThreeDecimals) {
    for (const double value : values) {
      *out++ = separator;
      out = ThreeDecimals(out, value);
    }
  } else {
    for (const double value : values) {
      *out++ = separator;
      out = General(out, value);
    }
  }
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

}  // namespace kelvora::recorder
