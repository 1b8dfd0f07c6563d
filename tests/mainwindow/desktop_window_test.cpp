// SPDX-License-Identifier: GPL-3.0-or-later
// The program as a user meets it on a desktop: started under a real X
// server (Xvfb) with a window manager (openbox), its main window opens
// maximised on the whole screen, at the smallest screen the program accepts
// and at a large one. The window system's answer is read with xdotool.

#include <gtest/gtest.h>

#include <QFile>
#include <QSize>
#include <QString>

#include "desktop.h"

namespace kelvora::testing {
namespace {

TEST(DesktopWindowTest, TheMainWindowOpensMaximisedOnTheWholeScreen) {
  const QString program = QStringLiteral(KELVORA_BINARY_DIR "/kelvora");
  if (!QFile::exists(program)) GTEST_SKIP() << "the program is not built: " << program.toStdString();
  // The smallest screen the program accepts, and a large one; each opening
  // on a tab of its own.
  struct Case {
    QSize screen;
    const char* tab;
  };
  for (const Case& c : {Case{{1024, 768}, "2"}, Case{{1600, 1200}, "4"}}) {
    SCOPED_TRACE(c.screen.width());
    Desktop desktop;
    const QString why = desktop.Start(c.screen);
    if (!why.isEmpty()) GTEST_SKIP() << "no desktop to start on: " << why.toStdString();
    ASSERT_TRUE(desktop.StartProgram(program, QStringLiteral("MainActiveTab=") + QString::fromLatin1(c.tab)));

    // Without a printer the start-up says so; the user closes the message.
    QString message;
    ASSERT_TRUE(WaitUntil(
        [&] {
          return !(message = desktop.FindWindow(QStringLiteral("^Attention$"))).isEmpty() ||
                 !desktop.ProgramRuns();
        },
        30000))
        << desktop.ProgramOutput().toStdString();
    ASSERT_TRUE(desktop.ProgramRuns()) << desktop.ProgramOutput().toStdString();
    // Behind the message the window is still out of sight, or already
    // maximised: never a strip at some default size.
    const QString early = desktop.FindWindow(QStringLiteral("^Kelvora: "));
    if (!early.isEmpty()) {
      EXPECT_EQ(desktop.WindowSize(early).width(), c.screen.width())
          << "the window came up during the set-up";
    }
    desktop.Tool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), message, QStringLiteral("key"),
                  QStringLiteral("Return")});

    // Maximised: as wide as the screen, as high as the screen less the
    // window manager's title bar.
    QString main;
    QSize size;
    const bool maximised = WaitUntil(
        [&] {
          main = desktop.FindWindow(QStringLiteral("^Kelvora: "));
          size = main.isEmpty() ? QSize() : desktop.WindowSize(main);
          return size.width() == c.screen.width() && size.height() >= c.screen.height() - 60;
        },
        20000);
    EXPECT_TRUE(maximised) << "window " << size.width() << "x" << size.height() << " on a screen of "
                           << c.screen.width() << "x" << c.screen.height();
    EXPECT_LE(size.width(), c.screen.width());
    EXPECT_LT(size.height(), c.screen.height()) << "the title bar stands above the window's inside";
    EXPECT_TRUE(desktop.ProgramRuns());

    desktop.Stop();
    const QStringList left = desktop.DisplayFilesLeft();
    EXPECT_TRUE(left.isEmpty()) << "the X server left " << left.join(QStringLiteral(", ")).toStdString();
  }
}

}  // namespace
}  // namespace kelvora::testing
