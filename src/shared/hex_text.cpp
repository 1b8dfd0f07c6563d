// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/hex_text.h"

#include <algorithm>

namespace kelvora::shared {

namespace {

int DigitValue(QChar c) {
  const char16_t u = c.unicode();
  // Any other character, lower-case letters included, counts 0.
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return 0;
}

constexpr char kDigits[] = "0123456789ABCDEF";

}  // namespace

int32_t HexByteToInt(QStringView text) {
  // A lone "F" counts as the high digit with a low digit of 0, so it gives 240.
  const int high = text.size() > 0 ? DigitValue(text[0]) : 0;
  const int low = text.size() > 1 ? DigitValue(text[1]) : 0;
  return 16 * high + low;
}

void WriteHex2(uint8_t byte, char* out) {
  // The high four bits, at most 15, and then the low four bits pick the digits: 0xAB gives "AB".
  out[0] = kDigits[byte >> 4];
  out[1] = kDigits[byte & 0x0F];
}

QString Hex2(uint8_t byte) {
  char digits[2];
  WriteHex2(byte, digits);
  return QString::fromLatin1(digits, 2);
}

QString HexToText(QStringView row) {
  QString out;
  out.reserve(row.size() / 3 * 2 + 2);
  // The last group may be short: a row ending in a single character reads it as a high digit with
  // a low digit of 0.
  for (qsizetype pos = 0; pos < row.size(); pos += 3) {
    const QString pair = row.mid(pos, 2).toString().toUpper();
    const int32_t value = HexByteToInt(pair);
    // 31 itself passes through: only codes below it become a dot.
    out += value < 31 ? QChar(u'.') : QChar(static_cast<char16_t>(value));
    out += QChar(u' ');
  }
  return out;
}

}  // namespace kelvora::shared
