// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/block_writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include "capture/acquisition_state.h"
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

// Three blocks per stream and a part of a fourth, which the end writes:
// sample numbers run 0 .. 13233 without gap; each line carries the
// sample's smpCnt and its eight values with ".".
TEST_P(TextRecording, LinesAreNumberedWithoutGapsAndUsePoints) {
  const StreamCase c = GetParam();
  Recording rec(dir_.path(), c.streams, c.frequency, QStringLiteral("TXT"));
  rec.scaling.CurrentFactor = 1000.0f;  // mA: stream 1 scaled, stream 2 not
  for (int block = 0; block < 3; ++block)
    for (int s = 0; s < c.streams; ++s) rec.Feed(s, kRecordBlockSize);
  rec.Feed(0, 1234);
  rec.Feed(1, 17);
  EXPECT_EQ(rec.controls.calls, std::vector<std::string>(3 * static_cast<size_t>(c.streams), "show button"));
  EXPECT_EQ(rec.session.SamplesRecorded(0), 3 * kRecordBlockSize + 1234);
  rec.End();

  const QStringList names = QDir(dir_.path()).entryList(QDir::Files, QDir::Name);
  if (c.streams == 1)
    EXPECT_EQ(names, (QStringList{QStringLiteral("Errorlog SV record 21.06.2012 10-11-12.txt"),
                                  QStringLiteral("SV record 21.06.2012 10-11-12.txt")}));
  else
    EXPECT_EQ(names, (QStringList{QStringLiteral("1_SV record 21.06.2012 10-11-12.txt"),
                                  QStringLiteral("2_SV record 21.06.2012 10-11-12.txt"),
                                  QStringLiteral("Errorlog 1_SV record 21.06.2012 10-11-12.txt"),
                                  QStringLiteral("Errorlog 2_SV record 21.06.2012 10-11-12.txt")}));

  for (int s = 0; s < c.streams; ++s) {
    SCOPED_TRACE(s);
    const QStringList lines = CrLfLines(rec.FilePath(s));
    ASSERT_EQ(lines.size(), 3 * kRecordBlockSize + (s == 0 ? 1234 : 17));
    EXPECT_EQ(rec.ending.samples[static_cast<size_t>(s)], lines.size());
    const int perSecond = static_cast<int>(80 * c.frequency);
    for (int n = 0; n < lines.size(); ++n) {
      const QStringList fields = lines[n].split(QLatin1Char(';'));
      ASSERT_EQ(fields.size(), 10) << lines[n].toStdString();
      ASSERT_EQ(fields[0], QString::number(n));
      ASSERT_EQ(fields[1], QString::number(n % perSecond));
      shared::SampleRow expected{};
      int32_t smpCnt = 0;
      rec.Recorded(s, static_cast<uint64_t>(n), expected, smpCnt);
      for (int ch = 0; ch < 8; ++ch)
        ASSERT_EQ(fields[ch + 2], PointNumber(expected[static_cast<size_t>(ch)]));
    }
    EXPECT_FALSE(testing::ReadAll(rec.FilePath(s)).contains(','));
    // Each stream's file has its own log.
    const QStringList log = CrLfLines(rec.LogPath(s));
    ASSERT_EQ(log.size(), 15);
    EXPECT_EQ(log[10], QStringLiteral("Count of received samples        : %1").arg(lines.size()));
    EXPECT_EQ(log[11], QStringLiteral("Count of lost samples            : 0"));
  }
  // Stream 1 is in mA: currents are whole numbers of the raw 1 mA steps.
  // Stream 2 stays in A.
  const QStringList first = CrLfLines(rec.FilePath(0))[20].split(';');
  EXPECT_FALSE(first[3].contains('.')) << first[3].toStdString();
  if (c.streams == 2) {
    const QStringList second = CrLfLines(rec.FilePath(1))[20].split(';');
    EXPECT_TRUE(second[3].contains('.')) << second[3].toStdString();
  }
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
  rec.buffers[0].Rec[0] = {0.5, 3.0, -0.25, 1e-6, 123456.789, -7.0, 0.0, 1234567.0};
  rec.buffers[0].RecSmpCnt[0] = 3999;
  rec.writer.WriteRecordBlock(0);
  EXPECT_EQ(CrLfLines(rec.FilePath(0))[0],
            QStringLiteral("0;3999;0.5;3;-0.25;1E-06;123456.789;-7;0;1234567"));
}

// Every smpCnt a sender can send reaches each stream's file as it came: the
// record buffers of both streams hold the decoder's counters whole.
TEST_F(BlockWriterTest, BothStreamsWriteEverySmpCnt) {
  Recording rec(dir_.path(), 2, 50.0f, QStringLiteral("TXT"));
  const int32_t counters[] = {0, 32767, 32768, 40001, 65535};
  for (const int k : {0, 1}) {
    capture::StreamSlot& slot = rec.state.streams[static_cast<size_t>(k)];
    for (int16_t i = 0; i < 5; ++i) {
      slot.SampleCounters[static_cast<size_t>(i)] = counters[i];
      testing::StoreRow(rec.session, rec.state, k, i, i);
    }
    slot.RecIndex = 5;
  }
  rec.End();
  for (const int k : {0, 1}) {
    SCOPED_TRACE(k);
    const QStringList lines = CrLfLines(rec.FilePath(k));
    ASSERT_EQ(lines.size(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[i].split(';')[1], QString::number(counters[i]));
  }
}

// Each recording numbers its lines from 0 in its own files.
TEST_F(BlockWriterTest, ANewRecordingStartsItsNumberingAgain) {
  Recording rec(dir_.path(), 2, 50.0f, QStringLiteral("TXT"));
  rec.Feed(0, 2 * kRecordBlockSize);
  rec.Feed(1, kRecordBlockSize);
  rec.End();
  ASSERT_EQ(rec.Start(testing::RecordingStart().addSecs(1)), QString());
  rec.Feed(0, kRecordBlockSize);
  rec.Feed(1, kRecordBlockSize);
  for (int s = 0; s < 2; ++s) {
    const QStringList lines = CrLfLines(rec.FilePath(s));
    ASSERT_EQ(lines.size(), kRecordBlockSize);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("0;")));
  }
}

TEST_F(BlockWriterTest, OnlyTheRecordedStreamsWrite) {
  Recording rec(dir_.path(), 1, 50.0f, QStringLiteral("TXT"));
  for (const int stream : {-1, 1, 2, 7}) rec.writer.WriteRecordBlock(stream);
  EXPECT_TRUE(rec.controls.calls.empty());
  EXPECT_EQ(testing::ReadAll(rec.FilePath(0)), QByteArray());
}

// A stream that sent nothing leaves no file: its claimed files go again at
// the end, while the other stream's stay.
TEST_F(BlockWriterTest, AStreamWithoutSamplesLeavesNoFile) {
  const struct {
    const char* format;
    QStringList left;
  } cases[] = {
      {"TXT", {"1_SV record 21.06.2012 10-11-12.txt", "Errorlog 1_SV record 21.06.2012 10-11-12.txt"}},
      {"EXCEL", {"1_SV record 21.06.2012 10-11-12.xls"}},
      {"COMTRADE", {"1_SV record 21.06.2012 10-11-12.cfg", "1_SV record 21.06.2012 10-11-12.dat"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    QTemporaryDir dir;
    Recording rec(dir.path(), 2, 50.0f, QString::fromLatin1(c.format));
    ASSERT_EQ(rec.refusal, QString());
    EXPECT_GT(QDir(dir.path()).entryList(QDir::Files).size(), c.left.size()) << "all claimed at RUN";
    rec.Feed(0, 10);
    rec.End();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), c.left);
    EXPECT_TRUE(rec.dialogs.messages.empty());
  }
}

TEST_F(BlockWriterTest, AnUnknownFormatWritesNothingButShowsTheButton) {
  Recording rec(dir_.path(), 1, 50.0f, QStringLiteral("CSV"));
  rec.Feed(0, kRecordBlockSize);
  EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(rec.controls.calls, std::vector<std::string>{"show button"});
}

// The files are made at RUN, never over one that exists: a folder where they
// cannot be made refuses the RUN with the file and the reason, and a second
// recording in the same second takes the next second's names.
TEST_F(BlockWriterTest, FilesAreClaimedAtRunAndNeverShared) {
  for (const char* format : {"TXT", "EXCEL", "COMTRADE"}) {
    SCOPED_TRACE(format);
    QTemporaryDir dir;
    Recording first(dir.path(), 1, 50.0f, QString::fromLatin1(format));
    Recording second(dir.path(), 1, 50.0f, QString::fromLatin1(format));
    ASSERT_EQ(first.refusal, QString());
    ASSERT_EQ(second.refusal, QString());
    EXPECT_TRUE(first.RecordFileName.startsWith(QStringLiteral("SV record 21.06.2012 10-11-12.")));
    EXPECT_TRUE(second.RecordFileName.startsWith(QStringLiteral("SV record 21.06.2012 10-11-13.")));
    first.Feed(0, 5000);
    second.Feed(0, 3000);
    first.End();
    second.End();
    EXPECT_EQ(first.ending.samples[0], 5000);
    EXPECT_EQ(second.ending.samples[0], 3000);
  }

  Recording missing(dir_.filePath(QStringLiteral("gone")), 1, 50.0f, QStringLiteral("TXT"));
  EXPECT_TRUE(missing.refusal.contains(QDir::toNativeSeparators(missing.FilePath(0))))
      << missing.refusal.toStdString();
  EXPECT_TRUE(missing.refusal.contains(QString::fromLocal8Bit(std::strerror(ENOENT))));
  EXPECT_FALSE(missing.session.Active());
}

// The data folder removed while a text recording runs: the recording ends
// with a message naming the file and the reason.
TEST_F(BlockWriterTest, AWriteErrorEndsTheRecordingWithItsReason) {
  QTemporaryDir dir;
  Recording rec(dir.path(), 1, 50.0f, QStringLiteral("TXT"));
  rec.Feed(0, kRecordBlockSize);
  const QString file = rec.FilePath(0);
  ASSERT_TRUE(QDir(dir.path()).removeRecursively());
  rec.Feed(0, kRecordBlockSize + 10);
  EXPECT_FALSE(rec.session.Active());
  EXPECT_FALSE(rec.state.modes.RecordingMode);
  ASSERT_EQ(rec.controls.faults.size(), 1u);
  EXPECT_EQ(rec.controls.faults[0].path, file);
  EXPECT_EQ(rec.controls.faults[0].error, ENOENT);
  const QString text = WriteFailureText(rec.controls.faults[0]);
  EXPECT_TRUE(text.contains(QDir::toNativeSeparators(file))) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << text.toStdString();
  EXPECT_FALSE(text.startsWith(QStringLiteral("Disk full.")));
}

}  // namespace
}  // namespace kelvora::recorder
