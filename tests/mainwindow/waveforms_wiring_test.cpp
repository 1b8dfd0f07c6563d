// SPDX-License-Identifier: GPL-3.0-or-later
// The Waveforms tab inside the main window, driven through the fake capture
// device with simulator frames: a RUN draws each block on the graph, the
// first block scaled to the data and later ones in the user's view, and a
// tab change ends the run.

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "mainwindow/main_window_fixture.h"
#include "mainwindow/timed_message_box.h"
#include "svsim/frame_builder.h"
#include "views/controls/graph.h"
#include "views/controls/toggle_button.h"
#include "views/waveforms_tab.h"

namespace kelvora::testing {
namespace {

using mainwindow::kTabSetup;
using mainwindow::kTabWaveforms;

// Drives the Waveforms tab through the fake capture device. The settings stored before Start make
// the window open on this tab, filter for the simulator's svID and leave channel C unticked, so
// every test begins from that known state.
class WaveformsWiringTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    device.adapterList = {{QStringLiteral("lo"), QStringLiteral("Loopback"), true}};
    // This matches the svId that Stream() sets, so delivered frames belong to the filtered stream.
    Store(QStringLiteral("FilterContentString"), QStringLiteral("KelvoraMU0101"));
    // The tab number stored here is what makes StartUpShowsTheTabWithTheStoredChannelBoxes find
    // Waveforms selected after Start.
    Store(QStringLiteral("MainActiveTab"), QStringLiteral("4"));
    Store(QStringLiteral("Internal Delay"), QStringLiteral("0"));
    // Channel C off is why plot 3 stays hidden and empty in RunDrawsEveryBlockOnTheGraph and why
    // clicking Check2(2) later stores "1".
    Store(QStringLiteral("Sensor C enabled"), QStringLiteral("0"));
  }

  views::Graph* Graph() { return Find<views::Graph>(QStringLiteral("CWGraph1")); }
  views::ToggleButton* Run() { return Find<views::ToggleButton>(QStringLiteral("CWButton1")); }

  // Three phase currents at currentRms and a zero fourth, with voltages of 11000 on three phases.
  // With the default 250, plot 1 peaks near 250·√2 ≈ 353.6 and plot 5 near 11·√2 ≈ 15.56
  // (kilovolts).
  static svsim::StreamGenerator Stream(double currentRms = 250) {
    svsim::StreamConfig config;
    config.svId = "KelvoraMU0101";
    svsim::PhaseSet set;
    set.currentRms = {currentRms, currentRms, currentRms, 0};
    set.voltageRms = {11000, 11000, 11000, 0};
    return svsim::StreamGenerator(config, set);
  }

  // A first block of a run is preceded by one leading frame that must be accepted (lengthFrame
  // true); re-armed blocks are not. Then up to SamplesPerBlock frames follow, stopping at the
  // first frame the device refuses.
  void DeliverBlock(svsim::StreamGenerator& gen, bool lengthFrame) {
    if (lengthFrame) {
      ASSERT_TRUE(device.Deliver(gen.Next()));
    }
    for (int i = 0; i < state.SamplesPerBlock; ++i) {
      if (!device.Deliver(gen.Next())) break;
    }
  }

  // Largest absolute y, or 0 for an empty list; a sine of RMS r peaks at r·√2.
  static double Peak(const QList<QPointF>& points) {
    double peak = 0;
    for (const QPointF& p : points) peak = std::max(peak, std::abs(p.y()));
    return peak;
  }
};

TEST_F(WaveformsWiringTest, StartUpShowsTheTabWithTheStoredChannelBoxes) {
  Start();
  ASSERT_EQ(SelectedTab(), kTabWaveforms);
  EXPECT_TRUE(Graph()->isVisible());
  EXPECT_TRUE(Find<QWidget>(QStringLiteral("Frame1"))->isVisible());
  EXPECT_TRUE(Find<QWidget>(QStringLiteral("Picture1(0)"))->isVisible());
  EXPECT_TRUE(Find<QRadioButton>(QStringLiteral("Option3(2)"))->isVisible());
  EXPECT_TRUE(Find<QRadioButton>(QStringLiteral("Option3(2)"))->isChecked());
  EXPECT_EQ(Find<QRadioButton>(QStringLiteral("Option3(2)"))->text(), QStringLiteral("KelvoraMU0101"));
  EXPECT_FALSE(Find<QRadioButton>(QStringLiteral("Option3(3)"))->isVisible()) << "no second ID";
  EXPECT_TRUE(Find<QRadioButton>(QStringLiteral("sevOption1(0)"))->isChecked());
  EXPECT_EQ(Graph()->TrackMode(), views::Graph::Track::Pan);
  EXPECT_FALSE(Find<QCheckBox>(QStringLiteral("Check2(2)"))->isChecked());
  EXPECT_TRUE(Find<QCheckBox>(QStringLiteral("Check2(3)"))->isChecked());
  // Each of the eight boxes carries its channel's stored data name, and no plot is shown until a
  // block arrives.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Find<QCheckBox>(QStringLiteral("Check2(%1)").arg(i))->text(),
              settings.DataName[static_cast<size_t>(i)]);
    EXPECT_FALSE(Graph()->PlotVisible(i + 1)) << "nothing shown before a block";
  }
  // The graph fills the tab up to the side panel; both equally high.
  QWidget* panel = Find<QWidget>(QStringLiteral("Frame1"));
  EXPECT_EQ(Graph()->x(), 0);
  EXPECT_EQ(Graph()->height(), panel->height());
  EXPECT_EQ(Graph()->y(), panel->y());
  EXPECT_LT(Graph()->geometry().right(), panel->x());
  // The gap right of the side panel is its parent's width minus the panel's right edge minus one:
  // 300 twips at 15 twips per pixel gives 20.
  EXPECT_EQ(panel->parentWidget()->width() - panel->geometry().right() - 1, 20) << "300 twips";
}

TEST_F(WaveformsWiringTest, RunDrawsEveryBlockOnTheGraph) {
  Start();
  ASSERT_EQ(SelectedTab(), kTabWaveforms);
  svsim::StreamGenerator gen = Stream();
  Run()->click();
  ASSERT_TRUE(device.IsRunning());
  DeliverBlock(gen, true);
  // The device stops by itself once the block is complete, which also ends DeliverBlock's loop.
  ASSERT_FALSE(device.IsRunning()) << "a complete block stops the capture";

  // Plot k shows channel k - 1 of the block, each ticked channel a sine of
  // its RMS (amperes and kilovolts).
  for (int i = 0; i < 8; ++i) {
    const QList<QPointF> points = Graph()->PlotPoints(i + 1);
    // Index 2 is channel C, unticked in SetUp, so its plot stays hidden and empty.
    if (i == 2) {
      EXPECT_FALSE(Graph()->PlotVisible(3));
      EXPECT_TRUE(points.isEmpty());
      continue;
    }
    EXPECT_TRUE(Graph()->PlotVisible(i + 1)) << i;
    // One point per sample row: 400 rows, matching X running 0 to 399 below.
    ASSERT_EQ(points.size(), 400) << i;
    for (int r = 0; r < 400; ++r)
      ASSERT_EQ(points[r].y(), state.streams[0].Signals[static_cast<size_t>(r)][static_cast<size_t>(i)])
          << i << " " << r;
  }
  EXPECT_NEAR(Peak(Graph()->PlotPoints(1)), 250 * std::numbers::sqrt2, 1.0);
  EXPECT_NEAR(Peak(Graph()->PlotPoints(5)), 11 * std::numbers::sqrt2, 0.01);
  // Plot 4 is the fourth current, sent with RMS 0.
  EXPECT_NEAR(Peak(Graph()->PlotPoints(4)), 0.0, 0.01);
  // The first block is fitted to the axes.
  EXPECT_DOUBLE_EQ(Graph()->Minimum(views::Graph::kXAxis), 0.0);
  EXPECT_DOUBLE_EQ(Graph()->Maximum(views::Graph::kXAxis), 399.0);
  EXPECT_GE(Graph()->Maximum(views::Graph::kYAxis), 250 * std::numbers::sqrt2);

  // The re-arm timer starts the next block; it keeps the user's view. The
  // stream now carries 100 A.
  ASSERT_TRUE(WaitFor([&] { return device.IsRunning(); }));
  // The user's zoom of 100 to 200 must survive the next block, unlike the first block's fit.
  Graph()->SetMinMax(views::Graph::kXAxis, 100, 200);
  svsim::StreamGenerator lower = Stream(100);
  // No leading frame here: the run already received one with the first block.
  DeliverBlock(lower, false);
  ASSERT_FALSE(device.IsRunning());
  EXPECT_EQ(state.streams[0].BlockCount, 2);
  EXPECT_NEAR(Peak(Graph()->PlotPoints(1)), 100 * std::numbers::sqrt2, 1.0) << "the second block's samples";
  EXPECT_DOUBLE_EQ(Graph()->Minimum(views::Graph::kXAxis), 100.0);
  EXPECT_DOUBLE_EQ(Graph()->Maximum(views::Graph::kXAxis), 200.0);

  // STOP: idle, the graph keeps the last block.
  ASSERT_TRUE(WaitFor([&] { return device.IsRunning(); }));
  ASSERT_TRUE(WaitFor([&] { return Run()->isEnabled(); }));
  Run()->click();
  EXPECT_FALSE(device.IsRunning());
  EXPECT_FALSE(state.modes.WaveformsMode);
  EXPECT_TRUE(Find<QPushButton>(QStringLiteral("Command1"))->isEnabled());
  EXPECT_EQ(Graph()->PlotPoints(1).size(), 400);
}

TEST_F(WaveformsWiringTest, TabChangeEndsTheRun) {
  Start();
  Run()->click();
  ASSERT_TRUE(device.IsRunning());
  // Print is disabled while a run is active; the tab change must enable it again.
  ASSERT_FALSE(Find<QPushButton>(QStringLiteral("Command1"))->isEnabled());
  window->Tabs()->Select(kTabSetup);
  EXPECT_FALSE(device.IsRunning());
  EXPECT_FALSE(state.modes.WaveformsMode);
  EXPECT_FALSE(Run()->Value());
  EXPECT_TRUE(Find<QPushButton>(QStringLiteral("Command1"))->isEnabled());
  EXPECT_FALSE(Graph()->isVisible());
  EXPECT_FALSE(Find<QWidget>(QStringLiteral("Frame1"))->isVisible());
}

// No frames are delivered. The poll clicks the TimedMessageBox's button as soon as it becomes the
// active modal widget, so the watchdog's message cannot block the test; its title is recorded as
// proof that it appeared.
TEST_F(WaveformsWiringTest, TheWatchdogEndsARunWithoutFrames) {
  Start();
  QString title;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<mainwindow::TimedMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    title = box->windowTitle();
    box->Button()->click();
  });
  poll.start();
  Run()->click();
  // The generous 20 seconds bounds the watchdog's wait plus the box's display.
  ASSERT_TRUE(WaitFor([&] { return !title.isEmpty(); }, 20000));
  EXPECT_FALSE(state.modes.WaveformsMode);
  EXPECT_FALSE(device.IsRunning());
  EXPECT_FALSE(Run()->Value());
  // Switched off, the button ran its STOP handling: Print is usable again.
  EXPECT_TRUE(Find<QPushButton>(QStringLiteral("Command1"))->isEnabled());
  EXPECT_FALSE(Find<QWidget>(QStringLiteral("Shape12(2)"))->isVisible());
  ASSERT_TRUE(WaitFor([&] { return Run()->isEnabled(); }, 10000));
}

// With no number pattern chosen (a stored "Unit Resolution" of -1) the
// channel boxes still act at once: the plot goes and comes with its box.
TEST_F(WaveformsWiringTest, ABoxHidesAndShowsItsPlotAtOnceAlsoWithoutANumberFormat) {
  // A stored -1 leaves scaling.ValueFormat empty, as the next assert checks.
  Store(QStringLiteral("Unit Resolution"), QStringLiteral("-1"));
  Start();
  ASSERT_TRUE(scaling.ValueFormat.isEmpty());
  svsim::StreamGenerator gen = Stream();
  Run()->click();
  DeliverBlock(gen, true);
  ASSERT_FALSE(device.IsRunning());
  ASSERT_TRUE(Graph()->PlotVisible(1));
  ASSERT_EQ(Graph()->PlotPoints(1).size(), 400);

  // Check2(0) is channel 0, drawn as plot 1. Unticking empties the plot, and ticking it again
  // redraws the same block's 400 samples.
  auto* box = Find<QCheckBox>(QStringLiteral("Check2(0)"));
  box->click();
  EXPECT_FALSE(Graph()->PlotVisible(1));
  EXPECT_TRUE(Graph()->PlotPoints(1).isEmpty());
  box->click();
  EXPECT_TRUE(Graph()->PlotVisible(1));
  EXPECT_EQ(Graph()->PlotPoints(1).size(), 400);
  EXPECT_NEAR(Peak(Graph()->PlotPoints(1)), 250 * std::numbers::sqrt2, 1.0) << "the block's own samples";
}

TEST_F(WaveformsWiringTest, ChannelBoxIsSavedAsItsSensorSetting) {
  Start();
  // Box index 5 maps to Sensor F, which starts ticked, so one click stores "0"; channel C starts
  // off, so clicking Check2(2) stores "1".
  Find<QCheckBox>(QStringLiteral("Check2(5)"))->click();
  EXPECT_EQ(Stored(QStringLiteral("Sensor F enabled")), QStringLiteral("0"));
  Find<QCheckBox>(QStringLiteral("Check2(2)"))->click();
  EXPECT_EQ(Stored(QStringLiteral("Sensor C enabled")), QStringLiteral("1"));
}

TEST_F(WaveformsWiringTest, PrintGoesToTheChosenPrinterAndCopyToTheClipboard) {
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  const QString pdf = out.filePath(QStringLiteral("waves.pdf"));
  QString printerName;
  // The fixture reroutes printing into this PDF and records which printer name was chosen.
  PrintToPdf(pdf, printerName);
  Start();
  svsim::StreamGenerator gen = Stream();
  Run()->click();
  DeliverBlock(gen, true);
  ASSERT_TRUE(WaitFor([&] { return Run()->isEnabled(); }));
  // STOP is needed first because Print stays disabled during a run.
  Run()->click();  // STOP: Print is usable again
  auto* print = Find<QPushButton>(QStringLiteral("Command1"));
  ASSERT_TRUE(print->isEnabled());
  print->click();
  EXPECT_EQ(printerName, QStringLiteral("Beta"));  // the Setup list's choice
  EXPECT_TRUE(QFile::exists(pdf));

  QGuiApplication::clipboard()->clear();
  // A right-click on Print copies the graph as an image to the clipboard and reports Success.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), print->mapToGlobal(QPointF(5, 5)),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(print, &press);
  EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
  ASSERT_FALSE(dialogs.messages.empty());
  EXPECT_EQ(dialogs.messages.back().title, QStringLiteral("Success"));
}

TEST_F(WaveformsWiringTest, WithoutPrinterPrintIsDisabled) {
  // With an empty printer list, Print is disabled from Start on.
  printers.names.clear();
  Start();
  EXPECT_FALSE(Find<QPushButton>(QStringLiteral("Command1"))->isEnabled());
}

}  // namespace
}  // namespace kelvora::testing
