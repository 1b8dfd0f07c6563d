// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Counts the samples a recorded stream lost, from each written sample's
// counter and the capture's stamp of the frame it came in.
//
// smpCnt runs 0 .. samples per second - 1 and starts again: from the
// counters alone an outage of two seconds looks like no loss at all, and one
// of 10.4 seconds like 1,500 lost samples. The stamps tell how many turns of
// the counter lie in a gap; the counter tells the samples within the turn.
// Stamps jitter by far less than the half turn (half a second) this needs.

#include <cstdint>

namespace kelvora::recorder {

// The lost-sample count of one stream's recording.
struct SampleLossCount {
  int64_t lines = 0;    // samples received (written)
  int64_t lost = 0;     // samples missing between them
  int64_t longest = 0;  // longest run without a loss, and its lines (from 1)
  int64_t start = 0;
  int64_t end = 0;
};

class SampleLossTracker {
 public:
  explicit SampleLossTracker(double samplesPerSecond = 4000.0) { SetRate(samplesPerSecond); }

  // A new recording at this sample rate.
  void Reset(double samplesPerSecond);

  // The next sample of the file, in file order: its counter and the stamp
  // of its frame in microseconds (0 where none is known: then only the
  // counter is read, and a repeated counter counts as a whole turn lost).
  // Returns the sample's place on the stream's time line: samples since the
  // recording's first one, the lost ones included.
  int64_t Add(int32_t smpCnt, int64_t timeUs);

  // The count with its longest run closed at the last sample.
  SampleLossCount Count() const;
  int64_t Lost() const { return lost_; }
  int64_t Received() const { return received_; }
  // False once a counter outside 0 .. samples per second - 1 came: the
  // stream runs at another rate than the one set, and no count is true.
  bool Countable() const { return countable_; }

 private:
  void SetRate(double samplesPerSecond);
  int64_t Step(int32_t smpCnt, int64_t timeUs) const;

  double perSecond_ = 4000.0;
  int32_t turn_ = 4000;  // counter values in one turn
  int64_t quarterTurnUs_ = 250000;
  bool countable_ = true;
  int64_t received_ = 0;
  int64_t lost_ = 0;
  int64_t place_ = -1;  // of the last sample
  int32_t lastCounter_ = 0;
  int64_t lastTimeUs_ = 0;
  int64_t runStart_ = 0;  // line index after the last gap
  int64_t longest_ = 0;
  int64_t longestStart_ = 0;
  int64_t longestEnd_ = 0;
};

}  // namespace kelvora::recorder
