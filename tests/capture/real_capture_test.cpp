// SPDX-License-Identifier: GPL-3.0-or-later
// End to end: two simulated merging units send on one end of a veth pair in
// a private network namespace; the other end is captured by the libpcap
// device through the real frame handler in the recording mode. Needs root
// (CI runs as root); elsewhere it is skipped with the reason.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <thread>

#include "capture/acquisition_state.h"
#include "capture/pcap_capture.h"
#include "capture_test_support.h"
#include "svsim/sender.h"
#include "svsim/veth_pair.h"

namespace kelvora::capture {
namespace {

// Keeps the smpCnt of every recorded sample of each stream.
class SampleLog : public testing::RecordingViews {
 public:
  explicit SampleLog(testing::Log& log) : RecordingViews(log) {}
  void StoreSample(const StreamSample& sample) override {
    RecordingViews::StoreSample(sample);
    (sample.stream == 0 ? stream1 : stream2).push_back(sample.smpCnt);
  }
  std::vector<int32_t> stream1, stream2;
};

// Counts the places where a smpCnt does not follow its predecessor
// (wrapping at 4000 samples per second).
int Gaps(const std::vector<int32_t>& counts) {
  int gaps = 0;
  for (size_t i = 1; i < counts.size(); ++i) gaps += counts[i] != (counts[i - 1] + 1) % 4000;
  return gaps;
}

TEST(RealCapture, RecordsTwoStreamsFromAVethPairWithoutLoss) {
  std::string reason;
  if (!svsim::VethPair::Available(&reason)) GTEST_SKIP() << "no private network namespace here: " << reason;
  testing::EnsureCoreApplication();
  auto pair = svsim::VethPair::Create(&reason);
  ASSERT_NE(pair, nullptr) << reason;
  svsim::VethPair::Scope inside(*pair);
  ASSERT_TRUE(inside.ok()) << inside.error();

  testing::Log log;
  capture::AcquisitionState state;
  shared::IniSettings settings;
  shared::MeasurementScaling scaling;
  PcapCapture device;
  testing::RecordingDialogs dialogs(log);
  SampleLog views(log);
  testing::RecordingControls controls(log);
  CaptureEngine engine(state, settings, scaling, device, dialogs, views, controls);
  engine.frames.ConnectSampleSink(&views);

  state.SamplesPerBlock = 400;
  state.ResizeBlocks(400);
  state.modes.RealTimeChannel = 1;
  state.streams[0].FilterContentString = "KelvoraSV01";
  state.streams[1].FilterContentString = "KelvoraSV02";
  state.StreamCount = 2;

  // The capture end of the pair, as the user would pick it in the Setup list.
  engine.control.FillAdapterList();
  const auto entry = std::find(controls.adapterEntries.begin(), controls.adapterEntries.end(),
                               QString::fromStdString(pair->second()));
  ASSERT_NE(entry, controls.adapterEntries.end());
  settings.UsedNetworkAdapter = static_cast<int16_t>(entry - controls.adapterEntries.begin() + 1);

  // The Recorder's RUN.
  state.modes.MeasurePacketLength = true;
  engine.control.InitNetworkAdapter(kRecorderBufferSize);
  engine.control.StartCapture(CaptureMode::Recording);
  ASSERT_TRUE(state.modes.CaptureRunning)
      << (dialogs.messages.empty() ? "" : dialogs.messages.back().text.toStdString());

  svsim::StreamConfig first, second;
  first.svId = "KelvoraSV01";
  second.svId = "KelvoraSV02";  // the same length: one learnt frame length fits both
  second.appId = 0x4001;
  second.source[5] = 0x02;
  svsim::StreamGenerator one(first, svsim::PhaseSet{}), two(second, svsim::PhaseSet{});
  svsim::Sender sender;
  ASSERT_TRUE(sender.Open(pair->first(), &reason)) << reason;
  svsim::Pacing pacing;
  pacing.framesPerSecond = 4000;
  pacing.framesPerStream = 12000;  // three seconds
  svsim::SendReport report;
  std::atomic<bool> sent{false};
  std::thread sending([&] {
    report = sender.Run({&one, &two}, pacing);
    sent = true;
  });

  QElapsedTimer clock;
  clock.start();
  while (!sent && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  sending.join();
  // Let the last frames through the kernel and the ring.
  // A recording keeps the frame that gave the length too.
  const size_t expected = 2 * pacing.framesPerStream;
  clock.restart();
  while (views.stream1.size() + views.stream2.size() < expected && clock.elapsed() < 3000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(engine.control.StopCapture().ok());

  ASSERT_EQ(report.errors, 0u) << report.firstError;
  ASSERT_EQ(report.framesSent, 2 * pacing.framesPerStream);
  const CaptureStatistics& stats = device.LastStatistics();
  EXPECT_EQ(stats.dropped, 0u);
  EXPECT_EQ(stats.received, report.framesSent);
  EXPECT_EQ(stats.delivered, report.framesSent);
  EXPECT_TRUE(dialogs.messages.empty());

  // Every frame became a sample of its stream, in order, without a gap.
  EXPECT_EQ(views.stream1.size() + views.stream2.size(), expected);
  EXPECT_EQ(views.stream1.size(), pacing.framesPerStream);
  EXPECT_EQ(views.stream2.size(), pacing.framesPerStream);
  EXPECT_EQ(Gaps(views.stream1), 0);
  EXPECT_EQ(Gaps(views.stream2), 0);
  // A record block was written at every 4000th sample of each stream.
  EXPECT_EQ(std::count(log.begin(), log.end(), "BlockFull 0"),
            static_cast<long>(views.stream1.size() / 4000));
  EXPECT_EQ(std::count(log.begin(), log.end(), "BlockFull 1"),
            static_cast<long>(views.stream2.size() / 4000));
  EXPECT_FALSE(engine.timers.watchdog.IsEnabled());  // data arrived in time
}

// The capture device alone on the capture end of a fresh pair, as the Setup
// list would choose it.
class PairCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!svsim::VethPair::Available(&reason)) GTEST_SKIP() << "no private network namespace here: " << reason;
    testing::EnsureCoreApplication();
    pair = svsim::VethPair::Create(&reason);
    ASSERT_NE(pair, nullptr) << reason;
    inside = std::make_unique<svsim::VethPair::Scope>(*pair);
    ASSERT_TRUE(inside->ok()) << inside->error();
    std::vector<AdapterInfo> adapters;
    ASSERT_TRUE(device.Adapters(adapters).ok());
    const auto entry = std::find_if(adapters.begin(), adapters.end(), [&](const AdapterInfo& a) {
      return a.name == QString::fromStdString(pair->second());
    });
    ASSERT_NE(entry, adapters.end());
    ASSERT_TRUE(device.SelectAdapter(static_cast<int>(entry - adapters.begin())).ok());
    config.BPFilter = QString(kSampledValuesFilter);
    device.Configure(config);
  }
  void RunEventsFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  std::unique_ptr<svsim::VethPair> pair;
  std::unique_ptr<svsim::VethPair::Scope> inside;
  PcapCapture device;
  CaptureConfig config;
};

// The views' buffer of 256 KB holds a quarter of a second of two streams at
// the real pace (2000 frames of 118 bytes) while the GUI thread is busy
// elsewhere; nothing is lost, and every frame arrives once it is free again.
TEST_F(PairCapture, ViewsBufferCarriesTheFramesOfABusyQuarterSecond) {
  config.BuffSize = kViewBufferSize;
  device.Configure(config);
  size_t seen = 0;
  device.SetFrameHandler([&](const Packet& p) {
    EXPECT_EQ(p.data.size(), 118u);
    ++seen;
  });
  ASSERT_TRUE(device.Start().ok());

  svsim::StreamConfig first, second;
  first.svId = "KMU001";  // 118-byte frames
  second.svId = "KMU002";
  second.appId = 0x4001;
  svsim::StreamGenerator one(first, svsim::PhaseSet{}), two(second, svsim::PhaseSet{});
  svsim::Sender sender;
  std::string reason;
  ASSERT_TRUE(sender.Open(pair->first(), &reason)) << reason;
  svsim::Pacing pacing;
  pacing.framesPerSecond = 4000;
  pacing.framesPerStream = 2000;  // half a second, 4000 frames
  svsim::SendReport report;
  std::atomic<bool> sent{false};
  std::thread sending([&] {
    report = sender.Run({&one, &two}, pacing);
    sent = true;
  });
  // Busy for the first 300 ms: 2400 frames arrive meanwhile, more than the
  // ring alone holds, so the kernel's buffer carries the rest.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(seen, 0u);
  QElapsedTimer clock;
  clock.start();
  while ((!sent || seen < report.framesSent) && clock.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  sending.join();
  ASSERT_TRUE(device.Stop().ok());
  ASSERT_EQ(report.errors, 0u) << report.firstError;
  EXPECT_EQ(report.framesSent, 4000u);
  EXPECT_EQ(seen, report.framesSent);
  EXPECT_EQ(device.LastStatistics().dropped, 0u);
  EXPECT_EQ(device.LastStatistics().delivered, report.framesSent);
}

// A capture whose adapter goes away ends by itself and says so once, on the
// GUI thread; the device then counts as stopped.
TEST_F(PairCapture, AnAdapterThatGoesAwayEndsTheCaptureWithOneReport) {
  config.BuffSize = kViewBufferSize;
  device.Configure(config);
  std::vector<QString> reasons;
  std::set<std::thread::id> threads;
  device.SetEndedHandler([&](const QString& reason) {
    threads.insert(std::this_thread::get_id());
    reasons.push_back(reason);
    EXPECT_FALSE(device.IsRunning());
  });
  ASSERT_TRUE(device.Start().ok());
  RunEventsFor(50);
  std::string out;
  const std::string ip = svsim::FindIpCommand();
  ASSERT_EQ(svsim::RunProgram({ip, "-n", pair->namespaceName(), "link", "del", pair->second()}, &out), 0)
      << out;
  QElapsedTimer clock;
  clock.start();
  while (reasons.empty() && clock.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  RunEventsFor(300);
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_FALSE(reasons[0].isEmpty());
  EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_FALSE(device.IsRunning());
  EXPECT_EQ(device.Stop().code, kErrorNotRunning);
}

}  // namespace
}  // namespace kelvora::capture
