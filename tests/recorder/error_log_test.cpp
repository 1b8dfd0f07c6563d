// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/error_log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "recorder/record_files.h"
#include "recorder_test_support.h"
#include "shared/date_text.h"
#include "svsim/frame_builder.h"

namespace kelvora::recorder {
namespace {

using testing::CrLfLines;

// The count a recording of these counters (no stamps) gives.
SampleLossCount Track(const std::vector<int>& counters, double perSecond) {
  // Each counter goes in with a stamp of 0, so the count depends only on the counter sequence;
  // perSecond is the value at which the counter wraps to 0, as in Counters.
  SampleLossTracker tracker(perSecond);
  for (const int c : counters) tracker.Add(c, 0);
  return tracker.Count();
}

// Builds consecutive sample counters that wrap to 0 at perSecond, as a stream's counter does; for
// example, Counters(3998, 4, 4000) gives 3998, 3999, 0, 1.
std::vector<int> Counters(int first, int count, int perSecond) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back((first + i) % perSecond);
  return out;
}

// `a` is taken by value so it can be extended and returned; joining two runs whose counters do not
// follow on from each other is how the tests create lost samples.
std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The buffer is zeroed first so that bytes from a longer frame filled earlier cannot show past the
// new end, which the cut-short check relies on. The frame starts at index 1, the same offset Input
// reads the head back from.
void FillFrame(shared::FrameBuffer& frame, const std::vector<uint8_t>& bytes) {
  frame.RxBytes.fill(0);
  std::memcpy(frame.RxBytes.data() + 1, bytes.data(), bytes.size());
  frame.RxFilled = static_cast<int>(bytes.size());
  frame.PacketLength = static_cast<int16_t>(bytes.size());
}

TEST(GetFrameIdentity, ReadsAddressesAndStreamId) {
  svsim::StreamConfig config;
  config.svId = "KelvoraMU0101";
  config.vlan = true;
  config.vlanId = 7;
  shared::FrameBuffer frame;
  FillFrame(frame, svsim::FrameBuilder(config).Build(svsim::Sample{}));
  // Station starts as ">" and comes back as ">KelvoraMU0101", which shows that GetFrameIdentity
  // appends the svID to the string rather than replacing it.
  QString sender, receiver, station = QStringLiteral(">");
  GetFrameIdentity(frame, sender, receiver, station);
  EXPECT_EQ(sender, QStringLiteral("00:1A:2B:3C:4D:01"));
  EXPECT_EQ(receiver, QStringLiteral("01:0C:CD:04:00:01"));
  EXPECT_EQ(station, QStringLiteral(">KelvoraMU0101"));

  // A frame cut short: whatever lies past it reads 0, nothing outside memory.
  FillFrame(frame, std::vector<uint8_t>(frame.RxBytes.begin() + 1, frame.RxBytes.begin() + 1 + 30));
  // All three outputs are cleared because the station is appended to, and stale text from the full
  // frame would otherwise mix into the next result.
  sender.clear();
  receiver.clear();
  station.clear();
  // Thirty bytes still hold both Ethernet addresses, so the sender reads as before; the svID lies
  // past the cut.
  GetFrameIdentity(frame, sender, receiver, station);
  EXPECT_EQ(sender, QStringLiteral("00:1A:2B:3C:4D:01"));
  // A buffer with nothing filled in: the receiver address comes back as all zeros, so a frame with
  // no bytes still gives a well-formed address.
  shared::FrameBuffer empty;
  GetFrameIdentity(empty, sender, receiver, station);
  EXPECT_EQ(receiver, QStringLiteral("00:00:00:00:00:00"));
}

// The station ID is the first ASDU's svID as the frame's structure places
// it: tag values before it (an APPID 0x8001, "80" in the addresses) are no
// tags, and an svID running past the 100 bytes the log reads ends there.
TEST(GetFrameIdentity, ReadsTheSvIdByTheFrameStructure) {
  // Each case gives the svID and header options for the built frame and the station text expected
  // back from GetFrameIdentity.
  const struct {
    const char* name;
    std::string svId;
    bool vlan;
    uint16_t appId;
    std::string station;
  } cases[] = {
      {"8001 before the svID", "Bay1", false, 0x8001, "Bay1"},
      {"VLAN, 8001 inside the svID", "x8001y", true, 0x8001, "x8001y"},
      {"svID past 100 bytes", std::string(90, 'L'), true, 0x4000,
       std::string(100 - 40, 'L')},  // the svID starts at byte 40
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    svsim::StreamConfig config;
    config.svId = c.svId;
    config.vlan = c.vlan;
    config.appId = c.appId;
    // The sender holds 0x80 and 0x01 bytes and comes back unchanged at the next check, so these
    // bytes are read as an address and not taken for tags.
    config.source = {0x80, 0x01, 0x80, 0x80, 0x01, 0x02};
    shared::FrameBuffer frame;
    FillFrame(frame, svsim::FrameBuilder(config).Build(svsim::Sample{}));
    QString sender, receiver, station;
    GetFrameIdentity(frame, sender, receiver, station);
    EXPECT_EQ(sender, QStringLiteral("80:01:80:80:01:02"));
    EXPECT_EQ(station.toStdString(), c.station);
  }
}

// Builds the input for WriteErrorLog and writes the log the way a recording does, collecting any
// message boxes in dialogs_.
class ErrorLogTest : public ::testing::Test {
 protected:
  // Now is 10:21:17, and names stamped 10-11-12 start at 10:11:12, which gives the logged duration
  // of 00:10:05.
  ErrorLogInput Input(const QString& name) {
    ErrorLogInput in;
    in.DataPath = dir_.path();
    in.RecordingName = name;
    in.Frequency = 50.0f;
    in.Filterstring = QStringLiteral("and vlan");
    in.FilterContentString = {QStringLiteral("KelvoraMU0101"), QString()};
    // The head is copied when Input runs, so FillFrame on frame_ has to come first for the
    // addresses and svID to describe a frame.
    in.FrameHead = QByteArray(reinterpret_cast<const char*>(frame_.RxBytes.data()) + 1, frame_.RxFilled);
    in.Now = QDateTime(QDate(2012, 6, 21), QTime(10, 21, 17));
    return in;
  }
  // The log file a recording makes when it starts, then the log into it.
  ErrorLogResult Write(const ErrorLogInput& in) {
    // The log file is created only on the first Write; later Writes in the same test go into the
    // open file, as in the test that writes three times.
    if (!log_.IsOpen()) {
      EXPECT_EQ(log_.Create(ErrorLogPath(in.DataPath, in.RecordingName)), 0);
    }
    return WriteErrorLog(in, log_, dialogs_);
  }

  // dialogs_ keeps every message WriteErrorLog shows, so tests can check that none or which ones
  // appeared; log_ stays open across Writes.
  QTemporaryDir dir_;
  shared::FrameBuffer frame_;
  testing::RecordingDialogs dialogs_;
  RecordFile log_;
};

TEST_F(ErrorLogTest, TheFifteenLinesOfALossFreeSecond) {
  // German locale: the percentage is written as "100,0 %" with a decimal comma.
  testing::ScopedLocale german(QLocale(QLocale::German));
  FillFrame(frame_, svsim::FrameBuilder(svsim::StreamConfig{}).Build(svsim::Sample{}));
  const QString name = QStringLiteral("SV record 21.06.2012 10-11-12.txt");
  ErrorLogInput in = Input(name);
  // Starting at 17 and wrapping at 4000, the counters still follow on from each other, so 4000
  // samples arrive with none lost.
  in.count = Track(Counters(17, 4000, 4000), 4000);
  ASSERT_EQ(Write(in), ErrorLogResult::Written);
  EXPECT_TRUE(dialogs_.messages.empty());

  // The start time comes from the "10-11-12" in the recording name, not from the input.
  const QDateTime started(QDate(2012, 6, 21), QTime(10, 11, 12));
  const QStringList expected{
      "Error log for file               : " + dir_.path() + "/" + name,
      "Measurement started              : " + shared::GeneralDateTime(started),
      "Measurement stopped              : " + shared::GeneralDateTime(Input(name).Now),
      "Duration time of data aquisition : 00:10:05 hh:mm:ss;",
      "",
      "MAC adress sender                : 00:1A:2B:3C:4D:01",
      "MAC adress receiver              : 01:0C:CD:04:00:01",
      "Station ID                       : KelvoraMU0101",
      "Filter were set to               : and vlan / KelvoraMU0101 / ",
      "",
      "Count of received samples        : 4000",
      "Count of lost samples            : 0",
      "Percentage of captured samples   : 100,0 %",
      "Longest continous data           : 4000 samples; start: 1, end: 4000; (acc. ~1s)",
      "Count of received full waves     : 50",
  };
  const QString log = ErrorLogPath(dir_.path(), name);
  // The log lies beside the recording, named "Errorlog " followed by the recording's file name.
  EXPECT_EQ(QFileInfo(log).fileName(), "Errorlog " + name);
  EXPECT_EQ(CrLfLines(log), expected);
  // CrLfLines drops the line ends, so this checks separately that the last line also ends in CR
  // LF.
  EXPECT_TRUE(testing::ReadAll(log).endsWith("50\r\n"));
}

TEST_F(ErrorLogTest, LossesShowInCountsPercentageAndLongestRun) {
  const QString name = QStringLiteral("SV record 21.06.2012 10-11-12.txt");
  // 3000 samples, 1000 lost, then 2000 more at 60 Hz.
  ErrorLogInput in = Input(name);
  // The counters jump from 2999 to 4000, so counters 3000 to 3999 are lost: 1000 samples. 5000 of
  // 6000 is 83.3 %. The longest run of 3000 at 4800 per second lasts 0.625 s. With 80 samples per
  // wave (4800/60), that run holds 37.5 waves, and only the 37 whole ones are logged.
  in.count = Track(Concat(Counters(0, 3000, 4800), Counters(4000, 2000, 4800)), 4800);
  in.Frequency = 60.0f;
  ASSERT_EQ(Write(in), ErrorLogResult::Written);
  const QStringList log = CrLfLines(ErrorLogPath(dir_.path(), name));
  ASSERT_EQ(log.size(), 15);
  EXPECT_EQ(log[10], QStringLiteral("Count of received samples        : 5000"));
  EXPECT_EQ(log[11], QStringLiteral("Count of lost samples            : 1000"));
  EXPECT_EQ(log[12], QStringLiteral("Percentage of captured samples   : 83.3 %"));
  EXPECT_EQ(
      log[13],
      QStringLiteral("Longest continous data           : 3000 samples; start: 1, end: 3000; (acc. ~0.625s)"));
  EXPECT_EQ(log[14], QStringLiteral("Count of received full waves     : 37"));
}

// A percentage that rounds to 100.0 while samples are missing would tell
// the user nothing was lost.
TEST(CapturedPercentage, NeverReadsAHundredWithALoss) {
  // 16000 received with 8 lost is 99.95 %, which plain rounding would show as 100.0. The cases pin
  // 99.9 for it and for the loss of 1 in a million, while only a loss-free count reads 100.0.
  const QLocale english(QLocale::English);
  const struct {
    int32_t received, lost;
    const char* text;
  } cases[] = {{16000, 8, "99.9 %"},   {16000, 0, "100.0 %"}, {1000000, 1, "99.9 %"},
               {5000, 1000, "83.3 %"}, {999, 1, "99.9 %"},    {1, 1, "50.0 %"}};
  for (const auto& c : cases)
    EXPECT_EQ(CapturedPercentage(c.received, c.lost, english), QString::fromLatin1(c.text))
        << c.received << "/" << c.lost;
}

TEST_F(ErrorLogTest, NoLinesNoLogNoMessage) {
  const QString name = QStringLiteral("SV record 21.06.2012 10-11-12.txt");
  // The recording file exists but holds no lines, so there is nothing to describe. Write still
  // creates the log file, which stays empty.
  QFile(dir_.filePath(name)).open(QIODevice::WriteOnly);  // empty file
  EXPECT_EQ(Write(Input(name)), ErrorLogResult::NoRecording);
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_TRUE(CrLfLines(ErrorLogPath(dir_.path(), name)).isEmpty());
}

// Counters beyond the set rate (a 60 Hz stream recorded at 50 Hz) cannot be
// counted, and two million lost samples are more than a log can describe.
TEST_F(ErrorLogTest, TooManyLostSamplesGiveTheAttentionMessage) {
  const QString name = QStringLiteral("SV record 21.06.2012 10-11-12.txt");
  ErrorLogInput in = Input(name);
  SampleLossTracker tracker(4000);
  // After its wrap at 4000 the counter leaves that turn.
  for (const int c : {3998, 3999, 0, 1, 4500}) tracker.Add(c, 0);
  in.count = tracker.Count();
  in.countable = tracker.Countable();
  EXPECT_FALSE(in.countable);
  EXPECT_EQ(Write(in), ErrorLogResult::TooManyLost);
  in = Input(name);
  // The second field is the lost count, as the next assignment shows: 2000000 lost is refused,
  // while 1999999 is still written.
  in.count = {1000, 2000000, 1000, 1, 1000};
  EXPECT_EQ(Write(in), ErrorLogResult::TooManyLost);
  in.count.lost = 1999999;
  EXPECT_EQ(Write(in), ErrorLogResult::Written);
  // Two messages appear, one for each refused write; the write that succeeds adds none.
  ASSERT_EQ(dialogs_.messages.size(), 2u);
  EXPECT_EQ(dialogs_.messages[0].title, QStringLiteral("Attention"));
  EXPECT_EQ(dialogs_.messages[0].icon, shared::MessageIcon::Warning);
  EXPECT_EQ(dialogs_.messages[0].text,
            QStringLiteral("To much errors in the captured sequence to build a log file.\r\nSolutions:\r\n"
                           "- try a shorter period of time\r\n"
                           "- check performance of this computer while data aquisition\r\n\r\n"
                           "In any case the data itself is recorded."));
}

TEST_F(ErrorLogTest, ARecordingWithoutItsTimeInTheNameGetsNoLog) {
  const QString unstamped = QStringLiteral("recording.txt");
  ErrorLogInput in = Input(unstamped);
  // Without the date and time in the name, no start time can be read; the result is Failed, with
  // no message and no lines in the log.
  in.count = Track(Counters(0, 10, 4000), 4000);
  EXPECT_EQ(Write(in), ErrorLogResult::Failed);
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_TRUE(CrLfLines(ErrorLogPath(dir_.path(), unstamped)).isEmpty());
}

// The logs of a recording made through the session: each stream's file has
// its own, named after it, and each names the addresses and the svID of its
// own stream's frames, whatever frame came last on the wire.
TEST_F(ErrorLogTest, EachStreamsLogDescribesItsOwnFrames) {
  for (const float frequency : {50.0f, 60.0f}) {
    SCOPED_TRACE(frequency);
    // Each frequency gets its own folder, so the second pass cannot find the first pass's files.
    QTemporaryDir dir;
    testing::Recording rec(dir.path(), 2, frequency, QStringLiteral("TXT"));
    std::vector<uint8_t> frames[2];
    for (int s = 0; s < 2; ++s) {
      svsim::StreamConfig config;
      config.svId = s == 0 ? "KelvoraMU0101" : "KelvoraMU0202";
      // The last source byte is 0x11 for stream 1 and 0x22 for stream 2, so the sender line of
      // each log ends in ":11" or ":22".
      config.source[5] = static_cast<uint8_t>(0x11 * (s + 1));
      frames[s] = svsim::FrameBuilder(config).Build(svsim::Sample{});
    }
    // Frames alternate between the streams block by block, so the frame left in rec.state.frame at
    // the end belongs to stream 2, yet each log has to describe its own stream.
    for (int block = 0; block < 3; ++block) {
      for (int s = 0; s < 2; ++s) {
        FillFrame(rec.state.frame, frames[s]);
        rec.Feed(s, kRecordBlockSize);
      }
    }
    // Stream 2's frame is the last one on the wire.
    rec.End();
    for (int s = 0; s < 2; ++s) {
      SCOPED_TRACE(s);
      // With two streams, the record files carry a "1_" or "2_" prefix, and each log is named
      // after its prefixed file.
      const QString file = (s == 0 ? QStringLiteral("1_") : QStringLiteral("2_")) + rec.RecordFileName;
      const QStringList lines = CrLfLines(ErrorLogPath(dir.path(), file));
      ASSERT_EQ(lines.size(), 15);
      EXPECT_EQ(lines[0], "Error log for file               : " + dir.path() + "/" + file);
      EXPECT_TRUE(lines[5].endsWith(s == 0 ? QStringLiteral(":11") : QStringLiteral(":22")))
          << lines[5].toStdString();
      EXPECT_EQ(lines[7], QStringLiteral("Station ID                       : ") +
                              (s == 0 ? QStringLiteral("KelvoraMU0101") : QStringLiteral("KelvoraMU0202")));
      // The filter string is empty here, so the line holds only the separators and the two svIDs.
      EXPECT_EQ(lines[8],
                QStringLiteral("Filter were set to               :  / KelvoraMU0101 / KelvoraMU0202"));
      EXPECT_EQ(lines[10], QStringLiteral("Count of received samples        : 12000"));
      EXPECT_EQ(lines[11], QStringLiteral("Count of lost samples            : 0"));
    }
  }
}

}  // namespace
}  // namespace kelvora::recorder
