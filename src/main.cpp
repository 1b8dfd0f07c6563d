// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <cstdio>

#include "mainwindow/application.h"
#include "shared/secure_start.h"

int main(int argc, char* argv[]) {
  // First of all: before Qt reads its environment and arguments, and before
  // any thread exists, since each thread keeps its own capabilities.
  const kelvora::shared::SecureStartResult secure = kelvora::shared::SecureStart();
  if (!secure.ok) {
    std::fprintf(stderr, "kelvora: cannot give up the rights capturing does not need (%s)\n",
                 secure.error.c_str());
    return 1;
  }
  // The program takes no arguments; Qt's own (-platformpluginpath, -plugin,
  // -style, ...) can name code to load, and with raised rights none is
  // taken from the user.
  int qtArgc = secure.secure ? 1 : argc;
  QApplication app(qtArgc, argv);
  // The settings store is addressed by these two names.
  QCoreApplication::setOrganizationName(QStringLiteral("Kelvora"));
  QCoreApplication::setApplicationName(QStringLiteral("Kelvora"));
  kelvora::mainwindow::Application application;
  return application.Run();
}
