// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings made the way the program makes them: sampled-values frames from
// the simulator go through the real capture engine (capture control, frame
// handler, decoder, timers) into the Recorder tab, which writes, finishes,
// logs and shows them.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/acquisition_state.h"
#include "capture/capture_engine.h"
#include "capture/fake_capture.h"
#include "capture/pcap_capture.h"
#include "recorder/error_log.h"
#include "recorder/record_files.h"
#include "recorder/recorder_tab.h"
#include "recorder/trend_view.h"
#include "recorder/worksheet_writer.h"
#include "recorder_test_support.h"
#include "shared/sample_rate.h"
#include "svsim/frame_builder.h"
#include "svsim/sender.h"
#include "svsim/veth_pair.h"
#include "views/controls/graph.h"
#include "views/controls/toggle_button.h"
#include "views/qt_test_app.h"

namespace kelvora::recorder {
namespace {

using capture::RunButton;
using testing::CrLfLines;

const std::string kStream1Id = "KelvoraMU0101";
const std::string kStream2Id = "KelvoraMU0202";

// The capture engine, a capture device, the recording and the Recorder tab
// joined as the main window joins them: the engine hands the samples to the
// recording, the duration caption and the Recorder RUN button reach the
// tab; the other views are not there.
class RecorderRig : public capture::FrameViews, public capture::CaptureControls {
 public:
  RecorderRig(const QString& dataPath, int streams, float frequency, const QString& format,
              capture::PacketCapture& device)
      : device_(device) {
    settings.DataPath = dataPath;
    settings.Frequency = frequency;
    settings.FileFormat = format;
    settings.FilterContentString = {QString::fromStdString(kStream1Id),
                                    streams == 2 ? QString::fromStdString(kStream2Id) : QString()};
    state.streams[0].FilterContentString = kStream1Id;
    state.streams[1].FilterContentString = streams == 2 ? kStream2Id : std::string();
    state.StreamCount = static_cast<int16_t>(streams);
    state.SamplesPerBlock = shared::kDefaultSamplesPerBlock;
    state.ResizeBlocks(state.SamplesPerBlock);
    state.SelectedStream = 1;

    engine =
        std::make_unique<capture::CaptureEngine>(state, settings, scaling, device, dialogs, *this, *this);

    recording = std::make_unique<RecordingRunner>(settings, scaling, dialogs, *engine,
                                                  QStringLiteral("Kelvora 2.3.5"));
    tab = std::make_unique<RecorderTab>(&parent, settings, dialogs, *recording, std::function<void()>{},
                                        [this] { return settings.FilterContentString[1]; });
    parent.resize(1024, 768);
    parent.show();
    tab->InitControls();
    tab->ApplySettings();
    engine->control.FillAdapterList();
    SwitchTab();
  }

  ~RecorderRig() override {
    engine->control.StopCapture();
    tab.reset();
    recording.reset();
    engine.reset();
  }

  void Run() { tab->RunButton()->SetValue(true); }
  void Stop() { tab->RunButton()->SetValue(false); }
  bool Recording() const { return state.modes.RecordingMode && state.modes.CaptureRunning; }

  // The file stream 0 or 1 recorded into, with its folder.
  QString FilePath(int stream, const QString& extension = QString()) const {
    QString name = StreamFileName(stream, state.StreamCount, tab->Runner().RecordFileName());
    if (!extension.isEmpty()) name = name.left(name.size() - 4) + extension;
    return DataFilePath(settings.DataPath, name);
  }

  // --- FrameViews: only the recorder is there ---
  void ShowRmsValues(const capture::StreamBlock&) override {}
  void ClearValueLabels() override {}
  void ShowRealTimeValue(int, double) override {}
  void ShowWaveforms(const capture::StreamBlock&, capture::ScaleMode) override {}
  void UpdatePhasorDiagram(const capture::StreamBlock&) override {}
  void CaptureReportFrame(std::span<const uint8_t>) override {}
  void ReportAnalyse(std::span<const uint8_t>) override {}
  void StreamSeen(const QString&) override {}
  void SetRecordDurationCaption(const QString& caption) override {
    tab->SetRecordDurationCaption(caption);
    captions.push_back(caption);
  }

  // --- CaptureControls: the Recorder button is the tab's ---
  bool RunButtonValue(RunButton b) const override {
    return b == RunButton::Recorder ? tab->RunButton()->Value() : false;
  }
  void SetRunButtonValue(RunButton b, bool on) override {
    if (b == RunButton::Recorder) tab->RunButton()->SetValue(on);
  }
  bool RunButtonEnabled(RunButton b) const override {
    return b == RunButton::Recorder ? tab->RunButton()->isEnabled() : true;
  }
  void SetRunButtonEnabled(RunButton b, bool enabled) override {
    if (b == RunButton::Recorder) tab->RunButton()->setEnabled(enabled);
  }
  void SetReportButtonEnabled(bool) override {}
  void CaptureRunningChanged(bool) override {}
  void AddAdapterListEntry(const QString& description) override { adapters.push_back(description); }
  bool SelectAdapterListEntry(int index) override {
    if (index < 0 || index >= static_cast<int>(adapters.size())) return false;
    settings.UsedNetworkAdapter = static_cast<int16_t>(index + 1);
    return true;
  }
  // The tab switch as the main window runs it for the Recorder tab.
  void SwitchTab() override {
    engine->control.StopCapture();
    state.modes.ClearAllModes();
    const views::TabChange change([] { return false; });
    tab->Leave(change);
    tab->Enter(change);
    ++tabSwitches;
  }
  void NoDataReceived(const QString& line) override { noData.push_back(line); }
  void CloseStreamFinder() override {}
  void EndRecording(const QString&) override {}

  capture::AcquisitionState state;
  shared::IniSettings settings;
  shared::MeasurementScaling scaling;
  testing::RecordingDialogs dialogs;
  std::unique_ptr<capture::CaptureEngine> engine;
  std::unique_ptr<RecordingRunner> recording;
  QWidget parent;
  std::unique_ptr<RecorderTab> tab;
  std::vector<QString> adapters;
  std::vector<QString> captions;
  std::vector<QString> noData;
  int tabSwitches = 0;

 private:
  capture::PacketCapture& device_;
};

// The frames of one or two simulated streams, in the order they are sent,
// with the sample number n of each (its smpCnt is n modulo the rate).
class Streams {
 public:
  Streams(int count, float frequency, int dropEvery = 0) {
    for (int s = 0; s < count; ++s) {
      svsim::StreamConfig config;
      config.svId = s == 0 ? kStream1Id : kStream2Id;
      config.source[5] = static_cast<uint8_t>(s + 1);
      svsim::PhaseSet set;
      set.frequency = frequency;
      set.currentRms = {100.0 + 10 * s, 101, 102, 0.5};
      set.voltageRms = {63500, 63400, 63300, 12};
      generators.emplace_back(config, set, dropEvery);
    }
  }

  // The next frame of stream s, and the sample number it carries.
  std::vector<uint8_t> Next(int s, uint64_t& n) {
    std::vector<uint8_t> frame = generators[static_cast<size_t>(s)].Next();
    n = generators[static_cast<size_t>(s)].samplesProduced() - 1;
    return frame;
  }

  std::vector<svsim::StreamGenerator> generators;
};

// What the decoder makes of one raw entry: stream 1 in the Setup units
// (A and kV here), stream 2 always in A and kV.
double Decoded(int32_t raw, int channel) { return channel < 4 ? raw / 1000.0 : raw / 100000.0; }

struct Case {
  int streams;
  float frequency;
  const char* format;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.format) + "_" + std::to_string(info.param.streams) + "Streams" +
         std::to_string(static_cast<int>(info.param.frequency)) + "Hz";
}

// A simulated bus: the fake capture device as the only adapter, and the
// frames of the streams delivered to it in turn.
template <class TestBase>
class SimulatedBus : public TestBase {
 protected:
  static void SetUpTestSuite() { kelvora::testing::EnsureApplication(); }

  void SetUp() override {
    device.adapterList = {{QStringLiteral("sv0"), QStringLiteral("Simulated bus"), true}};
  }

  // Delivers frames of each stream in turn until `perStream` frames of each
  // went out or the capture stopped; the sample numbers of the frames the
  // device took, per stream, in delivery order.
  std::vector<std::vector<uint64_t>> Deliver(Streams& streams, int perStream) {
    std::vector<std::vector<uint64_t>> sent(streams.generators.size());
    for (int k = 0; k < perStream && device.IsRunning(); ++k) {
      for (size_t s = 0; s < streams.generators.size(); ++s) {
        uint64_t n = 0;
        const std::vector<uint8_t> frame = streams.Next(static_cast<int>(s), n);
        if (device.Deliver(frame)) sent[s].push_back(n);
      }
    }
    return sent;
  }

  QTemporaryDir dir;
  capture::FakeCapture device;
};

class RecordedThroughTheFrameHandler : public SimulatedBus<::testing::TestWithParam<Case>> {
 protected:
  testing::ScopedLocale german{QLocale(QLocale::German, QLocale::Germany)};
};

// Three full blocks and a part of a fourth per stream, the part written at
// STOP. Every frame sent is a sample in the file, the first one after RUN
// included, in order and numbered without gaps; STOP finishes each format's
// files so that an independent reader takes them.
TEST_P(RecordedThroughTheFrameHandler, WritesEveryFrameOfEachStream) {
  const Case c = GetParam();
  const QString format = QString::fromLatin1(c.format);
  RecorderRig rig(dir.path(), c.streams, c.frequency, format, device);
  Streams streams(c.streams, c.frequency);
  rig.Run();
  ASSERT_TRUE(rig.Recording());
  EXPECT_TRUE(rig.tab->RunButton()->isHidden());

  constexpr int kFrames = 3 * kRecordBlockSize + 1500;
  const auto sent = Deliver(streams, kFrames);
  rig.tab->Runner().Session().Settle();  // the blocks handed over are written
  EXPECT_FALSE(rig.tab->RunButton()->isHidden());
  // Each display block counts: 33 blocks of 400 so far. The caption shows
  // the latest count within a second.
  ASSERT_FALSE(rig.captions.empty());
  const double perSecond = 80.0 * c.frequency;
  const QString counted =
      QLocale().toString(33 * 400 / perSecond, 'g', 15) + QStringLiteral("s / 13200 samples");
  EXPECT_EQ(rig.captions.back(), counted);
  QElapsedTimer shown;
  shown.start();
  while (rig.tab->DurationLabel()->text() != counted && shown.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(rig.tab->DurationLabel()->text(), counted);
  rig.Stop();
  EXPECT_FALSE(rig.state.modes.CaptureRunning);
  EXPECT_FALSE(rig.state.modes.RecordingMode);
  // STOP shows the samples really recorded.
  EXPECT_EQ(rig.tab->DurationLabel()->text(),
            QLocale().toString(kFrames / perSecond, 'g', 15) + QStringLiteral("s / 13500 samples"));

  const int rate = static_cast<int>(perSecond);
  QString unread;  // why SheetJS could not read the worksheets back
  for (int s = 0; s < c.streams; ++s) {
    SCOPED_TRACE(s);
    const std::vector<uint64_t>& n = sent[static_cast<size_t>(s)];
    ASSERT_EQ(n.size(), static_cast<size_t>(kFrames));
    const svsim::ThreePhaseSource& source = streams.generators[static_cast<size_t>(s)].source();

    QStringList lines;
    std::vector<double> times;  // of a COMTRADE file's samples, in us
    QChar separator = QLatin1Char(';');
    if (format == QLatin1String("TXT")) {
      lines = CrLfLines(rig.FilePath(s));
    } else if (format == QLatin1String("COMTRADE")) {
      separator = QLatin1Char(',');
      times = testing::ComtradeTimesUs(
          rig.FilePath(s, QStringLiteral(".cfg")),
          testing::CheckComtrade1999(rig.FilePath(s, QStringLiteral(".cfg")), rig.FilePath(s), kFrames));
      lines = CrLfLines(rig.FilePath(s));
    }
    if (!lines.isEmpty()) {
      ASSERT_EQ(lines.size(), kFrames) << rig.FilePath(s).toStdString();
      for (int i = 0; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(separator);
        ASSERT_EQ(fields.size(), 10) << lines[i].toStdString();
        const svsim::Sample sample = source.SampleAt(n[static_cast<size_t>(i)]);
        if (format == QLatin1String("TXT")) {
          ASSERT_EQ(fields[0], QString::number(i));
          ASSERT_EQ(fields[1].toInt(), sample.smpCnt);
          ASSERT_EQ(sample.smpCnt, static_cast<int>((n[0] + static_cast<uint64_t>(i)) % rate));
        } else {
          ASSERT_EQ(fields[0], QString::number(i + 1));
          ASSERT_NEAR(times.at(static_cast<size_t>(i)), i * 1e6 / perSecond, 1e-6);
        }
        for (int ch = 0; ch < 8; ++ch) {
          bool ok = false;
          const double value = fields[ch + 2].toDouble(&ok);  // C-locale reading: "." only
          ASSERT_TRUE(ok) << fields[ch + 2].toStdString();
          // Stream 1 goes to COMTRADE with three decimals.
          const double tolerance = format == QLatin1String("COMTRADE") && s == 0 ? 0.0005 + 1e-12 : 1e-9;
          ASSERT_NEAR(value, Decoded(sample.raw[static_cast<size_t>(ch)], ch), tolerance);
        }
      }
    }
    if (format == QLatin1String("COMTRADE")) {
      const QStringList cfg = CrLfLines(rig.FilePath(s, QStringLiteral(".cfg")));
      ASSERT_EQ(cfg.size(), 17);
      EXPECT_EQ(cfg[0], QString::fromStdString(s == 0 ? kStream1Id : kStream2Id) +
                            QStringLiteral(",Kelvora 2.3.5,1999"));
      EXPECT_EQ(cfg[10], QString::number(static_cast<int>(c.frequency)));
      EXPECT_EQ(cfg[12], QString::number(rate) + QStringLiteral(",13500"));
      // A time stamp per sample spacing.
      EXPECT_NEAR(cfg[16].toDouble(), 1e6 / perSecond, 1e-9);
    }
    if (format == QLatin1String("EXCEL")) {
      EXPECT_FALSE(rig.tab->Runner().Writer().FilesOpen(0));
      EXPECT_FALSE(rig.tab->Runner().Writer().FilesOpen(1));
      if (const auto missing = testing::SheetReaderMissing()) {
        unread = *missing;
        continue;
      }
      const QJsonArray rows = testing::ReadSheetRows(rig.FilePath(s));
      ASSERT_EQ(rows.size(), 1 + kFrames);
      EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("Ramp"));
      EXPECT_EQ(rows[0].toArray()[1].toString(), rig.settings.DataName[0]);
      for (int i = 0; i < kFrames; i += 997) {
        const QJsonArray row = rows[i + 1].toArray();
        const svsim::Sample sample = source.SampleAt(n[static_cast<size_t>(i)]);
        EXPECT_EQ(row[0].toInt(), sample.smpCnt);
        for (int ch = 0; ch < 8; ++ch)
          EXPECT_NEAR(row[ch + 1].toDouble(), Decoded(sample.raw[static_cast<size_t>(ch)], ch), 1e-9);
      }
    }
  }

  // What STOP shows: a text recording its log button and trend, a worksheet
  // opened with the shell, COMTRADE nothing.
  const bool text = format == QLatin1String("TXT");
  EXPECT_EQ(!rig.tab->LogButton()->isHidden(), text);
  EXPECT_EQ(!rig.tab->TrendGraph()->isHidden(), text);
  if (text) {
    // 13500 lines in blocks of 400: 33 whole blocks and a part.
    EXPECT_EQ(rig.tab->TrendGraph()->PlotPoints(1).size(), 34);
    EXPECT_EQ(rig.tab->TrendGraph()->Maximum(views::Graph::kXAxis), 33.0);
    for (int s = 0; s < c.streams; ++s) {
      // Each stream's log describes its own stream.
      const QString file = StreamFileName(s, rig.state.StreamCount, rig.tab->Runner().RecordFileName());
      const QStringList log = CrLfLines(ErrorLogPath(rig.settings.DataPath, file));
      ASSERT_EQ(log.size(), 15);
      EXPECT_EQ(log[10], QStringLiteral("Count of received samples        : 13500"));
      EXPECT_EQ(log[11], QStringLiteral("Count of lost samples            : 0"));
      EXPECT_EQ(log[12], QStringLiteral("Percentage of captured samples   : 100,0 %"));
      EXPECT_EQ(log[7], QStringLiteral("Station ID                       : ") +
                            QString::fromStdString(s == 0 ? kStream1Id : kStream2Id));
    }
  }
  if (format == QLatin1String("EXCEL"))
    EXPECT_EQ(rig.dialogs.opened, std::vector<QString>{rig.FilePath(0)});
  else
    EXPECT_TRUE(rig.dialogs.opened.empty());
  EXPECT_TRUE(rig.dialogs.messages.empty());
  if (!unread.isEmpty()) GTEST_SKIP() << "worksheets not read back: " << unread.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Formats, RecordedThroughTheFrameHandler,
                         ::testing::Values(Case{1, 50.0f, "TXT"}, Case{2, 50.0f, "TXT"},
                                           Case{1, 60.0f, "TXT"}, Case{2, 60.0f, "TXT"},
                                           Case{1, 50.0f, "EXCEL"}, Case{2, 60.0f, "EXCEL"},
                                           Case{1, 60.0f, "COMTRADE"}, Case{2, 50.0f, "COMTRADE"}),
                         CaseName);

// ---------------------------------------------------------------------------

class RecorderEndToEnd : public SimulatedBus<::testing::Test> {};

// A worksheet holds rows up to 32767: eight blocks and 766 samples of the
// ninth. Whichever stream reaches it first stops the recording as STOP
// does: the capture ends, both worksheets are closed and stream 1's is
// opened.
TEST_F(RecorderEndToEnd, TheWorksheetRowLimitStopsTheRecording) {
  QString unread;  // why SheetJS could not read the worksheets back
  for (const Case c : {Case{1, 50.0f, "EXCEL"}, Case{2, 60.0f, "EXCEL"}}) {
    SCOPED_TRACE(c.streams);
    QTemporaryDir folder;
    RecorderRig rig(folder.path(), c.streams, c.frequency, QStringLiteral("EXCEL"), device);
    Streams streams(c.streams, c.frequency);
    rig.Run();
    Deliver(streams, 10 * kRecordBlockSize);
    rig.tab->Runner().Session().Settle();  // the blocks handed over are written

    EXPECT_FALSE(rig.Recording());
    EXPECT_FALSE(device.IsRunning());
    EXPECT_FALSE(rig.tab->RunButton()->Value());
    EXPECT_FALSE(rig.tab->RunButton()->isHidden());
    EXPECT_TRUE(rig.tab->FormatOption(1)->isEnabled());
    EXPECT_FALSE(rig.tab->Runner().Writer().FilesOpen(0));
    EXPECT_FALSE(rig.tab->Runner().Writer().FilesOpen(1));
    EXPECT_EQ(rig.dialogs.opened, std::vector<QString>{rig.FilePath(0)});
    // The end says why it came, and nothing was lost.
    ASSERT_EQ(rig.dialogs.messages.size(), 1u);
    EXPECT_EQ(rig.dialogs.messages[0].icon, shared::MessageIcon::Information);
    EXPECT_TRUE(rig.dialogs.messages[0].text.startsWith(
        QStringLiteral("The worksheet is full: a worksheet holds %1 rows of samples.")
            .arg(QLocale().toString(kLastWorksheetRow - 1))))
        << rig.dialogs.messages[0].text.toStdString();
    // The counter names what the file holds, not what came in.
    EXPECT_EQ(rig.tab->DurationLabel()->text(),
              shared::RecordDurationCaption(kLastWorksheetRow - 1, c.frequency));

    if (const auto missing = testing::SheetReaderMissing()) {
      unread = *missing;
      continue;
    }
    if (c.streams == 1) {
      EXPECT_EQ(testing::ReadSheetRows(rig.FilePath(0)).size(), kLastWorksheetRow);
    } else {
      // Stream 1 filled its worksheet first; the end wrote stream 2's
      // block in progress, which filled its worksheet too.
      EXPECT_EQ(testing::ReadSheetRows(rig.FilePath(0)).size(), kLastWorksheetRow);
      EXPECT_EQ(testing::ReadSheetRows(rig.FilePath(1)).size(), kLastWorksheetRow);
    }
  }
  if (!unread.isEmpty()) GTEST_SKIP() << "worksheets not read back: " << unread.toStdString();
}

// Frames the merging unit never sent show up in the error log: every
// sample missing from the smpCnt sequence, which wraps at 80 x the line
// frequency, is counted once, and the longest run between losses is named.
TEST_F(RecorderEndToEnd, TheErrorLogCountsTheSamplesThatNeverArrived) {
  testing::ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
  for (const float frequency : {50.0f, 60.0f}) {
    SCOPED_TRACE(frequency);
    QTemporaryDir folder;
    RecorderRig rig(folder.path(), 1, frequency, QStringLiteral("TXT"), device);
    Streams streams(1, frequency, 997);
    rig.Run();
    const auto sent = Deliver(streams, 3 * kRecordBlockSize);
    rig.tab->Runner().Session().Settle();  // the blocks handed over are written
    rig.Stop();

    // Every frame sent was recorded.
    const std::vector<uint64_t>& n = sent[0];
    const int64_t lost = static_cast<int64_t>(n.back() - n.front() + 1) - static_cast<int64_t>(n.size());
    ASSERT_GT(lost, 0);
    // The longest run of lines without a loss before it, lines from 1.
    size_t longest = 0, start = 0, runStart = 0;
    for (size_t i = 1; i <= n.size(); ++i) {
      if (i == n.size() || n[i] != n[i - 1] + 1) {
        if (i - runStart > longest) {
          longest = i - runStart;
          start = runStart;
        }
        runStart = i;
      }
    }

    const QStringList log =
        CrLfLines(ErrorLogPath(rig.settings.DataPath, rig.tab->Runner().RecordFileName()));
    ASSERT_EQ(log.size(), 15);
    EXPECT_EQ(log[10], QStringLiteral("Count of received samples        : 12000"));
    EXPECT_EQ(log[11], QStringLiteral("Count of lost samples            : %1").arg(lost));
    EXPECT_EQ(log[12], QStringLiteral("Percentage of captured samples   : %1 %")
                           .arg(QLocale().toString(12000.0 / (12000 + lost) * 100, 'f', 1)));
    EXPECT_TRUE(log[13].startsWith(
        QStringLiteral("Longest continous data           : %1 samples; start: %2, end: %3; (acc. ~")
            .arg(longest)
            .arg(start + 1)
            .arg(start + longest)))
        << log[13].toStdString();
    EXPECT_EQ(log[14], QStringLiteral("Count of received full waves     : %1").arg(longest / 80));
  }
}

// No frame of the stream within the watchdog time: the recording ends with
// the no-data message, and the tab is fresh again for the next try.
TEST_F(RecorderEndToEnd, ARecordingWithoutFramesEndsAtTheWatchdog) {
  RecorderRig rig(dir.path(), 1, 50.0f, QStringLiteral("TXT"), device);
  rig.Run();
  ASSERT_TRUE(rig.engine->timers.watchdog.IsEnabled());
  const int switches = rig.tabSwitches;
  rig.engine->timers.watchdog.Fire();

  EXPECT_EQ(rig.noData, std::vector<QString>{QStringLiteral("Recording isn't possible!")});
  EXPECT_FALSE(rig.Recording());
  EXPECT_FALSE(rig.tab->RunButton()->Value());
  EXPECT_FALSE(rig.tab->RunButton()->isHidden());
  EXPECT_TRUE(rig.tab->RunButton()->isEnabled());
  EXPECT_EQ(rig.tabSwitches, switches + 1);
  EXPECT_EQ(rig.tab->DurationLabel()->text(), QStringLiteral("0s / 0 samples"));
  EXPECT_TRUE(rig.tab->TrendGraph()->isHidden());
  EXPECT_TRUE(rig.tab->LogButton()->isHidden());
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(rig.dialogs.messages.empty());
}

// Two merging units send for eleven seconds on one end of a veth pair in a
// private network namespace; the program records the other end with the
// libpcap device. Needs root (CI runs as root); elsewhere it is skipped with
// the reason.
TEST_F(RecorderEndToEnd, TwoStreamsRecordedLiveFromAVethPairLoseNoSample) {
  std::string reason;
  if (!svsim::VethPair::Available(&reason)) GTEST_SKIP() << "no private network namespace here: " << reason;
  testing::ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
  auto pair = svsim::VethPair::Create(&reason);
  ASSERT_NE(pair, nullptr) << reason;
  // The capture handle and its reader thread are made inside the namespace.
  svsim::VethPair::Scope inside(*pair);
  ASSERT_TRUE(inside.ok()) << inside.error();

  capture::PcapCapture live;
  RecorderRig rig(dir.path(), 2, 50.0f, QStringLiteral("TXT"), live);
  // The capture end of the pair, as the user picks it in the Setup list.
  const auto entry =
      std::find(rig.adapters.begin(), rig.adapters.end(), QString::fromStdString(pair->second()));
  ASSERT_NE(entry, rig.adapters.end());
  rig.settings.UsedNetworkAdapter = static_cast<int16_t>(entry - rig.adapters.begin() + 1);

  rig.Run();
  ASSERT_TRUE(rig.Recording()) << (rig.dialogs.messages.empty()
                                       ? std::string()
                                       : rig.dialogs.messages.back().text.toStdString());

  Streams streams(2, 50.0f);
  svsim::Sender sender;
  ASSERT_TRUE(sender.Open(pair->first(), &reason)) << reason;
  svsim::Pacing pacing;
  pacing.framesPerSecond = 4000;
  pacing.framesPerStream = 11 * 4000;
  svsim::SendReport report;
  std::atomic<bool> sent{false};
  std::thread sending([&] {
    report = sender.Run({&streams.generators[0], &streams.generators[1]}, pacing);
    sent = true;
  });
  QElapsedTimer clock;
  clock.start();
  while (!sent && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  sending.join();
  // The last frames still on their way through the kernel and the ring.
  clock.restart();
  while (clock.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  rig.Stop();

  ASSERT_EQ(report.errors, 0u) << report.firstError;
  ASSERT_EQ(report.framesSent, 2 * pacing.framesPerStream);
  EXPECT_GE(report.elapsedSeconds, 10.0);
  EXPECT_EQ(live.LastStatistics().dropped, 0u);
  EXPECT_TRUE(rig.dialogs.messages.empty());

  // Stream 1: the error log finds no lost sample in ten seconds or more.
  const QStringList log = CrLfLines(
      ErrorLogPath(rig.settings.DataPath, StreamFileName(0, 2, rig.tab->Runner().RecordFileName())));
  ASSERT_EQ(log.size(), 15);
  const int received = log[10].mid(35).toInt();
  EXPECT_GE(received, 10 * kRecordBlockSize) << log[10].toStdString();
  EXPECT_EQ(log[11], QStringLiteral("Count of lost samples            : 0"));
  EXPECT_EQ(log[12], QStringLiteral("Percentage of captured samples   : 100.0 %"));
  EXPECT_EQ(log[13],
            QStringLiteral("Longest continous data           : %1 samples; start: 1, end: %1; (acc. ~%2s)")
                .arg(received)
                .arg(QLocale().toString(received / 4000.0, 'g', 15)));
  // Stream 2 is not in the log; its file has no gap either.
  const QStringList second = CrLfLines(rig.FilePath(1));
  EXPECT_GE(second.size(), 10 * kRecordBlockSize);
  for (int i = 1; i < second.size(); ++i) {
    const int before = second[i - 1].section(QLatin1Char(';'), 1, 1).toInt();
    ASSERT_EQ(second[i].section(QLatin1Char(';'), 1, 1).toInt(), (before + 1) % 4000) << "line " << i;
  }
  EXPECT_FALSE(rig.tab->TrendGraph()->isHidden());
  std::cout << "recorded " << received << " and " << second.size() << " samples of " << report.framesSent
            << " frames sent in " << report.elapsedSeconds << " s; sender lateness p99 "
            << report.latenessP99Micros << " us\n";
}

}  // namespace
}  // namespace kelvora::recorder
