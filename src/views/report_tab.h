// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Report tab: one captured frame as a short decoded report beside a hex
// dump of its first 160 bytes.
//
// The page is a column of 23 rows, each a caption label (objectName
// "Label7(i)") beside a value label ("Label8(i)"): ten report rows, two blank
// rows, the heading "Complete packet:" and ten dump rows. BuildReportPage
// lays the rows out from styled lines the first time the tab is entered;
// later entries keep the last report.
//
// RUN ("Command2") hides itself and starts the one-frame "Report" capture;
// the frame handler hands the next frame to CaptureReportFrame, which copies
// it into the page's own frame buffer and analyses it. The stream finder's frames are analysed
// through ReportAnalyse as well, so the page shows the last frame read by
// either path.
//
// Like the other tabs, it owns its widgets but not their parent: the main
// window passes the page widget and shows and hides the controls per tab.

#include <QObject>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "capture/capture_control.h"
#include "capture/packet_capture.h"
#include "shared/dialogs.h"
#include "shared/ini_settings.h"
#include "shared/sample_data.h"
#include "views/controls/logo_picture.h"
#include "views/frame_analysis.h"
#include "views/stream_options.h"
#include "views/tab_page.h"

class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

namespace kelvora::views {

class ToggleButton;

inline constexpr int kReportRows = 23;

// The styled lines of the page's caption column, one per row.
const std::array<QString, kReportRows>& ReportPageLines();

class ReportTab : public QObject, public TabPage {
  Q_OBJECT

 public:
  // `streamIds` gives the IDs the two stream options stand for: with two
  // IDs, RUN waits for the next frame of the selected one; with one, it
  // takes the next frame of any stream.
  ReportTab(QWidget* parent, const shared::IniSettings& settings, shared::Dialogs& dialogs,
            capture::CaptureControl& capture, StreamIdBoxes streamIds);
  ~ReportTab() override;

  // Lays out the 23 rows once per run; every later call does nothing.
  void BuildReportPage();

  // The report frame, whole: the capture is stopped; the frame is analysed
  // and RUN comes back.
  void CaptureReportFrame(std::span<const uint8_t> frame);
  // Rewrites the page from `frame` (whole, at most kMaxPacketLength bytes;
  // a longer one is cut there). An unexpected failure ends the program
  // after a message.
  void ReportAnalyse(std::span<const uint8_t> frame);

  // TabPage
  std::vector<QWidget*> Controls() const override;
  // The start-up state: empty rows, the first value "- - - -", RUN, the
  // print button and the logo hidden, the print button disabled.
  void InitControls() override;
  void Leave(const TabChange& change) override;
  // Lays out the rows the first time.
  bool Enter(const TabChange& change) override;
  void Layout(const PageArea& area) override;
  ToggleButton* RunButton() const override { return runButton_; }  // Command2
  void SetCaptureRingVisible(bool visible) override;
  StreamOptionPair* StreamOptions() const override { return streamOptions_; }
  // A refused or timed-out report capture: RUN is usable again.
  void EnableRun();
  // RUN cannot be used until EnableRun.
  void DisableRun();
  // No printer: the print button never enables.
  void DisablePrinting();

  QWidget* Logo() const { return logo_; }                    // Picture1(2)
  QPushButton* PrintButton() const { return printButton_; }  // Command4
  QWidget* Ring() const { return ring_; }                    // Shape12(3)
  // Option3(6 + k)
  QRadioButton* StreamOption(int k) const { return streamOptions_->Option(k); }
  QLabel* Caption(int row) const { return captions_[static_cast<size_t>(row)]; }  // Label7(row)
  QLabel* Value(int row) const { return values_[static_cast<size_t>(row)]; }      // Label8(row)
  // What the page shows, row by row, for the print-out.
  std::array<QString, kReportRows> CaptionTexts() const;
  std::array<QString, kReportRows> ValueTexts() const;
  // The frame the page shows, whole.
  std::span<const uint8_t> ShownFrame() const {
    return {frame_.RxBytes.data() + 1, static_cast<size_t>(std::max(frame_.RxFilled, 0))};
  }

 signals:
  // "&Print report!" was clicked.
  void PrintRequested();

 private:
  void BuildControls(QWidget* parent, StreamIdBoxes streamIds);
  // Both Setup ID boxes hold an ID.
  bool TwoStations() const;
  // Narrows a value row that would run into a control beside it.
  void KeepValueClear(QLabel* value) const;
  void OnRunPressed();
  void ShowReport(const FrameReport& report);
  void Analyse();

  const shared::IniSettings& settings_;
  shared::Dialogs& dialogs_;
  capture::CaptureControl& capture_;

  std::array<QLabel*, kReportRows> captions_{};
  std::array<QLabel*, kReportRows> values_{};
  QLabel* shownStation_ = nullptr;  // sevLabel4
  StreamOptionPair* streamOptions_ = nullptr;
  ToggleButton* runButton_ = nullptr;
  QWidget* ring_ = nullptr;
  LogoPicture* logo_ = nullptr;
  QPushButton* printButton_ = nullptr;
  QFrame* pageFrame_ = nullptr;  // Shape3

  // The frame the page shows, the page's own copy: the engine's buffer
  // holds the next frame as soon as the capture goes on.
  shared::FrameBuffer frame_;
  bool reportLabelsBuilt_ = false;
  bool printingDisabled_ = false;
};

}  // namespace kelvora::views
