// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/sv_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "capture/acquisition_state.h"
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
  // Finds the layout of the frame in RxBytes; its first ASDU.
  const capture::AsduLayout& First() {
    EXPECT_TRUE(FindFrameLayout(state.frame, layout));
    return layout.Asdus[0];
  }
  bool Decode(const std::vector<uint8_t>& frame, int row = 0) {
    Load(frame);
    bool valid = false;
    decoder.DecodeSample(0, row, state.frame, First(), valid);
    return valid;
  }

  testing::Log log;
  testing::RecordingViews views{log};
  capture::AcquisitionState state;
  shared::MeasurementScaling scaling;
  SvDecoder decoder{state, scaling, views};
  capture::FrameLayout layout;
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

// The block is in A and kV whatever units are chosen; the shown stream's
// judgement and live value work on its rows in the chosen units, value
// times factor.
TEST_F(DecoderTest, KeepsAmperesAndKilovoltsAndJudgesInTheChosenUnits) {
  svsim::RawRow raw{};
  raw[0] = -2147483647 - 1;
  raw[1] = -1;
  raw[2] = 2147483647;
  raw[4] = 10000;  // 0.1 kV
  struct Case {
    float currentFactor, voltageFactor;
    double i0, i1, i2, u0;  // in the chosen units
  } cases[] = {{1, 1, -2147483648.0 / 1000, -0.001, 2147483647.0 / 1000, 0.1},
               {1000, 1000, -2147483648.0, -1.0, 2147483647.0, 100.0},
               {1, 1000000, -2147483648.0 / 1000, -0.001, 2147483647.0 / 1000, 100000.0}};
  for (const Case& c : cases) {
    scaling.CurrentFactor = c.currentFactor;
    scaling.VoltageFactor = c.voltageFactor;
    Decode(SvFrame("MU01", 7, raw));
    const auto& row = state.streams[0].Signals[0];
    EXPECT_DOUBLE_EQ(row[0], -2147483648.0 / 1000);
    EXPECT_DOUBLE_EQ(row[1], -0.001);
    EXPECT_DOUBLE_EQ(row[2], 2147483647.0 / 1000);
    EXPECT_DOUBLE_EQ(row[4], 0.1);
    EXPECT_EQ(row[3], 0.0);
    const auto& shown = state.streams[0].SignalsInShownUnits[0];
    EXPECT_DOUBLE_EQ(shown[0], c.i0);
    EXPECT_DOUBLE_EQ(shown[1], c.i1);
    EXPECT_DOUBLE_EQ(shown[2], c.i2);
    EXPECT_DOUBLE_EQ(shown[4], c.u0);
    EXPECT_EQ(shown[3], 0.0);
    EXPECT_EQ(state.streams[0].SampleCounters[0], 7);
  }
  // 0.05 A is silence in A and signal in mA.
  state.ResizeBlocks(4);
  raw = {};
  raw[0] = 50;
  scaling.CurrentFactor = 1;
  scaling.VoltageFactor = 1;
  EXPECT_FALSE(Decode(SvFrame("MU01", 8, raw), 1));
  scaling.CurrentFactor = 1000;
  EXPECT_TRUE(Decode(SvFrame("MU01", 9, raw), 2));
  EXPECT_DOUBLE_EQ(state.streams[0].Signals[2][0], 0.05);
}

TEST_F(DecoderTest, StreamTwoStaysInAmperesAndKilovolts) {
  scaling.CurrentFactor = 1000;
  scaling.VoltageFactor = 1000;
  svsim::RawRow raw{};
  raw[0] = 1500;
  raw[7] = -10000;
  Load(SvFrame("MU02", 7, raw));
  bool valid = false;
  decoder.DecodeSample(1, 1, state.frame, First(), valid);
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
      bool valid = false;
      decoder.DecodeSample(k, 2, state.frame, First(), valid);
      EXPECT_TRUE(valid);
      EXPECT_EQ(state.streams[static_cast<size_t>(k)].SampleCounters[2], smpCnt);
    }
  }
}

// Every layout the senders use: 4, 8 or 12 entries, with and without a VLAN
// tag, one or several ASDUs. Each ASDU is found where it stands, and the
// values read from it are the ones sent in it.
TEST_F(DecoderTest, FindsEveryAsduOfEveryLayoutAndReadsItsValues) {
  for (int entries : {4, 8, 12}) {
    for (bool vlan : {false, true}) {
      for (int asdus : {1, 3, 8}) {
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
        state.ResizeBlocks(asdus);
        for (auto& row : state.streams[0].Signals) row = {9, 9, 9, 9, 9, 9, 9, 9};
        Load(frame);
        ASSERT_TRUE(FindFrameLayout(state.frame, layout));
        ASSERT_EQ(layout.AsduCount, asdus);
        EXPECT_EQ(layout.PacketLength, static_cast<int>(frame.size()));
        EXPECT_TRUE(LayoutHolds(state.frame, layout));
        const uint8_t length = static_cast<uint8_t>(8 * entries);
        int id = 0;
        for (int a = 0; a < asdus; ++a) {
          const capture::AsduLayout& asdu = layout.Asdus[static_cast<size_t>(a)];
          id = After(frame, {0x80, 0x04, 'M', 'U', '0', '1'}, static_cast<size_t>(id)) - 4;
          const int smpCnt =
              After(frame, {0x82, 0x02, 0x00, static_cast<uint8_t>(100 + a)}, static_cast<size_t>(id)) - 2;
          const int data = After(frame, {0x87, length}, static_cast<size_t>(smpCnt));
          EXPECT_EQ(asdu.SvIdOffset, id) << a;
          EXPECT_EQ(asdu.SvIdLength, 4);
          EXPECT_EQ(asdu.SmpCntOffset, smpCnt) << a;
          EXPECT_EQ(asdu.DataOffset, data) << a;
          EXPECT_EQ(asdu.ChannelCount, entries);

          bool valid = false;
          decoder.DecodeSample(0, a, state.frame, asdu, valid);
          EXPECT_TRUE(valid);
          const auto& row = state.streams[0].Signals[static_cast<size_t>(a)];
          EXPECT_EQ(state.streams[0].SampleCounters[static_cast<size_t>(a)], 100 + a);
          EXPECT_DOUBLE_EQ(row[0], a + 1);
          EXPECT_DOUBLE_EQ(row[3], a + 1.003);
          // Four entries carry no voltages: those cells keep what they held.
          EXPECT_EQ(row[4], entries == 4 ? 9.0 : (1000.0 * (a + 1) + 4) / 100000);
        }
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
  const capture::AsduLayout asdu = First();
  EXPECT_EQ(layout.AsduCount, 1);
  EXPECT_EQ(asdu.DataOffset, After(frame, {0x87, 0x60}));
  EXPECT_EQ(asdu.SmpCntOffset, After(frame, {0x82, 0x02, 0x01, 0x2C}) - 2);
  EXPECT_EQ(asdu.SvIdOffset, After(frame, {0x80, 0x06}));
  bool valid = false;
  decoder.DecodeSample(0, 0, state.frame, asdu, valid);
  EXPECT_EQ(state.streams[0].SampleCounters[0], 300);
}

// A stream whose layout changes (here 8 entries, then 4) is not read at the
// old places: the layout no longer holds, and is found anew. Frames that are
// no sampled-values frame, whose lengths reach past their end, or that carry
// more ASDUs than a frame may, give no layout and leave the slot as it was.
TEST_F(DecoderTest, ALayoutHoldsOnlyWhereItsTagsStandAndIsFoundAgain) {
  capture::StreamSlot& slot = state.streams[0];
  slot.FilterContentString = "MU01";
  const auto eight = SvFrame("MU01", 6, LoudRow());
  Load(eight);
  ASSERT_EQ(decoder.FindStreamAsdus(state.frame, 0).samples, 1u);
  slot.OffsetsFound = true;
  const capture::FrameLayout kept = slot.Layout;
  EXPECT_TRUE(LayoutHolds(state.frame, kept));

  const auto four = SvFrame("MU01", 7, LoudRow(), 4);
  Load(four);
  EXPECT_FALSE(LayoutHolds(state.frame, kept));
  ASSERT_EQ(decoder.FindStreamAsdus(state.frame, 0).samples, 1u);
  EXPECT_EQ(slot.Layout.Asdus[0].ChannelCount, 4);
  EXPECT_EQ(slot.Layout.Asdus[0].DataOffset, After(four, {0x87, 0x20}));

  // The same length, a tag moved: the layout no longer holds there.
  for (const int tagBefore :
       {kept.Asdus[0].DataOffset - 2, kept.Asdus[0].SmpCntOffset - 1, kept.Asdus[0].SvIdOffset - 1}) {
    auto moved = eight;
    moved[static_cast<size_t>(tagBefore) - 1] ^= 0x40;
    Load(moved);
    EXPECT_FALSE(LayoutHolds(state.frame, kept)) << tagBefore;
  }

  svsim::StreamConfig crowded;
  crowded.svId = "MU01";
  crowded.entries = 4;
  const std::vector<std::vector<uint8_t>> unreadable{
      {},                                                       // nothing
      std::vector<uint8_t>(eight.begin(), eight.begin() + 40),  // cut inside the header
      std::vector<uint8_t>(eight.begin(), eight.end() - 1),     // the last entry cut
      std::vector<uint8_t>(60, 0x87),                           // no SV frame at all
      svsim::FrameBuilder(crowded).Build(
          std::vector<svsim::Sample>(shared::kMaxAsdusPerFrame + 1)),  // one ASDU too many
  };
  for (const auto& frame : unreadable) {
    Load(eight);
    ASSERT_EQ(decoder.FindStreamAsdus(state.frame, 0).samples, 1u);
    Load(frame);
    EXPECT_FALSE(LayoutHolds(state.frame, slot.Layout)) << frame.size();
    EXPECT_FALSE(FindFrameLayout(state.frame, layout)) << frame.size();
    EXPECT_EQ(decoder.FindStreamAsdus(state.frame, 0).samples, 0u) << frame.size();
    EXPECT_EQ(slot.Layout.PacketLength, static_cast<int>(eight.size()));
    EXPECT_EQ(slot.Layout.Asdus[0].DataOffset, kept.Asdus[0].DataOffset);
  }
  // As many ASDUs as a frame may carry are all read.
  Load(svsim::FrameBuilder(crowded).Build(std::vector<svsim::Sample>(shared::kMaxAsdusPerFrame)));
  EXPECT_EQ(decoder.FindStreamAsdus(state.frame, 0).samples, 0xFFFFFFFFu);
}

// An ASDU is a stream's sample when its svID is the stream's ID byte for
// byte: never when the ID only begins it, lies inside it, or stands in
// another field or in the values. The answer is the same whether a frame is
// checked against a layout remembered from earlier frames (its own stream's
// or the other's) or walked, in any order of frames.
TEST_F(DecoderTest, AnAsduIsAStreamsSampleOnlyWhenItsSvIdIsTheId) {
  state.streams[0].FilterContentString = "MU1";
  state.streams[1].FilterContentString = "MU10";
  auto build = [](const std::string& id, int asdus, int entries = 8, svsim::RawRow raw = LoudRow()) {
    svsim::StreamConfig config;
    config.svId = id;
    config.entries = entries;
    std::vector<svsim::Sample> samples(static_cast<size_t>(asdus));
    for (auto& sample : samples) sample.raw = raw;
    return svsim::FrameBuilder(config).Build(samples);
  };
  auto patched = [](std::vector<uint8_t> frame, std::initializer_list<uint8_t> pattern, int occurrence,
                    size_t offset, uint8_t value) {
    int at = 0;
    for (int n = 0; n <= occurrence; ++n) at = After(frame, pattern, static_cast<size_t>(at));
    frame[static_cast<size_t>(at - 1 - static_cast<int>(pattern.size())) + offset] = value;
    return frame;
  };
  svsim::RawRow lookalike = LoudRow();
  lookalike[1] = 0x4D55310A;  // "MU1" and "MU10" in the values
  lookalike[2] = 0x4D553130;
  struct Case {
    std::vector<uint8_t> frame;
    uint32_t one, ten, oneUnreadable;
  } cases[] = {
      {build("MU1", 1), 1, 0, 0},
      {build("MU10", 1), 0, 1, 0},
      {build("MU1", 8), 0xFF, 0, 0},
      {build("MU10", 2), 0, 3, 0},
      {build("MU1", 2, 4), 3, 0, 0},
      // Two ASDUs, the second of another sender.
      {patched(build("MU1", 2), {0x80, 0x03, 'M', 'U', '1'}, 1, 4, '2'), 1, 0, 0},
      // The first ASDU without seqData: no sample in it.
      {patched(build("MU1", 2), {0x87, 0x40}, 0, 0, 0x88), 2, 0, 1},
      {build("MU100", 1), 0, 0, 0},
      {build("xMU1", 1), 0, 0, 0},
      {build("mu1", 1), 0, 0, 0},
      {build("MU", 1), 0, 0, 0},
      {build("XY1", 1, 8, lookalike), 0, 0, 0},
      // A long svID, its length in two bytes.
      {build("MU1" + std::string(200, '_'), 1), 0, 0, 0},
  };
  std::mt19937 rng(1105);
  for (int round = 0; round < 3000; ++round) {
    const size_t c = std::uniform_int_distribution<size_t>(0, std::size(cases) - 1)(rng);
    SCOPED_TRACE(::testing::Message() << "round " << round << ", case " << c);
    Load(cases[c].frame);
    std::array<StreamAsdus, shared::kStreamCount> found;
    ASSERT_TRUE(decoder.FindStreamSamples(state.frame, found));
    ASSERT_EQ(found[0].samples, cases[c].one);
    ASSERT_EQ(found[1].samples, cases[c].ten);
    ASSERT_EQ(found[0].unreadable, cases[c].oneUnreadable);
    for (size_t k = 0; k < 2; ++k) {
      if (found[k].samples == 0) continue;
      // The handler trusts the layout from the stream's first samples on;
      // one with an incomplete ASDU is walked every time.
      state.streams[k].OffsetsFound = true;
      ASSERT_EQ(LayoutHolds(state.frame, state.streams[k].Layout), cases[c].oneUnreadable == 0);
    }
  }
  // A long svID's layout holds as well as a short one's.
  state.streams[0].FilterContentString = "MU1" + std::string(200, '_');
  Load(cases[12].frame);
  EXPECT_EQ(decoder.FindStreamAsdus(state.frame, 0).samples, 1u);
  EXPECT_TRUE(LayoutHolds(state.frame, state.streams[0].Layout));
  // An empty ID has no samples.
  state.streams[0].FilterContentString.clear();
  Load(cases[0].frame);
  EXPECT_EQ(decoder.FindStreamAsdus(state.frame, 0).samples, 0u);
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
  Load(SvFrame("MU01", 5, LoudRow(), 4));
  const capture::AsduLayout asdu = First();
  EXPECT_EQ(asdu.DataOffset, After(SvFrame("MU01", 5, LoudRow(), 4), {0x87, 0x20}));
  EXPECT_EQ(asdu.ChannelCount, 4);
  bool valid = false;
  decoder.DecodeSample(0, 0, state.frame, asdu, valid);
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
    capture::StreamSlot& slot = state.streams[static_cast<size_t>(k)];
    Load(SvFrame("MU01", 5, LoudRow()));
    capture::AsduLayout asdu = First();
    slot.Signals[0] = {9, 9, 9, 9, 9, 9, 9, 9};
    // Move the data so that entry 2's current still fits, its voltage does not.
    const int size = state.frame.RxSize;
    asdu.DataOffset = static_cast<int16_t>(size - 3 - 32 - 16 + 1);
    bool valid = true;
    decoder.DecodeSample(k, 0, state.frame, asdu, valid);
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
      decoder.DecodeSample(k, outside, state.frame, asdu, valid);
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
    const int row = pick(0, static_cast<int>(state.streams[0].Signals.size()) - 1);
    bool valid = false;
    decoder.DecodeSample(0, row, state.frame, First(), valid);
    const bool expected = shared::HoldsSignal(shared::BlockStatistic(state.streams[0].SignalsInShownUnits));
    ASSERT_EQ(valid, expected) << "frame " << i;
    (valid ? validCount : invalid)++;
  }
  // Both outcomes occurred, so the comparison meant something.
  EXPECT_GT(validCount, 100);
  EXPECT_GT(invalid, 100);
}

TEST_F(DecoderTest, RealTimeValueShowsTheChosenChannelsAcValue) {
  state.modes.ValuesMode = true;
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

  // Only in the Values mode; a channel outside 1..8 invalidates and shows nothing.
  state.modes.ValuesMode = false;
  Decode(SvFrame("MU01", 9, LoudRow()), 0);
  EXPECT_EQ(views.realTimeCalls, 4);
  state.modes.ValuesMode = true;
  state.modes.RealTimeChannel = 9;
  EXPECT_FALSE(Decode(SvFrame("MU01", 9, LoudRow()), 0));
  EXPECT_EQ(views.realTimeCalls, 4);
}

// The live value comes from running sums; at every frame it must be the AC
// value of the chosen column as a pass over the whole block gives it, while
// the block goes round as a ring, is resized, the units and the channel
// change, a recording alone writes rows, and frames fill rows only in part.
TEST_F(DecoderTest, RealTimeValueEqualsTheWholeColumnEstimateAtEveryFrame) {
  std::mt19937 rng(9230);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  state.modes.ValuesMode = true;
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
    // Stretches of a recording alone, which keeps no sums.
    if (pick(0, state.modes.RecordingMode ? 20 : 300) == 0) {
      state.modes.RecordingMode = !state.modes.RecordingMode;
      state.modes.ValuesMode = !state.modes.RecordingMode;
    }
    svsim::RawRow raw{};
    for (int c = 0; c < 8; ++c)
      raw[static_cast<size_t>(c)] =
          500000 + static_cast<int32_t>(20000 * std::sin(i * 0.31 + c)) + pick(-50, 50);
    // Now and then a four-entry frame: read with the eight-entry layout it
    // runs out of the frame part way through the row.
    const int entries = pick(0, 30) == 0 ? 4 : 8;
    Load(SvFrame("MU01", static_cast<uint16_t>(i), raw, entries));
    if (i == 0) First();
    const int callsBefore = views.realTimeCalls;
    bool valid = false;
    decoder.DecodeSample(0, row, state.frame, layout.Asdus[0], valid);
    row = (row + 1) % static_cast<int>(state.streams[0].Signals.size());
    if (views.realTimeCalls == callsBefore) continue;
    const int c = state.modes.RealTimeChannel - 1;
    shared::ColumnSlice(state.streams[0].SignalsInShownUnits, c, column);
    const double expected = shared::EstimateAcDc(column).ac;
    ASSERT_EQ(views.lastRealTime.first, c);
    // The sums' precision is the analysis tests' business; a row the sums
    // missed would be off by far more than this.
    ASSERT_NEAR(views.lastRealTime.second, expected, 1e-7 * (1.0 + expected)) << "frame " << i;
    ++compared;
  }
  EXPECT_GT(compared, 4000);
}

// A recording alone keeps no judgement or sums; the rows it wrote still
// count once a view decodes into the block again.
TEST_F(DecoderTest, RowsWrittenWhileOnlyRecordingCountForTheNextLiveValue) {
  state.modes.RealTimeChannel = 1;
  auto decodeCurrent = [&](int row, int32_t milliamperes) {
    svsim::RawRow raw = LoudRow();
    raw[0] = milliamperes;
    return Decode(SvFrame("MU01", static_cast<uint16_t>(row), raw), row);
  };
  state.modes.ValuesMode = state.modes.RealTimeValue = true;
  for (int r = 0; r < 4; ++r) decodeCurrent(r, 1000);  // a flat column: no AC
  EXPECT_DOUBLE_EQ(views.lastRealTime.second, 0.0);

  state.modes.ValuesMode = false;
  state.modes.RecordingMode = true;
  const int shownBefore = views.realTimeCalls;
  for (int r = 1; r < 4; ++r) EXPECT_TRUE(decodeCurrent(r, r % 2 ? 3000 : -1000));
  EXPECT_EQ(views.realTimeCalls, shownBefore);

  state.modes.RecordingMode = false;
  state.modes.ValuesMode = true;
  decodeCurrent(0, -1000);
  // -1, 3, -1, 3 A: mean 1 A, AC 2 A.
  EXPECT_EQ(views.realTimeCalls, shownBefore + 1);
  EXPECT_NEAR(views.lastRealTime.second, 2.0, 1e-12);

  // The judgement too: a silent block becomes loud through rows recorded
  // into it, and stays so while any of them is left.
  const svsim::RawRow quiet{};
  state.modes.RealTimeValue = false;
  bool valid = true;
  for (int r = 0; r < 4; ++r) valid = Decode(SvFrame("MU01", 10, quiet), r);
  EXPECT_FALSE(valid);
  state.modes.ValuesMode = false;
  state.modes.RecordingMode = true;
  Decode(SvFrame("MU01", 11, LoudRow()), 2);
  state.modes.RecordingMode = false;
  state.modes.ValuesMode = true;
  EXPECT_TRUE(Decode(SvFrame("MU01", 12, quiet), 0));
  EXPECT_FALSE(Decode(SvFrame("MU01", 13, quiet), 2));
}

}  // namespace
}  // namespace kelvora::capture
