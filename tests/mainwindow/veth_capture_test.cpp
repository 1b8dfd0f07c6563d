// SPDX-License-Identifier: GPL-3.0-or-later
// End to end on a real capture: simulated senders on one end of a veth pair
// in a private network namespace, the other end captured by the libpcap
// device through the main window. The adapter is deleted during a Values
// block and during a recording; three senders of different frame lengths
// are listed by the stream finder. Needs root (CI runs as root); skips
// elsewhere.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "capture/pcap_capture.h"
#include "mainwindow/main_window_fixture.h"
#include "mainwindow/stream_finder_window.h"
#include "recorder/recorder_tab.h"
#include "svsim/frame_builder.h"
#include "svsim/sender.h"
#include "svsim/veth_pair.h"
#include "views/controls/toggle_button.h"

namespace kelvora::testing {
namespace {

using namespace mainwindow;

svsim::StreamConfig Sender(const std::string& svId, int entries = 8, int asdus = 1, uint8_t source = 1) {
  svsim::StreamConfig c;
  c.svId = svId;
  c.entries = entries;
  c.asdusPerFrame = asdus;
  c.source[5] = source;
  c.appId = static_cast<uint16_t>(0x4000 + source);
  return c;
}

class VethCaptureTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    std::string reason;
    if (!svsim::VethPair::Available(&reason)) GTEST_SKIP() << "no private network namespace here: " << reason;
    pair_ = svsim::VethPair::Create(&reason);
    ASSERT_NE(pair_, nullptr) << reason;
    inside_ = std::make_unique<svsim::VethPair::Scope>(*pair_);
    ASSERT_TRUE(inside_->ok()) << inside_->error();
    ASSERT_TRUE(data_.isValid());
    captureDevice = &pcap_;
    // The capture end of the pair, as the user picks it in the Setup list.
    adapterPosition_ =
        UsableAdapterPosition(pcap_, QString::fromStdString(pair_->second()), adapterDescription_) + 1;
    ASSERT_GT(adapterPosition_, 0);
    Store(QStringLiteral("Used Networkadapter"), QString::number(adapterPosition_));
    Store(QStringLiteral("FilterContentString"), QStringLiteral("MU01"));
    Store(QStringLiteral("MainActiveTab"), QStringLiteral("2"));
    Store(QStringLiteral("Internal Delay"), QStringLiteral("0"));
    Store(QStringLiteral("Path of stored data"), data_.path());
  }

  // The last message shown, to say why a capture did not start.
  std::string LastMessage() const {
    return dialogs.messages.empty() ? std::string() : dialogs.messages.back().text.toStdString();
  }

  void TearDown() override {
    StopSending();
    MainWindowTest::TearDown();
    inside_.reset();
    pair_.reset();
  }

  // Senders at 4000 frames a second each until StopSending; sender i
  // sends the values of sets[i] where given.
  void StartSending(std::vector<svsim::StreamConfig> configs, std::vector<svsim::PhaseSet> sets = {}) {
    std::string reason;
    ASSERT_TRUE(sender_.Open(pair_->first(), &reason)) << reason;
    sets.resize(configs.size());
    for (size_t i = 0; i < configs.size(); ++i)
      generators_.push_back(std::make_unique<svsim::StreamGenerator>(configs[i], sets[i]));
    sending_ = std::thread([this] {
      std::vector<svsim::StreamGenerator*> streams;
      for (auto& g : generators_) streams.push_back(g.get());
      svsim::Pacing pacing;
      pacing.framesPerSecond = 4000;
      pacing.stop = &stop_;
      sender_.Run(streams, pacing);
    });
  }
  void StopSending() {
    stop_ = true;
    if (sending_.joinable()) sending_.join();
  }

  // The adapter goes away, as an unplugged USB adapter does.
  void DeleteTheAdapter() {
    std::string out;
    ASSERT_EQ(
        svsim::RunProgram(
            {svsim::FindIpCommand(), "-n", pair_->namespaceName(), "link", "del", pair_->second()}, &out),
        0)
        << out;
  }

  // The capture end's link "up" or "down", as a replugged or pulled cable.
  void SetTheAdapter(const char* state) {
    std::string out;
    ASSERT_EQ(svsim::RunProgram({svsim::FindIpCommand(), "-n", pair_->namespaceName(), "link", "set",
                                 pair_->second(), state},
                                &out),
              0)
        << out;
  }

  // The message that names the adapter and the system's reason.
  void ExpectTheEndedMessage() {
    ASSERT_TRUE(WaitFor([&] { return !dialogs.TextsTitled(QStringLiteral("Attention")).empty(); }, 5000));
    const QString text = dialogs.TextsTitled(QStringLiteral("Attention")).back();
    EXPECT_TRUE(text.startsWith(QStringLiteral("The capture has ended by itself!"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Network adapter: ") + adapterDescription_))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Reason: The interface disappeared"))) << text.toStdString();
    EXPECT_EQ(dialogs.endProgramCalls, 0);
  }

  capture::PcapCapture pcap_;
  std::unique_ptr<svsim::VethPair> pair_;
  std::unique_ptr<svsim::VethPair::Scope> inside_;
  QTemporaryDir data_;
  int adapterPosition_ = 0;
  QString adapterDescription_;
  svsim::Sender sender_;
  std::vector<std::unique_ptr<svsim::StreamGenerator>> generators_;
  std::atomic<bool> stop_{false};
  std::thread sending_;
};

// The adapter goes in the middle of a Values block: the capture ends at
// once, the Values tab is back at RUN, the message names the adapter and
// the system's reason, and the program stays open.
TEST_F(VethCaptureTest, AnAdapterDeletedDuringAValuesBlock) {
  Start();
  // A long block, so that the capture runs when the adapter goes.
  Box(2)->setText(QStringLiteral("40000"));
  window->Tabs()->Select(kTabValues);
  auto* run = Find<views::ToggleButton>(QStringLiteral("CWButton4"));
  StartSending({Sender("MU01")});
  run->click();
  ASSERT_TRUE(state.modes.CaptureRunning) << LastMessage();
  // Frames of the stream arrive: the block is under way.
  ASSERT_TRUE(WaitFor([&] { return state.streams[0].BlockRow > 400; }, 5000));
  dialogs.messages.clear();

  DeleteTheAdapter();
  ExpectTheEndedMessage();
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_FALSE(state.modes.ValuesMode);
  EXPECT_FALSE(pcap_.IsRunning());
  EXPECT_FALSE(run->Value());
  EXPECT_TRUE(WaitFor([&] { return run->isEnabled(); }, 3000));
  EXPECT_EQ(state.streams[0].BlockCount, 0);

  // A RUN on the adapter that is gone is refused and said so.
  dialogs.messages.clear();
  run->click();
  EXPECT_FALSE(state.modes.CaptureRunning);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("isn't available")))
      << dialogs.messages[0].text.toStdString();
  EXPECT_EQ(dialogs.endProgramCalls, 0);
}

// The adapter is set down before RUN: the start is refused with one
// message that names the adapter and libpcap's reason, no watchdog message
// follows, and the program goes on: once the adapter is up again, RUN
// captures.
TEST_F(VethCaptureTest, AnAdapterDownBeforeRunIsNamedWithItsReason) {
  SetTheAdapter("down");
  Start();
  window->Tabs()->Select(kTabValues);
  auto* run = Find<views::ToggleButton>(QStringLiteral("CWButton4"));
  dialogs.messages.clear();
  run->click();
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_FALSE(state.modes.ValuesMode);
  EXPECT_FALSE(pcap_.IsRunning());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  const QString text = dialogs.messages[0].text;
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Attention"));
  EXPECT_TRUE(text.contains(QStringLiteral("'") + adapterDescription_ + QStringLiteral("'")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("That device is not up"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Unknown error!"))) << text.toStdString();
  EXPECT_EQ(dialogs.endProgramCalls, 0);
  EXPECT_FALSE(window->Engine().timers.watchdog.IsEnabled());
  EXPECT_FALSE(run->Value());
  EXPECT_TRUE(WaitFor([&] { return run->isEnabled(); }, 3000));

  SetTheAdapter("up");
  dialogs.messages.clear();
  run->click();
  EXPECT_TRUE(state.modes.CaptureRunning);
  EXPECT_TRUE(pcap_.IsRunning());
  EXPECT_TRUE(dialogs.messages.empty());
}

// The adapter goes during a recording: the recording ends through the
// recorder's one ending with every sample the capture delivered in its
// file, and the message follows once the file is complete.
TEST_F(VethCaptureTest, AnAdapterDeletedDuringARecording) {
  Start();
  window->Tabs()->Select(kTabRecorder);
  recorder::RecorderTab& tab = *window->Recorder();
  StartSending({Sender("MU01")});
  tab.RunButton()->click();
  ASSERT_TRUE(state.modes.CaptureRunning) << LastMessage();
  const QString file = data_.path() + QDir::separator() + tab.Runner().RecordFileName();
  // More than one record block, and a part of the next.
  ASSERT_TRUE(WaitFor([&] { return state.streams[0].BlockCount > 12; }, 10000));
  dialogs.messages.clear();
  int64_t linesAtMessage = -1;
  dialogs.onMessage = [&](const RecordedMessage&) {
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) linesAtMessage = f.readAll().count("\r\n");
  };

  DeleteTheAdapter();
  ExpectTheEndedMessage();
  EXPECT_FALSE(tab.IsRecording());
  EXPECT_FALSE(state.modes.RecordingMode);
  EXPECT_FALSE(state.modes.CaptureRunning);
  // Every frame the capture delivered is a sample in the file, which was
  // complete when the message came.
  const uint64_t delivered = pcap_.LastStatistics().delivered;
  EXPECT_GT(delivered, 4000u);
  EXPECT_EQ(linesAtMessage, static_cast<int64_t>(delivered));
  EXPECT_TRUE(tab.RunButton()->isVisibleTo(window.get()));
  EXPECT_FALSE(tab.RunButton()->Value());
}

class VethLinkTest : public VethCaptureTest, public ::testing::WithParamInterface<const char*> {};

// The link goes down for three seconds during a recording and comes back:
// within three seconds the tab says the stream is silent, the notice goes
// when frames return, the recording goes on, and its end names the lost
// samples, which the files count too.
TEST_P(VethLinkTest, ALinkDownAndUpIsToldAndCounted) {
  const QString format = QString::fromLatin1(GetParam());
  Store(QStringLiteral("FileFormat"), format);
  Start();
  window->Tabs()->Select(kTabRecorder);
  recorder::RecorderTab& tab = *window->Recorder();
  StartSending({Sender("MU01")});
  tab.RunButton()->click();
  ASSERT_TRUE(state.modes.CaptureRunning) << LastMessage();
  ASSERT_TRUE(WaitFor([&] { return tab.Runner().Writer().SamplesWritten(0) >= 4000; }, 10000));

  SetTheAdapter("down");
  QElapsedTimer down;
  down.start();
  ASSERT_TRUE(WaitFor([&] { return !tab.SilenceLabel()->text().isEmpty(); }, 6000));
  // Two seconds of silence and a quarter second's look; the rest is room
  // for a busy machine.
  const qint64 toldAfter = down.elapsed();
  EXPECT_LT(toldAfter, 3500);
  RecordProperty("silenceToldAfterMs", static_cast<int>(toldAfter));
  EXPECT_TRUE(tab.SilenceLabel()->text().startsWith(QStringLiteral("No frames of stream 1 (MU01) since ")))
      << tab.SilenceLabel()->text().toStdString();
  WaitFor([] { return false; }, static_cast<int>(std::max<qint64>(0, 3000 - down.elapsed())));
  SetTheAdapter("up");
  ASSERT_TRUE(WaitFor([&] { return tab.SilenceLabel()->text().isEmpty(); }, 6000));
  EXPECT_TRUE(tab.IsRecording());
  WaitFor([] { return false; }, 1000);
  tab.RunButton()->click();
  ASSERT_FALSE(tab.IsRecording());

  // About three seconds of samples lost, named at the end and counted alike
  // in the files.
  const int64_t lost = tab.Runner().Writer().Losses(0).Lost();
  const int64_t written = tab.Runner().Writer().SamplesWritten(0);
  EXPECT_GE(lost, 2 * 4000);
  EXPECT_LE(lost, 6 * 4000);
  const auto texts = dialogs.TextsTitled(QStringLiteral("Attention"));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], QStringLiteral("Samples were lost during the recording:\r\n"
                                     "- stream 1 (MU01): %1 samples lost, %2 recorded")
                          .arg(lost)
                          .arg(written));
  const QString file = data_.path() + QDir::separator() + tab.Runner().RecordFileName();
  if (format == QLatin1String("TXT")) {
    QFile log(data_.path() + QDir::separator() + QStringLiteral("Errorlog ") + tab.Runner().RecordFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Count of lost samples            : " + QByteArray::number(lost)));
  } else if (format == QLatin1String("COMTRADE")) {
    // The last sample is stamped at its place: every sample before it,
    // received or lost, one sample spacing (250 us, the time multiplier)
    // apart.
    QFile dat(file);
    ASSERT_TRUE(dat.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = dat.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), written);
    QFile cfg(file.chopped(4) + QStringLiteral(".cfg"));
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    EXPECT_EQ(cfg.readAll().trimmed().split('\n').last().trimmed(), QByteArray("250"));
    EXPECT_EQ(lines.back().split(',').value(1).toLongLong(), written + lost - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, VethLinkTest, ::testing::Values("TXT", "EXCEL", "COMTRADE"));

class VethLookAlikeTest : public VethCaptureTest, public ::testing::WithParamInterface<const char*> {};

// Senders "MU1" and "MU10" on one bus, each with values of its own: a
// recording of either ID holds that sender's samples only, each smpCnt once
// and in order, with its values.
TEST_P(VethLookAlikeTest, ARecordingHoldsItsOwnSenderOnly) {
  const std::string recorded = GetParam();
  Store(QStringLiteral("FilterContentString"), QString::fromStdString(recorded));
  Store(QStringLiteral("FileFormat"), QStringLiteral("TXT"));
  Start();
  window->Tabs()->Select(kTabRecorder);
  recorder::RecorderTab& tab = *window->Recorder();
  svsim::PhaseSet one, ten;
  one.currentRms = {100, 101, 102, 0.5};
  ten.currentRms = {300, 301, 302, 7.5};
  StartSending({Sender("MU1", 8, 1, 1), Sender("MU10", 8, 1, 2)}, {one, ten});
  tab.RunButton()->click();
  ASSERT_TRUE(state.modes.CaptureRunning) << LastMessage();
  const QString file = data_.path() + QDir::separator() + tab.Runner().RecordFileName();
  ASSERT_TRUE(WaitFor([&] { return tab.Runner().Writer().SamplesWritten(0) >= 2 * 4000; }, 10000));
  tab.RunButton()->click();
  ASSERT_FALSE(tab.IsRecording());
  StopSending();

  const svsim::ThreePhaseSource& source = generators_[recorded == "MU1" ? 0 : 1]->source();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  ASSERT_EQ(lines.back(), QByteArray()) << "the file ends in a half line";
  const qsizetype samples = lines.size() - 1;
  EXPECT_EQ(samples, tab.Runner().Writer().SamplesWritten(0));
  ASSERT_GE(samples, 2 * 4000);
  // The other sender's frames were captured as well, about as many.
  EXPECT_GT(pcap_.LastStatistics().delivered, static_cast<uint64_t>(samples) * 3 / 2);
  int previous = -1;
  for (qsizetype i = 0; i < samples; ++i) {
    const QList<QByteArray> fields = lines[i].trimmed().split(';');
    ASSERT_EQ(fields.size(), 10) << lines[i].toStdString();
    const int smpCnt = fields[1].toInt();
    if (previous >= 0) {
      ASSERT_EQ(smpCnt, (previous + 1) % 4000) << "line " << i;
    }
    previous = smpCnt;
    // The sender repeats its values every second, as its smpCnt does.
    const svsim::Sample sample = source.SampleAt(static_cast<uint64_t>(smpCnt));
    for (int ch : {0, 3, 4}) {
      const double raw = sample.raw[static_cast<size_t>(ch)];
      ASSERT_NEAR(fields[ch + 2].toDouble(), ch < 4 ? raw / 1000.0 : raw / 100000.0, 1e-9)
          << "line " << i << ", channel " << ch;
    }
  }
  EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Senders, VethLookAlikeTest, ::testing::Values("MU1", "MU10"));

// Three senders whose frames differ in length (svID, entries, ASDUs): the
// stream finder lists all of them within two seconds of opening.
TEST_F(VethCaptureTest, TheFinderListsThreeSendersOfDifferentLengthsWithinTwoSeconds) {
  Start();
  window->Tabs()->Select(kTabSetup);
  StartSending({Sender("MU01A", 8, 1, 1), Sender("MU02B", 4, 1, 2), Sender("MU03LONGER", 12, 3, 3)});
  QElapsedTimer opened;
  qint64 allListedAt = -1;
  QStringList listed;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    StreamFinderWindow* finder = window->StreamFinder();
    if (!finder) return;
    if (!opened.isValid()) opened.start();
    if (finder->List()->count() >= 3 || opened.elapsed() > 5000) {
      allListedAt = opened.elapsed();
      for (int i = 0; i < finder->List()->count(); ++i) listed << finder->List()->item(i)->text();
      finder->OkButton()->click();
    }
  });
  poll.start();
  Find<QPushButton>(QStringLiteral("Command7"))->click();  // returns once closed
  poll.stop();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed,
            (QStringList{QStringLiteral("MU01A"), QStringLiteral("MU02B"), QStringLiteral("MU03LONGER")}));
  EXPECT_GE(allListedAt, 0);
  EXPECT_LT(allListedAt, 2000);
  RecordProperty("allListedAfterMs", static_cast<int>(allListedAt));
  EXPECT_FALSE(pcap_.IsRunning());
}

}  // namespace
}  // namespace kelvora::testing
