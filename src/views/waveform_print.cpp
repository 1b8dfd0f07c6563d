// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/waveform_print.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

#include "shared/number_text.h"

namespace kelvora::views {

namespace {

// A pen on the page in millimetres: where the next text goes, the font and
// colour it is written in. "Line" writes and moves to the next line.
class PagePen {
 public:
  PagePen(QPainter& painter, double dotsPerMm) : p_(painter), dpm_(dotsPerMm) {}

  void MoveTo(double x, double y) {
    x_ = x;
    y_ = y;
  }
  void SetX(double x) { x_ = x; }
  void SetFont(double points, bool bold, bool underline = false) {
    QFont f(QStringLiteral("Verdana"));
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setUnderline(underline);
    p_.setFont(f);
  }
  void SetColor(const QColor& color) { p_.setPen(color); }
  double TextWidth(const QString& text) const {
    return QFontMetricsF(p_.font(), p_.device()).horizontalAdvance(text) / dpm_;
  }
  // Writes at the position; the position stays behind the text.
  void Write(const QString& text) {
    const QFontMetricsF fm(p_.font(), p_.device());
    p_.drawText(QPointF(x_ * dpm_, y_ * dpm_ + fm.ascent()), text);
    x_ += fm.horizontalAdvance(text) / dpm_;
  }
  // Writes and moves to the start of the next line.
  void Line(const QString& text) {
    const QFontMetricsF fm(p_.font(), p_.device());
    Write(text);
    x_ = 0;
    y_ += fm.lineSpacing() / dpm_;
  }
  void DrawImage(const QImage& image, double x, double y, double width, double height) {
    if (!image.isNull()) p_.drawImage(QRectF(x * dpm_, y * dpm_, width * dpm_, height * dpm_), image);
  }

 private:
  QPainter& p_;
  double dpm_;
  double x_ = 0;
  double y_ = 0;
};

}  // namespace

bool DrawWaveformPage(QPrinter& printer, const WaveformPage& page) {
  printer.setPageOrientation(QPageLayout::Landscape);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  PagePen pen(painter, printer.resolution() / 25.4);

  pen.SetFont(10, true);
  pen.SetColor(Qt::black);
  pen.MoveTo(15, 10);
  pen.Line(QStringLiteral("Print-out of sampled values"));
  pen.SetX(15);
  pen.Write(QStringLiteral("Filter:\"") + page.filterString + QStringLiteral("/") + page.streamId +
            QStringLiteral("\""));
  pen.Line(QStringLiteral(" dated ") + QLocale().toString(page.date, QStringLiteral("dd.MMM.yyyy")));

  // A little taller than the screen's proportions, as the page has room.
  if (!page.graph.isNull() && page.graph.width() > 0) {
    pen.DrawImage(page.graph, 15, 20, 180, 195.0 * page.graph.height() / page.graph.width());
  }

  pen.MoveTo(205, 30);
  pen.Line(QStringLiteral("shown samples: ") + shared::FormatValue(page.shownSamples, QStringLiteral("0")));

  pen.MoveTo(205, 38);
  pen.SetFont(10, true, true);
  pen.Line(QStringLiteral("Legend:"));
  pen.SetFont(10, false);

  // The hyphen lines of all rows start at one x, right of the widest name
  // of all eight channels, ticked or not. Long names (the name boxes take 21
  // characters) would push the lines past the paper's edge: the legend's
  // font shrinks until the widest row fits.
  const QString hyphenLine = QStringLiteral("------------");
  const double dotsPerMm = printer.resolution() / 25.4;
  const double room =
      printer.pageLayout().paintRectPixels(printer.resolution()).width() / dotsPerMm - 205 - 1;
  const auto widestName = [&] {
    double widest = 0;
    for (const QString& name : page.channelNames) widest = std::max(widest, pen.TextWidth(name));
    return widest;
  };
  const double needed = widestName() + 5 + pen.TextWidth(hyphenLine);
  if (needed > room && room > 0) pen.SetFont(std::max(1.0, 10 * room / needed), false);
  const double widest = widestName();
  int row = 0;
  for (size_t i = 0; i < page.channelNames.size(); ++i) {
    if (!page.channelShown[i]) continue;
    const double y = 46 + 8 * row;
    pen.SetColor(Qt::black);
    pen.MoveTo(205, y);
    pen.Line(page.channelNames[i]);
    pen.SetColor(page.channelColors[i]);
    pen.MoveTo(205 + widest + 5, y);
    pen.Line(hyphenLine);
    ++row;
  }

  pen.MoveTo(205, 180);
  pen.SetFont(12, true);
  pen.SetColor(Qt::black);
  pen.Line(page.productLine);
  pen.DrawImage(page.logo, 250, 180, 30, 30.0 * 610 / 3200);
  return painter.end();
}

}  // namespace kelvora::views
