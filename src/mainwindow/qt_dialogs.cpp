// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/qt_dialogs.h"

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

}  // namespace

shared::MessageAnswer QtDialogs::ShowMessage(const QString& title, const QString& text,
                                             shared::MessageIcon icon, shared::MessageButtons buttons) {
  QMessageBox box(
      ToQt(icon), title, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
      buttons == shared::MessageButtons::YesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
      parent_);
  const int answer = box.exec();
  if (buttons == shared::MessageButtons::Ok) return shared::MessageAnswer::Ok;
  return answer == QMessageBox::Yes ? shared::MessageAnswer::Yes : shared::MessageAnswer::No;
}

QString QtDialogs::PickFolder(const QString& caption, const QString& startFolder) {
  return QFileDialog::getExistingDirectory(parent_, caption, startFolder, QFileDialog::ShowDirsOnly);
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
