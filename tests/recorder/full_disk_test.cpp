// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings on a file system that really runs full: a small tmpfs mounted
// for the test. Mounting needs root (CI runs as root); elsewhere the tests
// are skipped with the reason.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <string>

#include "recorder/block_writer.h"
#include "recorder/error_log.h"
#include "recorder/record_files.h"
#include "recorder_test_support.h"

namespace kelvora::recorder {
namespace {

using testing::CrLfLines;
using testing::Recording;

// A tmpfs of `size` mounted on a fresh folder for the life of the object.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const char* size, unsigned long flags = 0)
      : path_(parent_.path() + QStringLiteral("/fs")) {
    if (::geteuid() != 0) {
      reason_ = "mounting a small file system needs root";
      return;
    }
    QDir().mkpath(path_);
    const std::string options = std::string("size=") + size + ",mode=0777";
    if (::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", MS_NOSUID | MS_NODEV | flags,
                options.c_str()) != 0) {
      reason_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool ok() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  const QString& path() const { return path_; }

  // Fills what is left with one file, so that nothing more fits.
  void FillUp() const {
    QFile ballast(path_ + QStringLiteral("/ballast"));
    ASSERT_TRUE(ballast.open(QIODevice::WriteOnly));
    const QByteArray chunk(4096, 'x');
    while (ballast.write(chunk) == chunk.size() && ballast.flush()) {
    }
  }

 private:
  QTemporaryDir parent_;
  QString path_;
  bool mounted_ = false;
  std::string reason_;
};

class FullDisk : public ::testing::TestWithParam<const char*> {};

// The disk fills in the middle of a recording: the recording ends with the
// full-disk message naming the file, and every file it wrote is complete
// and holds exactly the samples that fitted.
TEST_P(FullDisk, EndsTheRecordingWithCompleteFiles) {
  SmallFileSystem fs("1536k");
  if (!fs.ok()) GTEST_SKIP() << fs.reason();
  const QString format = QString::fromLatin1(GetParam());
  Recording rec(fs.path(), 1, 50.0f, format);
  ASSERT_EQ(rec.refusal, QString());
  for (int block = 0; block < 40 && rec.session.Active(); ++block) rec.Feed(0, kRecordBlockSize);
  ASSERT_FALSE(rec.session.Active()) << "the file system never ran full";
  ASSERT_EQ(rec.controls.faults.size(), 1u);
  const FileFault& fault = rec.controls.faults[0];
  EXPECT_TRUE(fault.DiskFull()) << fault.Text().toStdString();
  EXPECT_EQ(fault.path, rec.FilePath(0));
  const QString message = WriteFailureText(fault);
  EXPECT_TRUE(message.startsWith(DiskFullText())) << message.toStdString();
  EXPECT_TRUE(message.contains(QDir::toNativeSeparators(rec.FilePath(0))));
  // The end completed the files; it needed no room the recording had not
  // set aside.
  EXPECT_FALSE(rec.ending.fault) << rec.ending.fault.Text().toStdString();

  const int64_t samples = rec.ending.samples[0];
  EXPECT_GT(samples, 0);
  if (format == QLatin1String("TXT")) {
    const QStringList lines = CrLfLines(rec.FilePath(0));
    EXPECT_EQ(lines.size(), samples);
    EXPECT_TRUE(testing::ReadAll(rec.FilePath(0)).endsWith("\r\n"));
    for (const QString& line : lines)
      ASSERT_EQ(line.split(QLatin1Char(';')).size(), 10) << line.toStdString();
    const QStringList log = CrLfLines(rec.LogPath(0));
    ASSERT_EQ(log.size(), 15);
    EXPECT_EQ(log[10], QStringLiteral("Count of received samples        : %1").arg(samples));
  } else if (format == QLatin1String("COMTRADE")) {
    testing::CheckComtrade1999(rec.ConfigPath(0), rec.FilePath(0), samples);
  } else {
    EXPECT_TRUE(testing::ReadAll(rec.FilePath(0)).endsWith(testing::FromHex("0A000000")));
    if (const auto missing = testing::SheetReaderMissing()) GTEST_SKIP() << missing->toStdString();
    const QJsonArray rows = testing::ReadSheetRows(rec.FilePath(0));
    ASSERT_EQ(rows.size(), 1 + samples);
    for (const auto& row : rows) ASSERT_EQ(row.toArray().size(), 9);
  }
}

// A disk that is full before the RUN: the recording does not start, and the
// message names the file and the reason; nothing of it is left behind.
TEST_P(FullDisk, RefusesARunThatCannotMakeItsFiles) {
  SmallFileSystem fs("256k");
  if (!fs.ok()) GTEST_SKIP() << fs.reason();
  fs.FillUp();
  const QStringList before = QDir(fs.path()).entryList(QDir::Files);
  Recording rec(fs.path(), 2, 50.0f, QString::fromLatin1(GetParam()));
  EXPECT_FALSE(rec.session.Active());
  EXPECT_TRUE(rec.refusal.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
      << rec.refusal.toStdString();
  EXPECT_TRUE(rec.refusal.contains(QDir::toNativeSeparators(fs.path()))) << rec.refusal.toStdString();
  EXPECT_EQ(QDir(fs.path()).entryList(QDir::Files), before);
}

// A data folder that cannot be written (a read-only file system, which
// holds also for root): the RUN is refused with the reason.
TEST_P(FullDisk, RefusesARunOnAReadOnlyFolder) {
  SmallFileSystem fs("256k", MS_RDONLY);
  if (!fs.ok()) GTEST_SKIP() << fs.reason();
  Recording rec(fs.path(), 1, 50.0f, QString::fromLatin1(GetParam()));
  EXPECT_FALSE(rec.session.Active());
  EXPECT_TRUE(rec.refusal.contains(QString::fromLocal8Bit(std::strerror(EROFS))))
      << rec.refusal.toStdString();
  EXPECT_TRUE(QDir(fs.path()).entryList(QDir::Files).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Formats, FullDisk, ::testing::Values("TXT", "EXCEL", "COMTRADE"));

}  // namespace
}  // namespace kelvora::recorder
