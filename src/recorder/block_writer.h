// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The block writer: puts each record block of 4000 samples of a stream into
// that stream's recording file, in the format chosen on the Recorder tab:
// semicolon-separated text ("TXT"), a BIFF2 worksheet ("EXCEL") or a
// COMTRADE 1999 ASCII configuration and data file pair ("COMTRADE").
//
// Wiring (done by the Recorder tab and the frame handler):
// - The application owns one RecordBuffers and one BlockWriter for the run.
// - Frame handler, per decoded sample while recording: StoreRecordSample /
//   StoreRecordSample2 (record_buffers.h); when a stream's record index
//   reaches kRecordBlockSize it resets index and block row and calls
//   WriteRecordBlock(0) or WriteRecordBlock(1).
// - Recorder RUN, after setting RecordFileName: BeginRecording().
// - Recorder STOP: "TXT" WriteRecordBlock(7); "EXCEL" CloseWorksheets();
//   "COMTRADE" FinishComtradeConfig().
// - The tab implements RecordingControls so that the writer can show the
//   RUN/STOP button, stop at the worksheet row limit and on a full disk.

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "recorder/excel_file.h"
#include "recorder/record_buffers.h"
#include "shared/acquisition_state.h"
#include "shared/dialogs.h"
#include "shared/ini_settings.h"

namespace kelvora::recorder {

// Operation codes of WriteRecordBlock.
constexpr int16_t kWriteStream1 = 0;
constexpr int16_t kWriteStream2 = 1;
constexpr int16_t kResetTextBlocks = 7;

// Worksheet rows: row 1 is the header, samples from row 2 up to this one.
constexpr int32_t kLastWorksheetRow = 32767;

// What the writer needs of the Recorder tab and the capture control.
class RecordingControls {
 public:
  virtual ~RecordingControls() = default;
  // Makes the RUN/STOP button CWButton3 visible (RUN hides it until the
  // first block is on disk).
  virtual void ShowRunStopButton() = 0;
  // Sets CWButton3 to off; like a user's switch this runs the tab's STOP
  // steps, which finish the recording files.
  virtual void SwitchRunStopOff() = 0;
  virtual void EnableRunStopButton() = 0;
  // StopCapture of the capture control.
  virtual void StopCapture() = 0;
  // Disables the no-data watchdog Timer1.
  virtual void DisableWatchdog() = 0;
};

// Texts of the full-disk message.
QString DiskFullTitle();
QString DiskFullText();

class BlockWriter {
 public:
  // All references must outlive the writer. `RecordFileName` is the name the
  // Recorder RUN builds ("SV record dd.mm.yyyy hh-MM-ss.txt"); it is read at
  // every call. `recordingDevice` names this program in COMTRADE headers
  // ("Kelvora 2.3.5").
  BlockWriter(RecordBuffers& buffers, shared::AcquisitionState& state, const shared::IniSettings& settings,
              const shared::MeasurementScaling& scaling, const QString& RecordFileName,
              RecordingControls& controls, shared::Dialogs& dialogs, QString recordingDevice);

  // A new recording starts: new worksheets, new configuration heads, sample
  // numbers from 0 in every file.
  void BeginRecording();

  // kWriteStream1 / kWriteStream2 write that stream's record block in the
  // format of FileFormat; kResetTextBlocks only resets the text block count.
  // After any code but kResetTextBlocks the RUN/STOP button is shown, unless
  // the write failed.
  void WriteRecordBlock(int16_t Stream);

  // Completes the configuration file of each recorded stream with its sample
  // count and the start time taken from RecordFileName. False, and nothing
  // written, when RecordFileName holds no recording time (the placeholder
  // shown before a RUN) or a file could not be written.
  bool FinishComtradeConfig();

  // Stops a worksheet recording whose worksheet is full (stream 1 / stream 2).
  void EndExcelRecording();
  void EndExcelRecording2();

  // Closes both worksheets (the STOP of a worksheet recording).
  void CloseWorksheets();

  // The name stream 0 or 1 really records under, without folder.
  QString StreamFile(int stream) const;

  // Worksheet writers of the two streams.
  ExcelFile XlsFile1;
  ExcelFile XlsFile2;

  // Writer state, kept from block to block.
  int32_t TxtBlocks = 0;   // blocks in stream 1's text file
  int32_t TxtBlocks2 = 0;  // blocks in stream 2's text file
  int32_t ExcelRow1 = 2;   // worksheet row of the next sample
  int32_t ExcelRow2 = 2;
  bool XlsCreated1 = false;
  bool XlsCreated2 = false;

  // Per stream, COMTRADE: whether the configuration head is written, the
  // samples in the data file, and the range of the values written.
  struct ComtradeStream {
    bool HeadWritten = false;
    int64_t Samples = 0;
    std::array<double, shared::kChannelCount> Min{};
    std::array<double, shared::kChannelCount> Max{};
  };
  std::array<ComtradeStream, 2> Comtrade;

 private:
  bool WriteText(int stream);
  bool WriteWorksheet(int stream);
  bool WriteComtrade(int stream);
  QByteArray ComtradeHead(int stream) const;
  void HandleDiskFull();
  void EndAtLastRow(ExcelFile& full);

  RecordBuffers& buffers_;
  shared::AcquisitionState& state_;
  const shared::IniSettings& settings_;
  const shared::MeasurementScaling& scaling_;
  const QString& recordFileName_;
  RecordingControls& controls_;
  shared::Dialogs& dialogs_;
  QString recordingDevice_;
  bool diskFullShown_ = false;
  std::vector<char> lines_;  // one block of formatted lines, reused
};

}  // namespace kelvora::recorder
