// SPDX-License-Identifier: GPL-3.0-or-later
#include "svsim/frame_builder.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "svsim/pcap_writer.h"
#include "tools/pcap_file_reader.h"
#include "tools/sv_frame_reader.h"

namespace {

// Returns the first index at or after `from` where the pattern's bytes appear in order, or npos if
// they never do. It only scans bytes and does not parse the frame, so it finds tag-length pairs by
// their byte values.
size_t Find(const std::vector<uint8_t>& f, std::initializer_list<uint8_t> pattern, size_t from = 0) {
  const std::vector<uint8_t> p(pattern);
  for (size_t i = from; i + p.size() <= f.size(); ++i)
    if (std::equal(p.begin(), p.end(), f.begin() + static_cast<long>(i))) return i;
  return std::string::npos;
}

// Checks fixed offsets of one default frame. The ethertype 0x88BA sits at bytes 12 and 13, the
// APPID at 14 and 15, and the length at 16 and 17, which counts from the APPID to the end: frame
// size minus the 14 header bytes.
TEST(FrameBuilder, LaysOutHeaderAndOneAsdu) {
  svsim::StreamConfig config;
  config.svId = "MU01";
  config.appId = 0x4001;
  svsim::FrameBuilder builder(config);
  svsim::Sample s;
  s.smpCnt = 0x0102;
  s.raw[0] = -1;
  s.raw[4] = 10000;
  const auto f = builder.Build(s);

  EXPECT_EQ(f[0], 0x01);
  EXPECT_EQ(f[3], 0x04);
  EXPECT_EQ(f[12], 0x88);
  EXPECT_EQ(f[13], 0xBA);
  EXPECT_EQ(f[14], 0x40);
  EXPECT_EQ(f[15], 0x01);
  EXPECT_EQ((f[16] << 8) | f[17], static_cast<int>(f.size()) - 14);  // APPID to end
  EXPECT_NE(Find(f, {0x80, 0x04, 'M', 'U', '0', '1'}), std::string::npos);
  const size_t smp = Find(f, {0x82, 0x02});
  ASSERT_NE(smp, std::string::npos);
  EXPECT_EQ(f[smp + 2], 0x01);
  EXPECT_EQ(f[smp + 3], 0x02);
  // 0x87 with length 0x40 is seqData, 64 bytes for the default 8 entries, so each entry takes 8
  // bytes with its value big-endian in the first four. Entry 0 holds -1, which is 0xFF in every
  // byte. Entry 4 starts at byte 32 and holds 10000 = 0x00002710.
  const size_t data = Find(f, {0x87, 0x40});
  ASSERT_NE(data, std::string::npos);
  EXPECT_EQ(data + 2 + 64, f.size());  // seqData ends the frame
  EXPECT_EQ(f[data + 2], 0xFF);
  EXPECT_EQ(f[data + 5], 0xFF);
  EXPECT_EQ(f[data + 2 + 32 + 2], 0x27);
  EXPECT_EQ(f[data + 2 + 32 + 3], 0x10);
}

// A VLAN tag puts 0x8100 at bytes 12 and 13 and pushes the SV ethertype four bytes on, to bytes 16
// and 17.
TEST(FrameBuilder, VlanTagMovesEthertype) {
  svsim::StreamConfig config;
  config.vlan = true;
  config.vlanId = 5;
  const auto f = svsim::FrameBuilder(config).Build(svsim::Sample{});
  EXPECT_EQ(f[12], 0x81);
  EXPECT_EQ(f[13], 0x00);
  EXPECT_EQ(f[16], 0x88);
  EXPECT_EQ(f[17], 0xBA);
}

// The counter runs to 80 × frequency per second. At 50 Hz that is 4000, so sample 3999 has smpCnt
// 3999 and sample 4000 wraps back to 0.
TEST(ThreePhaseSource, CounterWrapsAtEightyTimesFrequency) {
  for (double hz : {50.0, 60.0}) {
    svsim::PhaseSet set;
    set.frequency = hz;
    svsim::ThreePhaseSource source(set);
    const uint32_t perSecond = static_cast<uint32_t>(80 * hz);
    EXPECT_EQ(source.SampleAt(perSecond - 1).smpCnt, perSecond - 1);
    EXPECT_EQ(source.SampleAt(perSecond).smpCnt, 0);
  }
}

// A third argument of 3 drops every third sample. Samples 0, 1, 3 and 4 go out and 2 is skipped.
// smpCnt is read big-endian from the two bytes after the 0x82 0x02 tag and length.
TEST(StreamGenerator, DropsEveryKthSample) {
  svsim::StreamGenerator gen(svsim::StreamConfig{}, svsim::PhaseSet{}, 3);
  std::vector<int> counters;
  for (int i = 0; i < 4; ++i) {
    const auto f = gen.Next();
    const size_t smp = Find(f, {0x82, 0x02});
    counters.push_back((f[smp + 2] << 8) | f[smp + 3]);
  }
  EXPECT_EQ(counters, (std::vector<int>{0, 1, 3, 4}));
}

}  // namespace

// ---- Whole-frame structure, checked by an independent strict reader ----

namespace {

struct LayoutCase {
  const char* name;
  int entries;
  int asdus;
  bool vlan;
  size_t svIdLength;  // long ones need the long length forms all the way up
};

class FrameLayout : public ::testing::TestWithParam<LayoutCase> {};

// Three frames are built for each configuration and each is read back by the strict reader. Every
// ASDU is compared with the source's sample at a running index, so successive frames must carry
// consecutive samples.
TEST_P(FrameLayout, EveryElementNestsAndCarriesWhatWasPutIn) {
  const LayoutCase c = GetParam();
  svsim::StreamConfig config;
  config.svId = std::string(c.svIdLength, 'S');
  config.appId = 0x4123;
  config.destinationSuffix = 0x0203;
  config.entries = c.entries;
  config.asdusPerFrame = c.asdus;
  config.vlan = c.vlan;
  config.vlanId = 0xABC;
  config.vlanPriority = 5;
  config.confRev = 0x01020304;
  svsim::PhaseSet set;
  set.dcOffset = {1, 2, 3, 4, 5, 6, 7, 8};
  svsim::StreamGenerator gen(config, set);

  uint64_t n = 0;
  for (int frameNo = 0; frameNo < 3; ++frameNo) {
    const auto bytes = gen.Next();
    svsim_test::ReadFrame f;
    std::string error;
    ASSERT_TRUE(svsim_test::ReadSvFrame(bytes, &f, &error)) << error;
    // The fixed address prefix, with destinationSuffix 0x0203 in the last two bytes.
    const uint8_t destination[6] = {0x01, 0x0C, 0xCD, 0x04, 0x02, 0x03};
    EXPECT_TRUE(std::equal(destination, destination + 6, f.destination));
    EXPECT_TRUE(std::equal(config.source.begin(), config.source.end(), f.source));
    EXPECT_EQ(f.vlan, c.vlan);
    if (c.vlan) {
      EXPECT_EQ(f.vlanId, 0xABC);
      EXPECT_EQ(f.vlanPriority, 5);
    }
    EXPECT_EQ(f.appId, 0x4123);
    ASSERT_EQ(f.asdus.size(), static_cast<size_t>(c.asdus));
    for (const auto& a : f.asdus) {
      // This generator drops nothing, so n runs on across frames and the k-th ASDU overall must
      // hold SampleAt(k).
      const svsim::Sample want = gen.source().SampleAt(n++);
      EXPECT_EQ(a.svId, config.svId);
      EXPECT_EQ(a.smpCnt, want.smpCnt);
      EXPECT_EQ(a.confRev, 0x01020304u);
      EXPECT_EQ(a.smpSynch, 2);
      ASSERT_EQ(a.values.size(), static_cast<size_t>(c.entries));
      for (size_t i = 0; i < a.values.size(); ++i) EXPECT_EQ(a.values[i], want.raw[i]) << "entry " << i;
    }
  }
}

// The lambda names each instance after its case, so a failure reads as, for example,
// Configs/FrameLayout.EveryElementNestsAndCarriesWhatWasPutIn/eight_asdus_vlan.
INSTANTIATE_TEST_SUITE_P(Configs, FrameLayout,
                         ::testing::Values(LayoutCase{"four_entries", 4, 1, false, 13},
                                           LayoutCase{"eight_entries_vlan", 8, 1, true, 13},
                                           LayoutCase{"twelve_entries_three_asdus", 12, 3, false, 13},
                                           LayoutCase{"eight_asdus_vlan", 8, 8, true, 20},
                                           LayoutCase{"long_svid_two_byte_lengths", 8, 2, false, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

// Passing a single Sample to Build makes one ASDU, even when the configuration asks for four per
// frame.
TEST(FrameBuilder, SingleSampleBuildMakesOneAsduWhateverTheConfig) {
  svsim::StreamConfig config;
  config.asdusPerFrame = 4;
  svsim::Sample s;
  s.smpCnt = 77;
  svsim_test::ReadFrame f;
  std::string error;
  ASSERT_TRUE(svsim_test::ReadSvFrame(svsim::FrameBuilder(config).Build(s), &f, &error)) << error;
  ASSERT_EQ(f.asdus.size(), 1u);
  EXPECT_EQ(f.asdus[0].smpCnt, 77);
}

// As a BER integer, 200 needs two content bytes, 0x00 0xC8, because 0xC8 on its own would read as
// negative. The reader must still get 200 back.
TEST(FrameBuilder, AsduCountAbove127IsAPositiveInteger) {
  svsim::StreamConfig config;
  config.entries = 4;
  const std::vector<svsim::Sample> samples(200);
  svsim_test::ReadFrame f;
  std::string error;
  ASSERT_TRUE(svsim_test::ReadSvFrame(svsim::FrameBuilder(config).Build(samples), &f, &error)) << error;
  EXPECT_EQ(f.noAsdu, 200u);
}

// Each helper returns a callable that builds with one bad value, and each must throw
// std::invalid_argument. Entries must be 4, 8 or 12, and a frame needs 1 to 255 samples. In the
// last case, 1000 Hz × 80 gives 80000 samples per second, more than smpCnt's 16 bits can count.
TEST(FrameBuilder, RejectsWhatCannotBeSent) {
  auto entries = [](int n) {
    svsim::StreamConfig c;
    c.entries = n;
    return [c] { svsim::FrameBuilder{c}; };
  };
  auto asdus = [](int n) {
    svsim::StreamConfig c;
    c.asdusPerFrame = n;
    return [c] { svsim::FrameBuilder{c}; };
  };
  auto samples = [](size_t n) {
    return [n] { svsim::FrameBuilder(svsim::StreamConfig{}).Build(std::vector<svsim::Sample>(n)); };
  };
  auto dropEvery = [](int k) {
    return [k] { svsim::StreamGenerator(svsim::StreamConfig{}, svsim::PhaseSet{}, k); };
  };
  auto rate = [](double hz, int perPeriod) {
    svsim::PhaseSet set;
    set.frequency = hz;
    set.samplesPerPeriod = perPeriod;
    return [set] { svsim::ThreePhaseSource{set}; };
  };
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"5 entries", entries(5)},
      {"0 ASDUs per frame", asdus(0)},
      {"no samples", samples(0)},
      {"256 samples", samples(256)},
      {"drop every sample", dropEvery(1)},
      {"negative drop", dropEvery(-2)},
      {"0 Hz", rate(0, 80)},
      {"0 samples per period", rate(50, 0)},
      {"smpCnt beyond 16 bits", rate(1000, 80)},
  };
  for (const auto& [name, make] : cases) EXPECT_THROW(make(), std::invalid_argument) << name;
}

// Currents come out in mA and voltages in units of 10 mV, with the DC offsets in those same units.
// 100 A RMS gives 100 × √2 × 1000, about 141421. An offset of 2.5 A gives 2500 and one of -1.0 V
// gives -100. Entries 0 to 3 are currents and 4 to 7 are voltages.
TEST(ThreePhaseSource, ScalesToMilliampsAndTenMillivolts) {
  svsim::PhaseSet set;
  set.currentRms = {100, 0, 0, 0};
  set.voltageRms = {63500, 0, 0, 0};
  set.dcOffset = {0, 2.5, 0, 0, 0, 0, 0, -1.0};
  const svsim::Sample peak = svsim::ThreePhaseSource(set).SampleAt(20);  // a quarter period: sin = 1
  EXPECT_EQ(peak.raw[0], std::lround(100 * std::sqrt(2.0) * 1000));
  EXPECT_EQ(peak.raw[1], 2500);
  EXPECT_EQ(peak.raw[4], std::lround(63500 * std::sqrt(2.0) * 100));
  EXPECT_EQ(peak.raw[7], -100);
}

// The peak of 1e7 × √2 × 1000 is about 1.41e10, beyond int32, so it clamps to the maximum. Sample
// 60 is three quarters of a period, where sin is -1, so it clamps to the minimum.
TEST(ThreePhaseSource, ValuesBeyondThirtyTwoBitsSaturate) {
  svsim::PhaseSet set;
  set.currentRms = {1e7, 0, 0, 0};  // 14 GmA at the peak
  const svsim::ThreePhaseSource source(set);
  EXPECT_EQ(source.SampleAt(20).raw[0], std::numeric_limits<int32_t>::max());
  EXPECT_EQ(source.SampleAt(60).raw[0], std::numeric_limits<int32_t>::min());
}

// Drops follow the sample sequence, not frame boundaries. With two ASDUs per frame and every third
// sample dropped, samples 2 and 5 are skipped, one at the end of frame 1 and one at the start of
// frame 2.
TEST(StreamGenerator, DroppedSamplesAreSkippedAcrossAsdusOfAFrame) {
  svsim::StreamConfig config;
  config.asdusPerFrame = 2;
  svsim::StreamGenerator gen(config, svsim::PhaseSet{}, 3);
  std::vector<int> counters;
  for (int i = 0; i < 3; ++i) {
    svsim_test::ReadFrame f;
    std::string error;
    ASSERT_TRUE(svsim_test::ReadSvFrame(gen.Next(), &f, &error)) << error;
    for (const auto& a : f.asdus) counters.push_back(a.smpCnt);
  }
  EXPECT_EQ(counters, (std::vector<int>{0, 1, 3, 4, 6, 7}));
}

// ---- pcap files ----

std::string TempPath(const std::string& name) { return ::testing::TempDir() + "svsim_" + name; }

TEST(WritePcap, FramesAndTimestampsReadBack) {
  const std::string path = TempPath("roundtrip.pcap");
  svsim::StreamGenerator gen(svsim::StreamConfig{}, svsim::PhaseSet{});
  const std::vector<std::vector<uint8_t>> frames = {gen.Next(), gen.Next(), gen.Next()};
  std::string error;
  // Record i gets a timestamp of 1700000000 s plus 250 × i µs. The test checks it in microseconds.
  ASSERT_TRUE(svsim::WritePcap(path, frames, 250, &error, 1700000000)) << error;

  const svsim_test::PcapFile file = svsim_test::ReadPcapFile(path);
  ASSERT_TRUE(file.opened) << file.error;
  EXPECT_EQ(file.linkType, DLT_EN10MB);
  ASSERT_EQ(file.records.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(file.records[i].micros, 1700000000LL * 1000000 + static_cast<int64_t>(250 * i));
    EXPECT_EQ(file.records[i].bytes, frames[i]);
  }
  // The reader found no partial record at the end of the file.
  EXPECT_TRUE(file.cleanEnd);
  std::remove(path.c_str());
}

TEST(WritePcap, ReportsFilesThatCannotBeWritten) {
  std::string error;
  EXPECT_FALSE(svsim::WritePcap("/nonexistent-dir/x.pcap", {{1, 2, 3}}, 250, &error));
  EXPECT_FALSE(error.empty());

  // The file opens fine, but nothing fits: the loss must not pass for success.
  svsim::PcapWriter writer;
  // /dev/full opens, but every write to it fails for lack of space. Write's results are ignored
  // here, and Close must still report the failure.
  ASSERT_TRUE(writer.Open("/dev/full", &error)) << error;
  const std::vector<uint8_t> frame(1000, 0xAA);
  for (int i = 0; i < 100; ++i) writer.Write(frame.data(), frame.size(), 0);
  error.clear();
  EXPECT_FALSE(writer.Close(&error));
  EXPECT_NE(error.find("space"), std::string::npos) << error;
}

}  // namespace
