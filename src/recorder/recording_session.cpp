// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/recording_session.h"

#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "recorder/record_files.h"
#include "shared/channel_values.h"
#include "shared/date_text.h"
#include "shared/sample_rate.h"

namespace kelvora::recorder {

namespace {

// A recording name has a resolution of one second; so many later seconds
// are tried while another recording holds the names.
constexpr int kLaterSeconds = 3600;

QString RefusalText(const FileFault& fault) {
  return QStringLiteral("The files of the recording cannot be created.\r\n\r\n") + fault.Text() +
         QStringLiteral("\r\n\r\nPlease check the data path under 'Setup'.");
}

// Spare blocks made with the session: one per stream in the pool, so that a
// disk that keeps up never makes the frame path wait for a new block.
constexpr size_t kSpareBlocks = 2 * shared::kStreamCount;

}  // namespace

QString BacklogFullText(size_t backlogBytes) {
  return QStringLiteral(
             "The disk has not taken the recorded samples for so long that they fill the %1 MB of memory "
             "they may wait in.\r\n"
             "Recording ist stopped. Every sample received until now is written to the files.")
      .arg(QLocale().toString(static_cast<double>(backlogBytes) / (1 << 20), 'g', 3));
}

RecordingSession::RecordingSession(const shared::IniSettings& settings,
                                   const shared::MeasurementScaling& scaling, QString& RecordFileName,
                                   RecordingControls& controls, QString recordingDevice)
    : settings_(settings),
      scaling_(scaling),
      recordFileName_(RecordFileName),
      writer_(buffers_, settings, scaling, RecordFileName, controls, std::move(recordingDevice)),
      controls_(controls),
      thread_(
          writer_,
          [this] {
            // One look at a time is enough: it takes every outcome there is.
            if (lookPosted_.exchange(true)) return;
            QMetaObject::invokeMethod(
                &gui_,
                [this] {
                  lookPosted_ = false;
                  Deliver();
                },
                Qt::QueuedConnection);
          },
          kSpareBlocks) {}

RecordingSession::~RecordingSession() = default;

QString RecordingSession::Begin(const QDateTime& now, const RecordingStreams& streams) {
  if (const char* extension = RecordExtension(RecordFormatOf(settings_.FileFormat))) {
    // The files are made here, each only where none exists: a recording
    // that starts in the same second as another (in this program or
    // another instance) takes the next free second instead of sharing them.
    FileFault fault;
    for (int later = 0; later < kLaterSeconds; ++later) {
      recordFileName_ =
          QStringLiteral("SV record ") + shared::RecordStamp(now.addSecs(later)) + QLatin1String(extension);
      fault = writer_.Claim(streams);
      if (!fault || fault.error != EEXIST) break;
    }
    if (fault) return RefusalText(fault);
  } else {
    // A format the recorder does not know writes nothing.
    writer_.Claim(streams);
  }
  // Nothing of an earlier recording may count as this one's.
  inProgress_ = {};
  handedOver_ = {};
  const RecordFormatEntry* format = FindRecordFormat(RecordFormatOf(settings_.FileFormat));
  sampleLimit_ = format ? format->sampleLimit : kNoSampleLimit;
  shownBlocks_ = 0;
  endTold_ = faultTold_ = false;
  identityFilled_ = {};
  for (SampleLossTracker& pace : pace_) pace.Reset(SetSamplesPerSecond());
  thread_.Start(backlogBytes_);
  active_ = true;
  return {};
}

void RecordingSession::KeepIdentity(int stream, std::span<const uint8_t> frame) {
  const size_t filled = std::min(frame.size(), static_cast<size_t>(kFrameIdentityBytes));
  std::memcpy(identity_[static_cast<size_t>(stream)].data(), frame.data(), filled);
  identityFilled_[static_cast<size_t>(stream)] = static_cast<int>(filled);
}

void RecordingSession::StoreSample(const capture::StreamSample& sample) {
  if (sample.stream < 0 || sample.stream >= static_cast<int>(buffers_.size())) return;
  if (sample.index < 0 || sample.index >= kRecordBlockSize) return;
  StoreRecordSample(buffers_, sample);
  // Samples come in A and kV; stream 1 is recorded in the units chosen on
  // the Setup tab, the other stream in A and kV. Value times factor, as the
  // views compute it too.
  if (sample.stream == shared::kShownStream) {
    shared::SampleRow& row = buffers_[shared::kShownStream].Rec[static_cast<size_t>(sample.index)];
    const shared::UnitFactors units = shared::ChosenUnits(scaling_);
    for (size_t c = 0; c < row.size(); ++c) row[c] *= units.For(static_cast<int>(c));
  }
  inProgress_[static_cast<size_t>(sample.stream)] = sample.index + 1;
  pace_[static_cast<size_t>(sample.stream)].Add(sample.smpCnt, sample.captureTimeUs);
  // The log names the stream's sender: a frame of each record block tells
  // it as well as every frame would.
  if (sample.index == 0 || identityFilled_[static_cast<size_t>(sample.stream)] == 0)
    KeepIdentity(sample.stream, sample.frame);
}

void RecordingSession::BlockFull(int stream) {
  if (stream < 0 || stream >= static_cast<int>(buffers_.size())) return;
  const auto s = static_cast<size_t>(stream);
  if (!active_ || !thread_.Running()) {
    inProgress_[s] = 0;
    writer_.WriteRecordBlock(stream);
    return;
  }
  if (!thread_.HandOver(stream, buffers_[s])) {
    // The disk has not answered for so long that no more may wait: the
    // block stays as the one in progress, which the end writes, and no
    // sample is lost unsaid.
    inProgress_[s] = kRecordBlockSize;
    if (!endTold_) {
      endTold_ = true;
      controls_.EndWithMessage(BacklogFullText(backlogBytes_));
    }
    return;
  }
  inProgress_[s] = 0;
  handedOver_[s] += kRecordBlockSize;
  // A file that takes no further sample ends the recording with this block,
  // as the writer would find it: at the same sample of every stream.
  if (handedOver_[s] >= sampleLimit_) Settle();
}

double RecordingSession::StreamSamplesPerSecond(int stream) const {
  if (stream < 0 || stream >= static_cast<int>(pace_.size())) return 0.0;
  return pace_[static_cast<size_t>(stream)].SamplesPerSecond();
}

double RecordingSession::SetSamplesPerSecond() const { return shared::SamplesPerSecond(settings_.Frequency); }

void RecordingSession::Deliver() {
  if (!active_) return;
  const WriterThread::Outcomes outcomes = thread_.Take();
  while (shownBlocks_ < outcomes.written) {
    ++shownBlocks_;
    controls_.ShowRunStopButton();
    if (!active_ || endTold_) return;
  }
  if (endTold_) return;
  if (outcomes.fault) {
    endTold_ = faultTold_ = true;
    controls_.EndAfterWriteError(outcomes.fault);
  } else if (outcomes.full) {
    endTold_ = true;
    controls_.EndAtLastRow();
  }
}

void RecordingSession::Settle() {
  thread_.Drain();
  Deliver();
}

int64_t RecordingSession::SamplesRecorded(int stream) const {
  const auto s = static_cast<size_t>(stream);
  if (!active_) return writer_.SamplesWritten(stream);
  return std::min(handedOver_[s], sampleLimit_) + inProgress_[s];
}

RecordingSession::Ending RecordingSession::End(shared::Dialogs& dialogs, const QDateTime& now) {
  Ending ending;
  if (!active_) return ending;
  active_ = false;

  auto keep = [&ending](const FileFault& fault) {
    if (fault && !ending.fault) ending.fault = fault;
  };
  // Every block handed over reaches its file first; the writer is this
  // thread's again.
  thread_.Stop();
  const int streams = writer_.Streams();
  // What a write error already ended is not tried again; it has its message
  // once it has been told. One the writer found since is told with the end.
  const bool faultBefore = faultTold_;
  if (!faultBefore) keep(writer_.Fault());
  for (int stream = 0; stream < streams; ++stream)
    keep(writer_.WriteBlockInProgress(stream, inProgress_[static_cast<size_t>(stream)]));
  inProgress_ = {};
  keep(writer_.Complete());
  keep(writer_.CloseFiles());

  for (int stream = 0; stream < streams; ++stream) {
    const auto s = static_cast<size_t>(stream);
    ending.samples[s] = writer_.SamplesWritten(stream);
    ending.lost[s] = writer_.Losses(stream).Lost();
    ending.countable[s] = writer_.Losses(stream).Countable();
    ending.samplesPerSecond[s] = writer_.Losses(stream).SamplesPerSecond();
    if (ending.samples[s] == 0) writer_.RemoveFiles(stream);
  }
  ending.fileFull = writer_.LastRowReached();

  // The formats that keep an error log beside the file (text) write it now.
  for (int stream = 0; stream < streams; ++stream) {
    const auto s = static_cast<size_t>(stream);
    RecordFile* log = writer_.ErrorLog(stream);
    if (!log || ending.samples[s] == 0) continue;
    ErrorLogInput input;
    input.DataPath = settings_.DataPath;
    input.RecordingName = writer_.StreamFile(stream);
    input.Frequency = settings_.Frequency;
    input.Filterstring = settings_.Filterstring;
    // The IDs as the frame handler matched them: with the second ID shown,
    // the slots hold the two Setup boxes the other way round.
    for (size_t k = 0; k < input.FilterContentString.size(); ++k)
      input.FilterContentString[k] = QString::fromLatin1(writer_.RecordedStreams().ids[k]);
    input.FrameHead = QByteArray(identity_[s].data(), identityFilled_[s]);
    input.Now = now;
    input.count = writer_.Losses(stream).Count();
    input.countable = writer_.Losses(stream).Countable();
    if (writer_.Losses(stream).RateDiffers()) input.samplesPerSecond = ending.samplesPerSecond[s];
    FileFault fault;
    if (WriteErrorLog(input, *log, dialogs, &fault) != ErrorLogResult::Written) {
      // The room set aside for a log that is not written goes again.
      log->Remove();
      keep(fault);
    }
    if (const int error = log->Close(); error != 0) keep({log->Path(), error});
  }
  // A fault that ended the recording already has its message. A disk that
  // was full, or a folder that has gone, takes the other files with it:
  // saying so again tells the user nothing new.
  const FileFault& told = writer_.Fault();
  if (faultBefore && ((ending.fault.DiskFull() && told.DiskFull()) || ending.fault.error == told.error))
    ending.fault = {};
  return ending;
}

}  // namespace kelvora::recorder
