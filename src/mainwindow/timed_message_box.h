// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A modal message with one button and a countdown line that closes itself
// when the countdown runs out, and the no-data message built on it.

#include <QDialog>
#include <QString>
#include <QTimer>

class QLabel;
class QPushButton;

namespace kelvora::mainwindow {

class TimedMessageBox : public QDialog {
  Q_OBJECT

 public:
  // `countdownLine` holds "#sec#" where the seconds left are shown. One
  // "second" of the countdown lasts `tickMs`; tests shorten it.
  TimedMessageBox(const QString& title, const QString& text, const QString& buttonCaption,
                  const QString& countdownLine, int seconds, int tickMs = 1000, QWidget* parent = nullptr);

  int SecondsLeft() const { return secondsLeft_; }
  QString Text() const;
  QString CountdownText() const;
  QPushButton* Button() const { return button_; }

 private:
  void Tick();
  void ShowCountdown();

  QLabel* textLabel_ = nullptr;
  QLabel* countdownLabel_ = nullptr;
  QPushButton* button_ = nullptr;
  QString countdownLine_;
  int secondsLeft_ = 0;
  QTimer tick_;
};

// The no-data text: the caller's line directly followed by " No data
// received!", then the usual reasons, CR LF between lines.
QString NoDataMessageText(const QString& line);

// How the no-data window counts down; tests shorten the tick.
struct NoDataTiming {
  int seconds = 30;
  int tickMs = 1000;
};

// Shows the no-data message modally; returns once it is closed, by its
// button or by the countdown.
void ShowNoDataMessage(const QString& line, const NoDataTiming& timing, QWidget* parent);

}  // namespace kelvora::mainwindow
