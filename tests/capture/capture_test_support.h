// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Doubles and a fixture for the capture engine's tests: views, controls and
// dialogs that log every call into one shared list, the fake capture device,
// and sampled-values frames from the simulator's frame builder.

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/acquisition_state.h"
#include "capture/capture_engine.h"
#include "capture/fake_capture.h"
#include "scripted_dialogs.h"
#include "shared/dialogs.h"
#include "shared/ini_settings.h"
#include "shared/sample_data.h"
#include "svsim/frame_builder.h"

namespace kelvora::capture::testing {

inline void EnsureCoreApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "capture_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

using Log = std::vector<std::string>;

inline std::string Text(const QString& s) { return s.toStdString(); }

// The scripted Dialogs double, its messages and program ends logged among
// the other doubles' calls.
class RecordingDialogs : public kelvora::testing::ScriptedDialogs {
 public:
  explicit RecordingDialogs(Log& log) {
    onMessage = [&log](const kelvora::testing::RecordedMessage& m) {
      log.push_back("Message " + Text(m.title));
    };
    onEndProgram = [&log] { log.push_back("EndProgram"); };
  }
};

inline const char* ButtonName(RunButton b) {
  switch (b) {
    case RunButton::Values:
      return "Values";
    case RunButton::Phasor:
      return "Phasor";
    case RunButton::Waveforms:
      return "Waveforms";
    case RunButton::Recorder:
      return "Recorder";
  }
  return "?";
}

class RecordingControls : public CaptureControls {
 public:
  explicit RecordingControls(Log& log) : log_(log) { enabled.fill(true); }

  bool RunButtonValue(RunButton b) const override { return value[Index(b)]; }
  void SetRunButtonValue(RunButton b, bool on) override {
    log_.push_back(std::string("Value ") + ButtonName(b) + (on ? " on" : " off"));
    if (value[Index(b)] == on) return;
    value[Index(b)] = on;
    if (onValueChanged) onValueChanged(b, on);
  }
  bool RunButtonEnabled(RunButton b) const override { return enabled[Index(b)]; }
  void SetRunButtonEnabled(RunButton b, bool e) override {
    log_.push_back(std::string("Enabled ") + ButtonName(b) + (e ? " on" : " off"));
    enabled[Index(b)] = e;
  }
  void SetReportButtonEnabled(bool e) override {
    log_.push_back(std::string("Enabled Report ") + (e ? "on" : "off"));
  }
  void CaptureRunningChanged(bool v) override {
    ringsVisible = v;
    log_.push_back(v ? "Rings shown" : "Rings hidden");
  }
  void AddAdapterListEntry(const QString& d) override { adapterEntries.push_back(d); }
  bool SelectAdapterListEntry(int index) override {
    log_.push_back("Select adapter " + std::to_string(index));
    if (index < 0 || static_cast<size_t>(index) >= adapterEntries.size()) return false;
    selectedAdapter = index;
    if (onAdapterSelected) onAdapterSelected(index);
    return true;
  }
  void SwitchTab() override { log_.push_back("SwitchTab"); }
  void NoDataReceived(const QString& line) override {
    log_.push_back("NoData '" + Text(line) + "'");
    if (onNoDataMessage) onNoDataMessage();
  }
  void CloseStreamFinder() override { log_.push_back("CloseStreamFinder"); }
  void EndRecording(const QString& message) override {
    endRecordingMessages.push_back(message);
    log_.push_back("EndRecording");
  }

  static size_t Index(RunButton b) { return static_cast<size_t>(b); }

  std::array<bool, 4> value{};
  std::array<bool, 4> enabled{};
  bool ringsVisible = false;
  std::vector<QString> adapterEntries;
  int selectedAdapter = -1;
  std::function<void(RunButton, bool)> onValueChanged;
  std::function<void(int)> onAdapterSelected;
  std::function<void()> onNoDataMessage;  // runs while the message is "open"
  std::vector<QString> endRecordingMessages;

 private:
  Log& log_;
};

// The views and the sample sink at once: the tests see the samples as the
// recording would.
class RecordingViews : public FrameViews, public SampleSink {
 public:
  explicit RecordingViews(Log& log) : log_(log) {}

  void ShowRmsValues(const StreamBlock&) override { Call("ShowRmsValues"); }
  void ClearValueLabels() override { Call("ClearValueLabels"); }
  void ShowRealTimeValue(int channel, double value) override {
    ++realTimeCalls;
    lastRealTime = {channel, value};
  }
  void ShowWaveforms(const StreamBlock&, ScaleMode mode) override {
    Call(mode == ScaleMode::Auto ? "ShowWaveforms Auto" : "ShowWaveforms Manual");
  }
  void UpdatePhasorDiagram(const StreamBlock&) override { Call("UpdatePhasorDiagram"); }
  void CaptureReportFrame(std::span<const uint8_t> frame) override {
    reportFrame.assign(frame.begin(), frame.end());
    Call("CaptureReportFrame");
  }
  void ReportAnalyse(std::span<const uint8_t>) override { Call("ReportAnalyse"); }
  void StreamSeen(const QString& id) override { Call("AddStreamId " + Text(id)); }
  void StoreSample(const StreamSample& sample) override {
    const int k = sample.stream;
    ++(k == 0 ? stored1 : stored2);
    (k == 0 ? last1 : last2) = {sample.index, sample.smpCnt};
    lastValues = sample.values;
    lastTimeUs = sample.captureTimeUs;
    lastFrame.assign(sample.frame.begin(), sample.frame.end());
    if (onStore) onStore(sample);
  }
  void BlockFull(int stream) override { Call("BlockFull " + std::to_string(stream)); }
  void SetRecordDurationCaption(const QString& caption) override { Call("Duration " + Text(caption)); }

  // Called with the name of every logged call, before it returns; may throw.
  std::function<void(const std::string&)> hook;
  // Called with every record sample stored.
  std::function<void(const StreamSample&)> onStore;
  std::vector<uint8_t> reportFrame;
  int realTimeCalls = 0;
  std::pair<int, double> lastRealTime{-1, 0.0};
  int stored1 = 0;
  int stored2 = 0;
  // The last sample's index in its record block and its smpCnt.
  std::pair<int, int> last1{-1, -1};
  std::pair<int, int> last2{-1, -1};
  // What the last sample carried besides.
  shared::SampleRow lastValues{};
  int64_t lastTimeUs = -1;
  std::vector<uint8_t> lastFrame;

 private:
  void Call(const std::string& name) {
    log_.push_back(name);
    if (hook) hook(name);
  }
  Log& log_;
};

// A stream-1 or stream-2 frame with given channel values (raw entries:
// currents 1 mA, voltages 10 mV per unit): `asdus` samples with these
// values, their smpCnt counting on from `smpCnt`.
inline std::vector<uint8_t> SvFrame(const std::string& svId, uint16_t smpCnt, const svsim::RawRow& raw = {},
                                    int entries = 8, int asdus = 1) {
  svsim::StreamConfig config;
  config.svId = svId;
  config.entries = entries;
  config.asdusPerFrame = asdus;
  std::vector<svsim::Sample> samples(static_cast<size_t>(asdus));
  for (int a = 0; a < asdus; ++a) {
    samples[static_cast<size_t>(a)].smpCnt = static_cast<uint16_t>(smpCnt + a);
    samples[static_cast<size_t>(a)].raw = raw;
  }
  return svsim::FrameBuilder(config).Build(samples);
}

// The frames of a sender that puts `asdus` consecutive samples of a
// balanced three-phase set into each frame.
inline svsim::StreamGenerator MultiAsduStream(const std::string& svId, int asdus) {
  svsim::StreamConfig config;
  config.svId = svId;
  config.asdusPerFrame = asdus;
  return svsim::StreamGenerator(config, svsim::PhaseSet{});
}

// A row of raw entries that decodes well above the validity threshold.
inline svsim::RawRow LoudRow(int32_t base = 1000) {
  svsim::RawRow raw{};
  for (int i = 0; i < 8; ++i) raw[static_cast<size_t>(i)] = base + i;
  return raw;
}

struct EngineFixture {
  EngineFixture() {
    EnsureCoreApplication();
    state.modes.MeasurePacketLength = true;
    state.modes.RealTimeChannel = 1;
    state.SelectedStream = 1;
    state.SamplesPerBlock = 400;
    state.ResizeBlocks(400);
    device.adapterList = {{QStringLiteral("lo"), QStringLiteral("lo"), true}};
    engine = std::make_unique<CaptureEngine>(state, settings, scaling, device, dialogs, views, controls);
    engine->frames.ConnectSampleSink(&views);
    engine->control.SetYield([this] {
      ++yields;
      log.push_back("Yield");
      if (onYield) onYield();
    });
    engine->control.SetWait([this](int32_t ms) {
      waits.push_back(ms);
      log.push_back("Wait " + std::to_string(ms));
    });
    engine->control.FillAdapterList();
  }

  // A RUN: the next frame gives the length, then the adapter is set up and
  // the mode started.
  void RunMode(CaptureMode mode, int32_t buffer = kViewBufferSize) {
    state.modes.MeasurePacketLength = true;
    engine->control.InitNetworkAdapter(buffer);
    engine->control.StartCapture(mode);
  }
  bool Send(const std::vector<uint8_t>& frame) { return device.Deliver(frame); }
  // Delivers a frame to the handler whether or not the device runs.
  void Handle(const std::vector<uint8_t>& frame) {
    engine->frames.OnFrame(Packet{static_cast<int32_t>(frame.size()), frame});
  }
  size_t Count(const std::string& entry) const {
    size_t n = 0;
    for (const auto& e : log) n += e == entry;
    return n;
  }

  Log log;
  capture::AcquisitionState state;
  shared::IniSettings settings;
  shared::MeasurementScaling scaling;
  FakeCapture device;
  RecordingDialogs dialogs{log};
  RecordingViews views{log};
  RecordingControls controls{log};
  std::unique_ptr<CaptureEngine> engine;
  int yields = 0;
  std::vector<int32_t> waits;
  std::function<void()> onYield;
};

}  // namespace kelvora::capture::testing
