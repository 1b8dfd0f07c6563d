// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Sends sampled-values frames on an Ethernet interface at a steady rate.
//
// Pacing works on absolute deadlines (CLOCK_MONOTONIC, clock_nanosleep with
// TIMER_ABSTIME): frame k of the run is due at start + k x period, so a late
// wake-up never shifts the frames after it. Whatever is due when the thread
// wakes goes out at once, so the average rate holds even when the thread is
// woken late or descheduled for a while (on a loaded machine that happens
// for tens of milliseconds): the frames it owes then leave in bursts of at
// most maxBurst, each followed by a pause of one period, until it has caught
// up. Only when it falls more than maxLagSeconds behind (a stopped process,
// a suspended machine) does the schedule give up the lost time and slip.
//
// For rates one thread and one system call per frame cannot reach (the
// line rate of a gigabit link, 905,797 frames of 118 bytes a second),
// RunBatched sends each stream from its own thread and socket, pinned to a
// core of its own where the machine has cores to spare, up to `batch` frames
// per sendmmsg call, past the interface's queueing discipline
// (PACKET_QDISC_BYPASS). It paces by the same absolute deadlines, a batch
// at a time: a batch leaves when its last frame is due.
//
// Usable from a test thread as well as from the command line: Run() blocks
// until done, RequestStop() (any thread, or a signal handler via the stop
// flag of Pacing) ends it early. The socket belongs to the network namespace
// of the thread that called Open().

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace svsim {

class StreamGenerator;

struct Pacing {
  // Frames per second of each stream. 0 sends as fast as the socket takes them.
  double framesPerSecond = 4000.0;
  // Frames of each stream to send; 0 means no limit (then seconds or a stop ends it).
  uint64_t framesPerStream = 0;
  // Length of the run; 0 means no limit.
  double seconds = 0.0;
  // At most this many frames leave back to back while catching up.
  int maxBurst = 64;
  // Further behind than this, the lost time is given up (scheduleSlips).
  double maxLagSeconds = 1.0;
  // Set from outside (a signal handler, another thread) to end the run.
  const std::atomic<bool>* stop = nullptr;
};

struct SendReport {
  uint64_t framesSent = 0;              // frames the socket accepted, all streams
  std::vector<uint64_t> sentPerStream;  // the same by stream
  uint64_t errors = 0;                  // frames the socket refused
  std::string firstError;               // text of the first refusal
  double elapsedSeconds = 0.0;          // first frame sent .. last frame sent
  uint64_t scheduleSlips = 0;           // times the sender fell more than maxLagSeconds behind
  // How long after its deadline each frame left, in microseconds.
  double latenessMeanMicros = 0.0;
  double latenessP50Micros = 0.0;
  double latenessP99Micros = 0.0;
  double latenessMaxMicros = 0.0;
  double achievedFramesPerSecond() const {
    return elapsedSeconds > 0 && framesSent > 1 ? static_cast<double>(framesSent - 1) / elapsedSeconds : 0.0;
  }
};

// The timing rules of a paced run, apart from clocks and sockets so that
// they can be checked with made-up times. All times in nanoseconds.
class PaceSchedule {
 public:
  PaceSchedule(int64_t start, double periodNanos, int maxBurst, int64_t maxLagNanos);
  // When frame k is due.
  int64_t Deadline(uint64_t k) const;
  // When frame k may leave, asked at `now`: its deadline, or one period from
  // now when the frames before it formed a full catch-up burst.
  int64_t SendTime(uint64_t k, int64_t now);
  // Frame k left at `now`; returns how late it was.
  int64_t Sent(uint64_t k, int64_t now);
  uint64_t slips() const { return slips_; }

 private:
  int64_t start_;
  double period_;
  int maxBurst_;
  int64_t maxLag_;
  int burst_ = 0;
  uint64_t slips_ = 0;
};

class Sender {
 public:
  Sender();
  ~Sender();
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  // Opens a raw packet socket bound to the interface. False with a reason
  // (no such interface, no permission for raw sockets, ...).
  bool Open(const std::string& interfaceName, std::string* error);
  void Close();
  bool isOpen() const { return fd_ >= 0; }

  // Sends one frame now. False (and errno's text in *error) if refused.
  bool SendFrame(const uint8_t* data, size_t size, std::string* error = nullptr);

  // Sends the streams' frames interleaved: each stream at pacing.framesPerSecond,
  // stream s offset by s / streams.size() of a period, so two streams
  // alternate evenly. Blocks until the frame count or time is reached or a
  // stop is requested.
  SendReport Run(const std::vector<StreamGenerator*>& streams, const Pacing& pacing);

  // Line-rate sending (see above). cycles[s] holds frames of stream s that
  // are sent in order and over again: a cycle that ends where it begins
  // (one second of samples, where smpCnt wraps) keeps smpCnt without gaps
  // for any length. Opens its own sockets on the interface, one per stream,
  // in the caller's network namespace; Open() is not needed. maxBurst is
  // not used: frames owed leave in whole batches.
  SendReport RunBatched(const std::string& interfaceName,
                        const std::vector<std::vector<std::vector<uint8_t>>>& cycles, const Pacing& pacing,
                        int batch);

  // The same with frames from a callback: next(stream, frame) fills the
  // next frame of that stream and returns false when the stream has no more.
  using FrameSource = std::function<bool(size_t stream, std::vector<uint8_t>& frame)>;
  SendReport Run(size_t streamCount, const FrameSource& next, const Pacing& pacing);

  void RequestStop() { stopRequested_.store(true); }

 private:
  int fd_ = -1;
  std::atomic<bool> stopRequested_{false};
};

}  // namespace svsim
