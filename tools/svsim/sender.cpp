// SPDX-License-Identifier: GPL-3.0-or-later
#include "svsim/sender.h"

#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

#include "svsim/frame_builder.h"

namespace svsim {
namespace {

int64_t NowNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Sleeps until the absolute monotonic time, in slices short enough that a
// stop request is noticed within a few milliseconds even at very low rates.
void SleepUntil(int64_t deadline, const std::atomic<bool>& stopRequested, const std::atomic<bool>* stop) {
  constexpr int64_t kSlice = 20'000'000;
  for (;;) {
    if (stopRequested.load(std::memory_order_relaxed) || (stop && stop->load(std::memory_order_relaxed)))
      return;
    const int64_t now = NowNanos();
    if (now >= deadline) return;
    const int64_t until = std::min(deadline, now + kSlice);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(until / 1000000000);
    ts.tv_nsec = static_cast<long>(until % 1000000000);
    const int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
    if (rc != 0 && rc != EINTR) return;
  }
}

// Lateness in microseconds: 1 us steps up to 10 ms, 1 ms steps up to 1 s;
// later ones count in the last bucket.
class LatenessHistogram {
 public:
  static constexpr size_t kFine = 10000;
  static constexpr size_t kBuckets = kFine + 990;
  LatenessHistogram() : counts_(kBuckets, 0) {}
  void Add(int64_t nanos) {
    if (nanos < 0) nanos = 0;
    const auto micros = static_cast<size_t>(nanos / 1000);
    const size_t bucket = micros < kFine ? micros : kFine + (micros - kFine) / 1000;
    ++counts_[std::min(bucket, kBuckets - 1)];
    sum_ += static_cast<double>(nanos) / 1000.0;
    max_ = std::max(max_, nanos);
    ++n_;
  }
  void Fill(SendReport& report) const {
    if (n_ == 0) return;
    report.latenessMeanMicros = sum_ / static_cast<double>(n_);
    report.latenessMaxMicros = static_cast<double>(max_) / 1000.0;
    report.latenessP50Micros = Quantile(0.50);
    report.latenessP99Micros = Quantile(0.99);
  }

 private:
  // The lower edge of the bucket holding the q-quantile.
  double Quantile(double q) const {
    const auto wanted = std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(q * static_cast<double>(n_))));
    uint64_t seen = 0;
    for (size_t i = 0; i < kBuckets; ++i) {
      seen += counts_[i];
      if (seen >= wanted) return static_cast<double>(i < kFine ? i : kFine + (i - kFine) * 1000);
    }
    return static_cast<double>(max_) / 1000.0;
  }
  std::vector<uint64_t> counts_;
  double sum_ = 0.0;
  int64_t max_ = 0;
  uint64_t n_ = 0;
};

// Asks the kernel to wake us when we asked, not up to 50 us later (the
// default timer slack), for the lifetime of this object on this thread.
class TightTimerSlack {
 public:
  TightTimerSlack() : previous_(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) {
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  }
  ~TightTimerSlack() {
    if (previous_ > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previous_), 0, 0, 0);
  }
  TightTimerSlack(const TightTimerSlack&) = delete;
  TightTimerSlack& operator=(const TightTimerSlack&) = delete;

 private:
  int previous_;
};

// A raw packet socket bound to the interface, for sending only; -1 with
// the reason in *error.
int OpenPacketSocket(const std::string& interfaceName, bool bypassQdisc, std::string* error) {
  const unsigned index = if_nametoindex(interfaceName.c_str());
  if (index == 0) {
    if (error) *error = "no interface named '" + interfaceName + "'";
    return -1;
  }
  // Protocol 0: this socket only sends, so the kernel queues nothing for it.
  const int fd = socket(AF_PACKET, SOCK_RAW, 0);
  if (fd < 0) {
    if (error) *error = std::string("cannot open a raw packet socket: ") + std::strerror(errno);
    return -1;
  }
  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_ifindex = static_cast<int>(index);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (error) *error = "cannot bind to '" + interfaceName + "': " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  const int sendBuffer = 4 * 1024 * 1024;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  if (bypassQdisc) {
    const int one = 1;
    if (setsockopt(fd, SOL_PACKET, PACKET_QDISC_BYPASS, &one, sizeof one) != 0) {
      if (error) *error = std::string("cannot bypass the queueing discipline: ") + std::strerror(errno);
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

// The cores the threads of `streams` streams run on, one each, from the
// highest allowed down (the low ones take interrupts and most other work);
// none when there is no core to spare beside them.
std::vector<int> SenderCores(size_t streams) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return {};
  std::vector<int> cores;
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
    if (CPU_ISSET(cpu, &allowed)) cores.push_back(cpu);
  if (cores.size() <= streams) return {};
  cores.resize(streams);
  return cores;
}

// What one stream's thread of RunBatched did.
struct StreamRun {
  uint64_t sent = 0;
  uint64_t errors = 0;
  std::string firstError;
  int64_t firstSend = 0;
  int64_t lastSend = 0;
  uint64_t slips = 0;
};

}  // namespace

PaceSchedule::PaceSchedule(int64_t start, double periodNanos, int maxBurst, int64_t maxLagNanos)
    : start_(start),
      period_(periodNanos),
      maxBurst_(std::max(1, maxBurst)),
      maxLag_(std::max<int64_t>(0, maxLagNanos)) {}

int64_t PaceSchedule::Deadline(uint64_t k) const {
  return start_ + std::llround(static_cast<double>(k) * period_);
}

int64_t PaceSchedule::SendTime(uint64_t k, int64_t now) {
  if (burst_ < maxBurst_) return Deadline(k);
  // After a burst of overdue frames, breathe for one period before the next.
  burst_ = 0;
  return std::max<int64_t>(Deadline(k), now + std::llround(period_));
}

int64_t PaceSchedule::Sent(uint64_t k, int64_t now) {
  const int64_t behind = now - Deadline(k);
  // Overdue by more than a period: this frame is part of a catch-up burst.
  burst_ = behind > std::llround(period_) ? burst_ + 1 : 0;
  if (behind > maxLag_) {
    // Too far behind to catch up sensibly: give up the lost time.
    start_ += behind;
    ++slips_;
    burst_ = 0;
  }
  return behind;
}

Sender::Sender() = default;

Sender::~Sender() { Close(); }

bool Sender::Open(const std::string& interfaceName, std::string* error) {
  Close();
  fd_ = OpenPacketSocket(interfaceName, false, error);
  return fd_ >= 0;
}

void Sender::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool Sender::SendFrame(const uint8_t* data, size_t size, std::string* error) {
  if (fd_ < 0) {
    if (error) *error = "the sender is not open";
    return false;
  }
  for (;;) {
    const ssize_t n = ::send(fd_, data, size, 0);
    if (n == static_cast<ssize_t>(size)) return true;
    if (n < 0 && errno == EINTR) continue;
    if (error) {
      *error = n < 0 ? std::string(std::strerror(errno)) : std::string("short send");
      *error += " (frame of " + std::to_string(size) + " bytes)";
    }
    return false;
  }
}

SendReport Sender::Run(const std::vector<StreamGenerator*>& streams, const Pacing& pacing) {
  return Run(
      streams.size(),
      [&streams](size_t stream, std::vector<uint8_t>& frame) {
        frame = streams[stream]->Next();
        return true;
      },
      pacing);
}

SendReport Sender::Run(size_t streamCount, const FrameSource& next, const Pacing& pacing) {
  SendReport report;
  report.sentPerStream.assign(streamCount, 0);
  stopRequested_.store(false);
  if (streamCount == 0) return report;
  if (fd_ < 0) {
    report.firstError = "the sender is not open";
    return report;
  }

  TightTimerSlack slack;
  LatenessHistogram lateness;
  const bool paced = pacing.framesPerSecond > 0.0;
  const double period = paced ? 1e9 / (pacing.framesPerSecond * static_cast<double>(streamCount)) : 0.0;
  const uint64_t frameLimit = pacing.framesPerStream * streamCount;  // 0: none
  std::vector<bool> exhausted(streamCount, false);
  size_t streamsLeft = streamCount;
  std::vector<uint8_t> frame;
  frame.reserve(2048);

  const int64_t start = NowNanos() + 1'000'000;  // a moment to settle before the first frame
  PaceSchedule schedule(start, period, pacing.maxBurst,
                        static_cast<int64_t>(std::max(0.0, pacing.maxLagSeconds) * 1e9));
  const int64_t end = pacing.seconds > 0.0 ? start + static_cast<int64_t>(pacing.seconds * 1e9) : INT64_MAX;
  int64_t firstSend = 0;
  int64_t lastSend = 0;
  auto stopped = [&] {
    return stopRequested_.load(std::memory_order_relaxed) ||
           (pacing.stop && pacing.stop->load(std::memory_order_relaxed));
  };

  for (uint64_t k = 0; streamsLeft > 0; ++k) {
    if (frameLimit != 0 && k >= frameLimit) break;
    if (stopped()) break;
    if (!paced && NowNanos() >= end) break;
    const size_t stream = k % streamCount;
    if (exhausted[stream]) continue;
    if (paced && schedule.Deadline(k) >= end) break;
    // Build the frame before waiting so that its cost does not delay it.
    if (!next(stream, frame)) {
      exhausted[stream] = true;
      --streamsLeft;
      continue;
    }
    if (paced) {
      SleepUntil(schedule.SendTime(k, NowNanos()), stopRequested_, pacing.stop);
      if (stopped()) break;
    }
    const int64_t now = NowNanos();
    if (paced) lateness.Add(schedule.Sent(k, now));
    std::string error;
    if (SendFrame(frame.data(), frame.size(), report.errors == 0 ? &error : nullptr)) {
      ++report.framesSent;
      ++report.sentPerStream[stream];
    } else {
      if (report.errors == 0) report.firstError = error;
      ++report.errors;
    }
    if (firstSend == 0) firstSend = now;
    lastSend = now;
  }
  report.elapsedSeconds = static_cast<double>(lastSend - firstSend) / 1e9;
  report.scheduleSlips = schedule.slips();
  lateness.Fill(report);
  return report;
}

SendReport Sender::RunBatched(const std::string& interfaceName,
                              const std::vector<std::vector<std::vector<uint8_t>>>& cycles,
                              const Pacing& pacing, int batch) {
  SendReport report;
  const size_t streamCount = cycles.size();
  report.sentPerStream.assign(streamCount, 0);
  stopRequested_.store(false);
  if (streamCount == 0) return report;
  for (const auto& cycle : cycles) {
    if (cycle.empty()) {
      report.firstError = "a stream without frames";
      return report;
    }
  }
  batch = std::clamp(batch, 1, 1024);
  std::vector<int> sockets;
  for (size_t s = 0; s < streamCount; ++s) {
    std::string error;
    const int fd = OpenPacketSocket(interfaceName, true, &error);
    if (fd < 0) {
      for (const int open : sockets) ::close(open);
      report.firstError = error;
      return report;
    }
    sockets.push_back(fd);
  }

  const bool paced = pacing.framesPerSecond > 0.0;
  const double period = paced ? 1e9 / pacing.framesPerSecond : 0.0;
  const int64_t maxLag = static_cast<int64_t>(std::max(0.0, pacing.maxLagSeconds) * 1e9);
  const int64_t start = NowNanos() + 5'000'000;  // the threads are up and pinned by then
  const int64_t end = pacing.seconds > 0.0 ? start + static_cast<int64_t>(pacing.seconds * 1e9) : INT64_MAX;
  auto stopped = [&] {
    return stopRequested_.load(std::memory_order_relaxed) ||
           (pacing.stop && pacing.stop->load(std::memory_order_relaxed));
  };
  const std::vector<int> cores = SenderCores(streamCount);
  std::vector<StreamRun> runs(streamCount);

  auto send = [&](size_t s) {
    StreamRun& run = runs[s];
    if (!cores.empty()) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cores[s], &one);
      pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    }
    TightTimerSlack slack;
    const auto& cycle = cycles[s];
    // Stream s starts s / streams of a period after the first, so that
    // the streams' frames interleave as in Run.
    int64_t first = start + static_cast<int64_t>(std::llround(period * static_cast<double>(s) /
                                                              static_cast<double>(streamCount)));
    std::vector<mmsghdr> messages(static_cast<size_t>(batch));
    std::vector<iovec> parts(static_cast<size_t>(batch));
    size_t next = 0;  // in the cycle
    for (uint64_t k = 0;;) {
      if (pacing.framesPerStream != 0 && k >= pacing.framesPerStream) break;
      if (stopped()) break;
      uint64_t due = static_cast<uint64_t>(batch);
      if (pacing.framesPerStream != 0) due = std::min(due, pacing.framesPerStream - k);
      int64_t now = NowNanos();
      if (paced) {
        auto deadline = [&](uint64_t frame) {
          return first + static_cast<int64_t>(std::llround(static_cast<double>(frame) * period));
        };
        if (deadline(k) >= end) break;
        // The batch leaves when its last frame is due, or at once with
        // whatever is due when the run is ending.
        const int64_t last = std::min(deadline(k + due - 1), end);
        if (now < last) {
          SleepUntil(last, stopRequested_, pacing.stop);
          if (stopped()) break;
          now = NowNanos();
        }
        if (now - deadline(k) > maxLag) {
          // Too far behind to catch up sensibly: give up the lost time.
          first += now - deadline(k);
          ++run.slips;
        }
        const auto owed =
            static_cast<uint64_t>(std::max<double>(0.0, std::floor((now - first) / period))) + 1;
        due = std::clamp<uint64_t>(owed > k ? owed - k : 1, 1, due);
        while (due > 1 && deadline(k + due - 1) >= end) --due;
      } else if (now >= end) {
        break;
      }
      for (uint64_t i = 0; i < due; ++i) {
        const auto& frame = cycle[next];
        next = next + 1 == cycle.size() ? 0 : next + 1;
        parts[i] = {const_cast<uint8_t*>(frame.data()), frame.size()};
        messages[i] = {};
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
      }
      uint64_t done = 0;
      while (done < due) {
        const int n = sendmmsg(sockets[s], messages.data() + done, static_cast<unsigned>(due - done), 0);
        if (n > 0) {
          done += static_cast<uint64_t>(n);
          continue;
        }
        if (n < 0 && (errno == EINTR || errno == ENOBUFS || errno == EAGAIN)) {
          // The device's queue is full for a moment: the frames wait.
          if (errno != EINTR) sched_yield();
          if (stopped()) break;
          continue;
        }
        if (run.errors == 0) run.firstError = n < 0 ? std::strerror(errno) : "nothing sent";
        run.errors += due - done;
        break;
      }
      const int64_t sentAt = NowNanos();
      if (run.firstSend == 0) run.firstSend = sentAt;
      run.lastSend = sentAt;
      run.sent += std::min(done, due);
      k += due;
    }
  };
  std::vector<std::thread> threads;
  for (size_t s = 0; s < streamCount; ++s) threads.emplace_back(send, s);
  for (auto& t : threads) t.join();
  for (const int fd : sockets) ::close(fd);

  int64_t firstSend = INT64_MAX;
  int64_t lastSend = 0;
  for (size_t s = 0; s < streamCount; ++s) {
    const StreamRun& run = runs[s];
    report.sentPerStream[s] = run.sent;
    report.framesSent += run.sent;
    if (run.errors > 0 && report.errors == 0) report.firstError = run.firstError;
    report.errors += run.errors;
    report.scheduleSlips += run.slips;
    if (run.firstSend != 0) firstSend = std::min(firstSend, run.firstSend);
    lastSend = std::max(lastSend, run.lastSend);
  }
  if (lastSend > 0) report.elapsedSeconds = static_cast<double>(lastSend - firstSend) / 1e9;
  return report;
}

}  // namespace svsim
