// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a text recording back for the trend: bytes per second over a file
// laid out as the block writer writes it (ten fields, general number form).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <cmath>
#include <string>
#include <vector>

#include "recorder/record_number.h"
#include "recorder/trend_view.h"
#include "scripted_dialogs.h"
#include "views/controls/graph.h"

namespace {

// 100 A and 63.5 kV sines at 80 samples per period, full double precision,
// so the fields are as long as a real recording's.
std::string RecordingText(int lines) {
  std::string text;
  text.reserve(static_cast<size_t>(lines) * 180);
  for (int i = 0; i < lines; ++i) {
    text += std::to_string(i);
    text += ';';
    text += std::to_string(i % 4000);
    for (int c = 0; c < 8; ++c) {
      const double amplitude = c < 4 ? 141.42135623731 : 89.8026724058;
      const double v = amplitude * std::sin(2.0 * M_PI * (i % 80) / 80.0 - c * 2.0943951023932);
      text += ';';
      text += QString::number(v, 'g', 15).toStdString();
    }
    text += "\r\n";
  }
  return text;
}

class RecordingFile {
 public:
  explicit RecordingFile(int lines) {
    path_ = dir_.filePath(QStringLiteral("SV record 21.06.2012 10-11-12.txt"));
    const std::string text = RecordingText(lines);
    bytes_ = static_cast<int64_t>(text.size());
    QFile f(path_);
    if (f.open(QIODevice::WriteOnly)) f.write(text.data(), static_cast<qint64>(text.size()));
  }
  const QString& Path() const { return path_; }
  int64_t Bytes() const { return bytes_; }

 private:
  QTemporaryDir dir_;
  QString path_;
  int64_t bytes_ = 0;
};

void BM_ReadRecordTrend(benchmark::State& state) {
  static const RecordingFile file(400000);  // 100 s of one stream
  for (auto _ : state) {
    auto trend = kelvora::recorder::ReadRecordTrend(file.Path(), 400);
    benchmark::DoNotOptimize(trend.Blocks.data());
    if (trend.Lines != 400000) state.SkipWithError("lines lost");
  }
  state.SetBytesProcessed(state.iterations() * file.Bytes());
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 400000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadRecordTrend)->Unit(benchmark::kMillisecond);

void BM_ParseRecordLine(benchmark::State& state) {
  const std::string line =
      "123456;1234;-123.456789012345;98.7654321098765;0.00012345;-141.42135623731;"
      "63.5085296108588;-89.8026724058;12.3456789;-0.5";
  kelvora::recorder::ChannelRow row;
  for (auto _ : state) {
    kelvora::recorder::ParseRecordLine(line, row);
    benchmark::DoNotOptimize(row.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_ParseRecordLine);

// One hour of one stream as the block writer lays it out: 4000 samples a
// second, 14.4 million lines, currents in mA steps and voltages in 10 mV
// steps, so the fields are as long as a real recording's (about 1.1 GB).
class HourFile {
 public:
  HourFile() {
    constexpr int64_t kLines = 14'400'000;
    path_ = dir_.filePath(QStringLiteral("SV record 21.06.2012 10-11-12.txt"));
    QFile f(path_);
    if (!f.open(QIODevice::WriteOnly)) return;
    std::vector<char> buffer(8 << 20);
    char* p = buffer.data();
    for (int64_t i = 0; i < kLines; ++i) {
      p = kelvora::recorder::AppendInteger(p, i);
      *p++ = ';';
      p = kelvora::recorder::AppendInteger(p, i % 4000);
      for (int c = 0; c < 8; ++c) {
        const double phase = 2.0 * M_PI * static_cast<double>(i % 80) / 80.0 - (c % 4) * 2.0943951023932;
        const double raw = std::round((c < 4 ? 353553.0 : 8980267.0) * std::sin(phase));
        *p++ = ';';
        p = kelvora::recorder::AppendGeneralNumber(p, raw * (c < 4 ? 0.001 : 0.00001));
      }
      *p++ = '\r';
      *p++ = '\n';
      if (p - buffer.data() > static_cast<std::ptrdiff_t>(buffer.size()) - 1024) {
        f.write(buffer.data(), p - buffer.data());
        p = buffer.data();
      }
    }
    f.write(buffer.data(), p - buffer.data());
    bytes_ = f.size();
  }
  const QString& Path() const { return path_; }
  int64_t Bytes() const { return bytes_; }

 private:
  QTemporaryDir dir_;
  QString path_;
  int64_t bytes_ = 0;
};

const HourFile& Hour() {
  static const HourFile file;
  return file;
}

// Reading a one-hour recording back, as many shares as the machine gives
// (threads:0) or in one (threads:1).
void BM_ReadHourTrend(benchmark::State& state) {
  const HourFile& file = Hour();
  for (auto _ : state) {
    auto trend = state.range(0) == 0 ? kelvora::recorder::ReadRecordTrend(file.Path(), 400)
                                     : kelvora::recorder::ReadRecordTrendInShares(file.Path(), 400, 1);
    benchmark::DoNotOptimize(trend.Blocks.data());
    if (trend.Lines != 14'400'000) state.SkipWithError("lines lost");
  }
  state.SetBytesProcessed(state.iterations() * file.Bytes());
}
BENCHMARK(BM_ReadHourTrend)->ArgName("threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_trend";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

// What the user waits for at STOP: the one-hour recording read, thinned,
// handed to the graph and the graph painted, at Samplings 400 and at
// Samplings 1 (every line a point of the trend).
void BM_ShowHourTrend(benchmark::State& state) {
  App();
  const HourFile& file = Hour();
  kelvora::views::Graph graph(nullptr, 8);
  graph.resize(1200, 500);
  kelvora::testing::ScriptedDialogs dialogs;
  kelvora::recorder::TrendView view(graph, dialogs);
  kelvora::recorder::RecordingPlace place;
  place.DataPath = QFileInfo(file.Path()).path();
  place.RecordFileName = QFileInfo(file.Path()).fileName();
  place.Format = kelvora::recorder::RecordFormat::Txt;
  place.SamplesPerBlock = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    view.ShowRecordTrend(place);
    const QImage picture = graph.grab().toImage();
    benchmark::DoNotOptimize(picture.constBits());
  }
  int points = 0;
  for (int plot = 1; plot <= 8; ++plot) points += static_cast<int>(graph.PlotPoints(plot).size());
  state.counters["points"] = points;
}
BENCHMARK(BM_ShowHourTrend)
    ->ArgName("samplings")
    ->Arg(400)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
