// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/recording_runner.h"

#include <QFileInfo>
#include <QLocale>
#include <algorithm>

#include "recorder/comtrade_writer.h"
#include "recorder/error_log.h"
#include "recorder/trend_view.h"
#include "recorder/worksheet_writer.h"
#include "shared/open_file.h"
#include "shared/sample_rate.h"
#include "shared/sv_id_text.h"

namespace kelvora::recorder {

namespace {

const QString kAnalysisRunning = QStringLiteral("; please keep patient, analysis running...");

// A stream that sends nothing for longer than this is told on the tab.
constexpr int kSilenceMs = 2000;
constexpr int kSilenceWatchMs = 250;

// A full disk informs; any other failed write warns.
shared::MessageIcon FailureIcon(const FileFault& fault) {
  return fault.DiskFull() ? shared::MessageIcon::Information : shared::MessageIcon::Warning;
}

// The message of a file that took its last sample.
QString FileFullText(RecordFormat format) {
  if (format == RecordFormat::Comtrade)
    return QStringLiteral(
               "The COMTRADE file is full: its sample numbers and time stamps hold at most %1, and the "
               "next sample lies beyond.\r\n"
               "The recording has ended; every line is stored.")
        .arg(kMaxComtradeField);
  return QStringLiteral(
             "The worksheet is full: a worksheet holds %1 rows of samples.\r\n"
             "The recording has ended; every row is stored.")
      .arg(QLocale().toString(kWorksheetSampleLimit));
}

// The stream as the user set it up: its number and ID.
QString StreamName(const capture::AcquisitionCommands& acquisition, int stream) {
  return QStringLiteral("stream %1 (%2)").arg(stream + 1).arg(shared::SvIdText(acquisition.StreamId(stream)));
}

// The streams a RUN records, as the frame handler matches them.
RecordingStreams StreamsToRecord(const capture::AcquisitionCommands& acquisition) {
  RecordingStreams streams;
  streams.count = acquisition.StreamCount() == 2 ? 2 : 1;
  for (size_t k = 0; k < streams.ids.size(); ++k) streams.ids[k] = acquisition.StreamId(static_cast<int>(k));
  return streams;
}

}  // namespace

QString PlaceholderRecordName(RecordFormat format) {
  const char* extension = RecordExtension(format);
  return QStringLiteral("SV record dd.mm.yyyy hh-MM-ss") + QLatin1String(extension ? extension : ".txt") +
         QStringLiteral(" (after 'RUN')");
}

RecordingRunner::RecordingRunner(shared::IniSettings& settings, shared::MeasurementScaling& scaling,
                                 shared::Dialogs& dialogs, capture::CaptureEngine& engine,
                                 const QString& recordingDevice)
    : settings_(settings),
      dialogs_(dialogs),
      capture_(engine.control),
      frames_(engine.frames),
      now_([] { return QDateTime::currentDateTime(); }),
      session_(settings, scaling, recordFileName_, static_cast<RecordingControls&>(*this), recordingDevice) {
  silenceWatch_.SetInterval(kSilenceWatchMs);
  silenceWatch_.SetHandler([this] { WatchSilence(); });
  frames_.ConnectSampleSink(&session_);
}

RecordingRunner::~RecordingRunner() { frames_.DisconnectSampleSink(&session_); }

void RecordingRunner::ShowOn(RecorderDisplay* display) { display_ = display ? display : &noDisplay_; }

// ------------------------------------------------------------------- names

QString RecordingRunner::RecordFilePath() const { return DataFilePath(settings_.DataPath, recordFileName_); }

// The writer names the streams' files from the same record name.
QString RecordingRunner::StreamFilePath(int stream) const { return session_.Writer().StreamPath(stream); }

bool RecordingRunner::DataFolderExists() {
  if (QFileInfo(settings_.DataPath).isDir()) return true;
  capture_.Yield();
  dialogs_.ShowMessage(QStringLiteral("Attention"),
                       QStringLiteral("The given path under 'Setup' is not available!\r\n"
                                      "Please check the specified path for errors."),
                       shared::MessageIcon::Warning);
  return false;
}

// ----------------------------------------------------------------- RUN/STOP

void RecordingRunner::RunValueChanged() {
  if (capture_.ControlsBusy()) return;
  capture_.Yield();
  if (!display_->RunOn()) {
    StopSteps();
  } else if (!display_->TabShown()) {
    // The tab was left while this yielded: the RUN starts nothing.
    display_->ShowIdle();
  } else {
    RunSteps();
  }
}

void RecordingRunner::RunSteps() {
  // A block size below 1 never completes a display block, and the frame
  // handler fills the recording from those blocks.
  if (capture_.RefuseEmptyBlockSize()) {
    display_->SwitchRunOff();
    return;
  }

  capture_.PrepareRun(capture::kRecorderBufferSize);
  capture_.ResetBlockCounts();

  display_->SetDurationLook(DurationLook::Plain);
  display_->SetDurationText(QString::fromLatin1(kDurationAtStart));
  display_->SetDurationLook(DurationLook::Counting);

  // Shown again by the block writer once the first block is on disk.
  display_->SetRunButtonVisible(false);

  capture_.SetControlsBusy(true);
  display_->SetFormatsEnabled(false);
  capture_.Yield();
  display_->HideLastRecording();
  capture_.SetControlsBusy(false);
  // The yield may have left the tab or switched the button off: then no
  // recording begins.
  if (!display_->TabShown() || !display_->RunOn()) {
    capture_.SetMeasurePacketLength(false);
    display_->SetDurationLook(DurationLook::Plain);
    display_->ShowIdle();
    return;
  }

  display_->ShowFileFormat();

  // The files are made now, before any frame: a folder where they cannot be
  // made refuses the RUN instead of a recording that writes nothing.
  const QString refusal = session_.Begin(now_(), StreamsToRecord(capture_));
  ratesShown_.clear();
  display_->ShowStreamRates(ratesShown_);

  // Names only for files that were made.
  std::array<bool, shared::kStreamCount> made{};
  const bool writes = refusal.isEmpty() && RecordExtension(RecordFormatOf(settings_.FileFormat)) != nullptr;
  for (int stream = 0; stream < session_.Writer().Streams(); ++stream)
    made[static_cast<size_t>(stream)] = writes;
  ShowExistingFiles(made);

  if (!refusal.isEmpty()) {
    capture_.SetMeasurePacketLength(false);
    display_->SetDurationLook(DurationLook::Plain);
    display_->ShowIdle();
    dialogs_.ShowMessage(QStringLiteral("Attention"), refusal, shared::MessageIcon::Warning);
    return;
  }

  capture_.StartCapture(capture::CaptureMode::Recording);
  // A capture that could not start switched the button off, which ended
  // the recording; a button that is on goes on recording.
  if (!display_->RunOn()) {
    EndRecording(QString());
    return;
  }
  if (!session_.Active()) return;
  heard_ = {};
  heardAt_.fill(now_());
  silent_ = {};
  silenceWatch_.SetEnabled(true);
}

// A recording goes on through an outage (a pulled cable, a sender that
// stops): the tab says which stream is silent and since when, and the gap
// is counted once frames return.
void RecordingRunner::WatchSilence() {
  if (!session_.Active()) {
    silenceWatch_.SetEnabled(false);
    return;
  }
  const QDateTime now = now_();
  bool changed = false;
  for (int stream = 0; stream < session_.Writer().Streams(); ++stream) {
    const auto k = static_cast<size_t>(stream);
    const int64_t samples = session_.SamplesRecorded(stream);
    if (samples != heard_[k]) {
      heard_[k] = samples;
      heardAt_[k] = now;
      changed |= silent_[k];
      silent_[k] = false;
    } else if (!silent_[k] && heardAt_[k].msecsTo(now) >= kSilenceMs) {
      silent_[k] = true;
      changed = true;
    }
  }
  if (changed) display_->ShowSilence(SilenceText());
  WatchRates();
}

void RecordingRunner::WatchRates() {
  std::array<double, shared::kStreamCount> perSecond{};
  for (int stream = 0; stream < session_.Writer().Streams(); ++stream)
    if (session_.SamplesRecorded(stream) > 0)
      perSecond[static_cast<size_t>(stream)] = session_.StreamSamplesPerSecond(stream);
  const QString text = RateText(perSecond);
  if (text == ratesShown_) return;
  ratesShown_ = text;
  display_->ShowStreamRates(text);
}

QString RecordingRunner::RateText(const std::array<double, shared::kStreamCount>& perSecond) const {
  QStringList lines;
  const double set = session_.SetSamplesPerSecond();
  for (size_t k = 0; k < perSecond.size(); ++k) {
    if (perSecond[k] <= 0 || perSecond[k] == set) continue;
    QString name = StreamName(capture_, static_cast<int>(k));
    name[0] = name[0].toUpper();
    lines << QStringLiteral(
                 "%1 sends %2, the Base frequency under 'Setup' gives %3: its time and lost samples are "
                 "counted at its own rate.")
                 .arg(name, shared::StreamRateText(perSecond[k]), shared::StreamRateText(set));
  }
  return lines.join(QLatin1Char('\n'));
}

void RecordingRunner::ShowExistingFiles(const std::array<bool, shared::kStreamCount>& exist) {
  const RecordFormat format = RecordFormatOf(settings_.FileFormat);
  if (std::none_of(exist.begin(), exist.end(), [](bool made) { return made; })) NamePlaceholder(format);
  const QString placeholder = PlaceholderRecordName(format);
  const auto streams = static_cast<int16_t>(session_.Writer().Streams());
  auto path = [&](int stream) {
    return exist[static_cast<size_t>(stream)]
               ? StreamFilePath(stream)
               : DataFilePath(settings_.DataPath, StreamFileName(stream, streams, placeholder));
  };
  display_->ShowFileNames(path(0), path(1));
}

QString RecordingRunner::SilenceText() const {
  QStringList lines;
  for (int stream = 0; stream < session_.Writer().Streams(); ++stream) {
    const auto k = static_cast<size_t>(stream);
    if (!silent_[k]) continue;
    lines << QStringLiteral("No frames of %1 since %2: the recording goes on and counts the gap.")
                 .arg(StreamName(capture_, stream), heardAt_[k].toString(QStringLiteral("HH:mm:ss")));
  }
  return lines.join(QLatin1Char('\n'));
}

void RecordingRunner::StopSteps() {
  if (session_.Active())
    Finish(QString(), shared::MessageIcon::None, true);
  else
    display_->ShowIdle();
}

// ------------------------------------------------------------------- ending

void RecordingRunner::EndRecording(const QString& message) {
  Finish(message, shared::MessageIcon::Warning, false);
}

void RecordingRunner::Finish(const QString& message, shared::MessageIcon icon, bool showRecording) {
  if (!session_.Active() || ending_) return;
  ending_ = true;
  // A stop that fails leaves the capture as it is; the files are finished
  // all the same, so that what was recorded stays readable.
  (void)capture_.StopCapture();
  capture_.LeaveMode(capture::CaptureMode::Recording);
  capture_.timers().watchdog.SetEnabled(false);
  silenceWatch_.SetEnabled(false);
  silent_ = {};
  display_->ShowSilence(QString());

  // The samples recorded, the block in progress included.
  display_->SetDurationLook(DurationLook::Analysing);
  display_->SetDurationText(shared::RecordDurationCaptionAt(static_cast<double>(session_.SamplesRecorded(0)),
                                                            session_.StreamSamplesPerSecond(0)) +
                            kAnalysisRunning);
  capture_.Yield();
  // A second termination signal during the yield has completed the files
  // and said what there was to say; the program is on its way out.
  if (!session_.Active()) {
    ending_ = false;
    return;
  }

  const RecordingSession::Ending ending = session_.End(dialogs_, QDateTime::currentDateTime());

  // What the file really holds: a full worksheet took fewer.
  display_->SetDurationLook(DurationLook::Plain);
  display_->SetDurationText(
      shared::RecordDurationCaptionAt(static_cast<double>(ending.samples[0]), ending.samplesPerSecond[0]));
  std::array<bool, shared::kStreamCount> kept{};
  for (size_t k = 0; k < kept.size(); ++k) kept[k] = ending.samples[k] > 0;
  ratesShown_ = RateText(KeptRates(ending));
  display_->ShowStreamRates(ratesShown_);

  const bool recorded = ending.samples[0] > 0;
  if (RecordFormatOf(settings_.FileFormat) == RecordFormat::Txt && recorded) display_->ShowLogButton();
  // A full disk leaves whole files behind; any other fault at the end (the
  // file or its folder gone, a link put in its place) leaves nothing that
  // may be shown under the recording's name.
  const bool whole = !ending.fault || ending.fault.DiskFull();
  if (showRecording && recorded && whole)
    display_->ShowRecording(RecordingPlace::Of(settings_, capture_, recordFileName_));
  // A stream that received nothing has had its files taken away again.
  ShowExistingFiles(kept);

  display_->ShowIdle();
  ending_ = false;

  // The messages come once every file is complete.
  if (pendingFault_) {
    ShowWriteFailure(pendingFault_);
    pendingFault_ = {};
  }
  TellEnding(ending);
  if (!message.isEmpty()) dialogs_.ShowMessage(QStringLiteral("Attention"), message, icon);
}

std::array<double, shared::kStreamCount> RecordingRunner::KeptRates(const RecordingSession::Ending& ending) {
  std::array<double, shared::kStreamCount> perSecond{};
  for (size_t k = 0; k < perSecond.size(); ++k)
    if (ending.samples[k] > 0) perSecond[k] = ending.samplesPerSecond[k];
  return perSecond;
}

void RecordingRunner::TellEnding(const RecordingSession::Ending& ending) {
  if (ending.fault) ShowWriteFailure(ending.fault);
  if (ending.fileFull)
    dialogs_.ShowMessage(QStringLiteral("Attention"), FileFullText(RecordFormatOf(settings_.FileFormat)),
                         shared::MessageIcon::Information);
  const QString losses = LossText(ending);
  const QString rates = RateText(KeptRates(ending));
  if (losses.isEmpty() && rates.isEmpty()) return;
  QStringList parts;
  if (!rates.isEmpty()) parts << QString(rates).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  if (!losses.isEmpty()) parts << losses;
  dialogs_.ShowMessage(QStringLiteral("Attention"), parts.join(QStringLiteral("\r\n\r\n")),
                       losses.isEmpty() ? shared::MessageIcon::Information : shared::MessageIcon::Warning);
}

void RecordingRunner::CompleteBeforeExit() {
  if (!session_.Active()) return;
  if (!ending_) {
    EndRecording(QString());
    return;
  }
  // An end in progress has stopped the capture and waits in its yield; it
  // would complete the files only once control came back to it.
  TellEnding(session_.End(dialogs_, QDateTime::currentDateTime()));
}

QString RecordingRunner::LossText(const RecordingSession::Ending& ending) const {
  QStringList lines;
  for (size_t k = 0; k < ending.samples.size(); ++k) {
    if (ending.samples[k] == 0) continue;
    const QString name = StreamName(capture_, static_cast<int>(k));
    if (!ending.countable[k]) {
      lines << QStringLiteral(
                   "- %1: its sample counter runs beyond the turn it showed at %2. Lost samples cannot be "
                   "counted.")
                   .arg(name, shared::StreamRateText(ending.samplesPerSecond[k]));
    } else if (ending.lost[k] > 0) {
      lines << QStringLiteral("- %1: %2 samples lost, %3 recorded")
                   .arg(name, QString::number(ending.lost[k]), QString::number(ending.samples[k]));
    }
  }
  if (lines.isEmpty()) return {};
  return QStringLiteral("Samples were lost during the recording:\r\n") + lines.join(QStringLiteral("\r\n"));
}

void RecordingRunner::ShowWriteFailure(const FileFault& fault) {
  dialogs_.ShowMessage(DiskFullTitle(), WriteFailureText(fault), FailureIcon(fault));
}

// ---------------------------------------------------- opening what was recorded

void RecordingRunner::OpenErrorLog() {
  shared::OpenFileOrSayWhere(dialogs_, ErrorLogPath(settings_.DataPath, session_.Writer().StreamFile(0)),
                             QStringLiteral("It was not possible to open the error log for viewing!"));
}

void RecordingRunner::OpenTextRecording() {
  if (!recordFileName_.endsWith(QLatin1String(".txt"))) return;
  shared::OpenFileOrSayWhere(dialogs_, StreamFilePath(0),
                             QStringLiteral("It was not possible to open the recording for viewing!"));
}

// ------------------------------------------------------ RecordingControls

void RecordingRunner::ShowRunStopButton() { display_->SetRunButtonVisible(true); }

void RecordingRunner::EndAtLastRow() { Finish(QString(), shared::MessageIcon::None, true); }

void RecordingRunner::EndAfterWriteError(const FileFault& fault) {
  if (ending_) {
    // A frame that came in while the recording was ending (the capture
    // yields as it stops) failed to write: the end in progress says so.
    pendingFault_ = fault;
    return;
  }
  Finish(WriteFailureText(fault), FailureIcon(fault), false);
}

}  // namespace kelvora::recorder
