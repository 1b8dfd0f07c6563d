// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A Waveforms tab on a real capture engine with a fake device, for the tab's
// own tests and its print-out's. Each suite sets its state first, then calls
// MakeEngine and MakeTab.

#include <gtest/gtest.h>

#include <QFrame>
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

#include "capture/acquisition_state.h"
#include "capture/capture_engine.h"
#include "capture/capture_test_support.h"
#include "capture/fake_capture.h"
#include "views/controls/graph.h"
#include "views/waveforms_tab.h"

namespace kelvora::views {

class WaveformsTabFixture : public ::testing::Test {
 protected:
  // An engine on one loopback adapter.
  void MakeEngine() {
    device.adapterList = {{QStringLiteral("lo"), QStringLiteral("lo"), true}};
    engine =
        std::make_unique<capture::CaptureEngine>(state, settings, scaling, device, dialogs, views, controls);
  }

  // The tab on `page`, its controls initialised, a 900 x 600 graph shown.
  void MakeTab(StreamIdBoxes streamIds = {}, std::function<void()> saveSettings = {},
               std::function<void()> print = {}) {
    tab = std::make_unique<WaveformsTab>(
        &page, scaling, settings, engine->control, dialogs, streamIds,
        WaveformsTab::Hooks{std::move(saveSettings), std::move(print), QStringLiteral("Kelvora 9.9"), [] {
                              QImage logo(64, 12, QImage::Format_RGB32);
                              logo.fill(Qt::red);
                              return logo;
                            }});
    tab->InitControls();
    tab->WaveGraph()->resize(900, 600);
    tab->WaveGraph()->show();
    // As on the shown Waveforms tab: a RUN of a tab not shown starts nothing.
    tab->SidePanel()->show();
    page.show();
  }

  capture::testing::Log log;
  capture::AcquisitionState state;
  shared::MeasurementScaling scaling;
  shared::IniSettings settings;
  capture::FakeCapture device;
  capture::testing::RecordingDialogs dialogs{log};
  capture::testing::RecordingViews views{log};
  capture::testing::RecordingControls controls{log};
  std::unique_ptr<capture::CaptureEngine> engine;
  QWidget page;
  std::unique_ptr<WaveformsTab> tab;
};

}  // namespace kelvora::views
