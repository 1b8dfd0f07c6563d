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

int NotAtItsPlace(int fd, const QString& path) {
  struct stat open {};
  if (::fstat(fd, &open) != 0) return errno;
  if (open.st_nlink == 0) return ENOENT;
  // Another file under its name (the recording's own kept elsewhere by a
  // second link): what is written would not be where the user looks.
  struct stat named {};
  if (::lstat(QFile::encodeName(path).constData(), &named) != 0) return errno;
  return named.st_dev == open.st_dev && named.st_ino == open.st_ino ? 0 : ENOENT;
}

int RecordFile::Create(const QString& path, const QByteArray& content, int64_t reserve) {
  Close();
  device_ = inode_ = 0;
  const QByteArray name = QFile::encodeName(path);
  // O_EXCL never opens what exists, a link included.
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  size_t done = 0;
  int error = WriteAll(fd, content.constData(), static_cast<size_t>(content.size()), done);
  if (error == 0) error = Reserve(fd, static_cast<off_t>(content.size()), static_cast<off_t>(reserve));
  if (error != 0) {
    // A file that was made but could not be filled is not left behind: the
    // name stays free, and the caller says why.
    ::close(fd);
    ::unlink(name.constData());
    return error;
  }
  struct stat made {};
  ::fstat(fd, &made);
  fd_ = fd;
  path_ = path;
  device_ = made.st_dev;
  inode_ = made.st_ino;
  return 0;
}

AppendResult RecordFile::AppendWholeLines(const char* data, size_t size, size_t lines) {
  AppendResult result;
  auto fail = [&result](int error) {
    result.error = error;
    result.status = StatusFromErrno(error);
  };
  if (fd_ < 0) {
    fail(EBADF);
    return result;
  }
  if (const int gone = NotAtItsPlace(fd_, path_)) {
    fail(gone);
    return result;
  }
  const off_t before = ::lseek(fd_, 0, SEEK_END);
  if (before < 0) {
    fail(errno);
    return result;
  }
  size_t done = 0;
  const int written = WriteAll(fd_, data, size, done);
  if (written == 0) {
    result.lines = lines;
    return result;
  }
  fail(written);
  const char* end = data + done;
  while (end > data && end[-1] != '\n') --end;
  const size_t kept = static_cast<size_t>(end - data);
  if (kept != done) {
    if (::ftruncate(fd_, before + static_cast<off_t>(kept)) != 0 ||
        ::lseek(fd_, before + static_cast<off_t>(kept), SEEK_SET) < 0)
      result.status = WriteStatus::Failed;
  }
  result.lines = static_cast<size_t>(std::count(data, data + kept, '\n'));
  return result;
}

int RecordFile::WriteInPlace(const QByteArray& content) {
  if (fd_ < 0) return EBADF;
  if (const int gone = NotAtItsPlace(fd_, path_)) return gone;
  if (::lseek(fd_, 0, SEEK_SET) < 0) return errno;
  size_t done = 0;
  int error = WriteAll(fd_, content.constData(), static_cast<size_t>(content.size()), done);
  if (error == 0 && ::ftruncate(fd_, static_cast<off_t>(content.size())) != 0) error = errno;
  return error;
}

int RecordFile::Close() {
  if (fd_ < 0) return 0;
  const int error = CloseKeeping(fd_, 0);
  fd_ = -1;
  return error;
}

void RecordFile::Remove() {
  Close();
  if (inode_ == 0) return;
  // Only while the name still holds the file this made: never another's.
  struct stat named {};
  const QByteArray name = QFile::encodeName(path_);
  if (::lstat(name.constData(), &named) == 0 && named.st_dev == device_ && named.st_ino == inode_)
    ::unlink(name.constData());
  device_ = inode_ = 0;
}

void RemoveFile(const QString& path) { ::unlink(QFile::encodeName(path).constData()); }

}  // namespace kelvora::recorder
