// SPDX-License-Identifier: GPL-3.0-or-later
// Our frames, decoded by an independent dissector.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "svsim/frame_builder.h"

namespace {

// Returns the first executable tshark in three fixed directories. An empty result makes the test
// skip.
std::string FindTshark() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string path = std::string(dir) + "/tshark";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// Because it splits with getline, a trailing separator adds no empty part: "a\nb\n" gives two
// parts. That is why tshark's final newline does not upset the line count below.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// Joins with commas, the way tshark prints several occurrences of one field.
std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ",") + p;
  return out;
}

TEST(SvsimTshark, DecodesTheSvIdsCountersAndValuesThatWerePutIn) {
  const std::string tshark = FindTshark();
  if (tshark.empty()) GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh installs it)";

  // Two streams as different as the builder allows: plain with one ASDU of
  // eight entries; VLAN-tagged with three ASDUs of twelve and lost samples.
  svsim::StreamConfig plain;
  plain.svId = "KelvoraMU0101";
  svsim::StreamConfig tagged;
  tagged.svId = "Bay07/LLN0$MS$MSVCB02";
  tagged.appId = 0x4002;
  tagged.vlan = true;
  tagged.vlanId = 100;
  tagged.entries = 12;
  tagged.asdusPerFrame = 3;
  svsim::PhaseSet set;
  set.frequency = 60;
  set.dcOffset = {0.25, 0, 0, 0, 0, 0, 0, -3};
  svsim::StreamGenerator first(plain, set);
  svsim::StreamGenerator second(tagged, set, 5);

  // The expected svIDs, counters and values are built frame by frame alongside the frames
  // themselves, so index i of each list matches frame i.
  std::vector<std::vector<uint8_t>> frames;
  std::vector<std::string> wantIds, wantCounters, wantValues;
  // The next sample index of the second stream. It moves on across frames, three ASDUs at a time.
  uint64_t n2 = 0;
  for (int i = 0; i < 40; ++i) {
    frames.push_back(first.Next());
    wantIds.push_back(plain.svId);
    wantCounters.push_back(std::to_string(i));
    std::vector<std::string> values;
    for (int e = 0; e < 8; ++e)
      values.push_back(std::to_string(first.source().SampleAt(static_cast<uint64_t>(i)).raw[e]));
    wantValues.push_back(Join(values));

    frames.push_back(second.Next());
    std::vector<std::string> ids, counters;
    values.clear();
    while (ids.size() < 3) {
      const uint64_t n = n2++;
      // The expected samples skip every fifth index, as the lost samples of the generator built
      // with 5. Indices 4, 9, 14 and so on are skipped, so its first two frames carry samples 0,
      // 1, 2 and 3, 5, 6.
      if ((n + 1) % 5 == 0) continue;
      const svsim::Sample s = second.source().SampleAt(n);
      ids.push_back(tagged.svId);
      counters.push_back(std::to_string(s.smpCnt));
      for (int e = 0; e < 12; ++e) values.push_back(std::to_string(s.raw[e]));
    }
    wantIds.push_back(Join(ids));
    wantCounters.push_back(Join(counters));
    wantValues.push_back(Join(values));
  }
  const std::string pcap = ::testing::TempDir() + "svsim_tshark.pcap";
  const std::string stderrFile = pcap + ".stderr";
  std::string error;
  ASSERT_TRUE(svsim::WritePcap(pcap, frames, 104, &error)) << error;

  // The paths are our own temporary names: nothing in them needs quoting.
  const std::string command = "timeout 120 " + tshark + " -n -o sv.decode_data_as_phsmeas:TRUE -r " + pcap +
                              " -T fields -E separator=/t -e sv.svID -e sv.smpCnt -e sv.meas_value 2>" +
                              stderrFile;
  // tshark's output is read whole through the pipe. Its stderr goes to a file so a failure can
  // show it.
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int status = pclose(pipe);
  std::ifstream errors(stderrFile);
  const std::string stderrText((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
  // pclose gives the shell's exit status. A tshark still running after 120 seconds is ended by
  // timeout, and the status is then nonzero.
  ASSERT_EQ(status, 0) << command << "\n" << stderrText;

  const auto lines = Split(output, '\n');
  // Expects exactly one output line per frame written.
  ASSERT_EQ(lines.size(), frames.size()) << output << stderrText;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto fields = Split(lines[i], '\t');
    ASSERT_EQ(fields.size(), 3u) << lines[i];
    EXPECT_EQ(fields[0], wantIds[i]) << "frame " << i;
    EXPECT_EQ(fields[1], wantCounters[i]) << "frame " << i;
    EXPECT_EQ(fields[2], wantValues[i]) << "frame " << i;
  }
  // The files are removed only when every assertion passed, since a failed ASSERT returns before
  // here.
  std::remove(pcap.c_str());
  std::remove(stderrFile.c_str());
}

}  // namespace
