// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/trend_view.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>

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

// Sums the lines of one block up, one statistic per channel.
class BlockSummer {
 public:
  explicit BlockSummer(int32_t samplesPerBlock)
      : rows_(samplesPerBlock), columns_(static_cast<size_t>(samplesPerBlock) * shared::kChannelCount) {
    column_.reserve(static_cast<size_t>(samplesPerBlock));
  }

  void AddLine(std::string_view line, RecordTrend& trend) {
    ChannelRow row;
    ParseRecordLine(line, row);
    for (size_t c = 0; c < row.size(); ++c) columns_[c * static_cast<size_t>(rows_) + filled_] = row[c];
    ++trend.Lines;
    if (++filled_ == static_cast<size_t>(rows_)) Finish(trend);
  }

  // Closes the current block over the lines it has.
  void Finish(RecordTrend& trend) {
    if (filled_ == 0) return;
    ChannelRow statistic;
    for (size_t c = 0; c < statistic.size(); ++c) {
      const float* first = columns_.data() + c * static_cast<size_t>(rows_);
      column_.assign(first, first + filled_);
      statistic[c] = static_cast<float>(shared::ColumnStatistic(column_));
    }
    trend.Blocks.push_back(statistic);
    filled_ = 0;
  }

 private:
  int32_t rows_;
  size_t filled_ = 0;
  std::vector<float> columns_;  // channel-major: the statistic reads columns
  std::vector<double> column_;
};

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
  RecordTrend trend;
  trend.SamplesPerBlock = samplesPerBlock >= 1 ? samplesPerBlock : shared::kDefaultSamplesPerBlock;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    trend.ReadFailed = true;
    return trend;
  }
  BlockSummer summer(trend.SamplesPerBlock);
  auto takeLine = [&](const char* first, const char* last) {
    if (last > first && last[-1] == '\r') --last;
    if (last > first) summer.AddLine(std::string_view(first, static_cast<size_t>(last - first)), trend);
  };

  std::vector<char> buffer(static_cast<size_t>(kChunkBytes));
  size_t carried = 0;  // start of a line whose end is still in the file
  for (;;) {
    if (carried == buffer.size()) buffer.resize(buffer.size() * 2);  // a line longer than a chunk
    const qint64 got = file.read(buffer.data() + carried, static_cast<qint64>(buffer.size() - carried));
    if (got < 0) {
      trend.ReadFailed = true;
      break;
    }
    if (got == 0) {
      takeLine(buffer.data(), buffer.data() + carried);  // a last line without line end
      break;
    }
    const char* p = buffer.data();
    const char* const end = p + carried + static_cast<size_t>(got);
    while (const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p))) {
      takeLine(p, static_cast<const char*>(nl));
      p = static_cast<const char*>(nl) + 1;
    }
    carried = static_cast<size_t>(end - p);
    std::memmove(buffer.data(), p, carried);
  }
  summer.Finish(trend);
  return trend;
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
  RecordTrend trend = ReadRecordTrend(place.Stream1Path(), place.SamplesPerBlock);
  if (trend.Lines == 0) return;
  trend_ = std::move(trend);

  std::vector<float> column(trend_.Blocks.size());
  for (size_t c = 0; c < shared::kChannelCount; ++c) {
    for (size_t b = 0; b < trend_.Blocks.size(); ++b) column[b] = trend_.Blocks[b][c];
    graph_.PlotY(static_cast<int>(c) + 1, column);
  }

  const int32_t spb = trend_.SamplesPerBlock;
  graph_.SetAxisCaption(views::Graph::kXAxis,
                        QStringLiteral("x * %1 samples; ").arg(shared::GeneralNumber(spb)));
  // The axis ends on the last block that is at least half full; a double
  // click shows a shorter tail block too.
  const double lastBlock = std::floor(static_cast<double>(trend_.Lines) / spb - 0.5);
  graph_.SetMinMax(views::Graph::kXAxis, 0.0, std::max(0.0, lastBlock));
  graph_.AutoScaleNow(views::Graph::kYAxis);
  graph_.show();
}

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
