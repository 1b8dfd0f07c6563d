// SPDX-License-Identifier: GPL-3.0-or-later
// A recording tells the truth about every gap: outages shorter and longer
// than a turn of the sample counter, in every format, counted in the error
// log, placed in the COMTRADE time stamps and named at the end; a stream
// that falls silent is told while the recording goes on; and what cannot be
// counted or was never received leaves no empty file behind.

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <string>

#include "capture/fake_capture.h"
#include "mainwindow/tab_strip.h"
#include "recorder/error_log.h"
#include "recorder/record_files.h"
#include "recorder/recorder_tab.h"
#include "recorder_test_support.h"
#include "recorder_window_fixture.h"
#include "svsim/frame_builder.h"
#include "views/controls/graph.h"
#include "views/controls/toggle_button.h"

namespace kelvora::recorder {
namespace {

using testing::CrLfLines;

constexpr int64_t kStartUs = 1700000000000000;

// One simulated sender whose frames carry the capture stamps of the moment
// each sample was taken, and which can fall silent for a while.
class StampedSender {
 public:
  StampedSender(const std::string& svId, double frequency = 50.0) : perSecond_(80 * frequency) {
    svsim::StreamConfig config;
    config.svId = svId;
    svsim::PhaseSet set;
    set.frequency = frequency;
    generator_.emplace(config, set);
  }
  // The next frame and its stamp.
  std::vector<uint8_t> Next(int64_t& timeUs) {
    timeUs = kStartUs + pausedUs_ + static_cast<int64_t>(static_cast<double>(n_++) * 1e6 / perSecond_);
    return generator_->Next();
  }
  // Sends nothing for whole seconds, as a sender whose counter stood still
  // meanwhile: the clock jumps, and no sample has to be made for the time.
  void Pause(int64_t seconds) { pausedUs_ += seconds * 1000000; }
  // Samples sent while nobody hears them.
  void Skip(int64_t samples) {
    for (int64_t i = 0; i < samples; ++i) {
      int64_t unused = 0;
      Next(unused);
    }
  }

 private:
  double perSecond_;
  std::optional<svsim::StreamGenerator> generator_;
  int64_t n_ = 0;
  int64_t pausedUs_ = 0;
};

class RecordingGaps : public RecorderWindowTest {
 protected:
  void Record(const char* format) {
    Store(QStringLiteral("FileFormat"), QString::fromLatin1(format));
    Start();
    window->Tabs()->Select(mainwindow::kTabRecorder);
    Tab().RunButton()->SetValue(true);
    ASSERT_TRUE(Tab().IsRecording());
  }
  // Frames until the device takes no more.
  int Deliver(StampedSender& sender, int count) {
    int sent = 0;
    for (; sent < count; ++sent) {
      int64_t timeUs = 0;
      const std::vector<uint8_t> frame = sender.Next(timeUs);
      if (!device.Deliver(frame, -1, timeUs)) break;
    }
    return sent;
  }
  QString File(const QString& extension = QString()) const {
    QString name = Tab().Runner().RecordFileName();
    if (!extension.isEmpty()) name = name.chopped(4) + extension;
    return DataFilePath(data.path(), name);
  }
};

struct GapCase {
  const char* format;
  int64_t lost;
};

class OutageIsCounted : public RecordingGaps, public ::testing::WithParamInterface<GapCase> {};

// 1000 samples, an outage, 1000 more: shorter than a turn of the counter,
// exactly one and two turns, two and a half.
TEST_P(OutageIsCounted, InTheLogTheStampsAndTheEndMessage) {
  const GapCase c = GetParam();
  Record(c.format);
  StampedSender sender("KelvoraMU0101");
  ASSERT_EQ(Deliver(sender, 1000), 1000);
  sender.Skip(c.lost);
  ASSERT_EQ(Deliver(sender, 1000), 1000);
  Tab().RunButton()->SetValue(false);
  ASSERT_FALSE(Tab().IsRecording());

  const QString lost = QString::number(c.lost);
  const auto warnings = dialogs.TextsTitled(QStringLiteral("Attention"));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], QStringLiteral("Samples were lost during the recording:\r\n"
                                        "- stream 1 (KelvoraMU0101): %1 samples lost, 2000 recorded")
                             .arg(lost));

  const std::string format = c.format;
  if (format == "TXT") {
    const QStringList log = CrLfLines(ErrorLogPath(data.path(), Tab().Runner().RecordFileName()));
    ASSERT_EQ(log.size(), 15);
    EXPECT_EQ(log[10], QStringLiteral("Count of received samples        : 2000"));
    EXPECT_EQ(log[11], QStringLiteral("Count of lost samples            : ") + lost);
    EXPECT_EQ(log[12], QStringLiteral("Percentage of captured samples   : ") +
                           CapturedPercentage(2000, c.lost, QLocale()));
    EXPECT_TRUE(log[13].startsWith(
        QStringLiteral("Longest continous data           : 1000 samples; start: 1, end: 1000;")))
        << log[13].toStdString();
  } else if (format == "COMTRADE") {
    const auto lines = testing::CheckComtrade1999(File(QStringLiteral(".cfg")), File(), 2000);
    ASSERT_EQ(lines.size(), 2000u);
    // Sample 1001 is stamped where it was taken: after the outage.
    const std::vector<double> times = testing::ComtradeTimesUs(File(QStringLiteral(".cfg")), lines);
    EXPECT_DOUBLE_EQ(times[999], 249750);
    EXPECT_DOUBLE_EQ(times[1000], static_cast<double>((1000 + c.lost) * 250));
    EXPECT_DOUBLE_EQ(times[1999], static_cast<double>((1999 + c.lost) * 250));
    const QStringList cfg = CrLfLines(File(QStringLiteral(".cfg")));
    EXPECT_EQ(cfg.value(11), QStringLiteral("0"));
    EXPECT_EQ(cfg.value(12), QStringLiteral("0,2000"));
  } else {
    if (const auto missing = testing::SheetReaderMissing()) GTEST_SKIP() << missing->toStdString();
    EXPECT_EQ(testing::ReadSheetRows(File()).size(), 2001);
  }
}

std::vector<GapCase> GapCases() {
  std::vector<GapCase> cases;
  for (const char* format : {"TXT", "EXCEL", "COMTRADE"})
    for (const int64_t lost : {1500, 4000, 8000, 10000}) cases.push_back({format, lost});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(FormatsAndOutages, OutageIsCounted, ::testing::ValuesIn(GapCases()),
                         [](const auto& info) {
                           return std::string(info.param.format) + "_" + std::to_string(info.param.lost);
                         });

// A recording without a loss keeps its steady rate and says nothing.
TEST_F(RecordingGaps, ALossFreeComtradeRecordingKeepsItsRate) {
  Record("COMTRADE");
  StampedSender sender("KelvoraMU0101");
  ASSERT_EQ(Deliver(sender, 4500), 4500);
  Tab().RunButton()->SetValue(false);
  EXPECT_TRUE(dialogs.messages.empty());
  const QStringList cfg = CrLfLines(File(QStringLiteral(".cfg")));
  EXPECT_EQ(cfg.value(11), QStringLiteral("1"));
  EXPECT_EQ(cfg.value(12), QStringLiteral("4000,4500"));
  const auto lines = testing::CheckComtrade1999(File(QStringLiteral(".cfg")), File(), 4500);
  ASSERT_EQ(lines.size(), 4500u);
  EXPECT_DOUBLE_EQ(testing::ComtradeTimesUs(File(QStringLiteral(".cfg")), lines)[4499], 1124750);
}

// An outage of three hours within a COMTRADE recording: microsecond stamps
// would need eleven digits after it; the stamps fit their ten, and a reader
// finds every sample at its time.
TEST_F(RecordingGaps, AComtradeRecordingLongerThanItsMicrosecondsIsReadAtItsTimes) {
  Record("COMTRADE");
  StampedSender sender("KelvoraMU0101");
  ASSERT_EQ(Deliver(sender, 1000), 1000);
  constexpr int64_t kOutageSeconds = 3 * 3600;
  sender.Pause(kOutageSeconds);
  ASSERT_EQ(Deliver(sender, 1000), 1000);
  Tab().RunButton()->SetValue(false);

  EXPECT_EQ(dialogs.TextsTitled(QStringLiteral("Attention")),
            std::vector<QString>{QStringLiteral("Samples were lost during the recording:\r\n"
                                                "- stream 1 (KelvoraMU0101): 43200000 samples lost, 2000 "
                                                "recorded")});
  const auto lines = testing::CheckComtrade1999(File(QStringLiteral(".cfg")), File(), 2000);
  ASSERT_EQ(lines.size(), 2000u);
  const std::vector<double> times = testing::ComtradeTimesUs(File(QStringLiteral(".cfg")), lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    const double taken = static_cast<double>(i) * 250 + (i < 1000 ? 0.0 : kOutageSeconds * 1e6);
    ASSERT_DOUBLE_EQ(times[i], taken) << "sample " << i + 1;
  }
}

// A sample placed beyond the last stamp the field holds: the recording ends
// as a full file does, with every sample before it written and the reason
// said.
TEST_F(RecordingGaps, TheLastStampTheFieldHoldsEndsAComtradeRecording) {
  Record("COMTRADE");
  StampedSender sender("KelvoraMU0101");
  // 9999999999 stamps are 2499999 seconds and 3999 samples: sample 4000
  // takes the last stamp, the next finds none.
  ASSERT_EQ(Deliver(sender, 3999), 3999);
  sender.Pause(2499999);
  ASSERT_EQ(Deliver(sender, 4001), 4001);
  // The second block is written, or not, before the recording goes on.
  Tab().Runner().Session().Settle();
  EXPECT_FALSE(Tab().IsRecording());

  const auto texts = dialogs.TextsTitled(QStringLiteral("Attention"));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], QStringLiteral("The COMTRADE file is full: its sample numbers and time stamps hold at "
                                     "most 9999999999, and the next sample lies beyond.\r\n"
                                     "The recording has ended; every line is stored."));
  EXPECT_EQ(texts[1], QStringLiteral("Samples were lost during the recording:\r\n"
                                     "- stream 1 (KelvoraMU0101): 9999996000 samples lost, 4000 recorded"));
  const auto lines = testing::CheckComtrade1999(File(QStringLiteral(".cfg")), File(), 4000);
  ASSERT_EQ(lines.size(), 4000u);
  EXPECT_EQ(lines[3998][1], QStringLiteral("3998"));
  EXPECT_EQ(lines[3999][1], QStringLiteral("9999999999"));
  EXPECT_DOUBLE_EQ(testing::ComtradeTimesUs(File(QStringLiteral(".cfg")), lines)[3999], 9999999999.0 * 250);
}

// While frames stay away the tab says which stream is silent and since when;
// the notice goes when they return, and the recording went on throughout.
TEST_F(RecordingGaps, ASilentStreamIsToldWhileTheRecordingGoesOn) {
  Store(QStringLiteral("FilterContentString2"), QStringLiteral("KelvoraMU0202"));
  Record("TXT");
  RecordingRunner& runner = Tab().Runner();
  QDateTime now(QDate(2026, 12, 13), QTime(14, 2, 10));
  runner.SetClock([&now] { return now; });
  runner.SilenceWatch().HoldClock();
  ASSERT_TRUE(runner.SilenceWatch().IsCounting());
  QLabel* notice = Tab().SilenceLabel();

  StampedSender one("KelvoraMU0101"), two("KelvoraMU0202");
  auto both = [&](int count) {
    for (int i = 0; i < count; ++i) {
      Deliver(one, 1);
      Deliver(two, 1);
    }
  };
  both(100);
  runner.SilenceWatch().Fire();
  EXPECT_TRUE(notice->text().isEmpty());

  // Stream 2's sender stops; stream 1 goes on.
  now = now.addMSecs(1500);
  Deliver(one, 100);
  runner.SilenceWatch().Fire();
  EXPECT_TRUE(notice->text().isEmpty()) << "told before two seconds";
  now = now.addMSecs(1000);
  Deliver(one, 100);
  runner.SilenceWatch().Fire();
  EXPECT_EQ(notice->text(), QStringLiteral("No frames of stream 2 (KelvoraMU0202) since 14:02:10: the "
                                           "recording goes on and counts the gap."));
  // Both silent, as a pulled cable makes them.
  now = now.addMSecs(2500);
  runner.SilenceWatch().Fire();
  EXPECT_EQ(notice->text().count(QStringLiteral("No frames of stream")), 2);
  EXPECT_TRUE(notice->text().contains(QStringLiteral("stream 1 (KelvoraMU0101) since 14:02:12")));
  EXPECT_TRUE(Tab().IsRecording());
  EXPECT_TRUE(dialogs.messages.empty());

  // Frames return: the notice goes.
  now = now.addMSecs(500);
  both(10);
  runner.SilenceWatch().Fire();
  EXPECT_TRUE(notice->text().isEmpty());
  EXPECT_TRUE(Tab().IsRecording());
  Tab().RunButton()->SetValue(false);
  EXPECT_FALSE(runner.SilenceWatch().IsCounting());
}

// A stream sent at another rate than the Base frequency gives, as a third
// party's 50 Hz merging unit recorded with 60 Hz set: nothing is lost at its
// counter's wrap, the tab and the end message name both rates, and the
// caption and the log count time at the stream's rate.
struct RateMismatch {
  double stream, set;
  const char* said;
};

class AnotherRate : public RecordingGaps, public ::testing::WithParamInterface<RateMismatch> {};

TEST_P(AnotherRate, IsCountedAtTheStreamsOwnRate) {
  const RateMismatch c = GetParam();
  Store(QStringLiteral("Frequency"), QString::number(c.set));
  Record("TXT");
  RecordingRunner& runner = Tab().Runner();
  runner.SilenceWatch().HoldClock();
  StampedSender sender("KelvoraMU0101", c.stream);
  const int samples = static_cast<int>(3 * 80 * c.stream);
  ASSERT_EQ(Deliver(sender, samples / 3), samples / 3);
  runner.SilenceWatch().Fire();
  const QString said = QStringLiteral("Stream 1 (KelvoraMU0101) sends ") + QString::fromLatin1(c.said);
  EXPECT_TRUE(Tab().SilenceLabel()->text().startsWith(said)) << Tab().SilenceLabel()->text().toStdString();
  ASSERT_EQ(Deliver(sender, samples - samples / 3), samples - samples / 3);
  Tab().RunButton()->SetValue(false);

  EXPECT_EQ(Tab().DurationLabel()->text(), QStringLiteral("3s / %1 samples").arg(samples));
  // The trend of the recording takes the notice's place.
  EXPECT_FALSE(Tab().TrendGraph()->isHidden());
  EXPECT_TRUE(Tab().SilenceLabel()->text().isEmpty()) << Tab().SilenceLabel()->text().toStdString();
  EXPECT_EQ(CrLfLines(File()).size(), samples);
  const QStringList log = CrLfLines(ErrorLogPath(data.path(), runner.RecordFileName()));
  ASSERT_EQ(log.size(), 15);
  EXPECT_EQ(log[10], QStringLiteral("Count of received samples        : %1").arg(samples));
  EXPECT_EQ(log[11], QStringLiteral("Count of lost samples            : 0"));
  EXPECT_TRUE(log[13].endsWith(QStringLiteral("; (acc. ~3s)"))) << log[13].toStdString();
  EXPECT_EQ(log[14], QStringLiteral("Count of received full waves     : %1").arg(samples / 80));
  const auto texts = dialogs.TextsTitled(QStringLiteral("Attention"));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts[0].startsWith(said)) << texts[0].toStdString();
  EXPECT_FALSE(texts[0].contains(QStringLiteral("Samples were lost"))) << texts[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Rates, AnotherRate,
    ::testing::Values(
        RateMismatch{
            50, 60,
            "4000 samples per second (50 Hz), the Base frequency under 'Setup' gives 4800 samples per "
            "second (60 Hz)"},
        RateMismatch{
            60, 50,
            "4800 samples per second (60 Hz), the Base frequency under 'Setup' gives 4000 samples per "
            "second (50 Hz)"}),
    [](const auto& info) {
      return "Stream" + std::to_string(static_cast<int>(info.param.stream)) + "HzSet" +
             std::to_string(static_cast<int>(info.param.set));
    });

// A COMTRADE file of a stream at another rate than the set one describes
// the stream: its rate, line frequency and stamp spacing are the stream's,
// so that a reader places every sample, those after an outage included, at
// the time it was taken.
TEST_P(AnotherRate, GivesAComtradeFileTheStreamsOwnTimes) {
  const RateMismatch c = GetParam();
  Store(QStringLiteral("Frequency"), QString::number(c.set));
  Record("COMTRADE");
  StampedSender sender("KelvoraMU0101", c.stream);
  const int perSecond = static_cast<int>(80 * c.stream);
  // Two turns of the counter, an outage of half a turn, one more turn.
  ASSERT_EQ(Deliver(sender, 2 * perSecond), 2 * perSecond);
  sender.Skip(perSecond / 2);
  ASSERT_EQ(Deliver(sender, perSecond), perSecond);
  Tab().RunButton()->SetValue(false);

  const int samples = 3 * perSecond;
  const auto lines = testing::CheckComtrade1999(File(QStringLiteral(".cfg")), File(), samples);
  ASSERT_EQ(lines.size(), static_cast<size_t>(samples));
  const QStringList cfg = CrLfLines(File(QStringLiteral(".cfg")));
  EXPECT_EQ(cfg.value(10), QString::number(c.stream));
  const std::vector<double> times = testing::ComtradeTimesUs(File(QStringLiteral(".cfg")), lines);
  const double spacingUs = 1e6 / perSecond;
  for (int i = 0; i < samples; ++i) {
    const double taken = (i < 2 * perSecond ? i : i + perSecond / 2) * spacingUs;
    ASSERT_NEAR(times[static_cast<size_t>(i)], taken, 1e-3) << "sample " << i + 1;
  }
  const auto texts = dialogs.TextsTitled(QStringLiteral("Attention"));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts[0].contains(QStringLiteral("%1 samples lost").arg(perSecond / 2)))
      << texts[0].toStdString();
}

// A counter that leaves the turn the stream itself showed cannot be
// counted: the log is not written (and leaves no empty file), and the end
// message says why.
TEST_F(RecordingGaps, ACounterBeyondItsOwnTurnLeavesNoEmptyLog) {
  Record("TXT");
  StampedSender sender("KelvoraMU0101");
  ASSERT_EQ(Deliver(sender, 6000), 6000);
  // The sender's counter jumps past the turn it wrapped at.
  svsim::StreamConfig config;
  config.svId = "KelvoraMU0101";
  svsim::Sample odd = svsim::ThreePhaseSource(svsim::PhaseSet{}).SampleAt(6000);
  odd.smpCnt = 4500;
  ASSERT_TRUE(device.Deliver(svsim::FrameBuilder(config).Build(odd), -1, kStartUs + 6000 * 250));
  Tab().RunButton()->SetValue(false);
  const QString log = ErrorLogPath(data.path(), Tab().Runner().RecordFileName());
  EXPECT_FALSE(QFile::exists(log));
  const auto texts = dialogs.TextsTitled(QStringLiteral("Attention"));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0].startsWith(QStringLiteral("To much errors in the captured sequence")));
  EXPECT_TRUE(texts[1].contains(QStringLiteral("runs beyond the turn it showed at 4000 samples per second")))
      << texts[1].toStdString();
  EXPECT_EQ(CrLfLines(File()).size(), 6001);
}

// No frame at all: the no-data watchdog ends the recording and takes back
// every file it claimed.
TEST_F(RecordingGaps, ARecordingThatReceivedNothingLeavesNoFile) {
  for (const char* format : {"TXT", "EXCEL", "COMTRADE"}) {
    SCOPED_TRACE(format);
    Store(QStringLiteral("FileFormat"), QString::fromLatin1(format));
    if (!window) Start();
    window->Tabs()->Select(mainwindow::kTabRecorder);
    Tab().RunButton()->SetValue(true);
    ASSERT_TRUE(Tab().IsRecording());
    ASSERT_FALSE(QDir(data.path()).entryList(QDir::Files).isEmpty());
    window->Engine().timers.watchdog.Fire();
    EXPECT_FALSE(Tab().IsRecording());
    EXPECT_EQ(QDir(data.path()).entryList(QDir::Files), QStringList());
  }
}

}  // namespace
}  // namespace kelvora::recorder
