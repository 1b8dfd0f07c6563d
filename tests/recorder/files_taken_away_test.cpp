// SPDX-License-Identifier: GPL-3.0-or-later
// Files taken from under a running recording, in the running program: the
// data folder deleted, or a record file swapped for a symbolic link to
// another file (as a hostile local user would). The recording ends with the
// system's reason, never writes through the link, and never says that a
// file was stored.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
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

// What is taken away once the first block is on disk; a kept file is linked
// elsewhere first, so that it still lies in some folder.
enum class Taken { Folder, DataFile, ConfigFile, ErrorLog, KeptDataFile };
// What the recording does next: a further full block, or STOP with a part
// of a block in memory.
enum class Then { NextBlock, Stop };

struct GoneCase {
  const char* format;
  Taken taken;
  Then then;
};

std::string CaseName(const ::testing::TestParamInfo<GoneCase>& info) {
  static const char* const taken[] = {"Folder", "DataFile", "ConfigFile", "ErrorLog", "KeptDataFile"};
  return std::string(info.param.format) + "_" + taken[static_cast<int>(info.param.taken)] +
         (info.param.then == Then::NextBlock ? "_NextBlock" : "_Stop");
}

class FilesTakenAway : public RecorderWindowTest, public ::testing::WithParamInterface<GoneCase> {
 protected:
  void SetUp() override {
    RecorderWindowTest::SetUp();
    Store(QStringLiteral("FileFormat"), QString::fromLatin1(GetParam().format));
    ASSERT_TRUE(elsewhere.isValid());
  }

  // The recording's file that is taken away.
  QString TakenFile() const {
    switch (GetParam().taken) {
      case Taken::ConfigFile:
        return DataFilePath(data.path(), ConfigFileName(recordName));
      case Taken::ErrorLog:
        return ErrorLogPath(data.path(), recordName);
      case Taken::Folder:
      case Taken::DataFile:
      case Taken::KeptDataFile:
        break;
    }
    return DataFilePath(data.path(), recordName);
  }

  // Frames until the device takes no more; then the blocks handed over are
  // written and their outcome told.
  void Deliver(int count) {
    for (int i = 0; i < count; ++i)
      if (!device.Deliver(sender.Next())) break;
    Tab().Runner().Session().Settle();
  }

  svsim::StreamGenerator sender{svsim::StreamConfig{}, svsim::PhaseSet{}};
  QString recordName;
  // A folder the recording knows nothing of, with a file that must stay as
  // it is.
  QTemporaryDir elsewhere;
};

TEST_P(FilesTakenAway, EndTheRecordingWithTheSystemsReason) {
  const GoneCase c = GetParam();
  Start();
  window->Tabs()->Select(mainwindow::kTabRecorder);
  Tab().RunButton()->SetValue(true);
  ASSERT_TRUE(Tab().IsRecording());
  recordName = Tab().Runner().RecordFileName();
  Deliver(kRecordBlockSize + 123);
  ASSERT_TRUE(Tab().IsRecording());
  ASSERT_EQ(Tab().Runner().Writer().SamplesWritten(0), kRecordBlockSize);

  // Another user's file, big enough that a write through the link would
  // change or shorten it.
  const QString target = elsewhere.filePath(QStringLiteral("precious.txt"));
  QByteArray precious;
  for (int i = 0; i < 20000; ++i) precious += "line " + QByteArray::number(i) + " of a file kept elsewhere\n";
  {
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(precious), precious.size());
  }
  const QString taken = TakenFile();
  if (c.taken == Taken::Folder) {
    ASSERT_TRUE(QDir(data.path()).removeRecursively());
  } else {
    ASSERT_TRUE(QFile::exists(taken)) << taken.toStdString();
    if (c.taken == Taken::KeptDataFile) {
      ASSERT_EQ(::link(QFile::encodeName(taken).constData(),
                       QFile::encodeName(elsewhere.filePath(QStringLiteral("kept"))).constData()),
                0);
    }
    ASSERT_EQ(::unlink(QFile::encodeName(taken).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(taken).constData()), 0);
  }

  if (c.then == Then::NextBlock) {
    Deliver(kRecordBlockSize);
    EXPECT_FALSE(Tab().IsRecording()) << "the recording went on without its file";
  } else {
    Deliver(50);
    ASSERT_TRUE(Tab().IsRecording());
    Tab().RunButton()->SetValue(false);
  }
  EXPECT_FALSE(Tab().IsRecording());
  EXPECT_FALSE(state.modes.RecordingMode);
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_FALSE(Tab().RunButton()->Value());

  // One message, once the files are done with: the file and the system's
  // reason; it does not say that anything was stored.
  const QString reason = QString::fromLocal8Bit(std::strerror(ENOENT));
  QStringList shown;
  for (const auto& message : dialogs.messages) shown << message.text;
  ASSERT_EQ(dialogs.messages.size(), 1u) << shown.join(QStringLiteral("\n---\n")).toStdString();
  const QString text = dialogs.messages[0].text;
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Attention"));
  EXPECT_TRUE(text.startsWith(QStringLiteral("The recording could not be written.\r\n")))
      << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral(": ") + reason)) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("stored"))) << text.toStdString();
  const QString named = c.taken == Taken::Folder ? data.path() : taken;
  EXPECT_TRUE(text.contains(QDir::toNativeSeparators(named))) << text.toStdString();
  // Nor is the recording shown as if it were whole.
  EXPECT_TRUE(dialogs.opened.empty()) << dialogs.opened.front().toStdString();
  EXPECT_FALSE(Tab().TrendGraph()->isVisibleTo(window.get()));
  EXPECT_EQ(dialogs.endProgramCalls, 0);

  // The link's target is as it was, and the link is still a link.
  EXPECT_EQ(testing::ReadAll(target), precious);
  if (c.taken != Taken::Folder) {
    EXPECT_TRUE(QFileInfo(taken).isSymLink());
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, FilesTakenAway,
                         ::testing::Values(GoneCase{"TXT", Taken::Folder, Then::NextBlock},
                                           GoneCase{"TXT", Taken::Folder, Then::Stop},
                                           GoneCase{"EXCEL", Taken::Folder, Then::NextBlock},
                                           GoneCase{"EXCEL", Taken::Folder, Then::Stop},
                                           GoneCase{"COMTRADE", Taken::Folder, Then::NextBlock},
                                           GoneCase{"COMTRADE", Taken::Folder, Then::Stop},
                                           GoneCase{"TXT", Taken::DataFile, Then::NextBlock},
                                           GoneCase{"TXT", Taken::DataFile, Then::Stop},
                                           GoneCase{"TXT", Taken::ErrorLog, Then::Stop},
                                           GoneCase{"EXCEL", Taken::DataFile, Then::NextBlock},
                                           GoneCase{"EXCEL", Taken::DataFile, Then::Stop},
                                           GoneCase{"COMTRADE", Taken::DataFile, Then::NextBlock},
                                           GoneCase{"COMTRADE", Taken::DataFile, Then::Stop},
                                           GoneCase{"COMTRADE", Taken::ConfigFile, Then::NextBlock},
                                           GoneCase{"COMTRADE", Taken::ConfigFile, Then::Stop},
                                           GoneCase{"TXT", Taken::KeptDataFile, Then::NextBlock},
                                           GoneCase{"EXCEL", Taken::KeptDataFile, Then::NextBlock},
                                           GoneCase{"COMTRADE", Taken::KeptDataFile, Then::Stop}),
                         CaseName);

}  // namespace
}  // namespace kelvora::recorder
