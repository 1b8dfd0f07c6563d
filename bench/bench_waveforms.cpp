// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing one block on the waveform graph as the Waveforms tab does at every
// block end: eight plots of 400 samples, then both axes fitted to the data
// and the graph repainted. A block of sines of a few hundred amperes after
// the graph's start range is the case that once laid out a grid line per
// unit of the old tick interval.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <array>
#include <cmath>
#include <vector>

#include "views/controls/graph.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_waveforms";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

void BM_DrawBlock(benchmark::State& state) {
  App();
  const double amplitude = static_cast<double>(state.range(0));
  const bool points = state.range(1) != 0;
  std::array<std::vector<double>, 8> waves;
  for (size_t c = 0; c < waves.size(); ++c) {
    waves[c].resize(400);
    for (size_t i = 0; i < 400; ++i)
      waves[c][i] = amplitude * std::sin(2.0 * M_PI * static_cast<double>(i) / 80.0 - static_cast<double>(c));
  }
  kelvora::views::Graph graph(nullptr, 8);
  graph.resize(900, 600);
  graph.show();
  for (int plot = 1; plot <= 8; ++plot) {
    graph.SetLineStyle(plot, points ? kelvora::views::Graph::kLineNone : kelvora::views::Graph::kLineSolid);
    graph.SetPointStyle(plot, points ? kelvora::views::Graph::kPointDots : kelvora::views::Graph::kPointNone);
    graph.SetLineWidth(plot, 2);
  }
  for (auto _ : state) {
    // Each block starts from a small range, as the first block after start.
    graph.SetMinMax(kelvora::views::Graph::kXAxis, 0, 10);
    graph.SetMinMax(kelvora::views::Graph::kYAxis, 0, 10);
    for (int plot = 1; plot <= 8; ++plot) graph.PlotY(plot, waves[static_cast<size_t>(plot - 1)]);
    graph.AutoScaleNow(kelvora::views::Graph::kXAxis);
    graph.AutoScaleNow(kelvora::views::Graph::kYAxis);
    const QImage picture = graph.grab().toImage();
    benchmark::DoNotOptimize(picture.constBits());
  }
}
// Amplitude (A), sample points (1) or lines (0).
BENCHMARK(BM_DrawBlock)->Args({10, 0})->Args({500, 0})->Args({500, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
