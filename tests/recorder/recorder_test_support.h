// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers shared by the recorder's file tests: reading files back, and the
// independent worksheet reader (SheetJS under node).

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture/acquisition_state.h"
#include "recorder/block_writer.h"
#include "recorder/recording_session.h"
#include "scripted_dialogs.h"
#include "shared/dialogs.h"
#include "shared/qstring_printer.h"
#include "shared/sample_rate.h"
#include "svsim/frame_builder.h"

namespace kelvora::recorder::testing {

inline QByteArray ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Lines of a CR LF text file, without their line ends; a last line without
// CR LF is returned too, so that a half line shows up in a test.
inline QStringList CrLfLines(const QString& path) {
  const QByteArray all = ReadAll(path);
  QStringList lines = QString::fromLatin1(all).split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

inline QByteArray FromHex(const char* hex) { return QByteArray::fromHex(QByteArray(hex)); }

// Why the worksheet reader cannot run, or nothing when it can.
inline std::optional<QString> SheetReaderMissing() {
  if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
    return QStringLiteral("node is not installed");
  if (!QFile::exists(QStringLiteral(KELVORA_SOURCE_DIR "/tests/fixtures/node_modules/xlsx/package.json")))
    return QStringLiteral("SheetJS is not installed (run scripts/install-deps.sh)");
  return std::nullopt;
}

// The first worksheet's rows as SheetJS reads them; an empty array when the
// reader failed (its message goes to stderr).
inline QJsonArray ReadSheetRows(const QString& path) {
  QString quoted = path;
  quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
  const std::string command =
      "node '" KELVORA_SOURCE_DIR "/tests/fixtures/read_xls.js' '" + quoted.toStdString() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  QByteArray out;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, static_cast<qsizetype>(n));
  if (::pclose(pipe) != 0) return {};
  return QJsonDocument::fromJson(out).object().value(QStringLiteral("rows")).toArray();
}

// Records every message and shell call and answers them; the shell opens
// whatever it is given unless a test says otherwise. No recorder path ends
// the program, so an ending is a failure.
// The scripted Dialogs double; nothing a recorder does may end the program.
class RecordingDialogs : public kelvora::testing::ScriptedDialogs {
 public:
  RecordingDialogs() {
    onEndProgram = [] { ADD_FAILURE() << "the program would have ended"; };
  }
};

// The Recorder tab as the block writer sees it: records the calls in order.
class RecordingControlsLog : public RecordingControls {
 public:
  std::vector<std::string> calls;
  std::vector<FileFault> faults;
  // Runs where the tab would end the recording.
  std::function<void()> onEnd;

  void ShowRunStopButton() override { calls.push_back("show button"); }
  void EndAtLastRow() override {
    calls.push_back("end at last row");
    if (onEnd) onEnd();
  }
  void EndAfterWriteError(const FileFault& fault) override {
    calls.push_back("end after write error");
    faults.push_back(fault);
    if (onEnd) onEnd();
  }
  void EndWithMessage(const QString& message) override {
    calls.push_back("end with message");
    messages.push_back(message);
    if (onEnd) onEnd();
  }
  std::vector<QString> messages;
};

// Hands row `row` of stream k's block to `sink` as entry `index` of its
// record block, the way the frame handler hands a decoded sample.
inline void StoreRow(capture::SampleSink& sink, const capture::AcquisitionState& state, int k, int16_t index,
                     int32_t row) {
  const capture::StreamSlot& slot = state.streams[static_cast<size_t>(k)];
  const shared::FrameBuffer& f = state.frame;
  const auto at = static_cast<size_t>(row);
  sink.StoreSample({k,
                    index,
                    slot.SampleCounters[at],
                    f.CaptureTimeUs,
                    slot.Signals[at],
                    {f.RxBytes.data() + 1, static_cast<size_t>(std::max(f.RxFilled, 0))}});
}

// The time every Recording starts at unless a test says otherwise:
// "SV record 21.06.2012 10-11-12".
inline QDateTime RecordingStart() { return QDateTime(QDate(2012, 6, 21), QTime(10, 11, 12)); }

// A recording driven the way the frame handler and the Recorder tab drive
// it: every sample goes through the stream's block row into the record
// buffer, every 4000th sample the block is written, and an end that the
// writer asks for ends it as the tab does.
class Recording {
 public:
  Recording(const QString& dataPath, int16_t streamCount, float frequency, const QString& format,
            bool begin = true)
      : session(settings, scaling, RecordFileName, controls, QStringLiteral("Kelvora 2.3.5")),
        writer(session.Writer()),
        buffers(session.Buffers()) {
    settings.DataPath = dataPath;
    settings.Frequency = frequency;
    settings.FileFormat = format;
    settings.FilterContentString = {QStringLiteral("KelvoraMU0101"), QStringLiteral("KelvoraMU0202")};
    // The slots follow the Setup boxes, as they do with the first ID shown.
    state.streams[0].FilterContentString = "KelvoraMU0101";
    state.streams[1].FilterContentString = "KelvoraMU0202";
    state.StreamCount = streamCount;
    state.SamplesPerBlock = 400;
    state.ResizeBlocks(state.SamplesPerBlock);
    for (int s = 0; s < 2; ++s) {
      svsim::PhaseSet set;
      set.frequency = frequency;
      set.currentRms = {100.0 + s, 101, 102, 0.5};
      sources.emplace_back(set);
    }
    controls.onEnd = [this] { End(); };
    if (begin) refusal = Start(RecordingStart());
  }

  // RUN: a new name stamped from `when`, its files made. The refusal
  // message, empty when the recording began.
  QString Start(const QDateTime& when) {
    RecordingStreams streams;
    streams.count = state.StreamCount == 2 ? 2 : 1;
    for (size_t k = 0; k < streams.ids.size(); ++k) streams.ids[k] = state.streams[k].FilterContentString;
    const QString message = session.Begin(when, streams);
    state.streams[0].BlockRow = state.streams[1].BlockRow = 0;
    state.modes.RecordingMode = message.isEmpty();
    return message;
  }

  // The end the tab makes of every recording.
  RecordingSession::Ending End() {
    state.modes.RecordingMode = false;
    ending = session.End(dialogs, RecordingStart().addSecs(5));
    return ending;
  }

  // The values the decoder gives for sample n of a stream, in A and kV;
  // the session records stream 1 in the Setup units.
  void Decode(int stream, uint64_t n, shared::SampleRow& row, int32_t& smpCnt) const {
    const svsim::Sample sample = sources[static_cast<size_t>(stream)].SampleAt(n);
    for (int ch = 0; ch < 8; ++ch) {
      const double raw = sample.raw[static_cast<size_t>(ch)];
      row[static_cast<size_t>(ch)] = ch < 4 ? raw / 1000.0 : raw / 100000.0;
    }
    smpCnt = sample.smpCnt;
  }

  // The values the file keeps of sample n: stream 1 in the Setup units
  // (value times factor), stream 2 in A and kV.
  void Recorded(int stream, uint64_t n, shared::SampleRow& row, int32_t& smpCnt) const {
    Decode(stream, n, row, smpCnt);
    if (stream != 0) return;
    const double currentFactor = scaling.CurrentFactor;
    const double voltageFactor = scaling.VoltageFactor;
    for (size_t ch = 0; ch < row.size(); ++ch) row[ch] *= ch < 4 ? currentFactor : voltageFactor;
  }

  // Feeds `count` further samples of the stream (0 or 1).
  void Feed(int stream, uint64_t count) {
    capture::StreamSlot& slot = state.streams[static_cast<size_t>(stream)];
    int32_t& row = slot.BlockRow;
    int16_t& index = slot.RecIndex;
    for (uint64_t k = 0; k < count; ++k) {
      if (!state.modes.RecordingMode) return;
      const uint64_t n = produced[static_cast<size_t>(stream)]++;
      if (startUs != 0)
        state.frame.CaptureTimeUs = startUs + std::llround(static_cast<double>(n) * 1e6 /
                                                           shared::SamplesPerSecond(settings.Frequency));
      const auto at = static_cast<size_t>(row);
      int32_t smpCnt = 0;
      Decode(stream, n, slot.Signals[at], smpCnt);
      slot.SampleCounters[at] = smpCnt;
      ++row;
      StoreRow(session, state, stream, index, row - 1);
      ++index;
      if (row == state.SamplesPerBlock) row = 0;
      if (index == kRecordBlockSize) {
        index = 0;
        session.BlockFull(stream);
        // The tab hears of each block once it is written; a test that
        // holds the writer back looks at the outcomes itself.
        if (settle) session.Settle();
      }
    }
  }

  // The name a stream's file has, from the streams set up, also for a
  // recording not begun.
  QString StreamFile(int stream) const { return StreamFileName(stream, state.StreamCount, RecordFileName); }
  QString FilePath(int stream) const { return settings.DataPath + QLatin1Char('/') + StreamFile(stream); }
  QString ConfigPath(int stream) const { return FilePath(stream).chopped(4) + QStringLiteral(".cfg"); }
  QString LogPath(int stream) const {
    return settings.DataPath + QStringLiteral("/Errorlog ") + StreamFile(stream);
  }

  capture::AcquisitionState state;
  shared::IniSettings settings;
  shared::MeasurementScaling scaling;
  QString RecordFileName;
  RecordingControlsLog controls;
  RecordingDialogs dialogs;
  RecordingSession session;
  BlockWriter& writer;
  RecordBuffers& buffers;
  std::vector<svsim::ThreePhaseSource> sources;
  uint64_t produced[2] = {0, 0};
  // Where set, each sample is stamped as taken at its place among those
  // produced, from this time on: a test that moves `produced` on makes an
  // outage of that length. Else the samples carry no stamp.
  int64_t startUs = 0;
  QString refusal;
  RecordingSession::Ending ending;
  // Feed waits for each block's write and tells its outcome.
  bool settle = true;
};

// The time multiplier of a COMTRADE configuration (its last line), 0 when
// there is none.
inline double ComtradeTimeMultiplier(const QStringList& cfg) {
  return cfg.isEmpty() ? 0.0 : cfg.last().toDouble();
}

// A COMTRADE 1999 reader's view of the data lines' time, as the standard
// defines it: a time stamp counts microseconds times the configuration's
// time multiplier. Microseconds after the first sample, one per line.
inline std::vector<double> ComtradeTimesUs(const QString& cfgPath, const std::vector<QStringList>& lines) {
  const double multiplier = ComtradeTimeMultiplier(CrLfLines(cfgPath));
  std::vector<double> times;
  for (const QStringList& fields : lines) times.push_back(fields.value(1).toDouble() * multiplier);
  return times;
}

// What the 1999 COMTRADE standard asks of an ASCII configuration and data
// file pair, checked line by line: the configuration's 17 lines with their
// field counts (station, channel counts, 8 analog channel lines of 13
// fields, frequency, one rate or none, "rate,endsamp", two time stamps, "ASCII",
// the time multiplier), the data file's lines of sample number, time stamp
// and 8 values, the samples numbered 1..N without gaps, integer time stamps
// that rise, and endsamp equal to the last sample number. The sample number
// and the time stamp are integers of at most ten digits (up to 9999999999).
// With a steady rate a reader may place the samples by their number or by
// their stamp: both must give the same time. `expected` is the number of
// samples the pair must hold. The data lines are returned split.
inline std::vector<QStringList> CheckComtrade1999(const QString& cfgPath, const QString& datPath,
                                                  int64_t expected) {
  std::vector<QStringList> data;
  const QStringList cfg = CrLfLines(cfgPath);
  EXPECT_EQ(cfg.size(), 17) << cfgPath.toStdString();
  if (cfg.size() != 17) return data;
  static const int kFields[17] = {3, 3, 13, 13, 13, 13, 13, 13, 13, 13, 1, 1, 2, 2, 2, 1, 1};
  for (int i = 0; i < 17; ++i)
    EXPECT_EQ(cfg[i].split(QLatin1Char(',')).size(), kFields[i])
        << "cfg line " << i + 1 << ": " << cfg[i].toStdString();
  EXPECT_EQ(cfg[0].section(QLatin1Char(','), 2), QStringLiteral("1999"));
  EXPECT_EQ(cfg[1], QStringLiteral("8,8A,0D"));
  // One steady rate, or none (0 and "0,endsamp") where the time stamps
  // place the samples.
  const bool steady = cfg[11] == QStringLiteral("1");
  EXPECT_TRUE(steady || cfg[11] == QStringLiteral("0")) << cfg[11].toStdString();
  EXPECT_EQ(cfg[15], QStringLiteral("ASCII"));
  bool ok = false;
  const double multiplier = cfg[16].toDouble(&ok);
  EXPECT_TRUE(ok && multiplier > 0) << cfg[16].toStdString();
  const QStringList rate = cfg[12].split(QLatin1Char(','));
  if (steady)
    EXPECT_GT(rate.value(0).toDouble(), 0.0);
  else
    EXPECT_EQ(rate.value(0), QStringLiteral("0"));
  EXPECT_EQ(rate.value(1), QString::number(expected)) << "endsamp";
  for (int line : {13, 14})
    EXPECT_TRUE(QDateTime::fromString(cfg[line].left(19), QStringLiteral("dd/MM/yyyy,hh:mm:ss")).isValid())
        << cfg[line].toStdString();

  const QStringList lines = CrLfLines(datPath);
  EXPECT_EQ(lines.size(), expected) << datPath.toStdString();
  qlonglong lastStamp = -1;
  for (int i = 0; i < lines.size(); ++i) {
    QStringList fields = lines[i].split(QLatin1Char(','));
    if (fields.size() != 10) {
      ADD_FAILURE() << "data line " << i + 1 << ": " << lines[i].toStdString();
      break;
    }
    if (fields[0] != QString::number(i + 1)) {
      ADD_FAILURE() << "sample number " << fields[0].toStdString() << " on line " << i + 1;
      break;
    }
    // Digits only: no sign, no point, no exponent.
    static const QRegularExpression kTenDigits(QStringLiteral("^[0-9]{1,10}$"));
    if (!kTenDigits.match(fields[0]).hasMatch() || !kTenDigits.match(fields[1]).hasMatch()) {
      ADD_FAILURE() << "sample number or time stamp beyond ten digits on line " << i + 1 << ": "
                    << lines[i].left(40).toStdString();
      break;
    }
    const qlonglong stamp = fields[1].toLongLong();
    if (stamp <= lastStamp) {
      ADD_FAILURE() << "time stamp " << fields[1].toStdString() << " on line " << i + 1;
      break;
    }
    if (steady) {
      // Within a thousandth of a microsecond over a recording of days.
      const double byRate = i * 1e6 / rate.value(0).toDouble();
      const double byStamp = static_cast<double>(stamp) * multiplier;
      if (std::abs(byStamp - byRate) > 1e-3 + 1e-12 * byRate) {
        ADD_FAILURE() << "time stamp " << stamp << " x " << multiplier << " us on line " << i + 1
                      << " is not the sample's time by the rate, " << byRate << " us";
        break;
      }
    }
    lastStamp = stamp;
    data.push_back(std::move(fields));
  }
  return data;
}

// Sets the default locale for one test and puts the old one back.
class ScopedLocale {
 public:
  explicit ScopedLocale(const QLocale& locale) { QLocale::setDefault(locale); }
  ~ScopedLocale() { QLocale::setDefault(old_); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  QLocale old_;
};

// Makes every file of this process behave as on a disk that is full once the
// file reaches `bytes`: writes past that size fail (EFBIG) after writing
// what fits. Restores the old limit when it goes out of scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

}  // namespace kelvora::recorder::testing
