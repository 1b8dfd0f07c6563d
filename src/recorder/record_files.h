// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Names and low-level writing of the recording files, shared by the block
// writer, the error log and whoever opens a finished recording.

#include <QString>
#include <cstddef>
#include <cstdint>

namespace kelvora::recorder {

// The values of the FileFormat setting.
inline constexpr QLatin1String kFormatTxt("TXT");
inline constexpr QLatin1String kFormatExcel("EXCEL");
inline constexpr QLatin1String kFormatComtrade("COMTRADE");

// The name a stream's recording file really has: with two streams, stream 1
// (stream 0 here) carries "1_"; stream 2 always carries "2_"; a single
// stream carries no prefix. `recordFileName` is RecordFileName.
QString StreamFileName(int stream, int16_t StreamCount, const QString& recordFileName);

// The COMTRADE configuration file beside a recording's ".dat" file.
QString ConfigFileName(const QString& dataFileName);

// `name` inside the data folder, joined with the platform's separator.
QString DataFilePath(const QString& DataPath, const QString& name);

// The Frequency setting as the decimal value it reads as (50, 59.9), not
// the nearest single-precision neighbour (59.900001525878906).
double FrequencyValue(float Frequency);

// Samples per second of a 9-2 LE stream: 80 per period.
double SamplesPerSecond(float Frequency);

enum class WriteStatus { Ok, DiskFull, Failed };

struct AppendResult {
  WriteStatus status = WriteStatus::Ok;
  // Complete lines that are in the file after the call.
  size_t lines = 0;
};

// Appends `size` bytes of whole lines (each ending in "\n") to the file,
// creating it if missing. When the file system runs out of room part way, the
// file is cut back to the end of the last complete line, so that a half line
// never remains; what was in the file before stays.
AppendResult AppendWholeLines(const QString& path, const char* data, size_t size);

// Replaces the file's content as a whole: written beside it and renamed over
// it, so that a failure leaves the old content.
WriteStatus ReplaceFile(const QString& path, const QByteArray& content);

}  // namespace kelvora::recorder
