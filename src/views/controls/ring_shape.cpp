// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/controls/ring_shape.h"

#include <QPainter>

namespace kelvora::views {

RingShape::RingShape(QWidget* parent) : QWidget(parent) {
  // Clicks reach the button underneath, and no background is filled, so only the ring covers the
  // button.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

void RingShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 0, 0), 2));
  p.setBrush(Qt::NoBrush);
  // The one-pixel inset, half the 2-pixel pen, keeps the whole stroke inside the widget.
  p.drawEllipse(QRectF(rect()).adjusted(1.0, 1.0, -1.0, -1.0));
}

}  // namespace kelvora::views
