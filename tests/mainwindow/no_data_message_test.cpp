// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include "mainwindow/timed_message_box.h"
#include "views/qt_test_app.h"

namespace kelvora::mainwindow {
namespace {

class NoDataMessageTest : public ::testing::Test {
 protected:
  // Widgets need an application object before any is built; making it once for the suite lets
  // every test below share it.
  static void SetUpTestSuite() { testing::EnsureApplication(); }
};

TEST_F(NoDataMessageTest, TextStartsWithTheCallersLineAndListsTheReasons) {
  const QString expectedTail = QStringLiteral(
      " No data received!\r\n\r\nReasons:\r\n"
      "- check cable (crossed/straight network cable)\r\n"
      "- check your choice of the network adapter\r\n"
      "- check setup of your network connection (half duplex!)\r\n"
      "- check correct filter setup (filter condition, filter content)\r\n"
      "- run 'Find streams' on tab 'Setup'\r\n\r\n"
      "If it still fails, please restart the program and try it again.");
  // An empty caller line leaves only the tail, which itself starts with a space; a given line is
  // put in front of it unchanged, with no separator added.
  EXPECT_EQ(NoDataMessageText(QString()), expectedTail);
  EXPECT_EQ(NoDataMessageText(QStringLiteral("Recording isn't possible!")),
            QStringLiteral("Recording isn't possible!") + expectedTail);
}

TEST_F(NoDataMessageTest, CountsDownAndClosesItself) {
  // With a start of 30 and a last argument of 2, the countdown must already have moved after 21 ms
  // and must end in under 5000 ms.
  TimedMessageBox box(QStringLiteral("Attention"), QStringLiteral("text"), QStringLiteral("Close"),
                      QStringLiteral("This window will be closed after: #sec# seconds."), 30, 2);
  EXPECT_EQ(box.CountdownText(), QStringLiteral("This window will be closed after: 30 seconds."));
  EXPECT_EQ(box.windowTitle(), QStringLiteral("Attention"));
  EXPECT_EQ(box.Button()->text(), QStringLiteral("Close"));
  QString seenMidway;
  // Fires inside the modal loop that exec() runs, so it samples the caption partway through the
  // countdown.
  QTimer::singleShot(21, &box, [&] { seenMidway = box.CountdownText(); });
  QElapsedTimer clock;
  clock.start();
  box.exec();  // returns when the countdown runs out
  EXPECT_EQ(box.SecondsLeft(), 0);
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_TRUE(seenMidway.startsWith(QStringLiteral("This window will be closed after: ")));
  EXPECT_NE(seenMidway, QStringLiteral("This window will be closed after: 30 seconds."));
  EXPECT_FALSE(seenMidway.contains(QStringLiteral("#sec#")));
}

TEST_F(NoDataMessageTest, TheCloseButtonClosesAtOnce) {
  TimedMessageBox box(QStringLiteral("Attention"), QStringLiteral("text"), QStringLiteral("Close"),
                      QStringLiteral("#sec#"), 30, 1000);
  // Queued at 0 ms, the click runs as soon as exec() starts its loop, well before a 1000 step
  // could tick, so SecondsLeft stays at its start of 30.
  QTimer::singleShot(0, &box, [&] { box.Button()->click(); });
  QElapsedTimer clock;
  clock.start();
  box.exec();
  EXPECT_LT(clock.elapsed(), 900);
  EXPECT_EQ(box.SecondsLeft(), 30);
}

TEST_F(NoDataMessageTest, ShowNoDataMessageIsModalAndReturnsWhenClosed) {
  QString title, text, countdown;
  // Queued before the call below, this runs inside its modal loop, finds the box as the active
  // modal widget and clicks its button so the call returns.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<TimedMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->Text();
    countdown = box->CountdownText();
    box->Button()->click();
  });
  ShowNoDataMessage(QString(), NoDataTiming{30, 1000}, nullptr);
  EXPECT_EQ(title, QStringLiteral("Attention"));
  // Unlike NoDataMessageText's "\r\n", the shown text is expected with a plain "\n".
  EXPECT_TRUE(text.startsWith(QStringLiteral(" No data received!\n")));
  EXPECT_EQ(countdown, QStringLiteral("This window will be closed after: 30 seconds."));
}

}  // namespace
}  // namespace kelvora::mainwindow
