// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop's own message boxes, folder picker and "open" behind the
// program's Dialogs interface.

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "shared/dialogs.h"

namespace kelvora::mainwindow {

// The exit status of a program ended by an error.
constexpr int kExitAfterError = 1;

class QtDialogs final : public shared::Dialogs {
 public:
  // Messages and the folder picker open over `parent` once it is set.
  void SetParentWindow(QWidget* parent) { parent_ = parent; }

  shared::MessageAnswer ShowMessage(const QString& title, const QString& text, shared::MessageIcon icon,
                                    shared::MessageButtons buttons) override;
  QString PickFolder(const QString& caption, const QString& startFolder) override;
  bool OpenWithShell(const QString& target) override;
  QString ShellOpenFailure(const QString& target) const override;
  void EndProgram() override;
  void EndProgramAsAsked() override;
  void StopAskingUser() override;
  void LeaveEventLoops() override;

 private:
  QPointer<QWidget> parent_;
  bool stopped_ = false;
  // The message boxes open now, the innermost last, with what they say.
  struct OpenBox {
    QPointer<QDialog> box;
    QString title;
    QString text;
  };
  std::vector<OpenBox> open_;
};

}  // namespace kelvora::mainwindow
