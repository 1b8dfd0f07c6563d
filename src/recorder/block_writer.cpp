// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/block_writer.h"

#include <algorithm>
#include <utility>

#include "shared/sample_rate.h"

namespace kelvora::recorder {

QString DiskFullTitle() { return QStringLiteral("Attention"); }

// Lines are joined with CR LF like every message of the program; the dialogs
// turn them into the platform's line breaks.
QString DiskFullText() {
  return QStringLiteral(
      "Disk full.\r\n"
      "Please check the disk path, if you can free some disk space.\r\n"
      "Recording ist stopped.");
}

// For a full disk, for example, the text is DiskFullText, then a blank line, then the file and the
// system's reason from fault.Text().
QString WriteFailureText(const FileFault& fault) {
  const QString head = fault.DiskFull() ? DiskFullText()
                                        : QStringLiteral(
                                              "The recording could not be written.\r\n"
                                              "Recording ist stopped.");
  return head + QStringLiteral("\r\n\r\n") + fault.Text();
}

// context_ starts with no streams; they arrive at Claim. lines_ holds kRecordRowRoom characters
// for each row of a full block, and places_ holds one place per row.
BlockWriter::BlockWriter(RecordBuffers& buffers, const shared::IniSettings& settings,
                         const shared::MeasurementScaling& scaling, const QString& RecordFileName,
                         RecordingControls& controls, QString recordingDevice)
    : buffers_(buffers),
      controls_(controls),
      context_{settings, scaling, RecordFileName, std::move(recordingDevice), {}},
      // Made once here, so that no block allocates while it is written.
      lines_(kRecordBlockSize * kRecordRowRoom),
      places_(kRecordBlockSize) {}

BlockWriter::~BlockWriter() = default;

// streams_ stays 0 from here until every writer has been made, so any write arriving during a
// claim, or after a failed one, is skipped.
FileFault BlockWriter::Claim(const RecordingStreams& streams) {
  context_.streams = streams;
  // An unknown format gives a null format_: the loop below is skipped, streams_ is still set, and
  // each Write finds a null writer and counts nothing.
  format_ = FindRecordFormat(RecordFormatOf(context_.settings.FileFormat));
  streams_ = 0;
  writers_ = {};
  for (Tally& tally : tally_) {
    tally.samples.store(0, std::memory_order_relaxed);
    tally.losses.Reset(shared::SamplesPerSecond(context_.settings.Frequency));
  }
  lastRowReached_ = false;
  fault_ = {};
  if (format_) {
    for (int stream = 0; stream < Streams(); ++stream) {
      auto writer = format_->make(context_, stream);
      if (const FileFault fault = writer->Claim()) {
        // The streams claimed before go again; the failing one has taken
        // back what it made itself, and never touches a file it did not make.
        for (int made = 0; made < stream; ++made) RemoveFiles(made);
        // Returning here leaves streams_ at 0, so the failed claim writes no block.
        return fault;
      }
      writers_[static_cast<size_t>(stream)] = std::move(writer);
    }
  }
  // A format the recorder does not know writes nothing.
  streams_ = Streams();
  return {};
}

void BlockWriter::WriteRecordBlock(int stream) {
  if (stream < 0 || stream >= streams_) return;
  switch (WriteBlock(stream, buffers_[static_cast<size_t>(stream)])) {
    case BlockOutcome::Written:
      controls_.ShowRunStopButton();
      break;
    case BlockOutcome::Failed:
      controls_.EndAfterWriteError(fault_);
      break;
    case BlockOutcome::Full:
      controls_.EndAtLastRow();
      break;
    case BlockOutcome::Skipped:
      break;
  }
}

BlockOutcome BlockWriter::WriteBlock(int stream, const RecordBuffer& block) {
  // Once a fault is stored, every later block is skipped, so the controls hear of only the first
  // failure.
  if (stream < 0 || stream >= streams_ || fault_) return BlockOutcome::Skipped;
  // A block that both fails and fills the file reports Failed, not Full.
  if (Write(stream, block, kRecordBlockSize)) return BlockOutcome::Failed;
  return lastRowReached_ ? BlockOutcome::Full : BlockOutcome::Written;
}

FileFault BlockWriter::WriteBlockInProgress(int stream, int count) {
  // An out-of-range stream, an earlier fault or a count of 0 or less writes nothing and reports no
  // fault; a larger count is capped at one block.
  if (stream < 0 || stream >= streams_ || fault_ || count <= 0) return {};
  return Write(stream, buffers_[static_cast<size_t>(stream)],
               std::min(count, static_cast<int>(kRecordBlockSize)));
}

FileFault BlockWriter::Write(int stream, const RecordBuffer& buffer, int count) {
  const auto s = static_cast<size_t>(stream);
  StreamWriter* writer = writers_[s].get();
  if (!writer) return {};
  Tally& tally = tally_[s];
  const int64_t before = tally.samples.load(std::memory_order_relaxed);
  // A full file takes no further sample: the recording ends with its last.
  const auto rows = static_cast<size_t>(std::clamp<int64_t>(format_->sampleLimit - before, 0, count));
  // The rows are counted once, before the write, for the places a format
  // stamps its rows with; the count itself takes only what reached the file.
  SampleLossTracker counted = tally.losses;
  // The places are worked out on a copy, so that the tracker keeps its state from before the block
  // while it is handed to the writer.
  for (size_t i = 0; i < rows; ++i) places_[i] = counted.Add(buffer.RecSmpCnt[i], buffer.RecTimeUs[i]);
  size_t kept = 0;
  const FileFault fault = writer->Write(
      {buffer, rows, before, tally.losses, std::span<const int64_t>(places_.data(), rows)}, lines_, kept);
  // If the writer kept only some rows, say 5 of 10, only those 5 are added to the real tracker, so
  // the losses match what is in the file.
  if (kept == rows) {
    tally.losses = counted;
  } else {
    for (size_t i = 0; i < kept; ++i) tally.losses.Add(buffer.RecSmpCnt[i], buffer.RecTimeUs[i]);
  }
  const int64_t after = before + static_cast<int64_t>(kept);
  // The release store pairs with the acquire load in SamplesWritten, so another thread reading the
  // count also sees the completed write.
  tally.samples.store(after, std::memory_order_release);
  // Either limit ends the recording: the format's sample limit, or the writer's own Full (a
  // COMTRADE field that would overflow).
  if (after >= format_->sampleLimit || writer->Full()) lastRowReached_ = true;
  // Only the first fault is kept for Fault(); the caller still gets this write's own fault.
  if (fault && !fault_) fault_ = fault;
  return fault;
}

// Every writer is completed even after a fault, so each file is finished as far as possible; the
// first fault is the one returned.
FileFault BlockWriter::Complete() {
  FileFault first;
  for (int stream = 0; stream < streams_; ++stream) {
    const auto s = static_cast<size_t>(stream);
    if (!writers_[s]) continue;
    if (const FileFault fault = writers_[s]->Complete(SamplesWritten(stream), tally_[s].losses);
        fault && !first)
      first = fault;
  }
  return first;
}

// Each writer is closed even after a failure; only the first fault is reported.
FileFault BlockWriter::CloseFiles() {
  FileFault first;
  for (const auto& writer : writers_) {
    if (!writer) continue;
    if (const FileFault fault = writer->Close(); fault && !first) first = fault;
  }
  return first;
}

RecordFile* BlockWriter::ErrorLog(int stream) {
  StreamWriter* writer = writers_[static_cast<size_t>(stream)].get();
  return writer ? writer->ErrorLog() : nullptr;
}

void BlockWriter::RemoveFiles(int stream) {
  if (StreamWriter* writer = writers_[static_cast<size_t>(stream)].get()) writer->Remove();
}

bool BlockWriter::FilesOpen(int stream) const {
  const StreamWriter* writer = writers_[static_cast<size_t>(stream)].get();
  return writer && writer->IsOpen();
}

// ------------------------------------------------------------ RecordingContext

QString RecordingContext::StreamFile(int stream) const {
  // The stream count is passed along, so a file's name depends on how many streams the recording
  // holds.
  return StreamFileName(stream, static_cast<int16_t>(streams.count), recordFileName);
}

QString RecordingContext::StreamPath(int stream) const {
  return DataFilePath(settings.DataPath, StreamFile(stream));
}

}  // namespace kelvora::recorder
