// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/recording_runner.h"

#include <QFileInfo>

#include "recorder/error_log.h"
#include "recorder/trend_view.h"
#include "shared/open_file.h"
#include "shared/sample_rate.h"

namespace kelvora::recorder {

namespace {

const QString kAnalysisRunning = QStringLiteral("; please keep patient, analysis running...");

// A full disk informs; any other failed write warns.
shared::MessageIcon FailureIcon(const FileFault& fault) {
  return fault.DiskFull() ? shared::MessageIcon::Information : shared::MessageIcon::Warning;
}

}  // namespace

QString PlaceholderRecordName(RecordFormat format) {
  const char* extension = RecordExtension(format);
  return QStringLiteral("SV record dd.mm.yyyy hh-MM-ss") + QLatin1String(extension ? extension : ".txt") +
         QStringLiteral(" (after 'RUN')");
}

RecordingRunner::RecordingRunner(shared::AcquisitionState& state, shared::IniSettings& settings,
                                 shared::MeasurementScaling& scaling, shared::Dialogs& dialogs,
                                 capture::CaptureControl& capture, RecorderDisplay& display,
                                 const QString& recordingDevice)
    : state_(state),
      settings_(settings),
      dialogs_(dialogs),
      capture_(capture),
      display_(display),
      now_([] { return QDateTime::currentDateTime(); }),
      session_(state, settings, scaling, recordFileName_, static_cast<RecordingControls&>(*this),
               recordingDevice) {}

RecordingRunner::~RecordingRunner() = default;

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
  if (state_.modes.ControlsBusy) return;
  capture_.Yield();
  if (!display_.RunOn()) {
    StopSteps();
  } else if (!display_.TabShown()) {
    // The tab was left while this yielded: the RUN starts nothing.
    display_.ShowIdle();
  } else {
    RunSteps();
  }
}

void RecordingRunner::RunSteps() {
  // A block size below 1 never completes a display block, and the frame
  // handler fills the recording from those blocks.
  if (capture_.RefuseEmptyBlockSize()) {
    display_.SwitchRunOff();
    return;
  }

  state_.modes.MeasurePacketLength = true;
  capture_.InitNetworkAdapter(capture::kRecorderBufferSize);
  state_.ResetBlockCounts();

  display_.SetDurationLook(DurationLook::Plain);
  display_.SetDurationText(QString::fromLatin1(kDurationAtStart));
  display_.SetDurationLook(DurationLook::Counting);

  // Shown again by the block writer once the first block is on disk.
  display_.SetRunButtonVisible(false);

  state_.modes.ControlsBusy = true;
  display_.SetFormatsEnabled(false);
  capture_.Yield();
  display_.HideLastRecording();
  state_.modes.ControlsBusy = false;
  // The yield may have left the tab or switched the button off: then no
  // recording begins.
  if (!display_.TabShown() || !display_.RunOn()) {
    state_.modes.MeasurePacketLength = false;
    display_.SetDurationLook(DurationLook::Plain);
    display_.ShowIdle();
    return;
  }

  display_.ShowFileFormat();

  // The files are made now, before any frame: a folder where they cannot be
  // made refuses the RUN instead of a recording that writes nothing.
  const QString refusal = session_.Begin(now_());

  display_.ShowFileNames(StreamFilePath(0), StreamFilePath(1));

  if (!refusal.isEmpty()) {
    state_.modes.MeasurePacketLength = false;
    display_.SetDurationLook(DurationLook::Plain);
    display_.ShowIdle();
    dialogs_.ShowMessage(QStringLiteral("Attention"), refusal, shared::MessageIcon::Warning);
    return;
  }

  capture_.StartCapture(capture::CaptureMode::Recording);
  // A capture that could not start switched the button off, which ended
  // the recording; a button that is on goes on recording.
  if (!display_.RunOn()) EndRecording(QString());
}

void RecordingRunner::StopSteps() {
  if (session_.Active())
    Finish(QString(), shared::MessageIcon::None, true);
  else
    display_.ShowIdle();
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
  state_.modes.LookingForRecording = false;
  capture_.timers().watchdog.SetEnabled(false);

  // The samples really recorded, the block in progress included.
  const QString duration =
      shared::RecordDurationCaption(static_cast<double>(session_.SamplesRecorded(0)), settings_.Frequency);
  display_.SetDurationLook(DurationLook::Analysing);
  display_.SetDurationText(duration + kAnalysisRunning);
  capture_.Yield();

  const RecordingSession::Ending ending = session_.End(dialogs_, QDateTime::currentDateTime());

  display_.SetDurationLook(DurationLook::Plain);
  display_.SetDurationText(duration);

  const bool recorded = ending.samples[0] > 0;
  if (RecordFormatOf(settings_.FileFormat) == RecordFormat::Txt && recorded) display_.ShowLogButton();
  if (showRecording && recorded)
    display_.ShowRecording(RecordingPlace::Of(settings_, state_, recordFileName_));

  display_.ShowIdle();
  ending_ = false;

  // The messages come once every file is complete.
  if (pendingFault_) {
    ShowWriteFailure(pendingFault_);
    pendingFault_ = {};
  }
  if (ending.fault) ShowWriteFailure(ending.fault);
  if (!message.isEmpty()) dialogs_.ShowMessage(QStringLiteral("Attention"), message, icon);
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

void RecordingRunner::ShowRunStopButton() { display_.SetRunButtonVisible(true); }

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
