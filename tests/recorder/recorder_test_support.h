// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers shared by the recorder's file tests: reading files back, and the
// independent worksheet reader (SheetJS under node).

#include <sys/resource.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

namespace kelvora::recorder::testing {

inline QByteArray ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Lines of a CR LF text file, without their line ends; a last line without
// CR LF is returned too, so that a half line shows up in a test.
inline QStringList CrLfLines(const QString& path) {
  const QByteArray all = ReadAll(path);
  QStringList lines = QString::fromLatin1(all).split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

inline QByteArray FromHex(const char* hex) { return QByteArray::fromHex(QByteArray(hex)); }

// Why the worksheet reader cannot run, or nothing when it can.
inline std::optional<QString> SheetReaderMissing() {
  if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
    return QStringLiteral("node is not installed");
  if (!QFile::exists(QStringLiteral(KELVORA_SOURCE_DIR "/tests/fixtures/node_modules/xlsx/package.json")))
    return QStringLiteral("SheetJS is not installed (run scripts/install-deps.sh)");
  return std::nullopt;
}

// The first worksheet's rows as SheetJS reads them; an empty array when the
// reader failed (its message goes to stderr).
inline QJsonArray ReadSheetRows(const QString& path) {
  QString quoted = path;
  quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
  const std::string command =
      "node '" KELVORA_SOURCE_DIR "/tests/fixtures/read_xls.js' '" + quoted.toStdString() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  QByteArray out;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, static_cast<qsizetype>(n));
  if (::pclose(pipe) != 0) return {};
  return QJsonDocument::fromJson(out).object().value(QStringLiteral("rows")).toArray();
}

// Sets the default locale for one test and puts the old one back.
class ScopedLocale {
 public:
  explicit ScopedLocale(const QLocale& locale) { QLocale::setDefault(locale); }
  ~ScopedLocale() { QLocale::setDefault(old_); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  QLocale old_;
};

// Makes every file of this process behave as on a disk that is full once the
// file reaches `bytes`: writes past that size fail (EFBIG) after writing
// what fits. Restores the old limit when it goes out of scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

}  // namespace kelvora::recorder::testing
