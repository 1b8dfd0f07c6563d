// SPDX-License-Identifier: GPL-3.0-or-later
// The sender's timing rules, run on made-up times.
#include <gtest/gtest.h>

#include <algorithm>

#include "svsim/sender.h"

namespace {

constexpr int64_t kPeriod = 250'000;  // 4000 frames/s
constexpr int64_t kSendCost = 2'000;  // what one send takes
constexpr int kMaxBurst = 8;

// Plays a run of `frames` frames with the thread stalled for `stall` just
// before frame `stallAt`; returns when each frame left.
std::vector<int64_t> Play(svsim::PaceSchedule& schedule, int frames, int stallAt, int64_t stall) {
  std::vector<int64_t> sent;
  int64_t now = 0;
  for (int k = 0; k < frames; ++k) {
    if (k == stallAt) now += stall;
    now = std::max(now, schedule.SendTime(static_cast<uint64_t>(k), now));
    sent.push_back(now);
    schedule.Sent(static_cast<uint64_t>(k), now);
    now += kSendCost;
  }
  return sent;
}

TEST(PaceSchedule, CatchesUpAfterAStallInBoundedBurstsWithoutDrift) {
  svsim::PaceSchedule schedule(0, kPeriod, kMaxBurst, 1'000'000'000);
  const auto sent = Play(schedule, 1000, 100, 50'000'000);

  for (int k = 0; k < 100; ++k) EXPECT_EQ(sent[static_cast<size_t>(k)], k * kPeriod) << k;

  // Back-to-back runs never exceed the burst, and the run catches up.
  int run = 1;
  int caughtUpAt = -1;
  for (size_t k = 101; k < sent.size(); ++k) {
    run = sent[k] - sent[k - 1] == kSendCost ? run + 1 : 1;
    ASSERT_LE(run, kMaxBurst) << "frame " << k;
    if (caughtUpAt < 0 && sent[k] == static_cast<int64_t>(k) * kPeriod) caughtUpAt = static_cast<int>(k);
  }
  ASSERT_GT(caughtUpAt, 100);
  EXPECT_LT(caughtUpAt, 500);
  // From then on every frame leaves on its original deadline: no time lost.
  for (size_t k = static_cast<size_t>(caughtUpAt); k < sent.size(); ++k)
    EXPECT_EQ(sent[k], static_cast<int64_t>(k) * kPeriod) << k;
  EXPECT_EQ(schedule.slips(), 0u);
}

TEST(PaceSchedule, GivesUpTimeLostBeyondTheLagLimit) {
  svsim::PaceSchedule schedule(0, kPeriod, kMaxBurst, 1'000'000'000);
  const auto sent = Play(schedule, 300, 100, 2'000'000'000);
  EXPECT_EQ(schedule.slips(), 1u);
  // No burst at all: the frames after the stall keep the period from where it ended.
  for (size_t k = 102; k < sent.size(); ++k) EXPECT_EQ(sent[k] - sent[k - 1], kPeriod) << k;
  EXPECT_GE(sent[100] - sent[99], 2'000'000'000);
}

TEST(PaceSchedule, InterleavedDeadlinesStayExactOverLongRuns) {
  // Two streams of 4800 frames/s: 9600 together, a period of 104166.67 ns
  // that must not accumulate rounding over an hour.
  svsim::PaceSchedule schedule(0, 1e9 / 9600.0, kMaxBurst, 1'000'000'000);
  EXPECT_EQ(schedule.Deadline(9600ULL * 3600), 3600LL * 1'000'000'000);
  EXPECT_EQ(schedule.Deadline(1), 104167);
}

}  // namespace
