// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Recorder tab: records one or two sampled-values streams to files in
// blocks of 4000 samples. The user picks the file format, switches the
// RUN/STOP toggle to RUN to start a continuous recording and back to STOP to
// end it, reads the target file names and a running duration counter, and
// after a text recording opens its error log or sees its trend.
//
// The tab is the page: it owns its widgets but not their parent (the main
// window passes the widget the controls live on; the tab strip only shows
// and hides controls). Every control stands at its design rectangle and
// carries its design name as objectName ("CWButton3", "Label10(3)",
// "Option2(0)", "Option1(2)", "Text3(8)", "CWGraph2", ...), so tests and the
// window can find it.
//
// The recordings themselves run in the recording runner
// (recording_runner.h), which the application owns beside the capture
// engine and whose session takes the samples straight from the frame
// handler; the tab starts and stops it and shows what it does. How the
// rest of the program reaches the tab:
//  - the frame handler's duration caption comes through the window's
//    wiring (WindowWiring) to SetRecordDurationCaption below;
//  - the capture engine's RUN-button operations for the Recorder reach
//    RunButton() the same way;
//  - the main window's start-up calls InitControls(), which hides the
//    controls and selects the first trigger option, and later
//    ApplySettings(), which fills the Recorder boxes;
//  - every path that leaves a recording (a tab change, Exit, closing the
//    window, "&End", a lost adapter) calls EndRecording() first;
//  - the tab switch leaves every page and enters this one when the Recorder
//    tab is selected.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "capture/capture_control.h"
#include "recorder/recording_runner.h"
#include "shared/dialogs.h"
#include "shared/ini_settings.h"
#include "shared/sample_data.h"
#include "views/controls/logo_picture.h"
#include "views/tab_page.h"

class QButtonGroup;
class QColor;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QWidget;

namespace kelvora::views {
class Graph;
class ToggleButton;
}  // namespace kelvora::views

namespace kelvora::recorder {

class TrendView;

class RecorderTab : public QObject, public views::TabPage, private RecorderDisplay {
  Q_OBJECT

 public:
  // `recording` is the recording the tab starts, stops and shows; the tab
  // shows it from construction to destruction. `saveSettings` saves every
  // setting (a format option changes FileFormat); `secondStreamId` reads
  // the Setup box of the second stream ID. All references must outlive the
  // tab.
  RecorderTab(QWidget* parent, shared::IniSettings& settings, shared::Dialogs& dialogs,
              RecordingRunner& recording, std::function<void()> saveSettings,
              std::function<QString()> secondStreamId);
  ~RecorderTab() override;

  // Label10(3), at each completed display block of a recording. Shown at
  // once, and then at most once a second with the latest count.
  void SetRecordDurationCaption(const QString& caption);

  // --- ending (RecordingRunner::EndRecording) ---
  void EndRecording(const QString& message) { runner_->EndRecording(message); }
  bool IsRecording() const { return runner_->IsRecording(); }

  // --- the page ---
  std::vector<QWidget*> Controls() const override { return controls_; }
  // Hides what only the tab's own steps show (the log button, the RUN
  // button, the trigger frame, the graph) and selects "immedi&ate" once,
  // keeping the loaded SingleTrigger for ApplySettings.
  void InitControls() override;
  // Fills the five trigger boxes from the settings, selects the format
  // option of FileFormat and the trigger option of SingleTrigger.
  void ApplySettings();
  // The RUN button and the log button and graph hidden, the graph back to
  // panning.
  void Leave(const views::TabChange& change) override;
  // The RUN button off and shown, the format options usable, the counter
  // and file names reset; the second file name shows with a second stream
  // ID. False when the data folder does not exist: the "Attention" message
  // has been shown and the caller must lead the user to the Setup tab's
  // data path box.
  bool Enter(const views::TabChange& change) override;
  // The tab's controls stand at their design places; only the logo follows
  // the window's corner.
  void Layout(const views::PageArea& area) override;
  views::ToggleButton* RunButton() const override { return runButton_; }  // CWButton3

  // The clock the recording names are stamped from (the system clock unless
  // a test sets another).
  void SetClock(std::function<QDateTime()> now) { runner_->SetClock(std::move(now)); }

  // --- controls and parts, for tests ---
  QRadioButton* FormatOption(int i) const { return formatOptions_[i]; }    // Option2(i)
  QRadioButton* TriggerOption(int i) const { return triggerOptions_[i]; }  // Option1(i)
  QLabel* FileNameLabel(int stream) const {
    return stream == 0 ? file1Label_ : file2Label_;
  }                                                         // Label10(1), (4)
  QLabel* DurationLabel() const { return durationLabel_; }  // Label10(3)
  QLabel* SilenceLabel() const { return silenceLabel_; }
  QPushButton* LogButton() const { return logButton_; }  // Command9
  views::Graph* TrendGraph() const { return graph_; }    // CWGraph2
  QWidget* Logo() const { return logo_; }                // Picture1(1)
  RecordingRunner& Runner() const { return *runner_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildRecordingControls(QWidget* parent);
  void BuildTriggerControls(QWidget* parent);
  void BuildResultControls(QWidget* parent);
  void OnFormatOption(int index);
  void OnTriggerOption(int index);
  void SetTriggerValuesVisible(bool visible);
  void SetDurationStyle(const QColor& color, bool bold);
  static void ShowFileName(QLabel* label, const QString& path);

  // RecorderDisplay, for the runner.
  bool TabShown() const override { return entered_; }
  bool RunOn() const override;
  void SwitchRunOff() override;
  void SetRunButtonVisible(bool visible) override;
  void ShowIdle() override;
  void SetFormatsEnabled(bool enabled) override;
  void ShowFileFormat() override;
  void ShowFileNames(const QString& first, const QString& second) override;
  void SetDurationLook(DurationLook look) override;
  void SetDurationText(const QString& text) override;
  void HideLastRecording() override;
  void ShowLogButton() override;
  void ShowRecording(const RecordingPlace& place) override;
  void ShowSilence(const QString& text) override;
  void ShowStreamRates(const QString& text) override;
  // The notice under the counter: the streams' rates, then their silence.
  void ShowNotice();

  shared::IniSettings& settings_;
  std::function<void()> saveSettings_;
  std::function<QString()> secondStreamId_;

  RecordingRunner* runner_;
  std::unique_ptr<TrendView> trend_;
  // The tab is the one shown (entered and not left since).
  bool entered_ = false;

  QFrame* frameShape_ = nullptr;             // Shape6
  std::array<QLabel*, 5> recorderLabels_{};  // Label10(0..4)
  QLabel* file1Label_ = nullptr;             // Label10(1)
  QLabel* file2Label_ = nullptr;             // Label10(4)
  QLabel* durationLabel_ = nullptr;          // Label10(3)
  QTimer* captionPause_ = nullptr;           // the second after a count was shown
  QString waitingCaption_;                   // the latest count not shown yet
  QLabel* silenceLabel_ = nullptr;           // which stream is silent, or at another rate
  QString silenceText_;
  QString ratesText_;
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
  views::LogoPicture* logo_ = nullptr;             // Picture1(1)
  std::vector<QWidget*> controls_;
};

}  // namespace kelvora::recorder
