// SPDX-License-Identifier: GPL-3.0-or-later
// A termination signal (a logout, Ctrl-C, a closed terminal) ends the
// program whatever it is doing: over a message of the start-up, after an
// earlier signal, and when the orderly end does not get the program out.
// The messages of the scripted dialogs stand for the desktop's boxes: a
// signal that comes while one is open is handled in the box's own loop,
// which the test runs by pumping events inside the message.

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "main_window_fixture.h"
#include "mainwindow/tab_strip.h"

namespace kelvora::mainwindow {
namespace {

using testing::WaitFor;

const QString kNoPrinter = QStringLiteral("There is no printer available\r\nTherefore printing is disabled.");

struct SignalCase {
  int number;
  const char* name;
};

class SignalEnd : public testing::MainWindowTest, public ::testing::WithParamInterface<SignalCase> {
 protected:
  // `signal` is raised while the message `text` is open, and the message's
  // loop runs until the program stops asking; false when it never did.
  void RaiseOver(const QString& text, int signal) {
    dialogs.onMessage = [this, text, signal](const testing::RecordedMessage& message) {
      if (message.text != text || raised_) return;
      raised_ = true;
      ASSERT_EQ(::raise(signal), 0);
      stopped_ = WaitFor([this] { return dialogs.askingStopped; }, 20000);
    };
  }

  bool raised_ = false;
  bool stopped_ = false;
};

TEST_P(SignalEnd, OverTheStartUpMessageTheWindowClosesForGood) {
  printers.names.clear();
  RaiseOver(kNoPrinter, GetParam().number);
  Build();
  // Load returns to the start, which ends the program: nothing may wait.
  EXPECT_TRUE(window->Load());
  ASSERT_TRUE(raised_) << "the start-up showed no message about printers";
  EXPECT_TRUE(stopped_) << "the signal was not heard while the message was open";
  EXPECT_TRUE(window->EndRequested());
  EXPECT_TRUE(state.modes.Exiting);
  EXPECT_EQ(dialogs.leaveLoopsCalls, 1) << "the main loop would wait for nothing";
  // The rest of the set-up must not bring the window back.
  QApplication::processEvents();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(SelectedTab(), kTabExit);
}

TEST_P(SignalEnd, ASecondSignalEndsAtOnce) {
  // Only the second signal can end it at once here.
  signalGraceMs = 24 * 3600 * 1000;
  Start();
  window->Tabs()->Select(kTabSetup);
  // The orderly end runs, but something holds the program: here, the test.
  ASSERT_EQ(::raise(SIGTERM), 0);
  ASSERT_TRUE(WaitFor([this] { return dialogs.askingStopped; }));
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(dialogs.endAsAskedCalls, 0);
  ASSERT_EQ(::raise(GetParam().number), 0);
  EXPECT_TRUE(WaitFor([this] { return dialogs.endAsAskedCalls > 0; }, 20000));
  EXPECT_EQ(dialogs.endAsAskedCalls, 1);
  EXPECT_EQ(dialogs.endProgramCalls, 0) << "a signal is no failure";
}

INSTANTIATE_TEST_SUITE_P(EachSignal, SignalEnd,
                         ::testing::Values(SignalCase{SIGTERM, "SigTerm"}, SignalCase{SIGINT, "SigInt"},
                                           SignalCase{SIGHUP, "SigHup"}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                           return std::string(info.param.name);
                         });

// Without a second signal the program still ends: the orderly end has a
// while to get the program out, then it ends at once.
class SignalGrace : public testing::MainWindowTest {};

TEST_F(SignalGrace, WhenTheOrderlyEndHangsTheProgramEndsAtOnce) {
  signalGraceMs = 50;
  Start();
  ASSERT_EQ(::raise(SIGHUP), 0);
  ASSERT_TRUE(WaitFor([this] { return dialogs.askingStopped; }));
  EXPECT_TRUE(WaitFor([this] { return dialogs.endAsAskedCalls > 0; }, 20000));
  EXPECT_EQ(dialogs.endAsAskedCalls, 1);
}

}  // namespace
}  // namespace kelvora::mainwindow
