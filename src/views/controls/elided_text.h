// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Texts that are read for what they say and may be longer than their place:
// an svID above all (senders are free to send a hundred characters and
// more). Where such a text is wider than its place, its middle gives way to
// "…", since IDs of one installation tend to share their beginning and differ
// at the end, and the tooltip holds the whole text. The text itself (text(),
// Caption()) stays whole for whoever reads it: the print-out, the tests.

#include <QLabel>
#include <QRadioButton>
#include <QString>

namespace kelvora::views {

// `text` as it fits into `width` pixels of `metrics`' font, middle elided.
QString ElidedToWidth(const QString& text, const QFontMetrics& metrics, int width);

// What a tooltip shows for an elided text: the control's own tooltip, if it
// has one, above the whole text.
QString WholeTextToolTip(const QString& ownToolTip, const QString& wholeText);

// A one-line label of plain text.
class ElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;

  // The text as drawn.
  QString ShownText() const;
  bool Elided() const { return ShownText() != text(); }
  // The tooltip that hovering shows: the label's own, and the whole text
  // where it is elided.
  QString ToolTipText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int Room() const;
};

// An option button whose caption is outside text: no access key is made of
// an "&" in it, and a long one is elided.
class ElidedRadioButton : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

  void SetCaption(const QString& caption);
  const QString& Caption() const { return caption_; }
  QString ShownText() const;
  bool Elided() const { return ShownText() != caption_; }
  QString ToolTipText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int Room() const;

  QString caption_;
};

}  // namespace kelvora::views
