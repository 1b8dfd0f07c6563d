// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/trend_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "recorder_test_support.h"
#include "shared/dialogs.h"
#include "views/controls/graph.h"
#include "views/qt_test_app.h"

namespace kelvora::recorder {
namespace {

using views::Graph;

// A text recording as the block writer lays it out: line number, smpCnt and
// the eight channel values, ";" between fields, CR LF after each line.
// value(line, channel) gives the channel values.
std::string RecordText(int lines, const std::function<double(int, int)>& value) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += std::to_string(i) + ';' + std::to_string(i % 4000);
    for (int c = 0; c < 8; ++c) text += ';' + QString::number(value(i, c), 'g', 15).toStdString();
    text += "\r\n";
  }
  return text;
}

void WriteFile(const QString& path, const std::string& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

const QString kName = QStringLiteral("SV record 21.06.2012 10-11-12.txt");

class TrendViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kelvora::testing::EnsureApplication(); }

  void SetUp() override {
    graph.resize(633, 233);
    graph.hide();
    place.DataPath = dir.path();
    place.RecordFileName = kName;
    place.Format = RecordFormat::Txt;
    place.StreamCount = 1;
    place.SamplesPerBlock = 400;
  }

  QString PathOf(const QString& name) const { return QDir(dir.path()).filePath(name); }

  void RightClick() {
    graph.show();
    const QPoint at(300, 100);
    QWidget* target = graph.childAt(at);
    ASSERT_NE(target, nullptr);
    const QPointF local = target->mapFrom(&graph, at);
    QMouseEvent press(QEvent::MouseButtonPress, local, target->mapToGlobal(local), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, local, target->mapToGlobal(local), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
  }

  QTemporaryDir dir;
  Graph graph;
  testing::RecordingDialogs dialogs;
  TrendView view{graph, dialogs};
  RecordingPlace place;
};

TEST(ParseRecordLine, ReadsFieldsThreeToTenAsChannels) {
  struct Case {
    const char* line;
    ChannelRow expected;
  };
  const Case cases[] = {
      {"0;3999;1;2;3;4;5;6;7;8", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"17;5;-0.5;1.5E-05;100.25;0;-3;2.5e+3;0.1;7", {-0.5f, 1.5e-05f, 100.25f, 0, -3, 2500, 0.1f, 7}},
      // a tenth field followed by more text reads up to its own end
      {"1;2;1;2;3;4;5;6;7;8;99", {1, 2, 3, 4, 5, 6, 7, 8}},
      // fields the line lacks read as 0, and text that is no number as 0
      {"1;2;1;2;3", {1, 2, 3, 0, 0, 0, 0, 0}},
      {"1;2", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"garbage", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"1;2;abc; 4;5x;;7;8;9;10", {0, 4, 5, 0, 7, 8, 9, 10}},
  };
  for (const Case& c : cases) {
    ChannelRow row;
    row.fill(-1.0f);
    ParseRecordLine(c.line, row);
    EXPECT_EQ(row, c.expected) << c.line;
  }
  // Values come out in single precision.
  ChannelRow row;
  ParseRecordLine("0;0;0.1;0;0;0;0;0;0;0", row);
  EXPECT_EQ(row[0], 0.1f);
}

// Block b of channel c alternates +v and -v with v = (b + 1) * (c + 1): its
// statistic (the RMS) is v, so each trend point names its block.
double AlternatingBlocks(int line, int channel) {
  const int block = line / 400;
  return ((line % 2) != 0 ? -1.0 : 1.0) * (block + 1) * (channel + 1);
}

TEST_F(TrendViewTest, OnePointPerBlockAndChannel) {
  WriteFile(PathOf(kName), RecordText(20000, AlternatingBlocks));
  view.ShowRecordTrend(place);

  EXPECT_TRUE(graph.isVisible());
  for (int plot = 1; plot <= 8; ++plot) {
    const QList<QPointF> points = graph.PlotPoints(plot);
    ASSERT_EQ(points.size(), 50) << plot;
    for (int b = 0; b < 50; ++b) {
      EXPECT_EQ(points[b].x(), b);
      EXPECT_NEAR(points[b].y(), (b + 1) * plot, 1e-4 * (b + 1) * plot) << plot << ' ' << b;
    }
  }
  EXPECT_DOUBLE_EQ(graph.Minimum(Graph::kXAxis), 0.0);
  EXPECT_DOUBLE_EQ(graph.Maximum(Graph::kXAxis), 49.0);
  EXPECT_EQ(graph.AxisCaption(Graph::kXAxis), "x * 400 samples; ");
  // Y scaled once to the data: the smallest and the largest point inside.
  EXPECT_LE(graph.Minimum(Graph::kYAxis), 1.0);
  EXPECT_GE(graph.Maximum(Graph::kYAxis), 400.0);
  EXPECT_FALSE(graph.AutoScale(Graph::kYAxis));
}

TEST_F(TrendViewTest, AxisRangeFollowsLinesAndBlockSize) {
  struct Case {
    int lines;
    int samplesPerBlock;
    int points;
    double xMin;
    double xMax;
    const char* caption;
  };
  const Case cases[] = {
      {4000, 400, 10, 0.0, 9.0, "x * 400 samples; "}, {4000, 1000, 4, 0.0, 3.0, "x * 1000 samples; "},
      {1000, 400, 3, 0.0, 2.0, "x * 400 samples; "},  // tail block of 200 lines: half full
      {900, 400, 3, 0.0, 1.0, "x * 400 samples; "},   // tail of 100 lines: shown after a double click
      {100, 400, 1, -0.5, 0.5, "x * 400 samples; "},  // one short block: centred on its point
      {4000, 0, 10, 0.0, 9.0, "x * 400 samples; "},   // no block size: the default
  };
  for (const Case& c : cases) {
    WriteFile(PathOf(kName), RecordText(c.lines, [](int, int) { return 1.0; }));
    place.SamplesPerBlock = c.samplesPerBlock;
    view.ShowRecordTrend(place);
    EXPECT_EQ(graph.PlotPoints(1).size(), c.points) << c.lines << '/' << c.samplesPerBlock;
    EXPECT_DOUBLE_EQ(graph.Minimum(Graph::kXAxis), c.xMin) << c.lines << '/' << c.samplesPerBlock;
    EXPECT_DOUBLE_EQ(graph.Maximum(Graph::kXAxis), c.xMax) << c.lines << '/' << c.samplesPerBlock;
    EXPECT_EQ(graph.AxisCaption(Graph::kXAxis), c.caption);
  }
}

// The last, shorter block is summed over its own lines only, never over
// lines left from the block before.
TEST_F(TrendViewTest, TailBlockUsesOnlyItsOwnLines) {
  WriteFile(PathOf(kName), RecordText(500, [](int line, int) { return line < 400 ? 100.0 : 2.0; }));
  view.ShowRecordTrend(place);
  const QList<QPointF> points = graph.PlotPoints(1);
  ASSERT_EQ(points.size(), 2);
  EXPECT_FLOAT_EQ(points[0].y(), 100.0);
  EXPECT_FLOAT_EQ(points[1].y(), 2.0);
}

// Several 4 MB chunks, lines cut at chunk ends, a bare LF, a blank line and
// a last line without its line end.
TEST_F(TrendViewTest, LargeFileReadInChunksKeepsEveryLine) {
  std::string text = RecordText(120000, [](int line, int channel) {
    return 1234.56789012345 * ((line / 400) % 7 + 1) + channel * 0.0;  // long fields
  });
  text += "\n";                          // blank line: not a sample
  text += "120000;0;1;1;1;1;1;1;1;1\n";  // bare LF
  text += "120001;1;1;1;1;1;1;1;1;1";    // no line end at all
  ASSERT_GT(text.size(), 8u << 20);
  WriteFile(PathOf(kName), text);

  const RecordTrend trend = ReadRecordTrend(PathOf(kName), 400);
  EXPECT_FALSE(trend.ReadFailed);
  EXPECT_EQ(trend.Lines, 120002);
  ASSERT_EQ(trend.Blocks.size(), 301u);
  for (size_t b = 0; b < 300; ++b) ASSERT_NEAR(trend.Blocks[b][7], 1234.56789 * (b % 7 + 1), 1e-2) << b;
  EXPECT_FLOAT_EQ(trend.Blocks[300][0], 1.0f);
}

TEST_F(TrendViewTest, LineLongerThanAChunk) {
  std::string text = "0;0;1;2;3;4;5;6;7;8\r\n1;1;1;2;3;4;5;6;7;8";
  text += std::string(5u << 20, 'x');
  text += "\r\n";
  WriteFile(PathOf(kName), text);
  const RecordTrend trend = ReadRecordTrend(PathOf(kName), 2);
  EXPECT_EQ(trend.Lines, 2);
  ASSERT_EQ(trend.Blocks.size(), 1u);
  EXPECT_FLOAT_EQ(trend.Blocks[0][7], 8.0f);
}

// However the file is shared out among threads, every block is summed over
// exactly its own lines: shares begin inside lines, inside blocks, on blank
// lines and bare LFs, and the file may end without a line end.
TEST_F(TrendViewTest, SharesGiveTheSameTrendAsOneReader) {
  std::string text;
  for (int i = 0; i < 3001; ++i) {
    text += std::to_string(i) + ";0";
    for (int c = 0; c < 8; ++c) text += ';' + std::to_string((i * 37 + c * 11) % 101 - 50) + ".25";
    text += i % 13 == 0 ? "\n" : "\r\n";
    if (i % 97 == 0) text += "\r\n";  // blank: not a sample
  }
  text += "3001;0;1;2;3;4;5;6;7;8";  // no line end
  WriteFile(PathOf(kName), text);
  for (const int spb : {1, 7, 400, 5000}) {
    const RecordTrend one = ReadRecordTrendInShares(PathOf(kName), spb, 1);
    ASSERT_EQ(one.Lines, 3002);
    ASSERT_EQ(one.Blocks.size(), static_cast<size_t>((3002 + spb - 1) / spb));
    for (const int shares : {2, 3, 5, 8, 64}) {
      SCOPED_TRACE(std::to_string(spb) + " per block, " + std::to_string(shares) + " shares");
      const RecordTrend shared = ReadRecordTrendInShares(PathOf(kName), spb, shares);
      EXPECT_FALSE(shared.ReadFailed);
      EXPECT_EQ(shared.Lines, one.Lines);
      EXPECT_EQ(shared.Blocks, one.Blocks);
    }
  }
  // Thinned while it is read, in shares: the same points as the whole trend
  // thinned afterwards.
  for (const int spb : {1, 3}) {
    const RecordTrend whole = ReadRecordTrendInShares(PathOf(kName), spb, 1);
    for (const int columns : {1, 10, 333, 1000, 2000}) {
      for (const int shares : {1, 3, 8}) {
        SCOPED_TRACE(std::to_string(spb) + " per block, " + std::to_string(columns) + " columns, " +
                     std::to_string(shares) + " shares");
        const TrendPoints points = ReadTrendPoints(PathOf(kName), spb, columns, shares);
        EXPECT_EQ(points.Lines, 3002);
        for (size_t c = 0; c < 8; ++c) {
          std::vector<float> column;
          for (const ChannelRow& row : whole.Blocks) column.push_back(row[c]);
          ASSERT_EQ(points.Channels[c], ThinnedTrend(column, columns)) << c;
        }
      }
    }
  }
}

// A trend wider than the graph is thinned to two points per pixel column:
// the column's lowest and highest value, in their order; narrower trends
// stay whole.
TEST(ThinnedTrend, KeepsEachColumnsExtremesWithinTwoPointsPerColumn) {
  std::vector<float> values(100003);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>((i * 7919) % 1000) - 500.0f;
  values[54321] = 1e6f;   // a lone peak
  values[99999] = -1e6f;  // and a lone dip near the end
  values[12] = std::numeric_limits<float>::quiet_NaN();
  for (const int columns : {1, 256, 633, 4096}) {
    SCOPED_TRACE(columns);
    const QList<QPointF> points = ThinnedTrend(values, columns);
    ASSERT_LE(points.size(), 2 * columns);
    for (qsizetype i = 1; i < points.size(); ++i) ASSERT_LT(points[i - 1].x(), points[i].x());
    for (const QPointF& p : points) ASSERT_EQ(static_cast<float>(p.y()), values[static_cast<size_t>(p.x())]);
    // Each column's extremes are drawn.
    const size_t n = values.size();
    qsizetype at = 0;
    for (size_t j = 0; j < static_cast<size_t>(columns); ++j) {
      const size_t first = j * n / columns, last = (j + 1) * n / columns;
      float low = std::numeric_limits<float>::infinity(), high = -low;
      for (size_t i = first; i < last; ++i)
        if (std::isfinite(values[i])) low = std::min(low, values[i]), high = std::max(high, values[i]);
      float drawnLow = std::numeric_limits<float>::infinity(), drawnHigh = -drawnLow;
      for (; at < points.size() && points[at].x() < static_cast<double>(last); ++at) {
        drawnLow = std::min(drawnLow, static_cast<float>(points[at].y()));
        drawnHigh = std::max(drawnHigh, static_cast<float>(points[at].y()));
      }
      ASSERT_EQ(drawnLow, low) << j;
      ASSERT_EQ(drawnHigh, high) << j;
    }
  }
  // Short enough: every value, in place.
  const std::vector<float> few{3.0f, -1.0f, 2.0f};
  const QList<QPointF> whole = ThinnedTrend(few, 2);
  EXPECT_EQ(whole, (QList<QPointF>{{0, 3}, {1, -1}, {2, 2}}));
}

// Samplings 1: every line is a point of the trend. The graph gets no more
// points than it has pixels to show them, and a one-sample spike is drawn.
TEST_F(TrendViewTest, ALongTrendIsThinnedToTheGraphsWidth) {
  WriteFile(PathOf(kName), RecordText(40000, [](int line, int channel) {
              if (line == 31234 && channel == 2) return 5000.0;
              return std::sin(line * 0.01) * (channel + 1);
            }));
  place.SamplesPerBlock = 1;
  view.ShowRecordTrend(place);
  ASSERT_TRUE(graph.isVisible());
  const int columns = view.TrendColumns();
  EXPECT_EQ(columns, 633);
  for (int plot = 1; plot <= 8; ++plot) EXPECT_LE(graph.PlotPoints(plot).size(), 2 * columns) << plot;
  const QList<QPointF> spiked = graph.PlotPoints(3);
  EXPECT_TRUE(std::any_of(spiked.begin(), spiked.end(),
                          [](const QPointF& p) { return p.x() == 31234 && p.y() == 5000.0; }));
  EXPECT_DOUBLE_EQ(graph.Maximum(Graph::kXAxis), 39999.0);
  EXPECT_GE(graph.Maximum(Graph::kYAxis), 5000.0);
}

TEST_F(TrendViewTest, EmptyOrMissingRecordingShowsNothing) {
  view.ShowRecordTrend(place);  // missing
  EXPECT_FALSE(graph.isVisible());
  EXPECT_FALSE(QFile::exists(PathOf(kName)));  // reading never leaves a file behind

  WriteFile(PathOf(kName), "");
  view.ShowRecordTrend(place);
  EXPECT_FALSE(graph.isVisible());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(TrendViewTest, TwoStreamsShowStreamOnesFile) {
  place.StreamCount = 2;
  WriteFile(PathOf("1_" + kName), RecordText(800, [](int, int) { return 5.0; }));
  WriteFile(PathOf("2_" + kName), RecordText(1600, [](int, int) { return 9.0; }));
  view.OpenRecordedFile(place);

  EXPECT_TRUE(graph.isVisible());
  const QList<QPointF> points = graph.PlotPoints(3);
  ASSERT_EQ(points.size(), 2);
  EXPECT_FLOAT_EQ(points[1].y(), 5.0);
  EXPECT_DOUBLE_EQ(graph.Maximum(Graph::kXAxis), 1.0);
  EXPECT_FALSE(QFile::exists(PathOf(kName)));
}

TEST_F(TrendViewTest, PlotColoursAndDesignCaption) {
  const QColor expected[8] = {{0, 0, 0},   {255, 0, 0},   {0, 0, 255},   {0, 255, 0},
                              {0, 128, 0}, {255, 0, 255}, {128, 0, 255}, {128, 128, 128}};
  for (int plot = 1; plot <= 8; ++plot) EXPECT_EQ(graph.PlotColor(plot), expected[plot - 1]) << plot;
  EXPECT_EQ(graph.AxisCaption(Graph::kXAxis), "x * 4000 samples");
  EXPECT_EQ(graph.TrackMode(), Graph::Track::Pan);
}

TEST_F(TrendViewTest, OpenRecordedFileByFormat) {
  WriteFile(PathOf(kName), RecordText(400, [](int, int) { return 1.0; }));

  place.Format = RecordFormat::Comtrade;
  view.OpenRecordedFile(place);
  place.Format = RecordFormat::Txt;
  place.RecordFileName = QStringLiteral("SV record dd.mm.yyyy hh-MM-ss.txt (after 'RUN')");
  view.OpenRecordedFile(place);
  place.RecordFileName.clear();
  view.OpenRecordedFile(place);
  EXPECT_FALSE(graph.isVisible());
  EXPECT_TRUE(dialogs.opened.empty());
  EXPECT_TRUE(dialogs.messages.empty());

  place.RecordFileName = kName;
  view.OpenRecordedFile(place);
  EXPECT_TRUE(graph.isVisible());
  EXPECT_TRUE(dialogs.opened.empty());
}

TEST_F(TrendViewTest, WorksheetOpensWithTheShell) {
  place.Format = RecordFormat::Excel;
  place.RecordFileName = QStringLiteral("SV record 21.06.2012 10-11-12.xls");
  place.StreamCount = 2;
  view.OpenRecordedFile(place);
  ASSERT_EQ(dialogs.opened.size(), 1u);
  EXPECT_EQ(dialogs.opened[0],
            QDir::toNativeSeparators(PathOf(QStringLiteral("1_SV record 21.06.2012 10-11-12.xls"))));
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_FALSE(graph.isVisible());

  // Opening was tried and failed: the message names the reason, as far as
  // it is known, and where the file lies.
  dialogs.shellSucceeds = false;
  dialogs.shellFailure = QStringLiteral("no program to open files is installed (xdg-open was not found).");
  place.StreamCount = 1;
  view.OpenRecordedFile(place);
  EXPECT_EQ(dialogs.opened.back(), QDir::toNativeSeparators(PathOf(place.RecordFileName)));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, "Attention");
  EXPECT_EQ(dialogs.messages[0].text,
            "It was not possible to open Excel for viewing the stored data file!"
            "Nevertheless the 'xls' file is stored properly.\r\n"
            "Please install as minimum an 'Excel' file viewer.\r\n\r\n"
            "Reason: no program to open files is installed (xdg-open was not found).\r\n\r\n"
            "The file is stored as:\r\n" +
                QDir::toNativeSeparators(PathOf(place.RecordFileName)));
  EXPECT_EQ(dialogs.messages[0].icon, shared::MessageIcon::Warning);
}

TEST_F(TrendViewTest, RightButtonTogglesZoomAndPan) {
  EXPECT_FALSE(view.Graph2ZoomMode());
  std::vector<Graph::Track> modes;
  for (int i = 0; i < 3; ++i) {
    RightClick();
    modes.push_back(graph.TrackMode());
  }
  EXPECT_EQ(modes,
            (std::vector<Graph::Track>{Graph::Track::ZoomRect, Graph::Track::Pan, Graph::Track::ZoomRect}));
  EXPECT_TRUE(view.Graph2ZoomMode());

  // A tab switch puts the graph back to panning; the next right click zooms.
  graph.SetTrackMode(Graph::Track::Pan);
  EXPECT_FALSE(view.Graph2ZoomMode());
  RightClick();
  EXPECT_EQ(graph.TrackMode(), Graph::Track::ZoomRect);
}

TEST_F(TrendViewTest, LeftButtonDoesNotToggleAndDoubleClickScalesBothAxes) {
  WriteFile(PathOf(kName), RecordText(900, [](int line, int) { return line < 800 ? 1.0 : 50.0; }));
  view.ShowRecordTrend(place);
  ASSERT_DOUBLE_EQ(graph.Maximum(Graph::kXAxis), 1.0);  // the short tail block is off the axis
  graph.SetMinMax(Graph::kYAxis, 0.0, 2.0);

  const QPoint at(300, 100);
  QWidget* target = graph.childAt(at);
  ASSERT_NE(target, nullptr);
  const QPointF local = target->mapFrom(&graph, at);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, local, target->mapToGlobal(local), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
  }
  EXPECT_EQ(graph.TrackMode(), Graph::Track::Pan);
  EXPECT_DOUBLE_EQ(graph.Maximum(Graph::kXAxis), 2.0);
  EXPECT_GE(graph.Maximum(Graph::kYAxis), 50.0);
}

}  // namespace
}  // namespace kelvora::recorder
