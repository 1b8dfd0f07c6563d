// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/controls/logo_picture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "shared/program_identity.h"
#include "views/controls/fit_text.h"
#include "views/controls/twips.h"

namespace kelvora::views {

// Builds the trace from 49 points (48 straight segments) spanning one full sine period from r's
// left edge to its right edge. The amplitude is half of r's height, so the peaks touch r's top and
// bottom.
void DrawWaveMark(QPainter& p, const QRectF& r, const QColor& color, qreal width) {
  QPainterPath wave;
  const int steps = 48;
  for (int i = 0; i <= steps; ++i) {
    const qreal x = r.left() + r.width() * i / steps;
    // The sine is subtracted because screen y grows downward, so the trace rises first.
    const qreal y = r.center().y() - r.height() / 2 * std::sin(i * 2 * M_PI / steps);
    if (i == 0)
      wave.moveTo(x, y);
    else
      wave.lineTo(x, y);
  }
  p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(wave);
}

// Mouse events pass through to whatever lies below. The size starts at the design 2310 x 495
// twips, which is 154 x 33 pixels.
LogoPicture::LogoPicture(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  PlaceTwips(this, 0, 0, kLogoWidthTwips, kLogoHeightTwips);
}

void LogoPicture::PlaceInCorner(double stripWidth, double stripHeight) {
  // For a 15360 x 11520 strip, x = Px(12550) = 837 and y = Px(9775) = 652. This keeps 500 twips
  // from the right edge and 1250 from the bottom.
  move(Px(stripWidth - kLogoWidthTwips - 500), Px(stripHeight - kLogoHeightTwips - 1250));
}

void LogoPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the one-pixel frame on pixel centres, inside the widget.
  const QRectF r = rect().adjusted(0.5, 0.5, -0.5, -0.5);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, Qt::white);
  g.setColorAt(1, QColor(204, 229, 254));
  const QColor deepBlue(0, 70, 160);
  p.setPen(QPen(deepBlue, 1));
  p.setBrush(g);
  p.drawRoundedRect(r, 4, 4);
  const qreal h = r.height();
  // For h = 32, the pen width is max(2, 1.92) = 2.
  DrawWaveMark(p, QRectF(r.left() + 6, r.top() + h * 0.25, h * 1.2, h * 0.5), QColor(200, 0, 0),
               std::max(2.0, h * 0.06));
  p.setPen(deepBlue);
  // The name grows with the picture (the print-out draws it large and
  // scales it onto the page), about half the picture's height, and shrinks
  // only when it would not fit beside the wave.
  const QRectF nameRoom = r.adjusted(h * 1.2 + 12, 0, -4, 0);
  QFont f = VerdanaFont(11, true);
  // For h = 32, the pixel size is int(14.4) = 14. It is never below 1.
  f.setPixelSize(std::max(1, static_cast<int>(h * 0.45)));
  const QString name = shared::ProgramName();
  p.setFont(FontToFit(f, name, nameRoom.width()));
  p.drawText(nameRoom, Qt::AlignVCenter | Qt::AlignLeft, name);
}

}  // namespace kelvora::views
