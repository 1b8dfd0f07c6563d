// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "capture/acquisition_state.h"
#include "capture/capture_engine.h"
#include "capture/capture_test_support.h"
#include "capture/fake_capture.h"
#include "recorder_test_support.h"
#include "shared/ini_settings.h"
#include "shared/sample_data.h"
#include "views/qt_test_app.h"

namespace kelvora::recorder::testing {

// What a recording needs besides the Recorder tab: the settings, recording
// stream 1 in blocks of 400 into a folder of its own, and the real capture
// control on a simulated device; the other views and controls only log.
class RecorderEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kelvora::testing::EnsureApplication(); }

  void SetUp() override {
    settings.DataPath = dir.path();
    settings.FilterContentString = {QStringLiteral("KelvoraMU0101"), QStringLiteral("KelvoraMU0202")};
    state.SamplesPerBlock = 400;
    state.ResizeBlocks(state.SamplesPerBlock);
    state.StreamCount = 1;
    device.adapterList = {{QStringLiteral("sv0"), QStringLiteral("Simulated bus"), true}};
    engine.control.FillAdapterList();
  }

  QTemporaryDir dir;
  capture::AcquisitionState state;
  shared::IniSettings settings;
  shared::MeasurementScaling scaling;
  RecordingDialogs dialogs;
  capture::testing::Log captureLog;
  capture::testing::RecordingViews views{captureLog};
  capture::testing::RecordingControls controls{captureLog};
  capture::FakeCapture device;
  capture::CaptureEngine engine{state, settings, scaling, device, dialogs, views, controls};
};

}  // namespace kelvora::recorder::testing
