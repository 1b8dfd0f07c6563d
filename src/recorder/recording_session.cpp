// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/recording_session.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "recorder/record_files.h"
#include "shared/date_text.h"

namespace kelvora::recorder {

namespace {

// A recording name has a resolution of one second; so many later seconds
// are tried while another recording holds the names.
constexpr int kLaterSeconds = 3600;

QString RefusalText(const FileFault& fault) {
  return QStringLiteral("The files of the recording cannot be created.\r\n\r\n") + fault.Text() +
         QStringLiteral("\r\n\r\nPlease check the data path under 'Setup'.");
}

}  // namespace

RecordingSession::RecordingSession(const shared::IniSettings& settings, const shared::MeasurementScaling& scaling,
                                   QString& RecordFileName, RecordingControls& controls,
                                   QString recordingDevice)
    : settings_(settings),
      recordFileName_(RecordFileName),
      writer_(buffers_, settings, scaling, RecordFileName, controls, std::move(recordingDevice)) {}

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
  identityFilled_ = {};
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
  StoreRecordSample(buffers_, sample);
  if (sample.index >= 0 && sample.index < kRecordBlockSize)
    inProgress_[static_cast<size_t>(sample.stream)] = sample.index + 1;
  // The log names the stream's sender: a frame of each record block tells
  // it as well as every frame would.
  if (sample.index == 0 || identityFilled_[static_cast<size_t>(sample.stream)] == 0)
    KeepIdentity(sample.stream, sample.frame);
}

void RecordingSession::BlockFull(int stream) {
  if (stream < 0 || stream >= static_cast<int>(buffers_.size())) return;
  inProgress_[static_cast<size_t>(stream)] = 0;
  writer_.WriteRecordBlock(stream);
}

int64_t RecordingSession::SamplesRecorded(int stream) const {
  return writer_.SamplesWritten(stream) + (active_ ? inProgress_[static_cast<size_t>(stream)] : 0);
}

RecordingSession::Ending RecordingSession::End(shared::Dialogs& dialogs, const QDateTime& now) {
  Ending ending;
  if (!active_) return ending;
  active_ = false;

  auto keep = [&ending](const FileFault& fault) {
    if (fault && !ending.fault) ending.fault = fault;
  };
  const int streams = writer_.Streams();
  // What a write error already ended is not tried again; it has its message.
  const bool faultBefore = static_cast<bool>(writer_.Fault());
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
    if (ending.samples[s] == 0) writer_.RemoveFiles(stream);
  }
  ending.worksheetFull = writer_.LastRowReached();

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
