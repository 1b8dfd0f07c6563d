// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One recording from RUN to its end, without widgets: it names the
// recording, makes (claims) its files, is the sample sink the frame handler
// hands every sample to, writes the full blocks, and is the one way a
// recording ends.
//
// The recording runner starts it (Begin) and ends it (End) on every path: STOP,
// a tab change, Exit, closing the window, "&End", a write error, a full
// worksheet, a lost adapter. End writes the block in progress however few
// samples it holds, completes the COMTRADE configuration of each stream,
// closes each worksheet with its end-of-file record and writes the error log
// of a text recording; no path leaves a file unfinished.

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <span>

#include "capture/sample_sink.h"
#include "recorder/block_writer.h"
#include "recorder/error_log.h"
#include "recorder/record_buffers.h"
#include "shared/dialogs.h"
#include "shared/ini_settings.h"

namespace kelvora::recorder {

class RecordingSession : public capture::SampleSink {
 public:
  // All references must outlive the session. `RecordFileName` receives the
  // name of each new recording; `controls` hears of the written blocks and
  // of what ends a recording from inside the frame handler.
  RecordingSession(const shared::IniSettings& settings, const shared::MeasurementScaling& scaling,
                   QString& RecordFileName, RecordingControls& controls, QString recordingDevice);

  // RUN: names the recording after `now` ("SV record dd.mm.yyyy hh-MM-ss"
  // and the format's extension), or after the first later second whose files
  // do not exist, and makes the files of `streams`. The message that refuses
  // the RUN when they cannot be made (naming the file and the system's
  // reason); empty when the recording has begun.
  QString Begin(const QDateTime& now, const RecordingStreams& streams);

  bool Active() const { return active_; }

  // --- capture::SampleSink, the frame handler's calls ---
  // Keeps the sample in its stream's record buffer (no allocation); a
  // stream or an index outside the buffers is ignored.
  void StoreSample(const capture::StreamSample& sample) override;
  void BlockFull(int stream) override;

  struct Ending {
    // Samples in each stream's file. A stream without any has no files: its
    // claimed files are taken away again.
    std::array<int64_t, shared::kStreamCount> samples{};
    // Samples each stream lost between those in its file; `countable` is
    // false where its counters ran outside the set rate.
    std::array<int64_t, shared::kStreamCount> lost{};
    std::array<bool, shared::kStreamCount> countable = [] {
      std::array<bool, shared::kStreamCount> all;
      all.fill(true);
      return all;
    }();
    // A worksheet took its last row.
    bool worksheetFull = false;
    // A file that could not be completed at the end, if any.
    FileFault fault;
  };
  // The one end of a recording; nothing when none is active. The capture
  // must have been stopped. `dialogs` takes the error log's own messages;
  // `now` is the log's "Measurement stopped".
  Ending End(shared::Dialogs& dialogs, const QDateTime& now);

  // Samples of the stream recorded so far: in its file and in the block in
  // progress.
  int64_t SamplesRecorded(int stream) const;

  BlockWriter& Writer() { return writer_; }
  const BlockWriter& Writer() const { return writer_; }
  RecordBuffers& Buffers() { return buffers_; }

 private:
  void KeepIdentity(int stream, std::span<const uint8_t> frame);

  const shared::IniSettings& settings_;
  QString& recordFileName_;
  RecordBuffers buffers_;
  BlockWriter writer_;
  bool active_ = false;
  // Samples of each stream in the block in progress.
  std::array<int, shared::kStreamCount> inProgress_{};
  // The head of the last frame of each stream, for its error log.
  std::array<std::array<char, kFrameIdentityBytes>, shared::kStreamCount> identity_{};
  std::array<int, shared::kStreamCount> identityFilled_{};
};

}  // namespace kelvora::recorder
