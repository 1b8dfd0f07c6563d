// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The block writer: puts the record blocks of each stream into that stream's
// recording files, in the format chosen on the Recorder tab. What a format
// writes is its writer's (stream_writer.h, one class per format, found in
// format_registry.h); what is the same for every format is kept here: the
// samples in each file, the samples lost between them, the first fault, and
// a stream's file full at its format's limit.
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
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "recorder/format_registry.h"
#include "recorder/record_buffers.h"
#include "recorder/record_files.h"
#include "recorder/sample_loss.h"
#include "recorder/stream_writer.h"
#include "shared/ini_settings.h"
#include "shared/sample_data.h"

namespace kelvora::recorder {

// What the recording asks of the recording runner.
class RecordingControls {
 public:
  virtual ~RecordingControls() = default;
  // Makes the RUN/STOP button CWButton3 visible (RUN hides it until the
  // first block is on disk).
  virtual void ShowRunStopButton() = 0;
  // A stream's file holds as many samples as its format allows (a full
  // worksheet, a COMTRADE file at the last time stamp its field holds):
  // the recording ends as at STOP.
  virtual void EndAtLastRow() = 0;
  // A file could not be written: the recording ends, and the message of the
  // fault (WriteFailureText) is shown once its files are complete.
  virtual void EndAfterWriteError(const FileFault& fault) = 0;
  // The disk has not taken the blocks for so long that they fill the memory
  // they may wait in (BacklogFullText): the recording ends, every sample
  // received is written, and `message` is shown once the files are complete.
  virtual void EndWithMessage(const QString& message) = 0;
};

// What became of one full block.
enum class BlockOutcome {
  Written,  // in the file: the RUN/STOP button may show
  Failed,   // a write failed: the recording ends with its message
  Full,     // the file took its last sample: the recording ends as at STOP
  Skipped,  // no recording, or one that a fault has ended already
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
  BlockWriter(RecordBuffers& buffers, const shared::IniSettings& settings,
              const shared::MeasurementScaling& scaling, const QString& RecordFileName,
              RecordingControls& controls, QString recordingDevice);
  ~BlockWriter();
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // The streams the recording writes (the last one's between recordings).
  int Streams() const { return context_.streams.count; }
  // The streams and IDs of the recording (the last one's between recordings).
  const RecordingStreams& RecordedStreams() const { return context_.streams; }

  // A new recording of `streams` under RecordFileName: makes every file it
  // writes, for each stream and the format of FileFormat, and starts
  // numbering from the first sample. A fault (EEXIST when one of the files
  // exists) leaves no file of this recording behind.
  FileFault Claim(const RecordingStreams& streams);

  // Writes the full record block of `stream` (0 or 1; any other writes
  // nothing). After a written block the RUN/STOP button is shown; a failed
  // write ends the recording with its message, a full worksheet ends it as
  // STOP does.
  void WriteRecordBlock(int stream);
  // Writes `block` as the stream's next full block, and says what became of
  // it instead of telling the controls: the writer thread's way.
  BlockOutcome WriteBlock(int stream, const RecordBuffer& block);

  // The first `count` samples of the stream's record buffers: the block in
  // progress when the recording ends.
  FileFault WriteBlockInProgress(int stream, int count);

  // The recording ends: each stream's files are completed (the COMTRADE
  // configuration with its sample count, value ranges and the start time
  // taken from RecordFileName; each worksheet closed with its end-of-file
  // record).
  FileFault Complete();
  // Closes the files of both streams written block by block (the error
  // logs stay open for the end of the recording).
  FileFault CloseFiles();
  // The text error log of a stream, open since the recording was claimed;
  // null when the format keeps none.
  RecordFile* ErrorLog(int stream);

  // Removes the files of a stream that received no sample.
  void RemoveFiles(int stream);

  // Samples in the stream's file; may be asked while another thread writes.
  int64_t SamplesWritten(int stream) const {
    return tally_[static_cast<size_t>(stream)].samples.load(std::memory_order_acquire);
  }
  // The samples the stream lost between those in its file.
  const SampleLossTracker& Losses(int stream) const { return tally_[static_cast<size_t>(stream)].losses; }
  // A file took the last sample its format holds (a worksheet its last row,
  // a COMTRADE file its last time stamp): the recording ended there.
  bool LastRowReached() const { return lastRowReached_; }
  // The first write that failed in this recording, if any.
  const FileFault& Fault() const { return fault_; }
  // A file of the stream is open.
  bool FilesOpen(int stream) const;

  // The name stream 0 or 1 really records under, without folder.
  QString StreamFile(int stream) const { return context_.StreamFile(stream); }
  // The stream's file with its folder.
  QString StreamPath(int stream) const { return context_.StreamPath(stream); }

 private:
  // What every format counts of a stream's file.
  struct Tally {
    std::atomic<int64_t> samples = 0;  // in the file
    SampleLossTracker losses;
  };

  FileFault Write(int stream, const RecordBuffer& block, int count);

  RecordBuffers& buffers_;
  RecordingControls& controls_;
  RecordingContext context_;
  const RecordFormatEntry* format_ = nullptr;  // FileFormat when the recording started; null: Other
  int streams_ = 0;                            // streams claimed; 0 while no recording
  // Index: the stream; null where no file is written.
  std::array<std::unique_ptr<StreamWriter>, shared::kStreamCount> writers_;
  std::array<Tally, shared::kStreamCount> tally_;
  bool lastRowReached_ = false;
  FileFault fault_;
  std::vector<char> lines_;      // one block of formatted rows, reused
  std::vector<int64_t> places_;  // each row's place among the samples sent
};

}  // namespace kelvora::recorder
