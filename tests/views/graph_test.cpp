// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/controls/graph.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <cmath>
#include <limits>
#include <vector>

#include "qt_test_app.h"
#include "views/waveforms_tab.h"

namespace kelvora::views {
namespace {

class GraphTest : public ::testing::Test {
 protected:
  // The application object must exist before any widget is built; the suite-level hook runs before
  // the first fixture, and so before the `graph` member of any test is constructed.
  static void SetUpTestSuite() { testing::EnsureApplication(); }

  // Showing the graph and letting pending events run settles its layout, so `childAt` in `Mouse`
  // finds the child widgets at their final places.
  void SetUp() override {
    graph.resize(600, 400);
    graph.show();
    QApplication::processEvents();
  }

  // Sends a mouse event where the user would point at the graph.
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    // Events go to the child under the point, as a real pointer's would, not to the Graph itself;
    // a failed ASSERT_NE returns from this helper only, and the test goes on.
    QWidget* target = graph.childAt(at);
    ASSERT_NE(target, nullptr);
    // The point is turned into the child's own coordinates, and the global position is derived
    // from that local point so both agree.
    const QPointF local = target->mapFrom(&graph, at);
    QMouseEvent e(type, local, target->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
  }

  // A drag is a press, two moves with the left button held (to the midpoint, then the end), and a
  // release; from (300, 200) to (360, 170) the middle move lands at (330, 185).
  void Drag(QPoint from, QPoint to) {
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }

  // A new Graph for each test, so ranges, colours and track modes set by one test never reach the
  // next.
  Graph graph;
};

TEST_F(GraphTest, PlotsDrawOneDimensionalWaves) {
  const std::vector<double> wave{1.5, -2.0, 3.25};
  // The values become points whose x is their index (0, 1, 2), and plots are numbered from 1, so
  // plot 1, never given a wave, stays empty.
  graph.PlotY(2, wave);
  const QList<QPointF> expected{{0, 1.5}, {1, -2.0}, {2, 3.25}};
  EXPECT_EQ(graph.PlotPoints(2), expected);
  EXPECT_TRUE(graph.PlotPoints(1).isEmpty());

  const std::vector<float> singles{0.5f, 0.25f};
  graph.PlotY(8, singles);
  EXPECT_EQ(graph.PlotPoints(8), (QList<QPointF>{{0, 0.5}, {1, 0.25}}));

  graph.ClearPlot(2);
  EXPECT_TRUE(graph.PlotPoints(2).isEmpty());
}

TEST_F(GraphTest, ValuesThatAreNotNumbersAreLeftOut) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> wave{1.0, nan, std::numeric_limits<double>::infinity(), 4.0};
  graph.PlotY(1, wave);
  // Non-finite values are dropped, but the points that remain keep their own index: 4.0 stays at x
  // = 3, not 2.
  EXPECT_EQ(graph.PlotPoints(1), (QList<QPointF>{{0, 1.0}, {3, 4.0}}));
  graph.AutoScaleNow(Graph::kYAxis);
  EXPECT_TRUE(std::isfinite(graph.Minimum(Graph::kYAxis)));
  EXPECT_LT(graph.Maximum(Graph::kYAxis), 5.0);
}

TEST_F(GraphTest, PlotNumbersOutsideTheGraphAreIgnored) {
  const std::vector<double> wave{1.0};
  // 0, 9 and -1 lie outside plots 1 to 8: the setters leave nothing behind, and the getters give
  // false, an invalid colour and no points.
  for (int bad : {0, 9, -1}) {
    graph.PlotY(bad, wave);
    graph.SetPlotVisible(bad, false);
    graph.SetPlotColor(bad, Qt::red);
    EXPECT_FALSE(graph.PlotVisible(bad));
    EXPECT_FALSE(graph.PlotColor(bad).isValid());
    EXPECT_TRUE(graph.PlotPoints(bad).isEmpty());
  }
  // 3 is not an axis number here, so the range is not stored and Maximum(3) reads 0.0.
  graph.SetMinMax(3, 1.0, 2.0);
  EXPECT_EQ(graph.Maximum(3), 0.0);
}

TEST_F(GraphTest, PlotLookSettingsReadBack) {
  EXPECT_EQ(graph.PlotCount(), 8);
  EXPECT_EQ(graph.PlotName(1), "Plot-1");
  EXPECT_EQ(graph.PlotName(8), "Plot-8");
  EXPECT_EQ(graph.LineStyle(1), Graph::kLineSolid);
  EXPECT_EQ(graph.PointStyle(1), Graph::kPointNone);
  EXPECT_TRUE(graph.PlotVisible(1));

  // The two-colour form sets line and point colours apart; the one-colour form, as plot 2 shows,
  // gives the points the line's colour too.
  graph.SetPlotColor(4, QColor(96, 96, 96), QColor(192, 192, 192));
  graph.SetPlotColor(2, QColor(255, 0, 0));
  EXPECT_EQ(graph.PlotColor(4), QColor(96, 96, 96));
  EXPECT_EQ(graph.PlotPointColor(4), QColor(192, 192, 192));
  EXPECT_EQ(graph.PlotPointColor(2), QColor(255, 0, 0));

  graph.SetLineStyle(3, Graph::kLineNone);
  graph.SetPointStyle(3, Graph::kPointDots);
  graph.SetLineWidth(3, 2);
  EXPECT_EQ(graph.LineStyle(3), Graph::kLineNone);
  EXPECT_EQ(graph.PointStyle(3), Graph::kPointDots);
  EXPECT_EQ(graph.LineWidth(3), 2);
}

TEST_F(GraphTest, AutoScaleOnceFitsVisiblePlots) {
  graph.PlotY(1, std::vector<double>{0, 1, 2, 3, 4});
  graph.PlotY(2, std::vector<double>(10, -1.0));
  graph.PlotY(3, std::vector<double>(50, 1000.0));
  graph.SetPlotVisible(3, false);  // hidden plots do not count

  // Plot 2 is the longest visible wave at 10 points, so x runs 0 to 9; hidden plot 3 would have
  // stretched it to 49.
  graph.AutoScaleNow(Graph::kXAxis);
  EXPECT_DOUBLE_EQ(graph.Minimum(Graph::kXAxis), 0.0);
  EXPECT_DOUBLE_EQ(graph.Maximum(Graph::kXAxis), 9.0);

  // The y range holds -1 to 4 with a margin on each side, but the margin stays under one unit at
  // the top.
  graph.AutoScaleNow(Graph::kYAxis);
  EXPECT_LT(graph.Minimum(Graph::kYAxis), -1.0);
  EXPECT_GT(graph.Maximum(Graph::kYAxis), 4.0);
  EXPECT_LT(graph.Maximum(Graph::kYAxis), 5.0);
  EXPECT_FALSE(graph.AutoScale(Graph::kYAxis));  // scaling once leaves the flag alone
}

TEST_F(GraphTest, FlatOrSinglePointDataStillGivesARange) {
  graph.PlotY(1, std::vector<double>{7.0});
  // A single point at x = 0 with value 7.0 gives zero-width ranges, which are widened around the
  // value on both axes.
  graph.AutoScaleNow(Graph::kXAxis);
  graph.AutoScaleNow(Graph::kYAxis);
  EXPECT_LT(graph.Minimum(Graph::kXAxis), 0.0);
  EXPECT_GT(graph.Maximum(Graph::kXAxis), 0.0);
  EXPECT_LT(graph.Minimum(Graph::kYAxis), 7.0);
  EXPECT_GT(graph.Maximum(Graph::kYAxis), 7.0);
}

TEST_F(GraphTest, AutoScaleFlagFollowsEveryWave) {
  graph.SetMinMax(Graph::kXAxis, 0.0, 3.0);
  // With the flag off, a new wave leaves the set range of 0 to 3.
  graph.PlotY(1, std::vector<double>(20, 1.0));
  EXPECT_DOUBLE_EQ(graph.Maximum(Graph::kXAxis), 3.0);  // flag off: the range stays

  // Switching the flag on rescales at once to the 20 points (0 to 19), and every later wave
  // rescales again: 40 points give 39.
  graph.SetAutoScale(Graph::kXAxis, true);
  EXPECT_DOUBLE_EQ(graph.Maximum(Graph::kXAxis), 19.0);
  graph.PlotY(1, std::vector<double>(40, 1.0));
  EXPECT_DOUBLE_EQ(graph.Maximum(Graph::kXAxis), 39.0);
}

TEST_F(GraphTest, AxisRangeAndCaption) {
  graph.SetMinMax(Graph::kXAxis, 0.0, 49.0);
  EXPECT_DOUBLE_EQ(graph.Minimum(Graph::kXAxis), 0.0);
  EXPECT_DOUBLE_EQ(graph.Maximum(Graph::kXAxis), 49.0);
  graph.SetMinMax(Graph::kXAxis, 5.0, 5.0);  // empty range widened around the value
  EXPECT_LT(graph.Minimum(Graph::kXAxis), 5.0);
  EXPECT_GT(graph.Maximum(Graph::kXAxis), 5.0);

  graph.SetAxisCaption(Graph::kXAxis, QStringLiteral("x * 400 samples; "));
  EXPECT_EQ(graph.AxisCaption(Graph::kXAxis), "x * 400 samples; ");
}

TEST_F(GraphTest, PanDragMovesBothAxesAndKeepsTheSpan) {
  graph.SetTrackMode(Graph::Track::Pan);
  graph.SetMinMax(Graph::kXAxis, 0.0, 100.0);
  graph.SetMinMax(Graph::kYAxis, -10.0, 10.0);
  // Moving 60 px right and 30 px up drags the data with the pointer, so both ranges shift towards
  // lower values while their spans of 100 and 20 stay the same.
  Drag({300, 200}, {360, 170});  // right and up: the data moves with the hand
  EXPECT_LT(graph.Minimum(Graph::kXAxis), 0.0);
  EXPECT_NEAR(graph.Maximum(Graph::kXAxis) - graph.Minimum(Graph::kXAxis), 100.0, 1e-9);
  EXPECT_LT(graph.Minimum(Graph::kYAxis), -10.0);
  EXPECT_NEAR(graph.Maximum(Graph::kYAxis) - graph.Minimum(Graph::kYAxis), 20.0, 1e-9);
}

TEST_F(GraphTest, ZoomDragNarrowsToTheRectangle) {
  graph.SetTrackMode(Graph::Track::ZoomRect);
  graph.SetMinMax(Graph::kXAxis, 0.0, 100.0);
  graph.SetMinMax(Graph::kYAxis, -10.0, 10.0);

  // A drag of one pixel each way counts as a click and leaves the ranges alone.
  Drag({300, 200}, {301, 201});  // a click is not a zoom
  EXPECT_DOUBLE_EQ(graph.Minimum(Graph::kXAxis), 0.0);
  EXPECT_DOUBLE_EQ(graph.Maximum(Graph::kXAxis), 100.0);

  // The rectangle may be dragged in any direction; 100 px of a 600 px wide graph narrows x from a
  // span of 100 to less than 30.
  Drag({350, 250}, {250, 150});  // dragged from bottom right to top left
  EXPECT_GT(graph.Minimum(Graph::kXAxis), 0.0);
  EXPECT_LT(graph.Maximum(Graph::kXAxis), 100.0);
  EXPECT_GT(graph.Minimum(Graph::kYAxis), -10.0);
  EXPECT_LT(graph.Maximum(Graph::kYAxis), 10.0);
  EXPECT_LT(graph.Maximum(Graph::kXAxis) - graph.Minimum(Graph::kXAxis), 30.0);
}

TEST_F(GraphTest, TheInertTrackModeLeavesDraggingAlone) {
  graph.SetTrackMode(Graph::Track::Inert);
  graph.SetMinMax(Graph::kXAxis, 0.0, 100.0);
  Drag({300, 200}, {360, 170});
  EXPECT_DOUBLE_EQ(graph.Minimum(Graph::kXAxis), 0.0);
  EXPECT_DOUBLE_EQ(graph.Maximum(Graph::kXAxis), 100.0);
}

TEST_F(GraphTest, MouseNotifications) {
  int doubleClicks = 0;
  std::vector<Qt::MouseButton> pressed;
  std::vector<QPoint> where;
  // Counters record what the graph reports, so the test can check which button events become
  // presses and which become double clicks.
  QObject::connect(&graph, &Graph::DoubleClicked, [&] { ++doubleClicks; });
  QObject::connect(&graph, &Graph::MouseButtonPressed,
                   [&](Qt::MouseButton b, Qt::KeyboardModifiers, QPoint p) {
                     pressed.push_back(b);
                     where.push_back(p);
                   });
  graph.SetTrackMode(Graph::Track::ZoomRect);
  graph.SetMinMax(Graph::kXAxis, 0.0, 100.0);

  // A quick right pair arrives as press + double click: both are presses.
  Mouse(QEvent::MouseButtonPress, {200, 100}, Qt::RightButton, Qt::RightButton);
  Mouse(QEvent::MouseButtonRelease, {200, 100}, Qt::RightButton, Qt::NoButton);
  Mouse(QEvent::MouseButtonDblClick, {200, 100}, Qt::RightButton, Qt::RightButton);
  Mouse(QEvent::MouseButtonRelease, {200, 100}, Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(pressed, (std::vector<Qt::MouseButton>{Qt::RightButton, Qt::RightButton}));
  EXPECT_EQ(where.front(), QPoint(200, 100));
  EXPECT_EQ(doubleClicks, 0);

  // Only a left double click raises DoubleClicked, and with ZoomRect active the click pair must
  // not change the x range.
  Mouse(QEvent::MouseButtonPress, {200, 100}, Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, {200, 100}, Qt::LeftButton, Qt::NoButton);
  Mouse(QEvent::MouseButtonDblClick, {200, 100}, Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, {200, 100}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(doubleClicks, 1);
  EXPECT_DOUBLE_EQ(graph.Maximum(Graph::kXAxis), 100.0);  // no stray zoom from the clicks
}

// Only exact matches count, so a test colour must appear at full strength in at least one pixel;
// line width 3 is used in the tests below to leave such pixels.
bool HasColour(const QImage& image, QColor colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == colour) return true;
  return false;
}

TEST_F(GraphTest, ControlImageShowsPlotsAndBackground) {
  graph.SetPlotColor(2, QColor(255, 0, 0));
  graph.SetLineWidth(2, 3);
  graph.PlotY(2, std::vector<double>{0, 1, 0, 1, 0});
  graph.AutoScaleNow(Graph::kXAxis);
  graph.AutoScaleNow(Graph::kYAxis);
  // ControlImage has the widget's size and shows plot 2's red line; once the plot is hidden the
  // red is gone.
  QImage picture = graph.ControlImage().toImage();
  EXPECT_EQ(picture.size(), QSize(600, 400));
  EXPECT_TRUE(HasColour(picture, QColor(255, 0, 0)));

  graph.SetPlotVisible(2, false);
  EXPECT_FALSE(HasColour(graph.ControlImage().toImage(), QColor(255, 0, 0)));

  QImage backdrop(10, 10, QImage::Format_RGB32);
  backdrop.fill(QColor(0, 40, 200));
  // A 10x10 background is stretched over the whole picture, so its colour is found at (1, 1); an
  // empty image brings back the white background.
  graph.SetBackgroundImage(backdrop);
  picture = graph.ControlImage().toImage();
  EXPECT_EQ(picture.pixelColor(1, 1), QColor(0, 40, 200));
  graph.SetBackgroundImage(QImage());
  EXPECT_EQ(graph.ControlImage().toImage().pixelColor(1, 1), QColor(Qt::white));
}

// Visibility set again and again (the Waveforms tab sets it for every plot
// on every block) shows the plot as the last call says, in its own look,
// from the first call on.
TEST_F(GraphTest, RepeatedVisibilityShowsAsTheLastCallSays) {
  // Each case lists the visibility calls in order and the state the last call should leave.
  struct Case {
    const char* name;
    std::vector<bool> calls;
    bool shown;
  };
  const Case cases[] = {
      {"shown at first call", {true}, true},
      {"shown twice", {true, true}, true},
      {"hidden twice", {false, false}, false},
      {"hidden twice then shown", {false, false, true}, true},
      {"shown twice then hidden", {true, true, false}, false},
  };
  const QColor line(255, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh graph per case, never shown, so each case starts from default visibility and is
    // drawn only through ControlImage.
    Graph fresh;
    fresh.resize(300, 200);
    fresh.SetPlotColor(2, line);
    fresh.SetLineWidth(2, 3);
    fresh.SetMinMax(Graph::kXAxis, 0.0, 4.0);
    fresh.SetMinMax(Graph::kYAxis, -1.0, 2.0);
    fresh.PlotY(2, std::vector<double>{0, 1, 0, 1, 0});
    for (bool visible : c.calls) fresh.SetPlotVisible(2, visible);
    EXPECT_EQ(fresh.PlotVisible(2), c.shown);
    // Both the flag and the drawn picture must follow the last call, with the line in its own red
    // colour.
    EXPECT_EQ(HasColour(fresh.ControlImage().toImage(), line), c.shown);
  }
}

// What the screen holds of `widget`: the picture last painted, not one
// drawn afresh. A new axis range lays the chart out anew in a later event,
// which paints again: the events are let run until that is done.
QImage OnScreen(QWidget& widget) {
  // A new axis range lays the chart out in a later event, which paints again; several rounds give
  // those chained events time to finish.
  for (int round = 0; round < 5; ++round) QApplication::processEvents();
  // grabWindow takes coordinates within the window, so the widget's origin is mapped into the
  // top-level window first.
  const QPoint at = widget.mapTo(widget.window(), QPoint(0, 0));
  return QGuiApplication::primaryScreen()
      ->grabWindow(widget.window()->winId(), at.x(), at.y(), widget.width(), widget.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// The Waveforms tab yields and then redraws after every wave; the graph
// paints only what is not painted yet, and the screen must show the new
// waves and axes whether the yield painted them or the redraw does, to the
// last bit as the whole graph drawn at once: a part painted alone stretches
// the background picture a little differently at its edges. The graph
// stands where the tab puts it, below the tab strip.
TEST(GraphScreenTest, RedrawLeavesTheScreenShowingTheLatestWaves) {
  // This test builds its own window rather than using the fixture, so it ensures the application
  // itself.
  testing::EnsureApplication();
  QWidget window;
  window.resize(1280, 1024);
  Graph graph(&window);
  // The graph's offset of 53 px puts it below the tab strip, as on the Waveforms tab; the
  // background picture then stretches at those edges.
  graph.setGeometry(0, 53, 1019, 922);
  graph.SetPlotColor(1, QColor(255, 0, 0));
  graph.SetPlotColor(2, QColor(0, 0, 255));
  graph.SetLineWidth(1, 2);
  graph.SetBackgroundImage(WaveformBackground());
  window.show();
  QApplication::processEvents();
  // `yieldFirst` lets events run before Redraw, `height` scales the waves, and `autoScale` fits
  // both axes to them first.
  struct Step {
    const char* name;
    bool yieldFirst;
    double height;
    bool autoScale;
  };
  // The steps run in order on one graph, so each starts from the screen the step before left
  // behind.
  const Step steps[] = {
      {"yield, then redraw", true, 1.0, true},
      {"a new wave in the same axes, yield, then redraw", true, 0.5, false},
      {"redraw before any yield", false, -0.8, false},
      {"rescaled axes, redraw before any yield", false, 40.0, true},
  };
  std::vector<double> first(400), second(400);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    for (size_t r = 0; r < first.size(); ++r) {
      first[r] = step.height * std::sin(static_cast<double>(r) / 12.7);
      second[r] = step.height * std::cos(static_cast<double>(r) / 12.7);
    }
    graph.PlotY(1, first);
    graph.PlotY(2, second);
    if (step.autoScale) {
      graph.AutoScaleNow(Graph::kXAxis);
      graph.AutoScaleNow(Graph::kYAxis);
    }
    // Letting events run here may paint the new waves before Redraw; the screen must end up the
    // same either way.
    if (step.yieldFirst) QApplication::processEvents();
    graph.Redraw();
    const QImage shown = OnScreen(graph);
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(HasColour(shown, QColor(255, 0, 0)));
    // The screen must match a fresh grab of the whole graph pixel for pixel, so a part repainted
    // on its own and stretched differently fails here.
    EXPECT_EQ(shown, graph.grab().toImage().convertToFormat(QImage::Format_RGB32));
  }
}

// A hidden series is given no points: a wave set while the plot is hidden
// shows once it is shown, and the sample dots, switched on later, show the
// same wave.
TEST_F(GraphTest, AWaveGivenWhileHiddenShowsOnceShown) {
  const QColor line(255, 0, 0);
  const QColor dots(0, 160, 0);
  graph.SetPlotColor(2, line, dots);
  graph.SetLineWidth(2, 3);
  graph.SetMinMax(Graph::kXAxis, 0.0, 4.0);
  graph.SetMinMax(Graph::kYAxis, -1.0, 2.0);
  // The wave is stored while hidden (5 points), but the red line must not be drawn.
  graph.SetPlotVisible(2, false);
  graph.PlotY(2, std::vector<double>{0, 1, 0, 1, 0});
  EXPECT_EQ(graph.PlotPoints(2).size(), 5);
  EXPECT_FALSE(HasColour(graph.ControlImage().toImage(), line));

  // Once shown, the line appears, and the green dots do not while the point style is still at its
  // default.
  graph.SetPlotVisible(2, true);
  QImage picture = graph.ControlImage().toImage();
  EXPECT_TRUE(HasColour(picture, line));
  EXPECT_FALSE(HasColour(picture, dots));

  // With no line and dot points, only the green dots show, drawn from the same 5 points given
  // while hidden.
  graph.SetLineStyle(2, Graph::kLineNone);
  graph.SetPointStyle(2, Graph::kPointDots);
  picture = graph.ControlImage().toImage();
  EXPECT_FALSE(HasColour(picture, line));
  EXPECT_TRUE(HasColour(picture, dots));
  EXPECT_EQ(graph.PlotPoints(2).size(), 5);
}

}  // namespace
}  // namespace kelvora::views
