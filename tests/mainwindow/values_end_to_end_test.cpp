// SPDX-License-Identifier: GPL-3.0-or-later
// End to end on a real capture: simulator frames sent on the loopback
// adapter of a private network namespace, captured by the libpcap device
// through the main window, read on the Values tab. Needs root (CI runs as
// root); skips elsewhere.
//
// The private namespace keeps other tests' frames away, and its loopback
// gets an Ethernet MTU: with the host loopback's 64 KB MTU the kernel ring
// of a 256 KB capture buffer has room for two blocks only, which no real
// Ethernet adapter does to a capture.

#include <net/if.h>
#include <pcap/pcap.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "capture/acquisition_state.h"
#include "capture/pcap_capture.h"
#include "mainwindow/main_window_fixture.h"
#include "svsim/frame_builder.h"
#include "views/controls/toggle_button.h"

namespace kelvora::testing {
namespace {

// Moves this process into a network namespace of its own (ctest runs every
// test in a process of its own) with its loopback up at `mtu` bytes.
bool PrivateLoopback(int mtu, std::string& why) {
  if (geteuid() != 0) {
    why = "not root";
    return false;
  }
  if (unshare(CLONE_NEWNET) != 0) {
    why = std::string("unshare: ") + std::strerror(errno);
    return false;
  }
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    why = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  ifreq req{};
  std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
  req.ifr_mtu = mtu;
  bool ok = ioctl(fd, SIOCSIFMTU, &req) == 0;
  ok = ok && ioctl(fd, SIOCGIFFLAGS, &req) == 0;
  req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP);
  ok = ok && ioctl(fd, SIOCSIFFLAGS, &req) == 0;
  if (!ok) why = std::string("lo: ") + std::strerror(errno);
  close(fd);
  return ok;
}

class ValuesEndToEndTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    std::string why;
    if (!PrivateLoopback(1500, why))
      GTEST_SKIP() << "no private network namespace (" << why << "); CI runs as root";
    captureDevice = &pcap;
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    if (out) pcap_close(out);
  }

  capture::PcapCapture pcap;
  pcap_t* out = nullptr;
};

TEST_F(ValuesEndToEndTest, LoopbackStreamShowsItsValues) {
  QString loDescription;
  const int lo = UsableAdapterPosition(pcap, QStringLiteral("lo"), loDescription);
  ASSERT_GE(lo, 0) << "no loopback among the usable adapters";

  // The packet filter condition goes into the capture filter as it stands.
  svsim::StreamConfig config;
  config.svId = "KelvoraE2E01";
  config.source = {0x02, 0x4B, 0x45, 0x4C, 0x00, 0x77};
  Store(QStringLiteral("FilterContentString"), QString::fromStdString(config.svId));
  Store(QStringLiteral("Filterstring"), QStringLiteral("and ether src 02:4b:45:4c:00:77"));
  Store(QStringLiteral("Used Networkadapter"), QString::number(lo + 1));
  Store(QStringLiteral("MainActiveTab"), QStringLiteral("2"));
  Store(QStringLiteral("Internal Delay"), QStringLiteral("0"));
  Start();
  ASSERT_EQ(Find<QComboBox>(QStringLiteral("Combo1"))->currentIndex(), lo);

  Find<views::ToggleButton>(QStringLiteral("CWButton4"))->click();
  if (!state.modes.CaptureRunning) {
    const bool denied =
        !dialogs.messages.empty() && dialogs.messages.back().text.contains(QStringLiteral("no permission"));
    if (denied) GTEST_SKIP() << "no capture rights here; CI runs as root";
    FAIL() << "the capture did not start";
  }

  char errbuf[PCAP_ERRBUF_SIZE];
  out = pcap_open_live("lo", 65535, 0, 10, errbuf);
  ASSERT_NE(out, nullptr) << errbuf;
  svsim::PhaseSet set;
  set.currentRms = {250, 250, 250, 0};
  set.voltageRms = {11000, 11000, 11000, 0};
  svsim::StreamGenerator gen(config, set);
  auto* display0 = Find<QLabel>(QStringLiteral("Label5(0)"));
  auto* display4 = Find<QLabel>(QStringLiteral("Label5(4)"));
  // The simulator sends whole milliamperes and centivolts: the shown RMS may
  // differ from the set one in the last digit, never more. A lost frame
  // would cost the block its whole periods and show in the first decimal.
  const auto shown = [](QLabel* display) { return QLocale().toDouble(display->text()); };
  const auto whole = [&] { return std::abs(shown(display0) - 250.0) <= 0.0002; };
  // Sent at the stream's own rate, 4000 frames a second at most, until a
  // block has been shown whole (or ten seconds have passed). The Values mode
  // shows block after block; on a machine busy with other work the kernel
  // may drop a frame of one block (the views' buffer holds some 30 ms of
  // stream), and the next block is then shown whole.
  QElapsedTimer clock;
  clock.start();
  int blocksWithLoss = 0;
  QString lastShown = display0->text();
  while (!whole() && clock.elapsed() < 10000) {
    // Never more than a few at once: after a busy moment the stream runs
    // late rather than in a burst, as a real sender would.
    for (int burst = 0; burst < 4 && gen.samplesProduced() < static_cast<uint64_t>(clock.elapsed()) * 4 + 4;
         ++burst) {
      const std::vector<uint8_t> frame = gen.Next();
      ASSERT_EQ(pcap_inject(out, frame.data(), frame.size()), static_cast<int>(frame.size()))
          << pcap_geterr(out);
    }
    QApplication::processEvents(QEventLoop::AllEvents, 1);
    if (display0->text() != lastShown) {
      lastShown = display0->text();
      if (!whole()) ++blocksWithLoss;
    }
  }
  // Loss now and then is the machine's; loss in every block is ours.
  EXPECT_LE(blocksWithLoss, 3) << "kernel drops " << pcap.LastStatistics().dropped;
  EXPECT_NEAR(shown(display0), 250.0, 0.0002) << display0->text().toStdString();
  EXPECT_NEAR(shown(display4), 11.0, 0.0002) << display4->text().toStdString();
  EXPECT_EQ(Find<QLabel>(QStringLiteral("Label5(3)"))->text(), QStringLiteral("0.0000"));
  EXPECT_EQ(Panel(1), loDescription.left(60));
}

// A sender that keeps sending while the Values mode stops its capture at
// each block end and starts it again: every block shown holds samples that
// follow one another, the first one included. The frames that reached the
// adapter while a new capture was being set up come only in part, and a
// block that began with one of them was shown with a gap after its first
// row (RMS 99.98 for 100).
TEST_F(ValuesEndToEndTest, BlocksAfterEachRestartHoldConsecutiveSamples) {
  const QString sender = QStringLiteral(KELVORA_BINARY_DIR "/svsim");
  if (!QFile::exists(sender)) GTEST_SKIP() << "the simulator is not built: " << sender.toStdString();
  QString loDescription;
  const int lo = UsableAdapterPosition(pcap, QStringLiteral("lo"), loDescription);
  ASSERT_GE(lo, 0) << "no loopback among the usable adapters";
  Store(QStringLiteral("FilterContentString"), QStringLiteral("KelvoraE2E02"));
  Store(QStringLiteral("Used Networkadapter"), QString::number(lo + 1));
  Store(QStringLiteral("MainActiveTab"), QStringLiteral("2"));
  Store(QStringLiteral("Internal Delay"), QStringLiteral("0"));
  Start();
  Find<views::ToggleButton>(QStringLiteral("CWButton4"))->click();
  ASSERT_TRUE(state.modes.CaptureRunning);

  // Four seconds of stream at its own pace, from a process of its own, so
  // that frames arrive whatever this thread is doing.
  QProcess simulator;
  simulator.start(sender,
                  {QStringLiteral("--interface"), QStringLiteral("lo"), QStringLiteral("--svid"),
                   QStringLiteral("KelvoraE2E02"), QStringLiteral("--frames"), QStringLiteral("16000")});
  ASSERT_TRUE(simulator.waitForStarted(5000));
  const capture::StreamSlot& shown = state.streams[0];
  int32_t lastBlock = shown.BlockCount;
  int blocks = 0;
  std::vector<std::string> gaps;
  QElapsedTimer clock;
  clock.start();
  while (simulator.state() != QProcess::NotRunning && clock.elapsed() < 15000) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (shown.BlockCount == lastBlock) continue;
    lastBlock = shown.BlockCount;
    ++blocks;
    const std::vector<int32_t>& counters = shown.SampleCounters;
    for (size_t r = 1; r < counters.size(); ++r) {
      if (counters[r] != (counters[r - 1] + 1) % 4000) {
        gaps.push_back("block " + std::to_string(blocks) + " row " + std::to_string(r) + ": " +
                       std::to_string(counters[r - 1]) + " -> " + std::to_string(counters[r]));
        break;
      }
    }
  }
  simulator.waitForFinished(5000);
  ASSERT_GE(blocks, 8) << "too few blocks shown to judge";
  // A frame the kernel drops on a busy machine can cost a block now and
  // then; a gap in block after block is ours.
  EXPECT_LE(gaps.size(), 2u) << blocks << " blocks; first gap " << (gaps.empty() ? "" : gaps.front());
}

}  // namespace
}  // namespace kelvora::testing
