// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/report_print.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextOption>
#include <algorithm>

namespace kelvora::views {

namespace {

constexpr int kFirstDumpRow = 13;
constexpr double kFirstRowTop = 40;
constexpr double kRowPitch = 7;
constexpr double kFooterTop = 250;
// The top of the first row on a page that continues the rows.
constexpr double kContinuedTop = 10;

// Text placed by the top left corner of its line, in millimetres.
class MillimetrePage {
 public:
  MillimetrePage(QPainter& painter, double dotsPerMm, double widthMm)
      : painter_(painter), dotsPerMm_(dotsPerMm), widthMm_(widthMm) {}

  void SetFont(const QString& family, double points, bool bold, QFont::StyleHint hint = QFont::SansSerif) {
    QFont f(family);
    f.setStyleHint(hint);
    f.setPointSizeF(points);
    f.setBold(bold);
    painter_.setFont(f);
  }
  void SetBold(bool bold) {
    QFont f = painter_.font();
    f.setBold(bold);
    painter_.setFont(f);
  }
  // Prints `text` with its top left corner at (x, y) mm and returns the x
  // behind it, where text on the same line continues.
  // A text wider than the rest of the line (a face wider than the one the
  // page was laid out for, a long title) is printed smaller rather than cut
  // at the paper's edge.
  double Print(double x, double y, const QString& text) {
    const QFont font = painter_.font();
    QFont fitted = font;
    const double room = (widthMm_ - x) * dotsPerMm_;
    const double needed = QFontMetricsF(font, painter_.device()).horizontalAdvance(text);
    if (needed > room && room > 0) fitted.setPointSizeF(font.pointSizeF() * room / needed * 0.98);
    painter_.setFont(fitted);
    const QFontMetricsF metrics(fitted, painter_.device());
    painter_.drawText(QPointF(x * dotsPerMm_, y * dotsPerMm_ + metrics.ascent()), text);
    painter_.setFont(font);
    return x + metrics.horizontalAdvance(text) / dotsPerMm_;
  }
  // Prints `text` from (x, y) mm in the current font, broken into as many
  // lines as the rest of the paper's width needs (between words where there
  // are any, anywhere in a word too long for a line: an svID has no blanks).
  // A value is read in full on paper, at the page's size.
  void PrintWrapped(double x, double y, const QString& text) {
    const QRectF room(x * dotsPerMm_, y * dotsPerMm_, (widthMm_ - x) * dotsPerMm_, 1e6);
    painter_.drawText(room, text, Wrapping());
  }
  // The height of one more line of the current font, in mm.
  double LineMm() const {
    return QFontMetricsF(painter_.font(), painter_.device()).lineSpacing() / dotsPerMm_;
  }
  // Lines `text` would take from x mm on.
  int LinesFor(double x, const QString& text) const {
    const QRectF room(x * dotsPerMm_, 0, (widthMm_ - x) * dotsPerMm_, 1e6);
    const QRectF used = painter_.boundingRect(room, text, Wrapping());
    return std::max(1, static_cast<int>(std::lround(used.height() / (LineMm() * dotsPerMm_))));
  }

 private:
  static QTextOption Wrapping() {
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return wrapping;
  }

  QPainter& painter_;
  double dotsPerMm_;
  double widthMm_;
};

}  // namespace

bool PrintReportPage(QPrinter& printer, const std::array<QString, kPrintedReportRows>& captions,
                     const std::array<QString, kPrintedReportRows>& values, const ReportPrintTexts& texts) {
  printer.setPageOrientation(QPageLayout::Portrait);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const double dotsPerMm = printer.resolution() / 25.4;
  MillimetrePage page(painter, dotsPerMm,
                      printer.pageLayout().paintRectPixels(printer.resolution()).width() / dotsPerMm);

  page.SetFont(QStringLiteral("Verdana"), 10, false);
  page.Print(15, 10, texts.programTitle);

  page.SetBold(true);
  const double behind = page.Print(15, 18, QStringLiteral("Report of received sample set; "));
  page.Print(behind, 18,
             QStringLiteral(" dated ") + texts.locale.toString(texts.today, QStringLiteral("dd.MMM.yyyy")));

  const QString footer = texts.programName + QStringLiteral(" ") + texts.programVersion +
                         QStringLiteral("; Valdrex GmbH & Co. KG; dated ") +
                         texts.locale.toString(texts.today, QStringLiteral("dd-MMM-yyyy"));
  // The footer goes in the dump's face, regular, whatever the rows left set.
  const auto printFooter = [&] {
    const QFont rows = painter.font();
    page.SetFont(QStringLiteral("Courier New"), 10, false, QFont::Monospace);
    page.Print(15, kFooterTop, footer);
    painter.setFont(rows);
  };

  // Rows stand 7 mm apart; a value longer than its line (a long svID, the
  // filter with two of them) takes the lines it needs and the rows after it
  // move down. Rows that would reach the footer go on to another page.
  double y = kFirstRowTop;
  for (int i = 0; i < kPrintedReportRows; ++i) {
    const QString& value = values[static_cast<size_t>(i)];
    // Bold stays as it was; only the face changes for the dump.
    if (i == kFirstDumpRow) page.SetFont(QStringLiteral("Courier New"), 10, true, QFont::Monospace);
    const double valueLeft = i < kFirstDumpRow ? 80 : 15;
    const int lines = page.LinesFor(valueLeft, value);
    const double height = kRowPitch + (lines - 1) * page.LineMm();
    if (y + height > kFooterTop - 2 && y > kContinuedTop) {
      printFooter();
      if (!printer.newPage()) return false;
      y = kContinuedTop;
    }
    if (i < kFirstDumpRow) page.Print(15, y, captions[static_cast<size_t>(i)]);
    page.PrintWrapped(valueLeft, y, value);
    y += height;
  }

  page.SetBold(false);
  printFooter();
  return painter.end();
}

}  // namespace kelvora::views
