// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The painted pieces of the window that carry no function: the banner
// of the Info tab, the frame rectangles and the tab icons.

#include <QColor>
#include <QIcon>
#include <QWidget>

namespace kelvora::mainwindow {

// The large banner of the Info tab.
class BannerPicture : public QWidget {
 public:
  explicit BannerPicture(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A thin rectangle that groups controls; it lets every click through.
class BoxShape : public QWidget {
 public:
  explicit BoxShape(QWidget* parent = nullptr, QColor color = QColor(0, 0, 0));

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

// The white-to-blue gradient picture.
class GradientPicture : public QWidget {
 public:
  explicit GradientPicture(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Tab icons, numbered as the image list of the tab strip (1 to 7).
QIcon TabIcon(int number);

}  // namespace kelvora::mainwindow
