// SPDX-License-Identifier: GPL-3.0-or-later
// A disk that does not answer (a storage stall) while a recording runs: the
// blocks wait in memory on their way to the writer thread, the recording
// goes on, and once the disk answers again the files are byte for byte
// those of a recording that never waited. A stall longer than the memory
// set aside for it holds ends the recording with its message and every
// sample written.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "recorder/recording_session.h"
#include "recorder/writer_thread.h"
#include "recorder_test_support.h"

namespace kelvora::recorder {
namespace {

using testing::CrLfLines;
using testing::ReadAll;
using testing::Recording;

// Holds the writer thread before each block until it is opened.
class Latch : public WriteGate {
 public:
  void BeforeBlock() override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Every file of two recordings of the same name in two folders, byte for
// byte; the folder's own name, which the error log holds, set aside.
void ExpectSameFiles(const QString& expected, const QString& actual) {
  const QStringList names = QDir(expected).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(QDir(actual).entryList(QDir::Files, QDir::Name), names);
  ASSERT_FALSE(names.isEmpty());
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    QByteArray want = ReadAll(expected + QLatin1Char('/') + name);
    want.replace(QDir::toNativeSeparators(expected).toLocal8Bit(),
                 QDir::toNativeSeparators(actual).toLocal8Bit());
    const QByteArray got = ReadAll(actual + QLatin1Char('/') + name);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
  }
}

// `seconds` of both streams and a part of the next block, stream 2 losing
// 250 samples after five seconds, as the frames come on the bus.
void FeedSeconds(Recording& rec, int seconds) {
  for (int second = 0; second < seconds; ++second) {
    rec.Feed(0, kRecordBlockSize);
    if (second == 5) rec.produced[1] += 250;
    rec.Feed(1, kRecordBlockSize);
  }
  rec.Feed(0, 1234);
  rec.Feed(1, 77);
}

struct StallCase {
  const char* format;
  int seconds;  // of samples while the disk does not answer
};

std::string CaseName(const ::testing::TestParamInfo<StallCase>& info) { return info.param.format; }

class WriteStall : public ::testing::TestWithParam<StallCase> {};

TEST_P(WriteStall, LosesNoSampleAndChangesNoByte) {
  const StallCase c = GetParam();
  const QString format = QString::fromLatin1(c.format);
  if (format == QLatin1String("EXCEL")) {
    if (const auto missing = testing::SheetReaderMissing()) GTEST_SKIP() << missing->toStdString();
  }
  QTemporaryDir plainDir;
  QTemporaryDir stalledDir;
  Recording plain(plainDir.path(), 2, 50.0f, format);
  Recording stalled(stalledDir.path(), 2, 50.0f, format);
  ASSERT_TRUE(plain.refusal.isEmpty() && stalled.refusal.isEmpty());
  Latch latch;
  stalled.session.SetWriteGate(&latch);
  stalled.settle = false;

  FeedSeconds(plain, c.seconds);
  FeedSeconds(stalled, c.seconds);

  // The disk has taken nothing, and the recording goes on with every
  // sample in memory.
  const auto blocks = static_cast<size_t>(2 * c.seconds);
  EXPECT_TRUE(stalled.session.Active());
  EXPECT_TRUE(stalled.state.modes.RecordingMode);
  EXPECT_TRUE(stalled.controls.calls.empty());
  EXPECT_EQ(stalled.session.BlocksWaiting(), blocks);
  EXPECT_EQ(stalled.writer.SamplesWritten(0), 0);
  EXPECT_EQ(stalled.session.SamplesRecorded(0), c.seconds * kRecordBlockSize + 1234);
  EXPECT_EQ(stalled.session.SamplesRecorded(1), c.seconds * kRecordBlockSize + 77);

  // The disk answers: each block is told written, in order.
  latch.Open();
  stalled.session.Settle();
  EXPECT_EQ(stalled.controls.calls, std::vector<std::string>(blocks, "show button"));
  EXPECT_EQ(stalled.controls.calls, plain.controls.calls);
  EXPECT_EQ(stalled.session.BlocksWaiting(), 0u);

  plain.End();
  stalled.End();
  for (size_t s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(stalled.ending.samples[s], plain.ending.samples[s]);
    EXPECT_EQ(stalled.ending.lost[s], plain.ending.lost[s]);
  }
  EXPECT_EQ(plain.ending.lost[1], 250);
  ExpectSameFiles(plainDir.path(), stalledDir.path());
}

// A worksheet holds eight blocks and a part of the ninth: its stall is
// shorter.
INSTANTIATE_TEST_SUITE_P(Formats, WriteStall,
                         ::testing::Values(StallCase{"TXT", 12}, StallCase{"COMTRADE", 12},
                                           StallCase{"EXCEL", 7}),
                         CaseName);

// A disk that does not answer for longer than the memory may hold: the
// recording ends with its message instead of losing samples, and once the
// disk answers every sample received is in the file. The bound is bytes
// shared by the streams: a bound of 3.5 blocks holds three, whichever
// stream they come from.
struct BacklogCase {
  int streams;
  size_t bytes;
  size_t blocks;  // that the bytes hold
};

class WriteBacklog : public ::testing::TestWithParam<BacklogCase> {};

TEST_P(WriteBacklog, AFullBacklogEndsTheRecordingWithEverySampleWritten) {
  const BacklogCase c = GetParam();
  QTemporaryDir dir;
  Recording rec(dir.path(), static_cast<int16_t>(c.streams), 50.0f, QStringLiteral("TXT"), false);
  rec.session.SetBacklogBytes(c.bytes);
  ASSERT_TRUE(rec.Start(testing::RecordingStart()).isEmpty());
  Latch latch;
  rec.session.SetWriteGate(&latch);
  rec.settle = false;
  size_t waitingAtEnd = 0;
  rec.controls.onEnd = [&] {
    waitingAtEnd = rec.session.BlocksWaiting();
    latch.Open();
    rec.End();
  };
  // Whole blocks of the streams in turn, and a part of the next, until the
  // recording ends.
  for (size_t block = 0; rec.session.Active() && block < c.blocks + 5; ++block)
    rec.Feed(static_cast<int>(block % static_cast<size_t>(c.streams)), kRecordBlockSize);
  for (int s = 0; s < c.streams; ++s) rec.Feed(s, 99);

  EXPECT_EQ(rec.controls.calls, (std::vector<std::string>{"end with message"}));
  EXPECT_EQ(rec.controls.messages, (std::vector<QString>{BacklogFullText(c.bytes)}));
  EXPECT_FALSE(rec.session.Active());
  // The blocks that waited took no more than the bound (or one block).
  EXPECT_EQ(waitingAtEnd, c.blocks);
  EXPECT_LE(waitingAtEnd * kRecordBlockBytes, std::max(c.bytes, kRecordBlockBytes));
  // The block that found no room stayed in place, and the end wrote it.
  int64_t all = 0;
  for (int s = 0; s < c.streams; ++s) {
    SCOPED_TRACE(s);
    const auto kept = static_cast<int64_t>(rec.produced[s]);
    all += kept;
    EXPECT_EQ(rec.ending.samples[static_cast<size_t>(s)], kept);
    EXPECT_EQ(rec.ending.lost[static_cast<size_t>(s)], 0);
    const QStringList lines = CrLfLines(rec.FilePath(s));
    ASSERT_EQ(lines.size(), kept);
    for (int n = 0; n < lines.size(); n += 3999) EXPECT_TRUE(lines[n].startsWith(QString::number(n) + ';'));
    EXPECT_TRUE(lines.last().startsWith(QString::number(kept - 1) + ';'));
  }
  EXPECT_EQ(all, static_cast<int64_t>(c.blocks + 1) * kRecordBlockSize);
}

INSTANTIATE_TEST_SUITE_P(Bounds, WriteBacklog,
                         ::testing::Values(BacklogCase{1, 3 * kRecordBlockBytes + kRecordBlockBytes / 2, 3},
                                           BacklogCase{2, 5 * kRecordBlockBytes, 5},
                                           // Less than a block still lets one wait.
                                           BacklogCase{2, 100, 1}),
                         [](const auto& info) {
                           return std::to_string(info.param.streams) + "Streams" +
                                  std::to_string(info.param.blocks) + "Blocks";
                         });

// The memory the waiting blocks take is the same at any base frequency and
// for any number of streams: at 64,000 samples a second a minute of two
// streams would be 580 MB.
TEST(WriteBacklog, TheDefaultBoundIsTheSameMemoryAtAnyRate) {
  for (const float frequency : {50.0f, 800.0f}) {
    for (const int16_t streams : {1, 2}) {
      SCOPED_TRACE(::testing::Message() << frequency << " Hz, " << streams << " streams");
      QTemporaryDir dir;
      // A format that writes nothing: only the hand-over is looked at.
      Recording rec(dir.path(), streams, frequency, QStringLiteral("NONE"));
      ASSERT_TRUE(rec.refusal.isEmpty());
      Latch latch;
      rec.session.SetWriteGate(&latch);
      rec.settle = false;
      size_t waiting = 0;
      rec.controls.onEnd = [&] {
        waiting = rec.session.BlocksWaiting();
        latch.Open();
        rec.End();
      };
      for (size_t block = 0; rec.session.Active() && block < 2000; ++block)
        rec.session.BlockFull(static_cast<int>(block % static_cast<size_t>(streams)));
      EXPECT_FALSE(rec.session.Active());
      EXPECT_EQ(waiting, kBacklogBytes / kRecordBlockBytes);
      EXPECT_EQ(rec.controls.messages, (std::vector<QString>{BacklogFullText()}));
    }
  }
}

// ------------------------------------------------------------ a real stall

// Runs a command; its exit code, -1 when it could not run.
int Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(30000)) return -1;
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// An ext4 file system in a file, mounted through a loop device, that can be
// frozen as a disk that does not answer.
class FreezableDisk {
 public:
  FreezableDisk() {
    if (::geteuid() != 0) {
      why_ = "needs root to mount a loop device";
      return;
    }
    if (!QFile::exists(QStringLiteral("/dev/loop-control"))) {
      why_ = "no loop devices here (/dev/loop-control missing)";
      return;
    }
    const QString image = work_.filePath(QStringLiteral("disk.img"));
    mountPoint_ = work_.filePath(QStringLiteral("disk"));
    QDir().mkpath(mountPoint_);
    if (Run(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("200M"), image}) != 0 ||
        Run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), image}) != 0) {
      why_ = "could not make an ext4 image (truncate, mkfs.ext4)";
      return;
    }
    if (Run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, mountPoint_}) !=
        0) {
      why_ = "could not mount a loop device (a container without loop devices?)";
      return;
    }
    mounted_ = true;
  }
  ~FreezableDisk() {
    Thaw();
    if (mounted_) Run(QStringLiteral("umount"), {mountPoint_});
  }

  const std::string& Unusable() const { return why_; }
  QString Folder() const { return mountPoint_; }
  bool Freeze() {
    frozen_ = Run(QStringLiteral("fsfreeze"), {QStringLiteral("-f"), mountPoint_}) == 0;
    return frozen_;
  }
  void Thaw() {
    if (frozen_) Run(QStringLiteral("fsfreeze"), {QStringLiteral("-u"), mountPoint_});
    frozen_ = false;
  }

 private:
  QTemporaryDir work_;
  QString mountPoint_;
  std::string why_;
  bool mounted_ = false;
  bool frozen_ = false;
};

// The file system frozen for more than ten seconds while two streams come
// at 4000 samples a second: the frame path never waits for the disk, no
// sample is lost, and the files are those of a recording on a disk that
// answered.
TEST(WriteStall, AFrozenFileSystemLosesNoSample) {
  FreezableDisk disk;
  if (!disk.Unusable().empty()) GTEST_SKIP() << disk.Unusable();
  QTemporaryDir plainDir;
  const QString folder = disk.Folder() + QStringLiteral("/recording");
  ASSERT_TRUE(QDir().mkpath(folder));
  Recording plain(plainDir.path(), 2, 50.0f, QStringLiteral("TXT"));
  Recording frozen(folder, 2, 50.0f, QStringLiteral("TXT"));
  ASSERT_TRUE(frozen.refusal.isEmpty());
  frozen.settle = false;
  constexpr int kSeconds = 11;
  FeedSeconds(plain, kSeconds);

  ASSERT_TRUE(disk.Freeze());
  // The samples come at their pace, a tenth of a second at a time.
  QElapsedTimer clock;
  clock.start();
  for (int tenth = 0; tenth < 10 * kSeconds; ++tenth) {
    for (int s = 0; s < 2; ++s) {
      if (s == 1 && tenth == 50) frozen.produced[1] += 250;
      frozen.Feed(s, kRecordBlockSize / 10);
    }
    const qint64 due = 100 * (tenth + 1);
    if (clock.elapsed() < due) QThread::msleep(static_cast<unsigned long>(due - clock.elapsed()));
  }
  frozen.Feed(0, 1234);
  frozen.Feed(1, 77);
  // Nothing reached the disk, every block waits, the recording goes on.
  EXPECT_TRUE(frozen.session.Active());
  EXPECT_TRUE(frozen.controls.calls.empty());
  EXPECT_GE(frozen.session.BlocksWaiting(), static_cast<size_t>(2 * kSeconds - 1));
  EXPECT_EQ(frozen.session.SamplesRecorded(0), kSeconds * kRecordBlockSize + 1234);
  disk.Thaw();

  frozen.session.Settle();
  EXPECT_EQ(frozen.controls.calls, plain.controls.calls);
  plain.End();
  frozen.End();
  EXPECT_EQ(frozen.ending.samples, plain.ending.samples);
  EXPECT_EQ(frozen.ending.lost, plain.ending.lost);
  ExpectSameFiles(plainDir.path(), folder);
}

}  // namespace
}  // namespace kelvora::recorder
