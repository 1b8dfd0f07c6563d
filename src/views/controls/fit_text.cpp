// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/controls/fit_text.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

namespace kelvora::views {

void SubstituteMissingFaces() {
  const QStringList installed = QFontDatabase::families();
  const auto firstInstalled = [&installed](const QStringList& candidates) {
    for (const QString& c : candidates)
      if (installed.contains(c)) return c;
    return QString();
  };
  struct Stand {
    QString design;
    QStringList standIns;
  };
  const Stand stands[] = {
      {QStringLiteral("Verdana"), {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Nimbus Sans")}},
      {QStringLiteral("MS Sans Serif"),
       {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Nimbus Sans")}},
      {QStringLiteral("Courier New"),
       {QStringLiteral("Liberation Mono"), QStringLiteral("Nimbus Mono PS"),
        QStringLiteral("DejaVu Sans Mono")}},
  };
  for (const Stand& s : stands) {
    if (installed.contains(s.design)) continue;
    const QString standIn = firstInstalled(s.standIns);
    if (!standIn.isEmpty()) QFont::insertSubstitution(s.design, standIn);
  }
}

QFont FontToFit(const QFont& font, const QString& text, double width) {
  QFont f = font;
  const double needed = QFontMetricsF(f).horizontalAdvance(text);
  // Returned unchanged when the text already fits, or when the width is zero or negative.
  if (needed <= width || width <= 0) return f;
  // Glyph advances do not shrink quite in proportion; after the first
  // estimate the size steps down until the text truly fits.
  const auto fits = [&] { return QFontMetricsF(f).horizontalAdvance(text) <= width; };
  if (f.pointSizeF() > 0) {
    // The first estimate scales in proportion: a 10 pt text needing 200 px in 150 px becomes 7.5
    // pt, then steps down by 0.25 pt until it fits or reaches 1 pt.
    f.setPointSizeF(std::max(1.0, f.pointSizeF() * width / needed));
    while (f.pointSizeF() > 1.0 && !fits()) f.setPointSizeF(std::max(1.0, f.pointSizeF() - 0.25));
  } else if (f.pixelSize() > 0) {
    // A font sized in pixels is scaled the same way, truncated to whole pixels, then stepped down
    // 1 px at a time; a font with neither size set comes back as it was.
    f.setPixelSize(std::max(1, static_cast<int>(f.pixelSize() * width / needed)));
    while (f.pixelSize() > 1 && !fits()) f.setPixelSize(f.pixelSize() - 1);
  }
  return f;
}

void FitLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  drawFrame(&p);
  const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  // The fit is worked out on each paint from the current width, so the text grows back when the
  // label widens.
  p.setFont(FontToFit(font(), text(), room.width()));
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  p.drawText(room, static_cast<int>(alignment()) | Qt::TextSingleLine, text());
}

void FitCheckBox::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  // The caption's room is the contents rectangle the style gives beside the box.
  const QRect room = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
  // The access key's "&" takes no room.
  QString shown = option.text;
  // A literal "&&" is parked as \x01 while the access-key "&" is removed, then restored as one
  // "&": "Save && &Load" is measured as "Save & Load".
  shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
      .remove(QLatin1Char('&'))
      .replace(QStringLiteral("\x01"), QStringLiteral("&"));
  const QFont fitted = FontToFit(font(), shown, room.width() - 1);
  p.setFont(fitted);
  // The style lays the caption out with the option's font metrics, so these must match the fitted
  // font as well as the painter's.
  option.fontMetrics = QFontMetrics(fitted);
  p.drawControl(QStyle::CE_CheckBox, option);
}

}  // namespace kelvora::views
