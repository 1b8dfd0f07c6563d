// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/sample_loss.h"

#include <algorithm>
#include <cmath>

namespace kelvora::recorder {

void SampleLossTracker::Reset(double samplesPerSecond) { *this = SampleLossTracker(samplesPerSecond); }

void SampleLossTracker::SetRate(double samplesPerSecond) {
  perSecond_ = samplesPerSecond > 0 ? samplesPerSecond : 4000.0;
  turn_ = static_cast<int32_t>(std::max<long>(std::lround(perSecond_), 1));
  // A quarter turn of time: far from the half turn where a whole turn
  // missed would be counted.
  quarterTurnUs_ = static_cast<int64_t>(turn_ * 1e6 / (4 * perSecond_));
}

// How far the counter moved since the last sample, in samples.
int64_t SampleLossTracker::Step(int32_t smpCnt, int64_t timeUs) const {
  // Nearly every sample is the next counter well within a turn of the last:
  // one step, as the divisions below would find, for a fraction of their
  // cost on every recorded row.
  const bool stamped = timeUs > 0 && lastTimeUs_ > 0;
  if (smpCnt == lastCounter_ + 1 && (!stamped || timeUs - lastTimeUs_ < quarterTurnUs_)) return 1;
  // Steps forward by the counter, within one turn; 0 is the same counter.
  const int64_t within = ((int64_t{smpCnt} - lastCounter_) % turn_ + turn_) % turn_;
  if (!stamped) return within == 0 ? turn_ : within;
  // The whole turns that fit the time that passed: a sample repeated at
  // once is no loss, one that comes back after 2 s missed two turns.
  const double elapsed = static_cast<double>(timeUs - lastTimeUs_) * perSecond_ / 1e6;
  const double turns = std::round((elapsed - static_cast<double>(within)) / turn_);
  return turns > 0 ? within + static_cast<int64_t>(turns) * turn_ : within;
}

int64_t SampleLossTracker::Add(int32_t smpCnt, int64_t timeUs) {
  if (smpCnt < 0 || smpCnt >= turn_) countable_ = false;
  if (received_ == 0) {
    place_ = 0;
  } else {
    const int64_t step = Step(smpCnt, timeUs);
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
