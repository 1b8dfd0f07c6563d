// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Design geometry is kept in twips (1/1440 inch); at 96 dpi fifteen twips
// make one pixel. These helpers turn design numbers into widget geometry so
// that the tabs and windows can quote the design rectangles as they stand.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cmath>

namespace kelvora::views {

constexpr double kTwipsPerPixel = 15.0;
// The reference (and minimum) size of the main window: 1024 x 768 pixels.
constexpr double kDesignWidthTwips = 15360.0;
constexpr double kDesignHeightTwips = 11520.0;

inline int Px(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }
inline double Twips(int pixels) { return pixels * kTwipsPerPixel; }

inline QRect TwipsRect(double left, double top, double width, double height) {
  return {Px(left), Px(top), Px(width), Px(height)};
}

// Places a widget at its design rectangle.
inline void PlaceTwips(QWidget* w, double left, double top, double width, double height) {
  w->setGeometry(TwipsRect(left, top, width, height));
}

// Moves a widget's top left corner to a place in twips.
inline void MoveTwips(QWidget* w, double left, double top) { w->move(Px(left), Px(top)); }

// A face of the design where installed; otherwise the system's fixed-pitch
// face for Courier New and its sans for any other.
inline QFont DesignFont(const QString& family, double points, bool bold = false, bool italic = false,
                        bool underline = false) {
  QFont f(family);
  f.setStyleHint(family == QLatin1String("Courier New") ? QFont::TypeWriter : QFont::SansSerif);
  f.setPointSizeF(points);
  f.setBold(bold);
  f.setItalic(italic);
  f.setUnderline(underline);
  return f;
}

// The program's face: Verdana where installed, the system's sans otherwise.
inline QFont VerdanaFont(double points, bool bold = false, bool italic = false, bool underline = false) {
  return DesignFont(QStringLiteral("Verdana"), points, bold, italic, underline);
}

inline void SetBackground(QWidget* w, const QColor& color) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, color);
  p.setColor(QPalette::Window, color);
  p.setColor(QPalette::Button, color);
  w->setPalette(p);
}

}  // namespace kelvora::views
