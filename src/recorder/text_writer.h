// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The text format ("TXT"): one line per sample of ten fields separated by
// ";" (the sample's number in the file, its smpCnt, the eight channel
// values), CR LF after each; beside it the stream's error log, made with the
// file and its head, and written whole when the recording ends (error_log.h).

#include "recorder/stream_writer.h"

namespace kelvora::recorder {

class TextWriter : public StreamWriter {
 public:
  using StreamWriter::StreamWriter;

  FileFault Claim() override;
  FileFault Write(const RecordRows& rows, std::span<char> scratch, size_t& kept) override;
  FileFault Close() override;
  void Remove() override;
  bool IsOpen() const override { return data_.IsOpen(); }
  RecordFile* ErrorLog() override { return &log_; }

 private:
  // Room set aside for the error log, so that it can be written on a full
  // disk.
  int64_t ErrorLogRoom() const;

  RecordFile data_;
  RecordFile log_;
};

}  // namespace kelvora::recorder
