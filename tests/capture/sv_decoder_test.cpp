// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/sv_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "capture_test_support.h"
#include "shared/analysis.h"

namespace kelvora::capture {
namespace {

using testing::LoudRow;
using testing::SvFrame;

// 1-based position in RxBytes of the first byte after the first occurrence
// of `pattern`, searched independently of the decoder.
int After(const std::vector<uint8_t>& frame, std::initializer_list<uint8_t> pattern, size_t from = 0) {
  const std::vector<uint8_t> p(pattern);
  for (size_t i = from; i + p.size() <= frame.size(); ++i)
    if (std::equal(p.begin(), p.end(), frame.begin() + static_cast<long>(i)))
      return static_cast<int>(i + p.size()) + 1;
  return -1;
}

class DecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state.SamplesPerBlock = 4;
    state.ResizeBlocks(4);
  }
  // Puts a frame into RxBytes as the frame handler does.
  void Load(const std::vector<uint8_t>& frame, int packetLength = -1) {
    state.frame.PacketLength =
        static_cast<int16_t>(packetLength < 0 ? static_cast<int>(frame.size()) : packetLength);
    state.frame.Redim(state.frame.PacketLength);
    const size_t n = std::min(frame.size(), static_cast<size_t>(state.frame.RxSize));
    if (n > 0) std::memcpy(state.frame.RxBytes.data() + 1, frame.data(), n);  // an empty vector has no data()
    state.frame.RxFilled = static_cast<int>(n);
  }
  bool Decode(const std::vector<uint8_t>& frame, int row = 0) {
    Load(frame);
    decoder.FindDataOffsets(state.frame, 0);
    bool valid = false;
    decoder.BuildingSignals(0, row, state.frame, valid);
    return valid;
  }

  testing::Log log;
  testing::RecordingViews views{log};
  shared::AcquisitionState state;
  shared::MeasurementScaling scaling;
  SvDecoder decoder{state, scaling, views};
};

TEST(RawValue, IsBigEndianTwosComplement) {
  struct Case {
    std::array<uint8_t, 4> bytes;
    int32_t value;
  } cases[] = {{{0x80, 0x00, 0x00, 0x00}, -2147483647 - 1},
               {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
               {{0x7F, 0xFF, 0xFF, 0xFF}, 2147483647},
               {{0x00, 0x00, 0x27, 0x10}, 10000},
               {{0x01, 0x02, 0x03, 0x04}, 0x01020304}};
  for (const Case& c : cases) EXPECT_EQ(RawValue(c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3]), c.value);
}

TEST_F(DecoderTest, ScalesStreamOneToTheChosenUnits) {
  svsim::RawRow raw{};
  raw[0] = -2147483647 - 1;
  raw[1] = -1;
  raw[2] = 2147483647;
  raw[4] = 10000;  // 0.1 kV
  struct Case {
    float currentFactor, voltageFactor;
    double i0, i1, i2, u0;
  } cases[] = {{1, 1, -2147483648.0 / 1000, -0.001, 2147483647.0 / 1000, 0.1},
               {1000, 1000, -2147483648.0, -1.0, 2147483647.0, 100.0},
               {1, 1000000, -2147483648.0 / 1000, -0.001, 2147483647.0 / 1000, 100000.0}};
  for (const Case& c : cases) {
    scaling.CurrentFactor = c.currentFactor;
    scaling.VoltageFactor = c.voltageFactor;
    Decode(SvFrame("MU01", 7, raw));
    const auto& row = state.streams[0].Signals[0];
    EXPECT_DOUBLE_EQ(row[0], c.i0);
    EXPECT_DOUBLE_EQ(row[1], c.i1);
    EXPECT_DOUBLE_EQ(row[2], c.i2);
    EXPECT_DOUBLE_EQ(row[4], c.u0);
    EXPECT_EQ(row[3], 0.0);
    EXPECT_EQ(state.streams[0].SampleCounters[0], 7);
  }
}

TEST_F(DecoderTest, StreamTwoStaysInAmperesAndKilovolts) {
  scaling.CurrentFactor = 1000;
  scaling.VoltageFactor = 1000;
  svsim::RawRow raw{};
  raw[0] = 1500;
  raw[7] = -10000;
  Load(SvFrame("MU02", 7, raw));
  decoder.FindDataOffsets(state.frame, 1);
  bool valid = false;
  decoder.BuildingSignals(1, 1, state.frame, valid);
  EXPECT_TRUE(valid);
  EXPECT_DOUBLE_EQ(state.streams[1].Signals[1][0], 1.5);
  EXPECT_DOUBLE_EQ(state.streams[1].Signals[1][7], -0.1);
  EXPECT_EQ(state.streams[1].SampleCounters[1], 7);
}

// Both streams keep every smpCnt a sender can send, also those beyond 15
// bits (stream 2 once kept the older counter there, and recorded it).
TEST_F(DecoderTest, BothStreamsKeepEverySmpCnt) {
  for (const int k : {0, 1}) {
    for (const int smpCnt : {0, 32767, 32768, 40001, 65535}) {
      SCOPED_TRACE(std::to_string(k) + " " + std::to_string(smpCnt));
      state.streams[static_cast<size_t>(k)].SampleCounters[2] = 123;
      Load(SvFrame("MU02", static_cast<uint16_t>(smpCnt), LoudRow()));
      ASSERT_TRUE(decoder.FindDataOffsets(state.frame, k));
      bool valid = false;
      decoder.BuildingSignals(k, 2, state.frame, valid);
      EXPECT_TRUE(valid);
      EXPECT_EQ(state.streams[static_cast<size_t>(k)].SampleCounters[2], smpCnt);
    }
  }
}

// 1-based position in RxBytes after the last occurrence of `pattern`.
int AfterLast(const std::vector<uint8_t>& frame, std::initializer_list<uint8_t> pattern) {
  int last = -1;
  for (size_t from = 0;; ++from) {
    const int at = After(frame, pattern, from);
    if (at < 0) return last;
    last = at;
    from = static_cast<size_t>(at - 1 - static_cast<int>(pattern.size()));
  }
}

// Every layout the senders use: 4, 8 or 12 entries, with and without a VLAN
// tag, one or several ASDUs. The last ASDU gives the sample, and the values
// read are the ones sent.
TEST_F(DecoderTest, FindsTheSeqDataOfEveryLayoutAndReadsItsValues) {
  for (int entries : {4, 8, 12}) {
    for (bool vlan : {false, true}) {
      for (int asdus : {1, 3}) {
        SCOPED_TRACE(::testing::Message()
                     << entries << " entries, vlan " << vlan << ", " << asdus << " ASDUs");
        svsim::StreamConfig config;
        config.svId = "MU01";
        config.vlan = vlan;
        config.entries = entries;
        config.asdusPerFrame = asdus;
        std::vector<svsim::Sample> samples(static_cast<size_t>(asdus));
        for (int a = 0; a < asdus; ++a) {
          samples[static_cast<size_t>(a)].smpCnt = static_cast<uint16_t>(100 + a);
          samples[static_cast<size_t>(a)].raw = LoudRow(1000 * (a + 1));
        }
        const auto frame = svsim::FrameBuilder(config).Build(samples);
        state.streams[0].Signals[0] = {9, 9, 9, 9, 9, 9, 9, 9};
        Load(frame);
        ASSERT_TRUE(decoder.FindDataOffsets(state.frame, 0));
        const uint8_t length = static_cast<uint8_t>(8 * entries);
        EXPECT_EQ(state.streams[0].SmpCntOffset, AfterLast(frame, {0x82, 0x02}));
        EXPECT_EQ(state.streams[0].DataOffset, AfterLast(frame, {0x87, length}));
        EXPECT_EQ(state.streams[0].ChannelCount, entries);
        EXPECT_EQ(state.streams[0].PacketLength, static_cast<int>(frame.size()));
        EXPECT_TRUE(decoder.LayoutHolds(state.frame, 0));

        bool valid = false;
        decoder.BuildingSignals(0, 0, state.frame, valid);
        EXPECT_TRUE(valid);
        EXPECT_EQ(state.streams[0].SampleCounters[0], 100 + asdus - 1);
        EXPECT_DOUBLE_EQ(state.streams[0].Signals[0][0], asdus);
        EXPECT_DOUBLE_EQ(state.streams[0].Signals[0][3], asdus + 0.003);
        // Four entries carry no voltages: those cells keep what they held.
        EXPECT_EQ(state.streams[0].Signals[0][4], entries == 4 ? 9.0 : (1000.0 * asdus + 4) / 100000);
      }
    }
  }
}

// Bytes that only look like a tag and length (in the svID, in the values)
// never move an offset.
TEST_F(DecoderTest, TagLikeBytesInsideFieldsAreNeverTaken) {
  svsim::RawRow raw = LoudRow();
  raw[1] = static_cast<int32_t>(0x82020102);
  raw[9] = static_cast<int32_t>(0x87408202);
  const std::string id{'M', 'U', '\x82', '\x02', '\x87', '\x40'};
  const auto frame = SvFrame(id, 300, raw, 12);
  Load(frame);
  ASSERT_TRUE(decoder.FindDataOffsets(state.frame, 0));
  const int data = After(frame, {0x87, 0x60});
  EXPECT_EQ(state.streams[0].DataOffset, data);
  EXPECT_EQ(state.streams[0].SmpCntOffset, After(frame, {0x82, 0x02, 0x01, 0x2C}) - 2);
  bool valid = false;
  decoder.BuildingSignals(0, 0, state.frame, valid);
  EXPECT_EQ(state.streams[0].SampleCounters[0], 300);
}

// A stream whose layout changes (here 8 entries, then 4) is not read at the
// old offsets: the layout no longer holds, and is found anew. Frames that are
// no sampled-values frame, or whose lengths reach past their end, give no
// offsets and leave the slot as it was.
TEST_F(DecoderTest, ALayoutHoldsOnlyWhereItsTagsStandAndIsFoundAgain) {
  const auto eight = SvFrame("MU01", 6, LoudRow());
  Load(eight);
  ASSERT_TRUE(decoder.FindDataOffsets(state.frame, 0));
  const auto kept = state.streams[0];

  const auto four = SvFrame("MU01", 7, LoudRow(), 4);
  Load(four);
  EXPECT_FALSE(decoder.LayoutHolds(state.frame, 0));
  ASSERT_TRUE(decoder.FindDataOffsets(state.frame, 0));
  EXPECT_EQ(state.streams[0].ChannelCount, 4);
  EXPECT_EQ(state.streams[0].DataOffset, After(four, {0x87, 0x20}));

  // The same length, a value moved: the tags no longer stand at the offsets.
  auto moved = eight;
  moved[static_cast<size_t>(kept.DataOffset) - 3] = 0x88;
  Load(eight);
  ASSERT_TRUE(decoder.FindDataOffsets(state.frame, 0));
  Load(moved);
  EXPECT_FALSE(decoder.LayoutHolds(state.frame, 0));

  const std::vector<std::vector<uint8_t>> unreadable{
      {},                                                       // nothing
      std::vector<uint8_t>(eight.begin(), eight.begin() + 40),  // cut inside the header
      std::vector<uint8_t>(eight.begin(), eight.end() - 1),     // the last entry cut
      std::vector<uint8_t>(60, 0x87),                           // no SV frame at all
  };
  for (const auto& frame : unreadable) {
    Load(eight);
    ASSERT_TRUE(decoder.FindDataOffsets(state.frame, 0));
    const auto before = state.streams[0];
    Load(frame);
    EXPECT_FALSE(decoder.LayoutHolds(state.frame, 0)) << frame.size();
    EXPECT_FALSE(decoder.FindDataOffsets(state.frame, 0)) << frame.size();
    EXPECT_EQ(state.streams[0].DataOffset, before.DataOffset);
    EXPECT_EQ(state.streams[0].ChannelCount, before.ChannelCount);
  }
}

TEST_F(DecoderTest, FirstSvIdIsReadByTheStructure) {
  struct Case {
    std::string id;
    bool vlan;
  } cases[] = {
      {"MU01", false}, {"MU03LONGER_with_a_much_longer_svID_than_the_others", true}, {"x8001y", false}};
  for (const Case& c : cases) {
    svsim::StreamConfig config;
    config.svId = c.id;
    config.vlan = c.vlan;
    config.appId = 0x8001;  // the digits the report's search looks for
    const auto frame = svsim::FrameBuilder(config).Build(svsim::Sample{});
    EXPECT_EQ(FirstSvId(frame), c.id);
  }
  EXPECT_EQ(FirstSvId(std::vector<uint8_t>(60, 0)), "");
}

TEST_F(DecoderTest, FourChannelFramesLeaveTheVoltageColumns) {
  state.streams[0].Signals[0] = {9, 9, 9, 9, 9, 9, 9, 9};
  state.streams[0].SmpCntOffset = 0;
  Load(SvFrame("MU01", 5, LoudRow(), 4));
  decoder.FindDataOffsets(state.frame, 0);
  state.streams[0].DataOffset = static_cast<int16_t>(After(SvFrame("MU01", 5, LoudRow(), 4), {0x87, 0x20}));
  state.streams[0].ChannelCount = 4;
  bool valid = false;
  decoder.BuildingSignals(0, 0, state.frame, valid);
  EXPECT_TRUE(valid);
  EXPECT_DOUBLE_EQ(state.streams[0].Signals[0][0], 1.0);
  EXPECT_DOUBLE_EQ(state.streams[0].Signals[0][3], 1.003);
  for (int ch = 4; ch < 8; ++ch) EXPECT_EQ(state.streams[0].Signals[0][static_cast<size_t>(ch)], 9.0);
}

// Both streams are read alike: the row ends at the first entry outside the
// frame, and a row outside the block is not touched.
TEST_F(DecoderTest, ReadsOutsideTheFrameEndTheRowAndInvalidateIt) {
  for (const int k : {0, 1}) {
    SCOPED_TRACE(k);
    shared::StreamSlot& slot = state.streams[static_cast<size_t>(k)];
    Load(SvFrame("MU01", 5, LoudRow()));
    decoder.FindDataOffsets(state.frame, k);
    slot.Signals[0] = {9, 9, 9, 9, 9, 9, 9, 9};
    // Move the data so that entry 2's current still fits, its voltage does not.
    const int size = state.frame.RxSize;
    slot.DataOffset = static_cast<int16_t>(size - 3 - 32 - 16 + 1);
    bool valid = true;
    decoder.BuildingSignals(k, 0, state.frame, valid);
    EXPECT_FALSE(valid);
    const auto& row = slot.Signals[0];
    EXPECT_NE(row[0], 9.0);
    EXPECT_NE(row[4], 9.0);
    EXPECT_NE(row[1], 9.0);
    EXPECT_NE(row[5], 9.0);
    EXPECT_NE(row[2], 9.0);
    EXPECT_EQ(row[6], 9.0);  // outside: not written, and the rest neither
    EXPECT_EQ(row[3], 9.0);
    EXPECT_EQ(row[7], 9.0);

    // A row beyond the block writes nothing.
    const auto block = slot.Signals;
    const auto counters = slot.SampleCounters;
    for (const int outside : {4, -1}) {
      valid = true;
      decoder.BuildingSignals(k, outside, state.frame, valid);
      EXPECT_FALSE(valid) << outside;
    }
    EXPECT_EQ(slot.Signals, block);
    EXPECT_EQ(slot.SampleCounters, counters);
  }
}

TEST_F(DecoderTest, ValidityJudgesTheWholeBlockIncludingOlderRows) {
  svsim::RawRow quiet{};
  quiet[0] = 99;     // 0.099 A
  quiet[4] = -9999;  // -0.09999 kV
  EXPECT_FALSE(Decode(SvFrame("MU01", 1, quiet), 0));
  svsim::RawRow edge{};
  edge[2] = -100;  // -0.1 A: a magnitude of exactly the threshold counts as signal
  EXPECT_TRUE(Decode(SvFrame("MU01", 2, edge), 1));
  // Row 1 still holds signal: quiet rows elsewhere keep the block valid.
  EXPECT_TRUE(Decode(SvFrame("MU01", 3, quiet), 2));
  EXPECT_TRUE(Decode(SvFrame("MU01", 4, quiet), 0));
  // Overwriting the one loud row makes the block silent.
  EXPECT_FALSE(Decode(SvFrame("MU01", 5, quiet), 1));
  // A new block size starts from empty rows.
  EXPECT_TRUE(Decode(SvFrame("MU01", 6, edge), 3));
  state.ResizeBlocks(4);
  EXPECT_FALSE(Decode(SvFrame("MU01", 7, quiet), 0));
}

// The per-row bookkeeping must judge every block exactly as the block
// statistic over all rows does.
TEST_F(DecoderTest, IncrementalValidityEqualsTheBlockStatistic) {
  std::mt19937 rng(61850);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  state.ResizeBlocks(16);
  int invalid = 0, validCount = 0;
  for (int i = 0; i < 20000; ++i) {
    if (pick(0, 2000) == 0) state.ResizeBlocks(pick(1, 24));
    if (pick(0, 300) == 0) scaling.CurrentFactor = pick(0, 1) ? 1.0f : 1000.0f;
    if (pick(0, 300) == 0) scaling.VoltageFactor = pick(0, 1) ? 1.0f : 1000.0f;
    svsim::RawRow raw{};
    const bool loud = pick(0, 40) == 0;
    for (int c = 0; c < 8; ++c) {
      const int limit = c < 4 ? 99 : 9999;  // just below 0.1 A / 0.1 kV at factor 1
      raw[static_cast<size_t>(c)] = pick(-limit, limit);
    }
    if (loud) raw[static_cast<size_t>(pick(0, 7))] = pick(0, 1) ? 100 * (pick(0, 3) ? 1 : 100) : -100000;
    const int entries = pick(0, 5) == 0 ? 4 : 8;
    const auto frame = SvFrame("MU01", static_cast<uint16_t>(i), raw, entries);
    Load(frame);
    ASSERT_TRUE(decoder.FindDataOffsets(state.frame, 0));
    const int row = pick(0, static_cast<int>(state.streams[0].Signals.size()) - 1);
    bool valid = false;
    decoder.BuildingSignals(0, row, state.frame, valid);
    const bool expected = shared::HoldsSignal(shared::BlockStatistic(state.streams[0].Signals));
    ASSERT_EQ(valid, expected) << "frame " << i;
    (valid ? validCount : invalid)++;
  }
  // Both outcomes occurred, so the comparison meant something.
  EXPECT_GT(validCount, 100);
  EXPECT_GT(invalid, 100);
}

TEST_F(DecoderTest, RealTimeValueShowsTheChosenChannelsAcValue) {
  state.modes.LookingForValues = true;
  state.modes.RealTimeValue = true;
  state.modes.RealTimeChannel = 3;
  for (int r = 0; r < 4; ++r) {
    svsim::RawRow raw = LoudRow();
    raw[2] = r % 2 ? 2000 : -2000;
    Decode(SvFrame("MU01", static_cast<uint16_t>(r), raw), r);
  }
  std::vector<double> column;
  shared::ColumnSlice(state.streams[0].Signals, 2, column);
  const double expected = shared::EstimateAcDc(column).ac;
  EXPECT_DOUBLE_EQ(expected, 2.0);
  EXPECT_EQ(views.realTimeCalls, 4);
  EXPECT_EQ(views.lastRealTime.first, 2);
  EXPECT_DOUBLE_EQ(views.lastRealTime.second, expected);
  EXPECT_DOUBLE_EQ(scaling.ChannelValue[2], expected);

  // Only in the Values mode; a channel outside 1..8 invalidates and shows nothing.
  state.modes.LookingForValues = false;
  Decode(SvFrame("MU01", 9, LoudRow()), 0);
  EXPECT_EQ(views.realTimeCalls, 4);
  state.modes.LookingForValues = true;
  state.modes.RealTimeChannel = 9;
  EXPECT_FALSE(Decode(SvFrame("MU01", 9, LoudRow()), 0));
  EXPECT_EQ(views.realTimeCalls, 4);
}

// The live value comes from running sums; at every frame it must be the AC
// value of the chosen column as a pass over the whole block gives it, while
// the block goes round as a ring, is resized, the units and the channel
// change, and frames fill rows only in part.
TEST_F(DecoderTest, RealTimeValueEqualsTheWholeColumnEstimateAtEveryFrame) {
  std::mt19937 rng(9230);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  state.modes.LookingForValues = true;
  state.modes.RealTimeValue = true;
  state.ResizeBlocks(50);
  int row = 0, compared = 0;
  std::vector<double> column;
  for (int i = 0; i < 5000; ++i) {
    if (pick(0, 1500) == 0) {
      state.ResizeBlocks(pick(1, 120));
      row = 0;
    }
    if (pick(0, 400) == 0) scaling.CurrentFactor = pick(0, 1) ? 1.0f : 1000.0f;
    if (pick(0, 400) == 0) scaling.VoltageFactor = pick(0, 1) ? 1.0f : 1000000.0f;
    if (pick(0, 200) == 0) state.modes.RealTimeChannel = static_cast<int16_t>(pick(1, 8));
    svsim::RawRow raw{};
    for (int c = 0; c < 8; ++c)
      raw[static_cast<size_t>(c)] =
          500000 + static_cast<int32_t>(20000 * std::sin(i * 0.31 + c)) + pick(-50, 50);
    // Now and then a four-entry frame: read with the eight-entry layout it
    // runs out of the frame part way through the row.
    const int entries = pick(0, 30) == 0 ? 4 : 8;
    Load(SvFrame("MU01", static_cast<uint16_t>(i), raw, entries));
    if (i == 0) decoder.FindDataOffsets(state.frame, 0);
    const int callsBefore = views.realTimeCalls;
    bool valid = false;
    decoder.BuildingSignals(0, row, state.frame, valid);
    row = (row + 1) % static_cast<int>(state.streams[0].Signals.size());
    if (views.realTimeCalls == callsBefore) continue;
    const int c = state.modes.RealTimeChannel - 1;
    shared::ColumnSlice(state.streams[0].Signals, c, column);
    const double expected = shared::EstimateAcDc(column).ac;
    ASSERT_EQ(views.lastRealTime.first, c);
    // The sums' precision is the analysis tests' business; a row the sums
    // missed would be off by far more than this.
    ASSERT_NEAR(views.lastRealTime.second, expected, 1e-7 * (1.0 + expected)) << "frame " << i;
    ++compared;
  }
  EXPECT_GT(compared, 4000);
}

}  // namespace
}  // namespace kelvora::capture
