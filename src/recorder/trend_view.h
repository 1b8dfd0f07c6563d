// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// After a recording stops, the Recorder tab shows what was recorded: a text
// recording as a trend on its graph (one point per block of SamplesPerBlock
// lines and channel, so any length fits on one graph), a worksheet recording
// opened with the desktop's spreadsheet program. COMTRADE is not shown.
//
// Entry points for the Recorder tab:
//   TrendView view(graph, dialogs);          // graph: the tab's "CWGraph2"
//   view.OpenRecordedFile(RecordingPlace::Of(settings, acquisition, recordFileName));
// OpenRecordedFile is the last step of the Recorder STOP, after the error
// log. The view owns the graph's mouse handling (double click, right-button
// toggle); the tab owns the graph's place and keeps it hidden while a
// recording runs. With two streams the view reads and opens stream 1's files
// ("1_" + RecordFileName), which are the ones the writer really produced.

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "capture/acquisition_commands.h"
#include "recorder/record_files.h"
#include "shared/dialogs.h"
#include "shared/ini_settings.h"
#include "shared/sample_data.h"

namespace kelvora::views {
class Graph;
}

namespace kelvora::recorder {

// Where the last recording lies and how it was written.
struct RecordingPlace {
  QString DataPath;
  QString RecordFileName;  // unprefixed name, as the Recorder RUN made it
  RecordFormat Format = RecordFormat::Other;
  int16_t StreamCount = 1;
  int32_t SamplesPerBlock = shared::kDefaultSamplesPerBlock;

  static RecordingPlace Of(const shared::IniSettings& settings,
                           const capture::AcquisitionCommands& acquisition, const QString& recordFileName);

  // The file the writer produced for stream 1: with two streams "1_" in front.
  QString Stream1FileName() const;
  // DataPath joined with the stream-1 file name by the platform's separator.
  QString Stream1Path() const;
};

// One record line's eight channel values (fields 3 to 10, after the line
// number and the sample counter), each read as a leading number and rounded
// to single precision. Fields a line lacks read as 0.
using ChannelRow = std::array<float, shared::kChannelCount>;
void ParseRecordLine(std::string_view line, ChannelRow& row);

// A text recording summed up per block: row b holds each channel's statistic
// over lines b * samplesPerBlock .. (b + 1) * samplesPerBlock - 1; a last,
// shorter block is summed over the lines it has.
struct RecordTrend {
  int64_t Lines = 0;  // lines of the file that carry text
  int32_t SamplesPerBlock = 0;
  std::vector<ChannelRow> Blocks;
  bool ReadFailed = false;  // the file could not be opened or read to its end
};

// Reads the file in large chunks, a long file in shares on several threads
// (the trend is the same however it is shared out). Lines end in CR LF (a
// bare LF is accepted); empty lines are not samples. A SamplesPerBlock
// below 1 means the default.
RecordTrend ReadRecordTrend(const QString& path, int32_t samplesPerBlock);
// The same in exactly `shares` shares (at least 1), whatever the file's size.
RecordTrend ReadRecordTrendInShares(const QString& path, int32_t samplesPerBlock, int shares);

// The trend as the graph draws it: each channel's points thinned to
// `columns` pixel columns as ThinnedTrend does, without keeping every block
// of a long file on the way. `shares` 0 lets the file's size decide.
struct TrendPoints {
  int64_t Lines = 0;
  int32_t SamplesPerBlock = 0;
  std::array<QList<QPointF>, shared::kChannelCount> Channels;
  bool ReadFailed = false;
};
TrendPoints ReadTrendPoints(const QString& path, int32_t samplesPerBlock, int columns, int shares = 0);

// One channel's trend as the graph draws it, value i at x = i: a trend of
// more than two points per pixel column is thinned to the lowest and the
// highest value of each column, in the order they come, so that no peak
// and no dip is lost; a shorter one comes back whole. Values that are not
// finite are left out.
QList<QPointF> ThinnedTrend(std::span<const float> values, int columns);

class TrendView : public QObject {
  Q_OBJECT

 public:
  // The X caption before the first trend.
  static constexpr const char* kDesignCaption = "x * 4000 samples";

  // Sets the graph up (plot colours, caption, pan mode) and takes over its
  // mouse notifications. Both must outlive the view.
  TrendView(views::Graph& graph, shared::Dialogs& dialogs, QObject* parent = nullptr);

  // Text recording: ShowRecordTrend; worksheet: open it with the shell;
  // COMTRADE, or no recording yet (the placeholder name): nothing.
  void OpenRecordedFile(const RecordingPlace& place);

  // Draws the trend of the text recording and shows the graph. An empty or
  // missing file shows nothing and leaves the graph as it is.
  void ShowRecordTrend(const RecordingPlace& place);

  // True while the right-button toggle has the graph zooming into rectangles.
  bool Graph2ZoomMode() const;

  // The pixel columns a trend is thinned to: the graph's width, within
  // bounds that keep a graph not yet laid out readable and a very wide one
  // quick.
  int TrendColumns() const;
  static constexpr int kFewestColumns = 256;
  static constexpr int kMostColumns = 4096;

 private:
  void OnDoubleClick();
  void OnMouseButton(Qt::MouseButton button);

  views::Graph& graph_;
  shared::Dialogs& dialogs_;
};

}  // namespace kelvora::recorder
