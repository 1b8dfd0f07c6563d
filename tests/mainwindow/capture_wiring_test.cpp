// SPDX-License-Identifier: GPL-3.0-or-later
// The main window driven through the fake capture device with simulator
// frames: the Values road, the stream finder, the watchdog and the tab
// changes that stop a capture.

#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>
#include <functional>

#include "mainwindow/main_window_fixture.h"
#include "mainwindow/stream_finder_window.h"
#include "mainwindow/timed_message_box.h"
#include "svsim/frame_builder.h"
#include "views/controls/toggle_button.h"
#include "views/values_tab.h"

namespace kelvora::testing {
namespace {

using mainwindow::kTabExit;
using mainwindow::kTabSetup;
using mainwindow::kTabValues;

// Builds a stream config with only the id set; the id has to match a stored FilterContentString
// for the window to take that stream's frames into the shown block.
svsim::StreamConfig Stream(const std::string& svId) {
  svsim::StreamConfig c;
  c.svId = svId;
  return c;
}

class CaptureWiringTest : public MainWindowTest {
 protected:
  // These values are stored before any test calls Start, so the window starts with them; tests
  // that need more store them before their own Start.
  void SetUp() override {
    MainWindowTest::SetUp();
    device.adapterList = {{QStringLiteral("lo"), QStringLiteral("Loopback"), true},
                          {QStringLiteral("eth0"), QStringLiteral("Ethernet eth0"), true}};
    Store(QStringLiteral("FilterContentString"), QStringLiteral("KelvoraMU0101"));
    // A stored tab of "2" is what makes Start land on the Values tab, as the RMS test asserts.
    Store(QStringLiteral("MainActiveTab"), QStringLiteral("2"));
    Store(QStringLiteral("Internal Delay"), QStringLiteral("0"));
  }

  // Value() is true while the button is in its RUN state; isEnabled() turns false while a run
  // waits for its first frame and during the debounce that follows.
  views::ToggleButton* Run() { return Find<views::ToggleButton>(QStringLiteral("CWButton4")); }
  // With the default PhaseSet, indices 0 to 2 read 100.0000, index 3 reads 0.0000 and indices 4 to
  // 6 read 63.5000.
  QString Display(int i) { return Find<QLabel>(QStringLiteral("Label5(%1)").arg(i))->text(); }
  // The DC lines sit eight labels on, so DcLine(0) reads Label12(8).
  QString DcLine(int i) { return Find<QLabel>(QStringLiteral("Label12(%1)").arg(i + 8))->text(); }

  // The first frame after a RUN only gives the length; then one block.
  void DeliverBlock(svsim::StreamGenerator& gen, bool lengthFrame = true) {
    // Only the length frame must be taken; the block loop that follows ends quietly at the first
    // frame the device refuses, for example once the block end has stopped the capture.
    if (lengthFrame) {
      ASSERT_TRUE(device.Deliver(gen.Next()));
    }
    for (int i = 0; i < state.SamplesPerBlock; ++i) {
      if (!device.Deliver(gen.Next())) break;
    }
  }
};

TEST_F(CaptureWiringTest, StartUpListsTheAdaptersAndSelectsTheStoredOne) {
  // The selection runs the list's handling, which stores and saves the
  // adapter and shows it in the status bar; a stored adapter that is gone
  // falls back to the first, and that choice is saved as well.
  struct Case {
    const char* stored;  // nullptr: nothing stored
    int selected;
    const char* panel;
    const char* storedAfter;
  };
  // The stored value is 1-based: "2" selects index 1. "5" names an adapter beyond the two in the
  // list and "nothing stored" has none, so both fall back to index 0 and store "1".
  for (const Case& c : {Case{"2", 1, "Ethernet eth0", "2"}, Case{"1", 0, "Loopback", "1"},
                        Case{"5", 0, "Loopback", "1"}, Case{nullptr, 0, "Loopback", "1"}}) {
    const std::string name = c.stored ? c.stored : "none";
    {
      // Store leaves the previous case's value behind, so the key is removed here; without this
      // the nullptr case would still see "1".
      QSettings s(QStringLiteral("Kelvora"), QStringLiteral("Kelvora"));
      s.remove(QStringLiteral("INI/Used Networkadapter"));
    }
    if (c.stored) Store(QStringLiteral("Used Networkadapter"), QString::fromLatin1(c.stored));
    // The settings are reset so that the adapter of the previous start is not carried into this
    // one.
    settings = shared::IniSettings{};
    Start();
    auto* list = Find<QComboBox>(QStringLiteral("Combo1"));
    ASSERT_EQ(list->count(), 2) << name;
    EXPECT_EQ(list->currentIndex(), c.selected) << name;
    EXPECT_EQ(settings.UsedNetworkAdapter, c.selected + 1) << name;
    EXPECT_EQ(Panel(1), QString::fromLatin1(c.panel)) << name;
    EXPECT_EQ(Stored(QStringLiteral("Used Networkadapter")), QString::fromLatin1(c.storedAfter)) << name;
    // Exiting is set only while the window closes and is destroyed, then cleared so that the next
    // case starts normally.
    state.modes.Exiting = true;
    window->close();
    window.reset();
    state.modes.Exiting = false;
  }
}

TEST_F(CaptureWiringTest, ValuesRunShowsTheRmsOfAKnownSineAndStopKeepsIt) {
  Start();
  ASSERT_EQ(SelectedTab(), kTabValues);
  svsim::PhaseSet set;  // 100 A and 63.5 kV RMS
  svsim::StreamGenerator gen(Stream("KelvoraMU0101"), set);

  Run()->click();
  EXPECT_TRUE(Run()->Value());
  EXPECT_FALSE(Run()->isEnabled());  // until a second after the first frame
  EXPECT_TRUE(state.modes.CaptureRunning);
  // Shape12(0) shows while a capture runs; the tab-change test checks that it hides again.
  EXPECT_TRUE(Find<QWidget>(QStringLiteral("Shape12(0)"))->isVisible());
  // configs.back() is the configuration of the latest device start.
  ASSERT_FALSE(device.configs.empty());
  EXPECT_EQ(device.configs.back().BPFilter, QStringLiteral("ether proto 0x88ba"));

  // The block is one length frame followed by SamplesPerBlock frames. Outside real-time mode the
  // block end itself stops the capture.
  DeliverBlock(gen);
  EXPECT_FALSE(state.modes.CaptureRunning);  // the block end stops it
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Display(i), QStringLiteral("100.0000")) << i;
  EXPECT_EQ(Display(3), QStringLiteral("0.0000"));
  for (int i = 4; i < 7; ++i) EXPECT_EQ(Display(i), QStringLiteral("63.5000")) << i;
  EXPECT_EQ(DcLine(0), QString());  // ACDC off

  // The debounce timer gives the button back; STOP keeps the values.
  window->Engine().timers.debounce.Fire();
  ASSERT_TRUE(Run()->isEnabled());
  Run()->click();
  EXPECT_FALSE(Run()->Value());
  // STOP leaves ValuesMode but does not clear the labels, so the last block's values stay on
  // screen.
  EXPECT_FALSE(state.modes.ValuesMode);
  EXPECT_EQ(Display(0), QStringLiteral("100.0000"));
  EXPECT_EQ(Display(4), QStringLiteral("63.5000"));
}

TEST_F(CaptureWiringTest, DcLinesShowTheOffsetWhenAcdcIsOn) {
  Store(QStringLiteral("ACDC"), QStringLiteral("True"));
  Start();
  svsim::PhaseSet set;
  set.dcOffset[0] = 5.0;  // A
  svsim::StreamGenerator gen(Stream("KelvoraMU0101"), set);
  Run()->click();
  DeliverBlock(gen);
  // The 5 A offset appears only on the first DC line. The RMS display still reads 100.0000, so the
  // shown RMS does not take in the offset.
  EXPECT_EQ(DcLine(0), QStringLiteral("DC:5.0000"));
  EXPECT_EQ(DcLine(1), QStringLiteral("DC:0.0000"));
  EXPECT_EQ(Display(0), QStringLiteral("100.0000"));
}

TEST_F(CaptureWiringTest, TheShownStreamIsTheChosenId) {
  Store(QStringLiteral("FilterContentString2"), QStringLiteral("KelvoraMU0102"));
  Start();
  // Checking the second option makes FilterContentString2, KelvoraMU0102, the shown stream.
  Find<QRadioButton>(QStringLiteral("Option3(1)"))->setChecked(true);
  svsim::PhaseSet small;
  small.currentRms = {10, 10, 10, 0};
  svsim::StreamGenerator first(Stream("KelvoraMU0101"), svsim::PhaseSet{});
  svsim::StreamGenerator second(Stream("KelvoraMU0102"), small);
  Run()->click();
  ASSERT_TRUE(device.Deliver(first.Next()));  // length frame
  // The 400-round bound keeps the loop finite if the capture never stops. Each round gives both
  // streams one frame, so only the 10 A stream can produce the 10.0000 asserted below.
  for (int i = 0; i < 400 && state.modes.CaptureRunning; ++i) {
    device.Deliver(first.Next());
    device.Deliver(second.Next());
  }
  EXPECT_EQ(Display(0), QStringLiteral("10.0000"));
}

// Frames of the other stream, longer and with other values, arrive between
// the shown stream's frames: none of them reaches the shown block.
TEST_F(CaptureWiringTest, TheOtherStreamsFramesStayOutOfTheShownBlock) {
  // This id differs in length from the shown one, so a comparison that looks only at a common
  // prefix or a fixed length would let its frames through.
  Store(QStringLiteral("FilterContentString2"), QStringLiteral("KelvoraMU0202LONGER"));
  Start();
  svsim::PhaseSet small;
  small.currentRms = {10, 10, 10, 0};
  svsim::StreamGenerator first(Stream("KelvoraMU0101"), svsim::PhaseSet{});
  svsim::StreamGenerator second(Stream("KelvoraMU0202LONGER"), small);
  Run()->click();
  ASSERT_TRUE(device.Deliver(first.Next()));  // length frame
  for (int i = 0; i < 400 && state.modes.CaptureRunning; ++i) {
    // The other stream's frame comes first in every round, right before each shown frame.
    device.Deliver(second.Next());
    device.Deliver(first.Next());
  }
  EXPECT_FALSE(state.modes.CaptureRunning);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Display(i), QStringLiteral("100.0000")) << i;
  for (int i = 4; i < 7; ++i) EXPECT_EQ(Display(i), QStringLiteral("63.5000")) << i;
}

TEST_F(CaptureWiringTest, RealTimeModeKeepsCapturingAndShowsOneChannel) {
  Start();
  svsim::StreamGenerator gen(Stream("KelvoraMU0101"), svsim::PhaseSet{});
  // Checking Check5 switches RealTimeValue on before the run starts.
  Find<QCheckBox>(QStringLiteral("Check5"))->setChecked(true);
  ASSERT_TRUE(state.modes.RealTimeValue);
  Run()->click();
  DeliverBlock(gen);
  // The block end does not stop a real-time capture.
  EXPECT_TRUE(state.modes.CaptureRunning);
  for (int i = 0; i < 50; ++i) device.Deliver(gen.Next());
  // The real-time display is not updated at once after delivery, so the test polls for up to 10000
  // ms until channel 0 leaves 0.0000.
  ASSERT_TRUE(WaitFor([&] { return Display(0) != QStringLiteral("0.0000"); }, 10000));
  EXPECT_EQ(Display(0), QStringLiteral("100.0000"));
  // In real-time mode only the first channel is updated; channel 1 and the voltage at index 4 stay
  // at 0.0000.
  EXPECT_EQ(Display(1), QStringLiteral("0.0000"));
  EXPECT_EQ(Display(4), QStringLiteral("0.0000"));
}

// The samplings box refuses an empty or out-of-range text itself, so the
// block size in force stays and a RUN goes ahead with it.
TEST_F(CaptureWiringTest, AnEmptyOrOutOfRangeSamplingsBoxLeavesTheRunItsBlockSize) {
  Start();
  window->Tabs()->Select(kTabSetup);
  for (const char* text : {"", "100001"}) {
    // Box(2) is the samplings box. It rejects both the empty text and 100001 and goes back to 400.
    Box(2)->setText(QString::fromLatin1(text));
    EXPECT_EQ(Box(2)->text(), QStringLiteral("400")) << text;
  }
  window->Tabs()->Select(kTabValues);
  dialogs.messages.clear();
  // The run shows no message and starts the device exactly once with the 400 already in force.
  Run()->click();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(state.SamplesPerBlock, 400);
  EXPECT_EQ(device.starts, 1);
  EXPECT_TRUE(Run()->Value());
}

TEST_F(CaptureWiringTest, ATabChangeStopsTheCapture) {
  Start();
  Run()->click();
  ASSERT_TRUE(device.IsRunning());
  // Leaving the Values tab stops the device, clears both modes, resets the button and hides the
  // running indicator.
  window->Tabs()->Select(kTabSetup);
  EXPECT_FALSE(device.IsRunning());
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_FALSE(state.modes.ValuesMode);
  EXPECT_FALSE(Run()->Value());
  EXPECT_FALSE(Find<QWidget>(QStringLiteral("Shape12(0)"))->isVisible());
}

TEST_F(CaptureWiringTest, ExitIsRefusedWhileTheValuesRunWaitsForItsFirstFrame) {
  Start();
  Run()->click();
  ASSERT_FALSE(Run()->isEnabled());
  // The exit is refused and the tab stays on Values, but the pending capture is still stopped and
  // Exiting is not set.
  window->Tabs()->Select(kTabExit);
  EXPECT_EQ(SelectedTab(), kTabValues);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(device.IsRunning());
  EXPECT_FALSE(state.modes.Exiting);
}

TEST_F(CaptureWiringTest, TheWatchdogTellsNoDataAfterTwoSecondsAndResetsTheButton) {
  Start();
  QString title, text;
  dialogs.messages.clear();
  QTimer poll;
  poll.setInterval(10);
  // The message box is modal and would block the test, so this poll clicks its button every 10 ms
  // and keeps its title and text for the checks below.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<mainwindow::TimedMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    title = box->windowTitle();
    text = box->Text();
    box->Button()->click();
  });
  poll.start();
  QElapsedTimer clock;
  Run()->click();
  clock.start();
  EXPECT_EQ(window->Engine().timers.watchdog.Interval(), 2000);
  ASSERT_TRUE(WaitFor([&] { return !title.isEmpty(); }, 20000));
  // The lower bound is 1900 ms rather than 2000 so that timer slack does not fail the test.
  EXPECT_GE(clock.elapsed(), 1900);
  EXPECT_EQ(title, QStringLiteral("Attention"));
  EXPECT_TRUE(text.startsWith(QStringLiteral(" No data received!")));
  EXPECT_FALSE(state.modes.ValuesMode);
  EXPECT_FALSE(device.IsRunning());
  EXPECT_FALSE(Run()->Value());
  // The button stays disabled for about a second after the watchdog fires, then becomes usable
  // again.
  EXPECT_FALSE(Run()->isEnabled());
  // A second later the button is usable again.
  ASSERT_TRUE(WaitFor([&] { return Run()->isEnabled(); }, 10000));
}

TEST_F(CaptureWiringTest, FindStreamsListsEachIdOnceAndFillsTheIdBoxes) {
  Start();
  window->Tabs()->Select(kTabSetup);
  svsim::StreamGenerator a(Stream("KelvoraMU0101"), svsim::PhaseSet{});
  svsim::StreamGenerator b(Stream("KelvoraMU0102"), svsim::PhaseSet{});
  int sent = 0;
  bool listedTwice = false;
  QTimer feeder;
  feeder.setInterval(2);
  // Runs every 2 ms while the finder's loop has control. It reports duplicates, feeds frames, and
  // confirms the choice once both ids are listed and more than eight frames have been sent.
  QObject::connect(&feeder, &QTimer::timeout, [&] {
    mainwindow::StreamFinderWindow* finder = window->StreamFinder();
    if (!finder) return;
    QListWidget* list = finder->List();
    // More than two entries means an id was listed twice.
    if (list->count() > 2) listedTwice = true;
    if (list->count() == 2 && sent > 8) {
      list->item(0)->setCheckState(Qt::Checked);
      list->item(1)->setCheckState(Qt::Checked);
      finder->OkButton()->click();
      return;
    }
    if (!device.IsRunning()) {
      // Next cycle at once instead of after the re-arm interval.
      if (window->Engine().timers.rearm.IsCounting()) window->Engine().timers.rearm.Fire();
      return;
    }
    // The first frame only gives the length; then MU0101 comes first.
    device.Deliver((sent++ % 3 == 2) ? b.Next() : a.Next());
  });
  feeder.start();
  Find<QPushButton>(QStringLiteral("Command7"))->click();  // returns when the finder closed
  feeder.stop();

  EXPECT_FALSE(listedTwice);
  // Requiring more than eight frames means the list was checked across several finder cycles, not
  // only the first.
  EXPECT_GT(sent, 8);
  EXPECT_EQ(Box(12)->text(), QStringLiteral("KelvoraMU0101"));
  EXPECT_EQ(Box(14)->text(), QStringLiteral("KelvoraMU0102"));
  EXPECT_EQ(Find<QRadioButton>(QStringLiteral("Option3(0)"))->text(), QStringLiteral("KelvoraMU0101"));
  EXPECT_EQ(Find<QRadioButton>(QStringLiteral("Option3(1)"))->text(), QStringLiteral("KelvoraMU0102"));
  EXPECT_EQ(state.StreamCount, 2);
  EXPECT_TRUE(settings.SetupDone);
  EXPECT_EQ(Stored(QStringLiteral("SetupDone")), QStringLiteral("True"));
  EXPECT_FALSE(state.modes.StreamFinderMode);
  EXPECT_FALSE(device.IsRunning());
}

TEST_F(CaptureWiringTest, FindStreamsEmptiesBothIdsFirst) {
  Store(QStringLiteral("FilterContentString2"), QStringLiteral("KelvoraMU0102"));
  Start();
  window->Tabs()->Select(kTabSetup);
  // No frames are sent; the finder is confirmed after 50 ms with an empty list, so any stored ids
  // can only have been cleared by the finder itself.
  QTimer::singleShot(50, [&] {
    if (window->StreamFinder()) window->StreamFinder()->OkButton()->click();
  });
  Find<QPushButton>(QStringLiteral("Command7"))->click();
  EXPECT_EQ(Box(12)->text(), QString());
  EXPECT_EQ(Box(14)->text(), QString());
  // With no stream found, the first option shows its placeholder text in place of an id.
  EXPECT_EQ(Find<QRadioButton>(QStringLiteral("Option3(0)"))->text(), QStringLiteral("not yet determinated"));
}

}  // namespace
}  // namespace kelvora::testing
