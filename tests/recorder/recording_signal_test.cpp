// SPDX-License-Identifier: GPL-3.0-or-later
// A termination signal ends the program around a recording too: over the
// message that tells the samples a recording lost, and when two signals come
// at once while it records. Either way the files are complete. The scripted
// dialogs stand for the desktop's boxes; a signal that comes while one is
// open is handled in the box's own loop, which the test runs by pumping
// events inside the message.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>

#include "capture/fake_capture.h"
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

using kelvora::testing::WaitFor;
using testing::CrLfLines;

class RecordingSignal : public RecorderWindowTest {
 protected:
  // A text recording of stream 1 that has `frames` samples, one in every
  // `dropEvery` lost on the way (0: none).
  void Record(int frames, int dropEvery) {
    svsim::StreamConfig config;
    config.svId = "KelvoraMU0101";
    svsim::StreamGenerator stream(config, svsim::PhaseSet{}, dropEvery);
    Start();
    window->Tabs()->Select(mainwindow::kTabRecorder);
    Tab().RunButton()->SetValue(true);
    ASSERT_TRUE(Tab().IsRecording());
    for (int i = 0; i < frames; ++i) ASSERT_TRUE(device.Deliver(stream.Next()));
    Tab().Runner().Session().Settle();
  }

  QString DataFile() const {
    return DataFilePath(data.path(), StreamFileName(0, state.StreamCount, Tab().Runner().RecordFileName()));
  }
  QStringList ErrorLog() const {
    return CrLfLines(ErrorLogPath(data.path(), QFileInfo(DataFile()).fileName()));
  }
};

constexpr int kFrames = kRecordBlockSize + 123;

TEST_F(RecordingSignal, OverTheLossMessageTheProgramEnds) {
  Record(kFrames, 50);
  bool raised = false;
  bool stopped = false;
  dialogs.onMessage = [&](const kelvora::testing::RecordedMessage& message) {
    if (raised || !message.text.startsWith(QStringLiteral("Samples were lost"))) return;
    raised = true;
    ASSERT_EQ(::raise(SIGTERM), 0);
    stopped = WaitFor([&] { return dialogs.askingStopped; }, 20000);
  };
  Tab().RunButton()->SetValue(false);
  ASSERT_TRUE(raised) << "no message told the lost samples";
  EXPECT_TRUE(stopped) << "the signal was not heard while the message was open";
  EXPECT_TRUE(state.modes.Exiting);
  EXPECT_EQ(dialogs.leaveLoopsCalls, 1);
  EXPECT_FALSE(window->isVisible());

  // What the message said stands in the log beside the complete file.
  EXPECT_EQ(CrLfLines(DataFile()).size(), kFrames);
  const QStringList log = ErrorLog();
  ASSERT_EQ(log.size(), 15);
  EXPECT_EQ(log[10], QStringLiteral("Count of received samples        : %1").arg(kFrames));
  const QString lost = log[11].section(QStringLiteral(": "), 1);
  EXPECT_GT(lost.toInt(), 0);
  EXPECT_TRUE(dialogs.messages.back().text.contains(QStringLiteral("%1 samples lost").arg(lost)))
      << dialogs.messages.back().text.toStdString();
}

TEST_F(RecordingSignal, TwoSignalsAtOnceEndAtOnceWithTheFilesComplete) {
  signalGraceMs = 24 * 3600 * 1000;
  Record(kFrames, 0);
  ASSERT_EQ(::raise(SIGINT), 0);
  ASSERT_EQ(::raise(SIGTERM), 0);
  EXPECT_TRUE(WaitFor([&] { return dialogs.endAsAskedCalls > 0; }, 20000));
  EXPECT_EQ(dialogs.endAsAskedCalls, 1);
  EXPECT_FALSE(Tab().IsRecording());
  EXPECT_EQ(CrLfLines(DataFile()).size(), kFrames);
  const QStringList log = ErrorLog();
  ASSERT_EQ(log.size(), 15);
  EXPECT_EQ(log[10], QStringLiteral("Count of received samples        : %1").arg(kFrames));
  EXPECT_EQ(log[11], QStringLiteral("Count of lost samples            : 0"));
}

}  // namespace
}  // namespace kelvora::recorder
