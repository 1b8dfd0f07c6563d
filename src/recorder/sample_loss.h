// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Counts the samples a recorded stream lost, from each written sample's
// counter and the capture's stamp of the frame it came in.
//
// smpCnt runs 0 .. turn - 1 and starts again; a 9-2 LE sender's turn is its
// samples per second. From the counters alone an outage of two seconds looks
// like no loss at all, and one of 10.4 seconds like 1,500 lost samples. The
// stamps tell how many turns of the counter lie in a gap; the counter tells
// the samples within the turn. Stamps jitter by far less than the half turn
// this needs.
//
// The turn and the rate are the stream's own, not the Base frequency's: a
// 50 Hz sender (0 .. 3999) recorded with 60 Hz set loses nothing at its
// wrap. Until the stream shows otherwise it is taken to run at the set rate;
// then
//  - a counter at or above the set turn shows a larger turn;
//  - the counter's wrap (a step back from near the top of the turn to near
//    its start, within a short time) shows where the turn ends;
//  - the stamps of steady stretches show the samples per second.
// A stream within a few percent of the set rate is counted at the set rate
// exactly, so that nothing changes for it.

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
  explicit SampleLossTracker(double setPerSecond = 4000.0) { SetRate(setPerSecond); }

  // A new recording, with the rate the Base frequency sets.
  void Reset(double setPerSecond);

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
  // False once a counter came that nothing the stream showed explains: at
  // or above the turn its own wrap set and beyond what its rate gives (or
  // below 0). No count of it is true then.
  bool Countable() const { return countable_; }

  // The stream's samples per second: the set rate until the counter or the
  // stamps show another.
  double SamplesPerSecond() const;
  // The stream runs at another rate than the set one.
  bool RateDiffers() const { return SamplesPerSecond() != setPerSecond_; }

 private:
  void SetRate(double setPerSecond);
  int64_t Step(int32_t smpCnt, int64_t timeUs);
  // The samples per second the stamps of steady stretches show; 0 while
  // they cover too little time to tell.
  double MeasuredRate() const;
  // The turn a stream of `perSecond` samples a second has: the set turn for
  // a stream at the set rate, else a whole number of 80-sample periods.
  int32_t NominalTurn(double perSecond) const;
  // A step back to `smpCnt` after `dt` microseconds is the counter's wrap.
  bool LooksLikeWrap(int32_t smpCnt, bool stamped, int64_t dt) const;
  void LearnTurn();
  int64_t QuarterTurnUs() const;

  double setPerSecond_ = 4000.0;
  int32_t setTurn_ = 4000;
  int32_t turn_ = 4000;       // counter values in one turn
  bool turnLearned_ = false;  // a wrap has shown where the turn ends
  int32_t highest_ = -1;      // highest counter seen
  bool countable_ = true;
  int64_t received_ = 0;
  int64_t lost_ = 0;
  int64_t place_ = -1;  // of the last sample
  int32_t lastCounter_ = 0;
  int64_t lastTimeUs_ = 0;
  // Samples and microseconds of the steps taken within a short time: the
  // stream's pace, free of outages and clocks set.
  int64_t pacedSamples_ = 0;
  int64_t pacedUs_ = 0;
  int64_t quarterTurnUs_ = 250000;
  int64_t runStart_ = 0;  // line index after the last gap
  int64_t longest_ = 0;
  int64_t longestStart_ = 0;
  int64_t longestEnd_ = 0;
};

}  // namespace kelvora::recorder
