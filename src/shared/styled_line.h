// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Styled text lines of the Info and Report pages:
//   font "|" size "|" style "|" text
// Styles: "normal", "fett" (bold), "normalunderline", "fettunderline", matched
// exactly; any other style word gives a regular, not underlined line. The
// text is everything after the third "|" and may itself hold "|"; a text of
// one blank marks an empty row.

#include <QLocale>
#include <QString>

namespace kelvora::shared {

struct StyledLine {
  QString font;
  float size = 0.0f;
  bool bold = false;
  bool underline = false;
  QString text;
};

// A line with fewer than three "|" is read as far as its fields go: missing
// fields are empty (size 0, regular), so callers keep their own defaults
// instead of failing.
StyledLine ParseStyledLine(const QString& line, const QLocale& locale = QLocale());

QString StyledLineFont(const QString& line);
// The size field as a number in the locale's form, or its leading number
// ("10", "8.25"); 0 when it holds none.
float StyledLineSize(const QString& line, const QLocale& locale = QLocale());
bool StyledLineBold(const QString& line);
bool StyledLineUnderline(const QString& line);
QString StyledLineText(const QString& line);

}  // namespace kelvora::shared
