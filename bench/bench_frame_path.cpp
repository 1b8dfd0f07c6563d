// SPDX-License-Identifier: GPL-3.0-or-later
// The frame path: every captured frame goes through the frame handler (copy,
// svID match, decode, whole-block validity, block-end bookkeeping). Frames
// are prebuilt by the simulator and delivered through the fake device's
// per-frame event to the real handler; the views do nothing. After each
// display block the capture is started again at once, as the re-arm timer
// does after the internal delay.
//
// It also writes the frames it uses to $TMPDIR/bench_frame_path.pcap, so
// that a decoder such as tshark can be timed on the very same frames.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <atomic>
#include <cstdlib>
#include <new>

#include "capture/acquisition_state.h"
#include "capture/capture_engine.h"
#include "capture/fake_capture.h"
#include "svsim/frame_builder.h"

// Counts every allocation of the program, so that the benchmark can report
// allocations per frame.
#include "allocation_counter.h"

namespace {

using namespace kelvora;
using capture::RunButton;

class NullViews : public capture::FrameViews, public capture::SampleSink {
 public:
  void ShowRmsValues(const capture::StreamBlock&) override {}
  void ClearValueLabels() override {}
  void ShowRealTimeValue(int, double value) override { benchmark::DoNotOptimize(value); }
  void ShowWaveforms(const capture::StreamBlock&, capture::ScaleMode) override {}
  void UpdatePhasorDiagram(const capture::StreamBlock&) override {}
  void CaptureReportFrame(std::span<const uint8_t>) override {}
  void ReportAnalyse(std::span<const uint8_t>) override {}
  void StreamSeen(const QString&) override {}
  void StoreSample(const capture::StreamSample& s) override {
    benchmark::DoNotOptimize(s.stream + s.index + s.smpCnt);
  }
  void BlockFull(int) override {}
  void SetRecordDurationCaption(const QString&) override {}
};

class NullControls : public capture::CaptureControls {
 public:
  bool RunButtonValue(RunButton) const override { return true; }
  void SetRunButtonValue(RunButton, bool) override {}
  bool RunButtonEnabled(RunButton) const override { return true; }
  void SetRunButtonEnabled(RunButton, bool) override {}
  void SetReportButtonEnabled(bool) override {}
  void CaptureRunningChanged(bool) override {}
  void AddAdapterListEntry(const QString&) override {}
  bool SelectAdapterListEntry(int) override { return true; }
  void SwitchTab() override {}
  void NoDataReceived(const QString&) override {}
  void CloseStreamFinder() override {}
  void EndRecording(const QString&) override {}
};

class NullDialogs : public shared::Dialogs {
 public:
  shared::MessageAnswer ShowMessage(const QString&, const QString&, shared::MessageIcon,
                                    shared::MessageButtons) override {
    return shared::MessageAnswer::Ok;
  }
  QString PickFolder(const QString&, const QString&) override { return {}; }
  bool OpenWithShell(const QString&) override { return false; }
  void EndProgram() override { std::abort(); }
};

constexpr int kFrames = 4000;  // one second of one stream

// One second of a stream: kFrames samples, `asdus` to a frame.
std::vector<std::vector<uint8_t>> Frames(const std::string& svId, uint16_t appId, int asdus = 1) {
  svsim::StreamConfig config;
  config.svId = svId;
  config.appId = appId;
  config.asdusPerFrame = asdus;
  svsim::StreamGenerator generator(config, svsim::PhaseSet{});
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < kFrames / asdus; ++i) frames.push_back(generator.Next());
  return frames;
}

struct Bench {
  explicit Bench(capture::CaptureMode mode, int32_t samplesPerBlock = 400) : mode(mode) {
    state.modes.RealTimeChannel = 1;
    state.SamplesPerBlock = samplesPerBlock;
    state.ResizeBlocks(samplesPerBlock);
    state.streams[0].FilterContentString = "KelvoraMU0101";
    device.adapterList = {{QStringLiteral("lo"), QStringLiteral("lo"), true}};
    engine.frames.ConnectSampleSink(&views);
    engine.control.SetWait([](int32_t) {});
    engine.control.FillAdapterList();
    state.modes.MeasurePacketLength = true;
    engine.control.InitNetworkAdapter(capture::kViewBufferSize);
    engine.control.StartCapture(mode);
  }
  // One frame through the device's event; a stopped display capture is
  // started again as the re-arm timer would.
  void Feed(const std::vector<uint8_t>& frame) {
    if (!state.modes.CaptureRunning) engine.control.StartCapture(mode);
    device.Deliver(frame);
  }

  capture::CaptureMode mode;
  capture::AcquisitionState state;
  shared::IniSettings settings;
  shared::MeasurementScaling scaling;
  capture::FakeCapture device;
  NullDialogs dialogs;
  NullViews views;
  NullControls controls;
  capture::CaptureEngine engine{state, settings, scaling, device, dialogs, views, controls};
};

void Report(benchmark::State& st, int64_t frames, int64_t allocations) {
  st.SetItemsProcessed(frames);
  st.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
}

// One second of one stream, again and again, in the Values mode; `asdus`
// samples to a frame.
void FeedValuesOneStream(benchmark::State& st, Bench& b, int asdus = 1) {
  const auto frames = Frames("KelvoraMU0101", 0x4000, asdus);
  int64_t fed = 0;
  const int64_t before = g_allocations.load();
  for (auto _ : st) {
    for (const auto& f : frames) b.Feed(f);
    fed += kFrames;
  }
  Report(st, fed, g_allocations.load() - before);
  st.counters["blocks"] = b.state.streams[0].BlockCount;
}

// The case the speed target is set for: Values, one stream, 400-sample blocks.
void BM_FramePath_ValuesOneStream(benchmark::State& st) {
  Bench b(capture::CaptureMode::Values);
  FeedValuesOneStream(st, b);
}
BENCHMARK(BM_FramePath_ValuesOneStream)->Unit(benchmark::kMicrosecond);

// The same second of samples sent eight to a frame, as 256-samples-per-period
// senders do; items are samples here.
void BM_FramePath_ValuesEightAsdus(benchmark::State& st) {
  Bench b(capture::CaptureMode::Values);
  FeedValuesOneStream(st, b, 8);
}
BENCHMARK(BM_FramePath_ValuesEightAsdus)->Unit(benchmark::kMicrosecond);

// Recording two streams: every frame also goes to a record buffer.
void BM_FramePath_RecordingTwoStreams(benchmark::State& st) {
  const auto one = Frames("KelvoraMU0101", 0x4000);
  const auto two = Frames("KelvoraMU0102", 0x4001);
  Bench b(capture::CaptureMode::Recording);
  b.state.streams[1].FilterContentString = "KelvoraMU0102";
  int64_t fed = 0;
  const int64_t before = g_allocations.load();
  for (auto _ : st) {
    for (int i = 0; i < kFrames; ++i) {
      b.Feed(one[static_cast<size_t>(i)]);
      b.Feed(two[static_cast<size_t>(i)]);
    }
    fed += 2 * kFrames;
  }
  Report(st, fed, g_allocations.load() - before);
}
BENCHMARK(BM_FramePath_RecordingTwoStreams)->Unit(benchmark::kMicrosecond);

// The Values tab's real-time mode: the AC estimate over the block at every
// frame, with one period, the default block, one second and the largest
// block the samplings box allows in practice. The cost per frame should not
// grow with the block.
void BM_FramePath_ValuesRealTime(benchmark::State& st) {
  Bench b(capture::CaptureMode::Values, static_cast<int32_t>(st.range(0)));
  b.state.modes.RealTimeValue = true;
  FeedValuesOneStream(st, b);
}
BENCHMARK(BM_FramePath_ValuesRealTime)
    ->Arg(80)
    ->Arg(400)
    ->Arg(4000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

void WritePcapForComparison() {
  std::vector<std::vector<uint8_t>> frames;
  svsim::StreamConfig config;
  svsim::StreamGenerator generator(config, svsim::PhaseSet{});
  for (int i = 0; i < 100 * kFrames; ++i) frames.push_back(generator.Next());
  const std::string path = QDir::temp().filePath(QStringLiteral("bench_frame_path.pcap")).toStdString();
  std::string error;
  if (svsim::WritePcap(path, frames, 250, &error))
    std::fprintf(stderr, "%zu frames written to %s for a comparison\n", frames.size(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  WritePcapForComparison();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
