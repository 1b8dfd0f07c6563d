// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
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
void CheckDataFile(const Recording& rec, int stream, int samples, double millisecondsPerSample,
                   std::array<double, 8>& min, std::array<double, 8>& max) {
  min.fill(std::numeric_limits<double>::max());
  max.fill(std::numeric_limits<double>::lowest());
  const QStringList lines = CrLfLines(rec.FilePath(stream));
  ASSERT_EQ(lines.size(), samples);
  for (int n = 0; n < samples; ++n) {
    const QStringList fields = lines[n].split(QLatin1Char(','));
    ASSERT_EQ(fields.size(), 10) << lines[n].toStdString();
    ASSERT_EQ(fields[0], QString::number(n));
    ASSERT_EQ(fields[1], PointNumber(n * millisecondsPerSample));
    shared::SampleRow expected{};
    int32_t smpCnt = 0;
    rec.Decode(stream, static_cast<uint64_t>(n), expected, smpCnt);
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

TEST_F(ComtradeRecording, OneStreamAt50HzThreeBlocks) {
  Recording rec(dir_.path(), 1, 50.0f, QStringLiteral("COMTRADE"));
  rec.Feed(0, 3 * kRecordBlockSize + 10);
  ASSERT_TRUE(rec.writer.FinishComtradeConfig());

  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files, QDir::Name),
            (QStringList{"SV record 21.06.2012 10-11-12.cfg", "SV record 21.06.2012 10-11-12.dat"}));
  std::array<double, 8> min{}, max{};
  CheckDataFile(rec, 0, 3 * kRecordBlockSize, 0.25, min, max);
  // Time stamps run 0, 0.25, 0.5, 0.75, 1.
  EXPECT_TRUE(CrLfLines(rec.FilePath(0))[4].startsWith(QStringLiteral("4,1,")));
  EXPECT_TRUE(CrLfLines(rec.FilePath(0))[2].startsWith(QStringLiteral("2,0.5,")));

  const QStringList config = CrLfLines(ConfigPath(rec, 0));
  ASSERT_EQ(config.size(), 17);
  EXPECT_EQ(config[0], QStringLiteral("KelvoraMU0101,Kelvora 2.3.5,1999"));
  EXPECT_EQ(config[1], QStringLiteral("8,8A,0D"));
  CheckChannelLines(config, QStringLiteral("KelvoraMU0101"), rec.settings.DataName, "A", "kV", min, max);
  EXPECT_EQ(config.mid(10), (QStringList{"50", "1", "4000,12000", "21/06/2012,10:11:12.000000",
                                         "21/06/2012,10:11:12.000000", "ASCII", "1000"}));
  EXPECT_TRUE(testing::ReadAll(ConfigPath(rec, 0)).endsWith("1000\r\n"));
}

// Two streams at 60 Hz: each stream's configuration gets its own sample count
// and svID; stream 1 in the Setup units, stream 2 in A and kV.
TEST_F(ComtradeRecording, TwoStreamsAt60HzEachCompleteTheirOwnConfiguration) {
  Recording rec(dir_.path(), 2, 60.0f, QStringLiteral("COMTRADE"));
  rec.scaling.CurrentFactor = 1000.0f;
  rec.scaling.VoltageFactor = 1000.0f;
  for (int block = 0; block < 3; ++block) {
    rec.Feed(0, kRecordBlockSize);
    if (block < 2) rec.Feed(1, kRecordBlockSize);
  }
  ASSERT_TRUE(rec.writer.FinishComtradeConfig());

  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files, QDir::Name),
            (QStringList{"1_SV record 21.06.2012 10-11-12.cfg", "1_SV record 21.06.2012 10-11-12.dat",
                         "2_SV record 21.06.2012 10-11-12.cfg", "2_SV record 21.06.2012 10-11-12.dat"}));
  const struct {
    int samples;
    QString station;
    const char* current;
    const char* voltage;
  } streams[2] = {{3 * kRecordBlockSize, QStringLiteral("KelvoraMU0101"), "mA", "V"},
                  {2 * kRecordBlockSize, QStringLiteral("KelvoraMU0202"), "A", "kV"}};
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    std::array<double, 8> min{}, max{};
    CheckDataFile(rec, s, streams[s].samples, 1000.0 / 4800.0, min, max);
    const QStringList config = CrLfLines(ConfigPath(rec, s));
    ASSERT_EQ(config.size(), 17);
    EXPECT_EQ(config[0], streams[s].station + QStringLiteral(",Kelvora 2.3.5,1999"));
    CheckChannelLines(config, streams[s].station, rec.settings.DataName, streams[s].current,
                      streams[s].voltage, min, max);
    EXPECT_EQ(config[10], QStringLiteral("60"));
    EXPECT_EQ(config[12], QStringLiteral("4800,") + QString::number(streams[s].samples));
    EXPECT_EQ(config[13], QStringLiteral("21/06/2012,10:11:12.000000"));
  }
}

// With the second ID shown the slots hold the Setup boxes the other way
// round; each configuration names the stream whose values it describes.
TEST_F(ComtradeRecording, EachHeadNamesTheStreamItsSlotHolds) {
  Recording rec(dir_.path(), 2, 50.0f, QStringLiteral("COMTRADE"));
  std::swap(rec.state.streams[0].FilterContentString, rec.state.streams[1].FilterContentString);
  rec.Feed(0, kRecordBlockSize);
  rec.Feed(1, kRecordBlockSize);
  EXPECT_EQ(CrLfLines(ConfigPath(rec, 0)).value(0), QStringLiteral("KelvoraMU0202,Kelvora 2.3.5,1999"));
  EXPECT_EQ(CrLfLines(ConfigPath(rec, 1)).value(0), QStringLiteral("KelvoraMU0101,Kelvora 2.3.5,1999"));
}

// Before the first block STOP still completes the configuration: its five
// closing lines with 0 samples, and no data file.
TEST_F(ComtradeRecording, StoppedBeforeTheFirstBlock) {
  Recording rec(dir_.path(), 1, 50.0f, QStringLiteral("COMTRADE"));
  rec.Feed(0, 100);
  ASSERT_TRUE(rec.writer.FinishComtradeConfig());
  EXPECT_FALSE(QFile::exists(rec.FilePath(0)));
  EXPECT_EQ(CrLfLines(ConfigPath(rec, 0)), (QStringList{"4000,0", "21/06/2012,10:11:12.000000",
                                                        "21/06/2012,10:11:12.000000", "ASCII", "1000"}));
}

TEST_F(ComtradeRecording, ThePlaceholderNameFinishesNothing) {
  Recording rec(dir_.path(), 1, 50.0f, QStringLiteral("COMTRADE"));
  rec.RecordFileName = QStringLiteral("SV record dd.mm.yyyy hh-MM-ss.dat (after 'RUN')");
  EXPECT_FALSE(rec.writer.FinishComtradeConfig());
  EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files).isEmpty());
}

// The head is there from the first block on, so a recording cut off before
// STOP still has a usable configuration head.
TEST_F(ComtradeRecording, TheHeadIsWrittenWithTheFirstBlock) {
  Recording rec(dir_.path(), 1, 50.0f, QStringLiteral("COMTRADE"));
  rec.Feed(0, kRecordBlockSize);
  const QStringList config = CrLfLines(ConfigPath(rec, 0));
  ASSERT_EQ(config.size(), 12);
  EXPECT_EQ(config[11], QStringLiteral("1"));
  EXPECT_EQ(rec.controls.calls, std::vector<std::string>{"show button"});
}

}  // namespace
}  // namespace kelvora::recorder
