// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a text recording back for the trend: bytes per second over a file
// laid out as the block writer writes it (ten fields, general number form).

#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cmath>
#include <string>

#include "recorder/trend_view.h"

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

}  // namespace

BENCHMARK_MAIN();
