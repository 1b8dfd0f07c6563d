// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The benches' stand-in for the window's dialogs: every message is answered
// as a user who reads and closes it, printed and counted, since a bench whose
// program showed a message measured something else than it meant to.

#include <QString>
#include <cstdio>
#include <cstdlib>

#include "shared/dialogs.h"

namespace kelvora::bench {

class NotedDialogs : public shared::Dialogs {
 public:
  shared::MessageAnswer ShowMessage(const QString& title, const QString& text, shared::MessageIcon,
                                    shared::MessageButtons) override {
    std::fprintf(stderr, "message '%s': %s\n", qUtf8Printable(title), qUtf8Printable(text));
    ++messages;
    return shared::MessageAnswer::Ok;
  }
  QString PickFolder(const QString&, const QString&) override { return {}; }
  bool OpenWithShell(const QString&) override { return false; }
  void EndProgram() override {
    std::fprintf(stderr, "the program ended itself\n");
    std::exit(3);
  }
  int messages = 0;
};

}  // namespace kelvora::bench
