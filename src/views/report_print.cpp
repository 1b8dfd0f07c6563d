// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/report_print.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

namespace kelvora::views {

namespace {

constexpr int kFirstDumpRow = 13;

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

 private:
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

  for (int i = 0; i < kPrintedReportRows; ++i) {
    const double y = 40 + 7 * i;
    if (i < kFirstDumpRow) {
      page.Print(15, y, captions[static_cast<size_t>(i)]);
      page.Print(80, y, values[static_cast<size_t>(i)]);
    } else {
      // Bold stays as it was; only the face changes for the dump.
      page.SetFont(QStringLiteral("Courier New"), 10, true, QFont::Monospace);
      page.Print(15, y, values[static_cast<size_t>(i)]);
    }
  }

  page.SetBold(false);
  page.Print(15, 250,
             texts.programName + QStringLiteral(" ") + texts.programVersion +
                 QStringLiteral("; Valdrex GmbH & Co. KG; dated ") +
                 texts.locale.toString(texts.today, QStringLiteral("dd-MMM-yyyy")));
  return painter.end();
}

}  // namespace kelvora::views
