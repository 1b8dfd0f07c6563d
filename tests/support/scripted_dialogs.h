// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Dialogs double of every test program: it records every message,
// answers from a script (Ok, or No for a question, when the script is
// empty), hands out scripted folders and records what the program asked to
// open or end. Tests that log the calls of several doubles in one list, or
// that must fail when the program would end, hook in through onMessage and
// onEndProgram.

#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "shared/dialogs.h"

namespace kelvora::testing {

struct RecordedMessage {
  QString title;
  QString text;
  shared::MessageIcon icon = shared::MessageIcon::None;
  shared::MessageButtons buttons = shared::MessageButtons::Ok;
};

class ScriptedDialogs : public shared::Dialogs {
 public:
  shared::MessageAnswer ShowMessage(const QString& title, const QString& text, shared::MessageIcon icon,
                                    shared::MessageButtons buttons) override {
    messages.push_back({title, text, icon, buttons});
    if (onMessage) onMessage(messages.back());
    if (!answers.empty()) {
      const shared::MessageAnswer a = answers.front();
      answers.pop_front();
      return a;
    }
    return buttons == shared::MessageButtons::YesNo ? shared::MessageAnswer::No : shared::MessageAnswer::Ok;
  }
  QString PickFolder(const QString& caption, const QString& startFolder) override {
    folderRequests.push_back({caption, startFolder});
    if (folders.empty()) return {};
    const QString f = folders.front();
    folders.pop_front();
    return f;
  }
  bool OpenWithShell(const QString& target) override {
    opened.push_back(target);
    return shellSucceeds;
  }
  QString ShellOpenFailure(const QString&) const override { return shellFailure; }
  void EndProgram() override {
    ++endProgramCalls;
    RunBeforeFatalEnd();
    if (onEndProgram) onEndProgram();
  }
  void EndProgramAsAsked() override { ++endAsAskedCalls; }
  void StopAskingUser() override {
    if (!askingStopped) messagesBeforeStop = messages.size();
    askingStopped = true;
  }
  void LeaveEventLoops() override { ++leaveLoopsCalls; }

  // Texts of all messages with `title`.
  std::vector<QString> TextsTitled(const QString& title) const {
    std::vector<QString> out;
    for (const auto& m : messages)
      if (m.title == title) out.push_back(m.text);
    return out;
  }

  std::vector<RecordedMessage> messages;
  std::deque<shared::MessageAnswer> answers;
  std::function<void(const RecordedMessage&)> onMessage;
  std::deque<QString> folders;
  std::vector<std::pair<QString, QString>> folderRequests;
  std::vector<QString> opened;
  bool shellSucceeds = true;
  QString shellFailure;  // the reason a failed open gives
  std::function<void()> onEndProgram;
  int endProgramCalls = 0;  // ends after an error
  int endAsAskedCalls = 0;  // normal ends the user asked for
  // The program stopped asking (a termination signal); the messages before.
  bool askingStopped = false;
  size_t messagesBeforeStop = 0;
  int leaveLoopsCalls = 0;
};

}  // namespace kelvora::testing
