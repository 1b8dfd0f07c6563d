// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/trend_view.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <thread>

#include "recorder/record_files.h"
#include "shared/analysis.h"
#include "shared/number_text.h"
#include "shared/open_file.h"
#include "views/controls/graph.h"

namespace kelvora::recorder {

namespace {

// Large reads keep the file system out of the way; the parser then walks the
// bytes in place.
constexpr qint64 kChunkBytes = 4 << 20;

// Plot c + 1 shows channel c.
const QColor kChannelColours[shared::kChannelCount] = {
    QColor(0, 0, 0),   QColor(255, 0, 0),   QColor(0, 0, 255),   QColor(0, 255, 0),
    QColor(0, 128, 0), QColor(255, 0, 255), QColor(128, 0, 255), QColor(128, 128, 128)};

const char kNoRecordingYet[] = "after 'RUN'";

// Sums the lines of one block up, one statistic per channel, and hands
// each finished block to `sink`.
template <typename Sink>
class BlockSummer {
 public:
  BlockSummer(int32_t samplesPerBlock, Sink& sink)
      : rows_(samplesPerBlock),
        columns_(static_cast<size_t>(samplesPerBlock) * shared::kChannelCount),
        sink_(sink) {
    column_.reserve(static_cast<size_t>(samplesPerBlock));
  }

  void AddLine(std::string_view line) {
    ChannelRow row;
    ParseRecordLine(line, row);
    for (size_t c = 0; c < row.size(); ++c) columns_[c * static_cast<size_t>(rows_) + filled_] = row[c];
    if (++filled_ == static_cast<size_t>(rows_)) Finish();
  }

  // Closes the current block over the lines it has.
  void Finish() {
    if (filled_ == 0) return;
    ChannelRow statistic;
    for (size_t c = 0; c < statistic.size(); ++c) {
      const float* first = columns_.data() + c * static_cast<size_t>(rows_);
      column_.assign(first, first + filled_);
      statistic[c] = static_cast<float>(shared::ColumnStatistic(column_));
    }
    sink_(statistic);
    ++made_;
    filled_ = 0;
  }

  int64_t Made() const { return made_; }

 private:
  int32_t rows_;
  size_t filled_ = 0;
  int64_t made_ = 0;
  std::vector<float> columns_;  // channel-major: the statistic reads columns
  std::vector<double> column_;
  Sink& sink_;
};

// A line without its line end (CR LF or a bare LF); empty lines are no samples.
std::string_view SampleLine(const char* first, const char* last) {
  if (last > first && last[-1] == '\r') --last;
  return std::string_view(first, static_cast<size_t>(last - first));
}

// Hands the lines of `file` that begin at or after byte `from` to
// take(line, offsetOfItsFirstByte), in order, until take returns false or
// the file ends. The file is read in large chunks and each line walked in
// place. False when the file could not be read.
template <typename Take>
bool ScanLines(QFile& file, qint64 from, Take&& take) {
  // One byte before `from` tells whether a line begins at `from` or is cut.
  bool skipping = from > 0;
  if (!file.seek(skipping ? from - 1 : 0)) return false;
  qint64 offset = skipping ? from - 1 : 0;  // file offset of buffer[0]
  std::vector<char> buffer(static_cast<size_t>(kChunkBytes));
  size_t carried = 0;  // start of a line whose end is still in the file
  for (;;) {
    if (carried == buffer.size()) buffer.resize(buffer.size() * 2);  // a line longer than a chunk
    const qint64 got = file.read(buffer.data() + carried, static_cast<qint64>(buffer.size() - carried));
    if (got < 0) return false;
    if (got == 0) {
      // A last line without line end.
      if (!skipping && carried > 0) take(std::string_view(buffer.data(), carried), offset);
      return true;
    }
    const char* p = buffer.data();
    const char* const end = p + carried + static_cast<size_t>(got);
    while (const void* found = std::memchr(p, '\n', static_cast<size_t>(end - p))) {
      const char* nl = static_cast<const char*>(found);
      if (skipping) {
        skipping = false;
      } else if (!take(std::string_view(p, static_cast<size_t>(nl - p)), offset + (p - buffer.data()))) {
        return true;
      }
      p = nl + 1;
    }
    carried = static_cast<size_t>(end - p);
    offset += p - buffer.data();
    std::memmove(buffer.data(), p, carried);
  }
}

// A share of the file for one thread: the lines that begin in
// [begin, end). Lines are counted first, so that every share knows where
// its first block begins; then each share sums the blocks whose first line
// is its own, reading on past its end to complete its last one. Every block
// is thus summed whole, in line order, by one thread: the trend is the same
// whatever the number of shares.
struct Share {
  qint64 begin = 0;
  qint64 end = 0;
  int64_t lines = 0;      // sample lines beginning in the share
  int64_t firstLine = 0;  // index of the first of them in the file
  int64_t firstBlock = 0;
  int64_t owned = -1;  // blocks it sums; -1: all to the end of the file
  bool failed = false;
};

void CountLines(const QString& path, Share& share) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    share.failed = true;
    return;
  }
  share.failed = !ScanLines(file, share.begin, [&](std::string_view line, qint64 at) {
    if (at >= share.end) return false;
    share.lines += SampleLine(line.data(), line.data() + line.size()).empty() ? 0 : 1;
    return true;
  });
}

// Hands the share's blocks to sink(row), in order.
template <typename Sink>
void SumBlocks(const QString& path, int32_t samplesPerBlock, Share& share, Sink& sink) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    share.failed = true;
    return;
  }
  BlockSummer<Sink> summer(samplesPerBlock, sink);
  // Lines that end a block begun in an earlier share are that share's.
  int64_t skip = (samplesPerBlock - share.firstLine % samplesPerBlock) % samplesPerBlock;
  const bool counted = share.owned >= 0;
  share.failed = !ScanLines(file, share.begin, [&](std::string_view raw, qint64) {
    if (counted && summer.Made() == share.owned) return false;
    const std::string_view line = SampleLine(raw.data(), raw.data() + raw.size());
    if (line.empty()) return true;
    if (skip > 0) {
      --skip;
      return true;
    }
    summer.AddLine(line);
    if (!counted) ++share.lines;
    return true;
  });
  summer.Finish();
}

// The shares of a file, their lines counted where there are several.
struct SharePlan {
  std::vector<Share> shares;
  int64_t lines = 0;  // known only with several shares
  bool failed = false;
};

template <typename Work>
void InParallel(size_t count, Work&& work) {
  std::vector<std::thread> workers;
  for (size_t k = 1; k < count; ++k) workers.emplace_back([&work, k] { work(k); });
  work(size_t{0});
  for (std::thread& t : workers) t.join();
}

SharePlan PlanShares(const QString& path, int32_t spb, int shareCount) {
  SharePlan plan;
  qint64 size = 0;
  {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      plan.failed = true;
      return plan;
    }
    size = file.size();
  }
  const auto count = static_cast<size_t>(std::max(shareCount, 1));
  plan.shares.resize(count);
  for (size_t k = 0; k < count; ++k) {
    plan.shares[k].begin = size * static_cast<qint64>(k) / static_cast<qint64>(count);
    plan.shares[k].end = size * static_cast<qint64>(k + 1) / static_cast<qint64>(count);
  }
  // The last share reads to the end of the file, whatever it has grown to.
  plan.shares.back().end = std::numeric_limits<qint64>::max();
  if (count == 1) return plan;

  InParallel(count, [&](size_t k) { CountLines(path, plan.shares[k]); });
  // Share k owns the blocks whose first line is one of its own.
  auto firstBlockAt = [spb](int64_t line) { return (line + spb - 1) / spb; };
  for (size_t k = 0; k < count; ++k) {
    Share& share = plan.shares[k];
    if (k > 0) share.firstLine = plan.shares[k - 1].firstLine + plan.shares[k - 1].lines;
    share.firstBlock = firstBlockAt(share.firstLine);
    share.owned = k + 1 == count ? -1 : firstBlockAt(share.firstLine + share.lines) - share.firstBlock;
    plan.failed = plan.failed || share.failed;
  }
  plan.lines = plan.shares.back().firstLine + plan.shares.back().lines;
  return plan;
}

// Sums every share's blocks; makeSink(k) gives share k's sink.
template <typename MakeSink>
int64_t SumShares(const QString& path, int32_t spb, SharePlan& plan, MakeSink&& makeSink) {
  const size_t count = plan.shares.size();
  InParallel(count, [&](size_t k) {
    Share& share = plan.shares[k];
    const int64_t counted = share.lines;
    if (count == 1) share.lines = 0;
    auto sink = makeSink(k);
    SumBlocks(path, spb, share, sink);
    if (count > 1) share.lines = counted;  // the last one counted on while it summed
  });
  int64_t lines = 0;
  for (const Share& share : plan.shares) {
    lines += share.lines;
    plan.failed = plan.failed || share.failed;
  }
  return lines;
}

// The lowest and highest value of one pixel column with where they lie; the
// first of equal values counts, so that shares merged in order give what
// one reader gives.
struct ColumnExtremes {
  int64_t lowAt = -1;
  int64_t highAt = -1;
  float low = 0.0f;
  float high = 0.0f;

  void Add(int64_t at, float v) {
    if (!std::isfinite(v)) return;
    if (lowAt < 0 || v < low) low = v, lowAt = at;
    if (highAt < 0 || v > high) high = v, highAt = at;
  }
  // `later` holds values that come after this one's.
  void Merge(const ColumnExtremes& later) {
    if (later.lowAt >= 0 && (lowAt < 0 || later.low < low)) low = later.low, lowAt = later.lowAt;
    if (later.highAt >= 0 && (highAt < 0 || later.high > high)) high = later.high, highAt = later.highAt;
  }
  void AppendTo(QList<QPointF>& points) const {
    if (lowAt < 0) return;
    const bool lowFirst = lowAt <= highAt;
    points.append(lowFirst ? QPointF(static_cast<double>(lowAt), static_cast<double>(low))
                           : QPointF(static_cast<double>(highAt), static_cast<double>(high)));
    if (lowAt != highAt)
      points.append(lowFirst ? QPointF(static_cast<double>(highAt), static_cast<double>(high))
                             : QPointF(static_cast<double>(lowAt), static_cast<double>(low)));
  }
};

// The pixel column of value b of n over `columns` columns: column j holds
// the values j * n / columns to (j + 1) * n / columns - 1.
size_t ColumnOf(int64_t b, int64_t n, int columns) {
  return static_cast<size_t>(((b + 1) * columns - 1) / n);
}

bool Thinned(int64_t n, int columns) { return n > 2 * static_cast<int64_t>(columns); }

// Files this short are read by one thread; the threads would cost more
// than they save.
constexpr qint64 kBytesPerShare = 16 << 20;
constexpr unsigned kMostShares = 8;

}  // namespace

RecordingPlace RecordingPlace::Of(const shared::IniSettings& settings,
                                  const capture::AcquisitionCommands& acquisition,
                                  const QString& recordFileName) {
  RecordingPlace place;
  place.DataPath = settings.DataPath;
  place.RecordFileName = recordFileName;
  place.Format = RecordFormatOf(settings.FileFormat);
  place.StreamCount = acquisition.StreamCount();
  place.SamplesPerBlock = acquisition.SamplesPerBlock();
  return place;
}

QString RecordingPlace::Stream1FileName() const { return StreamFileName(0, StreamCount, RecordFileName); }

// Joined as the writer joined it, so that the file opened is the file written.
QString RecordingPlace::Stream1Path() const { return DataFilePath(DataPath, Stream1FileName()); }

void ParseRecordLine(std::string_view line, ChannelRow& row) {
  const char* p = line.data();
  const char* const end = p + line.size();
  // Fields 1 and 2 (line number, sample counter) are not shown.
  for (int skip = 0; skip < 2; ++skip) {
    const void* semicolon = std::memchr(p, ';', static_cast<size_t>(end - p));
    if (semicolon == nullptr) {
      row.fill(0.0f);
      return;
    }
    p = static_cast<const char*>(semicolon) + 1;
  }
  for (size_t c = 0; c < row.size(); ++c) {
    const void* semicolon = std::memchr(p, ';', static_cast<size_t>(end - p));
    const char* fieldEnd = semicolon != nullptr ? static_cast<const char*>(semicolon) : end;
    row[c] =
        static_cast<float>(shared::LeadingNumber(std::string_view(p, static_cast<size_t>(fieldEnd - p))));
    if (semicolon == nullptr) {
      std::fill(row.begin() + static_cast<long>(c) + 1, row.end(), 0.0f);
      return;
    }
    p = fieldEnd + 1;
  }
}

namespace {

// Every block, in order.
std::vector<ChannelRow> AllBlocks(const QString& path, int32_t spb, SharePlan& plan, int64_t& lines) {
  std::vector<std::vector<ChannelRow>> made(plan.shares.size());
  lines = SumShares(path, spb, plan, [&](size_t k) {
    if (plan.shares[k].owned >= 0) made[k].reserve(static_cast<size_t>(plan.shares[k].owned));
    return [&blocks = made[k]](const ChannelRow& row) { blocks.push_back(row); };
  });
  size_t total = 0;
  for (const auto& m : made) total += m.size();
  std::vector<ChannelRow> blocks;
  blocks.reserve(total);
  for (auto& m : made) {
    blocks.insert(blocks.end(), m.begin(), m.end());
    m = {};
  }
  return blocks;
}

int AutomaticShares(const QString& path) {
  const qint64 size = QFileInfo(path).size();
  const auto threads = static_cast<qint64>(std::clamp(std::thread::hardware_concurrency(), 1u, kMostShares));
  return static_cast<int>(std::clamp<qint64>(size / kBytesPerShare, 1, threads));
}

}  // namespace

RecordTrend ReadRecordTrendInShares(const QString& path, int32_t samplesPerBlock, int shareCount) {
  RecordTrend trend;
  trend.SamplesPerBlock = samplesPerBlock >= 1 ? samplesPerBlock : shared::kDefaultSamplesPerBlock;
  SharePlan plan = PlanShares(path, trend.SamplesPerBlock, shareCount);
  if (plan.shares.empty()) {
    trend.ReadFailed = true;
    return trend;
  }
  trend.Blocks = AllBlocks(path, trend.SamplesPerBlock, plan, trend.Lines);
  trend.ReadFailed = plan.failed;
  return trend;
}

RecordTrend ReadRecordTrend(const QString& path, int32_t samplesPerBlock) {
  return ReadRecordTrendInShares(path, samplesPerBlock, AutomaticShares(path));
}

TrendPoints ReadTrendPoints(const QString& path, int32_t samplesPerBlock, int columns, int shareCount) {
  TrendPoints trend;
  trend.SamplesPerBlock = samplesPerBlock >= 1 ? samplesPerBlock : shared::kDefaultSamplesPerBlock;
  const int32_t spb = trend.SamplesPerBlock;
  columns = std::max(columns, 1);
  SharePlan plan = PlanShares(path, spb, shareCount > 0 ? shareCount : AutomaticShares(path));
  if (plan.shares.empty()) {
    trend.ReadFailed = true;
    return trend;
  }
  const int64_t blocks = (plan.lines + spb - 1) / spb;
  if (plan.shares.size() == 1 || !Thinned(blocks, columns)) {
    // Few blocks, or not known before reading (one share): all of them,
    // thinned afterwards.
    const std::vector<ChannelRow> all = AllBlocks(path, spb, plan, trend.Lines);
    std::vector<float> column(all.size());
    for (size_t c = 0; c < shared::kChannelCount; ++c) {
      for (size_t b = 0; b < all.size(); ++b) column[b] = all[b][c];
      trend.Channels[c] = ThinnedTrend(column, columns);
    }
  } else {
    // Many blocks: each share keeps only the extremes of each column, and
    // no block is kept at all.
    const auto cols = static_cast<size_t>(columns);
    std::vector<std::vector<ColumnExtremes>> extremes(plan.shares.size());
    trend.Lines = SumShares(path, spb, plan, [&](size_t k) {
      extremes[k].resize(cols * shared::kChannelCount);
      return
          [&e = extremes[k], b = plan.shares[k].firstBlock, blocks, columns](const ChannelRow& row) mutable {
            ColumnExtremes* column = e.data() + ColumnOf(b, blocks, columns) * shared::kChannelCount;
            for (size_t c = 0; c < shared::kChannelCount; ++c) column[c].Add(b, row[c]);
            ++b;
          };
    });
    for (size_t k = 1; k < extremes.size(); ++k)
      for (size_t i = 0; i < extremes[0].size(); ++i) extremes[0][i].Merge(extremes[k][i]);
    for (size_t c = 0; c < shared::kChannelCount; ++c) {
      trend.Channels[c].reserve(static_cast<qsizetype>(2 * cols));
      for (size_t j = 0; j < cols; ++j)
        extremes[0][j * shared::kChannelCount + c].AppendTo(trend.Channels[c]);
    }
  }
  trend.ReadFailed = plan.failed;
  return trend;
}

QList<QPointF> ThinnedTrend(std::span<const float> values, int columns) {
  QList<QPointF> points;
  const auto n = static_cast<int64_t>(values.size());
  columns = std::max(columns, 1);
  if (!Thinned(n, columns)) {
    points.reserve(static_cast<qsizetype>(n));
    for (int64_t i = 0; i < n; ++i)
      points.append(QPointF(static_cast<double>(i), static_cast<double>(values[static_cast<size_t>(i)])));
    return points;
  }
  points.reserve(2 * columns);
  for (int64_t j = 0; j < columns; ++j) {
    ColumnExtremes e;
    for (int64_t i = j * n / columns; i < (j + 1) * n / columns; ++i)
      e.Add(i, values[static_cast<size_t>(i)]);
    e.AppendTo(points);
  }
  return points;
}

TrendView::TrendView(views::Graph& graph, shared::Dialogs& dialogs, QObject* parent)
    : QObject(parent), graph_(graph), dialogs_(dialogs) {
  for (int c = 0; c < shared::kChannelCount; ++c) graph_.SetPlotColor(c + 1, kChannelColours[c]);
  graph_.SetAxisCaption(views::Graph::kXAxis, QString::fromLatin1(kDesignCaption));
  graph_.SetTrackMode(views::Graph::Track::Pan);
  connect(&graph_, &views::Graph::DoubleClicked, this, &TrendView::OnDoubleClick);
  connect(&graph_, &views::Graph::MouseButtonPressed, this,
          [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) { OnMouseButton(button); });
}

void TrendView::OpenRecordedFile(const RecordingPlace& place) {
  if (place.RecordFileName.isEmpty() || place.RecordFileName.contains(QLatin1String(kNoRecordingYet))) return;
  if (place.Format == RecordFormat::Txt) {
    ShowRecordTrend(place);
  } else if (place.Format == RecordFormat::Excel) {
    shared::OpenFileOrSayWhere(
        dialogs_, place.Stream1Path(),
        QStringLiteral("It was not possible to open Excel for viewing the stored data file!"
                       "Nevertheless the 'xls' file is stored properly.\r\n"
                       "Please install as minimum an 'Excel' file viewer."));
  }
  // A COMTRADE recording is not shown.
}

void TrendView::ShowRecordTrend(const RecordingPlace& place) {
  // A long recording (or a small block size) gives more blocks than the
  // graph has pixels: drawing each would keep the window busy for minutes.
  const TrendPoints trend = ReadTrendPoints(place.Stream1Path(), place.SamplesPerBlock, TrendColumns());
  if (trend.Lines == 0) return;
  for (size_t c = 0; c < shared::kChannelCount; ++c)
    graph_.PlotXY(static_cast<int>(c) + 1, trend.Channels[c]);

  const int32_t spb = trend.SamplesPerBlock;
  graph_.SetAxisCaption(views::Graph::kXAxis,
                        QStringLiteral("x * %1 samples; ").arg(shared::GeneralNumber(spb)));
  // The axis ends on the last block that is at least half full; a double
  // click shows a shorter tail block too.
  const double lastBlock = std::floor(static_cast<double>(trend.Lines) / spb - 0.5);
  graph_.SetMinMax(views::Graph::kXAxis, 0.0, std::max(0.0, lastBlock));
  graph_.AutoScaleNow(views::Graph::kYAxis);
  graph_.show();
}

int TrendView::TrendColumns() const { return std::clamp(graph_.width(), kFewestColumns, kMostColumns); }

bool TrendView::Graph2ZoomMode() const { return graph_.TrackMode() == views::Graph::Track::ZoomRect; }

void TrendView::OnDoubleClick() {
  graph_.AutoScaleNow(views::Graph::kXAxis);
  graph_.AutoScaleNow(views::Graph::kYAxis);
}

void TrendView::OnMouseButton(Qt::MouseButton button) {
  if (button != Qt::RightButton) return;
  // Toggle from the graph's own mode, so that a tab switch resetting the
  // graph to panning never leaves the toggle a step behind.
  graph_.SetTrackMode(Graph2ZoomMode() ? views::Graph::Track::Pan : views::Graph::Track::ZoomRect);
}

}  // namespace kelvora::recorder
