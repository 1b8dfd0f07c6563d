// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The block writer: puts the record blocks of each stream into that stream's
// recording files, in the format chosen on the Recorder tab: semicolon-
// separated text ("TXT"), a BIFF2 worksheet ("EXCEL") or a COMTRADE 1999
// ASCII configuration and data file pair ("COMTRADE").
//
// A recording's files are made when it starts (Claim), never over a file
// that exists, so that no two recordings share one; the recording session
// (recording_session.h) drives the writer from RUN to the end.
//
// Every file stays readable at any moment of the recording: text and data
// files hold whole lines only, a worksheet ends with its end-of-file record
// after every block, and the room of the COMTRADE configuration and of the
// text error log is set aside when they are made, so that they can be
// completed on a full disk.

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "recorder/excel_file.h"
#include "recorder/record_buffers.h"
#include "recorder/record_files.h"
#include "recorder/sample_loss.h"
#include "shared/acquisition_state.h"
#include "shared/ini_settings.h"

namespace kelvora::recorder {

// Worksheet rows: row 1 is the header, samples from row 2 up to this one.
constexpr int32_t kLastWorksheetRow = 32767;

// What the writer asks of the recording runner.
class RecordingControls {
 public:
  virtual ~RecordingControls() = default;
  // Makes the RUN/STOP button CWButton3 visible (RUN hides it until the
  // first block is on disk).
  virtual void ShowRunStopButton() = 0;
  // A stream's worksheet is full: the recording ends as at STOP.
  virtual void EndAtLastRow() = 0;
  // A file could not be written: the recording ends, and the message of the
  // fault (WriteFailureText) is shown once its files are complete.
  virtual void EndAfterWriteError(const FileFault& fault) = 0;
};

// Texts of the full-disk message.
QString DiskFullTitle();
QString DiskFullText();
// The message of a failed write: the full-disk text or the write-error text,
// followed by the file and the system's reason.
QString WriteFailureText(const FileFault& fault);

class BlockWriter {
 public:
  // All references must outlive the writer. `RecordFileName` is the name the
  // recording session gives a RUN ("SV record dd.mm.yyyy hh-MM-ss.txt"); it is read at
  // every call. `recordingDevice` names this program in COMTRADE headers
  // ("Kelvora 2.3.5").
  BlockWriter(RecordBuffers& buffers, shared::AcquisitionState& state, const shared::IniSettings& settings,
              const shared::MeasurementScaling& scaling, const QString& RecordFileName,
              RecordingControls& controls, QString recordingDevice);

  // The streams a recording writes: two with a second stream ID, else one.
  int Streams() const;

  // A new recording under RecordFileName: makes every file it writes, for
  // each stream and the format of FileFormat, and starts numbering from the
  // first sample. A fault (EEXIST when one of the files exists) leaves no
  // file of this recording behind.
  FileFault Claim();

  // Writes the full record block of `stream` (0 or 1; any other writes
  // nothing). After a written block the RUN/STOP button is shown; a failed
  // write ends the recording with its message, a full worksheet ends it as
  // STOP does.
  void WriteRecordBlock(int stream);

  // The first `count` samples of the stream's record buffers: the block in
  // progress when the recording ends.
  FileFault WriteBlockInProgress(int stream, int count);

  // Completes the configuration file of each stream with its sample count,
  // value ranges and the start time taken from RecordFileName. Nothing is
  // written when RecordFileName holds no recording time (the placeholder
  // shown before a RUN).
  FileFault FinishComtradeConfig();

  // Closes both worksheets.
  FileFault CloseWorksheets();
  // Closes the data and configuration files of both streams (the error
  // logs stay open for the end of the recording).
  FileFault CloseFiles();
  // The text error log of a stream, open since the recording was claimed.
  RecordFile& ErrorLog(int stream) { return files_[static_cast<size_t>(stream)].log; }

  // Removes the files of a stream that received no sample.
  void RemoveFiles(int stream);

  // Samples in the stream's file.
  int64_t SamplesWritten(int stream) const { return files_[static_cast<size_t>(stream)].samples; }
  // The samples the stream lost between those in its file.
  const SampleLossTracker& Losses(int stream) const { return files_[static_cast<size_t>(stream)].losses; }
  // A worksheet ended the recording at its last row.
  bool LastRowReached() const { return lastRowReached_; }
  // The first write that failed in this recording, if any.
  const FileFault& Fault() const { return fault_; }

  // The name stream 0 or 1 really records under, without folder.
  QString StreamFile(int stream) const;
  // The stream's files with their folder.
  QString StreamPath(int stream) const;
  QString ConfigPath(int stream) const;

  // The COMTRADE configuration of a stream as it stands.
  QByteArray ComtradeConfig(int stream) const;

  // The stream's worksheet writer, and the worksheet row of its next sample.
  ExcelFile& Worksheet(int stream) { return files_[static_cast<size_t>(stream)].XlsFile; }
  const ExcelFile& Worksheet(int stream) const { return files_[static_cast<size_t>(stream)].XlsFile; }
  int32_t ExcelRow(int stream) const { return files_[static_cast<size_t>(stream)].ExcelRow; }

 private:
  struct Range {
    bool known = false;
    std::array<double, shared::kChannelCount> min{};
    std::array<double, shared::kChannelCount> max{};
  };
  // What the writer keeps of one stream's files in a recording.
  struct StreamFiles {
    ExcelFile XlsFile;
    int32_t ExcelRow = 2;  // worksheet row of the next sample
    int64_t samples = 0;   // samples in the file
    Range range;           // of the values in the COMTRADE data file
    SampleLossTracker losses;
    RecordFile data;    // text or COMTRADE data
    RecordFile config;  // COMTRADE configuration
    RecordFile log;     // text error log
  };

  FileFault Write(int stream, int count);
  // Counts the first `count` samples of the stream's record buffer, which
  // have just reached its file.
  void CountWritten(int stream, int count);
  FileFault WriteText(int stream, int count);
  FileFault WriteWorksheet(int stream, int count);
  FileFault WriteComtrade(int stream, int count);
  FileFault ClaimStream(int stream);
  // Brings the stream's COMTRADE configuration up to the samples written.
  FileFault UpdateComtradeConfig(int stream);
  FileFault StartWorksheet(int stream);
  int64_t ErrorLogRoom() const;

  RecordBuffers& buffers_;
  shared::AcquisitionState& state_;
  const shared::IniSettings& settings_;
  const shared::MeasurementScaling& scaling_;
  const QString& recordFileName_;
  RecordingControls& controls_;
  QString recordingDevice_;
  RecordFormat format_ = RecordFormat::Other;            // FileFormat when the recording started
  int streams_ = 0;                                      // streams claimed; 0 while no recording
  std::array<StreamFiles, shared::kStreamCount> files_;  // index: the stream
  bool lastRowReached_ = false;
  FileFault fault_;
  std::vector<char> lines_;  // one block of formatted lines, reused
};

}  // namespace kelvora::recorder
