// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/qt_dialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

namespace kelvora::mainwindow {

namespace {

QMessageBox::Icon ToQt(shared::MessageIcon icon) {
  switch (icon) {
    case shared::MessageIcon::Critical:
      return QMessageBox::Critical;
    case shared::MessageIcon::Warning:
      return QMessageBox::Warning;
    case shared::MessageIcon::Information:
      return QMessageBox::Information;
    case shared::MessageIcon::Question:
      return QMessageBox::Question;
    case shared::MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// The answer to a message no one is asked about any more: the one that
// changes least (Ok, or No to a question).
shared::MessageAnswer Unasked(shared::MessageButtons buttons) {
  return buttons == shared::MessageButtons::YesNo ? shared::MessageAnswer::No : shared::MessageAnswer::Ok;
}

// Such a message's text goes to stderr.
shared::MessageAnswer WrittenOut(const QString& title, const QString& text, shared::MessageButtons buttons) {
  std::fprintf(stderr, "kelvora: %s: %s\n", qUtf8Printable(title), qUtf8Printable(text));
  std::fflush(stderr);
  return Unasked(buttons);
}

}  // namespace

shared::MessageAnswer QtDialogs::ShowMessage(const QString& title, const QString& text,
                                             shared::MessageIcon icon, shared::MessageButtons buttons) {
  const QString lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (stopped_) return WrittenOut(title, lines, buttons);
  QMessageBox box(
      ToQt(icon), title, lines,
      buttons == shared::MessageButtons::YesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
      parent_);
  open_.push_back({&box, title, lines});
  const int answer = box.exec();
  std::erase_if(open_, [&box](const OpenBox& open) { return open.box.isNull() || open.box == &box; });
  // Closed by the program's end, which has written it out.
  if (stopped_) return Unasked(buttons);
  if (buttons == shared::MessageButtons::Ok) return shared::MessageAnswer::Ok;
  return answer == QMessageBox::Yes ? shared::MessageAnswer::Yes : shared::MessageAnswer::No;
}

void QtDialogs::StopAskingUser() {
  if (stopped_) return;
  stopped_ = true;
  // No one may have read them; written out now, as the program may end
  // before their loops return. done() leaves each box's own loop, the
  // innermost first, so that every exec returns once those inside it have.
  for (auto open = open_.rbegin(); open != open_.rend(); ++open) {
    if (!open->box) continue;
    WrittenOut(open->title, open->text, shared::MessageButtons::Ok);
    open->box->done(QDialog::Rejected);
  }
}

void QtDialogs::LeaveEventLoops() { QCoreApplication::exit(0); }

QString QtDialogs::PickFolder(const QString& caption, const QString& startFolder) {
  if (stopped_) return {};
  QString folder =
      QFileDialog::getExistingDirectory(parent_, caption, startFolder, QFileDialog::ShowDirsOnly);
  // A picker closed by the program's end chose nothing.
  return stopped_ ? QString() : folder;
}

bool QtDialogs::OpenWithShell(const QString& target) {
  // A mail or web link goes as it stands; anything else is a local file or
  // folder and must not be read as a URL (a name may hold '#' or ':').
  // The scheme is read from the text itself: a strict parse refuses the
  // blanks of a mail subject, and a tolerant one encodes them.
  for (const char* scheme : {"mailto:", "http://", "https://"}) {
    if (target.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) {
      return QDesktopServices::openUrl(QUrl(target, QUrl::TolerantMode));
    }
  }
  // A viewer would only say later, if at all, that the file is not there.
  const QFileInfo file(target);
  if (!file.exists()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
}

QString QtDialogs::ShellOpenFailure(const QString& target) const {
  if (!QFileInfo::exists(target)) return QStringLiteral("the file does not exist.");
  // The desktop's opener on Linux; without it nothing can open a file.
  if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
    return QStringLiteral("no program to open files is installed (xdg-open was not found).");
  return QStringLiteral("the desktop has no program for this kind of file, or it failed to start.");
}

// "At once": no window close handler, no shutdown step. What the block
// writers wrote is already on disk; stdio buffers are flushed.
void QtDialogs::EndProgram() {
  RunBeforeFatalEnd();
  std::fflush(nullptr);
  std::_Exit(kExitAfterError);
}

void QtDialogs::EndProgramAsAsked() {
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace kelvora::mainwindow
