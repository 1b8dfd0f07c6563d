// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/sample_loss.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "shared/sample_rate.h"

namespace kelvora::recorder {

namespace {

// Stamps over less time than this say too little of the pace: a burst of
// frames, or a gap, would weigh too much.
constexpr int64_t kPaceSpanUs = 200000;
constexpr int64_t kPaceSamples = 200;
// A stream this close to the set rate runs at it: stamps and clocks differ
// by far less, and standard rates by far more (4000 against 4800).
constexpr double kSameRate = 0.05;
// A measured rate this close to whole 80-sample periods per second is that
// many: 4000 or 4800, not 3998.7.
constexpr double kWholePeriods = 0.02;

// Steps longer than this (a loss, or a counter that jumped) say nothing of
// the pace.
constexpr int64_t kPacedStep = 16;

bool Near(double value, double to, double share) { return std::abs(value - to) <= share * to; }

}  // namespace

void SampleLossTracker::Reset(double setPerSecond) { *this = SampleLossTracker(setPerSecond); }

void SampleLossTracker::SetRate(double setPerSecond) {
  setPerSecond_ = setPerSecond > 0 ? setPerSecond : 4000.0;
  setTurn_ = static_cast<int32_t>(std::max<long>(std::lround(setPerSecond_), 1));
  turn_ = setTurn_;
  quarterTurnUs_ = QuarterTurnUs();
}

double SampleLossTracker::MeasuredRate() const {
  if (pacedUs_ < kPaceSpanUs || pacedSamples_ < kPaceSamples) return 0.0;
  return static_cast<double>(pacedSamples_) * 1e6 / static_cast<double>(pacedUs_);
}

int32_t SampleLossTracker::NominalTurn(double perSecond) const {
  if (Near(perSecond, setPerSecond_, kSameRate)) return setTurn_;
  const double periods = std::round(perSecond / shared::kSamplesPerPeriod) * shared::kSamplesPerPeriod;
  if (periods > 0 && Near(periods, perSecond, kWholePeriods)) return static_cast<int32_t>(periods);
  return static_cast<int32_t>(std::max<long>(std::lround(perSecond), 1));
}

double SampleLossTracker::SamplesPerSecond() const {
  if (const double measured = MeasuredRate(); measured > 0) {
    if (Near(measured, setPerSecond_, kSameRate)) return setPerSecond_;
    // A 9-2 LE counter turns once a second: its turn is the exact rate.
    if (turnLearned_ && Near(turn_, measured, kSameRate)) return turn_ == setTurn_ ? setPerSecond_ : turn_;
    const int32_t nominal = NominalTurn(measured);
    return Near(nominal, measured, kWholePeriods) ? nominal : measured;
  }
  // Without stamps the counter's turn, once its wrap has shown it, is all
  // there is to go by.
  return !turnLearned_ || turn_ == setTurn_ ? setPerSecond_ : turn_;
}

int64_t SampleLossTracker::QuarterTurnUs() const {
  // A quarter turn of time: far from the half turn where a whole turn
  // missed would be counted.
  return static_cast<int64_t>(turn_ * 1e6 / (4 * SamplesPerSecond()));
}

bool SampleLossTracker::LooksLikeWrap(int32_t smpCnt, bool stamped, int64_t dt) const {
  // After a long silence the wrap itself went by unseen.
  if (stamped && (dt < 0 || dt >= quarterTurnUs_)) return false;
  // A wrap goes from the top of the turn to near its start; a step back
  // within the turn is a loss (or a repeat).
  const int32_t top = highest_ + 1;
  if (smpCnt >= top / 4) return false;
  if (const double measured = MeasuredRate(); measured > 0) {
    const int32_t expected = NominalTurn(measured);
    return top >= expected - std::max(2, expected / 50);
  }
  return top >= setTurn_ / 2;
}

void SampleLossTracker::LearnTurn() {
  const int32_t top = highest_ + 1;
  // The last samples before the first wrap may have been lost: a top a
  // little short of the turn the rate gives is that turn.
  int32_t turn = top;
  const double measured = MeasuredRate();
  const int32_t expected = measured > 0 ? NominalTurn(measured) : setTurn_;
  const int32_t slack = measured > 0 ? std::max(2, expected / 50) : std::max(2, expected / 100);
  if (top <= expected && top >= expected - slack) turn = expected;
  turn_ = std::max(turn, top);
  turnLearned_ = true;
}

// How far the counter moved since the last sample, in samples.
int64_t SampleLossTracker::Step(int32_t smpCnt, int64_t timeUs) {
  const bool stamped = timeUs > 0 && lastTimeUs_ > 0;
  const int64_t dt = timeUs - lastTimeUs_;
  if (smpCnt >= turn_) {
    // Before its wrap the counter shows its turn as it climbs; after it, a
    // counter beyond that turn and beyond what the stream's rate gives
    // cannot be placed.
    const double measured = MeasuredRate();
    const int32_t explained = std::max(turn_, measured > 0 ? NominalTurn(measured) : setTurn_);
    if (turnLearned_ && smpCnt >= explained) countable_ = false;
    turn_ = smpCnt + 1;
  } else if (!turnLearned_ && smpCnt <= lastCounter_ && LooksLikeWrap(smpCnt, stamped, dt)) {
    LearnTurn();
  } else if (!turnLearned_) {
    // Until the wrap is seen, the turn is what the pace and the counters
    // show so far.
    const double measured = MeasuredRate();
    turn_ = std::max(highest_ + 1, measured > 0 ? NominalTurn(measured) : setTurn_);
  }
  quarterTurnUs_ = QuarterTurnUs();
  // Steps forward by the counter, within one turn; 0 is the same counter.
  const int64_t within = ((int64_t{smpCnt} - lastCounter_) % turn_ + turn_) % turn_;
  if (!stamped) return within == 0 ? turn_ : within;
  // The whole turns that fit the time that passed: a sample repeated at
  // once is no loss, one that comes back after 2 s missed two turns.
  const double elapsed = static_cast<double>(dt) * SamplesPerSecond() / 1e6;
  const double turns = std::round((elapsed - static_cast<double>(within)) / turn_);
  return turns > 0 ? within + static_cast<int64_t>(turns) * turn_ : within;
}

int64_t SampleLossTracker::Add(int32_t smpCnt, int64_t timeUs) {
  if (smpCnt < 0) countable_ = false;
  if (received_ == 0) {
    place_ = 0;
  } else {
    const bool stamped = timeUs > 0 && lastTimeUs_ > 0;
    const int64_t dt = timeUs - lastTimeUs_;
    // Nearly every sample is the next counter well within a turn of the
    // last: one step, as Step would find, for a fraction of its cost on
    // every recorded row.
    int64_t step = 1;
    if (smpCnt != lastCounter_ + 1 || smpCnt >= turn_ || (stamped && (dt < 0 || dt >= quarterTurnUs_)))
      step = Step(smpCnt, timeUs);
    // Only the steps that the counter and the clock agree on: a few samples
    // in a short time.
    if (stamped && step >= 1 && step <= kPacedStep && dt >= 0 && dt < quarterTurnUs_) {
      pacedSamples_ += step;
      pacedUs_ += dt;
    }
    if (step > 1) {
      lost_ += step - 1;
      const int64_t length = received_ - runStart_;
      if (length > longest_) {
        longest_ = length;
        longestStart_ = runStart_ + 1;
        longestEnd_ = received_;
      }
      runStart_ = received_;
    }
    place_ += step;
  }
  highest_ = std::max(highest_, smpCnt);
  lastCounter_ = smpCnt;
  lastTimeUs_ = timeUs;
  ++received_;
  return place_;
}

SampleLossCount SampleLossTracker::Count() const {
  SampleLossCount count{received_, lost_, longest_, longestStart_, longestEnd_};
  const int64_t length = received_ - runStart_;
  if (length > count.longest) {
    count.longest = length;
    count.start = runStart_ + 1;
    count.end = received_;
  }
  return count;
}

}  // namespace kelvora::recorder
