// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Modal messages, the folder picker, the shell "open" and the end of the
// program, behind one small interface so that tests can read and answer every
// message. The Qt implementation lives in mainwindow/.

#include <QString>
#include <functional>
#include <utility>

namespace kelvora::shared {

enum class MessageIcon { None, Critical, Warning, Information, Question };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual MessageAnswer ShowMessage(const QString& title, const QString& text, MessageIcon icon,
                                    MessageButtons buttons = MessageButtons::Ok) = 0;
  // Empty when the user cancels.
  virtual QString PickFolder(const QString& caption, const QString& startFolder) = 0;
  // Opens a file, folder or link with the desktop's handler; false on failure.
  virtual bool OpenWithShell(const QString& target) = 0;
  // Why `target` could not be opened, as far as it can be told; empty when
  // nothing is known.
  virtual QString ShellOpenFailure(const QString& target) const {
    (void)target;
    return {};
  }
  // Ends the program at once after a fatal message, with an exit status
  // that says it failed. Callers return right after.
  virtual void EndProgram() = 0;
  // Ends the program at once because the user asked for it (the "&End"
  // button, or a termination signal the orderly end could not carry out):
  // a normal end.
  virtual void EndProgramAsAsked() { EndProgram(); }

  // The program ends on a termination signal, and no one may be left
  // waiting for a person: messages that are open close (a question answered
  // No), and every later message is answered at once the same way, its text
  // written to stderr instead. The folder picker gives no folder from then on.
  virtual void StopAskingUser() {}
  // Returns from every event loop that runs, the message boxes' nested ones
  // included, and from the main loop, so that the program's end is not held
  // up by a loop a person would have to close.
  virtual void LeaveEventLoops() {}

  // What must be finished before the program ends after a fatal message
  // (the files of a running recording); EndProgram runs it once.
  void SetBeforeFatalEnd(std::function<void()> step) { beforeFatalEnd_ = std::move(step); }

 protected:
  void RunBeforeFatalEnd() {
    if (auto step = std::exchange(beforeFatalEnd_, nullptr)) step();
  }

 private:
  std::function<void()> beforeFatalEnd_;
};

}  // namespace kelvora::shared
