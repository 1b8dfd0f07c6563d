// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder's file work: the block writer runs on the writer thread once
// a second per stream and must stay well below a second's frames (target: a
// text block of 4000 lines in under 5 ms), while the frame path only hands
// the block over; the error log reads a
// whole recording after STOP (target: one hour, 14.4 million lines, in under
// 10 s). Files go to a temporary folder.

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <vector>

#include "recorder/block_writer.h"
#include "recorder/error_log.h"
#include "recorder/record_files.h"
#include "recorder/record_number.h"
#include "recorder/recording_session.h"
#include "recorder/stream_writer.h"
#include "recorder/worksheet_writer.h"
#include "svsim/frame_builder.h"

namespace {

using namespace kelvora;
using recorder::kRecordBlockSize;

class NoControls : public recorder::RecordingControls {
 public:
  void ShowRunStopButton() override {}
  void EndAtLastRow() override {}
  void EndAfterWriteError(const recorder::FileFault&) override {}
  void EndWithMessage(const QString&) override {}
};

class NoDialogs : public shared::Dialogs {
 public:
  shared::MessageAnswer ShowMessage(const QString&, const QString&, shared::MessageIcon,
                                    shared::MessageButtons) override {
    return shared::MessageAnswer::Ok;
  }
  QString PickFolder(const QString&, const QString&) override { return {}; }
  bool OpenWithShell(const QString&) override { return true; }
  void EndProgram() override {}
};

// A writer over buffers holding one second of a three-phase stream in the
// units stream 1 is recorded in (the Setup units applied to A and kV).
struct Recorder {
  Recorder(const QString& format, float currentFactor, float voltageFactor,
           const QString& extension = QStringLiteral(".txt"))
      : writer(buffers, settings, scaling, name, controls, QStringLiteral("Kelvora 2.3.5")) {
    name = QStringLiteral("SV record 21.06.2012 10-11-12") + extension;
    settings.DataPath = folder.path();
    settings.FileFormat = format;
    settings.FilterContentString = {QStringLiteral("KelvoraMU0101"), QString()};
    scaling.CurrentFactor = currentFactor;
    scaling.VoltageFactor = voltageFactor;
    const svsim::ThreePhaseSource source{svsim::PhaseSet{}};
    for (int i = 0; i < kRecordBlockSize; ++i) {
      const svsim::Sample s = source.SampleAt(static_cast<uint64_t>(i));
      buffers[0].RecSmpCnt[static_cast<size_t>(i)] = s.smpCnt;
      for (size_t ch = 0; ch < 8; ++ch)
        buffers[0].Rec[static_cast<size_t>(i)][ch] =
            ch < 4 ? s.raw[ch] / 1000.0 * currentFactor : s.raw[ch] / 100000.0 * voltageFactor;
    }
    Restart();
  }
  // A new recording of the same name: the old files go first.
  void Restart() {
    for (const char* ext : {".txt", ".dat", ".cfg", ".xls"}) {
      QFile::remove(recorder::DataFilePath(settings.DataPath, name.chopped(4) + QLatin1String(ext)));
      QFile::remove(recorder::DataFilePath(settings.DataPath, QStringLiteral("Errorlog ") + name));
    }
    writer.Complete();
    writer.CloseFiles();
    if (writer.Claim({1, {"KelvoraMU0101", {}}})) std::abort();
  }
  QString Path() const { return recorder::DataFilePath(settings.DataPath, writer.StreamFile(0)); }

  QTemporaryDir folder;
  shared::IniSettings settings;
  shared::MeasurementScaling scaling;
  QString name;
  recorder::RecordBuffers buffers;
  NoControls controls;
  NoDialogs dialogs;
  recorder::BlockWriter writer;
};

// One text block: 4000 lines of ten fields formatted and appended.
void BM_TextBlock(benchmark::State& state) {
  Recorder rec(QStringLiteral("TXT"), static_cast<float>(state.range(0)), static_cast<float>(state.range(1)));
  for (auto _ : state) {
    rec.writer.WriteRecordBlock(0);
    if (rec.writer.SamplesWritten(0) == 200 * kRecordBlockSize) {  // keep the file small
      state.PauseTiming();
      rec.Restart();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecordBlockSize);
  const int64_t blocks = std::max<int64_t>(1, rec.writer.SamplesWritten(0) / kRecordBlockSize);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * QFile(rec.Path()).size() / blocks);
}
// Units A/kV, and mA/V whose values need the full 15-digit rounding.
BENCHMARK(BM_TextBlock)->Args({1, 1})->Args({1000, 1000})->Unit(benchmark::kMillisecond);

void BM_ComtradeBlock(benchmark::State& state) {
  Recorder rec(QStringLiteral("COMTRADE"), 1.0f, 1.0f, QStringLiteral(".dat"));
  for (auto _ : state) {
    rec.writer.WriteRecordBlock(0);
    if (rec.writer.SamplesWritten(0) >= 200 * kRecordBlockSize) {
      state.PauseTiming();
      rec.Restart();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecordBlockSize);
}
BENCHMARK(BM_ComtradeBlock)->Unit(benchmark::kMillisecond);

// The numbers of one record line alone, without the file: the sample's
// number, its smpCnt and the eight values of a second of a three-phase
// stream, in the units of the text block above; the second argument picks
// the three-decimal form of COMTRADE's stream 1 instead of the general one.
void BM_RecordLine(benchmark::State& state) {
  const double currentFactor = static_cast<float>(state.range(0));
  const double voltageFactor = currentFactor;
  const auto form =
      state.range(1) != 0 ? recorder::RecordValueForm::ThreeDecimals : recorder::RecordValueForm::General;
  const svsim::ThreePhaseSource source{svsim::PhaseSet{}};
  std::vector<shared::SampleRow> rows(kRecordBlockSize);
  std::vector<int32_t> counts(kRecordBlockSize);
  for (size_t i = 0; i < rows.size(); ++i) {
    const svsim::Sample s = source.SampleAt(i);
    counts[i] = s.smpCnt;
    for (size_t ch = 0; ch < 8; ++ch)
      rows[i][ch] = ch < 4 ? s.raw[ch] / 1000.0 * currentFactor : s.raw[ch] / 100000.0 * voltageFactor;
  }
  std::vector<char> text(recorder::kRecordRowRoom);
  size_t i = 0;
  for (auto _ : state) {
    char* p = recorder::AppendRecordLine(text.data(), ';', static_cast<int64_t>(i) + 1000000, counts[i],
                                         rows[i], form);
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
    if (++i == rows.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordLine)->Args({1, 0})->Args({1000, 0})->Args({1, 1});

// A worksheet block: 36,000 cells, each its own record written at once.
void BM_WorksheetBlock(benchmark::State& state) {
  Recorder rec(QStringLiteral("EXCEL"), 1.0f, 1.0f, QStringLiteral(".xls"));
  for (auto _ : state) {
    rec.writer.WriteRecordBlock(0);
    if (rec.writer.SamplesWritten(0) > recorder::kWorksheetSampleLimit - kRecordBlockSize) {
      state.PauseTiming();
      rec.Restart();  // a new worksheet
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecordBlockSize);
}
BENCHMARK(BM_WorksheetBlock)->Unit(benchmark::kMillisecond);

// What a full block costs the frame path now that a writer thread formats
// and writes it: the hand-over (buffers swapped with a spare one). Each run
// of blocks waits for the writer outside the timing, so that the backlog
// never fills; the blocks' own writing is measured above.
void BM_BlockHandOver(benchmark::State& state) {
  QTemporaryDir folder;
  shared::IniSettings settings;
  shared::MeasurementScaling scaling;
  settings.DataPath = folder.path();
  // A format the recorder does not know writes nothing: only the hand-over
  // and the writer thread's round trip are left.
  settings.FileFormat = QStringLiteral("NONE");
  QString name;
  NoControls controls;
  recorder::RecordingSession session(settings, scaling, name, controls, QStringLiteral("Kelvora 2.3.5"));
  if (!session.Begin(QDateTime(QDate(2012, 6, 21), QTime(10, 11, 12)), {1, {"KelvoraMU0101", {}}}).isEmpty())
    std::abort();
  int handed = 0;
  for (auto _ : state) {
    session.BlockFull(0);
    if (++handed == 20) {
      state.PauseTiming();
      session.Settle();
      handed = 0;
      state.ResumeTiming();
    }
  }
  NoDialogs dialogs;
  session.End(dialogs, QDateTime::currentDateTime());
}
BENCHMARK(BM_BlockHandOver)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
