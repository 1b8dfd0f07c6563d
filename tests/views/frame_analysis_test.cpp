// SPDX-License-Identifier: GPL-3.0-or-later
// The frame report read from simulator frames: the fixed-position rows, the
// tag searches (also where tags are missing or appear early), the stream
// test and the hex dump, and that nothing is read beyond the learnt length.

#include "views/frame_analysis.h"

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "shared/hex_text.h"
#include "shared/sample_data.h"
#include "svsim/frame_builder.h"

namespace kelvora::testing {
namespace {

using views::AnalyseFrame;
using views::FrameReport;
using views::ReportContext;

svsim::StreamConfig Stream(const std::string& svId) {
  svsim::StreamConfig c;
  c.svId = svId;
  return c;
}

std::vector<uint8_t> Frame(const svsim::StreamConfig& config, uint16_t smpCnt) {
  svsim::FrameBuilder builder(config);
  svsim::Sample sample;
  sample.smpCnt = smpCnt;
  return builder.Build(sample);
}

// RxBytes as the frame handler leaves it: sized to the learnt length, the
// frame's bytes from element 1, the rest empty. A canary after the learnt
// length shows any read beyond it.
shared::FrameBuffer Buffer(const std::vector<uint8_t>& bytes, int learntLength) {
  shared::FrameBuffer frame;
  frame.PacketLength = static_cast<int16_t>(learntLength);
  frame.Redim(learntLength);
  const size_t n = std::min(bytes.size(), static_cast<size_t>(learntLength));
  for (size_t i = 0; i < n; ++i) frame.RxBytes[i + 1] = bytes[i];
  frame.RxFilled = static_cast<int>(n);
  for (size_t i = static_cast<size_t>(learntLength) + 1; i < frame.RxBytes.size(); ++i)
    frame.RxBytes[i] = 0x85;
  return frame;
}

shared::FrameBuffer Buffer(const std::vector<uint8_t>& bytes) {
  return Buffer(bytes, static_cast<int>(bytes.size()));
}

ReportContext OneStream() {
  ReportContext c;
  c.filterString = QStringLiteral("ether proto 0x88ba");
  c.firstFilterContent = QStringLiteral("MU01");
  c.streamCount = 1;
  c.selectedStationId = "MU01";
  return c;
}

// The byte value as the report writes it into a row: two hex digits.
QString Hex(int byte) { return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper(); }

TEST(FrameAnalysisTest, ReadsTheRowsOfAWellFormedFrame) {
  svsim::StreamConfig config = Stream("MU01");
  config.smpSynch = 2;
  const std::vector<uint8_t> bytes = Frame(config, 0x0F9F);
  const FrameReport r = AnalyseFrame(Buffer(bytes), OneStream());

  EXPECT_EQ(r.head[0], QStringLiteral("ether proto 0x88ba / MU01 / "));
  EXPECT_EQ(r.head[1], QStringLiteral("01:0C:CD:04:00:01"));
  EXPECT_EQ(r.head[2], QStringLiteral("00:1A:2B:3C:4D:01"));
  EXPECT_EQ(r.head[3], QStringLiteral("0x88BA"));
  EXPECT_EQ(r.head[4], QStringLiteral("0x4000"));
  // After the noASDU element (80 01 01) come A2 <len> 30 <len>; the lengths
  // are shown as their hex digits.
  const size_t apdu = 22;  // after addresses, type, APPID, length, reserved; one length byte
  ASSERT_EQ(bytes[apdu], 0x60);
  ASSERT_EQ(bytes[apdu + 2], 0x80);
  ASSERT_EQ(bytes[apdu + 5], 0xA2);
  EXPECT_EQ(r.head[5], QStringLiteral("lenght: ") + Hex(bytes[apdu + 6]));
  EXPECT_EQ(r.head[6], QStringLiteral("lenght: ") + Hex(bytes[apdu + 8]));
  EXPECT_FALSE(r.otherStream);
  EXPECT_EQ(r.svId, QStringLiteral("MU01"));
  EXPECT_EQ(r.sampleCount, QStringLiteral("3999"));
  ASSERT_TRUE(r.sampleSync.has_value());
  EXPECT_EQ(*r.sampleSync, QStringLiteral("value=2; synchronized by a global area clock"));
  EXPECT_TRUE(r.dump[0].startsWith(QStringLiteral("00: 01 0C CD 04 00 01 00 1A 2B 3C 4D 01 88 BA 40 00 ")));
}

TEST(FrameAnalysisTest, SampleSyncTextsAndValuesThatLeaveTheRow) {
  const struct {
    uint8_t smpSynch;
    const char* text;  // nullptr: the row keeps its text
  } cases[] = {
      {0, "value=0; not synchronized by an external clock"},
      {1, "value=1; synchronized by a local area clock"},
      {2, "value=2; synchronized by a global area clock"},
      {3, nullptr},
      // The value is the byte's number, not its hex digits read as decimal.
      {0x0A, nullptr},
      {0x10, nullptr},
      {0xA0, nullptr},
  };
  for (const auto& c : cases) {
    svsim::StreamConfig config = Stream("MU01");
    config.smpSynch = c.smpSynch;
    const FrameReport r = AnalyseFrame(Buffer(Frame(config, 0x0102)), OneStream());
    if (c.text) {
      ASSERT_TRUE(r.sampleSync.has_value()) << int(c.smpSynch);
      EXPECT_EQ(*r.sampleSync, QString::fromLatin1(c.text)) << int(c.smpSynch);
    } else {
      EXPECT_FALSE(r.sampleSync.has_value()) << int(c.smpSynch);
    }
  }
}

TEST(FrameAnalysisTest, ReadsTheSvIdOfSimulatorFramesAlsoWithAVlanTag) {
  for (const bool vlan : {false, true}) {
    for (const std::string id : {"MU01", "KelvoraMU0101", "A"}) {
      svsim::StreamConfig config = Stream(id);
      config.vlan = vlan;
      config.vlanId = 5;
      const FrameReport r = AnalyseFrame(Buffer(Frame(config, 1234)), OneStream());
      EXPECT_EQ(r.svId, QString::fromStdString(id)) << id << " vlan " << vlan;
      EXPECT_EQ(r.sampleCount, QStringLiteral("1234")) << id << " vlan " << vlan;
      // The tag is passed, and named beside the type.
      EXPECT_EQ(r.head[3], vlan ? QStringLiteral("0x88BA (VLAN 5, priority 4)") : QStringLiteral("0x88BA"));
      EXPECT_EQ(r.head[4], QStringLiteral("0x4000"));
    }
  }
}

TEST(FrameAnalysisTest, AnotherStreamLeavesTheLowerRowsAndReturnsTheSvId) {
  ReportContext two = OneStream();
  two.streamCount = 2;
  two.selectedStationId = "MU02";
  const FrameReport other = AnalyseFrame(Buffer(Frame(Stream("MU01"), 7)), two);
  EXPECT_TRUE(other.otherStream);
  EXPECT_EQ(other.svId, QStringLiteral("MU01"));
  EXPECT_EQ(other.head[1], QStringLiteral("01:0C:CD:04:00:01"));  // written, shown later
  EXPECT_TRUE(other.sampleCount.isEmpty());
  EXPECT_TRUE(other.dump[0].isEmpty());

  two.selectedStationId = "MU01";
  EXPECT_FALSE(AnalyseFrame(Buffer(Frame(Stream("MU01"), 7)), two).otherStream);
  // The comparison is exact.
  two.selectedStationId = "mu01";
  EXPECT_TRUE(AnalyseFrame(Buffer(Frame(Stream("MU01"), 7)), two).otherStream);
  // A UTF-8 ID is shown as its characters and compared as its bytes.
  const std::string utf8 = "FND_\xC3\x84\xC3\x96\xC3\x9C_\xC2\xB5\xE2\x82\xAC";
  two.selectedStationId = utf8;
  const FrameReport named = AnalyseFrame(Buffer(Frame(Stream(utf8), 7)), two);
  EXPECT_FALSE(named.otherStream);
  EXPECT_EQ(named.svIdBytes, utf8);
  EXPECT_EQ(named.svId, QStringLiteral("FND_ÄÖÜ_µ€"));
}

TEST(FrameAnalysisTest, DumpOfAFrameOf113BytesEndsInRowSeven) {
  std::vector<uint8_t> bytes(113);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x41 + i % 26);
  const FrameReport r = AnalyseFrame(Buffer(bytes), OneStream());
  const QString zeros = QStringLiteral("00 ").repeated(15);
  const QString dots = QStringLiteral(". ").repeated(15);
  const QChar last(bytes[112]);
  EXPECT_EQ(r.dump[7], QStringLiteral("70: ") + Hex(bytes[112]) + QStringLiteral(" ") + zeros + last +
                           QStringLiteral(" ") + dots);
  EXPECT_EQ(r.dump[8],
            QStringLiteral("80: ") + QStringLiteral("00 ").repeated(16) + QStringLiteral(". ").repeated(16));
  EXPECT_EQ(r.dump[9].left(4), QStringLiteral("90: "));
  for (const QString& row : r.dump) EXPECT_EQ(row.size(), 4 + 48 + 32);
}

TEST(FrameAnalysisTest, DumpTextShowsAnsiCharactersAndDotsForCodesWithoutGlyph) {
  std::vector<uint8_t> bytes{0x1E, 0x1F, 0x20, 0x41, 0x7F, 0x80, 0x81, 0x9F, 0xA0, 0xE9, 0xFF};
  const FrameReport r = AnalyseFrame(Buffer(bytes), OneStream());
  const QString text = r.dump[0].mid(4 + 48);
  const QChar shown[] = {QLatin1Char('.'), QLatin1Char('.'), QLatin1Char(' '), QLatin1Char('A'),
                         QLatin1Char('.'), QChar(0x20AC),    QLatin1Char('.'), QChar(0x0178),
                         QChar(0xA0),      QChar(0xE9),      QChar(0xFF)};
  QString expected;
  for (const QChar c : shown) expected += QString(c) + QLatin1Char(' ');
  expected += QStringLiteral(". ").repeated(5);
  EXPECT_EQ(text, expected);
}

TEST(FrameAnalysisTest, AShortFrameShowsOnlyWhatItBrought) {
  // Learnt 113 bytes, but this frame brought only 14: the type is there, the
  // APPID and everything after it are not, and the dump reads "00" for them.
  const std::vector<uint8_t> bytes = Frame(Stream("MU01"), 1);
  const FrameReport r = AnalyseFrame(Buffer({bytes.begin(), bytes.begin() + 14}, 113), OneStream());
  EXPECT_EQ(r.head[1], QStringLiteral("01:0C:CD:04:00:01"));
  EXPECT_EQ(r.head[3], QStringLiteral("0x88BA"));
  for (const int row : {4, 5, 6})
    EXPECT_EQ(r.head[static_cast<size_t>(row)], QStringLiteral("- - - -")) << row;
  EXPECT_TRUE(r.svId.isEmpty());
  EXPECT_EQ(r.sampleCount, QStringLiteral("- - - -"));
  EXPECT_FALSE(r.sampleSync.has_value());
  EXPECT_EQ(r.dump[1],
            QStringLiteral("10: ") + QStringLiteral("00 ").repeated(16) + QStringLiteral(". ").repeated(16));
}

// Bytes that are no sampled-values frame, or tag values where the frame has
// other fields: nothing is taken for a tag that the structure does not put
// there.
TEST(FrameAnalysisTest, TagBytesOutsideTheirPlacesAreNeverTakenForTags) {
  // Not a sampled-values frame at all, though full of tag values.
  std::vector<uint8_t> noSv{0x80, 0x01, 0x80, 0x04, 0x82, 0x02, 0x85,
                            0x01, 0x02, 0x80, 0x01, 0x11, 0x22, 0x33};
  FrameReport r = AnalyseFrame(Buffer(noSv), OneStream());
  EXPECT_EQ(r.head[1], QStringLiteral("80:01:80:04:82:02"));
  EXPECT_EQ(r.head[3], QStringLiteral("0x2233"));
  for (const int row : {4, 5, 6})
    EXPECT_EQ(r.head[static_cast<size_t>(row)], QStringLiteral("- - - -")) << row;
  EXPECT_TRUE(r.svId.isEmpty());
  EXPECT_EQ(r.sampleCount, QStringLiteral("- - - -"));
  EXPECT_FALSE(r.sampleSync.has_value());

  // "8001", "80", "82" and "85" in the addresses, the APPID and the svID,
  // and smpCnt 0x8085: the fields are still the frame's own.
  svsim::StreamConfig config = Stream("x8001\x80\x82\x85");
  config.appId = 0x8001;
  config.source = {0x80, 0x01, 0x80, 0x82, 0x85, 0x01};
  config.destinationSuffix = 0x8001;
  config.smpSynch = 1;
  r = AnalyseFrame(Buffer(Frame(config, 0x8085)), OneStream());
  EXPECT_EQ(r.head[2], QStringLiteral("80:01:80:82:85:01"));
  EXPECT_EQ(r.head[4], QStringLiteral("0x8001"));
  EXPECT_EQ(r.svIdBytes, "x8001\x80\x82\x85");
  EXPECT_EQ(r.svId, QStringLiteral("x8001\\x80\\x82\\x85"));
  EXPECT_EQ(r.sampleCount, QString::number(0x8085));
  EXPECT_EQ(r.sampleSync, QStringLiteral("value=1; synchronized by a local area clock"));
}

TEST(FrameAnalysisTest, AnSvIdCutByTheFrameEndsAtItsLastByte) {
  // A frame cut just after the svID's length byte and two of its four
  // characters.
  std::vector<uint8_t> bytes = Frame(Stream("MU01"), 1);
  const size_t idTag = 22 + 9;  // after 60 len 80 01 01 A2 len 30 len
  ASSERT_EQ(bytes[idTag], 0x80);
  bytes.resize(idTag + 2 + 2);
  const FrameReport r = AnalyseFrame(Buffer(bytes), OneStream());
  EXPECT_EQ(r.svId, QStringLiteral("MU"));
  EXPECT_EQ(r.sampleCount, QStringLiteral("- - - -"));
}

TEST(FrameAnalysisTest, EmptyAndOddLengthsReadNothingOutside) {
  for (const int length : {0, 1, 2, 15, 16, 17}) {
    std::vector<uint8_t> bytes(static_cast<size_t>(length), 0x80);
    const FrameReport r = AnalyseFrame(Buffer(bytes), OneStream());
    EXPECT_EQ(views::FrameHexText(Buffer(bytes)).size(), 2 * length);
    for (const QString& row : r.dump) EXPECT_EQ(row.size(), 84) << length;
    EXPECT_FALSE(r.sampleCount.isEmpty()) << length;
  }
  shared::FrameBuffer nonsense;
  nonsense.PacketLength = -5;
  EXPECT_TRUE(views::FrameHexText(nonsense).isEmpty());
}

// Any byte sequence, at any learnt length: the report depends only on
// RxBytes(1..PacketLength). Two buffers that differ only past the learnt
// length (0x00 there in one, random bytes in the other) must give the same
// report; under the sanitizer build this also shows any read outside the
// hex text. The bytes lean towards the tag values so that the searches hit
// at odd places, across byte boundaries and at the very end of the text.
TEST(FrameAnalysisTest, RandomFramesAreReadOnlyWithinTheLearntLength) {
  std::mt19937 random(20261212);
  const uint8_t tagBytes[] = {0x80, 0x01, 0x82, 0x85, 0x08, 0x00, 0x28, 0x58, 0x18, 0xFF, 0x02};
  auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  auto clean = std::make_unique<shared::FrameBuffer>();
  auto dirty = std::make_unique<shared::FrameBuffer>();

  for (int round = 0; round < 4000; ++round) {
    const int frameLength = pick(0, 10) == 0 ? pick(0, 2000) : pick(0, 200);
    std::vector<uint8_t> bytes(static_cast<size_t>(frameLength));
    for (uint8_t& b : bytes) {
      b = pick(0, 2) == 0 ? static_cast<uint8_t>(pick(0, 255))
                          : tagBytes[pick(0, static_cast<int>(std::size(tagBytes)) - 1)];
    }
    int learnt = frameLength;
    if (pick(0, 3) == 0) learnt = pick(0, frameLength + 40);
    learnt = std::min(learnt, shared::kMaxPacketLength);

    for (shared::FrameBuffer* frame : {clean.get(), dirty.get()}) {
      frame->PacketLength = static_cast<int16_t>(learnt);
      frame->Redim(learnt);
      const size_t n = std::min(bytes.size(), static_cast<size_t>(learnt));
      for (size_t i = 0; i < n; ++i) frame->RxBytes[i + 1] = bytes[i];
      frame->RxFilled = static_cast<int>(n);
    }
    for (size_t i = static_cast<size_t>(learnt) + 1; i < dirty->RxBytes.size(); ++i) {
      dirty->RxBytes[i] = static_cast<uint8_t>(pick(0, 255));
    }

    ReportContext context = OneStream();
    if (pick(0, 1) == 0) {
      context.streamCount = 2;
      context.selectedStationId = "MU02";
    }
    SCOPED_TRACE(::testing::Message()
                 << "round " << round << ", " << frameLength << " bytes, learnt " << learnt);
    const FrameReport a = AnalyseFrame(*clean, context);
    const FrameReport b = AnalyseFrame(*dirty, context);

    EXPECT_EQ(views::FrameHexText(*clean).size(), 2 * learnt);
    EXPECT_EQ(a.head, b.head);
    EXPECT_EQ(a.svId, b.svId);
    EXPECT_EQ(a.otherStream, b.otherStream);
    EXPECT_EQ(a.sampleCount, b.sampleCount);
    EXPECT_EQ(a.sampleSync, b.sampleSync);
    EXPECT_EQ(a.dump, b.dump);
    EXPECT_EQ(a.svIdBytes, b.svIdBytes);
    EXPECT_LE(a.svIdBytes.size(), static_cast<size_t>(learnt));
    EXPECT_LE(a.head[1].size(), 17);
    EXPECT_LE(a.head[5].size(), 12);  // "lenght: " and up to four digits
    if (!a.otherStream) {
      bool ok = false;
      const int count = a.sampleCount.toInt(&ok);
      EXPECT_TRUE(a.sampleCount == QStringLiteral("- - - -") || (ok && count >= 0 && count <= 0xFFFF))
          << a.sampleCount.toStdString();
      for (const QString& row : a.dump) EXPECT_EQ(row.size(), 4 + 48 + 32);
    }
  }
}

}  // namespace
}  // namespace kelvora::testing
