// SPDX-License-Identifier: GPL-3.0-or-later
// A recording that never ends: the program is killed (kill -9, a power cut)
// part way through a block. Whatever was written by then must be readable,
// by the COMTRADE rules, our text parser and SheetJS, with every sample of
// the written blocks and nothing of the block that was only in memory.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <optional>
#include <string>

#include "recorder/error_log.h"
#include "recorder_test_support.h"

namespace kelvora::recorder {
namespace {

using testing::CrLfLines;
using testing::Recording;

// The folder the recording of a case goes to, handed to the fresh copy of
// this program that runs the recording.
constexpr char kFolderVariable[] = "KELVORA_KILLED_RECORDING_FOLDER";

// Unsets an environment variable when it goes out of scope.
struct UnsetOnExit {
  const char* name;
  ~UnsetOnExit() { qunsetenv(name); }
};

struct KillCase {
  const char* format;
  int streams;
  // Samples each stream was given before the kill; the last block of each
  // is a part only.
  uint64_t fed[2];
};

std::string CaseName(const ::testing::TestParamInfo<KillCase>& info) {
  return std::string(info.param.format) + "_" + std::to_string(info.param.streams);
}

class KilledRecording : public ::testing::TestWithParam<KillCase> {
 protected:
  // Records the case's samples into the folder and is killed with SIGKILL
  // before it can end the recording. Runs in the death test's child only.
  static void RecordUntilKilled(const QString& folder, const KillCase& c) {
    Recording rec(folder, static_cast<int16_t>(c.streams), 50.0f, QString::fromLatin1(c.format));
    if (!rec.refusal.isEmpty()) ::_exit(2);
    // The streams take turns as their frames do on the bus.
    for (uint64_t done = 0; done < std::max(c.fed[0], c.fed[1]); done += 100)
      for (int s = 0; s < c.streams; ++s) {
        const uint64_t left = c.fed[s] > done ? c.fed[s] - done : 0;
        rec.Feed(s, std::min<uint64_t>(left, 100));
      }
    if (!rec.state.modes.RecordingMode) ::_exit(3);
    ::raise(SIGKILL);
    ::_exit(4);
  }
};

// Two full blocks and a part of the third (one block and a part for the
// second stream): each file holds exactly the samples of its written
// blocks, in order, with the values the recording was given.
TEST_P(KilledRecording, LeavesEveryWrittenSampleReadable) {
  const KillCase c = GetParam();
  const QString format = QString::fromLatin1(c.format);
  if (format == QLatin1String("EXCEL")) {
    if (const auto missing = testing::SheetReaderMissing()) GTEST_SKIP() << missing->toStdString();
  }
  // fork() copies only the calling thread: a lock that another thread (Qt
  // starts some once an earlier test made the application) held at that
  // moment would stay locked in the child. So the child is a fresh copy of
  // this program, started afresh by the death test, and runs this test up
  // to the recording; the folder is handed over in the environment.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::optional<QTemporaryDir> made;
  QString folder = qEnvironmentVariable(kFolderVariable);
  if (folder.isEmpty()) {
    made.emplace();
    ASSERT_TRUE(made->isValid());
    folder = made->path();
    qputenv(kFolderVariable, QFile::encodeName(folder));
  }
  const UnsetOnExit unset{kFolderVariable};
  EXPECT_EXIT(RecordUntilKilled(folder, c), ::testing::KilledBySignal(SIGKILL), "");

  // The same recording, not begun, names the files and knows each sample's
  // values.
  Recording expected(folder, static_cast<int16_t>(c.streams), 50.0f, format, false);
  expected.RecordFileName = QStringLiteral("SV record 21.06.2012 10-11-12") +
                            (format == QLatin1String("TXT")     ? QStringLiteral(".txt")
                             : format == QLatin1String("EXCEL") ? QStringLiteral(".xls")
                                                                : QStringLiteral(".dat"));
  for (int s = 0; s < c.streams; ++s) {
    SCOPED_TRACE(s);
    const int64_t written = static_cast<int64_t>(c.fed[s] / kRecordBlockSize * kRecordBlockSize);
    const QString path = expected.FilePath(s);
    // Sample n's smpCnt and its first value as the file writes it.
    auto sample = [&](int64_t n, double& first) {
      shared::SampleRow row{};
      int32_t smpCnt = 0;
      expected.Recorded(s, static_cast<uint64_t>(n), row, smpCnt);
      first = row[0];
      return smpCnt;
    };

    if (format == QLatin1String("COMTRADE")) {
      const std::vector<QStringList> lines =
          testing::CheckComtrade1999(expected.ConfigPath(s), path, written);
      ASSERT_EQ(static_cast<int64_t>(lines.size()), written);
      for (int64_t n = 0; n < written; n += 997) {
        double first = 0;
        sample(n, first);
        EXPECT_NEAR(lines[static_cast<size_t>(n)][2].toDouble(), first, 5e-4) << "sample " << n + 1;
      }
    } else if (format == QLatin1String("TXT")) {
      // Whole lines only, numbered from 0, each sample once.
      const QByteArray bytes = testing::ReadAll(path);
      EXPECT_TRUE(bytes.endsWith("\r\n"));
      const QStringList lines = CrLfLines(path);
      ASSERT_EQ(lines.size(), written);
      for (int64_t n = 0; n < written; ++n) {
        const QStringList fields = lines[static_cast<int>(n)].split(QLatin1Char(';'));
        ASSERT_EQ(fields.size(), 10) << lines[static_cast<int>(n)].toStdString();
        double first = 0;
        ASSERT_EQ(fields[0], QString::number(n));
        ASSERT_EQ(fields[1], QString::number(sample(n, first)));
        ASSERT_NEAR(fields[2].toDouble(), first, 1e-9);
      }
      // The log made at RUN is never left empty: it names its recording and
      // when it began, and holds nothing the end would have counted.
      const QStringList log = CrLfLines(ErrorLogPath(folder, QFileInfo(path).fileName()));
      ASSERT_EQ(log.size(), 2);
      EXPECT_EQ(log[0], QStringLiteral("Error log for file               : ") + path);
      EXPECT_TRUE(log[1].startsWith(QStringLiteral("Measurement started              : ")));
      EXPECT_TRUE(log[1].contains(QStringLiteral("2012"))) << log[1].toStdString();
    } else {
      EXPECT_TRUE(testing::ReadAll(path).endsWith(testing::FromHex("0A000000"))) << "no end-of-file record";
      const QJsonArray rows = testing::ReadSheetRows(path);
      ASSERT_EQ(rows.size(), 1 + written);
      for (int64_t n = 0; n < written; n += 997) {
        const QJsonArray row = rows[static_cast<int>(n + 1)].toArray();
        double first = 0;
        EXPECT_EQ(row.at(0).toDouble(), sample(n, first)) << "row " << n + 2;
        EXPECT_NEAR(row.at(1).toDouble(), first, 1e-9) << "row " << n + 2;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, KilledRecording,
    ::testing::Values(KillCase{"COMTRADE", 1, {2 * kRecordBlockSize + 1234, 0}},
                      KillCase{"COMTRADE", 2, {2 * kRecordBlockSize + 1234, kRecordBlockSize + 77}},
                      KillCase{"TXT", 1, {2 * kRecordBlockSize + 1234, 0}},
                      KillCase{"TXT", 2, {2 * kRecordBlockSize + 1234, kRecordBlockSize + 77}},
                      KillCase{"EXCEL", 1, {2 * kRecordBlockSize + 1234, 0}},
                      KillCase{"EXCEL", 2, {2 * kRecordBlockSize + 1234, kRecordBlockSize + 77}}),
    CaseName);

}  // namespace
}  // namespace kelvora::recorder
