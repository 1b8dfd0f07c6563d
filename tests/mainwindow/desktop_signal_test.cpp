// SPDX-License-Identifier: GPL-3.0-or-later
// The program itself, started under a real X server (Xvfb) without a print
// system, so that its start-up shows the message that no printer is there.
// A logout's SIGTERM, a Ctrl-C's SIGINT and a closed terminal's SIGHUP sent
// while that message is open end the program; so do two signals in a row.
// The box is found with xdotool as a person would see it.

#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QProcess>
#include <QSize>
#include <QString>
#include <vector>

#include "desktop.h"

namespace kelvora::testing {
namespace {

struct SignalCase {
  const char* name;
  std::vector<int> sent;
};

TEST(DesktopWindowTest, ASignalOverTheStartUpMessageEndsTheProgram) {
  const QString program = QStringLiteral(KELVORA_BINARY_DIR "/kelvora");
  if (!QFile::exists(program)) GTEST_SKIP() << "the program is not built: " << program.toStdString();
  Desktop desktop;
  const QString why = desktop.Start(QSize(1280, 1024));
  if (!why.isEmpty()) GTEST_SKIP() << "no desktop to start on: " << why.toStdString();

  for (const SignalCase& c :
       {SignalCase{"SIGTERM", {SIGTERM}}, SignalCase{"SIGINT", {SIGINT}}, SignalCase{"SIGHUP", {SIGHUP}},
        SignalCase{"SIGHUP, SIGINT", {SIGHUP, SIGINT}}}) {
    SCOPED_TRACE(c.name);
    // The settings store is written anew for each start; without a print
    // system the start-up says so in a message.
    ASSERT_TRUE(desktop.StartProgram(program, QString()));
    QProcess& kelvora = desktop.Program();

    const bool boxOpen = WaitUntil(
        [&] {
          return !desktop.FindWindow(QStringLiteral("^Attention$")).isEmpty() || !desktop.ProgramRuns();
        },
        60000);
    ASSERT_TRUE(boxOpen && kelvora.state() == QProcess::Running)
        << "no message at start-up: " << desktop.ProgramOutput().toStdString();

    for (const int signal : c.sent) ASSERT_EQ(::kill(static_cast<pid_t>(kelvora.processId()), signal), 0);
    // Far beyond what the end takes; only a program that does not end
    // reaches it.
    const bool ended = kelvora.waitForFinished(20000);
    ASSERT_TRUE(ended) << "the program lives on after the signal";
    EXPECT_EQ(kelvora.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kelvora.exitCode(), 0);
    // The message a person may not have read is on stderr.
    EXPECT_TRUE(desktop.ProgramOutput().contains(QStringLiteral("Attention: There is no printer available")));
  }
}

}  // namespace
}  // namespace kelvora::testing
