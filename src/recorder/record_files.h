// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Names and low-level writing of the recording files, shared by the block
// writer, the error log and whoever opens a finished recording.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace kelvora::recorder {

// The ways a recording is written. The FileFormat setting keeps the text
// of one ("TXT", "EXCEL", "COMTRADE"); a text the recorder does not know is
// Other, which writes nothing and is stored back as it was read.
enum class RecordFormat { Txt, Excel, Comtrade, Other };

RecordFormat RecordFormatOf(const QString& FileFormat);
// The FileFormat text of a format; empty for Other.
QString FileFormatText(RecordFormat format);

// The name a stream's recording file really has: with two streams, stream 1
// (stream 0 here) carries "1_"; stream 2 always carries "2_"; a single
// stream carries no prefix. `recordFileName` is RecordFileName.
QString StreamFileName(int stream, int16_t StreamCount, const QString& recordFileName);

// The COMTRADE configuration file beside a recording's ".dat" file.
QString ConfigFileName(const QString& dataFileName);

// `name` inside the data folder, joined with the platform's separator.
QString DataFilePath(const QString& DataPath, const QString& name);

// A file that could not be written: which one, and the system's error
// number (0: no fault).
struct FileFault {
  QString path;
  int error = 0;

  explicit operator bool() const { return error != 0; }
  // No room left: the disk, the user's quota or the largest file.
  bool DiskFull() const;
  // The file and the system's reason, for a message.
  QString Text() const;
};

enum class WriteStatus { Ok, DiskFull, Failed };

struct AppendResult {
  WriteStatus status = WriteStatus::Ok;
  // Complete lines that are in the file after the call.
  size_t lines = 0;
  // The system's error number when the status is not Ok.
  int error = 0;
};

// Appends `size` bytes of whole lines (each ending in "\n") to an existing
// file. When the file system runs out of room part way, the file is cut back
// to the end of the last complete line, so that a half line never remains;
// what was in the file before stays.
AppendResult AppendWholeLines(const QString& path, const char* data, size_t size);

// Makes a new file holding `content`, never opening one that exists: the
// error number (EEXIST when there is one), 0 when it is made. `reserve`
// bytes are set aside for the file beyond its content, so that a later
// WriteInPlace of up to that size needs no more room.
int CreateNewFile(const QString& path, const QByteArray& content = {}, int64_t reserve = 0);

// Puts `content` at the start of the file and cuts the file after it: within
// the room the file already has (or set aside), this needs no more of the
// disk. Creates the file when it is missing. The error number, 0 when done.
int WriteInPlace(const QString& path, const QByteArray& content);

// Removes a file; a missing one is no failure.
void RemoveFile(const QString& path);

}  // namespace kelvora::recorder
