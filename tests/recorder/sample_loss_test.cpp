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
std::vector<Sample> Steady(int first, int count, int perSecond, int64_t at = 0, bool stamped = false) {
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
  return Concat(Steady(0, before, perSecond, 0, true), Steady(resume, after, perSecond, before + lost, true));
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
        LossCase{"NoGapOverTheWrap", Steady(0, 9000, 4000), 4000, true, 0, 9000, 1, 9000, 8999},
        LossCase{"NoGapAt60Hz", Steady(4700, 5000, 4800), 4800, true, 0, 5000, 1, 5000, 4999},
        LossCase{
            "TwoLostFirstOfEqualRunsCounts", {{10, 0}, {11, 0}, {14, 0}, {15, 0}}, 4000, true, 2, 2, 1, 2, 5},
        LossCase{"OneLostAtTheWrap", {{3999, 0}, {1, 0}, {2, 0}}, 4000, true, 1, 2, 2, 3, 3},
        LossCase{
            "BackwardsCountsRoundTheSecond", {{10, 0}, {11, 0}, {5, 0}}, 4000, true, 3993, 2, 1, 2, 3995},
        LossCase{"UnstampedRepeatIsAWholeTurn", {{10, 0}, {10, 0}}, 4000, true, 3999, 1, 1, 1, 4000},
        LossCase{"FourLostInOneGap", Concat(Steady(0, 3, 4000), Steady(7, 5, 4000)), 4000, true, 4, 5, 4, 8,
                 11},
        LossCase{"LongestRunInTheMiddle",
                 Concat(Concat(Steady(0, 5, 4000), Steady(6, 10, 4000)), Steady(20, 3, 4000)), 4000, true, 5,
                 10, 6, 15, 22},
        // Counters beyond the set turn show a larger turn, not a fault.
        LossCase{"CountersOf60HzAt50Hz", Steady(3998, 4, 4800), 4000, true, 0, 4, 1, 4, 3},
        // Stamped: the outages a counter alone hides or miscounts.
        LossCase{"StampedLessThanATurn", Outage(1000, 1500, 1000), 4000, true, 1500, 1000, 1, 1000, 3499},
        LossCase{"StampedExactlyOneTurn", Outage(1000, 4000, 1000), 4000, true, 4000, 1000, 1, 1000, 5999},
        LossCase{"StampedTwoTurns", Outage(1000, 8000, 1000), 4000, true, 8000, 1000, 1, 1000, 9999},
        LossCase{"StampedTwoAndAHalfTurns", Outage(1000, 10000, 3000), 4000, true, 10000, 3000, 1001, 4000,
                 13999},
        LossCase{"StampedTenPointFourSeconds", Outage(4000, 41500, 4000), 4000, true, 41500, 4000, 1, 4000,
                 49499},
        LossCase{"StampedTwoTurnsAt60Hz", Outage(100, 9600, 100, 4800), 4800, true, 9600, 100, 1, 100, 9799},
        LossCase{"StampedNoGapOverTheWrap", Steady(3990, 30, 4000, 0, true), 4000, true, 0, 30, 1, 30, 29},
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
  SampleLossTracker tracker(4800);
  for (const Sample& s : Steady(0, 6000, 4000, 0, true)) tracker.Add(s.counter, s.timeUs);
  tracker.Add(4500, kStart + 6000 * 250);
  ASSERT_FALSE(tracker.Countable());
  ASSERT_TRUE(tracker.RateDiffers());
  tracker.Reset(4800);
  EXPECT_FALSE(tracker.RateDiffers());
  EXPECT_EQ(tracker.Add(4700, 0), 0);
  EXPECT_EQ(tracker.Add(4799, 0), 99);
  EXPECT_TRUE(tracker.Countable());
  EXPECT_EQ(tracker.Received(), 2);
  EXPECT_EQ(tracker.Lost(), 98);
  EXPECT_EQ(tracker.SamplesPerSecond(), 4800);
}

// A stream's rate and the turn of its counter are its own: learned from
// the counter's wrap and the stamps, whatever the Base frequency sets.
struct RateCase {
  const char* name;
  std::vector<Sample> samples;
  double setPerSecond;
  bool countable;
  int64_t lost;
  double perSecond;  // the stream's rate as learned
  int64_t lastPlace;
};

class StreamRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(StreamRate, IsLearnedFromWhatTheStreamSends) {
  const RateCase& c = GetParam();
  SampleLossTracker tracker(c.setPerSecond);
  int64_t place = -1;
  for (const Sample& s : c.samples) place = tracker.Add(s.counter, s.timeUs);
  ASSERT_EQ(tracker.Countable(), c.countable);
  EXPECT_EQ(tracker.SamplesPerSecond(), c.perSecond);
  EXPECT_EQ(tracker.RateDiffers(), c.perSecond != c.setPerSecond);
  if (!c.countable) return;
  EXPECT_EQ(tracker.Lost(), c.lost);
  EXPECT_EQ(place, c.lastPlace);
}

// `lost` samples missing after `before`, from counter 0 of a stream of
// `perSecond`, stamped at their time.
std::vector<Sample> Lose(int perSecond, int before, int64_t lost, int after) {
  return Outage(before, lost, after, perSecond);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamRate,
    ::testing::Values(
        RateCase{"At50HzSet60Stamped", Steady(0, 12000, 4000, 0, true), 4800, true, 0, 4000, 11999},
        RateCase{"At50HzSet60Unstamped", Steady(0, 12000, 4000), 4800, true, 0, 4000, 11999},
        RateCase{"At60HzSet50Stamped", Steady(0, 12000, 4800, 0, true), 4000, true, 0, 4800, 11999},
        RateCase{"At60HzSet50Unstamped", Steady(0, 12000, 4800), 4000, true, 0, 4800, 11999},
        // A stream that starts part way through its turn.
        RateCase{"At50HzSet60MidTurn", Steady(3000, 9000, 4000, 3000, true), 4800, true, 0, 4000, 8999},
        RateCase{"At60HzSet50AboveTheSetTurn", Steady(4500, 9000, 4800, 4500, true), 4000, true, 0, 4800,
                 8999},
        RateCase{"At50HzSet60MidTurnUnstamped", Steady(3000, 2000, 4000), 4800, true, 0, 4000, 1999},
        // Outages of more than a turn count whole turns at the stream's rate,
        // also before its first wrap was seen.
        RateCase{"At50HzSet60TwoAndAHalfTurns", Lose(4000, 6000, 10000, 3000), 4800, true, 10000, 4000,
                 18999},
        RateCase{"At50HzSet60OutageBeforeTheWrap", Lose(4000, 1000, 9200, 6000), 4800, true, 9200, 4000,
                 16199},
        RateCase{"At60HzSet50TwoTurns", Lose(4800, 6000, 9600, 3000), 4000, true, 9600, 4800, 18599},
        // The last samples before the first wrap lost: the stamps tell the
        // turn it would have reached.
        RateCase{"At50HzSet60LostBeforeTheWrap",
                 Concat(Steady(0, 3990, 4000, 0, true), Steady(0, 4000, 4000, 4000, true)), 4800, true, 10,
                 4000, 7999},
        // At the set rate nothing is learned that differs.
        RateCase{"AtTheSetRate", Steady(1234, 12000, 4000, 0, true), 4000, true, 0, 4000, 11999},
        RateCase{"At59Point9Set", Steady(0, 12000, 4792, 0, true), 80 * 59.9, true, 0, 80 * 59.9, 11999},
        // A counter beyond the turn the stream showed and beyond its rate:
        // nothing can be counted.
        RateCase{"BeyondItsOwnTurn", Concat(Steady(0, 6000, 4000, 0, true), {{4500, kStart + 6000 * 250}}),
                 4800, false, 0, 4000, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvora::recorder
