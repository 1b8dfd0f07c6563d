// SPDX-License-Identifier: GPL-3.0-or-later
// The sender on one end of a veth pair in a private namespace, a raw libpcap
// handle on the other end.
#include <gtest/gtest.h>
#include <net/if.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
    // Each 2048-byte frame takes a page of its own all the same: 64 MB hold
    // 16,384 frames, more than any test sends, so that a reader the machine
    // holds up for the whole run still loses nothing.
    pcap_set_snaplen(p, 2048);
    pcap_set_immediate_mode(p, 1);
    pcap_set_buffer_size(p, 64 * 1024 * 1024);
    pcap_set_timeout(p, 100);
    if (pcap_activate(p) < 0) {
      ADD_FAILURE() << "pcap_activate: " << pcap_geterr(p);
      pcap_close(p);
      return nullptr;
    }
    return p;
  }

  // Reads frames until `count` arrived or nothing came for `quiet`, or,
  // once `sent` is set, for a second. The handle is non-blocking:
  // libpcap's own read timeout does not end a wait for the first frame in
  // immediate mode.
  static std::vector<std::vector<uint8_t>> Collect(pcap_t* p, size_t count, std::chrono::milliseconds quiet,
                                                   const std::atomic<bool>* sent = nullptr) {
    std::vector<std::vector<uint8_t>> frames;
    char errbuf[PCAP_ERRBUF_SIZE];
    if (pcap_setnonblock(p, 1, errbuf) != 0) {
      ADD_FAILURE() << errbuf;
      return frames;
    }
    pollfd fd{pcap_get_selectable_fd(p), POLLIN, 0};
    auto lastFrame = std::chrono::steady_clock::now();
    auto waited = [&] {
      const auto since = std::chrono::steady_clock::now() - lastFrame;
      return since >= quiet || (sent != nullptr && sent->load() && since >= std::chrono::seconds(1));
    };
    while (frames.size() < count && !waited()) {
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

// The start time /proc gives for `pid` (field 22 of its stat), as text;
// empty when there is no such process.
std::string StartTimeOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat) || stat.rfind(')') == std::string::npos) return {};
  std::istringstream fields(stat.substr(stat.rfind(')') + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;
  return field;
}

bool NamespaceExists(const std::string& name) {
  struct stat st {};
  return stat(("/var/run/netns/" + name).c_str(), &st) == 0;
}

// Left-over namespaces go only when they are provably a crashed run's of
// this boot and pid namespace; another runner's stay, whether its maker is
// seen from here or not (a parallel run, another container, an older
// helper that named them after the pid alone).
TEST_F(VethTest, RemovesOnlyTheNamespacesOfItsOwnCrashedRuns) {
  // kelvora-svsim-<boot>-<pid namespace>-<pid>-<start time>-<counter>
  std::vector<std::string> own;
  std::istringstream parts(pair_->namespaceName());
  for (std::string part; std::getline(parts, part, '-');) own.push_back(part);
  ASSERT_EQ(own.size(), 7u) << pair_->namespaceName();
  const std::string& boot = own[2];
  const std::string& pidNamespace = own[3];
  ASSERT_EQ(own[4], std::to_string(getpid()));
  const std::string& ownStart = own[5];

  // A process that is gone, and one that runs beside the test.
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const pid_t alive = fork();
  ASSERT_GE(alive, 0);
  if (alive == 0) {
    pause();
    _exit(0);
  }
  struct Child {
    pid_t pid;
    ~Child() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } child{alive};
  const std::string aliveStart = StartTimeOf(alive);
  ASSERT_FALSE(aliveStart.empty());

  auto named = [](const std::string& b, const std::string& ns, pid_t pid, const std::string& start,
                  const char* counter = "0") {
    return "kelvora-svsim-" + b + "-" + ns + "-" + std::to_string(pid) + "-" + start + "-" + counter;
  };
  const std::string otherBoot = std::string(boot[0] == '0' ? "1" : "0") + boot.substr(1);
  const std::string earlierStart = std::to_string(std::stoull(ownStart) - 1);
  struct Case {
    const char* what;
    std::string name;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"a crashed run", named(boot, pidNamespace, gone, "12345"), true},
      {"a crashed run whose pid is this process's now", named(boot, pidNamespace, getpid(), earlierStart),
       true},
      {"a run going on beside", named(boot, pidNamespace, alive, aliveStart), false},
      {"this process's own", named(boot, pidNamespace, getpid(), ownStart, "99"), false},
      {"a run in another pid namespace", named(boot, "1", gone, "12345"), false},
      {"a run of an earlier boot", named(otherBoot, pidNamespace, gone, "12345"), false},
      {"an older helper's run", "kelvora-svsim-" + std::to_string(gone) + "-" + std::to_string(getpid()),
       false},
  };
  const std::string ip = svsim::FindIpCommand();
  std::string out;
  struct Cleanup {
    const std::vector<Case>& cases;
    const std::string& ip;
    ~Cleanup() {
      std::string out;
      for (const Case& c : cases)
        if (NamespaceExists(c.name)) svsim::RunProgram({ip, "netns", "delete", c.name}, &out);
    }
  } cleanup{cases, ip};
  for (const Case& c : cases) ASSERT_EQ(svsim::RunProgram({ip, "netns", "add", c.name}, &out), 0) << out;

  std::string error;
  auto another = VethPair::Create(&error);
  ASSERT_TRUE(another) << error;
  EXPECT_TRUE(NamespaceExists(pair_->namespaceName()));
  for (const Case& c : cases) EXPECT_EQ(NamespaceExists(c.name), !c.removed) << c.what << ": " << c.name;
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
// nothing lost or repeated across the cycle's end. What the machine did not
// deliver is what the kernel counts as dropped at the capture; the frames
// that did arrive must show the sender skipped, repeated and reordered
// nothing.
TEST_F(VethTest, BatchedStreamsSendTheirCyclesInOrder) {
  VethPair::Scope inside(*pair_);
  ASSERT_TRUE(inside.ok()) << inside.error();
  pcap_t* capture = OpenCapture();
  ASSERT_NE(capture, nullptr);

  constexpr size_t kCycle = 4000;  // smpCnt 0 to 3999, the cycle of a 50 Hz stream
  std::vector<std::vector<std::vector<uint8_t>>> cycles(2);
  for (uint16_t s = 0; s < 2; ++s) {
    svsim::StreamConfig config;
    config.svId = s == 0 ? "BATCH_A" : "BATCH_B";
    config.appId = static_cast<uint16_t>(0x4000 + s);
    svsim::StreamGenerator generator(config, svsim::PhaseSet{});
    for (size_t k = 0; k < kCycle; ++k) cycles[s].push_back(generator.Next());
  }
  constexpr uint64_t kPerStream = 4500;
  svsim::SendReport report;
  std::atomic<bool> sent{false};
  std::thread sending([&] {
    // Where the machine has no core to spare for each stream, the sender
    // leaves its threads unpinned. A thread moved to another core while
    // its last frames still wait in the first core's backlog (the kernel
    // takes them up later there on a busy machine) has its next frames
    // delivered first: order lost by the machine. On one core the backlog
    // keeps the order.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) <= 2) {
      int last = 0;
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) last = cpu;
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(last, &one);
      pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    }
    svsim::Sender sender;
    svsim::Pacing pacing;
    pacing.framesPerSecond = 20000;
    pacing.framesPerStream = kPerStream;
    report = sender.RunBatched(pair_->first(), cycles, pacing, 64);
    sent.store(true);
  });
  const auto received = Collect(capture, 2 * kPerStream, std::chrono::seconds(10), &sent);
  sending.join();
  const auto extra = Collect(capture, 1, std::chrono::milliseconds(300));
  EXPECT_TRUE(extra.empty()) << extra.size() << " frame(s) more than were sent";
  pcap_stat stats{};
  ASSERT_EQ(pcap_stats(capture, &stats), 0) << pcap_geterr(capture);
  pcap_close(capture);

  EXPECT_EQ(report.errors, 0u) << report.firstError;
  EXPECT_EQ(report.sentPerStream, (std::vector<uint64_t>{kPerStream, kPerStream}));
  // Each frame that arrived is its stream's next in the cycle, or one
  // further on by no more frames than the kernel says it dropped.
  const uint64_t dropped = stats.ps_drop;
  uint64_t skipped = 0;
  uint64_t next[2] = {0, 0};
  for (size_t i = 0; i < received.size(); ++i) {
    svsim_test::ReadFrame frame;
    std::string error;
    ASSERT_TRUE(svsim_test::ReadSvFrame(received[i], &frame, &error)) << "frame " << i << ": " << error;
    ASSERT_TRUE(frame.appId == 0x4000 || frame.appId == 0x4001) << "frame " << i << ": APPID " << frame.appId;
    const size_t s = frame.appId - 0x4000u;
    uint64_t at = next[s];
    while (at < kPerStream && at - next[s] <= dropped - skipped && received[i] != cycles[s][at % kCycle])
      ++at;
    ASSERT_TRUE(at < kPerStream && at - next[s] <= dropped - skipped)
        << "frame " << i << " is not stream " << s << "'s frame " << next[s] << " nor one of the "
        << dropped - skipped << " after it that the kernel may have dropped";
    skipped += at - next[s];
    next[s] = at + 1;
  }
  const uint64_t missing = skipped + (kPerStream - next[0]) + (kPerStream - next[1]);
  EXPECT_EQ(missing, dropped) << received.size() << " of " << 2 * kPerStream
                              << " frames arrived; the kernel dropped " << dropped;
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
