// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/record_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kelvora::recorder {

namespace {

bool NoRoom(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

WriteStatus StatusFromErrno(int error) { return NoRoom(error) ? WriteStatus::DiskFull : WriteStatus::Failed; }

// Writes `size` bytes at the file position, resuming after interruptions.
// `done` says how many reached the file, also when a write fails part way.
// The error number, 0 when all were written.
int WriteAll(int fd, const char* data, size_t size, size_t& done) {
  done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

int CloseKeeping(int fd, int error) {
  // A file system that reports lack of room only when the file is closed.
  if (::close(fd) != 0 && error == 0) return errno;
  return error;
}

// Sets room aside for `size` bytes without changing what the file holds. A
// file system that cannot do so gets the room filled with blanks instead,
// which WriteInPlace cuts off again.
int Reserve(int fd, off_t contentSize, off_t size) {
  if (size <= contentSize) return 0;
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return 0;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  const QByteArray blanks(static_cast<qsizetype>(size - contentSize), ' ');
  size_t done = 0;
  return WriteAll(fd, blanks.constData(), static_cast<size_t>(blanks.size()), done);
}

}  // namespace

bool FileFault::DiskFull() const { return NoRoom(error); }

QString FileFault::Text() const {
  return QDir::toNativeSeparators(path) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

RecordFormat RecordFormatOf(const QString& FileFormat) {
  for (const RecordFormat format : {RecordFormat::Txt, RecordFormat::Excel, RecordFormat::Comtrade})
    if (FileFormat == FileFormatText(format)) return format;
  return RecordFormat::Other;
}

QString FileFormatText(RecordFormat format) {
  switch (format) {
    case RecordFormat::Txt:
      return QStringLiteral("TXT");
    case RecordFormat::Excel:
      return QStringLiteral("EXCEL");
    case RecordFormat::Comtrade:
      return QStringLiteral("COMTRADE");
    case RecordFormat::Other:
      break;
  }
  return {};
}

QString StreamFileName(int stream, int16_t StreamCount, const QString& recordFileName) {
  if (stream == 1) return QStringLiteral("2_") + recordFileName;
  return StreamCount == 2 ? QStringLiteral("1_") + recordFileName : recordFileName;
}

QString ConfigFileName(const QString& dataFileName) {
  return dataFileName.chopped(4) + QStringLiteral(".cfg");
}

QString DataFilePath(const QString& DataPath, const QString& name) {
  return DataPath + QDir::separator() + name;
}

AppendResult AppendWholeLines(const QString& path, const char* data, size_t size) {
  AppendResult result;
  const QByteArray name = QFile::encodeName(path);
  // Never created here: the recording made its files when it started, and a
  // file that has gone since (its folder removed) is a failure to report.
  const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
  auto fail = [&result](int error) {
    result.error = error;
    result.status = StatusFromErrno(error);
  };
  if (fd < 0) {
    fail(errno);
    return result;
  }
  struct stat before {};
  if (::fstat(fd, &before) != 0) {
    fail(errno);
    ::close(fd);
    return result;
  }
  size_t done = 0;
  const int written = WriteAll(fd, data, size, done);
  if (written == 0) {
    const int closed = CloseKeeping(fd, 0);
    if (closed != 0) {
      fail(closed);
      // Which of the block reached the disk is unknown: keep only what was there.
      if (::truncate(name.constData(), before.st_size) != 0) result.status = WriteStatus::Failed;
      done = 0;
    }
    result.lines = static_cast<size_t>(std::count(data, data + done, '\n'));
    return result;
  }
  fail(written);
  const char* end = data + done;
  while (end > data && end[-1] != '\n') --end;
  const size_t kept = static_cast<size_t>(end - data);
  if (kept != done && ::ftruncate(fd, before.st_size + static_cast<off_t>(kept)) != 0)
    result.status = WriteStatus::Failed;
  ::close(fd);
  result.lines = static_cast<size_t>(std::count(data, data + kept, '\n'));
  return result;
}

int CreateNewFile(const QString& path, const QByteArray& content, int64_t reserve) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  size_t done = 0;
  int error = WriteAll(fd, content.constData(), static_cast<size_t>(content.size()), done);
  if (error == 0) error = Reserve(fd, static_cast<off_t>(content.size()), static_cast<off_t>(reserve));
  error = CloseKeeping(fd, error);
  // A file that was made but could not be filled is not left behind: the
  // name stays free, and the caller says why.
  if (error != 0) ::unlink(name.constData());
  return error;
}

int WriteInPlace(const QString& path, const QByteArray& content) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  size_t done = 0;
  int error = WriteAll(fd, content.constData(), static_cast<size_t>(content.size()), done);
  if (error == 0 && ::ftruncate(fd, static_cast<off_t>(content.size())) != 0) error = errno;
  return CloseKeeping(fd, error);
}

void RemoveFile(const QString& path) { ::unlink(QFile::encodeName(path).constData()); }

}  // namespace kelvora::recorder
