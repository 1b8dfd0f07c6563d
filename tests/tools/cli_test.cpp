// SPDX-License-Identifier: GPL-3.0-or-later
#include "svsim/cli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "tools/pcap_file_reader.h"
#include "tools/sv_frame_reader.h"

namespace {

using svsim::ParseOutcome;

// Wraps ParseArguments so that a test may leave out the options or the error text. A null pointer
// is swapped for a local scratch object, so ParseArguments always gets valid pointers, and
// whatever lands in the scratch objects is dropped on return.
ParseOutcome Parse(const std::vector<std::string>& args, svsim::CliOptions* o = nullptr,
                   std::string* error = nullptr) {
  svsim::CliOptions unused;
  std::string ignored;
  return svsim::ParseArguments(args, o ? o : &unused, error ? error : &ignored);
}

// Each case pairs an argument list that must be rejected with a piece of text the error must
// contain. Rewording one of these messages in the parser means changing its case here.
TEST(SvsimArguments, BadArgumentsNameTheirFault) {
  struct Case {
    std::vector<std::string> args;
    const char* mentions;
  };
  // The cases show several rules at once. --svid takes printable ASCII only, while --raw-svid
  // takes 1 to 255 bytes of any value. Both kinds of ID count toward the same limit of two
  // streams. --batch is only for sending on an interface and cannot be combined with --drop-every.
  const std::vector<Case> cases = {
      {{}, "--interface IF or --pcap FILE"},
      {{"--pcap", "a", "--interface", "eth0"}, "not both"},
      {{"--pcap"}, "--pcap needs a value"},
      {{"--pcap", "a", "--bogus", "1"}, "unknown option '--bogus'"},
      {{"--pcap", "a", "stray"}, "unexpected argument 'stray'"},
      {{"--pcap", "a", "--rate", "0"}, "'0' for --rate"},
      {{"--pcap", "a", "--rate", "4000x"}, "'4000x' for --rate"},
      {{"--pcap", "a", "--rate", "nan"}, "for --rate"},
      {{"--pcap", "a", "--frequency", "55"}, "50 or 60"},
      {{"--pcap", "a", "--entries", "6"}, "4, 8 or 12"},
      {{"--pcap", "a", "--asdus", "0"}, "1 to 255"},
      {{"--pcap", "a", "--asdus", "256"}, "1 to 255"},
      {{"--pcap", "a", "--vlan", "4096"}, "0 to 4095"},
      {{"--pcap", "a", "--vlan-priority", "8"}, "0 to 7"},
      {{"--pcap", "a", "--drop-every", "1"}, "2 and more"},
      {{"--pcap", "a", "--drop-every", "-3"}, "2 and more"},
      {{"--pcap", "a", "--appid", "0x10000"}, "0 to 65535"},
      {{"--pcap", "a", "--appid", "1", "--appid", "2"}, "more --appid than streams"},
      {{"--pcap", "a", "--svid", "A", "--svid", "B", "--svid", "C"}, "at most two streams"},
      {{"--pcap", "a", "--svid", "A", "--svid", "A"}, "different svIDs"},
      {{"--pcap", "a", "--svid", ""}, "printable ASCII"},
      {{"--pcap", "a", "--svid", "caf\xc3\xa9"}, "printable ASCII"},
      {{"--pcap", "a", "--raw-svid", ""}, "1 to 255 bytes"},
      {{"--pcap", "a", "--raw-svid", std::string(256, 'L')}, "1 to 255 bytes"},
      {{"--pcap", "a", "--svid", "A", "--raw-svid", "B", "--svid", "C"}, "at most two streams"},
      {{"--pcap", "a", "--seconds", "1", "--frames", "2"}, "not both"},
      {{"--pcap", "a", "--frames", "-1"}, "positive whole number"},
      {{"--pcap", "a", "--current", "-5"}, "RMS in A"},
      {{"--pcap", "a", "--dc", "1,2,3,4,5,6,7,8,9"}, "at most 8"},
      {{"--pcap", "a", "--dc", "1,,3"}, "separated by commas"},
      {{"--pcap", "a", "--rate", "10", "--rate", "20"}, "--rate given twice"},
      {{"--interface", "a-name-longer-than-15"}, "1 to 15 characters"},
      {{"--interface", "a", "--batch", "0"}, "1 to 1024"},
      {{"--interface", "a", "--batch", "1025"}, "1 to 1024"},
      {{"--pcap", "a", "--batch", "64"}, "for sending on an interface"},
      {{"--interface", "a", "--batch", "64", "--drop-every", "3"}, "does not combine with --drop-every"},
  };
  // The first expectation prints the expected fragment so a failure names its case, and the second
  // prints the message that came back.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(Parse(c.args, nullptr, &error), ParseOutcome::kError) << c.mentions;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << "got: " << error;
  }
}

// With only --pcap given, the run gets one stream with the default svID and APPID 0x4000. The rate
// comes to 4000 frames/s: 80 samples per period at a default frequency of 50 Hz, one ASDU per
// frame.
TEST(SvsimArguments, DefaultsAndSecondStream) {
  svsim::CliOptions o;
  ASSERT_EQ(Parse({"--pcap", "x.pcap"}, &o), ParseOutcome::kRun);
  EXPECT_EQ(o.svIds, std::vector<std::string>{"KelvoraMU0101"});
  EXPECT_EQ(o.appIds, std::vector<uint16_t>{0x4000});
  EXPECT_DOUBLE_EQ(o.seconds, 1.0);  // a pcap file needs an end
  EXPECT_DOUBLE_EQ(svsim::EffectiveRate(o), 4000.0);

  // Both the "--opt value" and the "--opt=value" forms are accepted. The same CliOptions object is
  // reused, so this parse must replace the earlier stream list rather than add to it.
  ASSERT_EQ(Parse({"--pcap=x.pcap", "--svid", "A", "--svid=B", "--appid", "0x10", "--frequency", "60",
                   "--asdus", "2", "--vlan", "7", "--dc", "0.5,1"},
                  &o),
            ParseOutcome::kRun);
  EXPECT_EQ(o.svIds, (std::vector<std::string>{"A", "B"}));
  // Only one --appid was given, so the second stream takes the next value: 0x10 for A, 0x11 for B.
  EXPECT_EQ(o.appIds, (std::vector<uint16_t>{0x10, 0x11}));
  EXPECT_DOUBLE_EQ(svsim::EffectiveRate(o), 2400.0);  // 4800 samples/s in frames of two
  EXPECT_TRUE(o.vlan);
  EXPECT_EQ(o.vlanId, 7);
  // --dc fills the offsets in channel order, and channels that are not listed stay at 0.
  EXPECT_DOUBLE_EQ(o.dc[0], 0.5);
  EXPECT_DOUBLE_EQ(o.dc[1], 1.0);
  EXPECT_DOUBLE_EQ(o.dc[2], 0.0);

  // --help gives kHelp even after other options, and no options or error text need to be passed.
  EXPECT_EQ(Parse({"--rate", "5", "--help"}), ParseOutcome::kHelp);
  EXPECT_NE(svsim::UsageText().find("--drop-every"), std::string::npos);
}

// IDs no conformant sender sends, for testing receivers: the bytes as given.
TEST(SvsimRun, RawSvIdsAreSentAsTheirBytes) {
  const std::string path = ::testing::TempDir() + "svsim_cli_raw_ids.pcap";
  // These bytes above 0x7F are ones --svid would reject. --raw-svid sends them unchanged.
  const std::string utf8 = "FND_\xC3\x84\xC3\x96\xC3\x9C_\xC2\xB5\xE2\x82\xAC";
  // At 130 bytes, this ID is longer than 127, which needs a longer length field.
  const std::string longId = std::string(126, 'L') + "_END";
  svsim::CliOptions o;
  // --frames 1 with two streams writes one frame per stream, so the file holds two records in the
  // order the IDs were given.
  ASSERT_EQ(Parse({"--pcap", path, "--raw-svid", utf8, "--raw-svid", longId, "--frames", "1"}, &o),
            ParseOutcome::kRun);
  std::ostringstream out, err;
  ASSERT_EQ(svsim::RunSimulator(o, out, err), 0) << err.str();
  const svsim_test::PcapFile file = svsim_test::ReadPcapFile(path);
  // The file is removed right after it is read, before any assertion can end the test early.
  std::remove(path.c_str());
  ASSERT_TRUE(file.opened) << file.error;
  std::vector<std::string> ids;
  for (const svsim_test::PcapRecord& record : file.records) {
    svsim_test::ReadFrame f;
    std::string error;
    ASSERT_TRUE(svsim_test::ReadSvFrame(record.bytes, &f, &error)) << error;
    ids.push_back(f.asdus.at(0).svId);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{utf8, longId}));
}

// 10 frames for each of two streams gives the 20 frames reported. The frames alternate between the
// streams, and both streams run the same counter sequence, so frame i carries entry i/2 of it.
TEST(SvsimRun, TwoStreamsAreWrittenInterleavedAtTheRate) {
  const std::string path = ::testing::TempDir() + "svsim_cli_two_streams.pcap";
  svsim::CliOptions o;
  ASSERT_EQ(Parse({"--pcap", path, "--svid", "ONE", "--svid", "TWO", "--frames", "10", "--rate", "4000",
                   "--drop-every", "4", "--entries", "12"},
                  &o),
            ParseOutcome::kRun);
  std::ostringstream out, err;
  ASSERT_EQ(svsim::RunSimulator(o, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("wrote 20 frames"), std::string::npos) << out.str();

  const svsim_test::PcapFile file = svsim_test::ReadPcapFile(path);
  ASSERT_TRUE(file.opened) << file.error;
  std::vector<std::string> ids;
  std::vector<int> counters;
  std::vector<int64_t> micros;
  for (const svsim_test::PcapRecord& record : file.records) {
    svsim_test::ReadFrame f;
    std::string error;
    ASSERT_TRUE(svsim_test::ReadSvFrame(record.bytes, &f, &error)) << error;
    ids.push_back(f.asdus.at(0).svId);
    counters.push_back(f.asdus.at(0).smpCnt);
    // The streams take the default APPIDs in order: 0x4000 for ONE, 0x4001 for TWO.
    EXPECT_EQ(f.appId, ids.back() == "ONE" ? 0x4000 : 0x4001);
    EXPECT_EQ(f.asdus[0].values.size(), 12u);
    micros.push_back(record.micros);
  }
  std::remove(path.c_str());

  ASSERT_EQ(ids.size(), 20u);
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(ids[i], i % 2 == 0 ? "ONE" : "TWO") << i;
    // Each stream leaves out samples 4, 8, 12 (1-based): counters 3, 7, 11.
    const std::vector<int> expected = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12};
    EXPECT_EQ(counters[i], expected[i / 2]) << i;
    if (i > 0) {
      // Two streams at 4000 frames/s each make 8000 frames/s, so frames are 1000000/8000 = 125 µs
      // apart.
      EXPECT_EQ(micros[i] - micros[i - 1], 125) << i;  // 8000 frames/s together
    }
  }
}

// Parsing accepts a path inside a folder that does not exist. The failure only shows when the
// simulator runs, which returns 1 and writes "cannot create" and the path to err.
TEST(SvsimRun, UnwritableFileFails) {
  svsim::CliOptions o;
  ASSERT_EQ(Parse({"--pcap", "/nonexistent-dir/x.pcap"}, &o), ParseOutcome::kRun);
  std::ostringstream out, err;
  EXPECT_EQ(svsim::RunSimulator(o, out, err), 1);
  EXPECT_NE(err.str().find("cannot create /nonexistent-dir/x.pcap"), std::string::npos) << err.str();
}

}  // namespace
