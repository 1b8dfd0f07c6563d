// SPDX-License-Identifier: GPL-3.0-or-later
// The program's ends as the shell sees them: an end after an error leaves
// an exit status that is not 0, the user's "&End" leaves 0. Opening a file
// that is not there fails, whatever viewer is installed.

#include "mainwindow/qt_dialogs.h"

#include <gtest/gtest.h>

namespace kelvora::mainwindow {
namespace {

TEST(QtDialogsDeathTest, AnEndAfterAnErrorFailsAndTheUsersEndSucceeds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(QtDialogs().EndProgram(), ::testing::ExitedWithCode(kExitAfterError), "");
  EXPECT_NE(kExitAfterError, 0);
  EXPECT_EXIT(QtDialogs().EndProgramAsAsked(), ::testing::ExitedWithCode(0), "");
}

TEST(QtDialogs, OpeningAFileThatIsNotThereFails) {
  EXPECT_FALSE(QtDialogs().OpenWithShell(QStringLiteral("/nonexistent/kelvora/SV record.xls")));
}

}  // namespace
}  // namespace kelvora::mainwindow
