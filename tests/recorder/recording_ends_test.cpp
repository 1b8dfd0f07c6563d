// SPDX-License-Identifier: GPL-3.0-or-later
// However a recording ends, its files are complete: every path that ends one
// in the running program (STOP, a tab change, Exit, closing the window,
// "&End", a write error, a lost adapter, a fatal error, SIGTERM, SIGINT and
// SIGHUP), for each format, read back by an
// independent check: text files and error logs by our own parser, worksheets
// by SheetJS, COMTRADE by the rules of the 1999 standard.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <csignal>
#include <string>
#include <vector>

#include "capture/fake_capture.h"
#include "mainwindow/exit_page.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_fixture.h"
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

enum class Path {
  Stop,
  TabChange,
  ExitTab,
  CloseWindow,
  EndButton,
  WriteError,
  LostAdapter,
  FatalError,
  SigTerm,
  SigInt,
  SigHup
};

struct EndCase {
  const char* format;
  Path path;
  int streams;
};

std::string PathName(Path p) {
  switch (p) {
    case Path::Stop:
      return "Stop";
    case Path::TabChange:
      return "TabChange";
    case Path::ExitTab:
      return "ExitTab";
    case Path::CloseWindow:
      return "CloseWindow";
    case Path::EndButton:
      return "EndButton";
    case Path::WriteError:
      return "WriteError";
    case Path::LostAdapter:
      return "LostAdapter";
    case Path::FatalError:
      return "FatalError";
    case Path::SigTerm:
      return "SigTerm";
    case Path::SigInt:
      return "SigInt";
    case Path::SigHup:
      return "SigHup";
  }
  return {};
}

std::string CaseName(const ::testing::TestParamInfo<EndCase>& info) {
  return std::string(info.param.format) + "_" + PathName(info.param.path) + "_" +
         std::to_string(info.param.streams);
}

// The system's reason when the adapter goes away.
const QString kAdapterGone = QStringLiteral("The interface disappeared");

class RecordingEnds : public RecorderWindowTest, public ::testing::WithParamInterface<EndCase> {
 protected:
  void SetUp() override {
    RecorderWindowTest::SetUp();
    if (GetParam().streams == 2)
      Store(QStringLiteral("FilterContentString2"), QStringLiteral("KelvoraMU0202"));
    Store(QStringLiteral("FileFormat"), QString::fromLatin1(GetParam().format));
  }

  // Frames of each stream in turn, `count` of each, until the device takes
  // no more.
  void Deliver(int count) {
    for (int i = 0; i < count && device.IsRunning(); ++i) {
      for (auto& stream : streams) {
        if (!device.Deliver(stream.Next())) break;
      }
    }
    // The blocks handed over are written and their outcome told.
    Tab().Runner().Session().Settle();
  }

  // The recorded file of stream s with the given extension.
  QString File(int s, const QString& extension = QString()) const {
    QString name = StreamFileName(s, state.StreamCount, recordName);
    if (!extension.isEmpty()) name = name.chopped(4) + extension;
    return DataFilePath(data.path(), name);
  }

  // Every file of the recording, read back: the number of samples each
  // stream's file holds, -1 where it could not be read.
  int64_t ReadBack(int s, QString& unread) const {
    const QString format = QString::fromLatin1(GetParam().format);
    if (format == QLatin1String("TXT")) {
      const QString path = File(s);
      const QStringList text = CrLfLines(path);
      const int lines = static_cast<int>(text.size());
      // Every counter follows its predecessor: nothing lost, nothing twice.
      int first = 0;
      for (int i = 0; i < lines; ++i) {
        const QStringList fields = text[i].split(QLatin1Char(';'));
        if (i == 0) first = fields.value(1).toInt();
        if (fields.size() != 10 || fields[0] != QString::number(i) ||
            fields[1] != QString::number((first + i) % 4000)) {
          ADD_FAILURE() << "line " << i << ": " << text[i].toStdString();
          return -1;
        }
      }
      const QStringList log = CrLfLines(ErrorLogPath(data.path(), QFileInfo(path).fileName()));
      EXPECT_EQ(log.size(), 15);
      EXPECT_EQ(log.value(10), QStringLiteral("Count of received samples        : %1").arg(lines));
      EXPECT_EQ(log.value(11), QStringLiteral("Count of lost samples            : 0"));
      return lines;
    }
    if (format == QLatin1String("EXCEL")) {
      const QByteArray bytes = testing::ReadAll(File(s));
      EXPECT_TRUE(bytes.endsWith(testing::FromHex("0A000000"))) << "no end-of-file record";
      if (const auto missing = testing::SheetReaderMissing()) {
        unread = *missing;
        return -1;
      }
      const QJsonArray rows = testing::ReadSheetRows(File(s));
      EXPECT_FALSE(rows.isEmpty()) << "SheetJS read nothing";
      return rows.size() - 1;
    }
    const QStringList cfg = CrLfLines(File(s, QStringLiteral(".cfg")));
    const int64_t declared = cfg.value(12).section(QLatin1Char(','), 1).toLongLong();
    testing::CheckComtrade1999(File(s, QStringLiteral(".cfg")), File(s), declared);
    return CrLfLines(File(s)).size();
  }

  std::vector<svsim::StreamGenerator> streams;
  QString recordName;
};

TEST_P(RecordingEnds, LeavesEveryFileComplete) {
  const EndCase c = GetParam();
  for (int s = 0; s < c.streams; ++s) {
    svsim::StreamConfig config;
    config.svId = s == 0 ? "KelvoraMU0101" : "KelvoraMU0202";
    config.source[5] = static_cast<uint8_t>(s + 1);
    streams.emplace_back(config, svsim::PhaseSet{});
  }
  Start();
  window->Tabs()->Select(mainwindow::kTabRecorder);
  ASSERT_TRUE(dialogs.messages.empty());
  Tab().RunButton()->SetValue(true);
  ASSERT_TRUE(Tab().IsRecording());
  recordName = Tab().Runner().RecordFileName();

  // A block and a part of the next: the part is only in memory until the end.
  constexpr int kFrames = kRecordBlockSize + 123;
  Deliver(kFrames);
  ASSERT_TRUE(state.modes.RecordingMode);

  // What the files hold when a message is shown: complete already.
  std::vector<int64_t> atMessage;
  QString unread;
  dialogs.onMessage = [&](const kelvora::testing::RecordedMessage&) {
    for (int s = 0; s < c.streams; ++s) atMessage.push_back(ReadBack(s, unread));
  };

  int64_t expected = kFrames;
  switch (c.path) {
    case Path::Stop:
      Tab().RunButton()->SetValue(false);
      break;
    case Path::TabChange:
      window->Tabs()->Select(mainwindow::kTabValues);
      break;
    case Path::ExitTab:
      window->Tabs()->Select(mainwindow::kTabExit);
      break;
    case Path::CloseWindow:
      window->close();
      break;
    case Path::EndButton:
      window->Exit()->EndButton()->click();
      EXPECT_EQ(dialogs.endAsAskedCalls, 1);
      break;
    case Path::WriteError: {
      // Stream 1's file can take only part of the next block: a file the
      // system refuses to grow, as a full disk does.
      const qint64 size = QFileInfo(File(0)).size();
      {
        testing::FileSizeLimit limit(static_cast<rlim_t>(size + 5000));
        Deliver(kRecordBlockSize);
      }
      expected = -1;  // as many as fitted
      break;
    }
    case Path::LostAdapter:
      device.EndByItself(kAdapterGone);
      break;
    case Path::FatalError:
      // Every fatal message ("Unknown error!", a "Debug error: " of the
      // frame handler) ends the program through here.
      dialogs.EndProgram();
      EXPECT_EQ(dialogs.endProgramCalls, 1);
      break;
    case Path::SigTerm:
    case Path::SigInt:
    case Path::SigHup: {
      // A logout, Ctrl-C, a closed terminal: the program ends as Exit does.
      const int signal = c.path == Path::SigTerm ? SIGTERM : c.path == Path::SigInt ? SIGINT : SIGHUP;
      ASSERT_EQ(::raise(signal), 0);
      EXPECT_TRUE(kelvora::testing::WaitFor([&] { return !window->isVisible(); }, 5000));
      break;
    }
  }

  EXPECT_FALSE(Tab().IsRecording());
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_FALSE(state.modes.RecordingMode);
  for (int s = 0; s < c.streams; ++s) {
    SCOPED_TRACE(s);
    const int64_t samples = ReadBack(s, unread);
    if (samples < 0 && !unread.isEmpty()) continue;
    if (expected >= 0) {
      EXPECT_EQ(samples, expected);
    } else if (s == 0) {
      EXPECT_GT(samples, kRecordBlockSize);
      EXPECT_LT(samples, 2 * kRecordBlockSize);
    }
  }

  // Only the ends that have something to say show a message, once the files
  // are complete; the others show none.
  if (c.path == Path::WriteError || c.path == Path::LostAdapter) {
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Attention"));
    if (c.path == Path::LostAdapter) {
      // The message names the adapter and the system's reason.
      EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("Simulated bus")));
      EXPECT_TRUE(dialogs.messages[0].text.contains(kAdapterGone));
    } else {
      EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("Disk full.\r\n")));
      EXPECT_TRUE(dialogs.messages[0].text.contains(QDir::toNativeSeparators(File(0))));
    }
    ASSERT_EQ(atMessage.size(), static_cast<size_t>(c.streams));
    for (int s = 0; s < c.streams; ++s) {
      if (atMessage[static_cast<size_t>(s)] >= 0) {
        EXPECT_EQ(atMessage[static_cast<size_t>(s)], ReadBack(s, unread));
      }
    }
  } else {
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
  }
  if (!unread.isEmpty()) GTEST_SKIP() << "worksheets not read back: " << unread.toStdString();
}

std::vector<EndCase> AllCases() {
  std::vector<EndCase> cases;
  for (const char* format : {"TXT", "EXCEL", "COMTRADE"}) {
    for (const Path path :
         {Path::Stop, Path::TabChange, Path::ExitTab, Path::CloseWindow, Path::EndButton, Path::WriteError,
          Path::LostAdapter, Path::FatalError, Path::SigTerm, Path::SigInt, Path::SigHup})
      cases.push_back({format, path, 1});
    cases.push_back({format, Path::TabChange, 2});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(FormatsAndPaths, RecordingEnds, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace kelvora::recorder
