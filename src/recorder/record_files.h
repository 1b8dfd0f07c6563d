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

// Both are looked up in the format registry (format_registry.h).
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

// A file a recording made, written through the one descriptor it was made
// with: never opened again by its name, so that a link put in its place
// later is never followed, and a file that has gone since (its folder
// removed, the file swapped) is told instead of written into the void.
class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile() { Close(); }
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Makes a new file holding `content`, never opening one that exists (nor
  // a link): the error number (EEXIST when there is one), 0 when it is
  // made. `reserve` bytes are set aside for the file beyond its content, so
  // that a later WriteInPlace of up to that size needs no more room. A file
  // that could not be filled is removed again.
  int Create(const QString& path, const QByteArray& content = {}, int64_t reserve = 0);
  bool IsOpen() const { return fd_ >= 0; }
  const QString& Path() const { return path_; }

  // Appends `size` bytes of whole lines (each ending in "\n"). When the
  // file system runs out of room part way, the file is cut back to the end
  // of the last complete line, so that a half line never remains; what was
  // in the file before stays. A file no longer at its place takes nothing
  // (ENOENT). `lines` is the number of lines in `data`, which the result
  // gives back when everything was written.
  AppendResult AppendWholeLines(const char* data, size_t size, size_t lines);
  // Puts `content` at the start of the file and cuts the file after it:
  // within the room the file already has (or set aside), this needs no more
  // of the disk. The error number, 0 when done.
  int WriteInPlace(const QByteArray& content);
  // Closes the file: the error number of a file system that tells a lack
  // of room only now, 0 otherwise.
  int Close();
  // Removes the file this made, open or closed; never another file that
  // has taken its name since.
  void Remove();

 private:
  int fd_ = -1;
  QString path_;
  // The file made, as the file system knows it; 0 before one is made.
  uint64_t device_ = 0;
  uint64_t inode_ = 0;
};

// ENOENT when the open file `fd` is no longer the file `path` names (removed,
// its folder deleted, or another file or a link put in its place), 0 while
// it is, else the system's error.
int NotAtItsPlace(int fd, const QString& path);

// Removes a file; a missing one is no failure.
void RemoveFile(const QString& path);

}  // namespace kelvora::recorder
