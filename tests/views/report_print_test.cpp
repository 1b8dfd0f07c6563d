// SPDX-License-Identifier: GPL-3.0-or-later
// The report print-out sent to a PDF file and read back with pdftotext: the
// texts of every row and where the rows stand on the page.

#include "views/report_print.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <vector>

#include "views/qt_test_app.h"

namespace kelvora::testing {
namespace {

struct Word {
  double y;  // top, in points from the page's top
  QString text;
};

// The words of the first page with their tops, as pdftotext's box output
// gives them.
std::vector<Word> Words(const QString& pdf) {
  QProcess run;
  run.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  run.waitForFinished(30000);
  const QString html = QString::fromUtf8(run.readAllStandardOutput());
  static const QRegularExpression word(QStringLiteral(
      R"re(<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)</word>)re"));
  std::vector<Word> words;
  for (auto m = word.globalMatch(html); m.hasNext();) {
    const auto match = m.next();
    words.push_back({match.captured(1).toDouble(), match.captured(2)});
  }
  return words;
}

const Word* Find(const std::vector<Word>& words, const QString& text) {
  for (const Word& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

constexpr double kPointsPerMm = 72.0 / 25.4;

TEST(ReportPrintTest, PrintsTitleRowsDumpAndFooterWhereTheyBelong) {
  EnsureApplication();
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);

  std::array<QString, views::kPrintedReportRows> captions;
  std::array<QString, views::kPrintedReportRows> values;
  for (int i = 0; i < 13; ++i) {
    captions[static_cast<size_t>(i)] = QStringLiteral("Cap%1:").arg(i);
    values[static_cast<size_t>(i)] = QStringLiteral("Val%1").arg(i);
  }
  for (int r = 0; r < 10; ++r)
    values[static_cast<size_t>(13 + r)] = QString::number(r) + QStringLiteral("0: 01 0C CD");
  const views::ReportPrintTexts texts{
      QStringLiteral("TitleLine ") + QStringLiteral("wide ").repeated(40) + QStringLiteral("TitleEnd"),
      QStringLiteral("Kelvora"), QStringLiteral("2.3.5"), QDate(2026, 3, 7), QLocale(QLocale::English)};
  ASSERT_TRUE(views::PrintReportPage(printer, captions, values, texts));

  const std::vector<Word> words = Words(pdf);
  ASSERT_FALSE(words.empty());
  const Word* title = Find(words, QStringLiteral("TitleLine"));
  ASSERT_NE(title, nullptr);
  // A title wider than the paper is printed whole, smaller.
  EXPECT_NE(Find(words, QStringLiteral("TitleEnd")), nullptr);
  ASSERT_NE(Find(words, QStringLiteral("Report")), nullptr);
  EXPECT_NE(Find(words, QStringLiteral("07.Mar.2026")), nullptr);
  EXPECT_NE(Find(words, QStringLiteral("07-Mar-2026")), nullptr);
  EXPECT_NE(Find(words, QStringLiteral("Valdrex")), nullptr);

  // Rows 7 mm apart from 40 mm, title at 10 mm: caption and value of a row
  // share their line.
  for (int i = 0; i < 13; ++i) {
    const Word* caption = Find(words, QStringLiteral("Cap%1:").arg(i));
    const Word* value = Find(words, QStringLiteral("Val%1").arg(i));
    ASSERT_NE(caption, nullptr) << i;
    ASSERT_NE(value, nullptr) << i;
    EXPECT_NEAR(caption->y - title->y, (30 + 7 * i) * kPointsPerMm, 1.5) << i;
    EXPECT_NEAR(value->y, caption->y, 0.5) << i;
  }
  // The dump rows in their own face, the last at 194 mm; the footer in the
  // same face at 250 mm.
  const Word* firstDump = Find(words, QStringLiteral("00:"));
  const Word* lastDump = Find(words, QStringLiteral("90:"));
  const Word* footer = Find(words, QStringLiteral("Kelvora"));
  ASSERT_NE(firstDump, nullptr);
  ASSERT_NE(lastDump, nullptr);
  ASSERT_NE(footer, nullptr);
  EXPECT_NEAR(lastDump->y - firstDump->y, 63 * kPointsPerMm, 0.5);
  EXPECT_NEAR(footer->y - lastDump->y, 56 * kPointsPerMm, 0.5);
  EXPECT_NEAR(firstDump->y - title->y, (40 + 7 * 13 - 10) * kPointsPerMm, 2.0);

  QProcess fonts;
  fonts.start(QStringLiteral("pdffonts"), {pdf});
  fonts.waitForFinished(30000);
  const QString fontList = QString::fromUtf8(fonts.readAllStandardOutput());
  EXPECT_TRUE(fontList.contains(QStringLiteral("Mono"), Qt::CaseInsensitive) ||
              fontList.contains(QStringLiteral("Courier"), Qt::CaseInsensitive))
      << fontList.toStdString();
}

}  // namespace
}  // namespace kelvora::testing
