// SPDX-License-Identifier: GPL-3.0-or-later
// The Waveforms tab on a real capture engine with a fake device: drawing a
// block, the channel boxes, the graph modes, the sample-point toggle, the
// RUN/STOP toggle and the copy of the graph to the clipboard.

#include "views/waveforms_tab.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <cmath>
#include <memory>
#include <numbers>

#include "capture/capture_engine.h"
#include "capture/capture_test_support.h"
#include "capture/fake_capture.h"
#include "qt_test_app.h"
#include "views/controls/graph.h"
#include "views/controls/toggle_button.h"
#include "waveforms_tab_fixture.h"

namespace kelvora::views {
namespace {

// Each test gets a fresh tab whose stream ID boxes read firstBox and secondBox, and whose save and
// print hooks only count their calls in saves and prints.
class WaveformsTabTest : public WaveformsTabFixture {
 protected:
  // A QApplication must exist before SetUp builds any widget.
  static void SetUpTestSuite() { testing::EnsureApplication(); }

  // Channel i holds a sine of amplitude 100 * (i + 1) over 400 samples, so channel 7 is the
  // largest at 800 and every channel has exactly five periods.
  void SetUp() override {
    state.SamplesPerBlock = 400;
    state.ResizeBlocks(400);
    state.SelectedStream = 1;
    state.streams[0].FilterContentString = "MU01";
    scaling.ValueFormat = QStringLiteral("###,###,##0.0000");
    MakeEngine();
    // The wait the engine's control calls gets a callback that returns at once.
    engine->control.SetWait([](int32_t) {});
    // The engine's adapter list is filled from the fake device, which MakeEngine gave the single
    // loopback adapter.
    engine->control.FillAdapterList();
    page.resize(1280, 900);
    MakeTab(
        StreamIdBoxes{[this] { return firstBox; }, [this] { return secondBox; }}, [this] { ++saves; },
        [this] { ++prints; });
    // Reset after MakeTab, so that a test counts only the saves its own actions cause.
    saves = 0;
    // Channel i: a sine of amplitude 100 * (i + 1), 80 samples a period.
    for (size_t r = 0; r < state.streams[0].Signals.size(); ++r)
      for (int i = 0; i < 8; ++i)
        state.streams[0].Signals[r][static_cast<size_t>(i)] =
            100.0 * (i + 1) * std::sin(2.0 * std::numbers::pi * static_cast<double>(r) / 80.0);
  }

  Graph* G() const { return tab->WaveGraph(); }

  // The events go to the child widget under the graph's centre, with coordinates in that child's
  // own frame. The release reports no button held, as after a real release.
  void PressOnGraph(Qt::MouseButton button) {
    QWidget* target = G()->childAt(G()->width() / 2, G()->height() / 2);
    ASSERT_NE(target, nullptr);
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), button, button, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
  }

  // Only a press is sent. The copy on the right button must follow from the press alone, and
  // without a release the button never emits a click.
  void PressPrint(Qt::MouseButton button) {
    QPushButton* print = tab->PrintButton();
    const QPointF at(print->width() / 2.0, print->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, print->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(print, &press);
  }

  // firstBox and secondBox are what the stream ID boxes return. StreamOptionsReorderTheSlots
  // expects these texts to land in the stream slots.
  QString firstBox = QStringLiteral("MU01");
  QString secondBox = QStringLiteral("MU02");
  int saves = 0;
  int prints = 0;
};

// This test builds its own tab, without hooks and with an empty value format. The tab from SetUp
// is replaced, so the new graph and side panel were never shown.
TEST_F(WaveformsTabTest, StartUpTakesTheStoredBoxesAndHidesEveryPlot) {
  settings.SensorEnabled = {1, 0, 1, 1, 0, 1, 1, 1};
  scaling.ValueFormat.clear();  // as during the start-up
  tab = std::make_unique<WaveformsTab>(&page, scaling, settings, engine->control, dialogs, StreamIdBoxes{},
                                       WaveformsTab::Hooks{{}, {}, {}, {}});
  tab->InitControls();
  for (int i = 0; i < 8; ++i) {
    // A box is ticked exactly when its stored flag is 1. Plots are numbered from 1, so channel i
    // is plot i + 1.
    EXPECT_EQ(tab->ChannelBox(i)->isChecked(), settings.SensorEnabled[static_cast<size_t>(i)] == 1) << i;
    EXPECT_FALSE(G()->PlotVisible(i + 1)) << i;
    EXPECT_TRUE(G()->PlotPoints(i + 1).isEmpty()) << "nothing drawn before a format is known";
    EXPECT_EQ(tab->ChannelBox(i)->palette().color(QPalette::WindowText), WaveformPlotColor(i)) << i;
  }
  EXPECT_EQ(WaveformPlotColor(3), QColor(96, 96, 96));
  EXPECT_EQ(WaveformPointColor(3), QColor(192, 192, 192));
  EXPECT_EQ(WaveformPointColor(5), QColor(255, 0, 255));
  // Plot 8 keeps the name "Plot-8".
  EXPECT_EQ(G()->PlotName(8), QStringLiteral("Plot-8"));
  EXPECT_FALSE(G()->BackgroundImage().isNull());
  EXPECT_TRUE(tab->WaveGraph()->isHidden());
  EXPECT_TRUE(tab->SidePanel()->isHidden());
}

// Channels 1 and 6 are unticked, so their plots must be hidden and empty, while the other six get
// one point per sample.
TEST_F(WaveformsTabTest, ShowWaveformsDrawsTheTickedChannelsColumns) {
  tab->ChannelBox(1)->setChecked(false);
  tab->ChannelBox(6)->setChecked(false);
  tab->ShowWaveforms(engine->control.CurrentBlock(shared::kShownStream), capture::ScaleMode::Auto);
  for (int i = 0; i < 8; ++i) {
    const QList<QPointF> points = G()->PlotPoints(i + 1);
    if (i == 1 || i == 6) {
      EXPECT_FALSE(G()->PlotVisible(i + 1)) << i;
      EXPECT_TRUE(points.isEmpty()) << i;
      continue;
    }
    EXPECT_TRUE(G()->PlotVisible(i + 1)) << i;
    // x is the row index and y is the stored sample unchanged, e.g. row 20 of channel 0 gives 100
    // * sin(pi / 2) = 100.
    ASSERT_EQ(points.size(), 400) << i;
    for (int r : {0, 20, 137, 399}) {
      EXPECT_EQ(points[r].x(), r);
      EXPECT_DOUBLE_EQ(points[r].y(),
                       state.streams[0].Signals[static_cast<size_t>(r)][static_cast<size_t>(i)])
          << i;
    }
  }
  // Auto fits both axes to the block: 0..399 and the largest shown sine.
  EXPECT_DOUBLE_EQ(G()->Minimum(Graph::kXAxis), 0.0);
  EXPECT_DOUBLE_EQ(G()->Maximum(Graph::kXAxis), 399.0);
  // The largest shown sine is channel 7 at 800. Auto must reach that peak with a margin of at most
  // 100.
  EXPECT_GE(G()->Maximum(Graph::kYAxis), 800.0);
  EXPECT_LE(G()->Maximum(Graph::kYAxis), 900.0);
}

// Channels 0 to 3 are scaled by CurrentFactor and 4 to 7 by VoltageFactor. For example, row 20 of
// channel 4 gives 500 * 1000000 = 5e8.
TEST_F(WaveformsTabTest, ShownChannelsAreDrawnInTheChosenUnits) {
  scaling.CurrentFactor = 1000.0f;     // mA
  scaling.VoltageFactor = 1000000.0f;  // mV
  tab->ChannelBox(2)->setChecked(false);
  tab->ChannelBox(5)->setChecked(false);
  tab->ShowWaveforms(engine->control.CurrentBlock(shared::kShownStream), capture::ScaleMode::Manual);
  for (int i = 0; i < 8; ++i) {
    const QList<QPointF> points = G()->PlotPoints(i + 1);
    if (i == 2 || i == 5) {
      EXPECT_TRUE(points.isEmpty()) << i;
      continue;
    }
    const double factor = i < 4 ? 1000.0 : 1000000.0;
    ASSERT_EQ(points.size(), 400) << i;
    for (int r : {0, 20, 137, 399})
      EXPECT_DOUBLE_EQ(points[r].y(),
                       state.streams[0].Signals[static_cast<size_t>(r)][static_cast<size_t>(i)] * factor)
          << i << " row " << r;
  }
}

// Manual keeps the user's zoom of 100..200 and -5..5. Only the next Auto puts x back to 0..399.
TEST_F(WaveformsTabTest, OnlyAutoRescalesTheAxes) {
  tab->ShowWaveforms(engine->control.CurrentBlock(shared::kShownStream), capture::ScaleMode::Auto);
  G()->SetMinMax(Graph::kXAxis, 100, 200);
  G()->SetMinMax(Graph::kYAxis, -5, 5);
  tab->ShowWaveforms(engine->control.CurrentBlock(shared::kShownStream), capture::ScaleMode::Manual);
  EXPECT_DOUBLE_EQ(G()->Minimum(Graph::kXAxis), 100.0);
  EXPECT_DOUBLE_EQ(G()->Maximum(Graph::kYAxis), 5.0);
  tab->ShowWaveforms(engine->control.CurrentBlock(shared::kShownStream), capture::ScaleMode::Auto);
  EXPECT_DOUBLE_EQ(G()->Maximum(Graph::kXAxis), 399.0);
}

// A click on a box hides or shows its plot, stores the flag, calls the save hook once and refits
// both axes, even over a user zoom.
TEST_F(WaveformsTabTest, ChannelBoxRedrawsStoresAndSaves) {
  tab->ShowWaveforms(engine->control.CurrentBlock(shared::kShownStream), capture::ScaleMode::Auto);
  G()->SetMinMax(Graph::kXAxis, 100, 200);
  tab->ChannelBox(2)->click();
  EXPECT_FALSE(G()->PlotVisible(3));
  EXPECT_TRUE(G()->PlotPoints(3).isEmpty());
  EXPECT_EQ(settings.SensorEnabled[2], 0);
  EXPECT_EQ(saves, 1);
  EXPECT_DOUBLE_EQ(G()->Minimum(Graph::kXAxis), 0.0) << "the box re-scales both axes";

  tab->ChannelBox(2)->click();
  EXPECT_TRUE(G()->PlotVisible(3));
  EXPECT_EQ(G()->PlotPoints(3).size(), 400);
  EXPECT_EQ(settings.SensorEnabled[2], 1);
  EXPECT_EQ(saves, 2);

  // Before any block the block is all zeros: the plot shows a flat line,
  // nothing fails.
  state.ResizeBlocks(400);
  tab->ChannelBox(0)->click();
  tab->ChannelBox(0)->click();
  // The freshly zeroed block still yields 400 points.
  EXPECT_EQ(G()->PlotPoints(1).size(), 400);
}

// setChecked alone, without a click, also stores 0 for each channel.
TEST_F(WaveformsTabTest, AllBoxesClearedLeaveAnEmptyGraph) {
  for (int i = 0; i < 8; ++i) tab->ChannelBox(i)->setChecked(false);
  for (int i = 0; i < 8; ++i) {
    EXPECT_FALSE(G()->PlotVisible(i + 1));
    EXPECT_TRUE(G()->PlotPoints(i + 1).isEmpty());
    EXPECT_EQ(settings.SensorEnabled[static_cast<size_t>(i)], 0);
  }
}

// Option 0 selects pan, 1 zoom rectangle and 2 autoscaling. Option 2 keeps whichever track mode
// was active before it and turns autoscaling on for both axes.
TEST_F(WaveformsTabTest, GraphModes) {
  struct Case {
    int option;
    Graph::Track trackMode;  // expected after the click
    bool autoScale;
  };
  tab->SelectPanMode();
  for (const Case& c : {Case{1, Graph::Track::ZoomRect, false}, Case{2, Graph::Track::ZoomRect, true},
                        Case{0, Graph::Track::Pan, false}, Case{2, Graph::Track::Pan, true},
                        Case{1, Graph::Track::ZoomRect, false}}) {
    tab->ModeOption(c.option)->click();
    EXPECT_EQ(G()->TrackMode(), c.trackMode) << c.option;
    EXPECT_EQ(G()->AutoScale(Graph::kXAxis), c.autoScale) << c.option;
    EXPECT_EQ(G()->AutoScale(Graph::kYAxis), c.autoScale) << c.option;
  }
  // With "autoscaling" every block follows the data, also a Manual one.
  tab->ModeOption(2)->click();
  G()->SetMinMax(Graph::kXAxis, 10, 20);
  tab->ShowWaveforms(engine->control.CurrentBlock(shared::kShownStream), capture::ScaleMode::Manual);
  // Even a Manual block with a 10..20 zoom is refitted to 0..399 while autoscaling is on.
  EXPECT_DOUBLE_EQ(G()->Maximum(Graph::kXAxis), 399.0);
}

// The zoom rectangle lasts for one press on the graph. After that press the tab is back in pan
// mode with option 0 checked.
TEST_F(WaveformsTabTest, ZoomIsOneDragThenPanAgain) {
  tab->SelectPanMode();
  tab->ModeOption(1)->click();
  ASSERT_EQ(G()->TrackMode(), Graph::Track::ZoomRect);
  PressOnGraph(Qt::LeftButton);
  EXPECT_TRUE(tab->ModeOption(0)->isChecked());
  EXPECT_EQ(G()->TrackMode(), Graph::Track::Pan);
}

// A double-click refits x once to 0..399, but leaves autoscaling off and pan mode selected.
TEST_F(WaveformsTabTest, DoubleClickScalesOnceAndKeepsTheMode) {
  tab->SelectPanMode();
  tab->ShowWaveforms(engine->control.CurrentBlock(shared::kShownStream), capture::ScaleMode::Auto);
  G()->SetMinMax(Graph::kXAxis, 50, 60);
  QWidget* target = G()->childAt(G()->width() / 2, G()->height() / 2);
  ASSERT_NE(target, nullptr);
  const QPointF at(10, 10);
  QMouseEvent twice(QEvent::MouseButtonDblClick, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &twice);
  EXPECT_DOUBLE_EQ(G()->Minimum(Graph::kXAxis), 0.0);
  EXPECT_DOUBLE_EQ(G()->Maximum(Graph::kXAxis), 399.0);
  EXPECT_FALSE(G()->AutoScale(Graph::kXAxis));
  EXPECT_TRUE(tab->ModeOption(0)->isChecked());
}

// Each right press flips all eight plots between dots without lines and solid lines without
// points. The middle button changes nothing.
TEST_F(WaveformsTabTest, RightClickTogglesSamplePoints) {
  EXPECT_FALSE(tab->ShowSamplePoints());
  PressOnGraph(Qt::MiddleButton);
  EXPECT_FALSE(tab->ShowSamplePoints()) << "only the right button toggles";
  PressOnGraph(Qt::RightButton);
  EXPECT_TRUE(tab->ShowSamplePoints());
  for (int plot = 1; plot <= 8; ++plot) {
    EXPECT_EQ(G()->LineStyle(plot), Graph::kLineNone);
    EXPECT_EQ(G()->PointStyle(plot), Graph::kPointDots);
  }
  PressOnGraph(Qt::RightButton);
  EXPECT_FALSE(tab->ShowSamplePoints());
  for (int plot = 1; plot <= 8; ++plot) {
    EXPECT_EQ(G()->LineStyle(plot), Graph::kLineSolid);
    EXPECT_EQ(G()->PointStyle(plot), Graph::kPointNone);
  }
}

// RUN zeroes the block counts of both streams, switches on WaveformsMode and MeasurePacketLength,
// starts the fake device and disables both buttons while the button shows STOP.
TEST_F(WaveformsTabTest, RunStartsTheScopeCaptureAndStopReturnsToIdle) {
  state.streams[0].BlockCount = 7;
  state.streams[1].BlockCount = 3;
  state.modes.MeasurePacketLength = false;
  tab->RunButton()->click();
  EXPECT_TRUE(device.IsRunning());
  EXPECT_TRUE(state.modes.WaveformsMode);
  EXPECT_TRUE(state.modes.MeasurePacketLength);
  EXPECT_EQ(state.streams[0].BlockCount, 0);
  EXPECT_EQ(state.streams[1].BlockCount, 0);
  EXPECT_FALSE(tab->RunButton()->isEnabled());
  EXPECT_FALSE(tab->PrintButton()->isEnabled());
  EXPECT_EQ(tab->RunButton()->text(), QStringLiteral("STOP"));

  // The watchdog and the tab switch switch it off while it is disabled: the
  // STOP handling runs all the same.
  tab->RunButton()->SetValue(false);
  EXPECT_FALSE(device.IsRunning());
  EXPECT_FALSE(state.modes.WaveformsMode);
  EXPECT_TRUE(tab->RunButton()->isEnabled());
  EXPECT_TRUE(tab->PrintButton()->isEnabled());
  EXPECT_EQ(tab->RunButton()->text(), QStringLiteral("RUN"));
}

// After DisablePrinting, the STOP that re-enables the buttons must leave Print disabled.
TEST_F(WaveformsTabTest, WithoutPrinterPrintStaysDisabledAfterStop) {
  tab->DisablePrinting();
  tab->RunButton()->click();
  tab->RunButton()->click();
  EXPECT_FALSE(tab->PrintButton()->isEnabled());
}

// With no samples per block the run is refused. The toggle falls back to off and exactly one
// "Attention" message is shown.
TEST_F(WaveformsTabTest, EmptyBlockSizeRefusesTheRun) {
  state.SamplesPerBlock = 0;
  tab->RunButton()->click();
  EXPECT_FALSE(device.IsRunning());
  EXPECT_FALSE(tab->RunButton()->Value());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Attention"));
}

// A right press copies an image the size of the graph to the clipboard and shows one success
// message without calling the print hook. A left click calls the hook and shows no message.
TEST_F(WaveformsTabTest, RightPressOnPrintCopiesTheGraphLeftClickPrints) {
  tab->ShowWaveforms(engine->control.CurrentBlock(shared::kShownStream), capture::ScaleMode::Auto);
  QGuiApplication::clipboard()->clear();
  PressPrint(Qt::RightButton);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Success"));
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Actual graph is now copied to the clipboard."));
  EXPECT_EQ(dialogs.messages[0].icon, shared::MessageIcon::Information);
  const QImage copied = QGuiApplication::clipboard()->image();
  EXPECT_EQ(copied.size(), G()->size());
  EXPECT_EQ(prints, 0);

  tab->PrintButton()->click();
  EXPECT_EQ(prints, 1);
  EXPECT_EQ(dialogs.messages.size(), 1u);

  // During a run the button is disabled: no copy.
  tab->RunButton()->click();
  PressPrint(Qt::RightButton);
  EXPECT_EQ(dialogs.messages.size(), 1u);
}

// Option 1 puts secondBox's text in slot 0 and firstBox's in slot 1, and selects stream 2, counted
// from 1. Option 0 restores the order.
TEST_F(WaveformsTabTest, StreamOptionsReorderTheSlots) {
  tab->StreamOption(1)->click();
  EXPECT_EQ(state.streams[0].FilterContentString, "MU02");
  EXPECT_EQ(state.streams[1].FilterContentString, "MU01");
  EXPECT_EQ(state.SelectedStream, 2);
  tab->StreamOption(0)->click();
  EXPECT_EQ(state.streams[0].FilterContentString, "MU01");
  EXPECT_EQ(state.streams[1].FilterContentString, "MU02");
  EXPECT_EQ(state.SelectedStream, 1);
  EXPECT_EQ(tab->StreamOption(1)->objectName(), QStringLiteral("Option3(3)"));
}

}  // namespace
}  // namespace kelvora::views
