// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The application object: it owns the program's state once (settings
// record, unit scaling) and the platform services (dialogs,
// printers, the capture device), builds the
// main window with references to them and runs the program.

#include <memory>

#include "capture/pcap_capture.h"
#include "mainwindow/printers.h"
#include "mainwindow/qt_dialogs.h"
#include "shared/ini_settings.h"
#include "shared/sample_data.h"

namespace kelvora::mainwindow {

class MainWindow;

class Application {
 public:
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Starts the main window and runs until the program ends; the exit code.
  int Run();

 private:
  shared::IniSettings settings_;
  shared::MeasurementScaling scaling_;
  QtDialogs dialogs_;
  SystemPrinters printers_;
  capture::PcapCapture capture_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace kelvora::mainwindow
