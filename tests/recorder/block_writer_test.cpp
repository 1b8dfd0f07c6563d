// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/block_writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include "recorder_test_support.h"
#include "shared/number_text.h"

namespace kelvora::recorder {
namespace {

using testing::CrLfLines;
using testing::Recording;

// Text a value must have in a record file: the general number form of the
// user's (comma) locale with its comma made a point.
QString PointNumber(double value) { return shared::CommaToPoint(shared::GeneralNumber(value)); }

struct StreamCase {
  int16_t streams;
  float frequency;
};

std::string CaseName(const ::testing::TestParamInfo<StreamCase>& info) {
  return std::to_string(info.param.streams) + "Streams" +
         std::to_string(static_cast<int>(info.param.frequency)) + "Hz";
}

class TextRecording : public ::testing::TestWithParam<StreamCase> {
 protected:
  QTemporaryDir dir_;
  testing::ScopedLocale german_{QLocale(QLocale::German)};
};

// Three blocks per stream: sample numbers run 0 .. 11999 without gap; each
// line carries the sample's smpCnt and its eight values with ".".
TEST_P(TextRecording, LinesAreNumberedWithoutGapsAndUsePoints) {
  const StreamCase c = GetParam();
  Recording rec(dir_.path(), c.streams, c.frequency, QStringLiteral("TXT"));
  rec.scaling.CurrentFactor = 1000.0f;  // mA: stream 1 scaled, stream 2 not
  for (int block = 0; block < 3; ++block)
    for (int s = 0; s < c.streams; ++s) rec.Feed(s, kRecordBlockSize);
  rec.Feed(0, 1234);  // a partial block is never written

  const QStringList names = QDir(dir_.path()).entryList(QDir::Files, QDir::Name);
  if (c.streams == 1)
    EXPECT_EQ(names, QStringList{QStringLiteral("SV record 21.06.2012 10-11-12.txt")});
  else
    EXPECT_EQ(names, (QStringList{QStringLiteral("1_SV record 21.06.2012 10-11-12.txt"),
                                  QStringLiteral("2_SV record 21.06.2012 10-11-12.txt")}));

  for (int s = 0; s < c.streams; ++s) {
    SCOPED_TRACE(s);
    const QStringList lines = CrLfLines(rec.FilePath(s));
    ASSERT_EQ(lines.size(), 3 * kRecordBlockSize);
    const int perSecond = static_cast<int>(80 * c.frequency);
    for (int n = 0; n < lines.size(); ++n) {
      const QStringList fields = lines[n].split(QLatin1Char(';'));
      ASSERT_EQ(fields.size(), 10) << lines[n].toStdString();
      ASSERT_EQ(fields[0], QString::number(n));
      ASSERT_EQ(fields[1], QString::number(n % perSecond));
      shared::SampleRow expected{};
      int32_t smpCnt = 0;
      rec.Decode(s, static_cast<uint64_t>(n), expected, smpCnt);
      for (int ch = 0; ch < 8; ++ch)
        ASSERT_EQ(fields[ch + 2], PointNumber(expected[static_cast<size_t>(ch)]));
    }
    EXPECT_FALSE(testing::ReadAll(rec.FilePath(s)).contains(','));
  }
  // Stream 1 is in mA: currents are whole numbers of the raw 1 mA steps.
  // Stream 2 stays in A.
  const QStringList first = CrLfLines(rec.FilePath(0))[20].split(';');
  EXPECT_FALSE(first[3].contains('.')) << first[3].toStdString();
  if (c.streams == 2) {
    const QStringList second = CrLfLines(rec.FilePath(1))[20].split(';');
    EXPECT_TRUE(second[3].contains('.')) << second[3].toStdString();
  }
  EXPECT_EQ(rec.controls.calls, std::vector<std::string>(3 * static_cast<size_t>(c.streams), "show button"));
}

INSTANTIATE_TEST_SUITE_P(StreamsAndFrequencies, TextRecording,
                         ::testing::Values(StreamCase{1, 50.0f}, StreamCase{2, 50.0f}, StreamCase{1, 60.0f},
                                           StreamCase{2, 60.0f}),
                         CaseName);

class BlockWriterTest : public ::testing::Test {
 protected:
  QTemporaryDir dir_;
};

TEST_F(BlockWriterTest, HalvesAndWholeNumbersInTheTextFile) {
  testing::ScopedLocale german(QLocale(QLocale::German));
  Recording rec(dir_.path(), 1, 50.0f, QStringLiteral("TXT"));
  rec.buffers.Rec1[0] = {0.5, 3.0, -0.25, 1e-6, 123456.789, -7.0, 0.0, 1234567.0};
  rec.buffers.RecSmpCnt1[0] = 3999;
  rec.writer.WriteRecordBlock(kWriteStream1);
  EXPECT_EQ(CrLfLines(rec.FilePath(0))[0],
            QStringLiteral("0;3999;0.5;3;-0.25;1E-06;123456.789;-7;0;1234567"));
}

TEST_F(BlockWriterTest, StopResetsTheNumberingForTheNextRecording) {
  Recording rec(dir_.path(), 2, 50.0f, QStringLiteral("TXT"));
  rec.Feed(0, 2 * kRecordBlockSize);
  rec.Feed(1, kRecordBlockSize);
  rec.writer.WriteRecordBlock(kResetTextBlocks);  // STOP of a text recording
  EXPECT_EQ(rec.writer.TxtBlocks, 0);

  rec.Start(QStringLiteral("SV record 21.06.2012 10-11-13"));
  rec.Feed(0, kRecordBlockSize);
  rec.Feed(1, kRecordBlockSize);
  for (int s = 0; s < 2; ++s) {
    const QStringList lines = CrLfLines(rec.FilePath(s));
    ASSERT_EQ(lines.size(), kRecordBlockSize);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("0;")));
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("3999;")));
  }
  // Code 7 shows nothing; the other codes show the button.
  rec.controls.calls.clear();
  rec.writer.WriteRecordBlock(kResetTextBlocks);
  EXPECT_TRUE(rec.controls.calls.empty());
  rec.writer.WriteRecordBlock(5);
  EXPECT_EQ(rec.controls.calls, std::vector<std::string>{"show button"});
}

TEST_F(BlockWriterTest, ARecordingStoppedBeforeItsFirstBlockWritesNoFile) {
  for (const char* format : {"TXT", "EXCEL", "COMTRADE"}) {
    QTemporaryDir dir;
    Recording rec(dir.path(), 2, 50.0f, QString::fromLatin1(format));
    rec.Feed(0, kRecordBlockSize - 1);
    rec.Feed(1, kRecordBlockSize - 1);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << format;
    EXPECT_TRUE(rec.controls.calls.empty()) << format;
  }
}

TEST_F(BlockWriterTest, AnUnknownFormatWritesNothingButShowsTheButton) {
  Recording rec(dir_.path(), 1, 50.0f, QStringLiteral("CSV"));
  rec.Feed(0, kRecordBlockSize);
  EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(rec.controls.calls, std::vector<std::string>{"show button"});
}

TEST_F(BlockWriterTest, AMissingFolderEndsTheCallSilently) {
  Recording rec(dir_.filePath(QStringLiteral("gone")), 1, 50.0f, QStringLiteral("TXT"));
  rec.Feed(0, kRecordBlockSize);
  EXPECT_TRUE(rec.controls.calls.empty());
  EXPECT_TRUE(rec.dialogs.messages.empty());
  EXPECT_EQ(rec.writer.TxtBlocks, 0);
}

// A full disk during a block: earlier lines stay, no half line is left, the
// message comes once and the recording is stopped with the button on RUN.
TEST_F(BlockWriterTest, AFullDiskKeepsWholeLinesAndStopsOnce) {
  Recording rec(dir_.path(), 1, 50.0f, QStringLiteral("TXT"));
  rec.Feed(0, kRecordBlockSize);
  const qint64 oneBlock = QFile(rec.FilePath(0)).size();
  std::vector<std::string> whileStopping;
  rec.controls.onSwitchOff = [&] {
    // The STOP steps find the file closed and whole.
    const QByteArray content = testing::ReadAll(rec.FilePath(0));
    whileStopping.push_back(std::to_string(content.size()));
    EXPECT_TRUE(content.endsWith("\r\n"));
  };
  rec.controls.calls.clear();
  {
    testing::FileSizeLimit limit(static_cast<rlim_t>(oneBlock + oneBlock / 2));
    rec.Feed(0, kRecordBlockSize);
  }
  const QByteArray content = testing::ReadAll(rec.FilePath(0));
  EXPECT_TRUE(content.endsWith("\r\n"));
  EXPECT_GT(content.size(), oneBlock);
  EXPECT_LE(content.size(), oneBlock + oneBlock / 2);
  const QStringList lines = CrLfLines(rec.FilePath(0));
  ASSERT_GT(lines.size(), kRecordBlockSize);
  ASSERT_LT(lines.size(), 2 * kRecordBlockSize);
  for (int n = 0; n < lines.size(); ++n) {
    ASSERT_EQ(lines[n].split(';').size(), 10);
    ASSERT_TRUE(lines[n].startsWith(QString::number(n) + QLatin1Char(';')));
  }

  EXPECT_EQ(rec.controls.calls,
            (std::vector<std::string>{"stop capture", "disable watchdog", "button off", "enable button"}));
  EXPECT_FALSE(rec.state.modes.LookingForRecording);
  EXPECT_EQ(whileStopping.size(), 1u);
  ASSERT_EQ(rec.dialogs.messages.size(), 1u);
  EXPECT_EQ(rec.dialogs.messages[0].title, QStringLiteral("Attention"));
  EXPECT_EQ(rec.dialogs.messages[0].text,
            QStringLiteral("Disk full.\r\nPlease check the disk path, if you can free some disk space.\r\n"
                           "Recording ist stopped."));
  EXPECT_EQ(rec.dialogs.messages[0].icon, shared::MessageIcon::Information);

  // A second failing block in the same recording shows no second message.
  {
    testing::FileSizeLimit limit(static_cast<rlim_t>(content.size()));
    rec.writer.WriteRecordBlock(kWriteStream1);
  }
  EXPECT_EQ(rec.dialogs.messages.size(), 1u);
  EXPECT_EQ(testing::ReadAll(rec.FilePath(0)), content);
}

}  // namespace
}  // namespace kelvora::recorder
