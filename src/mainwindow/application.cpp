// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/application.h"

#include <QApplication>

#include "mainwindow/main_window.h"
#include "views/controls/fit_text.h"

namespace kelvora::mainwindow {

Application::Application() {
  views::SubstituteMissingFaces();
  window_ = std::make_unique<MainWindow>(MainWindowParts{settings_, scaling_, dialogs_, printers_, capture_});
  dialogs_.SetParentWindow(window_.get());
}

Application::~Application() = default;

int Application::Run() {
  const bool loaded = window_->Load();
  // A termination signal during the start has shut the window; the main
  // loop would begin afresh and wait for nothing.
  if (window_->EndRequested()) return 0;
  if (!loaded) return 1;
  return QApplication::exec();
}

}  // namespace kelvora::mainwindow
