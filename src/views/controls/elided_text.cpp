// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/controls/elided_text.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolTip>

namespace kelvora::views {

namespace {

// An "&" in a button's caption would be taken for an access key.
QString Ampersands(QString text) { return text.replace(QLatin1Char('&'), QLatin1String("&&")); }

// Handles only tooltip events with a non-empty text; a false result lets the caller pass the event
// on to the base class, which shows the control's ordinary tooltip.
bool ShowToolTip(QWidget* widget, QEvent* event, const QString& text) {
  if (event->type() != QEvent::ToolTip || text.isEmpty()) return false;
  QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, widget);
  return true;
}

}  // namespace

// A text that fits comes back unchanged, which is what makes Elided() false; a negative width is
// passed to elidedText as 0.
QString ElidedToWidth(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  return metrics.elidedText(text, Qt::ElideMiddle, std::max(width, 0));
}

// The own tooltip stays on the first line and the whole text goes below it, e.g. "Stream" and
// "abc" give "Stream\nabc".
QString WholeTextToolTip(const QString& ownToolTip, const QString& wholeText) {
  return ownToolTip.isEmpty() ? wholeText : ownToolTip + QLatin1Char('\n') + wholeText;
}

// The same margin-inset width that paintEvent draws into, so ShownText() matches what is painted.
int ElidedLabel::Room() const { return contentsRect().width() - 2 * margin(); }

QString ElidedLabel::ShownText() const { return ElidedToWidth(text(), fontMetrics(), Room()); }

QString ElidedLabel::ToolTipText() const {
  return Elided() ? WholeTextToolTip(toolTip(), text()) : toolTip();
}

// QLabel's own painting is replaced so that text() keeps the whole string while only the elided
// form is drawn, in the palette's active or disabled colour.
void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  drawFrame(&p);
  const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  p.drawText(room, static_cast<int>(alignment()) | Qt::TextSingleLine, ShownText());
}

bool ElidedLabel::event(QEvent* event) {
  // Only an elided label shows the whole-text tooltip; otherwise QLabel handles the event as
  // usual.
  if (Elided() && ShowToolTip(this, event, ToolTipText())) return true;
  return QLabel::event(event);
}

// caption_ keeps the text as given, while the button's text() holds it with each "&" doubled, e.g.
// "A&B" becomes "A&&B", so that no access key is made.
void ElidedRadioButton::SetCaption(const QString& caption) {
  caption_ = caption;
  setText(Ampersands(caption));
}

int ElidedRadioButton::Room() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  // The style draws the caption a little inside its contents rectangle.
  return style()->subElementRect(QStyle::SE_RadioButtonContents, &option, this).width() - 4;
}

// Elides caption_ rather than text(), so a doubled "&" is measured as the one character it shows.
QString ElidedRadioButton::ShownText() const { return ElidedToWidth(caption_, fontMetrics(), Room()); }

QString ElidedRadioButton::ToolTipText() const {
  return Elided() ? WholeTextToolTip(toolTip(), caption_) : toolTip();
}

void ElidedRadioButton::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  // Doubled again after eliding, because the style reads the option text as a caption with access
  // keys.
  option.text = Ampersands(ShownText());
  p.drawControl(QStyle::CE_RadioButton, option);
}

bool ElidedRadioButton::event(QEvent* event) {
  if (Elided() && ShowToolTip(this, event, ToolTipText())) return true;
  return QRadioButton::event(event);
}

}  // namespace kelvora::views
