// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/hex_text.h"

#include <gtest/gtest.h>

#include "shared/qstring_printer.h"

namespace kelvora::shared {
namespace {

TEST(HexByteToInt, UpperCaseDigitsOnly) {
  // Any character that is not an upper-case hex digit counts as zero. A lone digit is the high
  // nibble, so F gives 240. Only the first two characters are read, so 123 gives 0x12, which is
  // 18.
  const std::pair<const char*, int> cases[] = {
      {"1F", 31}, {"1f", 16}, {"", 0},   {"F", 240},  {"FF", 255}, {"00", 0},
      {"0A", 10}, {"a0", 0},  {"G7", 7}, {"7G", 112}, {"123", 18}, {" 1", 1},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(HexByteToInt(QString::fromLatin1(text)), value) << text;
}

TEST(Hex2, TwoUpperCaseDigits) {
  EXPECT_EQ(Hex2(10), QStringLiteral("0A"));
  EXPECT_EQ(Hex2(0), QStringLiteral("00"));
  EXPECT_EQ(Hex2(255), QStringLiteral("FF"));
  EXPECT_EQ(Hex2(0xCD), QStringLiteral("CD"));
  // Every byte value survives the trip through its two-digit text and back.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(HexByteToInt(Hex2(static_cast<uint8_t>(b))), b);
}

TEST(HexToText, DotsBelowThirtyOne) {
  // Each three-character group gives its character and a blank. Codes below 31 become a dot, while
  // 31 itself is kept.
  const QString expected = QStringLiteral(". ") + QChar(31) + QStringLiteral(" ") + QStringLiteral("  ");
  EXPECT_EQ(HexToText(QStringLiteral("1E 1F 20 ")), expected);
  // Lower-case digits are upper-cased before they are read.
  EXPECT_EQ(HexToText(QStringLiteral("4d 55 ")), QStringLiteral("M U "));
  EXPECT_EQ(HexToText(QStringLiteral("E9 ")), QStringLiteral("\u00E9 "));
  EXPECT_EQ(HexToText(QString()), QString());
  // A row that ends without its blank still gives its last character.
  EXPECT_EQ(HexToText(QStringLiteral("41 42")), QStringLiteral("A B "));
}

TEST(HexToText, DumpRowGivesThirtyTwoCharacters) {
  QString row;
  for (int c = 0; c < 16; ++c) row += Hex2(static_cast<uint8_t>(0x30 + c)) + QLatin1Char(' ');
  ASSERT_EQ(row.size(), 48);
  const QString text = HexToText(row);
  // Three characters in per byte, two out: 16 groups of 48 characters give 32.
  EXPECT_EQ(text.size(), 32);
  EXPECT_EQ(text, QStringLiteral("0 1 2 3 4 5 6 7 8 9 : ; < = > ? "));
  EXPECT_EQ(HexToText(QStringLiteral("00 ").repeated(16)), QStringLiteral(". ").repeated(16));
}

}  // namespace
}  // namespace kelvora::shared
