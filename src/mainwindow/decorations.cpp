// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/decorations.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "mainwindow/twips.h"
#include "shared/program_identity.h"
#include "views/controls/logo_picture.h"

namespace kelvora::mainwindow {

namespace {

// Both the banner and the gradient picture end in this blue.
const QColor kBlue(52, 153, 254);
const QColor kDeepBlue(0, 70, 160);

}  // namespace

BannerPicture::BannerPicture(QWidget* parent) : QWidget(parent) {}

// Only the widget's current rect places the drawing. The wave mark starts 20 px from the left, a
// fifth of the height down, and is 0.9 of the height wide. The text begins right of a square as
// wide as the banner is high.
void BannerPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  QLinearGradient g(r.topLeft(), r.topRight());
  g.setColorAt(0, Qt::white);
  g.setColorAt(1, kBlue);
  p.fillRect(r, g);
  views::DrawWaveMark(p,
                      QRectF(r.left() + 20, r.top() + r.height() * 0.2, r.height() * 0.9, r.height() * 0.6),
                      QColor(200, 0, 0), 4);
  p.setPen(kDeepBlue);
  p.setFont(VerdanaFont(30, true));
  // The name sits on the bottom of the upper two thirds and the subtitle at the top of the lower
  // third: a 90 px high banner puts both about 130 px in and splits them at 60 px.
  const QRectF text = r.adjusted(r.height() + 40, 0, -10, -r.height() / 3);
  p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, shared::ProgramName());
  p.setFont(VerdanaFont(10));
  p.drawText(r.adjusted(r.height() + 44, r.height() * 2 / 3, -10, 0), Qt::AlignLeft | Qt::AlignTop,
             QStringLiteral("IEC 61850-9-2 LE sampled values"));
}

BoxShape::BoxShape(QWidget* parent, QColor color) : QWidget(parent), color_(color) {
  // Clicks pass through to the controls the box surrounds.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BoxShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(QPen(color_, 1));
  // Shrinking by one pixel keeps the 1 px pen's right and bottom edges inside the widget.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

GradientPicture::GradientPicture(QWidget* parent) : QWidget(parent) {}

void GradientPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // This gradient runs from top to bottom, where the banner's runs from left to right.
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, Qt::white);
  g.setColorAt(1, kBlue);
  p.fillRect(rect(), g);
}

// Draws on a transparent 24 by 24 pixmap. Any number other than 1 to 6 gets the exit door.
QIcon TabIcon(int number) {
  QPixmap pm(24, 24);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = kDeepBlue;
  p.setPen(QPen(ink, 2));
  switch (number) {
    case 1:  // information
      p.setBrush(QColor(204, 229, 254));
      p.drawEllipse(QRectF(2, 2, 20, 20));
      p.setFont(VerdanaFont(11, true));
      p.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, QStringLiteral("i"));
      break;
    case 2:  // values: a digit display
      p.setBrush(Qt::white);
      p.drawRect(QRectF(2, 5, 20, 14));
      p.setFont(VerdanaFont(7, true));
      p.drawText(QRectF(2, 5, 20, 14), Qt::AlignCenter, QStringLiteral("1.0"));
      break;
    case 3:  // phasor and waveforms: a sine
      views::DrawWaveMark(p, QRectF(2, 5, 20, 14), QColor(200, 0, 0), 2);
      p.setPen(QPen(ink, 1));
      p.drawLine(QPointF(2, 12), QPointF(22, 12));
      break;
    case 4:  // recorder: a record dot
      p.setBrush(QColor(220, 0, 0));
      p.drawEllipse(QRectF(5, 5, 14, 14));
      break;
    case 5:  // report: a sheet with lines
      p.setBrush(Qt::white);
      p.drawRect(QRectF(5, 2, 14, 20));
      p.setPen(QPen(ink, 1));
      // The sheet gets three lines, at y 7, 11 and 15.
      for (int y = 7; y <= 17; y += 4) p.drawLine(QPointF(8, y), QPointF(16, y));
      break;
    case 6: {  // setup: a cog
      p.setBrush(QColor(204, 229, 254));
      // Eight teeth are drawn, one every 45 degrees about the centre (12, 12). save and restore
      // make each rotation start from the unrotated painter.
      for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(12, 12);
        p.rotate(45 * i);
        p.drawRect(QRectF(-2, -11, 4, 5));
        p.restore();
      }
      // The body is drawn after the teeth, so it covers their inner ends; the white circle is the
      // hole.
      p.drawEllipse(QRectF(5, 5, 14, 14));
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(9, 9, 6, 6));
      break;
    }
    default:  // exit: a door arrow
      p.drawRect(QRectF(3, 3, 11, 18));
      p.setPen(QPen(QColor(200, 0, 0), 2));
      p.drawLine(QPointF(10, 12), QPointF(21, 12));
      p.drawLine(QPointF(17, 8), QPointF(21, 12));
      p.drawLine(QPointF(17, 16), QPointF(21, 12));
      break;
  }
  return QIcon(pm);
}

}  // namespace kelvora::mainwindow
