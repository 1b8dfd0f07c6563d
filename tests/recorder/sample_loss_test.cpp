// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/sample_loss.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kelvora::recorder {
namespace {

// A stream's samples as the recorder writes them: counter and frame stamp.
struct Sample {
  int32_t counter;
  int64_t timeUs;
};

constexpr int64_t kStart = 1700000000000000;  // any capture time

// `count` samples of a steady stream from `first` on, stamped at their
// place in time from `at` (samples since kStart); stamp 0 where `stamped`
// is false.
std::vector<Sample> Run(int first, int count, int perSecond, int64_t at = 0, bool stamped = false) {
  std::vector<Sample> out;
  for (int i = 0; i < count; ++i) {
    const int64_t place = at + i;
    out.push_back({(first + i) % perSecond, stamped ? kStart + place * 1000000 / perSecond : 0});
  }
  return out;
}

std::vector<Sample> Concat(std::vector<Sample> a, const std::vector<Sample>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A stamped outage of `lost` samples after `before` samples, `after` more
// following; counters go on from where the sender is.
std::vector<Sample> Outage(int before, int64_t lost, int after, int perSecond = 4000) {
  const int resume = static_cast<int>((before + lost) % perSecond);
  return Concat(Run(0, before, perSecond, 0, true), Run(resume, after, perSecond, before + lost, true));
}

struct LossCase {
  const char* name;
  std::vector<Sample> samples;
  int perSecond;
  bool countable;
  int64_t lost, longest, start, end;
  int64_t lastPlace;
};

class SampleLoss : public ::testing::TestWithParam<LossCase> {};

TEST_P(SampleLoss, IsCountedFromCounterAndStamp) {
  const LossCase& c = GetParam();
  SampleLossTracker tracker(c.perSecond);
  int64_t place = -1;
  for (const Sample& s : c.samples) place = tracker.Add(s.counter, s.timeUs);
  ASSERT_EQ(tracker.Countable(), c.countable);
  if (!c.countable) return;
  const SampleLossCount count = tracker.Count();
  EXPECT_EQ(count.lines, static_cast<int64_t>(c.samples.size()));
  EXPECT_EQ(count.lost, c.lost);
  EXPECT_EQ(count.longest, c.longest);
  EXPECT_EQ(count.start, c.start);
  EXPECT_EQ(count.end, c.end);
  EXPECT_EQ(place, c.lastPlace);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, SampleLoss,
    ::testing::Values(
        // Counters alone, as from a capture without stamps.
        LossCase{"NoGapOverTheWrap", Run(0, 9000, 4000), 4000, true, 0, 9000, 1, 9000, 8999},
        LossCase{"NoGapAt60Hz", Run(4700, 5000, 4800), 4800, true, 0, 5000, 1, 5000, 4999},
        LossCase{
            "TwoLostFirstOfEqualRunsCounts", {{10, 0}, {11, 0}, {14, 0}, {15, 0}}, 4000, true, 2, 2, 1, 2, 5},
        LossCase{"OneLostAtTheWrap", {{3999, 0}, {1, 0}, {2, 0}}, 4000, true, 1, 2, 2, 3, 3},
        LossCase{
            "BackwardsCountsRoundTheSecond", {{10, 0}, {11, 0}, {5, 0}}, 4000, true, 3993, 2, 1, 2, 3995},
        LossCase{"UnstampedRepeatIsAWholeTurn", {{10, 0}, {10, 0}}, 4000, true, 3999, 1, 1, 1, 4000},
        LossCase{"FourLostInOneGap", Concat(Run(0, 3, 4000), Run(7, 5, 4000)), 4000, true, 4, 5, 4, 8, 11},
        LossCase{"LongestRunInTheMiddle", Concat(Concat(Run(0, 5, 4000), Run(6, 10, 4000)), Run(20, 3, 4000)),
                 4000, true, 5, 10, 6, 15, 22},
        LossCase{"CountersOf60HzAt50Hz", Run(3998, 4, 4800), 4000, false, 0, 0, 0, 0, 0},
        // Stamped: the outages a counter alone hides or miscounts.
        LossCase{"StampedLessThanATurn", Outage(1000, 1500, 1000), 4000, true, 1500, 1000, 1, 1000, 3499},
        LossCase{"StampedExactlyOneTurn", Outage(1000, 4000, 1000), 4000, true, 4000, 1000, 1, 1000, 5999},
        LossCase{"StampedTwoTurns", Outage(1000, 8000, 1000), 4000, true, 8000, 1000, 1, 1000, 9999},
        LossCase{"StampedTwoAndAHalfTurns", Outage(1000, 10000, 3000), 4000, true, 10000, 3000, 1001, 4000,
                 13999},
        LossCase{"StampedTenPointFourSeconds", Outage(4000, 41500, 4000), 4000, true, 41500, 4000, 1, 4000,
                 49499},
        LossCase{"StampedTwoTurnsAt60Hz", Outage(100, 9600, 100, 4800), 4800, true, 9600, 100, 1, 100, 9799},
        LossCase{"StampedNoGapOverTheWrap", Run(3990, 30, 4000, 0, true), 4000, true, 0, 30, 1, 30, 29},
        // A frame sent twice at once is no loss, and takes its twin's place.
        LossCase{"StampedRepeatAtOnce",
                 {{10, kStart}, {10, kStart + 10}, {11, kStart + 250}},
                 4000,
                 true,
                 0,
                 3,
                 1,
                 3,
                 1},
        // Several ASDUs of a frame share its stamp.
        LossCase{"SamplesOfOneFrameShareItsStamp",
                 {{0, kStart}, {1, kStart}, {2, kStart + 500}, {3, kStart + 500}},
                 4000,
                 true,
                 0,
                 4,
                 1,
                 4,
                 3},
        // A clock set back says nothing: the counter alone counts.
        LossCase{"ClockSetBack", {{10, kStart}, {13, kStart - 5000000}}, 4000, true, 2, 1, 1, 1, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Stamps jitter (frames come in bursts): anything well within half a turn
// leaves the count to the counter.
TEST(SampleLoss, JitterUpToAlmostHalfATurnChangesNothing) {
  for (const int64_t jitterUs : {-400000, -1000, 1000, 400000}) {
    SCOPED_TRACE(jitterUs);
    SampleLossTracker tracker(4000);
    tracker.Add(100, kStart);
    tracker.Add(105, kStart + 5 * 250 + jitterUs);
    EXPECT_EQ(tracker.Lost(), 4);
  }
}

TEST(SampleLoss, ResetStartsANewRecordingAtItsRate) {
  SampleLossTracker tracker(4000);
  tracker.Add(0, 0);
  tracker.Add(5000, 0);
  ASSERT_FALSE(tracker.Countable());
  tracker.Reset(4800);
  EXPECT_EQ(tracker.Add(4700, 0), 0);
  EXPECT_EQ(tracker.Add(4799, 0), 99);
  EXPECT_TRUE(tracker.Countable());
  EXPECT_EQ(tracker.Received(), 2);
  EXPECT_EQ(tracker.Lost(), 98);
}

}  // namespace
}  // namespace kelvora::recorder
