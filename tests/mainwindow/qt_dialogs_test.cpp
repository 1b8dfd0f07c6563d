// SPDX-License-Identifier: GPL-3.0-or-later
// The program's ends as the shell sees them: an end after an error leaves
// an exit status that is not 0, the user's "&End" leaves 0. Opening a file
// that is not there fails, whatever viewer is installed.

#include "mainwindow/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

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

}  // namespace
}  // namespace kelvora::mainwindow
