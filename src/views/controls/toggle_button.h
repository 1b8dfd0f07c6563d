// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The big round RUN/STOP push button of the measurement tabs. It holds one
// Boolean value: off reads "RUN", on reads "STOP" (the pair can be changed,
// for example to "RUN"/"WAIT"). ValueChanged fires whenever the value really
// changes, whether the user clicked or the program called SetValue, so a
// handler connected to it runs for both. Setting the value it already has
// fires nothing.

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace kelvora::views {

class ToggleButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(bool value READ Value WRITE SetValue NOTIFY ValueChanged)

 public:
  explicit ToggleButton(QWidget* parent = nullptr);

  bool Value() const { return isChecked(); }
  // Fires ValueChanged only when `on` differs from the current value. Works
  // whatever the enabled state; whether a disabled button's change is acted
  // on is the handler's business.
  void SetValue(bool on);
  // Puts the button back to `on` without notifying anyone: for a RUN that was
  // refused before it started anything, so that no STOP handling runs.
  void RevertValue(bool on);

  // Captions shown for off and on; the shown text follows at once.
  void SetCaptions(const QString& offCaption, const QString& onCaption);
  QString OffCaption() const { return offCaption_; }
  QString OnCaption() const { return onCaption_; }

  // The colour around the round face (the panel the button sits on).
  void SetBackgroundColor(const QColor& color);
  QColor BackgroundColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void ValueChanged(bool value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  void ShowCaption();

  QString offCaption_;
  QString onCaption_;
};

}  // namespace kelvora::views
