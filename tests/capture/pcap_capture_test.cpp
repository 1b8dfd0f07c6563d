// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/pcap_capture.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "capture/frame_ring.h"
#include "capture_test_support.h"

namespace kelvora::capture {
namespace {

std::vector<uint8_t> Bytes(uint8_t seed, size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i);
  return v;
}

TEST(FrameRing, HandsOverFramesInOrderAcrossTheWrap) {
  FrameRing ring(4096);
  uint8_t seed = 0;
  uint8_t expected = 0;
  int handed = 0;
  // Odd sizes walk the records across the end of the ring many times.
  for (int round = 0; round < 500; ++round) {
    const size_t size = 1 + (static_cast<size_t>(round) * 37) % 700;
    while (!ring.TryPush(static_cast<int32_t>(size + 4), Bytes(seed, size).data(),
                         static_cast<uint32_t>(size))) {
      Packet p;
      ASSERT_TRUE(ring.Next(p));  // full means something is waiting
      ASSERT_EQ(p.data[0], expected);
      ++expected;
      ++handed;
      ring.Release();
    }
    ++seed;
  }
  Packet p;
  while (ring.Next(p)) {
    EXPECT_EQ(p.data[0], expected);
    EXPECT_EQ(p.length, static_cast<int32_t>(p.data.size()) + 4);
    EXPECT_EQ(p.data.back(), static_cast<uint8_t>(expected + p.data.size() - 1));
    ++expected;
    ++handed;
  }
  EXPECT_EQ(handed, 500);
}

TEST(FrameRing, SpaceReturnsOnlyOnRelease) {
  FrameRing ring(4096);
  const auto frame = Bytes(1, 1000);
  int pushed = 0;
  while (ring.TryPush(1000, frame.data(), 1000)) ++pushed;
  EXPECT_EQ(pushed, 4);
  Packet outer, inner;
  ASSERT_TRUE(ring.Next(outer));
  ASSERT_TRUE(ring.Next(inner));  // read while the outer one is still in use
  EXPECT_FALSE(ring.TryPush(1000, frame.data(), 1000));
  EXPECT_EQ(outer.data[0], 1);  // untouched
  ring.Release();
  EXPECT_TRUE(ring.TryPush(1000, frame.data(), 1000));
  ring.SkipAll();
  EXPECT_FALSE(ring.HasUnread());
  EXPECT_FALSE(ring.Next(outer));
  // A frame that could never fit is refused rather than waited for.
  const auto huge = Bytes(0, 3000);
  ring.Release();
  EXPECT_FALSE(ring.TryPush(3000, huge.data(), 3000));
}

TEST(FrameRing, ResetEmptiesTheRingAndSizesItInBytesOfFrames) {
  FrameRing ring(4096);
  const auto frame = Bytes(7, 118);
  ASSERT_TRUE(ring.TryPush(118, frame.data(), 118));
  ring.Reset(262144);
  EXPECT_FALSE(ring.HasUnread());
  EXPECT_EQ(ring.capacity(), 262144u);
  // The views' 256 KB: each 118-byte frame takes 136 bytes with its header
  // (length, bytes kept, stamp).
  int pushed = 0;
  while (ring.TryPush(118, frame.data(), 118, 1700000000123456 + pushed)) ++pushed;
  EXPECT_EQ(pushed, 262144 / 136);
  Packet p;
  ASSERT_TRUE(ring.Next(p));
  EXPECT_EQ(p.data.size(), 118u);
  EXPECT_EQ(p.data[0], 7);
  EXPECT_EQ(p.timeUs, 1700000000123456);
  ASSERT_TRUE(ring.Next(p));
  EXPECT_EQ(p.timeUs, 1700000000123457);
  // A size between powers of two gets the next one: never less room.
  ring.Reset(300000);
  EXPECT_EQ(ring.capacity(), 524288u);
  EXPECT_FALSE(ring.Next(p));
}

// The reader thread and the GUI thread at once, each with a stale look at
// the other's position most of the time: every frame must arrive whole, in
// order, and none be written over before it is released.
TEST(FrameRing, TwoThreadsHandOverEveryFrameWhole) {
  FrameRing ring(4096);
  constexpr uint32_t kFrames = 200000;
  std::atomic<bool> abandoned{false};
  std::thread producer([&] {
    std::vector<uint8_t> frame(700);
    for (uint32_t i = 0; i < kFrames; ++i) {
      const size_t size = 4 + (i * 37) % 600;
      std::memcpy(frame.data(), &i, sizeof i);
      for (size_t b = 4; b < size; ++b) frame[b] = static_cast<uint8_t>(i + b);
      while (!ring.TryPush(static_cast<int32_t>(size), frame.data(), static_cast<uint32_t>(size))) {
        if (abandoned) return;
        std::this_thread::yield();
      }
    }
  });
  uint32_t consumed = 0;
  uint32_t firstBroken = kFrames;
  // A ring that loses its positions may stall rather than hand over junk.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (consumed < kFrames && std::chrono::steady_clock::now() < deadline) {
    Packet p;
    int read = 0;
    // Several frames held at once before their space goes back.
    while (read < 3 && ring.Next(p)) {
      uint32_t i = 0;
      std::memcpy(&i, p.data.data(), sizeof i);
      bool whole = i == consumed && p.data.size() == 4 + (i * 37) % 600;
      for (size_t b = 4; whole && b < p.data.size(); ++b) whole = p.data[b] == static_cast<uint8_t>(i + b);
      if (!whole && firstBroken == kFrames) firstBroken = consumed;
      ++consumed;
      ++read;
    }
    ring.Release();
    if (read == 0) std::this_thread::yield();
  }
  abandoned = true;
  producer.join();
  EXPECT_EQ(consumed, kFrames) << "the ring stalled";
  EXPECT_EQ(firstBroken, kFrames) << "the first frame not handed over whole";
  EXPECT_FALSE(ring.HasUnread());
}

TEST(PcapCapture, ListsEthernetAdaptersWithLoopbackButNotTheAnyDevice) {
  PcapCapture capture;
  std::vector<AdapterInfo> adapters;
  ASSERT_TRUE(capture.Adapters(adapters).ok());
  bool sawLoopback = false;
  for (const AdapterInfo& a : adapters) {
    if (a.name == QStringLiteral("any")) {
      EXPECT_FALSE(a.IsGood);
    }
    if (a.name == QStringLiteral("lo")) {
      EXPECT_TRUE(a.IsGood);
      sawLoopback = true;
    }
    EXPECT_FALSE(a.Description.isEmpty());
    if (a.name.startsWith(QStringLiteral("nflog")) || a.name.startsWith(QStringLiteral("dbus")) ||
        a.name.startsWith(QStringLiteral("usbmon"))) {
      EXPECT_FALSE(a.IsGood) << a.name.toStdString();
    }
  }
  EXPECT_TRUE(sawLoopback);
  EXPECT_FALSE(PcapCapture::IsEthernetCapable(QStringLiteral("no-such-if0"), false));
  EXPECT_FALSE(PcapCapture::IsEthernetCapable(QStringLiteral("lo"), false));
}

TEST(PcapCapture, StopWithNothingRunningIsTheNotRunningCode) {
  PcapCapture capture;
  const CaptureStatus status = capture.Stop();
  EXPECT_EQ(status.code, kErrorNotRunning);
  EXPECT_EQ(status.kind, CaptureFailure::NotRunning);
}

class PcapLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureCoreApplication();
    std::vector<AdapterInfo> adapters;
    ASSERT_TRUE(capture.Adapters(adapters).ok());
    const auto lo = std::find_if(adapters.begin(), adapters.end(),
                                 [](const AdapterInfo& a) { return a.name == QStringLiteral("lo"); });
    ASSERT_NE(lo, adapters.end());
    ASSERT_TRUE(capture.SelectAdapter(static_cast<int>(lo - adapters.begin())).ok());
    // Other programs may send sampled values on the loopback too: room for
    // their bursts as well as ours.
    config.BuffSize = kRecorderBufferSize;
    capture.Configure(config);
  }
  // Starts with `filter`; skips the test when this user may not capture.
  CaptureStatus StartOrSkip(const QString& filter) {
    config.BPFilter = filter;
    capture.Configure(config);
    CaptureStatus status = capture.Start();
    if (status.kind == CaptureFailure::PermissionDenied) {
      denied = true;
      deniedText = status.text;
    }
    return status;
  }
  static void Inject(const std::vector<uint8_t>& frame) {
    char errbuf[PCAP_ERRBUF_SIZE];
    pcap_t* out = pcap_open_live("lo", 65535, 0, 10, errbuf);
    ASSERT_NE(out, nullptr) << errbuf;
    EXPECT_EQ(pcap_inject(out, frame.data(), frame.size()), static_cast<int>(frame.size()))
        << pcap_geterr(out);
    pcap_close(out);
  }

  PcapCapture capture;
  CaptureConfig config;
  bool denied = false;
  QString deniedText;
};

TEST_F(PcapLoopbackTest, RejectedFilterIsTheFilterCode) {
  const CaptureStatus status = StartOrSkip(QStringLiteral("ether proto 0x88ba and nonsense("));
  if (denied) {
    // Without capture rights the start is refused before the filter is
    // looked at, and recognisably so.
    EXPECT_EQ(status.code, kErrorPermissionDenied);
    GTEST_SKIP() << "no capture rights here (" << deniedText.toStdString() << "); CI runs as root";
  }
  EXPECT_EQ(status.code, kErrorFilterRejected);
  EXPECT_FALSE(status.text.isEmpty());
  EXPECT_FALSE(capture.IsRunning());
}

TEST_F(PcapLoopbackTest, DeliversFilteredFramesOnTheGuiThreadAndNothingAfterStop) {
  const std::string id = "PcapLoopback" + std::to_string(getpid());
  std::vector<int> seen;
  std::set<std::thread::id> threads;
  capture.SetFrameHandler([&](const Packet& p) {
    threads.insert(std::this_thread::get_id());
    const std::string_view text(reinterpret_cast<const char*>(p.data.data()), p.data.size());
    if (text.find(id) == std::string_view::npos) return;
    EXPECT_EQ(p.length, static_cast<int32_t>(p.data.size()));
    seen.push_back((p.data[p.data.size() - 1]));
  });
  const CaptureStatus status = StartOrSkip(QStringLiteral("ether proto 0x88ba"));
  if (denied) GTEST_SKIP() << "no capture rights here (" << deniedText.toStdString() << "); CI runs as root";
  ASSERT_TRUE(status.ok()) << status.text.toStdString();

  for (int i = 0; i < 20; ++i) {
    auto frame = testing::SvFrame(id, static_cast<uint16_t>(i));
    frame.push_back(static_cast<uint8_t>(i));  // a marker at the end
    Inject(frame);
  }
  // Another ethertype does not pass the filter.
  auto ip = testing::SvFrame(id, 99);
  ip[12] = 0x08;
  ip[13] = 0x00;
  Inject(ip);

  QElapsedTimer clock;
  clock.start();
  while (seen.size() < 20 && clock.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  if (seen.size() != 20u) {
    capture.Stop();
    const auto& s = capture.LastStatistics();
    FAIL() << "seen " << seen.size() << " received " << s.received << " dropped " << s.dropped
           << " ifdropped " << s.interfaceDropped << " delivered " << s.delivered;
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
  EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});

  // Frames captured but not yet handled when the capture stops never arrive.
  auto late = testing::SvFrame(id, 500);
  late.push_back(200);
  Inject(late);
  clock.restart();
  while (clock.elapsed() < 100) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // no event loop
  ASSERT_TRUE(capture.Stop().ok());
  EXPECT_GE(capture.LastStatistics().received, 21u);
  EXPECT_EQ(capture.LastStatistics().dropped, 0u);
  clock.restart();
  while (clock.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(seen.size(), 20u);

  // A restart captures again.
  ASSERT_TRUE(capture.Start().ok());
  Inject(late);
  clock.restart();
  while (seen.size() < 21 && clock.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(seen.size(), 21u);
  EXPECT_TRUE(capture.Stop().ok());
}

// Whatever its length, a frame reaches the frame handler whole: the capture
// keeps no shorter head of it.
TEST_F(PcapLoopbackTest, KeepsLongFramesWhole) {
  const std::string id = "PcapLong" + std::to_string(getpid());
  std::vector<size_t> seen;
  capture.SetFrameHandler([&](const Packet& p) {
    const std::string_view text(reinterpret_cast<const char*>(p.data.data()), p.data.size());
    if (text.find(id) == std::string_view::npos) return;
    EXPECT_EQ(p.length, static_cast<int32_t>(p.data.size()));
    EXPECT_EQ(p.data.back(), 0xA5);
    seen.push_back(p.data.size());
  });
  const CaptureStatus status = StartOrSkip(QStringLiteral("ether proto 0x88ba"));
  if (denied) GTEST_SKIP() << "no capture rights here (" << deniedText.toStdString() << "); CI runs as root";
  ASSERT_TRUE(status.ok()) << status.text.toStdString();
  const std::vector<size_t> lengths = {2049, 9018, 60000};
  for (size_t length : lengths) {
    auto frame = testing::SvFrame(id, 1);
    frame.resize(length, 0);
    frame.back() = 0xA5;
    Inject(frame);
  }
  QElapsedTimer clock;
  clock.start();
  while (seen.size() < lengths.size() && clock.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(capture.Stop().ok());
  EXPECT_EQ(seen, lengths);
}

}  // namespace
}  // namespace kelvora::capture
