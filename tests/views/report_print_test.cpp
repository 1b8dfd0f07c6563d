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
  double height = 0;  // of its box, in points: the font's size shows in it
};

// The words of the first page with their tops, as pdftotext's box output
// gives them.
std::vector<Word> Words(const QString& pdf) {
  QProcess run;
  run.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  run.waitForFinished(30000);
  const QString html = QString::fromUtf8(run.readAllStandardOutput());
  static const QRegularExpression word(QStringLiteral(
      R"re(<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>)re"));
  std::vector<Word> words;
  for (auto m = word.globalMatch(html); m.hasNext();) {
    const auto match = m.next();
    const double top = match.captured(1).toDouble();
    words.push_back({top, match.captured(3), match.captured(2).toDouble() - top});
  }
  return words;
}

const Word* Find(const std::vector<Word>& words, const QString& text) {
  for (const Word& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

constexpr double kPointsPerMm = 72.0 / 25.4;

// A print-out into a PDF file of its own, with plain rows ("Cap<i>:" and
// "Val<i>", dump rows "<r>0: 01 0C CD") that a test changes as it needs.
class ReportPrintTest : public ::testing::Test {
 protected:
  // The printer is made with the fixture, after the application.
  static void SetUpTestSuite() { EnsureApplication(); }

  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
      GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    ASSERT_TRUE(dir.isValid());
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Pdf());
    for (int i = 0; i < 13; ++i) {
      captions[static_cast<size_t>(i)] = QStringLiteral("Cap%1:").arg(i);
      values[static_cast<size_t>(i)] = QStringLiteral("Val%1").arg(i);
    }
    for (int r = 0; r < 10; ++r)
      values[static_cast<size_t>(13 + r)] = QString::number(r) + QStringLiteral("0: 01 0C CD");
  }

  QString Pdf() const { return dir.filePath(QStringLiteral("report.pdf")); }
  // Prints with `title` and the rows as they stand: false when printing
  // failed; `words` are those of the first page.
  [[nodiscard]] bool Print(const QString& title, std::vector<Word>& words) {
    const views::ReportPrintTexts texts{title, QStringLiteral("Kelvora"), QStringLiteral("2.3.5"),
                                        QDate(2026, 3, 7), QLocale(QLocale::English)};
    if (!views::PrintReportPage(printer, captions, values, texts)) return false;
    words = Words(Pdf());
    return true;
  }

  QTemporaryDir dir;
  QPrinter printer{QPrinter::HighResolution};
  std::array<QString, views::kPrintedReportRows> captions;
  std::array<QString, views::kPrintedReportRows> values;
};

TEST_F(ReportPrintTest, PrintsTitleRowsDumpAndFooterWhereTheyBelong) {
  std::vector<Word> words;
  ASSERT_TRUE(
      Print(QStringLiteral("TitleLine ") + QStringLiteral("wide ").repeated(40) + QStringLiteral("TitleEnd"),
            words));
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
  fonts.start(QStringLiteral("pdffonts"), {Pdf()});
  fonts.waitForFinished(30000);
  const QString fontList = QString::fromUtf8(fonts.readAllStandardOutput());
  EXPECT_TRUE(fontList.contains(QStringLiteral("Mono"), Qt::CaseInsensitive) ||
              fontList.contains(QStringLiteral("Courier"), Qt::CaseInsensitive))
      << fontList.toStdString();
}

// A value wider than the paper (a long svID, the filter row naming two) is
// printed whole on the lines it needs, at the page's size; the rows after
// it move down and the footer keeps its place.
TEST_F(ReportPrintTest, LongValuesWrapAtThePagesSizeAndPushTheRowsDown) {
  const QString longId =
      QStringLiteral("IED_Bay07/LLN0$MS$MSVCB01_") + QString(100, QLatin1Char('x')) + QStringLiteral("_END");
  const QString utf8Id = QStringLiteral("FND_ÄÖÜ_µ€");
  values[0] = QStringLiteral("ether proto 0x88ba / ") + longId + QStringLiteral(" / ") + utf8Id;
  values[7] = longId;
  std::vector<Word> words;
  ASSERT_TRUE(Print(QStringLiteral("Title"), words));
  const Word* reference = Find(words, QStringLiteral("Val8"));
  const Word* caption7 = Find(words, QStringLiteral("Cap7:"));
  const Word* caption8 = Find(words, QStringLiteral("Cap8:"));
  const Word* caption6 = Find(words, QStringLiteral("Cap6:"));
  ASSERT_NE(reference, nullptr);
  ASSERT_NE(caption6, nullptr);
  ASSERT_NE(caption7, nullptr);
  ASSERT_NE(caption8, nullptr);

  // The ID's lines, read in order from its row on, give the whole ID; each
  // line is as high as a plain 10-point value.
  QString printedId;
  int idLines = 0;
  for (const Word& w : words) {
    if (w.y < caption7->y - 1 || w.y >= caption8->y - 1 || w.text.startsWith(QStringLiteral("Cap"))) continue;
    printedId += w.text;
    ++idLines;
    EXPECT_GE(w.height, reference->height * 0.95) << w.text.toStdString();
  }
  EXPECT_EQ(printedId, longId);
  EXPECT_GE(idLines, 2);
  // The rows after the ID stand below its last line, 7 mm apart again.
  EXPECT_GT(caption8->y - caption7->y, 7 * kPointsPerMm + reference->height);
  EXPECT_NEAR(caption7->y - caption6->y, 7 * kPointsPerMm, 0.5);

  // The filter row holds both IDs whole, the UTF-8 one as its characters.
  QString filterRow;
  for (const Word& w : words)
    if (w.y < caption6->y - 1 && w.y > Find(words, QStringLiteral("Cap0:"))->y - 1 &&
        !w.text.startsWith(QStringLiteral("Cap")))
      filterRow += w.text + QLatin1Char(' ');
  EXPECT_TRUE(filterRow.contains(utf8Id)) << filterRow.toStdString();
  EXPECT_TRUE(filterRow.remove(QLatin1Char(' ')).contains(longId)) << filterRow.toStdString();

  // Every dump row and the footer are still on the page, the footer at 250 mm.
  for (int r = 0; r < 10; ++r)
    EXPECT_NE(Find(words, QString::number(r) + QStringLiteral("0:")), nullptr) << r;
  const Word* title = Find(words, QStringLiteral("Title"));
  const Word* footer = Find(words, QStringLiteral("Kelvora"));
  ASSERT_NE(title, nullptr);
  ASSERT_NE(footer, nullptr);
  EXPECT_NEAR(footer->y - title->y, 240 * kPointsPerMm, 1.5);
}

}  // namespace
}  // namespace kelvora::testing
