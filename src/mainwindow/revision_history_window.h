// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small modal window with the program's revision history, opened from
// the Info tab's "Revisionhistory" link: a white box with a light bulb, the
// heading "Did you know, that", the read-only history text and "&OK", which
// Enter and Esc press too.

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace kelvora::mainwindow {

// Appends the history to `text`: one block per released version, oldest
// first, every line ended by CR LF; a line of one blank parts the blocks.
void BuildRevisionHistory(QString& text);

class RevisionHistoryWindow : public QDialog {
 public:
  explicit RevisionHistoryWindow(QWidget* owner = nullptr);

  // The text box shows the history with plain line breaks.
  QPlainTextEdit* TextBox() const { return text_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  QTabWidget* tabs_ = nullptr;      // TabStrip1
  QWidget* box_ = nullptr;          // Picture1
  QLabel* heading_ = nullptr;       // Label1
  QPlainTextEdit* text_ = nullptr;  // Text1
  QPushButton* ok_ = nullptr;       // cmdOK
};

}  // namespace kelvora::mainwindow
