// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The record formats the recorder writes, one entry each: the text the
// FileFormat setting keeps, the extension of its files, what it holds at
// most, and how its writer is made. Everything that asks "which format"
// looks it up here instead of naming the formats one by one.

#include <QString>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>

#include "recorder/record_files.h"
#include "recorder/stream_writer.h"

namespace kelvora::recorder {

struct RecordFormatEntry {
  RecordFormat format;
  // The FileFormat text ("TXT").
  const char* fileFormat;
  // The extension of the recording's name (".txt").
  const char* extension;
  // Samples a stream's file holds at most; a full file ends the recording.
  int64_t sampleLimit;
  // Makes the writer of `stream`'s files; `context` outlives it.
  std::unique_ptr<StreamWriter> (*make)(const RecordingContext& context, int stream);
};

inline constexpr int64_t kNoSampleLimit = std::numeric_limits<int64_t>::max();

// Every format, in the order of the Recorder tab's options.
std::span<const RecordFormatEntry> RecordFormats();
// The entry of a format; null for Other.
const RecordFormatEntry* FindRecordFormat(RecordFormat format);

// The extension of a recording's files in `format`; null for Other.
const char* RecordExtension(RecordFormat format);

}  // namespace kelvora::recorder
