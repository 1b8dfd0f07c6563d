// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/record_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>

#include "shared/number_text.h"

namespace kelvora::recorder {

namespace {

WriteStatus StatusFromErrno(int error) {
  // EFBIG: the file system's largest file, which for the user is as full.
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? WriteStatus::DiskFull : WriteStatus::Failed;
}

// Writes `size` bytes, resuming after interruptions. `done` says how many
// reached the file, also when a write fails part way.
WriteStatus WriteAll(int fd, const char* data, size_t size, size_t& done) {
  done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return StatusFromErrno(errno);
    }
    done += static_cast<size_t>(n);
  }
  return WriteStatus::Ok;
}

}  // namespace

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

double FrequencyValue(float Frequency) {
  const std::string text = shared::SingleText(Frequency, QLocale::c()).toStdString();
  double value = static_cast<double>(Frequency);
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

double SamplesPerSecond(float Frequency) { return 80.0 * FrequencyValue(Frequency); }

AppendResult AppendWholeLines(const QString& path, const char* data, size_t size) {
  AppendResult result;
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    result.status = StatusFromErrno(errno);
    return result;
  }
  struct stat before {};
  if (::fstat(fd, &before) != 0) {
    result.status = StatusFromErrno(errno);
    ::close(fd);
    return result;
  }
  size_t done = 0;
  result.status = WriteAll(fd, data, size, done);
  if (result.status == WriteStatus::Ok && ::close(fd) != 0) {
    // A file system that reports lack of room only when the file is closed.
    result.status = StatusFromErrno(errno);
    if (result.status == WriteStatus::DiskFull) {
      // Which of the block reached the disk is unknown: keep only what was there.
      if (::truncate(name.constData(), before.st_size) != 0) result.status = WriteStatus::Failed;
      done = 0;
    }
    result.lines = static_cast<size_t>(std::count(data, data + done, '\n'));
    return result;
  }
  if (result.status != WriteStatus::Ok) {
    const char* end = data + done;
    while (end > data && end[-1] != '\n') --end;
    const size_t kept = static_cast<size_t>(end - data);
    if (kept != done && ::ftruncate(fd, before.st_size + static_cast<off_t>(kept)) != 0)
      result.status = WriteStatus::Failed;
    done = kept;
    ::close(fd);
  }
  result.lines = static_cast<size_t>(std::count(data, data + done, '\n'));
  return result;
}

WriteStatus ReplaceFile(const QString& path, const QByteArray& content) {
  const QByteArray name = QFile::encodeName(path);
  const QByteArray temporary = name + ".part";
  const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return StatusFromErrno(errno);
  size_t done = 0;
  WriteStatus status = WriteAll(fd, content.constData(), static_cast<size_t>(content.size()), done);
  if (::close(fd) != 0 && status == WriteStatus::Ok) status = StatusFromErrno(errno);
  if (status == WriteStatus::Ok && ::rename(temporary.constData(), name.constData()) != 0)
    status = StatusFromErrno(errno);
  if (status != WriteStatus::Ok) ::unlink(temporary.constData());
  return status;
}

}  // namespace kelvora::recorder
