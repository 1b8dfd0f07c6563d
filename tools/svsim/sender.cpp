// SPDX-License-Identifier: GPL-3.0-or-later
#include "svsim/sender.h"

#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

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
  const unsigned index = if_nametoindex(interfaceName.c_str());
  if (index == 0) {
    if (error) *error = "no interface named '" + interfaceName + "'";
    return false;
  }
  // Protocol 0: this socket only sends, so the kernel queues nothing for it.
  const int fd = socket(AF_PACKET, SOCK_RAW, 0);
  if (fd < 0) {
    if (error) *error = std::string("cannot open a raw packet socket: ") + std::strerror(errno);
    return false;
  }
  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_ifindex = static_cast<int>(index);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (error) *error = "cannot bind to '" + interfaceName + "': " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  const int sendBuffer = 4 * 1024 * 1024;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  fd_ = fd;
  return true;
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

}  // namespace svsim
