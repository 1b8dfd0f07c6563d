// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings of senders that put several samples into each frame, and of
// senders whose IDs begin alike, made in the running program: simulator
// frames through the fake capture device, the main window and the Recorder
// tab into text files, read back line by line.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <string>
#include <vector>

#include "mainwindow/main_window.h"
#include "mainwindow/tab_strip.h"
#include "recorder/error_log.h"
#include "recorder/record_files.h"
#include "recorder/recorder_tab.h"
#include "recorder_test_support.h"
#include "recorder_window_fixture.h"
#include "svsim/frame_builder.h"
#include "views/controls/toggle_button.h"

namespace kelvora::recorder {
namespace {

using testing::CrLfLines;

// One simulated sender: its frames and the samples it has put into them.
struct Sender {
  Sender(const std::string& id, int asdus, double currentRms)
      : generator(Config(id, asdus), Set(currentRms)) {}
  static svsim::StreamConfig Config(const std::string& id, int asdus) {
    svsim::StreamConfig config;
    config.svId = id;
    config.asdusPerFrame = asdus;
    return config;
  }
  static svsim::PhaseSet Set(double currentRms) {
    svsim::PhaseSet set;
    set.currentRms = {currentRms, currentRms + 1, currentRms + 2, 0.5};
    return set;
  }
  svsim::StreamGenerator generator;
};

class MultiAsduRecording : public RecorderWindowTest {
 protected:
  void Run() {
    Start();
    window->Tabs()->Select(mainwindow::kTabRecorder);
    Tab().RunButton()->SetValue(true);
    ASSERT_TRUE(Tab().IsRecording());
    recordName = Tab().Runner().RecordFileName();
  }
  void Stop() {
    Tab().RunButton()->SetValue(false);
    ASSERT_FALSE(Tab().IsRecording());
  }
  QString File(int s) const {
    return DataFilePath(data.path(), StreamFileName(s, state.StreamCount, recordName));
  }

  // Stream s's text file holds exactly the sender's first `samples`
  // samples, numbered and in order: smpCnt and the eight values of each.
  void ExpectHoldsExactly(int s, const Sender& sender, size_t samples) const {
    const QStringList lines = CrLfLines(File(s));
    ASSERT_EQ(static_cast<size_t>(lines.size()), samples) << File(s).toStdString();
    const svsim::ThreePhaseSource& source = sender.generator.source();
    for (int i = 0; i < lines.size(); ++i) {
      const QStringList fields = lines[i].split(QLatin1Char(';'));
      ASSERT_EQ(fields.size(), 10) << lines[i].toStdString();
      const svsim::Sample sample = source.SampleAt(static_cast<uint64_t>(i));
      ASSERT_EQ(fields[0], QString::number(i));
      ASSERT_EQ(fields[1].toInt(), sample.smpCnt) << "line " << i;
      for (int ch = 0; ch < 8; ++ch) {
        const double raw = sample.raw[static_cast<size_t>(ch)];
        ASSERT_NEAR(fields[ch + 2].toDouble(), ch < 4 ? raw / 1000.0 : raw / 100000.0, 1e-9)
            << "line " << i << ", channel " << ch;
      }
    }
  }

  QString recordName;
};

class SamplesPerFrame : public MultiAsduRecording, public ::testing::WithParamInterface<int> {};

// Senders of 2 and of 8 samples per frame (and of one, for comparison):
// every sample is a line, every smpCnt once and in order, and the error
// log and the duration caption count them all.
TEST_P(SamplesPerFrame, EverySampleOfEveryFrameIsRecordedOnce) {
  const int asdus = GetParam();
  Sender sender("KelvoraMU0101", asdus, 100);
  Run();
  // Three record blocks and a part, the part written at STOP.
  const int frames = (3 * kRecordBlockSize + 1200) / asdus;
  for (int i = 0; i < frames; ++i) ASSERT_TRUE(device.Deliver(sender.generator.Next()));
  Stop();
  const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(asdus);
  ASSERT_EQ(sender.generator.samplesProduced(), samples);
  ExpectHoldsExactly(0, sender, samples);

  const QStringList log = CrLfLines(ErrorLogPath(data.path(), QFileInfo(File(0)).fileName()));
  ASSERT_EQ(log.size(), 15);
  EXPECT_EQ(log[10], QStringLiteral("Count of received samples        : %1").arg(samples));
  EXPECT_EQ(log[11], QStringLiteral("Count of lost samples            : 0"));
  EXPECT_TRUE(Tab().DurationLabel()->text().endsWith(QStringLiteral("s / %1 samples").arg(samples)))
      << Tab().DurationLabel()->text().toStdString();
  EXPECT_TRUE(dialogs.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Asdus, SamplesPerFrame, ::testing::Values(1, 2, 8));

struct IdCase {
  const char* first;
  const char* second;
};

class LookAlikeIds : public MultiAsduRecording, public ::testing::WithParamInterface<IdCase> {};

// Senders "MU1" and "MU10" interleaved on one bus, "MU1" with two samples
// per frame: a recording of either ID, alone or beside the other, holds
// that sender's samples only, each exactly once.
TEST_P(LookAlikeIds, AreRecordedApart) {
  const IdCase c = GetParam();
  Store(QStringLiteral("FilterContentString"), QString::fromLatin1(c.first));
  Store(QStringLiteral("FilterContentString2"), QString::fromLatin1(c.second));
  Sender one("MU1", 2, 100);
  Sender ten("MU10", 1, 200);
  Run();
  constexpr size_t kRounds = 4100;
  for (size_t i = 0; i < kRounds; ++i) {
    ASSERT_TRUE(device.Deliver(one.generator.Next()));
    ASSERT_TRUE(device.Deliver(ten.generator.Next()));
  }
  Stop();
  auto sender = [&](const char* id) -> const Sender& { return std::string(id) == "MU1" ? one : ten; };
  auto samples = [&](const char* id) { return std::string(id) == "MU1" ? 2 * kRounds : kRounds; };
  ExpectHoldsExactly(0, sender(c.first), samples(c.first));
  if (*c.second) ExpectHoldsExactly(1, sender(c.second), samples(c.second));
  EXPECT_TRUE(dialogs.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Senders, LookAlikeIds,
                         ::testing::Values(IdCase{"MU1", ""}, IdCase{"MU10", ""}, IdCase{"MU1", "MU10"},
                                           IdCase{"MU10", "MU1"}));

}  // namespace
}  // namespace kelvora::recorder
