// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/controls/toggle_button.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <vector>

#include "qt_test_app.h"

namespace kelvora::views {
namespace {

// Each test gets a fresh button and notification list, since gtest builds a new fixture object for
// every test.
class ToggleButtonTest : public ::testing::Test {
 protected:
  // Widgets need an application object before the first one is built, so it is ensured once for
  // the whole suite.
  static void SetUpTestSuite() { testing::EnsureApplication(); }

  void SetUp() override {
    // 73 by 73 pixels matches the size hint the button reports, so the click point and the grabbed
    // image cover the whole face.
    button.resize(73, 73);
    // Every ValueChanged emission is appended in order, so tests can check both how many
    // notifications came and which values they carried.
    QObject::connect(&button, &ToggleButton::ValueChanged, [this](bool v) { notified.push_back(v); });
  }

  // A real press and release in the middle of the button, as a user's click.
  void UserClick() {
    // With a 73-pixel side, the middle pixel is at 36, half of 72.
    const QPointF centre(36.0, 36.0);
    QMouseEvent press(QEvent::MouseButtonPress, centre, button.mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, button.mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers synchronously, so the button has handled both events when UserClick
    // returns and the checks that follow see the new state.
    QApplication::sendEvent(&button, &press);
    QApplication::sendEvent(&button, &release);
  }

  ToggleButton button;
  std::vector<bool> notified;
};

TEST_F(ToggleButtonTest, StartsOffReadingRun) {
  EXPECT_FALSE(button.Value());
  EXPECT_EQ(button.text(), "RUN");
  EXPECT_EQ(button.sizeHint(), QSize(73, 73));
  EXPECT_EQ(button.font().family(), "Verdana");
  EXPECT_TRUE(button.font().bold());
  EXPECT_EQ(button.font().pointSize(), 12);
}

// Calling SetValue with the current value must not emit; two same-value calls in each direction
// leave exactly one notification per real change.
TEST_F(ToggleButtonTest, CodeChangesNotifyOnceAndOnlyOnRealChange) {
  button.SetValue(false);  // already off
  EXPECT_TRUE(notified.empty());

  button.SetValue(true);
  button.SetValue(true);
  EXPECT_EQ(button.text(), "STOP");
  button.SetValue(false);
  button.SetValue(false);
  EXPECT_EQ(button.text(), "RUN");
  EXPECT_EQ(notified, (std::vector<bool>{true, false}));
}

TEST_F(ToggleButtonTest, UserClicksNotifyWithTheNewValue) {
  UserClick();
  EXPECT_TRUE(button.Value());
  EXPECT_EQ(button.text(), "STOP");
  UserClick();
  EXPECT_FALSE(button.Value());
  EXPECT_EQ(button.text(), "RUN");
  EXPECT_EQ(notified, (std::vector<bool>{true, false}));
}

// A Space press followed by its release is the keyboard form of a click; one toggle from off gives
// a single true.
TEST_F(ToggleButtonTest, SpaceKeySwitchesLikeAClick) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QApplication::sendEvent(&button, &press);
  QApplication::sendEvent(&button, &release);
  EXPECT_EQ(notified, (std::vector<bool>{true}));
}

// A disabled button ignores the user but the program can still switch it off
// (the watchdog and the tab switch rely on that).
TEST_F(ToggleButtonTest, DisabledIgnoresUserButNotCode) {
  button.SetValue(true);
  button.setEnabled(false);
  // The click is sent while the button is disabled, yet the value stays true and no notification
  // is added.
  UserClick();
  EXPECT_TRUE(button.Value());
  button.SetValue(false);
  EXPECT_EQ(button.text(), "RUN");
  EXPECT_EQ(notified, (std::vector<bool>{true, false}));
}

TEST_F(ToggleButtonTest, CaptionPairFollowsValue) {
  button.SetCaptions(QStringLiteral("RUN"), QStringLiteral("WAIT"));
  EXPECT_EQ(button.text(), "RUN");
  button.SetValue(true);
  EXPECT_EQ(button.text(), "WAIT");
  // The on-caption of the new pair appears at once because the value is already true.
  button.SetCaptions(QStringLiteral("RUN"), QStringLiteral("STOP"));
  EXPECT_EQ(button.text(), "STOP");  // a new pair shows at once, without a notification
  EXPECT_EQ(notified, (std::vector<bool>{true}));
}

TEST_F(ToggleButtonTest, BackgroundColourAndLookFollowState) {
  button.SetBackgroundColor(QColor(204, 229, 254));
  EXPECT_EQ(button.BackgroundColor(), QColor(204, 229, 254));
  // grab renders the widget into an image; the off and on images must differ, so the state changes
  // the drawn face and not only the text.
  const QImage off = button.grab().toImage();
  EXPECT_EQ(off.pixelColor(0, 0), QColor(204, 229, 254));  // corner outside the round face
  button.SetValue(true);
  const QImage on = button.grab().toImage();
  EXPECT_NE(off, on);
}

}  // namespace
}  // namespace kelvora::views
