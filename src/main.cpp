// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include "mainwindow/application.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The settings store is addressed by these two names.
  QCoreApplication::setOrganizationName(QStringLiteral("Kelvora"));
  QCoreApplication::setApplicationName(QStringLiteral("Kelvora"));
  kelvora::mainwindow::Application application;
  return application.Run();
}
