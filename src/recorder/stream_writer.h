// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every record format's writer is: the files of one stream in one
// recording, made at RUN, written block by block, completed at the end. The
// block writer (block_writer.h) drives one per recorded stream and keeps
// what is the same for every format (the samples in the file, the samples
// lost, the first fault); a format writer only knows its own files.
//
// A new format is a class implementing StreamWriter and its entry in the
// format registry (format_registry.cpp).

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "recorder/excel_file.h"
#include "recorder/record_buffers.h"
#include "recorder/record_files.h"
#include "recorder/record_number.h"
#include "recorder/sample_loss.h"
#include "shared/ini_settings.h"
#include "shared/sample_data.h"
#include "shared/stream_count.h"

namespace kelvora::recorder {

// The streams a recording writes and the IDs the frame handler matches them
// by, as they stood at RUN.
struct RecordingStreams {
  int count = 1;  // 2 with a second stream ID, else 1
  // Slot k's ID: with the second ID shown, slot 0 holds the second Setup box.
  std::array<std::string, shared::kStreamCount> ids{};
};

// What the writers of one recording share; it stays in place while they
// live.
struct RecordingContext {
  const shared::IniSettings& settings;
  const shared::MeasurementScaling& scaling;
  // RecordFileName, read at every call.
  const QString& recordFileName;
  // This program in COMTRADE headers ("Kelvora 2.3.5").
  QString recordingDevice;
  RecordingStreams streams;

  // The name stream 0 or 1 records under, without and with its folder.
  QString StreamFile(int stream) const;
  QString StreamPath(int stream) const;
};

// A block of rows for one stream's files.
struct RecordRows {
  const RecordBuffer& buffer;
  // The first `count` entries of the buffer are written.
  size_t count = 0;
  // Samples in the stream's file before these: the number of the first.
  int64_t before = 0;
  // The stream's sample-loss count up to the samples in the file.
  const SampleLossTracker& losses;
  // Each row's place among the samples the sender sent since the recording
  // began (0-based): after an outage it jumps by the samples lost.
  std::span<const int64_t> places;
};

class StreamWriter {
 public:
  // The writer of stream `stream`'s files of the recording.
  StreamWriter(const RecordingContext& context, int stream) : context_(context), stream_(stream) {}
  virtual ~StreamWriter() = default;

  // Makes every file of the stream, never over a file that exists. A fault
  // leaves no file of this call behind.
  virtual FileFault Claim() = 0;
  // Appends the rows; `kept` is set to the rows that reached the file, also
  // when the write fails part way (whole rows only stay). `scratch` is room
  // for the block's formatted rows, at least kRecordBlockSize x
  // kRecordRowRoom bytes.
  virtual FileFault Write(const RecordRows& rows, std::span<char> scratch, size_t& kept) = 0;
  // The recording ends: what describes the whole file is brought up to the
  // `samples` written and the `losses` among them. Nothing to do for a
  // format whose files describe nothing but their rows.
  virtual FileFault Complete(int64_t /*samples*/, const SampleLossTracker& /*losses*/) { return {}; }
  // Closes the files written block by block (an error log stays open for
  // the end of the recording). Nothing to do for a format that completes
  // its file at every block.
  virtual FileFault Close() { return {}; }
  // Removes every file this made.
  virtual void Remove() = 0;
  // A file of the stream is still open.
  virtual bool IsOpen() const = 0;
  // The last write kept fewer rows than it was given, without a fault: the
  // format holds no further sample, and the recording ends with its last.
  virtual bool Full() const { return false; }
  // The stream's error log, made with its files; null when the format has
  // none.
  virtual RecordFile* ErrorLog() { return nullptr; }

 protected:
  // The stream's data file.
  QString Path() const { return context_.StreamPath(stream_); }

  const RecordingContext& context_;
  const int stream_;
};

// Room one formatted row may take in `scratch`: two integers, eight numbers,
// their separators and the line end, or a worksheet row of nine cells.
constexpr size_t kRecordRowRoom =
    std::max<size_t>(2 * 24 + shared::kChannelCount * (kMaxRecordNumberText + 1) + 4,
                     (1 + shared::kChannelCount) * kNumberCellBytes);

}  // namespace kelvora::recorder
