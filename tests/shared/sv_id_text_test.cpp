// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/sv_id_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "shared/qstring_printer.h"

namespace kelvora::shared {
namespace {

using namespace std::string_literals;

// One id: the raw bytes as received, the text shown for them, and a name that labels a failing
// case.
struct Case {
  const char* name;
  std::string bytes;
  QString shown;
};

// Valid UTF-8 shows as characters, and every other byte as "\x" with two upper-case hex digits. A
// lone 0xC4 gives "\xC4", and a cut sequence E2 82 gives two escapes. Controls, DEL, C1, the
// right-to-left override and the line separator are escaped byte by byte even when they are valid
// UTF-8. A backslash is doubled only before a backslash or an "x": "A\\B" (two backslashes) shows
// as three. Empty bytes show as a null QString.
TEST(SvIdText, ShowsUtf8AndEscapesTheRest) {
  // A 130-byte id is shown whole, not cut.
  const std::string longId(130, 'M');
  const Case cases[] = {
      {"ascii", "MU01", QStringLiteral("MU01")},
      {"empty", "", QString()},
      {"utf-8", "FND_\xC3\x84\xC3\x96\xC3\x9C_\xC2\xB5\xE2\x82\xAC", QStringLiteral("FND_ÄÖÜ_µ€")},
      {"four-byte utf-8", "MU\xF0\x9F\x94\x8C", QStringLiteral("MU🔌")},
      {"long", longId, QString(130, QLatin1Char('M'))},
      {"latin-1 byte",
       "MU\xC4"
       "01",
       QStringLiteral("MU\\xC401")},
      {"stray continuation", "\x80MU", QStringLiteral("\\x80MU")},
      {"cut sequence at the end", "MU\xE2\x82", QStringLiteral("MU\\xE2\\x82")},
      {"cut sequence before ascii", "\xE2\x82X", QStringLiteral("\\xE2\\x82X")},
      {"overlong slash", "\xC0\xAF", QStringLiteral("\\xC0\\xAF")},
      {"encoded surrogate", "\xED\xA0\x80", QStringLiteral("\\xED\\xA0\\x80")},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", QStringLiteral("\\xF4\\x90\\x80\\x80")},
      {"0xFF", "\xFF", QStringLiteral("\\xFF")},
      {"NUL bytes past the frame", "MU\0\0"s, QStringLiteral("MU\\x00\\x00")},
      {"line break", "A\r\nB", QStringLiteral("A\\x0D\\x0AB")},
      {"DEL", "A\x7F", QStringLiteral("A\\x7F")},
      {"C1 control", "A\xC2\x85", QStringLiteral("A\\xC2\\x85")},
      {"right-to-left override",
       "MU\xE2\x80\xAE"
       "10",
       QStringLiteral("MU\\xE2\\x80\\xAE10")},
      {"line separator", "A\xE2\x80\xA8", QStringLiteral("A\\xE2\\x80\\xA8")},
      {"lone backslash", "IED1\\MU01", QStringLiteral("IED1\\MU01")},
      {"backslash at the end", "MU\\", QStringLiteral("MU\\")},
      {"backslash before x", "A\\x41", QStringLiteral("A\\\\x41")},
      {"two backslashes", "A\\\\B", QStringLiteral("A\\\\\\B")},
      {"backslash before an escaped byte", "A\\\xFF", QStringLiteral("A\\\\\\xFF")},
  };
  // Each case must hold both ways, bytes to text and text back to bytes.
  for (const Case& c : cases) {
    EXPECT_EQ(SvIdText(c.bytes), c.shown) << c.name;
    EXPECT_EQ(SvIdBytes(c.shown), c.bytes) << c.name;
  }
}

// Any byte string must read back exactly from its shown text.
TEST(SvIdText, AnyBytesReadBackExactly) {
  // Bytes drawn mostly from the awkward ones: backslashes, "x", hex digits,
  // lead and continuation bytes, controls.
  const std::string alphabet = "\\xX0Af \x7F\x80\xBF\xC2\xC3\xE2\xED\xF0\xF4\xFF\x01\x82\xAC"s;
  // The fixed seed 25 makes a failure repeat with the same bytes.
  std::mt19937 random(25);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::uniform_int_distribution<int> length(0, 24);
  // Odd rounds draw from the awkward alphabet, even rounds any byte from 0 to 255. Lengths run
  // from 0 to 24, so empty input is covered too.
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    const int n = length(random);
    for (int i = 0; i < n; ++i)
      bytes += round % 2 ? alphabet[pick(random)] : static_cast<char>(anyByte(random));
    const QString shown = SvIdText(bytes);
    ASSERT_EQ(SvIdBytes(shown), bytes) << shown.toStdString();
  }
}

// Hand-typed text: lower-case hex digits are accepted. An escape needs "\x" and exactly two hex
// digits, or the backslash stays as typed. A lone surrogate becomes EF BF BD, the UTF-8 of U+FFFD.
TEST(SvIdBytes, ReadsWhatAPersonTypes) {
  const std::pair<QString, std::string> cases[] = {
      {QStringLiteral("FND_ÄÖÜ"), "FND_\xC3\x84\xC3\x96\xC3\x9C"},
      {QStringLiteral("MU\\xc4"), "MU\xC4"},  // lower-case digits
      {QStringLiteral("MU\\x4"), "MU\\x4"},   // one digit only: no escape
      {QStringLiteral("MU\\xG1"), "MU\\xG1"},
      {QStringLiteral("C:\\Data"), "C:\\Data"},
      {QStringLiteral("A\\\\x41"), "A\\x41"},
      {QString(QChar(0xD800)) + QStringLiteral("A"),
       "\xEF\xBF\xBD"
       "A"},  // a lone surrogate
  };
  for (const auto& [typed, bytes] : cases) EXPECT_EQ(SvIdBytes(typed), bytes) << typed.toStdString();
}

// All 256 byte values survive storing: the stored form has 256 elements and gives the same bytes
// back, and stored UTF-8 is shown as text.
TEST(StoredSvId, KeepsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(StoredSvId(all).size(), 256);
  EXPECT_EQ(StoredSvIdBytes(StoredSvId(all)), all);
  EXPECT_EQ(SvIdTextOfStored(StoredSvId("FND_\xC3\x84")), QStringLiteral("FND_Ä"));
}

}  // namespace
}  // namespace kelvora::shared
