// SPDX-License-Identifier: GPL-3.0-or-later
// The sender on one end of a veth pair in a private namespace, a raw libpcap
// handle on the other end.
#include <gtest/gtest.h>
#include <net/if.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "svsim/frame_builder.h"
#include "svsim/sender.h"
#include "svsim/veth_pair.h"
#include "tools/sv_frame_reader.h"

namespace {

using svsim::VethPair;

class VethTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!VethPair::Available(&reason)) GTEST_SKIP() << reason;
    std::string error;
    pair_ = VethPair::Create(&error);
    ASSERT_TRUE(pair_) << error;
  }

  // A capture handle on the pair's second end; call while inside the namespace.
  pcap_t* OpenCapture() {
    char errbuf[PCAP_ERRBUF_SIZE];
    pcap_t* p = pcap_create(pair_->second().c_str(), errbuf);
    if (p == nullptr) {
      ADD_FAILURE() << errbuf;
      return nullptr;
    }
    // In immediate mode every ring slot is as large as the snapshot length:
    // at 65535 the 16 MB ring held some 250 frames, which a reader stalled by
    // a busy machine overran. Our frames stay below the 1500-byte MTU, so
    // 2048-byte slots hold every frame a test sends.
    pcap_set_snaplen(p, 2048);
    pcap_set_immediate_mode(p, 1);
    pcap_set_buffer_size(p, 16 * 1024 * 1024);
    pcap_set_timeout(p, 100);
    if (pcap_activate(p) < 0) {
      ADD_FAILURE() << "pcap_activate: " << pcap_geterr(p);
      pcap_close(p);
      return nullptr;
    }
    return p;
  }

  // Reads frames until `count` arrived or nothing came for `quiet`. The
  // handle is non-blocking: libpcap's own read timeout does not end a wait
  // for the first frame in immediate mode.
  static std::vector<std::vector<uint8_t>> Collect(pcap_t* p, size_t count, std::chrono::milliseconds quiet) {
    std::vector<std::vector<uint8_t>> frames;
    char errbuf[PCAP_ERRBUF_SIZE];
    if (pcap_setnonblock(p, 1, errbuf) != 0) {
      ADD_FAILURE() << errbuf;
      return frames;
    }
    pollfd fd{pcap_get_selectable_fd(p), POLLIN, 0};
    auto lastFrame = std::chrono::steady_clock::now();
    while (frames.size() < count && std::chrono::steady_clock::now() - lastFrame < quiet) {
      pcap_pkthdr* header = nullptr;
      const u_char* data = nullptr;
      const int rc = pcap_next_ex(p, &header, &data);
      if (rc == 1) {
        frames.emplace_back(data, data + header->caplen);
        lastFrame = std::chrono::steady_clock::now();
      } else if (rc == 0) {
        poll(&fd, 1, 20);
      } else {
        ADD_FAILURE() << "pcap_next_ex: " << pcap_geterr(p);
        break;
      }
    }
    return frames;
  }

  std::unique_ptr<VethPair> pair_;
};

TEST_F(VethTest, NamespaceHoldsThePairAndGoesAwayAfterwards) {
  const std::string path = "/var/run/netns/" + pair_->namespaceName();
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(if_nametoindex(pair_->first().c_str()), 0u) << "the pair must not be visible outside";
  {
    VethPair::Scope inside(*pair_);
    ASSERT_TRUE(inside.ok()) << inside.error();
    EXPECT_NE(if_nametoindex(pair_->first().c_str()), 0u);
    EXPECT_NE(if_nametoindex(pair_->second().c_str()), 0u);
    std::string error;
    EXPECT_FALSE(pair_->Enter(&error)) << "entering twice must fail";
  }
  EXPECT_EQ(if_nametoindex(pair_->first().c_str()), 0u) << "Leave() must take the thread back";
  pair_.reset();
  EXPECT_NE(stat(path.c_str(), &st), 0) << "the namespace must be removed";
}

TEST_F(VethTest, TwoInterleavedStreamsArriveIntactAndInOrder) {
  VethPair::Scope inside(*pair_);
  ASSERT_TRUE(inside.ok()) << inside.error();
  pcap_t* capture = OpenCapture();
  ASSERT_NE(capture, nullptr);

  svsim::StreamConfig a;
  a.svId = "VETH_A";
  svsim::StreamConfig b;
  b.svId = "VETH_B";
  b.appId = 0x4001;
  b.vlan = true;
  b.vlanId = 42;
  b.asdusPerFrame = 2;
  b.entries = 12;
  constexpr uint64_t kPerStream = 400;

  // Created while inside, so the thread starts in the namespace: the
  // sender's Open() finds the pair's first end from there.
  svsim::SendReport report;
  std::string openError;
  std::thread sending([&] {
    svsim::Sender sender;
    if (!sender.Open(pair_->first(), &openError)) return;
    svsim::StreamGenerator ga(a, svsim::PhaseSet{});
    svsim::StreamGenerator gb(b, svsim::PhaseSet{}, 7);
    svsim::Pacing pacing;
    pacing.framesPerSecond = 4000;
    pacing.framesPerStream = kPerStream;
    report = sender.Run({&ga, &gb}, pacing);
  });
  auto received = Collect(capture, 2 * kPerStream, std::chrono::seconds(10));
  sending.join();
  // Nothing else may arrive: no stray frames of the pair's own, no repeats.
  const auto extra = Collect(capture, 1, std::chrono::milliseconds(300));
  EXPECT_TRUE(extra.empty()) << extra.size() << " frame(s) more than were sent";
  pcap_close(capture);

  ASSERT_TRUE(openError.empty()) << openError;
  EXPECT_EQ(report.framesSent, 2 * kPerStream);
  EXPECT_EQ(report.sentPerStream, (std::vector<uint64_t>{kPerStream, kPerStream}));
  EXPECT_EQ(report.errors, 0u) << report.firstError;

  svsim::StreamGenerator ea(a, svsim::PhaseSet{});
  svsim::StreamGenerator eb(b, svsim::PhaseSet{}, 7);
  ASSERT_EQ(received.size(), 2 * kPerStream);
  for (size_t i = 0; i < received.size(); ++i) {
    const auto expected = i % 2 == 0 ? ea.Next() : eb.Next();
    ASSERT_EQ(received[i], expected) << "frame " << i << " differs";
  }
  svsim_test::ReadFrame last;
  std::string error;
  ASSERT_TRUE(svsim_test::ReadSvFrame(received.back(), &last, &error)) << error;
  EXPECT_TRUE(last.vlan);
  EXPECT_EQ(last.vlanId, 42);
}

TEST_F(VethTest, StopEndsAnOpenEndedRunAndUnpacedRunsSendTheirCount) {
  VethPair::Scope inside(*pair_);
  ASSERT_TRUE(inside.ok()) << inside.error();
  svsim::Sender sender;
  std::string error;
  ASSERT_TRUE(sender.Open(pair_->first(), &error)) << error;
  svsim::StreamGenerator gen(svsim::StreamConfig{}, svsim::PhaseSet{});

  std::atomic<bool> stop{false};
  svsim::Pacing openEnded;
  openEnded.framesPerSecond = 1000;
  openEnded.stop = &stop;
  svsim::SendReport report;
  std::thread run([&] { report = sender.Run({&gen}, openEnded); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stop.store(true);
  run.join();  // a run that ignored the flag would hang here
  EXPECT_GT(report.framesSent, 0u);

  svsim::Pacing unpaced;
  unpaced.framesPerSecond = 0;
  unpaced.framesPerStream = 2000;
  report = sender.Run({&gen}, unpaced);
  EXPECT_EQ(report.framesSent, 2000u);
  EXPECT_EQ(report.errors, 0u) << report.firstError;
}

TEST_F(VethTest, RefusedFramesAreCountedWithTheirReason) {
  VethPair::Scope inside(*pair_);
  ASSERT_TRUE(inside.ok()) << inside.error();
  svsim::Sender sender;
  std::string error;
  ASSERT_TRUE(sender.Open(pair_->first(), &error)) << error;
  svsim::StreamConfig huge;
  huge.asdusPerFrame = 40;  // about 4 kB: beyond the 1500-byte MTU
  svsim::StreamGenerator gen(huge, svsim::PhaseSet{});
  svsim::Pacing pacing;
  pacing.framesPerSecond = 0;
  pacing.framesPerStream = 5;
  const auto report = sender.Run({&gen}, pacing);
  EXPECT_EQ(report.framesSent, 0u);
  EXPECT_EQ(report.errors, 5u);
  EXPECT_NE(report.firstError.find("too long"), std::string::npos) << report.firstError;
}

// Line-rate sending: each stream from its own thread, in batches; a cycle
// of frames sent over again arrives whole and in order per stream, with
// nothing lost or repeated across the cycle's end.
TEST_F(VethTest, BatchedStreamsSendTheirCyclesInOrder) {
  VethPair::Scope inside(*pair_);
  ASSERT_TRUE(inside.ok()) << inside.error();
  pcap_t* capture = OpenCapture();
  ASSERT_NE(capture, nullptr);

  std::vector<std::vector<std::vector<uint8_t>>> cycles(2);
  for (int s = 0; s < 2; ++s) {
    svsim::StreamConfig config;
    config.svId = s == 0 ? "BATCH_A" : "BATCH_B";
    config.appId = static_cast<uint16_t>(0x4000 + s);
    svsim::StreamGenerator generator(config, svsim::PhaseSet{});
    // 4000 frames: smpCnt 0 to 3999, the cycle of a 50 Hz stream.
    for (int k = 0; k < 4000; ++k) cycles[static_cast<size_t>(s)].push_back(generator.Next());
  }
  constexpr uint64_t kPerStream = 4500;
  svsim::SendReport report;
  std::thread sending([&] {
    svsim::Sender sender;
    svsim::Pacing pacing;
    pacing.framesPerSecond = 20000;
    pacing.framesPerStream = kPerStream;
    report = sender.RunBatched(pair_->first(), cycles, pacing, 64);
  });
  const auto received = Collect(capture, 2 * kPerStream, std::chrono::seconds(10));
  sending.join();
  const auto extra = Collect(capture, 1, std::chrono::milliseconds(300));
  EXPECT_TRUE(extra.empty()) << extra.size() << " frame(s) more than were sent";
  pcap_close(capture);

  EXPECT_EQ(report.errors, 0u) << report.firstError;
  EXPECT_EQ(report.sentPerStream, (std::vector<uint64_t>{kPerStream, kPerStream}));
  ASSERT_EQ(received.size(), 2 * kPerStream);
  size_t next[2] = {0, 0};
  for (size_t i = 0; i < received.size(); ++i) {
    const size_t s = received[i] == cycles[0][next[0] % 4000] ? 0 : 1;
    ASSERT_EQ(received[i], cycles[s][next[s] % 4000])
        << "frame " << i << ": stream " << s << " frame " << next[s];
    ++next[s];
  }
  EXPECT_EQ(next[0], kPerStream);
  EXPECT_EQ(next[1], kPerStream);
}

TEST(Sender, OpenNamesAMissingInterface) {
  svsim::Sender sender;
  std::string error;
  EXPECT_FALSE(sender.Open("no-such-if0", &error));
  EXPECT_NE(error.find("no-such-if0"), std::string::npos) << error;
  const uint8_t frame[60] = {};
  EXPECT_FALSE(sender.SendFrame(frame, sizeof frame, &error));
  EXPECT_EQ(error, "the sender is not open");
  const auto report = sender.RunBatched("no-such-if0", {{std::vector<uint8_t>(60, 0)}}, svsim::Pacing{}, 8);
  EXPECT_EQ(report.framesSent, 0u);
  EXPECT_NE(report.firstError.find("no-such-if0"), std::string::npos) << report.firstError;
}

}  // namespace
