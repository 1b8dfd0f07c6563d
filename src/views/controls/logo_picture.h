// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small program logo each working tab shows in its bottom right corner,
// and the sine trace that marks the program wherever it is drawn.

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace kelvora::views {

// The logo's design size, in twips.
constexpr double kLogoWidthTwips = 2310;
constexpr double kLogoHeightTwips = 495;

// One period of a sine across `r`, the program's mark.
void DrawWaveMark(QPainter& p, const QRectF& r, const QColor& color, qreal width);

class LogoPicture : public QWidget {
 public:
  explicit LogoPicture(QWidget* parent = nullptr);

  // Places the logo in the bottom right corner of a tab strip of W x H
  // twips, clear of the status bar.
  void PlaceInCorner(double stripWidth, double stripHeight);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kelvora::views
