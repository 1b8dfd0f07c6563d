// SPDX-License-Identifier: GPL-3.0-or-later
// The recording session as two instances of the program and the frame
// handler see it: files claimed for one recording only, and samples taken
// without allocating.

#include "recorder/recording_session.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "allocation_counter.h"
#include "recorder_test_support.h"

namespace kelvora::recorder {
namespace {

using testing::CrLfLines;
using testing::Recording;
using testing::StoreRow;

// Begins a recording in another process (another instance of the program)
// in `folder` at the usual start time, records `samples` of stream 1 and
// ends it; the recording's name as that process got it, empty on failure.
QString RecordInAnotherProcess(const QString& folder, const char* format, int samples) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    Recording rec(folder, 1, 50.0f, QString::fromLatin1(format));
    rec.Feed(0, static_cast<uint64_t>(samples));
    rec.End();
    const QByteArray name = rec.refusal.isEmpty() ? rec.RecordFileName.toUtf8() : QByteArray();
    const ssize_t written = ::write(pipeEnds[1], name.constData(), static_cast<size_t>(name.size()));
    ::_exit(written == name.size() ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  QByteArray name;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) name.append(buffer, static_cast<qsizetype>(n));
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return QString::fromUtf8(name);
}

// Two instances starting a recording in the same second: each gets its own
// files, made exclusively, and neither writes into the other's.
TEST(RecordingSession, TwoInstancesNeverShareAFile) {
  for (const char* format : {"TXT", "EXCEL", "COMTRADE"}) {
    SCOPED_TRACE(format);
    QTemporaryDir dir;
    // This instance claims its files first and records after the other one
    // has finished.
    Recording mine(dir.path(), 1, 50.0f, QString::fromLatin1(format));
    ASSERT_EQ(mine.refusal, QString());
    const QString other = RecordInAnotherProcess(dir.path(), format, 5000);
    ASSERT_FALSE(other.isEmpty());
    EXPECT_NE(other, mine.RecordFileName);
    EXPECT_TRUE(other.startsWith(QStringLiteral("SV record 21.06.2012 10-11-13."))) << other.toStdString();
    mine.Feed(0, 7000);
    mine.End();
    EXPECT_EQ(mine.ending.samples[0], 7000);

    // Each file holds the samples of its own recording only.
    if (QLatin1String(format) != QLatin1String("EXCEL")) {
      EXPECT_EQ(CrLfLines(mine.FilePath(0)).size(), 7000);
      EXPECT_EQ(CrLfLines(dir.filePath(other)).size(), 5000);
    }
    if (QLatin1String(format) == QLatin1String("COMTRADE")) {
      testing::CheckComtrade1999(mine.ConfigPath(0), mine.FilePath(0), 7000);
      testing::CheckComtrade1999(dir.filePath(other).chopped(4) + QStringLiteral(".cfg"), dir.filePath(other),
                                 5000);
    }
    if (QLatin1String(format) == QLatin1String("EXCEL") && !testing::SheetReaderMissing()) {
      EXPECT_EQ(testing::ReadSheetRows(mine.FilePath(0)).size(), 1 + 7000);
      EXPECT_EQ(testing::ReadSheetRows(dir.filePath(other)).size(), 1 + 5000);
    }
  }
}

// The frame handler hands every sample to the session: copying it into the
// record buffers (and the stream's frame head for its log) allocates
// nothing.
TEST(RecordingSession, TakingSamplesAllocatesNothing) {
  QTemporaryDir dir;
  Recording rec(dir.path(), 2, 50.0f, QStringLiteral("TXT"));
  rec.state.frame.Redim(120);
  rec.state.frame.RxFilled = 120;
  const long before = g_allocations.load();
  for (int16_t i = 0; i < kRecordBlockSize - 1; ++i) {
    StoreRow(rec.session, rec.state, 0, i, i % rec.state.SamplesPerBlock);
    StoreRow(rec.session, rec.state, 1, i, i % rec.state.SamplesPerBlock);
  }
  EXPECT_EQ(g_allocations.load() - before, 0);
}

// A full block goes to the writer thread by swapping buffers with a spare
// one made beforehand: the hand-over allocates nothing either.
TEST(RecordingSession, HandingOverABlockAllocatesNothing) {
  // Holds the writer thread before its first block, so that it allocates
  // nothing meanwhile.
  struct Closed : WriteGate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void BeforeBlock() override {
      std::unique_lock lock(mutex);
      opened.wait(lock, [this] { return open; });
    }
  } gate;
  QTemporaryDir dir;
  Recording rec(dir.path(), 2, 50.0f, QStringLiteral("TXT"));
  rec.session.SetWriteGate(&gate);
  for (int k = 0; k < 2; ++k)
    for (int16_t i = 0; i < kRecordBlockSize; ++i)
      StoreRow(rec.session, rec.state, k, i, i % rec.state.SamplesPerBlock);
  const long before = g_allocations.load();
  rec.session.BlockFull(0);
  rec.session.BlockFull(1);
  EXPECT_EQ(g_allocations.load() - before, 0);
  EXPECT_EQ(rec.session.BlocksWaiting(), 2u);
  {
    std::lock_guard lock(gate.mutex);
    gate.open = true;
  }
  gate.opened.notify_all();
  rec.End();
  EXPECT_EQ(CrLfLines(rec.FilePath(0)).size(), kRecordBlockSize);
  EXPECT_EQ(CrLfLines(rec.FilePath(1)).size(), kRecordBlockSize);
}

}  // namespace
}  // namespace kelvora::recorder
