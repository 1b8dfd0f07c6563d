// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/controls/fit_text.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QStyle>

#include "views/qt_test_app.h"

namespace kelvora::views {
namespace {

class FitTextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }
};

TEST_F(FitTextTest, AFontShrinksOnlyUntilTheTextFits) {
  const QString text =
      QStringLiteral("/home/engineer/StoredData/SV record dd.mm.yyyy hh-MM-ss.txt (after 'RUN')");
  QFont points(QStringLiteral("Courier New"));
  points.setPointSizeF(9.75);
  QFont pixels(QStringLiteral("Verdana"));
  pixels.setPixelSize(110);
  for (const QFont& font : {points, pixels}) {
    SCOPED_TRACE(font.toString().toStdString());
    const double full = QFontMetricsF(font).horizontalAdvance(text);
    // Room enough: unchanged.
    EXPECT_EQ(FontToFit(font, text, full + 1), font);
    // Less room: smaller, fits, and not much smaller than needed.
    for (const double room : {full * 0.9, full * 0.5}) {
      const QFont fitted = FontToFit(font, text, room);
      const double width = QFontMetricsF(fitted).horizontalAdvance(text);
      EXPECT_LE(width, room);
      EXPECT_GE(width, room * 0.8) << "shrunk further than needed";
    }
    // No room to speak of: the smallest size, nothing fails.
    EXPECT_NO_THROW(FontToFit(font, text, 1));
    EXPECT_EQ(FontToFit(font, text, 0), font);
  }
}

// A label's text is drawn whole: a long text ends inside the label, where a
// plain label cuts it at its right edge.
TEST_F(FitTextTest, AFitLabelShowsItsWholeText) {
  const QString text =
      QStringLiteral("/home/engineer/StoredData/SV record dd.mm.yyyy hh-MM-ss.txt (after 'RUN')");
  QFont font(QStringLiteral("Courier New"));
  font.setPointSizeF(9.75);
  const auto rightmostInk = [](QLabel& label) {
    const QImage image = label.grab().toImage();
    int right = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 100) right = std::max(right, x);
    return right;
  };
  FitLabel fit(text);
  QLabel plain(text);
  for (QLabel* label : {static_cast<QLabel*>(&fit), &plain}) {
    label->setFont(font);
    label->resize(400, 17);
  }
  const int fitRight = rightmostInk(fit);
  EXPECT_GT(fitRight, 300) << "the text spans the label";
  EXPECT_LT(fitRight, 399) << "and ends inside it";
  EXPECT_GE(rightmostInk(plain), 397) << "a plain label runs to its edge and cuts the text";
}

// A check box's caption is drawn whole beside its box: every word of a long
// name shows, where a plain check box loses the last ones.
TEST_F(FitTextTest, AFitCheckBoxShowsItsWholeCaption) {
  const QString name = QStringLiteral("WW WW WW WW WW WW WW");  // seven words, 20 characters
  QFont font(QStringLiteral("Verdana"));
  font.setPointSizeF(9.75);
  font.setBold(true);
  // Words on the picture: runs of inked columns, apart by three blank ones or more.
  const auto words = [](QCheckBox& box) {
    const QImage image = box.grab().toImage();
    const int from = box.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &box) +
                     box.style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &box);
    int count = 0, blank = 3;
    for (int x = std::max(0, from); x < image.width(); ++x) {
      bool ink = false;
      for (int y = 0; y < image.height() && !ink; ++y) ink = qGray(image.pixel(x, y)) < 100;
      if (ink && blank >= 3) ++count;
      blank = ink ? 0 : blank + 1;
    }
    return count;
  };
  FitCheckBox fit(name);
  QCheckBox plain(name);
  for (QCheckBox* box : {static_cast<QCheckBox*>(&fit), &plain}) {
    box->setFont(font);
    box->resize(180, 20);
  }
  EXPECT_EQ(words(fit), 7);
  EXPECT_LT(words(plain), 7) << "the plain box cuts the name: the check sees the difference";
  // With room enough it keeps its size.
  fit.resize(600, 20);
  EXPECT_EQ(words(fit), 7);
}

// Where Verdana is missing, its stand-in is no wider than the plain fallback
// that cut captions; installed faces are never replaced.
TEST_F(FitTextTest, MissingDesignFacesGetStandInsThatFit) {
  SubstituteMissingFaces();
  const QStringList installed = QFontDatabase::families();
  QFont verdana(QStringLiteral("Verdana"));
  verdana.setPointSizeF(9.75);
  if (installed.contains(QStringLiteral("Verdana"))) {
    EXPECT_EQ(QFontInfo(verdana).family(), QStringLiteral("Verdana"));
    return;
  }
  if (!installed.contains(QStringLiteral("DejaVu Sans Condensed")))
    GTEST_SKIP() << "no condensed DejaVu Sans installed";
  EXPECT_EQ(QFontInfo(verdana).family(), QStringLiteral("DejaVu Sans Condensed"));
  QFont plain(QStringLiteral("DejaVu Sans"));
  plain.setPointSizeF(9.75);
  const QString caption =
      QStringLiteral("file format Microsoft E&xcel compatible (limitation to 32767 lines)");
  EXPECT_LT(QFontMetricsF(verdana).horizontalAdvance(caption),
            QFontMetricsF(plain).horizontalAdvance(caption) * 0.95);
}

}  // namespace
}  // namespace kelvora::views
