// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Recorder tab: records one or two sampled-values streams to files in
// blocks of 4000 samples. The user picks the file format, switches the
// RUN/STOP toggle to RUN to start a continuous recording and back to STOP to
// end it, reads the target file names and a running duration counter, and
// after a text recording opens its error log or sees its trend.
//
// The tab owns its widgets but not their parent: the main window passes the
// widget the controls live on (the tab strip only shows and hides controls).
// Every control stands at its design rectangle and carries its design name as
// objectName ("CWButton3", "Label10(3)", "Option2(0)", "Option1(2)",
// "Text3(8)", "CWGraph2", ...), so tests and the window can find it.
//
// The tab also owns the recording session (recording_session.h), which
// writes the files and is the one way a recording ends, and the trend view.
// The main window wires it up:
//  - the frame handler's recorder calls (StoreRecordSample,
//    WriteRecordBlock, the duration caption) are
//    forwarded to the functions of the same names below;
//  - the capture engine's RUN-button operations for the Recorder reach
//    RunButton();
//  - start-up calls InitControls() where the window hides its controls and
//    selects the first trigger option, and ApplySettings() where it fills
//    the Recorder boxes;
//  - every path that leaves a recording (a tab change, Exit, closing the
//    window, "&End", a lost adapter) calls EndRecording() first;
//  - the tab switch calls ResetForTabChange() for every tab and EnterTab()
//    when the Recorder tab is selected.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "capture/capture_control.h"
#include "recorder/block_writer.h"
#include "recorder/record_buffers.h"
#include "recorder/recording_session.h"
#include "shared/acquisition_state.h"
#include "shared/dialogs.h"
#include "shared/ini_settings.h"

class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace kelvora::views {
class Graph;
class ToggleButton;
}  // namespace kelvora::views

namespace kelvora::recorder {

class TrendView;

// The three names a recording carries before its RUN.
QString PlaceholderRecordName(RecordFormat format);

class RecorderTab : public QObject, private RecordingControls {
  Q_OBJECT

 public:
  // `capture` starts and stops the recording's capture (and yields to the
  // event loop); `saveSettings` saves every setting (a format option changes
  // FileFormat); `recordingDevice` names this program in COMTRADE headers
  // ("Kelvora 2.3.5"). All references must outlive the tab.
  RecorderTab(QWidget* parent, shared::AcquisitionState& state, shared::IniSettings& settings,
              shared::MeasurementScaling& scaling, shared::Dialogs& dialogs, capture::CaptureControl& capture,
              std::function<void()> saveSettings, const QString& recordingDevice);
  ~RecorderTab() override;

  // --- the frame handler's recorder calls (frame path) ---
  void StoreRecordSample(int k, int16_t recIndex, int32_t row) {
    session_->StoreRecordSample(k, recIndex, row);
  }
  void WriteRecordBlock(int stream) { session_->WriteRecordBlock(stream); }
  // Label10(3), at each completed display block of a recording.
  void SetRecordDurationCaption(const QString& caption);

  // --- ending ---
  // Ends the recording in progress the one way every recording ends: the
  // capture stops, the block in progress is written, every file completed,
  // a text recording's error log written, and RUN shown again. A `message`
  // that is not empty is shown to the user once the files are complete.
  // Nothing happens while no recording runs.
  void EndRecording(const QString& message);
  bool IsRecording() const { return session_->Active(); }

  // --- start-up ---
  // Hides what only the tab's own steps show (the log button, the RUN
  // button, the trigger frame, the graph) and selects "immedi&ate" once,
  // keeping the loaded SingleTrigger for ApplySettings.
  void InitControls();
  // Fills the five trigger boxes from the settings, selects the format
  // option of FileFormat and the trigger option of SingleTrigger.
  void ApplySettings();

  // --- tab switch ---
  // What every tab change resets: the RUN button and the log button and
  // graph hidden, the graph back to panning.
  void ResetForTabChange();
  // The Recorder tab was selected: the RUN button off and shown, the format
  // options usable, the counter and file names reset. False when the data
  // folder does not exist: the "Attention" message has been shown and the
  // caller must lead the user to the Setup tab's data path box.
  // `secondStreamId` is the text of the Setup box of the second stream ID.
  bool EnterTab(const QString& secondStreamId);

  // Selects the format option that matches FileFormat ("TXT", "EXCEL",
  // "COMTRADE"); any other value selects none.
  void ShowFileFormat();

  // The name of the current or last recording without folder, or the
  // placeholder shown before a RUN.
  const QString& RecordFileName() const { return recordFileName_; }

  // The clock the recording names are stamped from (the system clock unless
  // a test sets another).
  void SetClock(std::function<QDateTime()> now) { now_ = std::move(now); }

  // --- controls, for the tab strip's list, the capture engine and tests ---
  views::ToggleButton* RunButton() const { return runButton_; }            // CWButton3
  QRadioButton* FormatOption(int i) const { return formatOptions_[i]; }    // Option2(i)
  QRadioButton* TriggerOption(int i) const { return triggerOptions_[i]; }  // Option1(i)
  QLabel* FileNameLabel(int stream) const {
    return stream == 0 ? file1Label_ : file2Label_;
  }                                                         // Label10(1), (4)
  QLabel* DurationLabel() const { return durationLabel_; }  // Label10(3)
  QPushButton* LogButton() const { return logButton_; }     // Command9
  views::Graph* TrendGraph() const { return graph_; }       // CWGraph2
  TrendView& Trend() const { return *trend_; }
  RecordingSession& Session() const { return *session_; }
  BlockWriter& Writer() const { return session_->Writer(); }
  RecordBuffers& Buffers() { return session_->Buffers(); }
  // Every control of the tab, for the tab strip's per-tab list.
  std::vector<QWidget*> Controls() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls(QWidget* parent);
  void OnRunValueChanged(bool on);
  void RunSteps();
  void StopSteps();
  // The end of every path: `showRecording` shows a text recording's trend or
  // opens the worksheet, as STOP does; `message` follows the files.
  void Finish(const QString& message, shared::MessageIcon icon, bool showRecording);
  // The message of a failed write.
  void ShowWriteFailure(const FileFault& fault);
  // The tab as it is between recordings: RUN off and shown, formats usable.
  void ShowIdle();
  void OnFormatOption(int index);
  void OnTriggerOption(int index);
  void SetTriggerValuesVisible(bool visible);
  void OpenLogFile();
  void OnFileNameDoubleClick();
  void SetDurationStyle(const QColor& color, bool bold);
  static void ShowFileName(QLabel* label, const QString& path);
  QString Stream1FileName() const;
  QString DataFile(const QString& name) const;

  // RecordingControls, for the block writer.
  void ShowRunStopButton() override;
  void EndAtLastRow() override;
  void EndAfterWriteError(const FileFault& fault) override;

  shared::AcquisitionState& state_;
  shared::IniSettings& settings_;
  shared::Dialogs& dialogs_;
  capture::CaptureControl& capture_;
  std::function<void()> saveSettings_;
  std::function<QDateTime()> now_;

  QString recordFileName_;
  std::unique_ptr<RecordingSession> session_;
  std::unique_ptr<TrendView> trend_;
  bool ending_ = false;
  // The tab is the one shown (entered and not left since).
  bool entered_ = false;
  // A write that failed while a recording was ending, told after its files.
  FileFault pendingFault_;

  QFrame* frameShape_ = nullptr;                  // Shape6
  std::array<QLabel*, 5> recorderLabels_{};       // Label10(0..4)
  QLabel* file1Label_ = nullptr;                  // Label10(1)
  QLabel* file2Label_ = nullptr;                  // Label10(4)
  QLabel* durationLabel_ = nullptr;               // Label10(3)
  views::ToggleButton* runButton_ = nullptr;      // CWButton3
  std::array<QRadioButton*, 3> formatOptions_{};  // Option2(0..2)
  QButtonGroup* formatGroup_ = nullptr;
  QFrame* triggerFrame_ = nullptr;                 // Frame4
  std::array<QRadioButton*, 3> triggerOptions_{};  // Option1(0..2)
  QButtonGroup* triggerGroup_ = nullptr;
  QLineEdit* pauseBox_ = nullptr;                  // Text3(8)
  QLabel* pauseCaption_ = nullptr;                 // Label3(28)
  QFrame* triggerValuesShape_ = nullptr;           // Shape9
  std::array<QLineEdit*, 4> triggerValueBoxes_{};  // Text3(2..5)
  std::vector<QLabel*> triggerValueCaptions_;      // Label3(5, 6, 9, 22, 23, 24)
  QPushButton* logButton_ = nullptr;               // Command9
  views::Graph* graph_ = nullptr;                  // CWGraph2
  std::vector<QWidget*> controls_;
};

}  // namespace kelvora::recorder
