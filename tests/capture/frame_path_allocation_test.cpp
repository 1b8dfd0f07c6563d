// SPDX-License-Identifier: GPL-3.0-or-later
// The frame path must not allocate per frame. This program's allocations are
// counted so that a steady run of frames can be checked for none at all.

#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "capture_test_support.h"

namespace kelvora::capture {
namespace {

using testing::LoudRow;
using testing::SvFrame;

class FramePathAllocationTest : public ::testing::Test, public testing::EngineFixture {
 protected:
  long AllocationsFor(const std::vector<std::vector<uint8_t>>& frames) {
    const long before = g_allocations.load();
    for (const auto& f : frames) Send(f);
    return g_allocations.load() - before;
  }
  static std::vector<std::vector<uint8_t>> Frames(const std::string& id, int n) {
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < n; ++i) frames.push_back(SvFrame(id, static_cast<uint16_t>(i), LoudRow(1000 + i)));
    return frames;
  }
};

TEST_F(FramePathAllocationTest, TheCounterSeesAllocations) {
  const long before = g_allocations.load();
  std::vector<int> probe(100);
  probe[1] = 1;
  EXPECT_GE(g_allocations.load() - before, 1);
}

// With block values and with the live value, which estimates the AC value
// of a whole column at every frame.
TEST_F(FramePathAllocationTest, DecodingFramesWithinABlockAllocatesNothing) {
  state.streams[0].FilterContentString = "MU01";
  const auto frames = Frames("MU01", 399);
  for (bool realTime : {false, true}) {
    state.modes.RealTimeValue = realTime;
    RunMode(CaptureMode::Values);
    Send(frames[0]);  // length
    Send(frames[0]);  // first match: offsets, timers
    EXPECT_EQ(AllocationsFor({frames.begin() + 1, frames.begin() + 398}), 0) << realTime;
    EXPECT_EQ(state.streams[0].BlockRow, 398);
  }
  EXPECT_EQ(views.realTimeCalls, 398);
}

TEST_F(FramePathAllocationTest, RecordingTwoStreamsAllocatesNothing) {
  state.streams[0].FilterContentString = "MU01";
  state.streams[1].FilterContentString = "MU02";
  state.SamplesPerBlock = 4000;  // no block end (and no duration caption) in between
  state.ResizeBlocks(4000);
  const auto one = Frames("MU01", 1000);
  const auto two = Frames("MU02", 1000);
  RunMode(CaptureMode::Recording, kRecorderBufferSize);
  Send(one[0]);
  Send(one[0]);
  Send(two[0]);
  std::vector<std::vector<uint8_t>> mixed;
  for (size_t i = 1; i < one.size(); ++i) {
    mixed.push_back(one[i]);
    mixed.push_back(two[i]);
  }
  EXPECT_EQ(AllocationsFor(mixed), 0);
  // The length frame is a sample of the recording too.
  EXPECT_EQ(views.stored1, 1001);
  EXPECT_EQ(views.stored2, 1000);
}

// Frames of eight and of two ASDUs, recorded, among a third sender whose
// svID begins like both streams' IDs and whose frames are walked each time.
TEST_F(FramePathAllocationTest, SeveralAsdusPerFrameAndLookAlikeSendersAllocateNothing) {
  state.streams[0].FilterContentString = "MU1";
  state.streams[1].FilterContentString = "MU10";
  state.SamplesPerBlock = 4000;
  state.ResizeBlocks(4000);
  auto round = [](int i) {
    return std::vector<std::vector<uint8_t>>{SvFrame("MU1", static_cast<uint16_t>(8 * i), LoudRow(), 8, 8),
                                             SvFrame("MU10", static_cast<uint16_t>(2 * i), LoudRow(), 8, 2),
                                             SvFrame("MU100", static_cast<uint16_t>(i), LoudRow(), 12, 3)};
  };
  RunMode(CaptureMode::Recording, kRecorderBufferSize);
  for (const auto& f : round(0)) Send(f);  // the length (recorded), the first matches
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 1; i <= 100; ++i)
    for (auto& f : round(i)) frames.push_back(std::move(f));
  EXPECT_EQ(AllocationsFor(frames), 0);
  EXPECT_EQ(views.stored1, 8 * 101);
  EXPECT_EQ(views.stored2, 2 * 101);
}

// The stream finder reads every frame of a look; a sender already listed in
// the look costs no allocation, and neither do a stream whose frames change
// layout and back, nor refused frames.
TEST_F(FramePathAllocationTest, LookingAndRefusingAllocateNothing) {
  RunMode(CaptureMode::Id);
  const std::vector<std::vector<uint8_t>> senders{SvFrame("MU01A", 1, LoudRow()),
                                                  SvFrame("MU02B", 1, LoudRow(), 4),
                                                  SvFrame("MU03LONGER", 1, LoudRow(), 12, 3)};
  Send(senders[0]);  // length
  for (const auto& f : senders) Send(f);
  std::vector<std::vector<uint8_t>> again;
  for (int i = 0; i < 100; ++i) again.insert(again.end(), senders.begin(), senders.end());
  EXPECT_EQ(AllocationsFor(again), 0);

  state.modes.ClearAllModes();
  state.streams[0].FilterContentString = "MU01";
  RunMode(CaptureMode::Values);
  Send(SvFrame("MU01", 0, LoudRow()));  // length
  Send(SvFrame("MU01", 0, LoudRow()));  // first match: offsets, timers
  std::vector<std::vector<uint8_t>> changing;
  for (int i = 0; i < 100; ++i) {
    changing.push_back(SvFrame("MU01", static_cast<uint16_t>(i), LoudRow(), i % 2 ? 4 : 8));
    auto cut = SvFrame("MU01", static_cast<uint16_t>(i), LoudRow());
    cut.resize(cut.size() - 3);
    changing.push_back(cut);
  }
  const uint64_t refused = engine->frames.RefusedFrames();
  EXPECT_EQ(AllocationsFor(changing), 0);
  EXPECT_EQ(engine->frames.RefusedFrames(), refused + 100);
  EXPECT_EQ(state.streams[0].BlockRow, 101);
}

}  // namespace
}  // namespace kelvora::capture
