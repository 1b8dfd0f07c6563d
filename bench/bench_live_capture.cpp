// SPDX-License-Identifier: GPL-3.0-or-later
// The live capture path, end to end: two merging units' streams are replayed
// by two tcpreplay processes (one per stream, as two merging units send; one
// sender alone cannot reach the line rate on a veth pair) on one end of a
// veth pair in a private network namespace, and the other end is captured
// - by the program's own path: PcapCapture into the capture engine,
//   recording both streams as text (the Recorder's 32 MiB buffer), and, at the
//   real pace, the Values tab's real-time value with the views' 256 KB buffer;
// - by dumpcap on the same replay, writing a capture file with the same
//   kernel buffer size;
// - by nobody, to show what the senders reach on their own.
// For each replay rate it reports the frames offered (what tcpreplay sent),
// delivered (handed to the frame handler, or written by dumpcap), dropped
// (libpcap's counters), the rate tcpreplay reached, and the CPU time the
// capturing process used per frame and as a share of one core. Every
// combination runs several times, interleaved, and a table of medians with
// the ratio to dumpcap closes the output.
//
// With --line-rate[=RUNS] it runs the line-rate comparison instead: the
// simulator sends both streams at 905,797 frames/s together for 10 s (one
// thread per stream, batches of 256 frames per sendmmsg, the queueing
// discipline bypassed), and the same run captures them in turn
// - by nobody (what the sender reaches on its own),
// - by the floor: libpcap opened as the program opens it (block mode, the
//   recorder's buffer, the same filter) in a process that only counts frames,
// - by dumpcap, and
// - by the program recording both streams as text, and
// - by the program recording both streams as COMTRADE ("comtrade").
// It reports frames offered, reached (per stream), lost (per stream, in
// every run) and CPU per frame of each, RUNS times (default 1), interleaved.
//
// Needs root (a network namespace and raw sockets), iproute2, tcpreplay and
// dumpcap; without them it says why and skips, successfully.
//
// Figures depend on the machine's load: note it (the load average is
// printed) when quoting them.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/acquisition_state.h"
#include "capture/capture_engine.h"
#include "capture/pcap_capture.h"
#include "noted_dialogs.h"
#include "recorder/block_writer.h"
#include "recorder/record_buffers.h"
#include "recorder/recording_session.h"
#include "svsim/frame_builder.h"
#include "svsim/veth_pair.h"

extern char** environ;

namespace {

using namespace kelvora;
using Clock = std::chrono::steady_clock;

// 118-byte frames, as on the process bus the figures were first taken on:
// a six-letter svID makes the simulator's frame exactly that long.
const std::string kSvId1 = "KMU001";
const std::string kSvId2 = "KMU002";
constexpr int kFramesPerStreamInFile = 100000;  // a multiple of 4000: smpCnt runs on across loops
int g_repetitions = 3;
// One GbE carries at most this many frames of 118 bytes a second (with
// preamble and inter-frame gap, 138 bytes on the wire).
constexpr double kLineRate = 905797;
// The line-rate comparison's run: 10 s of both streams at the line rate.
constexpr double kLineRateSeconds = 10.0;
// Frames per sendmmsg call of the line-rate sender.
constexpr int kLineRateBatch = 256;
// Frames still on their way when the sender has finished: the capture's
// block timeout and the GUI thread's turn.
constexpr auto kDrainTime = std::chrono::milliseconds(300);

// ---- doubles of the window side -------------------------------------------

using bench::NotedDialogs;

class AdapterList : public capture::CaptureControls {
 public:
  bool RunButtonValue(capture::RunButton) const override { return true; }
  void SetRunButtonValue(capture::RunButton, bool) override {}
  bool RunButtonEnabled(capture::RunButton) const override { return true; }
  void SetRunButtonEnabled(capture::RunButton, bool) override {}
  void SetReportButtonEnabled(bool) override {}
  void CaptureRunningChanged(bool) override {}
  void AddAdapterListEntry(const QString& description) override { entries.push_back(description); }
  bool SelectAdapterListEntry(int index) override {
    return index >= 0 && static_cast<size_t>(index) < entries.size();
  }
  void SwitchTab() override {}
  void NoDataReceived(const QString& line) override {
    std::fprintf(stderr, "no data: %s\n", qUtf8Printable(line));
  }
  void CloseStreamFinder() override {}
  void EndRecording(const QString& message) override {
    if (!message.isEmpty()) std::fprintf(stderr, "recording ended: %s\n", qUtf8Printable(message));
  }
  std::vector<QString> entries;
};

class NoRecordingControls : public recorder::RecordingControls {
 public:
  void ShowRunStopButton() override {}
  void EndAtLastRow() override {}
  void EndAfterWriteError(const recorder::FileFault&) override { ++writeErrors; }
  // The disk fell a minute behind: the recording would end here.
  void EndWithMessage(const QString&) override { ++writeErrors; }
  int writeErrors = 0;
};

// What the frame handler asks of the views: the recorder's buffers and text
// files for real, everything shown on screen as a no-op.
class RecorderViews : public capture::FrameViews, public capture::SampleSink {
 public:
  explicit RecorderViews(recorder::RecordingSession& session) : session_(session) {}
  void ShowRmsValues(const capture::StreamBlock&) override {}
  void ClearValueLabels() override {}
  void ShowRealTimeValue(int, double value) override {
    benchmark::DoNotOptimize(value);
    ++realTimeValues;
  }
  void ShowWaveforms(const capture::StreamBlock&, capture::ScaleMode) override {}
  void UpdatePhasorDiagram(const capture::StreamBlock&) override {}
  void CaptureReportFrame(std::span<const uint8_t>) override {}
  void ReportAnalyse(std::span<const uint8_t>) override {}
  void StreamSeen(const QString&) override {}
  void StoreSample(const capture::StreamSample& sample) override {
    session_.StoreSample(sample);
    ++samples[static_cast<size_t>(sample.stream)];
  }
  void BlockFull(int stream) override { session_.BlockFull(stream); }
  void SetRecordDurationCaption(const QString&) override {}

  uint64_t samples[2] = {0, 0};
  uint64_t realTimeValues = 0;

 private:
  recorder::RecordingSession& session_;
};

// ---- child processes --------------------------------------------------------

// A program started with its standard output and error on one pipe. It runs
// in the network namespace of the thread that started it.
class Child {
 public:
  bool Start(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      pid_ = -1;
      return false;
    }
    fd_ = fds[0];
    fcntl(fd_, F_SETFL, O_NONBLOCK);
    return true;
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  // Collects what the child printed so far.
  void Read() {
    char buffer[4096];
    ssize_t n;
    while (fd_ >= 0 && (n = read(fd_, buffer, sizeof buffer)) > 0)
      output_.append(buffer, static_cast<size_t>(n));
  }
  // True once the child has ended (then reaped).
  bool Ended() {
    Read();
    if (pid_ <= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    Read();
    return true;
  }
  void WaitEnd() {
    while (!Ended()) {
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 20);
    }
  }
  // Waits until the output holds `text`; false after `timeout` or when the
  // child ended first.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (output_.find(text) == std::string::npos) {
      if (Ended() || Clock::now() > end) return output_.find(text) != std::string::npos;
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 20);
      Read();
    }
    return true;
  }
  void Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
  }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string output_;
};

// CPU time of every thread of a running process, in seconds (the scheduler's
// own account, to the nanosecond).
double ProcessCpuSeconds(pid_t pid) {
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  double seconds = 0;
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    std::ifstream in(tasks.filePath(task + QStringLiteral("/schedstat")).toStdString());
    unsigned long long ns = 0;
    if (in >> ns) seconds += static_cast<double>(ns) / 1e9;
  }
  return seconds;
}

double RusageSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto s = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// ---- one replay -------------------------------------------------------------

struct Replay {
  double pps = 0;  // 0: as fast as tcpreplay can
  uint64_t frames = 0;
  bool lineRate = false;  // sent by the simulator's line-rate sender, not tcpreplay
};

// The stream a frame belongs to, by the last byte of its source address
// (0x01 and 0x02 in the replayed files and from the simulator); -1 for none.
int StreamOf(const unsigned char* frame, size_t length) {
  if (length < 12) return -1;
  return frame[11] == 0x01 ? 0 : frame[11] == 0x02 ? 1 : -1;
}

struct Outcome {
  uint64_t offered = 0;    // frames tcpreplay sent
  double reachedPps = 0;   // the rate it reached
  uint64_t delivered = 0;  // frames handed on (frame handler / capture file)
  uint64_t dropped = 0;    // libpcap's kernel and interface drops
  uint64_t offeredPerStream[2] = {0, 0};
  uint64_t deliveredPerStream[2] = {0, 0};
  bool perStream = false;  // deliveredPerStream was counted
  double cpuSeconds = 0;   // the capturing process, during the replay
  double guiSeconds = 0;   // of which the GUI thread (ours only)
  double wallSeconds = 0;
  bool ok = false;
  std::string error;
  uint64_t lost() const { return offered > delivered ? offered - delivered : 0; }
  uint64_t lost(int s) const {
    return offeredPerStream[s] > deliveredPerStream[s] ? offeredPerStream[s] - deliveredPerStream[s] : 0;
  }
  double cpuShare() const { return wallSeconds > 0 ? cpuSeconds / wallSeconds : 0; }
  double cpuNanosPerFrame() const {
    return offered > 0 ? cpuSeconds * 1e9 / static_cast<double>(offered) : 0;
  }
};

struct Setup {
  std::string tcpreplay, dumpcap, svsim;
  std::string pcapPaths[2];  // one stream each
  std::unique_ptr<svsim::VethPair> pair;
  std::unique_ptr<svsim::VethPair::Scope> inside;
};

// Stream `stream`'s sender: half the replay's frames at half its rate.
std::vector<std::string> TcpreplayCommand(const Setup& setup, const Replay& replay, int stream) {
  std::vector<std::string> argv = {setup.tcpreplay,
                                   "-q",
                                   "-K",
                                   "-i",
                                   setup.pair->first(),
                                   "--loop=0",
                                   "--limit=" + std::to_string(replay.frames / 2)};
  if (replay.pps > 0) {
    argv.push_back("--pps=" + std::to_string(static_cast<long long>(std::llround(replay.pps / 2))));
  } else {
    argv.push_back("--topspeed");
  }
  argv.push_back(setup.pcapPaths[stream]);
  return argv;
}

// "Actual: 900000 packets (...) sent in 1.98 seconds", "Rated: ..., 452000.1 pps",
// "Failed packets: 0".
bool ParseTcpreplay(const std::string& text, Outcome& out, int stream) {
  const QString s = QString::fromStdString(text);
  const auto actual = QRegularExpression(QStringLiteral("Actual: (\\d+) packets")).match(s);
  const auto rated = QRegularExpression(QStringLiteral("Rated: [^\\n]*?([\\d.]+) pps")).match(s);
  const auto failed = QRegularExpression(QStringLiteral("Failed packets:\\s*(\\d+)")).match(s);
  if (!actual.hasMatch()) {
    out.error = "tcpreplay: " + text;
    return false;
  }
  uint64_t sent = actual.captured(1).toULongLong();
  if (failed.hasMatch()) sent -= std::min<uint64_t>(sent, failed.captured(1).toULongLong());
  out.offered += sent;
  out.offeredPerStream[stream] += sent;
  if (rated.hasMatch()) out.reachedPps += rated.captured(1).toDouble();
  return true;
}

// Both streams at the line rate from the simulator: one thread per stream.
std::vector<std::string> SvsimCommand(const Setup& setup, const Replay& replay) {
  return {setup.svsim,
          "--interface",
          setup.pair->first(),
          "--svid",
          kSvId1,
          "--svid",
          kSvId2,
          "--rate",
          std::to_string(replay.pps / 2),
          "--frames",
          std::to_string(replay.frames / 2),
          "--batch",
          std::to_string(kLineRateBatch)};
}

// "sent 9057970 frames (4528985 + 4528985) in 9.999 s, 905880.3 frames/s"
bool ParseSvsim(const std::string& text, Outcome& out) {
  const auto sent =
      QRegularExpression(
          QStringLiteral("sent (\\d+) frames \\((\\d+) \\+ (\\d+)\\) in [\\d.]+ s, ([\\d.]+) frames/s"))
          .match(QString::fromStdString(text));
  if (!sent.hasMatch()) {
    out.error = "svsim: " + text;
    return false;
  }
  out.offered += sent.captured(1).toULongLong();
  out.offeredPerStream[0] += sent.captured(2).toULongLong();
  out.offeredPerStream[1] += sent.captured(3).toULongLong();
  out.reachedPps += sent.captured(4).toDouble();
  return true;
}

// The two merging units, sending at the same time: two tcpreplay
// processes, or the simulator's line-rate sender with a thread for each.
class Senders {
 public:
  bool Start(const Setup& setup, const Replay& replay) {
    lineRate_ = replay.lineRate;
    if (lineRate_) return children_[0].Start(SvsimCommand(setup, replay));
    return children_[0].Start(TcpreplayCommand(setup, replay, 0)) &&
           children_[1].Start(TcpreplayCommand(setup, replay, 1));
  }
  bool Ended() { return children_[0].Ended() && children_[1].Ended(); }
  void WaitEnd() {
    children_[0].WaitEnd();
    children_[1].WaitEnd();
  }
  // Frames offered and the rate reached, both streams together.
  bool Parse(Outcome& out) const {
    if (lineRate_) return ParseSvsim(children_[0].output(), out);
    return ParseTcpreplay(children_[0].output(), out, 0) && ParseTcpreplay(children_[1].output(), out, 1);
  }

 private:
  Child children_[2];
  bool lineRate_ = false;
};

Outcome ReplayAlone(const Setup& setup, const Replay& replay) {
  Outcome out;
  Senders senders;
  if (!senders.Start(setup, replay)) {
    out.error = "cannot start tcpreplay";
    return out;
  }
  senders.WaitEnd();
  out.ok = senders.Parse(out);
  return out;
}

Outcome ReplayToDumpcap(const Setup& setup, const Replay& replay, int32_t bufferBytes) {
  Outcome out;
  QTemporaryDir folder;
  Child capture;
  const std::string file = folder.filePath(QStringLiteral("dumpcap.pcapng")).toStdString();
  if (!capture.Start({setup.dumpcap, "-i", setup.pair->second(), "-f", "ether proto 0x88ba", "-B",
                      std::to_string(bufferBytes >> 20), "-q", "-P", "-w", file})) {
    out.error = "cannot start dumpcap";
    return out;
  }
  if (!capture.WaitFor("Capturing on", std::chrono::seconds(10))) {
    out.error = "dumpcap did not start: " + capture.output();
    return out;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const double cpuBefore = ProcessCpuSeconds(capture.pid());
  const auto start = Clock::now();
  Senders senders;
  if (!senders.Start(setup, replay)) {
    out.error = "cannot start tcpreplay";
    return out;
  }
  senders.WaitEnd();
  std::this_thread::sleep_for(kDrainTime);
  out.cpuSeconds = ProcessCpuSeconds(capture.pid()) - cpuBefore;
  out.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  capture.Signal(SIGINT);
  capture.WaitEnd();
  if (!senders.Parse(out)) return out;
  // "Packets received/dropped on interface 'svsim1': 1800000/0 (pcap:0/...)"
  const auto stats =
      QRegularExpression(QStringLiteral("received/dropped on interface '[^']*': (\\d+)/(\\d+)"))
          .match(QString::fromStdString(capture.output()));
  if (!stats.hasMatch()) {
    out.error = "dumpcap: " + capture.output();
    return out;
  }
  out.delivered = stats.captured(1).toULongLong();
  out.dropped = stats.captured(2).toULongLong();
  // The frames of each stream in the file it wrote.
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  if (pcap_t* written = pcap_open_offline(file.c_str(), errbuf)) {
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    while (pcap_next_ex(written, &header, &data) == 1)
      if (const int s = StreamOf(data, header->caplen); s >= 0) ++out.deliveredPerStream[s];
    pcap_close(written);
    out.perStream = true;
  }
  out.ok = true;
  return out;
}

// ---- the floor --------------------------------------------------------------

// The least any capture of these frames costs: libpcap opened as the
// program opens it (block mode with its prompt timeout, the recorder's
// buffer, whole frames, the same filter), counting the frames of each stream
// in pcap_dispatch and doing nothing else. Runs in a child process of its
// own until SIGTERM, then writes "received1 received2 dropped" to `result`.
volatile sig_atomic_t g_floorStop = 0;
void FloorStop(int) { g_floorStop = 1; }

[[noreturn]] void FloorLoop(const std::string& device, int32_t bufferBytes, int ready, int result) {
  signal(SIGTERM, FloorStop);
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  pcap_t* h = pcap_create(device.c_str(), errbuf);
  if (h == nullptr) _exit(2);
  pcap_set_snaplen(h, 65535);
  pcap_set_promisc(h, 1);
  pcap_set_immediate_mode(h, 0);
  pcap_set_timeout(h, 10);
  pcap_set_buffer_size(h, bufferBytes);
  bpf_program program{};
  if (pcap_activate(h) < 0 || pcap_compile(h, &program, "ether proto 0x88ba", 1, PCAP_NETMASK_UNKNOWN) != 0 ||
      pcap_setfilter(h, &program) != 0 || pcap_setnonblock(h, 1, errbuf) != 0)
    _exit(3);
  uint64_t counts[2] = {0, 0};
  auto count = [](u_char* user, const pcap_pkthdr* header, const u_char* bytes) {
    if (const int s = StreamOf(bytes, header->caplen); s >= 0) ++reinterpret_cast<uint64_t*>(user)[s];
  };
  if (write(ready, "r", 1) != 1) _exit(4);
  pollfd fd{pcap_get_selectable_fd(h), POLLIN, 0};
  while (!g_floorStop) {
    if (pcap_dispatch(h, -1, count, reinterpret_cast<u_char*>(counts)) < 0) break;
    poll(&fd, 1, 100);
  }
  while (pcap_dispatch(h, -1, count, reinterpret_cast<u_char*>(counts)) > 0) {
  }
  pcap_stat stats{};
  pcap_stats(h, &stats);
  char text[96];
  const int n =
      std::snprintf(text, sizeof text, "%llu %llu %llu\n", static_cast<unsigned long long>(counts[0]),
                    static_cast<unsigned long long>(counts[1]),
                    static_cast<unsigned long long>(stats.ps_drop) + stats.ps_ifdrop);
  _exit(write(result, text, static_cast<size_t>(n)) == n ? 0 : 5);
}

Outcome ReplayToFloor(const Setup& setup, const Replay& replay, int32_t bufferBytes) {
  Outcome out;
  int ready[2];
  int result[2];
  if (pipe(ready) != 0 || pipe(result) != 0) {
    out.error = "no pipe for the floor";
    return out;
  }
  // Forked before anything of this run starts a thread: the child is a
  // plain single-threaded program in the pair's namespace.
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    close(result[0]);
    FloorLoop(setup.pair->second(), bufferBytes, ready[1], result[1]);
  }
  close(ready[1]);
  close(result[1]);
  char byte = 0;
  if (pid < 0 || read(ready[0], &byte, 1) != 1) {
    out.error = "the floor did not start";
    if (pid > 0) waitpid(pid, nullptr, 0);
    close(ready[0]);
    close(result[0]);
    return out;
  }
  close(ready[0]);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const double cpuBefore = ProcessCpuSeconds(pid);
  const auto start = Clock::now();
  Senders senders;
  if (!senders.Start(setup, replay)) {
    out.error = "cannot start the sender";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(result[0]);
    return out;
  }
  senders.WaitEnd();
  std::this_thread::sleep_for(kDrainTime);
  out.cpuSeconds = ProcessCpuSeconds(pid) - cpuBefore;
  out.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  kill(pid, SIGTERM);
  std::string text;
  char buffer[128];
  ssize_t n;
  while ((n = read(result[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(result[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!senders.Parse(out)) return out;
  unsigned long long counted[2] = {0, 0};
  unsigned long long dropped = 0;
  if (std::sscanf(text.c_str(), "%llu %llu %llu", &counted[0], &counted[1], &dropped) != 3) {
    out.error = "the floor reported nothing (status " + std::to_string(status) + ")";
    return out;
  }
  out.deliveredPerStream[0] = counted[0];
  out.deliveredPerStream[1] = counted[1];
  out.delivered = counted[0] + counted[1];
  out.dropped = dropped;
  out.perStream = true;
  out.ok = true;
  return out;
}

enum class Mode { Recording, RealTimeValue };

// The program's own path: the libpcap device into the capture engine, as the
// Recorder's RUN (or the Values RUN with the real-time box ticked) starts it.
Outcome ReplayToEngine(const Setup& setup, const Replay& replay, Mode mode, int32_t samplesPerBlock,
                       const QString& format) {
  Outcome out;
  QTemporaryDir folder;
  capture::AcquisitionState state;
  shared::IniSettings settings;
  shared::MeasurementScaling scaling;
  capture::PcapCapture device;
  NotedDialogs dialogs;
  AdapterList controls;
  NoRecordingControls recordingControls;
  QString recordFileName;
  recorder::RecordingSession session(settings, scaling, recordFileName, recordingControls,
                                     QStringLiteral("Kelvora"));
  RecorderViews views(session);
  capture::CaptureEngine engine(state, settings, scaling, device, dialogs, views, controls);
  engine.frames.ConnectSampleSink(&views);

  state.SamplesPerBlock = samplesPerBlock;
  state.ResizeBlocks(samplesPerBlock);
  state.modes.RealTimeChannel = 1;
  state.modes.RealTimeValue = mode == Mode::RealTimeValue;
  state.streams[0].FilterContentString = kSvId1;
  state.streams[1].FilterContentString = kSvId2;
  state.StreamCount = 2;
  settings.FileFormat = format;
  settings.DataPath = folder.path();
  settings.FilterContentString = {QString::fromStdString(kSvId1), QString::fromStdString(kSvId2)};

  engine.control.FillAdapterList();
  const auto entry = std::find(controls.entries.begin(), controls.entries.end(),
                               QString::fromStdString(setup.pair->second()));
  if (entry == controls.entries.end()) {
    out.error = "the capture end of the veth pair is not in the adapter list";
    return out;
  }
  settings.UsedNetworkAdapter = static_cast<int16_t>(entry - controls.entries.begin() + 1);

  const bool recording = mode == Mode::Recording;
  if (recording) {
    const QString refusal = session.Begin(QDateTime::currentDateTime(), {2, {kSvId1, kSvId2}});
    if (!refusal.isEmpty()) {
      out.error = "the recording did not begin: " + refusal.toStdString();
      return out;
    }
  }
  state.modes.MeasurePacketLength = true;
  engine.control.InitNetworkAdapter(recording ? capture::kRecorderBufferSize : capture::kViewBufferSize);
  engine.control.StartCapture(recording ? capture::CaptureMode::Recording : capture::CaptureMode::Values);
  if (!state.modes.CaptureRunning) {
    out.error = "the capture did not start";
    return out;
  }

  const double cpuBefore = RusageSeconds(RUSAGE_SELF);
  const double guiBefore = RusageSeconds(RUSAGE_THREAD);
  const auto start = Clock::now();
  Senders senders;
  if (!senders.Start(setup, replay)) {
    out.error = "cannot start tcpreplay";
    return out;
  }
  // The GUI thread's event loop runs meanwhile, as in the program: the
  // capture's frames arrive through it.
  QEventLoop loop;
  QTimer poll;
  bool drained = false;
  Clock::time_point sentAt{};
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (sentAt == Clock::time_point{}) {
      if (senders.Ended()) sentAt = Clock::now();
    } else if (Clock::now() - sentAt >= kDrainTime) {
      drained = true;
      loop.quit();
    }
  });
  poll.start(100);
  loop.exec();
  (void)drained;
  out.cpuSeconds = RusageSeconds(RUSAGE_SELF) - cpuBefore;
  out.guiSeconds = RusageSeconds(RUSAGE_THREAD) - guiBefore;
  out.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  state.modes.RecordingMode = state.modes.ValuesMode = false;
  engine.control.StopCapture();

  if (!senders.Parse(out)) return out;
  const capture::CaptureStatistics& stats = device.LastStatistics();
  out.delivered = stats.delivered;
  out.dropped = stats.dropped + stats.interfaceDropped;
  if (dialogs.messages > 0 || recordingControls.writeErrors > 0) {
    out.error = "the engine showed a message";
    return out;
  }
  if (recording) session.End(dialogs, QDateTime::currentDateTime());
  out.deliveredPerStream[0] = views.samples[0];
  out.deliveredPerStream[1] = views.samples[1];
  out.perStream = recording;
  if (recording && views.samples[0] + views.samples[1] + 1 < out.delivered) {
    out.error = "delivered frames that were not recorded";
    return out;
  }
  out.ok = true;
  return out;
}

// ---- the runs -----------------------------------------------------------------

struct Case {
  std::string name;  // "recording" / "realtime-400" ...
  std::string tool;  // "kelvora" (text) / "comtrade" / "dumpcap" / "floor" / "none"
  Replay replay;
  Mode mode = Mode::Recording;
  int32_t samplesPerBlock = 400;
};

std::string RateText(double pps) {
  if (pps <= 0) return "top";
  return std::to_string(static_cast<long long>(std::llround(pps)));
}

std::map<std::string, std::vector<Outcome>> g_outcomes;  // by case key, in run order

std::string Key(const Case& c) { return c.name + "/" + RateText(c.replay.pps) + "/" + c.tool; }

void RunCase(benchmark::State& st, const Setup& setup, const Case& c) {
  Outcome out;
  for (auto _ : st) {
    if (c.tool == "none")
      out = ReplayAlone(setup, c.replay);
    else if (c.tool == "dumpcap")
      out = ReplayToDumpcap(setup, c.replay, capture::kRecorderBufferSize);
    else if (c.tool == "floor")
      out = ReplayToFloor(setup, c.replay, capture::kRecorderBufferSize);
    else
      out = ReplayToEngine(setup, c.replay, c.mode, c.samplesPerBlock,
                           c.tool == "comtrade" ? QStringLiteral("COMTRADE") : QStringLiteral("TXT"));
    st.SetIterationTime(std::max(out.wallSeconds, 1e-9));
  }
  if (!out.ok) {
    st.SkipWithError(out.error.c_str());
    return;
  }
  st.counters["offered"] = static_cast<double>(out.offered);
  st.counters["reached_pps"] = out.reachedPps;
  if (c.tool != "none") {
    st.counters["delivered"] = static_cast<double>(out.delivered);
    st.counters["dropped"] = static_cast<double>(out.dropped);
    st.counters["lost"] = static_cast<double>(out.lost());
    st.counters["cpu_pct"] = 100 * out.cpuShare();
    st.counters["cpu_ns_per_frame"] = out.cpuNanosPerFrame();
    if (out.perStream) {
      st.counters["lost_1"] = static_cast<double>(out.lost(0));
      st.counters["lost_2"] = static_cast<double>(out.lost(1));
    }
  }
  if (c.tool == "kelvora" || c.tool == "comtrade")
    st.counters["gui_pct"] = out.wallSeconds > 0 ? 100 * out.guiSeconds / out.wallSeconds : 0;
  g_outcomes[Key(c)].push_back(out);
}

template <typename F>
double Median(const std::vector<Outcome>& runs, F value) {
  std::vector<double> v;
  for (const Outcome& o : runs) v.push_back(value(o));
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void PrintSummary(const std::vector<Case>& cases) {
  std::printf("\nMedians of %d runs each; load average now %s on %u cores.\n", g_repetitions,
              LoadAverage().c_str(), std::thread::hardware_concurrency());
  std::printf("%-14s %-8s %-8s %9s %11s %9s %8s %8s %7s %9s %10s\n", "case", "rate", "tool", "offered",
              "reached/s", "delivered", "dropped", "lost", "cpu %", "ns/frame", "vs dumpcap");
  std::map<std::string, bool> printed;
  for (const Case& c : cases) {
    const std::string key = Key(c);
    if (printed[key] || g_outcomes[key].empty()) continue;
    printed[key] = true;
    const auto& runs = g_outcomes[key];
    const double cpuNs = Median(runs, [](const Outcome& o) { return o.cpuNanosPerFrame(); });
    std::string ratio = "";
    if (c.tool == "kelvora") {
      const auto& other = g_outcomes[c.name + "/" + RateText(c.replay.pps) + "/dumpcap"];
      const double theirs = Median(other, [](const Outcome& o) { return o.cpuNanosPerFrame(); });
      if (theirs > 0) ratio = std::to_string(cpuNs / theirs).substr(0, 5) + "x";
    }
    const bool capturing = c.tool != "none";
    std::printf(
        "%-14s %-8s %-8s %9.0f %11.0f %9s %8s %8s %7s %9s %10s\n", c.name.c_str(),
        RateText(c.replay.pps).c_str(), c.tool.c_str(),
        Median(runs, [](const Outcome& o) { return static_cast<double>(o.offered); }),
        Median(runs, [](const Outcome& o) { return o.reachedPps; }),
        capturing
            ? std::to_string(static_cast<long long>(Median(
                                 runs, [](const Outcome& o) { return static_cast<double>(o.delivered); })))
                  .c_str()
            : "-",
        capturing
            ? std::to_string(static_cast<long long>(Median(
                                 runs, [](const Outcome& o) { return static_cast<double>(o.dropped); })))
                  .c_str()
            : "-",
        capturing ? std::to_string(static_cast<long long>(Median(
                                       runs, [](const Outcome& o) { return static_cast<double>(o.lost()); })))
                        .c_str()
                  : "-",
        capturing ? QString::number(100 * Median(runs, [](const Outcome& o) { return o.cpuShare(); }), 'f', 2)
                        .toStdString()
                        .c_str()
                  : "-",
        capturing ? QString::number(cpuNs, 'f', 0).toStdString().c_str() : "-", ratio.c_str());
  }
  std::fflush(stdout);
}

// The line-rate comparison: per tool the medians, the loss of each stream
// in every run, and CPU per frame against the floor's.
void PrintLineRateSummary(const std::vector<Case>& cases) {
  std::printf(
      "\nLine rate, %.0f s, both streams together; medians of %d run(s); load average now %s on %u cores.\n",
      kLineRateSeconds, g_repetitions, LoadAverage().c_str(), std::thread::hardware_concurrency());
  std::printf("%-8s %9s %11s %9s %9s %7s %7s %7s %9s %9s  %s\n", "tool", "offered", "reached/s", "reached 1",
              "reached 2", "lost 1", "lost 2", "cpu %", "ns/frame", "vs floor", "lost 1/2 in each run");
  const auto& floorRuns = g_outcomes["linerate/" + RateText(kLineRate) + "/floor"];
  const double floorNs = Median(floorRuns, [](const Outcome& o) { return o.cpuNanosPerFrame(); });
  for (const Case& c : cases) {
    const auto& runs = g_outcomes[Key(c)];
    if (runs.empty()) continue;
    auto median = [&runs](auto value) { return Median(runs, value); };
    const bool capturing = c.tool != "none";
    const double ns = median([](const Outcome& o) { return o.cpuNanosPerFrame(); });
    std::string each;
    for (const Outcome& o : runs)
      each += (each.empty() ? "" : ", ") + std::to_string(o.lost(0)) + "/" + std::to_string(o.lost(1));
    char ratio[16] = "-";
    if (capturing && floorNs > 0) std::snprintf(ratio, sizeof ratio, "%.2fx", ns / floorNs);
    if (!capturing) {
      std::printf("%-8s %9.0f %11.0f %9s %9s %7s %7s %7s %9s %9s  %s\n", c.tool.c_str(),
                  median([](const Outcome& o) { return static_cast<double>(o.offered); }),
                  median([](const Outcome& o) { return o.reachedPps; }), "-", "-", "-", "-", "-", "-", "-",
                  "-");
      continue;
    }
    std::printf("%-8s %9.0f %11.0f %9.0f %9.0f %7.0f %7.0f %7.2f %9.0f %9s  %s\n", c.tool.c_str(),
                median([](const Outcome& o) { return static_cast<double>(o.offered); }),
                median([](const Outcome& o) { return o.reachedPps; }),
                median([](const Outcome& o) { return static_cast<double>(o.deliveredPerStream[0]); }),
                median([](const Outcome& o) { return static_cast<double>(o.deliveredPerStream[1]); }),
                median([](const Outcome& o) { return static_cast<double>(o.lost(0)); }),
                median([](const Outcome& o) { return static_cast<double>(o.lost(1)); }),
                100 * median([](const Outcome& o) { return o.cpuShare(); }), ns, ratio, each.c_str());
  }
  std::fflush(stdout);
}

bool Prepare(Setup& setup, std::string& reason) {
  if (!svsim::VethPair::Available(&reason)) return false;
  setup.tcpreplay = svsim::FindProgram("tcpreplay");
  setup.dumpcap = svsim::FindProgram("dumpcap");
  if (setup.tcpreplay.empty()) {
    reason = "tcpreplay is not installed (scripts/install-deps.sh installs it)";
    return false;
  }
  if (setup.dumpcap.empty()) {
    reason = "dumpcap is not installed (it comes with tshark)";
    return false;
  }
  // The simulator is built beside the benches.
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) > 0) {
    const std::string svsim =
        QFileInfo(QString::fromLocal8Bit(self)).dir().filePath(QStringLiteral("svsim")).toStdString();
    if (access(svsim.c_str(), X_OK) == 0) setup.svsim = svsim;
  }
  setup.pair = svsim::VethPair::Create(&reason);
  if (!setup.pair) return false;
  // Everything from here on, the capture's reader thread and the child
  // processes included, lives in the pair's namespace.
  setup.inside = std::make_unique<svsim::VethPair::Scope>(*setup.pair);
  if (!setup.inside->ok()) {
    reason = setup.inside->error();
    return false;
  }

  // One file per merging unit.
  svsim::StreamConfig config[2];
  config[0].svId = kSvId1;
  config[1].svId = kSvId2;
  config[1].appId = 0x4001;
  config[1].source[5] = 0x02;
  for (int k = 0; k < 2; ++k) {
    svsim::StreamGenerator generator(config[k], svsim::PhaseSet{});
    std::vector<std::vector<uint8_t>> frames;
    frames.reserve(kFramesPerStreamInFile);
    for (int i = 0; i < kFramesPerStreamInFile; ++i) frames.push_back(generator.Next());
    if (k == 0) std::fprintf(stderr, "frames of %zu bytes\n", frames.front().size());
    setup.pcapPaths[k] =
        QDir::temp().filePath(QStringLiteral("bench_live_capture_%1.pcap").arg(k + 1)).toStdString();
    // 4000 frames a second: the real pace, should anyone replay the file as recorded.
    if (!svsim::WritePcap(setup.pcapPaths[k], frames, 250, &reason)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // --line-rate[=RUNS]: the line-rate comparison instead of the rate sweep.
  bool lineRate = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg != "--line-rate" && arg.rfind("--line-rate=", 0) != 0) continue;
    lineRate = true;
    g_repetitions = arg.size() > 12 ? std::max(1, std::atoi(arg.c_str() + 12)) : 1;
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    break;
  }
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  Setup setup;
  std::string reason;
  if (!Prepare(setup, reason)) {
    std::printf("bench_live_capture: skipped: %s\n", reason.c_str());
    return 0;
  }
  std::printf("load average at the start: %s\n", LoadAverage().c_str());

  std::vector<Case> cases;
  if (lineRate) {
    if (setup.svsim.empty()) {
      std::printf("bench_live_capture: skipped: svsim is not built beside this bench\n");
      return 0;
    }
    const Replay replay{kLineRate, static_cast<uint64_t>(std::llround(kLineRate * kLineRateSeconds)), true};
    for (const char* tool : {"none", "floor", "dumpcap", "kelvora", "comtrade"})
      cases.push_back({"linerate", tool, replay});
  }
  // The real pace (two streams of 4000 frames a second) for five seconds,
  // then rising rates up to the line rate and beyond, two seconds each.
  const std::vector<Replay> rates = {{8000, 40000},     {100000, 200000},     {300000, 600000},
                                     {600000, 1200000}, {kLineRate, 1800000}, {0, 1800000}};
  for (const Replay& r : rates)
    for (const char* tool : {"none", "kelvora", "dumpcap"})
      if (!lineRate) cases.push_back({"recording", tool, r});
  // The Values tab's real-time value with the views' buffer, at the real pace
  // for ten seconds, with the default block and the largest one.
  for (int32_t block : {400, 100000})
    if (!lineRate)
      cases.push_back(
          {"realtime-" + std::to_string(block), "kelvora", {8000, 80000}, Mode::RealTimeValue, block});

  for (int rep = 1; rep <= g_repetitions; ++rep)
    for (const Case& c : cases) {
      const std::string name = "LiveCapture/" + c.name + "/" + RateText(c.replay.pps) + "/" + c.tool +
                               "/run:" + std::to_string(rep);
      benchmark::RegisterBenchmark(name.c_str(), [&setup, c](benchmark::State& st) { RunCase(st, setup, c); })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (lineRate)
    PrintLineRateSummary(cases);
  else
    PrintSummary(cases);
  for (const std::string& path : setup.pcapPaths) std::remove(path.c_str());
  return 0;
}
