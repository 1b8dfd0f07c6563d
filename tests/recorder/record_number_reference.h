// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The record number texts as they were made before the decoder's values
// got their own short way: every value's digits from its shortest or
// 15-digit binary-to-decimal text. Kept for the tests only, as the
// reference that the files' numbers never change.

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kelvora::recorder::reference {

// A finite non-zero value as up to 15 significant digits d1 d2 ... dn (no
// trailing zeros) meaning d1.d2...dn x 10^exponent.
struct Digits {
  bool negative = false;
  char digits[24];
  int count = 0;
  int exponent = 0;
};

inline void Parse(const char* begin, const char* end, Digits& d) {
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
inline void FifteenDigits(double value, Digits& d) {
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

inline char* Put(char* out, const char* text) {
  const size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  return out + n;
}

inline char* NonFinite(char* out, double value) {
  if (std::isnan(value)) return Put(out, "NaN");
  return Put(out, value < 0 ? "-Infinity" : "Infinity");
}

inline char* General(char* out, double value) {
  if (!std::isfinite(value)) return NonFinite(out, value);
  if (value == 0.0) {
    *out++ = '0';
    return out;
  }
  Digits d;
  FifteenDigits(value, d);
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

inline char* Three(char* out, double value) {
  if (!std::isfinite(value)) return NonFinite(out, value);
  // Beyond this the digits would not fit the text; no decoded value gets near.
  if (std::fabs(value) >= 1e17) return General(out, value);
  // Rounded half away from zero on the 15-digit text, as the value reads.
  char whole[24];
  int wholeCount = 0;
  char fraction[4] = {'0', '0', '0', '0'};  // three decimals and the deciding digit
  bool negative = false;
  if (value != 0.0) {
    Digits d;
    FifteenDigits(value, d);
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

}  // namespace kelvora::recorder::reference
