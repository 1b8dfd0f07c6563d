// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QMainWindow>

#include "mainwindow/program_identity.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Kelvora"));
  QCoreApplication::setApplicationName(QStringLiteral("Kelvora"));
  QMainWindow window;
  window.setWindowTitle(kelvora::mainwindow::ProgramTitle());
  window.resize(1024, 768);
  window.show();
  return app.exec();
}
