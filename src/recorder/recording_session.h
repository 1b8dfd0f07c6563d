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
#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "capture/sample_sink.h"
#include "recorder/block_writer.h"
#include "recorder/error_log.h"
#include "recorder/record_buffers.h"
#include "recorder/writer_thread.h"
#include "shared/dialogs.h"
#include "shared/ini_settings.h"

namespace kelvora::recorder {

// The memory the blocks of all streams may take while they wait for a disk
// that does not answer (a storage stall) before the recording ends. At the
// usual 4000 samples a second (a block of 4000 samples takes 297 KiB) it
// holds 110 s of two streams and 220 s of one, at 4800 a second 92 s of
// two; at the highest base frequency (a million samples a second) it still
// holds close to half a second of two streams, and no more memory.
inline constexpr size_t kBacklogBytes = size_t{64} << 20;

// The message of a recording ended because its blocks filled the
// `backlogBytes` of memory they may take.
QString BacklogFullText(size_t backlogBytes = kBacklogBytes);

class RecordingSession : public capture::SampleSink {
 public:
  // All references must outlive the session. `RecordFileName` receives the
  // name of each new recording; `controls` hears of the written blocks and
  // of what ends a recording from inside the frame handler.
  RecordingSession(const shared::IniSettings& settings, const shared::MeasurementScaling& scaling,
                   QString& RecordFileName, RecordingControls& controls, QString recordingDevice);
  ~RecordingSession() override;
  RecordingSession(const RecordingSession&) = delete;
  RecordingSession& operator=(const RecordingSession&) = delete;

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
  // Hands the full block to the writer thread; the block of a file that
  // takes no more (a full worksheet) is written before the recording ends.
  void BlockFull(int stream) override;
  // The rate the stream's counter and stamps have shown so far (the set
  // one until they show another).
  double StreamSamplesPerSecond(int stream) const override;
  // The rate the Base frequency sets.
  double SetSamplesPerSecond() const;

  // Tells the controls what became of the blocks written since the last
  // look; the writer thread asks for this (queued) after each block.
  void Deliver();
  // Waits until every block handed over is written, and tells what became
  // of them.
  void Settle();
  // Blocks handed over and not yet written.
  size_t BlocksWaiting() const { return thread_.Waiting(); }
  // A test's hold on the writer thread (null: none).
  void SetWriteGate(WriteGate* gate) { thread_.SetGate(gate); }
  // The memory the waiting blocks may take from the next RUN on (a test's
  // smaller bound).
  void SetBacklogBytes(size_t bytes) { backlogBytes_ = bytes; }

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
    // The samples per second each stream sent, as its file shows them.
    std::array<double, shared::kStreamCount> samplesPerSecond{};
    // A file took the last sample its format holds (a worksheet its last
    // row).
    bool fileFull = false;
    // A file that could not be completed at the end, if any.
    FileFault fault;
  };
  // The one end of a recording; nothing when none is active. The capture
  // must have been stopped. `dialogs` takes the error log's own messages;
  // `now` is the log's "Measurement stopped".
  Ending End(shared::Dialogs& dialogs, const QDateTime& now);

  // Samples of the stream recorded so far: in its file, waiting for it, and
  // in the block in progress.
  int64_t SamplesRecorded(int stream) const;

  BlockWriter& Writer() { return writer_; }
  const BlockWriter& Writer() const { return writer_; }
  RecordBuffers& Buffers() { return buffers_; }

 private:
  void KeepIdentity(int stream, std::span<const uint8_t> frame);

  const shared::IniSettings& settings_;
  const shared::MeasurementScaling& scaling_;
  QString& recordFileName_;
  RecordBuffers buffers_;
  BlockWriter writer_;
  bool active_ = false;
  size_t backlogBytes_ = kBacklogBytes;
  // Samples of each stream in the block in progress.
  std::array<int, shared::kStreamCount> inProgress_{};
  // Samples handed to the writer thread in full blocks.
  std::array<int64_t, shared::kStreamCount> handedOver_{};
  // Samples a stream's file holds at most in this format.
  int64_t sampleLimit_ = 0;
  RecordingControls& controls_;
  // Told to the controls: blocks written, and the end the writer asked for.
  int64_t shownBlocks_ = 0;
  bool endTold_ = false;
  bool faultTold_ = false;
  // The writer thread's call for a look at the outcomes is queued here.
  QObject gui_;
  std::atomic<bool> lookPosted_ = false;
  WriterThread thread_;
  // Each stream's pace as its samples arrive, for what is shown while the
  // recording runs (the writer's count follows the files, on its thread).
  std::array<SampleLossTracker, shared::kStreamCount> pace_;
  // The head of the last frame of each stream, for its error log.
  std::array<std::array<char, kFrameIdentityBytes>, shared::kStreamCount> identity_{};
  std::array<int, shared::kStreamCount> identityFilled_{};
};

}  // namespace kelvora::recorder
