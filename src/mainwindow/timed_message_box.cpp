// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/timed_message_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "mainwindow/twips.h"

namespace kelvora::mainwindow {

// A negative seconds value counts as 0.
TimedMessageBox::TimedMessageBox(const QString& title, const QString& text, const QString& buttonCaption,
                                 const QString& countdownLine, int seconds, int tickMs, QWidget* parent)
    : QDialog(parent), countdownLine_(countdownLine), secondsLeft_(seconds > 0 ? seconds : 0) {
  setObjectName(QStringLiteral("TimedMessageBox"));
  setWindowTitle(title);
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFont(VerdanaFont(8.25, true));

  // CR LF becomes LF so that no stray CR reaches the label. With plain text format, markup
  // characters show as typed.
  textLabel_ = new QLabel(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
  textLabel_->setObjectName(QStringLiteral("MessageText"));
  textLabel_->setTextFormat(Qt::PlainText);
  countdownLabel_ = new QLabel(this);
  countdownLabel_->setObjectName(QStringLiteral("CountdownLine"));
  QFont small = font();
  small.setBold(false);
  countdownLabel_->setFont(small);
  button_ = new QPushButton(buttonCaption, this);
  button_->setObjectName(QStringLiteral("CloseButton"));
  button_->setDefault(true);
  connect(button_, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(button_);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(textLabel_);
  layout->addSpacing(8);
  layout->addWidget(countdownLabel_);
  layout->addLayout(buttons);
  // With a fixed-size constraint, the dialog takes the layout's size and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The full count, for example 30, shows before the first tick.
  ShowCountdown();
  // A tick of 0 ms or less becomes 1 ms.
  tick_.setInterval(tickMs > 0 ? tickMs : 1);
  connect(&tick_, &QTimer::timeout, this, &TimedMessageBox::Tick);
  if (secondsLeft_ == 0) {
    // With zero seconds, reject is queued rather than called. It then runs once exec's event loop
    // is running, so the box closes at once instead of being rejected before it opens.
    QTimer::singleShot(0, this, &QDialog::reject);
  } else {
    tick_.start();
  }
}

QString TimedMessageBox::Text() const { return textLabel_->text(); }

QString TimedMessageBox::CountdownText() const { return countdownLabel_->text(); }

void TimedMessageBox::ShowCountdown() {
  countdownLabel_->setText(
      QString(countdownLine_).replace(QStringLiteral("#sec#"), QString::number(secondsLeft_)));
}

// With 3 seconds, the ticks show 2, 1 and then 0. At 0 the timer stops and the dialog rejects,
// while the button accepts, so the result tells how the box closed.
void TimedMessageBox::Tick() {
  if (secondsLeft_ > 0) --secondsLeft_;
  ShowCountdown();
  if (secondsLeft_ == 0) {
    tick_.stop();
    reject();
  }
}

QString NoDataMessageText(const QString& line) {
  // The leading empty entry puts a blank line between the first line and "Reasons:".
  static const QStringList kReasons{
      QString(),
      QStringLiteral("Reasons:"),
      QStringLiteral("- check cable (crossed/straight network cable)"),
      QStringLiteral("- check your choice of the network adapter"),
      QStringLiteral("- check setup of your network connection (half duplex!)"),
      QStringLiteral("- check correct filter setup (filter condition, filter content)"),
      QStringLiteral("- run 'Find streams' on tab 'Setup'"),
      QString(),
      QStringLiteral("If it still fails, please restart the program and try it again."),
  };
  // For example, "Stream 1" gives "Stream 1 No data received!", then CR LF twice, then "Reasons:"
  // and the list.
  return line + QStringLiteral(" No data received!") + QStringLiteral("\r\n") +
         kReasons.join(QStringLiteral("\r\n"));
}

void ShowNoDataMessage(const QString& line, const NoDataTiming& timing, QWidget* parent) {
  TimedMessageBox box(QStringLiteral("Attention"), NoDataMessageText(line), QStringLiteral("Close"),
                      QStringLiteral("This window will be closed after: #sec# seconds."), timing.seconds,
                      timing.tickMs, parent);
  // The box lives on the stack, and exec blocks until it closes.
  box.exec();
}

}  // namespace kelvora::mainwindow
