// SPDX-License-Identifier: GPL-3.0-or-later
// The program's ends as the shell sees them: an end after an error leaves
// an exit status that is not 0, the user's "&End" leaves 0. Opening a file
// that is not there fails, whatever viewer is installed. Once the program
// ends on a signal, no message waits for a person: open boxes close, later
// ones are not shown, and what they say goes to stderr.

#include "mainwindow/qt_dialogs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <string>

#include "views/qt_test_app.h"

namespace kelvora::mainwindow {
namespace {

TEST(QtDialogsDeathTest, AnEndAfterAnErrorFailsAndTheUsersEndSucceeds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(QtDialogs().EndProgram(), ::testing::ExitedWithCode(kExitAfterError), "");
  EXPECT_NE(kExitAfterError, 0);
  EXPECT_EXIT(QtDialogs().EndProgramAsAsked(), ::testing::ExitedWithCode(0), "");
}

TEST(QtDialogs, OpeningAFileThatIsNotThereFailsAndSaysWhy) {
  const QString missing = QStringLiteral("/nonexistent/kelvora/SV record.xls");
  EXPECT_FALSE(QtDialogs().OpenWithShell(missing));
  EXPECT_EQ(QtDialogs().ShellOpenFailure(missing), QStringLiteral("the file does not exist."));
}

// Without the desktop's opener on the search path, the reason names it.
TEST(QtDialogs, WithoutAnOpenerTheReasonNamesIt) {
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("a.xls")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", dir.path().toLocal8Bit());
  const QString reason = QtDialogs().ShellOpenFailure(file.fileName());
  qputenv("PATH", path);
  EXPECT_EQ(reason, QStringLiteral("no program to open files is installed (xdg-open was not found)."));
}

using shared::MessageAnswer;
using shared::MessageButtons;
using shared::MessageIcon;
using ::testing::HasSubstr;

// A box left open by a fault is closed after a long while, so that the
// test fails instead of hanging; `fired` tells it happened.
class QtDialogsEnding : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    guard_.setInterval(20000);
    QObject::connect(&guard_, &QTimer::timeout, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        fired = true;
        modal->close();
      }
    });
    guard_.start();
  }

  bool fired = false;

 private:
  QTimer guard_;
};

TEST_F(QtDialogsEnding, OpenBoxesCloseAndSayTheirTextOnStderr) {
  QtDialogs dialogs;
  // A question opened over a message, as a message shown while another is
  // open; the stop comes while both wait.
  MessageAnswer inner = MessageAnswer::Yes;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [&] { dialogs.StopAskingUser(); });
    inner = dialogs.ShowMessage(QStringLiteral("Question"), QStringLiteral("Should the program be finished?"),
                                MessageIcon::Critical, MessageButtons::YesNo);
  });
  ::testing::internal::CaptureStderr();
  const MessageAnswer outer =
      dialogs.ShowMessage(QStringLiteral("Attention"),
                          QStringLiteral("There is no printer available\r\nTherefore printing is disabled."),
                          MessageIcon::Information, MessageButtons::Ok);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(fired) << "a box stayed open";
  EXPECT_EQ(outer, MessageAnswer::Ok);
  EXPECT_EQ(inner, MessageAnswer::No) << "a question closed unanswered changes nothing";
  EXPECT_THAT(err, HasSubstr("Attention: There is no printer available\nTherefore printing is disabled.\n"));
  EXPECT_THAT(err, HasSubstr("Question: Should the program be finished?\n"));
}

TEST_F(QtDialogsEnding, AfterTheStopNothingIsShown) {
  QtDialogs dialogs;
  dialogs.StopAskingUser();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(dialogs.ShowMessage(QStringLiteral("Attention"), QStringLiteral("Samples were lost"),
                                MessageIcon::Warning, MessageButtons::Ok),
            MessageAnswer::Ok);
  EXPECT_EQ(dialogs.ShowMessage(QStringLiteral("Attention"), QStringLiteral("Finish?"), MessageIcon::Question,
                                MessageButtons::YesNo),
            MessageAnswer::No);
  EXPECT_EQ(dialogs.PickFolder(QStringLiteral("Data path"), QDir::tempPath()), QString());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(fired) << "something waited for a person";
  EXPECT_THAT(err, HasSubstr("Attention: Samples were lost\n"));
  EXPECT_THAT(err, HasSubstr("Attention: Finish?\n"));
}

// The program's own loop and a box's loop inside it both return.
TEST_F(QtDialogsEnding, LeavingTheLoopsEndsTheMainLoopFromInsideABox) {
  QtDialogs dialogs;
  bool returned = false;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [&] {
      dialogs.StopAskingUser();
      dialogs.LeaveEventLoops();
    });
    ::testing::internal::CaptureStderr();
    dialogs.ShowMessage(QStringLiteral("Attention"), QStringLiteral("It was not possible to open the file"),
                        MessageIcon::Warning, MessageButtons::Ok);
    (void)::testing::internal::GetCapturedStderr();
    returned = true;
  });
  QTimer stuck;
  stuck.setSingleShot(true);
  QObject::connect(&stuck, &QTimer::timeout, [this] {
    fired = true;
    QCoreApplication::exit(1);
  });
  stuck.start(20000);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(returned);
  EXPECT_FALSE(fired);
}

}  // namespace
}  // namespace kelvora::mainwindow
