// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/controls/toggle_button.h"

#include <QFont>
#include <QPainter>
#include <QRadialGradient>
#include <QSignalBlocker>
#include <algorithm>

namespace kelvora::views {

namespace {

// 1095 twips at 15 twips per pixel.
constexpr int kDesignSide = 73;

const QColor kRunText(0, 110, 0);
const QColor kStopText(200, 0, 0);

}  // namespace

ToggleButton::ToggleButton(QWidget* parent)
    : QAbstractButton(parent), offCaption_(QStringLiteral("RUN")), onCaption_(QStringLiteral("STOP")) {
  setCheckable(true);
  setChecked(false);
  QFont f(QStringLiteral("Verdana"), 12);
  f.setBold(true);
  setFont(f);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
  // toggled() is emitted by QAbstractButton for clicks, keyboard and
  // setChecked alike, and only on a real change: exactly our notification.
  connect(this, &QAbstractButton::toggled, this, [this](bool on) {
    ShowCaption();
    emit ValueChanged(on);
  });
  ShowCaption();
}

void ToggleButton::SetValue(bool on) { setChecked(on); }

void ToggleButton::RevertValue(bool on) {
  const QSignalBlocker quiet(this);
  setChecked(on);
  ShowCaption();
}

void ToggleButton::SetCaptions(const QString& offCaption, const QString& onCaption) {
  offCaption_ = offCaption;
  onCaption_ = onCaption;
  ShowCaption();
}

void ToggleButton::ShowCaption() { setText(isChecked() ? onCaption_ : offCaption_); }

void ToggleButton::SetBackgroundColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::Window, color);
  p.setColor(QPalette::Button, color);
  setPalette(p);
  update();
}

QColor ToggleButton::BackgroundColor() const { return palette().color(QPalette::Window); }

QSize ToggleButton::sizeHint() const { return {kDesignSide, kDesignSide}; }

QSize ToggleButton::minimumSizeHint() const { return {24, 24}; }

bool ToggleButton::hitButton(const QPoint& pos) const {
  // The whole square reacts: a near miss at the round face's edge still
  // switches, which is what a user in the field expects of a big button.
  return rect().contains(pos);
}

void ToggleButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), BackgroundColor());

  const int side = std::min(width(), height());
  const QRectF outer(QPointF((width() - side) / 2.0 + 1.0, (height() - side) / 2.0 + 1.0),
                     QSizeF(side - 2.0, side - 2.0));
  const bool on = isChecked();
  const bool sunk = on || isDown();

  // Bezel: a dark metal ring lit from the top left.
  QLinearGradient bezel(outer.topLeft(), outer.bottomRight());
  bezel.setColorAt(0.0, QColor(235, 235, 235));
  bezel.setColorAt(1.0, QColor(90, 90, 90));
  p.setPen(QPen(QColor(60, 60, 60), 1.0));
  p.setBrush(bezel);
  p.drawEllipse(outer);

  // Face: raised when off, pressed in (darker, light from below) when on.
  const qreal inset = side * 0.09;
  QRectF face = outer.adjusted(inset, inset, -inset, -inset);
  if (sunk) face.translate(0.0, 1.0);
  QRadialGradient g(face.center() - QPointF(face.width() * 0.2, face.height() * (sunk ? -0.2 : 0.2)),
                    face.width() * 0.75);
  const QColor base =
      isEnabled() ? (on ? QColor(205, 205, 205) : QColor(245, 245, 245)) : QColor(225, 225, 225);
  g.setColorAt(0.0, base.lighter(110));
  g.setColorAt(1.0, base.darker(sunk ? 135 : 120));
  p.setPen(QPen(QColor(110, 110, 110), 1.0));
  p.setBrush(g);
  p.drawEllipse(face);

  // Caption: shrink the font only if a long caption would not fit the face.
  QFont f = font();
  const qreal room = face.width() * 0.9;
  QFontMetricsF fm(f);
  const qreal w = fm.horizontalAdvance(text());
  if (w > room && w > 0.0) {
    f.setPointSizeF(std::max(5.0, f.pointSizeF() * room / w));
    p.setFont(f);
  }
  QColor ink = on ? kStopText : kRunText;
  if (!isEnabled()) ink = QColor(140, 140, 140);
  p.setPen(ink);
  p.drawText(face, Qt::AlignCenter, text());

  if (hasFocus()) {
    p.setPen(QPen(palette().color(QPalette::Highlight), 1.0, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(face.adjusted(2.0, 2.0, -2.0, -2.0));
  }
}

}  // namespace kelvora::views
