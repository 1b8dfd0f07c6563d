// SPDX-License-Identifier: GPL-3.0-or-later
// The logo's name grows with the logo: the print-out draws the logo large and
// scales it onto 30 x 5.7 mm of paper, where a name of fixed size came out
// about half a millimetre high.

#include "views/controls/logo_picture.h"

#include <gtest/gtest.h>

#include <QImage>

#include "views/qt_test_app.h"

namespace kelvora::views {
namespace {

// Height of the name's ink (the deep blue of the text), as a share of the
// picture's height.
double NameHeightShare(QSize size) {
  LogoPicture logo;
  logo.resize(size);
  const QImage image = logo.grab().toImage();
  int top = image.height(), bottom = -1;
  // The name stands right of the wave, which takes the left part.
  for (int y = 0; y < image.height(); ++y)
    for (int x = static_cast<int>(image.height() * 1.4); x < image.width() - 2; ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.blue() > 120 && c.red() < 60 && c.green() < 110) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  return bottom < top ? 0.0 : static_cast<double>(bottom - top + 1) / image.height();
}

TEST(LogoTest, TheNameTakesAboutAThirdOfTheLogosHeightAtAnySize) {
  testing::EnsureApplication();
  for (const QSize size : {QSize(154, 33), QSize(1280, 244)}) {
    SCOPED_TRACE(size.width());
    const double share = NameHeightShare(size);
    EXPECT_GT(share, 0.25);
    EXPECT_LT(share, 0.8);
  }
}

}  // namespace
}  // namespace kelvora::views
