// SPDX-License-Identifier: GPL-3.0-or-later
// The report's rows of simulator frames against tshark's decoding of the
// same frames: VLAN-tagged, several ASDUs, long svIDs, and tag values
// ("8001", "80") in the bytes before the svID.

#include <gtest/gtest.h>

#include <QString>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "shared/sample_data.h"
#include "svsim/frame_builder.h"
#include "tshark.h"
#include "views/frame_analysis.h"

namespace kelvora::testing {
namespace {

// One field of tshark's PDML: the first occurrence in a packet.
struct PdmlField {
  // Text of the field's show attribute, as tshark displays it; the tests compare it after
  // uppercasing or after dropping a "0x" prefix.
  std::string show;
  // The value attribute: the field's raw bytes as hex digits, which FromHex turns back into bytes.
  std::string value;
  // The size attribute in bytes, or -1 when the tag has none.
  int size = -1;
};
using PdmlPacket = std::map<std::string, PdmlField>;

// Splits the PDML at each packet element and keeps, per packet, the first field of each name;
// later fields with the same name (such as a second ASDU's svID) are skipped by the count check.
std::vector<PdmlPacket> ParsePdml(const std::string& pdml) {
  std::vector<PdmlPacket> packets;
  const std::regex field(R"re(<field name="([^"]+)"[^>]*>)re");
  // Reads one attribute from a field's opening tag; the leading space keeps "value" from matching
  // inside another attribute's name.
  auto attribute = [](const std::string& tag, const char* name) {
    const std::regex pattern(std::string(" ") + name + R"re(="([^"]*)")re");
    std::smatch m;
    return std::regex_search(tag, m, pattern) ? std::optional<std::string>(m[1].str()) : std::nullopt;
  };
  size_t at = 0;
  while ((at = pdml.find("<packet>", at)) != std::string::npos) {
    const size_t end = pdml.find("</packet>", at);
    const std::string packet = pdml.substr(at, end - at);
    PdmlPacket fields;
    for (std::sregex_iterator it(packet.begin(), packet.end(), field), none; it != none; ++it) {
      const std::string tag = (*it)[0].str();
      const std::string name = (*it)[1].str();
      if (fields.count(name)) continue;
      const auto size = attribute(tag, "size");
      fields[name] = {attribute(tag, "show").value_or(""), attribute(tag, "value").value_or(""),
                      size ? std::stoi(*size) : -1};
    }
    packets.push_back(std::move(fields));
    // The search resumes at the closing tag, so the next find starts after this packet.
    at = end;
  }
  return packets;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// At least two uppercase hex digits, e.g. 93 gives "5D"; values above 255 give more digits.
std::string HexDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// Pairs of hex digits become bytes, e.g. "4D55" gives 0x4D 0x55; a trailing odd digit is dropped.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// tshark gives an ASDU's size with its tag and length bytes.
int ValueLength(int tlvSize) {
  // One tag byte and one length byte: a size of 100 gives 98.
  if (tlvSize - 2 <= 127) return tlvSize - 2;
  // Tag, 0x81 and one length byte: a size of 200 fails the first test (198 > 127) and gives 197.
  if (tlvSize - 3 <= 255) return tlvSize - 3;
  // Tag, 0x82 and two length bytes.
  return tlvSize - 4;
}

struct Case {
  const char* name;
  svsim::StreamConfig config;
  int asdus;
  uint16_t smpCnt;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  svsim::StreamConfig c;
  c.svId = "MU01";
  cases.push_back({"plain", c, 1, 3999});

  c = {};
  c.svId = "MU01";
  c.vlan = true;
  c.vlanId = 100;
  c.vlanPriority = 5;
  c.appId = 0x4010;
  c.smpSynch = 0;
  cases.push_back({"VLAN", c, 1, 12});

  c = {};
  c.svId = "MU02";
  c.smpSynch = 1;
  cases.push_back({"two ASDUs", c, 2, 100});

  c = {};
  // 130 bytes exceed 127, so the svID's length and every enclosing length need the longer forms.
  c.svId = std::string(130, 'L');  // lengths beyond one byte
  cases.push_back({"long svID", c, 1, 7});

  c = {};
  c.svId = "Bay1/8001";
  c.appId = 0x8001;
  // The source address, appId, destination suffix and smpCnt (0x8001 = 32769) put 0x80 and 0x01
  // bytes ahead of the svID, where a scan for tags could stop too early.
  c.source = {0x80, 0x01, 0x80, 0x80, 0x01, 0x85};
  c.destinationSuffix = 0x8001;
  cases.push_back({"8001 before the svID", c, 1, 0x8001});

  c = {};
  c.svId = "Bay07/LLN0$MS$MSVCB02_with_a_longer_name_than_most";
  c.vlan = true;
  c.vlanId = 4095;
  c.vlanPriority = 0;
  c.appId = 0x4002;
  c.entries = 12;
  cases.push_back({"VLAN, three ASDUs of twelve, long svID", c, 3, 3998});
  return cases;
}

TEST(ReportTshark, EveryRowAsTsharkDecodesTheSameFrame) {
  const std::string tshark = FindTshark();
  if (tshark.empty()) GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh installs it)";

  const std::vector<Case> cases = Cases();
  std::vector<std::vector<uint8_t>> frames;
  for (const Case& c : cases) {
    std::vector<svsim::Sample> samples(static_cast<size_t>(c.asdus));
    // Each ASDU gets its own counter, counting up from the case's smpCnt.
    for (size_t i = 0; i < samples.size(); ++i) samples[i].smpCnt = static_cast<uint16_t>(c.smpCnt + i);
    frames.push_back(svsim::FrameBuilder(c.config).Build(samples));
  }
  const std::string pcap = ::testing::TempDir() + "report_tshark.pcap";
  std::string error;
  ASSERT_TRUE(svsim::WritePcap(pcap, frames, 250, &error)) << error;
  int status = 0;
  // The timeout bounds a hanging tshark, and stderr is dropped so only the PDML is parsed.
  const std::string pdml =
      RunCommand("timeout 120 " + tshark + " -n -r " + pcap + " -T pdml 2>/dev/null", status);
  // The capture is removed before the status is asserted, so a failed run leaves no file behind.
  std::remove(pcap.c_str());
  ASSERT_EQ(status, 0);
  const std::vector<PdmlPacket> packets = ParsePdml(pdml);
  // One packet per frame in the written order, so packets[i] belongs to cases[i].
  ASSERT_EQ(packets.size(), cases.size());

  views::ReportContext context;
  context.streamCount = 1;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    PdmlPacket t = packets[i];
    for (const char* name : {"eth.dst", "eth.src", "eth.type", "sv.appid", "sv.seqASDU", "sv.ASDU_element",
                             "sv.svID", "sv.smpCnt", "sv.smpSynch"})
      ASSERT_TRUE(t.count(name)) << name;
    const bool vlan = t.count("vlan.id") > 0;
    ASSERT_EQ(vlan, cases[i].config.vlan);

    const std::vector<uint8_t>& bytes = frames[i];
    auto frame = std::make_unique<shared::FrameBuffer>();
    frame->Redim(static_cast<int>(bytes.size()));
    frame->Fill(bytes.data(), static_cast<int>(bytes.size()));
    const views::FrameReport r = views::AnalyseFrame(*frame, context);

    EXPECT_EQ(r.head[1].toStdString(), Upper(t["eth.dst"].show));
    EXPECT_EQ(r.head[2].toStdString(), Upper(t["eth.src"].show));
    // In a tagged frame the ethertype after the tag is vlan.etype; substr(2) drops tshark's "0x"
    // before uppercasing.
    std::string type = "0x" + Upper((vlan ? t["vlan.etype"] : t["eth.type"]).show.substr(2));
    if (vlan) type += " (VLAN " + t["vlan.id"].show + ", priority " + t["vlan.priority"].show + ")";
    EXPECT_EQ(r.head[3].toStdString(), type);
    EXPECT_EQ(r.head[4].toStdString(), "0x" + Upper(t["sv.appid"].show.substr(2)));
    // tshark's sequence size is its content; an ASDU's includes its header.
    EXPECT_EQ(r.head[5].toStdString(), "lenght: " + HexDigits(t["sv.seqASDU"].size));
    // tshark's ASDU size counts its tag and length bytes, which ValueLength removes.
    EXPECT_EQ(r.head[6].toStdString(), "lenght: " + HexDigits(ValueLength(t["sv.ASDU_element"].size)));
    // Compared as raw bytes, so the svID matches byte for byte whatever characters it holds.
    EXPECT_EQ(r.svIdBytes, FromHex(t["sv.svID"].value));
    EXPECT_EQ(r.sampleCount.toStdString(), t["sv.smpCnt"].show);
    ASSERT_TRUE(r.sampleSync.has_value());
    // Only the first eight characters: "value=", one digit and ";".
    EXPECT_EQ(r.sampleSync->left(8).toStdString(), "value=" + t["sv.smpSynch"].show + ";");
  }
}

}  // namespace
}  // namespace kelvora::testing
