// SPDX-License-Identifier: GPL-3.0-or-later
// The capture faults a new user runs into, each driven through the real main
// window and the fake capture device: a RUN left before its first frame, the
// stream finder closed while its restart waits, an adapter that goes away,
// no usable adapter at all, a block handed over while frames keep coming,
// senders whose frames differ in length, and the stream finder on a bus of
// such senders.

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTimer>
#include <cmath>

#include "capture/acquisition_state.h"
#include "mainwindow/main_window_fixture.h"
#include "mainwindow/stream_finder_window.h"
#include "recorder/recorder_tab.h"
#include "svsim/frame_builder.h"
#include "views/controls/graph.h"
#include "views/controls/toggle_button.h"
#include "views/report_tab.h"
#include "views/waveforms_tab.h"

namespace kelvora::testing {
namespace {

using namespace mainwindow;

const QString kGone = QStringLiteral("The interface disappeared");

svsim::StreamConfig Sender(const std::string& svId, int entries = 8, int asdus = 1) {
  svsim::StreamConfig c;
  c.svId = svId;
  c.entries = entries;
  c.asdusPerFrame = asdus;
  return c;
}

// Frames whose first current carries the sample counter (1 A + smpCnt mA),
// so that a block shows whether its rows follow each other.
class CountingStream {
 public:
  explicit CountingStream(svsim::StreamConfig config) : builder_(std::move(config)) {}
  std::vector<uint8_t> Next() {
    std::vector<svsim::Sample> samples(static_cast<size_t>(builder_.config().asdusPerFrame));
    for (auto& s : samples) {
      s.smpCnt = static_cast<uint16_t>(n_++ % 4000);
      for (int e = 0; e < 8; ++e) s.raw[static_cast<size_t>(e)] = 1000 * (e + 1);
      s.raw[0] = 1000 + s.smpCnt;
    }
    return builder_.Build(samples);
  }

 private:
  svsim::FrameBuilder builder_;
  uint32_t n_ = 0;
};

class CaptureFaultsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_TRUE(data_.isValid());
    device.adapterList = {{QStringLiteral("lo"), QStringLiteral("Loopback"), true},
                          {QStringLiteral("usb0"), QStringLiteral("USB Ethernet usb0"), true}};
    Store(QStringLiteral("Used Networkadapter"), QStringLiteral("2"));
    Store(QStringLiteral("FilterContentString"), QStringLiteral("MU01"));
    Store(QStringLiteral("MainActiveTab"), QStringLiteral("2"));
    Store(QStringLiteral("Internal Delay"), QStringLiteral("0"));
    Store(QStringLiteral("Path of stored data"), data_.path());
    noDataTiming = {1, 1};
  }

  views::ToggleButton* Toggle(const QString& name) const { return Find<views::ToggleButton>(name); }
  views::ToggleButton* ValuesRun() const { return Toggle(QStringLiteral("CWButton4")); }

  // Frames until the device stops taking them or `count` went.
  static int Deliver(capture::FakeCapture& device, CountingStream& stream, int count) {
    int sent = 0;
    while (sent < count && device.Deliver(stream.Next())) ++sent;
    return sent;
  }

  QTemporaryDir data_;
};

// A Values or Phasor RUN waits disabled for its first frame. Left for
// another tab before it came, the button comes back (the debounce timer) and
// the Exit tab is not refused for good.
TEST_F(CaptureFaultsTest, ARunLeftBeforeItsFirstFrameComesBackAndExitWorks) {
  struct Case {
    int tab;
    const char* button;
  } cases[] = {{kTabValues, "CWButton4"}, {kTabPhasor, "CWButton2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Start();
    window->Tabs()->Select(c.tab);
    views::ToggleButton* run = Toggle(QLatin1String(c.button));
    run->click();
    ASSERT_TRUE(state.modes.CaptureRunning);
    ASSERT_FALSE(run->isEnabled());
    window->Tabs()->Select(kTabReport);
    window->Tabs()->Select(c.tab);
    EXPECT_FALSE(state.modes.CaptureRunning);
    EXPECT_TRUE(WaitFor([&] { return run->isEnabled(); }, 3000));
    // Nothing restarts the mode that was left, and the button works again.
    EXPECT_FALSE(state.modes.ValuesMode || state.modes.PhasorMode);
    run->click();
    EXPECT_TRUE(state.modes.CaptureRunning);
    run->click();  // still disabled: no second start
    EXPECT_EQ(device.starts, 2);
    window->Tabs()->Select(kTabReport);
    window->Tabs()->Select(c.tab);
    ASSERT_TRUE(WaitFor([&] { return run->isEnabled(); }, 3000));
    window->Tabs()->Select(kTabExit);
    EXPECT_TRUE(state.modes.Exiting);
    window.reset();
    state.modes = capture::CaptureModes{};
    device.starts = 0;
  }
}

// The finder's restart waits and then yields; a close clicked meanwhile ends
// the finder for good, and a Values RUN after it gets its own frames.
TEST_F(CaptureFaultsTest, AFinderClosedWhileItsRestartWaitsStaysClosed) {
  Start();
  window->Tabs()->Select(kTabSetup);
  CountingStream mu01(Sender("MU01"));
  bool closedInWait = false;
  window->Engine().control.SetWait([&](int32_t) {
    if (StreamFinderWindow* finder = window->StreamFinder()) {
      QTimer::singleShot(0, finder, [finder] { finder->OkButton()->click(); });
      closedInWait = true;
    }
  });
  QTimer feeder;
  feeder.setInterval(1);
  QObject::connect(&feeder, &QTimer::timeout, [&] {
    StreamFinderWindow* finder = window->StreamFinder();
    if (!finder) return;
    if (finder->List()->count() > 0 && window->Engine().timers.rearm.IsCounting()) {
      finder->List()->item(0)->setCheckState(Qt::Checked);
      window->Engine().timers.rearm.Fire();  // the look ends, the restart waits
      return;
    }
    device.Deliver(mu01.Next());
  });
  feeder.start();
  Find<QPushButton>(QStringLiteral("Command7"))->click();  // returns once closed
  feeder.stop();
  ASSERT_TRUE(closedInWait);
  EXPECT_FALSE(state.modes.StreamFinderMode);
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_FALSE(device.IsRunning());
  QApplication::processEvents();
  EXPECT_FALSE(device.IsRunning());
  ASSERT_EQ(Box(12)->text(), QStringLiteral("MU01"));

  window->Tabs()->Select(kTabValues);
  ValuesRun()->click();
  ASSERT_TRUE(state.modes.ValuesMode);
  Deliver(device, mu01, 1 + state.SamplesPerBlock);
  EXPECT_EQ(state.streams[0].BlockCount, 1);
  EXPECT_NE(Find<QLabel>(QStringLiteral("Label5(0)"))->text(), QStringLiteral("0.0000"));
  EXPECT_TRUE(WaitFor([&] { return ValuesRun()->isEnabled(); }, 3000));
  EXPECT_EQ(ValuesRun()->text(), QStringLiteral("STOP"));
}

// The adapter goes during a Values block: the capture ends at once, the
// views are back at RUN, a message names the adapter and the reason, and
// the program stays open; a start on the adapter now missing is refused
// with a message, and another adapter can be chosen.
TEST_F(CaptureFaultsTest, AnAdapterThatGoesEndsTheValuesBlockWithAMessage) {
  Start();
  CountingStream mu01(Sender("MU01"));
  ValuesRun()->click();
  Deliver(device, mu01, 100);
  ASSERT_TRUE(state.modes.ValuesMode);
  dialogs.messages.clear();

  device.EndByItself(kGone);
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_FALSE(state.modes.ValuesMode);
  EXPECT_FALSE(window->Engine().timers.watchdog.IsEnabled());
  EXPECT_FALSE(ValuesRun()->Value());
  EXPECT_TRUE(WaitFor([&] { return ValuesRun()->isEnabled(); }, 3000));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Attention"));
  EXPECT_EQ(dialogs.messages[0].text,
            QStringLiteral("The capture has ended by itself!\r\n\r\nNetwork adapter: USB Ethernet usb0\r\n"
                           "Reason: The interface disappeared\r\n\r\n"
                           "Please check the adapter or choose another one under 'Setup'."));
  EXPECT_EQ(dialogs.endProgramCalls, 0);

  // The adapter is still gone at the next RUN.
  device.startResults.push_back(capture::CaptureStatus::Failure(capture::CaptureFailure::AdapterGone,
                                                                QStringLiteral("No such device")));
  ValuesRun()->click();
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_FALSE(ValuesRun()->Value());
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[1].text,
            QStringLiteral("Can't receive packets!\r\n\r\nReason:\r\n"
                           "- the network adapter 'USB Ethernet usb0' isn't available (No such device)"));
  EXPECT_EQ(dialogs.endProgramCalls, 0);

  // Another adapter: the RUN works again.
  window->Tabs()->Select(kTabSetup);
  Find<QComboBox>(QStringLiteral("Combo1"))->setCurrentIndex(0);
  window->Tabs()->Select(kTabValues);
  ASSERT_TRUE(WaitFor([&] { return ValuesRun()->isEnabled(); }, 3000));
  ValuesRun()->click();
  EXPECT_TRUE(state.modes.CaptureRunning);
  EXPECT_EQ(device.selectedAdapter, 0);
}

// Without any usable adapter, every RUN is refused with a message that says
// so; nothing starts, every button is back at RUN, the program goes on.
TEST_F(CaptureFaultsTest, WithoutAUsableAdapterEveryRunIsRefusedAndSaysSo) {
  device.adapterList = {{QStringLiteral("any"), QStringLiteral("any"), false}};
  Start();
  const QString refusal = QStringLiteral(
      "Can't receive packets!\r\n\r\nReason:\r\n"
      "- no usable network adapter was found (see 'Setup')");
  struct Case {
    int tab;
    std::function<QAbstractButton*()> run;
  } cases[] = {{kTabValues, [&] { return ValuesRun(); }},
               {kTabPhasor, [&] { return Toggle(QStringLiteral("CWButton2")); }},
               {kTabWaveforms, [&] { return Toggle(QStringLiteral("CWButton1")); }},
               {kTabReport, [&] { return window->Report()->RunButton(); }},
               {kTabRecorder, [&] { return window->Recorder()->RunButton(); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    window->Tabs()->Select(c.tab);
    QAbstractButton* run = c.run();
    ASSERT_TRUE(WaitFor([&] { return run->isEnabled(); }, 3000));
    dialogs.messages.clear();
    run->click();
    EXPECT_EQ(device.starts, 0);
    EXPECT_FALSE(state.modes.CaptureRunning);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Attention"));
    EXPECT_EQ(dialogs.messages[0].text, refusal);
    EXPECT_FALSE(static_cast<views::ToggleButton*>(run)->Value());
    EXPECT_TRUE(run->isVisibleTo(window.get()));
    EXPECT_TRUE(WaitFor([&] { return run->isEnabled(); }, 3000));
  }
  EXPECT_EQ(dialogs.endProgramCalls, 0);
}

// Frames keep coming while blocks are handed over (some of them delivered
// inside the program's yields): every block drawn holds consecutive samples
// in time order.
TEST_F(CaptureFaultsTest, EveryDrawnBlockHoldsConsecutiveSamples) {
  Start();
  window->Tabs()->Select(kTabWaveforms);
  CountingStream mu01(Sender("MU01"));
  QTimer feeder;
  feeder.setInterval(0);
  QObject::connect(&feeder, &QTimer::timeout, [&] {
    for (int i = 0; i < 8 && device.IsRunning(); ++i) device.Post(mu01.Next());
  });
  feeder.start();
  // Frames also come in whenever the program yields, as the reader's
  // wake-ups do.
  window->Engine().control.SetYield([&] {
    for (int i = 0; i < 5; ++i) device.Deliver(mu01.Next());
    QApplication::processEvents();
  });
  Toggle(QStringLiteral("CWButton1"))->click();
  views::Graph* graph = window->Waveforms()->WaveGraph();
  int checked = 0;
  int lastBlock = 0;
  bool done = false;
  ASSERT_TRUE(WaitFor(
      [&] {
        if (done || state.streams[0].BlockCount == lastBlock) return done;
        lastBlock = state.streams[0].BlockCount;
        const QList<QPointF> points = graph->PlotPoints(1);
        EXPECT_EQ(points.size(), state.SamplesPerBlock);
        for (qsizetype i = 1; i < points.size(); ++i) {
          const double step = points[i].y() - points[i - 1].y();
          // 1 mA per sample, or the counter's wrap at 4000.
          const bool next = std::fabs(step - 0.001) < 1e-6 || std::fabs(step + 3.999) < 1e-6;
          EXPECT_TRUE(next) << "block " << lastBlock << ", row " << i << ": " << points[i - 1].y() << " then "
                            << points[i].y();
          if (!next) return done = true;
        }
        return done = ++checked >= 6;
      },
      20000));
  feeder.stop();
  EXPECT_EQ(checked, 6) << "blocks " << state.streams[0].BlockCount << " running "
                        << state.modes.CaptureRunning << " scope " << state.modes.WaveformsMode
                        << " messages " << dialogs.messages.size();
}

// Senders on one bus whose frames differ in length: whichever frame comes
// first after the RUN, each chosen stream is read, and a two-stream
// recording holds both streams.
TEST_F(CaptureFaultsTest, EachChosenStreamIsReadWhateverTheOtherSendersFrameLengths) {
  Store(QStringLiteral("FilterContentString"), QStringLiteral("MU01_with_a_longer_svID"));
  Store(QStringLiteral("FilterContentString2"), QStringLiteral("MU02"));
  Start();
  CountingStream first(Sender("MU01_with_a_longer_svID", 12, 2));
  CountingStream second(Sender("MU02", 4));
  CountingStream other(Sender("X"));

  // Values: the frame after RUN is a short one of another sender.
  ValuesRun()->click();
  ASSERT_TRUE(device.Deliver(other.Next()));
  for (int i = 0; i < state.SamplesPerBlock && device.IsRunning(); ++i) {
    device.Deliver(second.Next());
    device.Deliver(first.Next());
  }
  EXPECT_EQ(state.streams[0].BlockCount, 1);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_NE(Find<QLabel>(QStringLiteral("Label5(0)"))->text(), QStringLiteral("0.0000"));

  // The recorder, both streams, the shorter stream 2 first.
  window->Tabs()->Select(kTabRecorder);
  recorder::RecorderTab& tab = *window->Recorder();
  tab.RunButton()->click();
  ASSERT_TRUE(state.modes.RecordingMode);
  for (int i = 0; i < 500; ++i) {
    device.Deliver(second.Next());
    device.Deliver(first.Next());
  }
  const QString name = tab.Runner().RecordFileName();
  tab.RunButton()->click();
  ASSERT_FALSE(tab.IsRecording());
  for (const QString& prefix : {QStringLiteral("1_"), QStringLiteral("2_")}) {
    QFile file(data_.path() + QDir::separator() + prefix + name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    EXPECT_GE(file.readAll().count('\n'), 499) << prefix.toStdString();
  }
}

// The stream finder on a bus of three senders of different frame lengths
// lists all three in its first look, each once, with its whole svID, also
// where the frame holds the digits "8001" across the APPID.
TEST_F(CaptureFaultsTest, TheFinderListsEverySenderWhateverItsFrameLength) {
  Start();
  window->Tabs()->Select(kTabSetup);
  svsim::StreamConfig a = Sender("MU01A");
  a.appId = 0x8001;
  CountingStream senders[] = {CountingStream(a), CountingStream(Sender("MU02B", 4)),
                              CountingStream(Sender("MU03LONGER", 12, 3))};
  QStringList listed;
  int sent = 0;
  QTimer feeder;
  feeder.setInterval(1);
  QObject::connect(&feeder, &QTimer::timeout, [&] {
    StreamFinderWindow* finder = window->StreamFinder();
    if (!finder) return;
    if (sent >= 30) {
      for (int i = 0; i < finder->List()->count(); ++i) listed << finder->List()->item(i)->text();
      finder->OkButton()->click();
      return;
    }
    if (device.Deliver(senders[sent % 3].Next())) ++sent;
  });
  feeder.start();
  Find<QPushButton>(QStringLiteral("Command7"))->click();
  feeder.stop();
  // No restart happened: all came in the first look.
  EXPECT_EQ(device.starts, 1);
  EXPECT_EQ(listed,
            (QStringList{QStringLiteral("MU02B"), QStringLiteral("MU03LONGER"), QStringLiteral("MU01A")}));
}

}  // namespace
}  // namespace kelvora::testing
