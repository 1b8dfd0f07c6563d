// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/main_window_fixture.h"
#include "views/controls/toggle_button.h"
#include "views/phasor_tab.h"
#include "views/values_tab.h"

namespace kelvora::testing {
namespace {

class LayoutTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Store(QStringLiteral("MainActiveTab"), QStringLiteral("2"));
    // A screen that holds every window size these tests ask for.
    Start(QSize(1920, 1200));
  }
  // Gives the window the outer size w x h, frame included.
  void ResizeTo(int w, int h) {
    window->showNormal();
    QApplication::processEvents();
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    window->resize(w - frame.width(), h - frame.height());
    QApplication::processEvents();
    window->LayoutMainForm();
    QApplication::processEvents();
  }
  QRect Geometry(const QString& name) { return Find<QWidget>(name)->geometry(); }
};

TEST_F(LayoutTest, ReferenceSizePutsTheValueDisplaysAtTheirDesignPlaces) {
  ResizeTo(1024, 768);
  EXPECT_DOUBLE_EQ(window->ScaleX(), 1.0);
  EXPECT_DOUBLE_EQ(window->ScaleY(), 1.0);
  EXPECT_EQ(Geometry(QStringLiteral("Label5(0)")), QRect(80, 120, 273, 65));
  EXPECT_EQ(Geometry(QStringLiteral("Label5(7)")), QRect(432, 472, 273, 65));
  EXPECT_DOUBLE_EQ(Find<QLabel>(QStringLiteral("Label5(0)"))->font().pointSizeF(), 36.0);
  // RUN one column gap right of the right column, level with row two.
  EXPECT_EQ(Geometry(QStringLiteral("CWButton4")).topLeft(), QPoint(784, 232));
  EXPECT_EQ(Geometry(QStringLiteral("Shape12(0)")).topLeft(), QPoint(776, 224));
  EXPECT_EQ(Geometry(QStringLiteral("Option3(0)")).left(), 784);
  EXPECT_EQ(Geometry(QStringLiteral("Check5")).left(), 872);
  // The logo in the bottom right corner.
  EXPECT_EQ(window->Values()->Logo()->geometry().topLeft(), QPoint(1024 - 154 - 33, 768 - 33 - 83));
  EXPECT_TRUE(window->Tabs()->isVisible());
  EXPECT_EQ(window->Tabs()->Selected(), mainwindow::kTabValues);
}

TEST_F(LayoutTest, ALargerWindowScalesTheDisplaysOnly) {
  ResizeTo(1536, 1152);
  EXPECT_DOUBLE_EQ(window->ScaleX(), 1.5);
  EXPECT_DOUBLE_EQ(window->ScaleY(), 1.5);
  // Wider in proportion; taller only up to the caption of the row below
  // (1260 twips), the font in proportion to the box.
  EXPECT_EQ(Geometry(QStringLiteral("Label5(0)")), QRect(120, 120, 410, 84));
  EXPECT_EQ(Geometry(QStringLiteral("Label5(4)")).left(), 648);
  EXPECT_DOUBLE_EQ(Find<QLabel>(QStringLiteral("Label5(0)"))->font().pointSizeF(), 36.0 * 1260 / 975);
  // No display covers the caption below it.
  for (int i : {0, 1, 2, 4, 5, 6}) {
    EXPECT_LT(Geometry(QStringLiteral("Label5(%1)").arg(i)).bottom(),
              Geometry(QStringLiteral("Label6(%1)").arg(i + 1)).top())
        << i;
  }
  // Captions keep their tops; the Setup controls keep their design places.
  EXPECT_EQ(Geometry(QStringLiteral("Label6(0)")).top(), 96);
  EXPECT_EQ(Geometry(QStringLiteral("Text1(12)")), QRect(208, 194, 213, 19));

  // A second pass at the same size moves nothing.
  const QRect before = Geometry(QStringLiteral("CWButton4"));
  window->LayoutMainForm();
  EXPECT_EQ(Geometry(QStringLiteral("CWButton4")), before);
}

TEST_F(LayoutTest, TheWindowNeverGetsSmallerThanTheReferenceSize) {
  ResizeTo(900, 700);
  EXPECT_GE(window->frameGeometry().width(), 1024);
  EXPECT_GE(window->frameGeometry().height(), 768);
  EXPECT_DOUBLE_EQ(window->ScaleX(), 1.0);
  EXPECT_DOUBLE_EQ(window->ScaleY(), 1.0);
  EXPECT_EQ(Geometry(QStringLiteral("Label5(4)")).left(), 432);
}

// A panel takes part of a 1024 x 768 screen: the window keeps within what is
// left, however it is dragged, and the layout fits that.
class LayoutWorkAreaTest : public MainWindowTest {};

TEST_F(LayoutWorkAreaTest, TheWindowIsNeverLargerThanTheWorkArea) {
  for (const QSize area : {QSize(1024, 738), QSize(1000, 768), QSize(1024, 768)}) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(area.width()).arg(area.height()).toStdString());
    mainwindow::MainWindowOptions options;
    options.screenSize = [] { return QSize(1024, 768); };
    options.workArea = [area] { return area; };
    window = std::make_unique<mainwindow::MainWindow>(
        mainwindow::MainWindowParts{settings, scaling, dialogs, printers, device, &state}, options);
    ASSERT_TRUE(window->Load());
    for (const QSize asked : {QSize(600, 400), QSize(1024, 768)}) {
      window->showNormal();
      QApplication::processEvents();
      window->resize(asked);
      QApplication::processEvents();
      window->LayoutMainForm();
      const QSize outer = window->frameGeometry().size();
      EXPECT_LE(outer.width(), area.width());
      EXPECT_LE(outer.height(), area.height());
      EXPECT_EQ(outer, area)
          << "never smaller than 1024 x 768 where there is room, never larger than the room";
      // The layout scales to the window it has.
      EXPECT_DOUBLE_EQ(window->ScaleX(), outer.width() / 1024.0);
      EXPECT_DOUBLE_EQ(window->ScaleY(), outer.height() / 768.0);
      EXPECT_EQ(window->Tabs()->size(), outer);
    }
    state.modes.Exiting = true;
    window->close();
    window.reset();
    state.modes.Exiting = false;
  }
}

TEST_F(LayoutTest, ThePhasorFrameFollowsTheWindowAndTheDiagramStaysSquare) {
  // Pixels for a window of w x h: the frame 0.85 W x 0.7 H at its design
  // place, the diagram (the picture less its captions' band) a square of 0.8 of the frame's height inset by
  // 0.05 of it, the table column one inset right of it, the RUN button right-aligned with the table and level
  // with the first stream option.
  struct Case {
    int w, h;
    QSize frame;
    QRect diagram;
    int column, gridTop, scaleTop;
    QPoint run, ring;
  };
  for (const Case& c :
       {Case{1024, 768, {870, 538}, {27, 27, 430, 430}, 484, 52, 236, {788, 352}, {780, 344}},
        Case{1536, 1152, {1306, 806}, {40, 40, 645, 645}, 726, 66, 250, {1030, 352}, {1022, 344}}}) {
    SCOPED_TRACE(c.w);
    ResizeTo(c.w, c.h);
    EXPECT_EQ(Geometry(QStringLiteral("Frame2")), QRect(QPoint(88, 80), c.frame));
    // The picture is the diagram's square with the full-scale captions' band
    // below it.
    const auto* picture = Find<views::PhasorPicture>(QStringLiteral("phasordiagram"));
    EXPECT_EQ(Geometry(QStringLiteral("phasordiagram")), c.diagram.adjusted(0, 0, 0, picture->CaptionBand()));
    EXPECT_EQ(Geometry(QStringLiteral("Label15")).topLeft(), QPoint(c.column, c.diagram.top()));
    EXPECT_EQ(Geometry(QStringLiteral("Grid1")).topLeft(), QPoint(c.column, c.gridTop));
    EXPECT_EQ(Geometry(QStringLiteral("Frame3")).topLeft(), QPoint(c.column, c.scaleTop));
    // The stream selection keeps its tops and moves to the table's left edge.
    EXPECT_EQ(Geometry(QStringLiteral("Label17")).topLeft(), QPoint(c.column, 336));
    EXPECT_EQ(Geometry(QStringLiteral("Option3(4)")).topLeft(), QPoint(c.column, 352));
    EXPECT_EQ(Geometry(QStringLiteral("Option3(5)")).topLeft(), QPoint(c.column, 376));
    EXPECT_EQ(Geometry(QStringLiteral("CWButton2")).topLeft(), c.run);
    EXPECT_NEAR(Geometry(QStringLiteral("CWButton2")).right(), Geometry(QStringLiteral("Grid1")).right(), 1);
    EXPECT_EQ(Geometry(QStringLiteral("Shape12(1)")).topLeft(), c.ring);
    // The empty grid is drawn again at the diagram's new size.
    EXPECT_EQ(picture->Image().size(), picture->size());
  }
}

}  // namespace
}  // namespace kelvora::testing
