// SPDX-License-Identifier: GPL-3.0-or-later
// The views of a sender that puts several samples into each frame, through
// the real main window and the fake capture device: the Values, Phasor and
// Waveforms tabs show such a stream exactly as they show the same signal
// sent one sample per frame.

#include <QLabel>
#include <QTableWidget>

#include "mainwindow/main_window_fixture.h"
#include "svsim/frame_builder.h"
#include "views/controls/graph.h"
#include "views/controls/toggle_button.h"

namespace kelvora::testing {
namespace {

class MultiAsduViews : public MainWindowTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    device.adapterList = {{QStringLiteral("lo"), QStringLiteral("Loopback"), true}};
    Store(QStringLiteral("FilterContentString"), QStringLiteral("KelvoraMU0101"));
    Store(QStringLiteral("Internal Delay"), QStringLiteral("0"));
  }

  // The tab (by its stored number) started, its RUN clicked, and frames of
  // GetParam() samples each delivered until the block end stops the capture.
  void ShowOneBlock(const char* tab, const char* runButton) {
    Store(QStringLiteral("MainActiveTab"), QString::fromLatin1(tab));
    Start();
    Find<views::ToggleButton>(QString::fromLatin1(runButton))->click();
    ASSERT_TRUE(device.IsRunning());
    int frames = 0;
    while (frames < 1000 && device.Deliver(generator.Next())) ++frames;
    ASSERT_FALSE(device.IsRunning()) << "no block end";
    // The length frame, then a block of 400 samples: a block end inside a
    // frame leaves the rest of that frame.
    EXPECT_EQ(frames, 1 + (400 + GetParam() - 1) / GetParam());
  }
  void Close() {
    state.modes.Exiting = true;
    window->close();
    window.reset();
    state.modes.Exiting = false;
  }

  svsim::StreamGenerator Generator(const svsim::PhaseSet& set) const {
    svsim::StreamConfig config;
    config.svId = "KelvoraMU0101";
    config.asdusPerFrame = GetParam();
    return svsim::StreamGenerator(config, set);
  }

  svsim::PhaseSet set = [] {
    svsim::PhaseSet s;
    s.currentRms = {90, 90, 90, 0};
    s.currentAngleDeg = {-30, -150, 90, 0};  // currents lag 30 degrees
    return s;
  }();
  svsim::StreamGenerator generator = Generator(set);
};

TEST_P(MultiAsduViews, ValuesShowTheRmsOfTheSignal) {
  ShowOneBlock("2", "CWButton4");
  auto display = [&](int i) { return Find<QLabel>(QStringLiteral("Label5(%1)").arg(i))->text(); };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(display(i), QStringLiteral("90.0000")) << i;
  EXPECT_EQ(display(3), QStringLiteral("0.0000"));
  for (int i = 4; i < 7; ++i) EXPECT_EQ(display(i), QStringLiteral("63.5000")) << i;
  Close();
}

TEST_P(MultiAsduViews, PhasorShowsTheAnglesOfTheSignal) {
  ShowOneBlock("3", "CWButton2");
  auto* table = Find<QTableWidget>(QStringLiteral("Grid1"));
  const QStringList phases{"-30.000", "-150.000", "90.000", "", "0.000", "-120.000", "120.000"};
  for (int c = 0; c < 7; ++c) {
    if (c == 3) continue;  // the silent neutral has no phase of its own
    EXPECT_EQ(table->item(c + 1, 2)->text(), phases[c]) << "channel " << c;
  }
  for (int c = 0; c < 3; ++c) EXPECT_EQ(table->item(c + 1, 1)->text(), QStringLiteral("90.0000")) << c;
  Close();
}

// Every sample of the block is a point, 80 to a period: point r is the
// sample after the length frame's and r before it.
TEST_P(MultiAsduViews, WaveformsDrawEverySample) {
  ShowOneBlock("4", "CWButton1");
  auto* graph = Find<views::Graph>(QStringLiteral("CWGraph1"));
  const QList<QPointF> points = graph->PlotPoints(1);
  ASSERT_EQ(points.size(), 400);
  for (int r = 0; r < 400; ++r) {
    const svsim::Sample sample = generator.source().SampleAt(static_cast<uint64_t>(GetParam() + r));
    ASSERT_EQ(points[r].y(), sample.raw[0] / 1000.0) << r;
  }
  Close();
}

INSTANTIATE_TEST_SUITE_P(SamplesPerFrame, MultiAsduViews, ::testing::Values(1, 2, 8));

}  // namespace
}  // namespace kelvora::testing
