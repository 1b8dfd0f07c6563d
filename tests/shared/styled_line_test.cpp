// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/styled_line.h"

#include <gtest/gtest.h>

#include "shared/qstring_printer.h"

namespace kelvora::shared {
namespace {

// One expected reading of a styled line: the font, size, bold and underline flags, and text that
// every reader must give for `line`.
struct StyleCase {
  const char* line;
  const char* font;
  float size;
  bool bold;
  bool underline;
  const char* text;
};

// Each single-field reader and ParseStyledLine must agree on every case. The style field is
// matched exactly: "fett" sets bold, but "Fett" and "bold" set nothing, and "normalunderline" sets
// underline alone. Text after the third bar keeps any further bars, so "a|b|c" stays whole. A size
// that is no number, as "big", reads as 0, while the other fields still read.
TEST(StyledLine, ReadersSplitAtTheFirstThreeBars) {
  const StyleCase cases[] = {
      {"Verdana|10|normalunderline|Short description:", "Verdana", 10, false, true, "Short description:"},
      {"Verdana|18|fett|Kelvora", "Verdana", 18, true, false, "Kelvora"},
      {"Courier New|10|fettunderline|x", "Courier New", 10, true, true, "x"},
      {"Verdana|10|normal| ", "Verdana", 10, false, false, " "},
      {"Verdana|10|Fett|case matters", "Verdana", 10, false, false, "case matters"},
      {"Verdana|10|bold|unknown style", "Verdana", 10, false, false, "unknown style"},
      {"Verdana|10|normal|a|b|c", "Verdana", 10, false, false, "a|b|c"},
      {"Verdana|10|normal|", "Verdana", 10, false, false, ""},
      {"Verdana|8.25|normal|t", "Verdana", 8.25f, false, false, "t"},
      // Fewer than three bars: the fields the line reaches, the rest empty.
      {"Verdana|10", "Verdana", 10, false, false, ""},
      {"", "", 0, false, false, ""},
      {"Arial|big|fett|x", "Arial", 0, true, false, "x"},
  };
  // A fixed English locale makes "8.25" read as a decimal whatever the machine's default locale
  // is.
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const QString line = QString::fromLatin1(c.line);
    EXPECT_EQ(StyledLineFont(line), QLatin1String(c.font));
    EXPECT_FLOAT_EQ(StyledLineSize(line, english), c.size);
    EXPECT_EQ(StyledLineBold(line), c.bold);
    EXPECT_EQ(StyledLineUnderline(line), c.underline);
    EXPECT_EQ(StyledLineText(line), QLatin1String(c.text));

    // The whole-line parse must give the same fields as the separate readers.
    const StyledLine parsed = ParseStyledLine(line, english);
    EXPECT_EQ(parsed.font, QLatin1String(c.font));
    EXPECT_FLOAT_EQ(parsed.size, c.size);
    EXPECT_EQ(parsed.bold, c.bold);
    EXPECT_EQ(parsed.underline, c.underline);
    EXPECT_EQ(parsed.text, QLatin1String(c.text));
  }
}

// The size is read in the locale passed in, so with German "8,25" gives 8.25, and a whole number
// reads the same in either locale.
TEST(StyledLine, SizeInADecimalCommaLocale) {
  const QLocale german(QLocale::German, QLocale::Germany);
  EXPECT_FLOAT_EQ(StyledLineSize(QStringLiteral("Verdana|8,25|normal|x"), german), 8.25f);
  EXPECT_FLOAT_EQ(StyledLineSize(QStringLiteral("Verdana|10|normal|x"), german), 10.0f);
}

}  // namespace
}  // namespace kelvora::shared
