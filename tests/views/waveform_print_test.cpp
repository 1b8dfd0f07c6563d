// SPDX-License-Identifier: GPL-3.0-or-later
// The waveform page, printed to PDF and read back with pdftotext: its texts,
// the legend of the ticked channels, and the graph's background after a
// print-out, a refused one and a failed one.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDate>
#include <QFile>
#include <QLocale>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <cmath>
#include <memory>
#include <numbers>

#include "capture/capture_engine.h"
#include "capture/capture_test_support.h"
#include "capture/fake_capture.h"
#include "qt_test_app.h"
#include "views/controls/fit_text.h"
#include "views/controls/graph.h"
#include "views/waveforms_tab.h"
#include "waveforms_tab_fixture.h"

namespace kelvora::views {
namespace {

struct Word {
  QString text;
  double x = 0;  // points from the page's left edge
  double y = 0;  // points from the page's top edge
};

constexpr double kPointsPerMm = 72.0 / 25.4;

class WaveformPrintTest : public WaveformsTabFixture {
 protected:
  static void SetUpTestSuite() {
    testing::EnsureApplication();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  static void TearDownTestSuite() { QLocale::setDefault(QLocale::system()); }

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    state.SamplesPerBlock = 400;
    state.ResizeBlocks(400);
    state.streams[0].FilterContentString = "MU01";
    settings.Filterstring = QStringLiteral("ether proto 0x88ba");
    scaling.ValueFormat = QStringLiteral("0.00");
    MakeEngine();
    MakeTab();
    const std::array<const char*, 8> names{"IA", "IB", "IC", "IN", "UA", "UB", "WidestOfAllEight", "UN"};
    for (int i = 0; i < 8; ++i)
      tab->ChannelBox(i)->setText(QString::fromLatin1(names[static_cast<size_t>(i)]));
    for (size_t r = 0; r < state.streams[0].Signals.size(); ++r)
      for (size_t i = 0; i < 8; ++i)
        state.streams[0].Signals[r][i] =
            100.0 * std::sin(2.0 * std::numbers::pi * static_cast<double>(r) / 80.0 + i);
  }

  QString PdfPath() const { return dir.filePath(QStringLiteral("page.pdf")); }

  void Print(const QString& path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    tab->PrintWaveforms(printer);
  }

  // The page's words with their top left corners, as pdftotext reads them.
  std::vector<Word> Words() const {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), PdfPath(), QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(20000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    std::vector<Word> words;
    static const QRegularExpression re(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
      const auto m = it.next();
      words.push_back({m.captured(3).replace(QStringLiteral("&quot;"), QStringLiteral("\"")),
                       m.captured(1).toDouble(), m.captured(2).toDouble()});
    }
    return words;
  }

  static const Word* FindWord(const std::vector<Word>& words, const QString& text) {
    for (const Word& w : words)
      if (w.text == text) return &w;
    return nullptr;
  }

  bool GradientBehindGraph() const { return tab->WaveGraph()->BackgroundImage() == WaveformBackground(); }

  QTemporaryDir dir;
};

TEST_F(WaveformPrintTest, PageShowsTitleFilterSamplesLegendAndProductLine) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  for (int i : {1, 2, 3, 5, 6}) tab->ChannelBox(i)->setChecked(false);
  tab->ShowWaveforms(engine->control.CurrentBlock(shared::kShownStream), capture::ScaleMode::Auto);
  tab->WaveGraph()->SetMinMax(Graph::kXAxis, 150, 250);  // the user's zoom
  Print(PdfPath());
  ASSERT_TRUE(QFile::exists(PdfPath()));
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(GradientBehindGraph());

  const std::vector<Word> words = Words();
  ASSERT_FALSE(words.empty());
  const auto at = [&](const char* text) {
    const Word* w = FindWord(words, QString::fromLatin1(text));
    EXPECT_NE(w, nullptr) << text;
    return w ? *w : Word{};
  };
  const Word title = at("Print-out");
  const Word filter = at("Filter:\"ether");
  at("0x88ba/MU01\"");
  at("dated");
  EXPECT_NE(FindWord(words, QLocale().toString(QDate::currentDate(), QStringLiteral("dd.MMM.yyyy"))),
            nullptr);
  const Word samples = at("samples:");
  EXPECT_NE(FindWord(words, QStringLiteral("100")), nullptr) << "the zoomed range";
  const Word legend = at("Legend:");
  const Word product = at("Kelvora");
  at("9.9");

  // Relative positions in millimetres; the printable area's origin drops out.
  const auto mmX = [&](const Word& w) { return (w.x - title.x) / kPointsPerMm + 15; };
  const auto mmY = [&](const Word& w) { return (w.y - title.y) / kPointsPerMm + 10; };
  EXPECT_NEAR(mmX(filter), 15, 0.5);
  EXPECT_GT(mmY(filter), 12);
  EXPECT_NEAR(mmX(legend), 205, 0.5);
  EXPECT_NEAR(mmY(samples), 30, 1.5);
  EXPECT_NEAR(mmY(legend), 38, 1.5);
  EXPECT_NEAR(mmY(product), 180, 1.5);

  // Three ticked channels: three rows 8 mm apart, in channel order; the
  // hyphens of every row start at one x, right of the widest name of all.
  const Word ia = at("IA");
  const Word ua = at("UA");
  const Word un = at("UN");
  EXPECT_EQ(FindWord(words, QStringLiteral("WidestOfAllEight")), nullptr) << "not ticked";
  EXPECT_EQ(FindWord(words, QStringLiteral("IB")), nullptr);
  EXPECT_NEAR(mmY(ia), 46, 1.5);
  EXPECT_NEAR(mmY(ua) - mmY(ia), 8, 0.2);
  EXPECT_NEAR(mmY(un) - mmY(ua), 8, 0.2);
  std::vector<Word> hyphens;
  for (const Word& w : words)
    if (w.text == QStringLiteral("------------")) hyphens.push_back(w);
  ASSERT_EQ(hyphens.size(), 3u);
  for (const Word& h : hyphens) EXPECT_NEAR(h.x, hyphens[0].x, 0.01);
  EXPECT_GT(mmX(hyphens[0]), 205 + 30) << "room for the widest name";
}

// Names as long as the name boxes take, in wide letters: the legend shrinks
// so that every name and its line stay inside what the printer prints.
TEST_F(WaveformPrintTest, LongChannelNamesKeepTheLegendInsideThePrintableArea) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  tab->ChannelBox(0)->setText(QStringLiteral("WWWWWWWWWWWWWWWWWWWWW"));
  tab->ShowWaveforms(engine->control.CurrentBlock(shared::kShownStream), capture::ScaleMode::Auto);
  // In a face as wide as Verdana itself (the condensed stand-in would leave
  // room enough): the plain fallback.
  QFont::removeSubstitutions(QStringLiteral("Verdana"));
  Print(PdfPath());
  SubstituteMissingFaces();
  const std::vector<Word> words = Words();
  ASSERT_NE(FindWord(words, QStringLiteral("WWWWWWWWWWWWWWWWWWWWW")), nullptr) << "the name whole";
  // Where the hyphen lines end: xMax of each word is read from the bbox output.
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), PdfPath(), QStringLiteral("-")});
  ASSERT_TRUE(p.waitForFinished(20000));
  const QString html = QString::fromUtf8(p.readAllStandardOutput());
  static const QRegularExpression page(QStringLiteral("<page width=\"([\\d.]+)\""));
  static const QRegularExpression line(QStringLiteral("xMax=\"([\\d.]+)\"[^>]*>------------</word>"));
  const double pageWidth = page.match(html).captured(1).toDouble();
  ASSERT_GT(pageWidth, 800) << "landscape";
  // The printer's printable area on that page, in points.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageOrientation(QPageLayout::Landscape);
  const QRectF printable = printer.pageLayout().paintRect(QPageLayout::Point);
  int lines = 0;
  for (auto it = line.globalMatch(html); it.hasNext(); ++lines)
    EXPECT_LE(it.next().captured(1).toDouble(), printable.right()) << "inside the printable area";
  EXPECT_EQ(lines, 8);
}

TEST_F(WaveformPrintTest, NothingShownRefusesWithAMessage) {
  for (int i = 0; i < 8; ++i) tab->ChannelBox(i)->setChecked(false);
  Print(PdfPath());
  EXPECT_FALSE(QFile::exists(PdfPath()));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Information"));
  EXPECT_EQ(dialogs.messages[0].text,
            QStringLiteral("Nothing to print (no waveform selected or still nothing aquired)."));
  EXPECT_TRUE(GradientBehindGraph());
}

TEST_F(WaveformPrintTest, AFailingPrinterLeavesTheGradientAndSaysNothing) {
  tab->ShowWaveforms(engine->control.CurrentBlock(shared::kShownStream), capture::ScaleMode::Auto);
  Print(dir.filePath(QStringLiteral("no/such/folder/page.pdf")));
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(GradientBehindGraph());
}

}  // namespace
}  // namespace kelvora::views
