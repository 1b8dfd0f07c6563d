// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTemporaryDir>

#include "mainwindow/main_window.h"
#include "mainwindow/main_window_fixture.h"
#include "recorder/recorder_tab.h"

namespace kelvora::recorder {

// The Recorder tab as the program runs it: placed by the main window,
// entered through the tab strip, fed by the capture engine from the
// simulated device, and recording stream 1 into a folder of its own.
class RecorderWindowTest : public kelvora::testing::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    device.adapterList = {{QStringLiteral("sv0"), QStringLiteral("Simulated bus"), true}};
    Store(QStringLiteral("Path of stored data"), data.path());
    Store(QStringLiteral("FilterContentString"), QStringLiteral("KelvoraMU0101"));
    Store(QStringLiteral("MainActiveTab"), QStringLiteral("1"));
  }

  RecorderTab& Tab() const { return *window->Recorder(); }

  QTemporaryDir data;
};

}  // namespace kelvora::recorder
