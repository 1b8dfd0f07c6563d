// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The worksheet format ("EXCEL"): a BIFF2 worksheet (excel_file.h) with a
// header row ("Ramp" and the eight channel names) and one row per sample
// (smpCnt and the eight values). The file ends with its end-of-file record
// after every block, so that it stays readable at any moment.

#include "recorder/excel_file.h"
#include "recorder/stream_writer.h"

namespace kelvora::recorder {

// Worksheet rows: row 1 is the header, samples from row 2 up to this one.
constexpr int32_t kLastWorksheetRow = 32767;
// The samples a worksheet holds.
constexpr int64_t kWorksheetSampleLimit = kLastWorksheetRow - 1;

class WorksheetWriter : public StreamWriter {
 public:
  using StreamWriter::StreamWriter;

  FileFault Claim() override;
  FileFault Write(const RecordRows& rows, std::span<char> scratch, size_t& kept) override;
  // Closing the worksheet completes it: its end-of-file record is written
  // after every block.
  FileFault Complete(int64_t samples, const SampleLossTracker& losses) override;
  void Remove() override;
  bool IsOpen() const override { return xls_.IsOpen(); }

 private:
  FileFault Fault() const;

  ExcelFile xls_;
};

}  // namespace kelvora::recorder
