// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The real main window, offscreen, with a settings store in a temporary
// folder, scripted dialogs and a fixed set of printers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "capture/acquisition_state.h"
#include "capture/capture_engine.h"
#include "capture/fake_capture.h"
#include "mainwindow/exit_page.h"
#include "mainwindow/info_page.h"
#include "mainwindow/main_window.h"
#include "mainwindow/printers.h"
#include "mainwindow/settings_store.h"
#include "mainwindow/status_bar.h"
#include "scripted_dialogs.h"
#include "shared/ini_settings.h"
#include "shared/sample_data.h"
#include "views/qt_test_app.h"

namespace kelvora::testing {

// The adapter's place in the list of usable adapters, as the Setup list
// shows them from 0; -1 when the device does not offer it. `description`
// gets its description.
inline int UsableAdapterPosition(capture::PacketCapture& device, const QString& name, QString& description) {
  std::vector<capture::AdapterInfo> adapters;
  if (!device.Adapters(adapters).ok()) return -1;
  int position = 0;
  for (const capture::AdapterInfo& a : adapters) {
    if (!a.IsGood) continue;
    if (a.name == name) {
      description = a.Description;
      return position;
    }
    ++position;
  }
  return -1;
}

// Pumps the event loop until `done` holds or `ms` have passed. For waits on
// the program's real timers; the budget only matters when the test fails.
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

class FakePrinters : public mainwindow::PrinterSource {
 public:
  QStringList PrinterNames() const override { return names; }
  QString DefaultPrinterName() const override { return defaultName; }

  QStringList names{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")};
  QString defaultName = QStringLiteral("Beta");
};

class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureApplication();
    // Closing the window in a test must not end later event loops.
    QApplication::setQuitOnLastWindowClosed(false);
  }

  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
  }

  void TearDown() override {
    if (window) {
      state.modes.Exiting = true;  // a plain close, not the Exit tab
      window->close();
      window.reset();
    }
    QApplication::processEvents();
  }

  static void Store(const QString& key, const QString& value) {
    QSettings s(QStringLiteral("Kelvora"), QStringLiteral("Kelvora"));
    s.setValue(QStringLiteral("INI/") + key, value);
  }
  static QString Stored(const QString& key) {
    QSettings s(QStringLiteral("Kelvora"), QStringLiteral("Kelvora"));
    return s.value(QStringLiteral("INI/") + key).toString();
  }
  static bool IsStored(const QString& key) {
    QSettings s(QStringLiteral("Kelvora"), QStringLiteral("Kelvora"));
    return s.contains(QStringLiteral("INI/") + key);
  }

  mainwindow::MainWindow& Build(QSize screen = QSize(1280, 1024)) {
    mainwindow::MainWindowOptions options;
    options.screenSize = [screen] { return screen; };
    options.noData = noDataTiming;
    options.printerSetup = printerSetup;
    options.signalGraceMs = signalGraceMs;
    window = std::make_unique<mainwindow::MainWindow>(
        mainwindow::MainWindowParts{settings, scaling, dialogs, *printerSource, *captureDevice, &state},
        options);
    return *window;
  }
  mainwindow::MainWindow& Start(QSize screen = QSize(1280, 1024)) {
    Build(screen);
    EXPECT_TRUE(window->Load());
    return *window;
  }

  // Every print job goes to the PDF file `pdf`; `chosenPrinter` gets the
  // printer the window picked. Call before Build.
  void PrintToPdf(const QString& pdf, QString& chosenPrinter) {
    printerSetup = [pdf, &chosenPrinter](QPrinter& printer, const QString& chosen) {
      chosenPrinter = chosen;
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(pdf);
    };
  }

  template <typename T = QWidget>
  T* Find(const QString& name) const {
    T* w = window->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  QLineEdit* Box(int index) const { return Find<QLineEdit>(QStringLiteral("Text1(%1)").arg(index)); }
  QString Panel(int number) const { return window->Status()->PanelText(number); }
  int SelectedTab() const { return window->Tabs()->Selected(); }

  capture::AcquisitionState state;
  shared::IniSettings settings;
  shared::MeasurementScaling scaling;
  ScriptedDialogs dialogs;
  FakePrinters printers;
  // The printers the window lists; the fixed ones unless a test brings the
  // print system's.
  mainwindow::PrinterSource* printerSource = &printers;
  capture::FakeCapture device;
  // The device the window captures with; the fake one unless a test brings
  // a real one.
  capture::PacketCapture* captureDevice = &device;
  mainwindow::NoDataTiming noDataTiming{30, 5};
  // After a termination signal, how long the orderly end may take.
  int signalGraceMs = 2000;
  // Runs on each print job's printer (send it to a PDF file).
  std::function<void(QPrinter&, const QString& chosenPrinter)> printerSetup;
  std::unique_ptr<mainwindow::MainWindow> window;

 private:
  QTemporaryDir dir_;
};

}  // namespace kelvora::testing
