// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers shared by the recorder's file tests: reading files back, and the
// independent worksheet reader (SheetJS under node).

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "recorder/block_writer.h"
#include "shared/dialogs.h"
#include "shared/qstring_printer.h"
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
class RecordingDialogs : public shared::Dialogs {
 public:
  struct Message {
    QString title;
    QString text;
    shared::MessageIcon icon;
  };
  std::vector<Message> messages;
  std::vector<QString> opened;
  bool shellSucceeds = true;

  shared::MessageAnswer ShowMessage(const QString& title, const QString& text, shared::MessageIcon icon,
                                    shared::MessageButtons) override {
    messages.push_back({title, text, icon});
    return shared::MessageAnswer::Ok;
  }
  QString PickFolder(const QString&, const QString&) override { return {}; }
  bool OpenWithShell(const QString& target) override {
    opened.push_back(target);
    return shellSucceeds;
  }
  void EndProgram() override { ADD_FAILURE() << "the program would have ended"; }
};

// The Recorder tab as the block writer sees it: records the calls in order.
class RecordingControlsLog : public RecordingControls {
 public:
  std::vector<std::string> calls;
  // Runs where the tab would run its STOP steps.
  std::function<void()> onSwitchOff;

  void ShowRunStopButton() override { calls.push_back("show button"); }
  void SwitchRunStopOff() override {
    calls.push_back("button off");
    if (onSwitchOff) onSwitchOff();
  }
  void EnableRunStopButton() override { calls.push_back("enable button"); }
  void StopCapture() override { calls.push_back("stop capture"); }
  void DisableWatchdog() override { calls.push_back("disable watchdog"); }
};

// A recording driven the way the frame handler drives it: every sample goes
// through the stream's block row into the record buffer, and every 4000th
// sample the block is written.
class Recording {
 public:
  Recording(const QString& dataPath, int16_t streamCount, float frequency, const QString& format)
      : writer(buffers, state, settings, scaling, RecordFileName, controls, dialogs,
               QStringLiteral("Kelvora 2.3.5")) {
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
    Start(QStringLiteral("SV record 21.06.2012 10-11-12"));
  }

  // RUN: a new name with the format's extension and a new recording.
  void Start(const QString& stamped) {
    const QString extension = settings.FileFormat == QLatin1String("EXCEL")      ? QStringLiteral(".xls")
                              : settings.FileFormat == QLatin1String("COMTRADE") ? QStringLiteral(".dat")
                                                                                 : QStringLiteral(".txt");
    RecordFileName = stamped + extension;
    state.RecIndex1 = state.RecIndex2 = 0;
    state.BlockRow1 = state.BlockRow2 = 0;
    state.modes.LookingForRecording = true;
    writer.BeginRecording();
  }

  // The values the decoder gives for sample n of a stream: stream 1 scaled
  // to the Setup units, stream 2 in A and kV.
  void Decode(int stream, uint64_t n, shared::SampleRow& row, int32_t& smpCnt) const {
    const svsim::Sample sample = sources[static_cast<size_t>(stream)].SampleAt(n);
    const double currentFactor = stream == 0 ? scaling.CurrentFactor : 1.0;
    const double voltageFactor = stream == 0 ? scaling.VoltageFactor : 1.0;
    for (int ch = 0; ch < 8; ++ch) {
      const double raw = sample.raw[static_cast<size_t>(ch)];
      row[static_cast<size_t>(ch)] = ch < 4 ? raw / 1000.0 * currentFactor : raw / 100000.0 * voltageFactor;
    }
    smpCnt = sample.smpCnt;
  }

  // Feeds `count` further samples of the stream (0 or 1).
  void Feed(int stream, uint64_t count) {
    const bool first = stream == 0;
    int32_t& row = first ? state.BlockRow1 : state.BlockRow2;
    int16_t& index = first ? state.RecIndex1 : state.RecIndex2;
    std::vector<shared::SampleRow>& block = first ? state.Signals : state.Signals2;
    for (uint64_t k = 0; k < count; ++k) {
      if (!state.modes.LookingForRecording) return;
      const uint64_t n = produced[static_cast<size_t>(stream)]++;
      const auto at = static_cast<size_t>(row);
      int32_t smpCnt = 0;
      Decode(stream, n, block[at], smpCnt);
      if (first)
        state.SampleCounters[at] = smpCnt;
      else
        state.SampleCounters2[at] = static_cast<int16_t>(smpCnt);
      ++row;
      if (first)
        StoreRecordSample(buffers, state, index, row - 1);
      else
        StoreRecordSample2(buffers, state, index, row - 1);
      ++index;
      if (index == kRecordBlockSize) {
        index = 0;
        row = 0;
        writer.WriteRecordBlock(first ? kWriteStream1 : kWriteStream2);
      } else if (row == state.SamplesPerBlock) {
        row = 0;
      }
    }
  }

  QString FilePath(int stream) const {
    return settings.DataPath + QLatin1Char('/') + writer.StreamFile(stream);
  }

  shared::AcquisitionState state;
  shared::IniSettings settings;
  shared::MeasurementScaling scaling;
  QString RecordFileName;
  RecordBuffers buffers;
  RecordingControlsLog controls;
  RecordingDialogs dialogs;
  BlockWriter writer;
  std::vector<svsim::ThreePhaseSource> sources;
  uint64_t produced[2] = {0, 0};
};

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
