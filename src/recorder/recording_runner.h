// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The recording, without widgets of its own, owned beside the capture
// engine: the RUN and STOP steps, the end every path takes (STOP, a tab
// change, Exit, "&End", a write error, a full worksheet, a lost adapter),
// the messages of failed writes, and the names of the files a recording
// claims. It owns the recording session, which the engine's frame handler
// hands every sample to and which writes the files, and answers the block
// writer's calls (RecordingControls).
//
// What it shows goes through RecorderDisplay, which the Recorder tab
// implements and attaches (ShowOn): the runner decides when, the tab knows
// the controls. Without a display it shows nothing and no RUN begins.

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "capture/capture_control.h"
#include "capture/capture_engine.h"
#include "capture/capture_timer.h"
#include "recorder/block_writer.h"
#include "recorder/record_files.h"
#include "recorder/recording_session.h"
#include "shared/dialogs.h"
#include "shared/ini_settings.h"
#include "shared/sample_data.h"

namespace kelvora::recorder {

struct RecordingPlace;

// The three names a recording carries before its RUN.
QString PlaceholderRecordName(RecordFormat format);

// The duration counter Label10(3) before a recording's first block.
inline constexpr char kDurationAtStart[] = "0s / 0 samples";

// How the duration counter Label10(3) looks.
enum class DurationLook {
  Plain,      // black, regular: between recordings
  Counting,   // light red, bold: while a recording runs
  Analysing,  // black, as bold as it was: while a recording ends
};

// What the runner asks of the Recorder tab.
class RecorderDisplay {
 public:
  virtual ~RecorderDisplay() = default;

  // The tab is the one shown: entered and not left since.
  virtual bool TabShown() const = 0;
  // CWButton3 stands at RUN (on) or STOP.
  virtual bool RunOn() const = 0;
  // CWButton3 to STOP without running its handler.
  virtual void SwitchRunOff() = 0;
  virtual void SetRunButtonVisible(bool visible) = 0;
  // The tab as it is between recordings: RUN off, enabled and shown, the
  // format options usable.
  virtual void ShowIdle() = 0;
  virtual void SetFormatsEnabled(bool enabled) = 0;
  // Selects the format option of FileFormat.
  virtual void ShowFileFormat() = 0;
  // Label10(1) and Label10(4): the files of stream 1 and 2, with folder.
  virtual void ShowFileNames(const QString& first, const QString& second) = 0;
  virtual void SetDurationLook(DurationLook look) = 0;
  virtual void SetDurationText(const QString& text) = 0;
  // The log button and the trend graph, which show the last recording.
  virtual void HideLastRecording() = 0;
  virtual void ShowLogButton() = 0;
  // A text recording's trend, or the worksheet opened.
  virtual void ShowRecording(const RecordingPlace& place) = 0;
  // Which recorded stream has been silent since when; empty: none.
  virtual void ShowSilence(const QString& text) = 0;
  // Which recorded stream sends at another rate than the Base frequency
  // gives; empty: none. It stays until the next RUN.
  virtual void ShowStreamRates(const QString& text) = 0;
};

class RecordingRunner : private RecordingControls {
 public:
  // `engine` starts and stops the recording's capture (and yields to the
  // event loop); its frame handler hands the samples to the runner's session
  // from construction on. `recordingDevice` names this program in COMTRADE
  // headers ("Kelvora 2.3.5"). All references must outlive the runner.
  RecordingRunner(shared::IniSettings& settings, shared::MeasurementScaling& scaling,
                  shared::Dialogs& dialogs, capture::CaptureEngine& engine, const QString& recordingDevice);
  ~RecordingRunner() override;
  RecordingRunner(const RecordingRunner&) = delete;
  RecordingRunner& operator=(const RecordingRunner&) = delete;

  // The page that shows the recording; null: none. It must stay until it is
  // detached again.
  void ShowOn(RecorderDisplay* display);

  // CWButton3 changed, by the user or by code: RUN or STOP.
  void RunValueChanged();

  // Ends the recording in progress the one way every recording ends: the
  // capture stops, the block in progress is written, every file completed,
  // a text recording's error log written, and RUN shown again. A `message`
  // that is not empty is shown to the user once the files are complete.
  // Nothing happens while no recording runs.
  void EndRecording(const QString& message);
  bool IsRecording() const { return session_.Active(); }
  // The program ends at once: the files of a recording that still runs, or
  // whose end waits where it yields, are completed now. The messages an end
  // would show go to the dialogs as ever, which are told beforehand not to
  // wait for anyone.
  void CompleteBeforeExit();

  // --- names ---
  // The name of the current or last recording without folder, the
  // placeholder shown before a RUN, or empty.
  const QString& RecordFileName() const { return recordFileName_; }
  void ForgetRecordFileName() { recordFileName_.clear(); }
  // Names the next recording by its placeholder in `format`.
  void NamePlaceholder(RecordFormat format) { recordFileName_ = PlaceholderRecordName(format); }
  // RecordFileName, and the file stream 0 or 1 records into, with folder.
  QString RecordFilePath() const;
  QString StreamFilePath(int stream) const;
  // True when the data folder exists; else the "Attention" message has been
  // shown.
  bool DataFolderExists();

  // --- opening what was recorded ---
  void OpenErrorLog();
  // Only a text recording opens.
  void OpenTextRecording();

  // The clock the recording names are stamped from (the system clock unless
  // a test sets another).
  void SetClock(std::function<QDateTime()> now) { now_ = std::move(now); }

  BlockWriter& Writer() { return session_.Writer(); }
  RecordingSession& Session() { return session_; }
  // What the Recorder page sets and reads of the acquisition.
  capture::AcquisitionCommands& Acquisition() { return capture_; }
  // The timer that looks for silent streams while recording.
  capture::CaptureTimer& SilenceWatch() { return silenceWatch_; }

 private:
  void RunSteps();
  void StopSteps();
  // The end of every path: `showRecording` shows a text recording's trend or
  // opens the worksheet, as STOP does; `message` follows the files.
  void Finish(const QString& message, shared::MessageIcon icon, bool showRecording);
  // The message of a failed write.
  void ShowWriteFailure(const FileFault& fault);
  // The silence watch's step, and the notice of the streams found silent.
  void WatchSilence();
  QString SilenceText() const;
  // The streams that send at another rate than the set one (`perSecond`
  // each; 0 where nothing was recorded) and the samples each stream lost,
  // for the end of a recording; empty when all is as set.
  QString RateText(const std::array<double, shared::kStreamCount>& perSecond) const;
  QString LossText(const RecordingSession::Ending& ending) const;
  // The rates of the streams that kept samples; 0 for the others.
  static std::array<double, shared::kStreamCount> KeptRates(const RecordingSession::Ending& ending);
  // What an ended recording says once its files are complete: a fault, a
  // full file, the streams' rates and their losses.
  void TellEnding(const RecordingSession::Ending& ending);
  // The rates the recording's streams have shown so far, on the tab.
  void WatchRates();
  // The files of the recording as far as they exist, or the placeholder
  // names of those that do not.
  void ShowExistingFiles(const std::array<bool, shared::kStreamCount>& exist);

  // RecordingControls, for the block writer.
  void ShowRunStopButton() override;
  void EndAtLastRow() override;
  void EndAfterWriteError(const FileFault& fault) override;
  void EndWithMessage(const QString& message) override { EndRecording(message); }

  shared::IniSettings& settings_;
  shared::Dialogs& dialogs_;
  // Shows nothing, and answers that no page is there to start a RUN.
  class NoDisplay : public RecorderDisplay {
    bool TabShown() const override { return false; }
    bool RunOn() const override { return false; }
    void SwitchRunOff() override {}
    void SetRunButtonVisible(bool) override {}
    void ShowIdle() override {}
    void SetFormatsEnabled(bool) override {}
    void ShowFileFormat() override {}
    void ShowFileNames(const QString&, const QString&) override {}
    void SetDurationLook(DurationLook) override {}
    void SetDurationText(const QString&) override {}
    void HideLastRecording() override {}
    void ShowLogButton() override {}
    void ShowRecording(const RecordingPlace&) override {}
    void ShowSilence(const QString&) override {}
    void ShowStreamRates(const QString&) override {}
  };

  capture::CaptureControl& capture_;
  capture::FrameHandler& frames_;
  NoDisplay noDisplay_;
  RecorderDisplay* display_ = &noDisplay_;
  std::function<QDateTime()> now_;

  QString recordFileName_;
  RecordingSession session_;
  bool ending_ = false;
  // A write that failed while a recording was ending, told after its files.
  FileFault pendingFault_;

  // While recording: the samples of each stream at the last look, when
  // they last changed, and whether the stream is told as silent.
  capture::CaptureTimer silenceWatch_{QStringLiteral("SilenceWatch")};
  std::array<int64_t, shared::kStreamCount> heard_{};
  std::array<QDateTime, shared::kStreamCount> heardAt_;
  std::array<bool, shared::kStreamCount> silent_{};
  QString ratesShown_;
};

}  // namespace kelvora::recorder
