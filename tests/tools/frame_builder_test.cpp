// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "svsim/frame_builder.h"

namespace {

size_t Find(const std::vector<uint8_t>& f, std::initializer_list<uint8_t> pattern, size_t from = 0) {
  const std::vector<uint8_t> p(pattern);
  for (size_t i = from; i + p.size() <= f.size(); ++i)
    if (std::equal(p.begin(), p.end(), f.begin() + static_cast<long>(i))) return i;
  return std::string::npos;
}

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
  const size_t data = Find(f, {0x87, 0x40});
  ASSERT_NE(data, std::string::npos);
  EXPECT_EQ(data + 2 + 64, f.size());  // seqData ends the frame
  EXPECT_EQ(f[data + 2], 0xFF);
  EXPECT_EQ(f[data + 5], 0xFF);
  EXPECT_EQ(f[data + 2 + 32 + 2], 0x27);
  EXPECT_EQ(f[data + 2 + 32 + 3], 0x10);
}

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
