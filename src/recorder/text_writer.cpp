// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/text_writer.h"

#include "recorder/error_log.h"
#include "recorder/record_number.h"

namespace kelvora::recorder {

int64_t TextWriter::ErrorLogRoom() const {
  const shared::IniSettings& settings = context_.settings;
  // Fifteen lines of labels and numbers, the recording's path and the filter.
  int64_t room =
      2048 + 2 * (settings.DataPath.size() + context_.recordFileName.size()) + settings.Filterstring.size();
  for (const std::string& id : context_.streams.ids) room += static_cast<int64_t>(id.size()) * 2;
  return room;
}

// The data file is made first and the error log second, so a failure at the log takes the data
// file back with it.
FileFault TextWriter::Claim() {
  const QString data = Path();
  if (const int error = data_.Create(data)) return {data, error};
  const QString name = context_.StreamFile(stream_);
  const QString log = ErrorLogPath(context_.settings.DataPath, name);
  // The log is made with its head and set-aside room now, while the disk still has space; it is
  // written whole only at the end.
  if (const int error = log_.Create(log, ErrorLogHead(context_.settings.DataPath, name), ErrorLogRoom())) {
    data_.Remove();
    return {log, error};
  }
  return {};
}

// Every row is formatted into scratch back to back and then appended in one call; a row's number
// is rows.before + i, so with before = 4000 the first row is 4000.
FileFault TextWriter::Write(const RecordRows& rows, std::span<char> scratch, size_t& kept) {
  const RecordBuffer& buffer = rows.buffer;
  char* p = scratch.data();
  for (size_t i = 0; i < rows.count; ++i)
    p = AppendRecordLine(p, ';', rows.before + static_cast<int64_t>(i), buffer.RecSmpCnt[i], buffer.Rec[i],
                         RecordValueForm::General);
  const AppendResult result =
      data_.AppendWholeLines(scratch.data(), static_cast<size_t>(p - scratch.data()), rows.count);
  // AppendWholeLines reports whole lines only, so kept never counts a row cut part way.
  kept = result.lines;
  if (result.status == WriteStatus::Ok) return {};
  return {data_.Path(), result.error};
}

FileFault TextWriter::Close() {
  const QString path = data_.Path();
  // The path is read before the close, so the fault can name the file.
  if (const int error = data_.Close()) return {path, error};
  return {};
}

void TextWriter::Remove() {
  data_.Remove();
  log_.Remove();
}

}  // namespace kelvora::recorder
