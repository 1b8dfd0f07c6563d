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

// Sums the lines of one block up, one statistic per channel.
class BlockSummer {
 public:
  explicit BlockSummer(int32_t samplesPerBlock)
      : rows_(samplesPerBlock), columns_(static_cast<size_t>(samplesPerBlock) * shared::kChannelCount) {
    column_.reserve(static_cast<size_t>(samplesPerBlock));
  }

  // False while the block is not complete.
  bool AddLine(std::string_view line, std::vector<ChannelRow>& blocks) {
    ChannelRow row;
    ParseRecordLine(line, row);
    for (size_t c = 0; c < row.size(); ++c) columns_[c * static_cast<size_t>(rows_) + filled_] = row[c];
    if (++filled_ < static_cast<size_t>(rows_)) return false;
    Finish(blocks);
    return true;
  }

  // Closes the current block over the lines it has.
  void Finish(std::vector<ChannelRow>& blocks) {
    if (filled_ == 0) return;
    ChannelRow statistic;
    for (size_t c = 0; c < statistic.size(); ++c) {
      const float* first = columns_.data() + c * static_cast<size_t>(rows_);
      column_.assign(first, first + filled_);
      statistic[c] = static_cast<float>(shared::ColumnStatistic(column_));
    }
    blocks.push_back(statistic);
    filled_ = 0;
  }

  bool InBlock() const { return filled_ > 0; }

 private:
  int32_t rows_;
  size_t filled_ = 0;
  std::vector<float> columns_;  // channel-major: the statistic reads columns
  std::vector<double> column_;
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
  std::vector<ChannelRow> blocks;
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

// `owned` blocks; -1: every block to the end of the file.
void SumBlocks(const QString& path, int32_t samplesPerBlock, int64_t owned, Share& share) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    share.failed = true;
    return;
  }
  BlockSummer summer(samplesPerBlock);
  // Lines that end a block begun in an earlier share are that share's.
  int64_t skip = (samplesPerBlock - share.firstLine % samplesPerBlock) % samplesPerBlock;
  if (owned >= 0) share.blocks.reserve(static_cast<size_t>(owned));
  share.failed = !ScanLines(file, share.begin, [&](std::string_view raw, qint64) {
    if (owned >= 0 && static_cast<int64_t>(share.blocks.size()) == owned) return false;
    const std::string_view line = SampleLine(raw.data(), raw.data() + raw.size());
    if (line.empty()) return true;
    if (skip > 0) {
      --skip;
      return true;
    }
    summer.AddLine(line, share.blocks);
    if (owned < 0) ++share.lines;
    return true;
  });
  summer.Finish(share.blocks);
}

// Files this short are read by one thread; the threads would cost more
// than they save.
constexpr qint64 kBytesPerShare = 16 << 20;
constexpr unsigned kMostShares = 8;

// Minimum and maximum of one pixel column, in the order they come.
void AddColumn(std::span<const float> values, size_t first, size_t last, QList<QPointF>& points) {
  size_t low = last, high = last;
  for (size_t i = first; i < last; ++i) {
    const float v = values[i];
    if (!std::isfinite(v)) continue;
    if (low == last || v < values[low]) low = i;
    if (high == last || v > values[high]) high = i;
  }
  if (low == last) return;
  const size_t a = std::min(low, high), b = std::max(low, high);
  points.append(QPointF(static_cast<double>(a), static_cast<double>(values[a])));
  if (b != a) points.append(QPointF(static_cast<double>(b), static_cast<double>(values[b])));
}

}  // namespace

RecordingPlace RecordingPlace::Of(const shared::IniSettings& settings,
                                  const shared::AcquisitionState& acquisition,
                                  const QString& recordFileName) {
  RecordingPlace place;
  place.DataPath = settings.DataPath;
  place.RecordFileName = recordFileName;
  place.Format = RecordFormatOf(settings.FileFormat);
  place.StreamCount = acquisition.StreamCount;
  place.SamplesPerBlock = acquisition.SamplesPerBlock;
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

RecordTrend ReadRecordTrend(const QString& path, int32_t samplesPerBlock) {
  const qint64 size = QFileInfo(path).size();
  const auto threads = static_cast<qint64>(std::clamp(std::thread::hardware_concurrency(), 1u, kMostShares));
  return ReadRecordTrendInShares(path, samplesPerBlock, static_cast<int>(std::clamp<qint64>(size / kBytesPerShare, 1, threads)));
}

RecordTrend ReadRecordTrendInShares(const QString& path, int32_t samplesPerBlock, int shareCount) {
  RecordTrend trend;
  trend.SamplesPerBlock = samplesPerBlock >= 1 ? samplesPerBlock : shared::kDefaultSamplesPerBlock;
  const int32_t spb = trend.SamplesPerBlock;
  qint64 size = 0;
  {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      trend.ReadFailed = true;
      return trend;
    }
    size = file.size();
  }

  const auto count = static_cast<size_t>(std::max(shareCount, 1));
  std::vector<Share> shares(count);
  for (size_t k = 0; k < count; ++k) {
    shares[k].begin = size * static_cast<qint64>(k) / static_cast<qint64>(count);
    shares[k].end = size * static_cast<qint64>(k + 1) / static_cast<qint64>(count);
  }
  // The last share reads to the end of the file, whatever it has grown to.
  shares.back().end = std::numeric_limits<qint64>::max();

  auto inParallel = [&](auto&& work) {
    std::vector<std::thread> workers;
    for (size_t k = 1; k < count; ++k) workers.emplace_back([&work, k] { work(k); });
    work(size_t{0});
    for (std::thread& t : workers) t.join();
  };

  if (count == 1) {
    SumBlocks(path, spb, -1, shares[0]);
  } else {
    inParallel([&](size_t k) { CountLines(path, shares[k]); });
    for (size_t k = 1; k < count; ++k) shares[k].firstLine = shares[k - 1].firstLine + shares[k - 1].lines;
    // Share k owns the blocks whose first line is one of its own.
    auto firstBlockAt = [spb](int64_t line) { return (line + spb - 1) / spb; };
    inParallel([&](size_t k) {
      Share& share = shares[k];
      const int64_t owned =
          k + 1 == count ? -1 : firstBlockAt(share.firstLine + share.lines) - firstBlockAt(share.firstLine);
      const int64_t lines = share.lines;
      SumBlocks(path, spb, owned, share);
      if (owned < 0) share.lines = lines;  // counted already
    });
  }

  size_t blocks = 0;
  for (const Share& share : shares) {
    trend.Lines += share.lines;
    trend.ReadFailed = trend.ReadFailed || share.failed;
    blocks += share.blocks.size();
  }
  trend.Blocks.reserve(blocks);
  for (Share& share : shares) {
    trend.Blocks.insert(trend.Blocks.end(), share.blocks.begin(), share.blocks.end());
    share.blocks = {};
  }
  return trend;
}

QList<QPointF> ThinnedTrend(std::span<const float> values, int columns) {
  QList<QPointF> points;
  const size_t n = values.size();
  columns = std::max(columns, 1);
  if (n <= 2 * static_cast<size_t>(columns)) {
    points.reserve(static_cast<qsizetype>(n));
    for (size_t i = 0; i < n; ++i) points.append(QPointF(static_cast<double>(i), static_cast<double>(values[i])));
    return points;
  }
  points.reserve(2 * columns);
  const auto cols = static_cast<size_t>(columns);
  for (size_t j = 0; j < cols; ++j) AddColumn(values, j * n / cols, (j + 1) * n / cols, points);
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
    if (!dialogs_.OpenWithShell(place.Stream1Path())) {
      dialogs_.ShowMessage(
          QStringLiteral("Attention"),
          QStringLiteral("It was not possible to open Excel for viewing the stored data file!"
                         "Nevertheless the 'xls' file is stored properly.\r\n"
                         "Please install as minimum an 'Excel' file viewer."),
          shared::MessageIcon::Warning);
    }
  }
  // A COMTRADE recording is not shown.
}

void TrendView::ShowRecordTrend(const RecordingPlace& place) {
  const RecordTrend trend = ReadRecordTrend(place.Stream1Path(), place.SamplesPerBlock);
  if (trend.Lines == 0) return;

  // A long recording (or a small block size) gives more blocks than the
  // graph has pixels: drawing each would keep the window busy for minutes.
  const int columns = TrendColumns();
  std::vector<float> column(trend.Blocks.size());
  for (size_t c = 0; c < shared::kChannelCount; ++c) {
    for (size_t b = 0; b < trend.Blocks.size(); ++b) column[b] = trend.Blocks[b][c];
    graph_.PlotXY(static_cast<int>(c) + 1, ThinnedTrend(column, columns));
  }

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
