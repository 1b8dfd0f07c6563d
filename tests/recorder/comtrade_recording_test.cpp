// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <limits>

#include "recorder/block_writer.h"
#include "recorder_test_support.h"
#include "shared/number_text.h"

namespace kelvora::recorder {
namespace {

using testing::CrLfLines;
using testing::Recording;

QString PointNumber(double value) { return shared::CommaToPoint(shared::GeneralNumber(value)); }
QString PointThreeDecimals(double value) {
  return shared::CommaToPoint(shared::FormatValue(value, QStringLiteral("0.000")));
}

class ComtradeRecording : public ::testing::Test {
 protected:
  QString ConfigPath(const Recording& rec, int stream) const {
    return rec.FilePath(stream).chopped(4) + QStringLiteral(".cfg");
  }
  QTemporaryDir dir_;
  testing::ScopedLocale german_{QLocale(QLocale::German)};
};

// Checks the data file of a stream and returns each channel's smallest and
// largest value as written.
void CheckDataFile(const Recording& rec, int stream, int samples, double microsecondsPerSample,
                   std::array<double, 8>& min, std::array<double, 8>& max) {
  min.fill(std::numeric_limits<double>::max());
  max.fill(std::numeric_limits<double>::lowest());
  const std::vector<QStringList> lines =
      testing::CheckComtrade1999(rec.ConfigPath(stream), rec.FilePath(stream), samples);
  ASSERT_EQ(static_cast<int>(lines.size()), samples);
  const std::vector<double> times = testing::ComtradeTimesUs(rec.ConfigPath(stream), lines);
  for (int n = 0; n < samples; ++n) {
    const QStringList& fields = lines[static_cast<size_t>(n)];
    // The sample's own time.
    ASSERT_NEAR(times[static_cast<size_t>(n)], n * microsecondsPerSample, 1e-6) << fields[1].toStdString();
    shared::SampleRow expected{};
    int32_t smpCnt = 0;
    rec.Recorded(stream, static_cast<uint64_t>(n), expected, smpCnt);
    for (size_t ch = 0; ch < 8; ++ch) {
      const double v = expected[ch];
      ASSERT_EQ(fields[static_cast<int>(ch) + 2], stream == 0 ? PointThreeDecimals(v) : PointNumber(v));
      const double written = fields[static_cast<int>(ch) + 2].toDouble();
      min[ch] = std::min(min[ch], written);
      max[ch] = std::max(max[ch], written);
    }
  }
}

// Channel lines have the 13 fields of the standard, with the unit of the
// values written and a range that holds every written value.
void CheckChannelLines(const QStringList& config, const QString& station, const std::array<QString, 8>& names,
                       const char* currentUnit, const char* voltageUnit, const std::array<double, 8>& min,
                       const std::array<double, 8>& max) {
  static const char* const channels[8] = {"Current1", "Current2", "Current3", "CurrentN",
                                          "Voltage1", "Voltage2", "Voltage3", "VoltageN"};
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    const QStringList f = config[n + 1].split(QLatin1Char(','));
    ASSERT_EQ(f.size(), 13) << config[n + 1].toStdString();
    EXPECT_EQ(f[0], QString::number(n));
    EXPECT_EQ(f[1], station + QLatin1Char(':') + names[static_cast<size_t>(n - 1)]);
    EXPECT_EQ(f[2], QStringLiteral("Ar"));
    EXPECT_EQ(f[3], QString::fromLatin1(channels[n - 1]));
    EXPECT_EQ(f[4], QString::fromLatin1(n <= 4 ? currentUnit : voltageUnit));
    EXPECT_EQ(f.mid(5, 3), (QStringList{"1", "0", "0"}));
    EXPECT_EQ(f[8].toDouble(), min[static_cast<size_t>(n - 1)]);
    EXPECT_EQ(f[9].toDouble(), max[static_cast<size_t>(n - 1)]);
    EXPECT_EQ(f.mid(10), (QStringList{"1", "1", "P"}));
  }
}

TEST_F(ComtradeRecording, OneStreamAt50HzThreeBlocksAndAPart) {
  Recording rec(dir_.path(), 1, 50.0f, QStringLiteral("COMTRADE"));
  rec.Feed(0, 3 * kRecordBlockSize + 10);
  rec.End();
  EXPECT_FALSE(rec.ending.fault);

  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files, QDir::Name),
            (QStringList{"SV record 21.06.2012 10-11-12.cfg", "SV record 21.06.2012 10-11-12.dat"}));
  std::array<double, 8> min{}, max{};
  CheckDataFile(rec, 0, 3 * kRecordBlockSize + 10, 250.0, min, max);
  // One time stamp per sample spacing: 0, 1, 2, 3, 4 times 250 us.
  EXPECT_TRUE(CrLfLines(rec.FilePath(0))[0].startsWith(QStringLiteral("1,0,")));
  EXPECT_TRUE(CrLfLines(rec.FilePath(0))[4].startsWith(QStringLiteral("5,4,")));

  const QStringList config = CrLfLines(ConfigPath(rec, 0));
  ASSERT_EQ(config.size(), 17);
  EXPECT_EQ(config[0], QStringLiteral("KelvoraMU0101,Kelvora 2.3.5,1999"));
  CheckChannelLines(config, QStringLiteral("KelvoraMU0101"), rec.settings.DataName, "A", "kV", min, max);
  EXPECT_EQ(config.mid(10), (QStringList{"50", "1", "4000,12010", "21/06/2012,10:11:12.000000",
                                         "21/06/2012,10:11:12.000000", "ASCII", "250"}));
}

// Two streams at 60 Hz: each stream's configuration gets its own sample count
// and svID; stream 1 in the Setup units, stream 2 in A and kV. A time
// stamp is a sample spacing of 208.333333333333 us.
TEST_F(ComtradeRecording, TwoStreamsAt60HzEachCompleteTheirOwnConfiguration) {
  Recording rec(dir_.path(), 2, 60.0f, QStringLiteral("COMTRADE"));
  rec.scaling.CurrentFactor = 1000.0f;
  rec.scaling.VoltageFactor = 1000.0f;
  for (int block = 0; block < 3; ++block) {
    rec.Feed(0, kRecordBlockSize);
    if (block < 2) rec.Feed(1, kRecordBlockSize);
  }
  rec.Feed(1, 1);
  rec.End();

  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files, QDir::Name),
            (QStringList{"1_SV record 21.06.2012 10-11-12.cfg", "1_SV record 21.06.2012 10-11-12.dat",
                         "2_SV record 21.06.2012 10-11-12.cfg", "2_SV record 21.06.2012 10-11-12.dat"}));
  const struct {
    int samples;
    QString station;
    const char* current;
    const char* voltage;
  } streams[2] = {{3 * kRecordBlockSize, QStringLiteral("KelvoraMU0101"), "mA", "V"},
                  {2 * kRecordBlockSize + 1, QStringLiteral("KelvoraMU0202"), "A", "kV"}};
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    std::array<double, 8> min{}, max{};
    CheckDataFile(rec, s, streams[s].samples, 1e6 / 4800.0, min, max);
    const QStringList config = CrLfLines(ConfigPath(rec, s));
    ASSERT_EQ(config.size(), 17);
    EXPECT_EQ(config[0], streams[s].station + QStringLiteral(",Kelvora 2.3.5,1999"));
    CheckChannelLines(config, streams[s].station, rec.settings.DataName, streams[s].current,
                      streams[s].voltage, min, max);
    EXPECT_EQ(config[10], QStringLiteral("60"));
    EXPECT_EQ(config[12], QStringLiteral("4800,") + QString::number(streams[s].samples));
  }
  // 4800 samples a second: sample 4801 lies one second after the first.
  EXPECT_TRUE(CrLfLines(rec.FilePath(0))[4800].startsWith(QStringLiteral("4801,4800,")));
  EXPECT_EQ(CrLfLines(ConfigPath(rec, 0)).value(16), QStringLiteral("208.333333333333"));
}

// With the second ID shown the slots hold the Setup boxes the other way
// round; each configuration names the stream whose values it describes.
TEST_F(ComtradeRecording, EachHeadNamesTheStreamItsSlotHolds) {
  Recording rec(dir_.path(), 2, 50.0f, QStringLiteral("COMTRADE"), false);
  std::swap(rec.state.streams[0].FilterContentString, rec.state.streams[1].FilterContentString);
  ASSERT_TRUE(rec.Start(testing::RecordingStart()).isEmpty());
  rec.Feed(0, kRecordBlockSize);
  rec.Feed(1, kRecordBlockSize);
  rec.End();
  EXPECT_EQ(CrLfLines(ConfigPath(rec, 0)).value(0), QStringLiteral("KelvoraMU0202,Kelvora 2.3.5,1999"));
  EXPECT_EQ(CrLfLines(ConfigPath(rec, 1)).value(0), QStringLiteral("KelvoraMU0101,Kelvora 2.3.5,1999"));
}

// An svID or a channel name with a comma, CR or LF cannot start another
// field or line of the configuration.
TEST_F(ComtradeRecording, NamesCannotBreakAConfigurationLine) {
  Recording rec(dir_.path(), 1, 50.0f, QStringLiteral("COMTRADE"), false);
  rec.state.streams[0].FilterContentString = "MU,01\r\nX";
  rec.settings.DataName[2] = QStringLiteral("Phase, C");
  ASSERT_EQ(rec.Start(testing::RecordingStart()), QString());
  rec.Feed(0, 100);
  rec.End();
  const QStringList config = CrLfLines(ConfigPath(rec, 0));
  testing::CheckComtrade1999(ConfigPath(rec, 0), rec.FilePath(0), 100);
  EXPECT_EQ(config.value(0), QStringLiteral("MU_01__X,Kelvora 2.3.5,1999"));
  EXPECT_EQ(config.value(4).section(QLatin1Char(','), 1, 1), QStringLiteral("MU_01__X:Phase_ C"));
}

// From RUN on the configuration is complete (with no sample yet), so a
// recording cut off by a crash still has a readable one; the end rewrites
// it with the count and ranges.
TEST_F(ComtradeRecording, TheConfigurationIsCompleteFromTheStart) {
  Recording rec(dir_.path(), 1, 50.0f, QStringLiteral("COMTRADE"));
  testing::CheckComtrade1999(rec.ConfigPath(0), rec.FilePath(0), 0);
  rec.Feed(0, kRecordBlockSize);
  EXPECT_EQ(rec.controls.calls, std::vector<std::string>{"show button"});
  rec.End();
  testing::CheckComtrade1999(rec.ConfigPath(0), rec.FilePath(0), kRecordBlockSize);
}

}  // namespace
}  // namespace kelvora::recorder
