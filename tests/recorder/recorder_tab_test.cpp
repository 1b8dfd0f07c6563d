// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/recorder_tab.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "capture/acquisition_state.h"
#include "capture/capture_engine.h"
#include "capture/capture_test_support.h"
#include "capture/fake_capture.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_fixture.h"
#include "mainwindow/tab_strip.h"
#include "recorder/error_log.h"
#include "recorder/trend_view.h"
#include "recorder_engine_fixture.h"
#include "recorder_test_support.h"
#include "recorder_window_fixture.h"
#include "svsim/frame_builder.h"
#include "views/controls/graph.h"
#include "views/controls/toggle_button.h"
#include "views/qt_test_app.h"

namespace kelvora::recorder {
namespace {

using testing::CrLfLines;
using testing::StoreRow;

// The one moment the tab's clock reports (set in MakeTab), so every RUN stamps its files with it
// and the expected names below can be written out in full.
const QDateTime kRunTime(QDate(2012, 6, 21), QTime(10, 11, 12));
// The name stem RUN derives from kRunTime, following the "SV record dd.mm.yyyy hh-MM-ss" pattern
// of the placeholder; tests add the extension and the "1_", "2_" or "Errorlog " prefixes to it.
const QString kStamp = QStringLiteral("SV record 21.06.2012 10-11-12");

// Adds the Recorder tab, its recording runner and a parent widget to the engine fixture's
// settings, 400-sample blocks, single stream, fake device and real capture engine.
class RecorderTabTest : public testing::RecorderEngineTest {
 protected:
  void SetUp() override {
    RecorderEngineTest::SetUp();
    // Every test starts with a tab already built and set from the settings; a test that changes
    // settings first calls MakeTab again.
    MakeTab();
  }

  // A fresh recording and tab on an empty parent, as at program start.
  void MakeTab() {
    // The tab is destroyed before the runner because it was constructed with a reference to
    // *recording.
    tab.reset();
    recording.reset();
    // Widgets of the previous tab would still answer findChild by object name, so they go before
    // the new tab creates its own.
    qDeleteAll(parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    recording = std::make_unique<RecordingRunner>(settings, scaling, dialogs, engine,
                                                  QStringLiteral("Kelvora 2.3.5"));
    tab = std::make_unique<RecorderTab>(
        &parent, settings, dialogs, *recording, [this] { ++saves; }, [this] { return secondId; });
    // A fixed clock: a second RUN at the same reading must still pick a new name (see
    // ANewRecordingNeverReusesTheFilesOfAnEarlierOne).
    tab->SetClock([] { return kRunTime; });
    parent.resize(1024, 768);
    // Shown at a fixed size so geometry checks see the real layout; Hidden() uses isHidden, which
    // reflects explicit hides rather than the parent's visibility.
    parent.show();
    // Controls are built first, then the stored settings choose among them (format option, trigger
    // option, box texts).
    tab->InitControls();
    tab->ApplySettings();
  }

  // The capture buffer size the last adapter set-up asked for.
  int32_t BufferSize() const { return device.configs.empty() ? 0 : device.configs.back().BuffSize; }

  // Enters the tab the way the tab switch does: everything of the tab is
  // shown by the strip first.
  bool Enter(const QString& secondStreamId = QString()) {
    // Showing every control first means Enter itself must hide what does not belong, which the
    // trigger and file-name tests rely on.
    for (QWidget* w : tab->Controls()) w->show();
    // Stored before Enter, because the tab reads the second stream ID through the provider while
    // entering.
    secondId = secondStreamId;
    // Leaving first makes each Enter start from a left tab, as a tab switch does; Enter returns
    // false when the data path is missing.
    tab->Leave(change);
    return tab->Enter(change);
  }

  // One block of samples through the record buffers, as the frame handler
  // stores them: smpCnt runs on from `firstCounter`, channel c carries
  // c + 1 plus a small wave, so every channel is told apart.
  void WriteBlock(int stream, int firstCounter = 0) {
    // kRecordBlockSize rows go to the record file, while row wraps at SamplesPerBlock so the
    // stream slot's buffers, sized to 400 in SetUp, are reused.
    for (int i = 0; i < kRecordBlockSize; ++i) {
      const int row = i % state.SamplesPerBlock;
      shared::SampleRow values{};
      // Channel c holds c + 1 plus a wave of amplitude 0.5; for example channel 7 at i = 0 is 8.0,
      // which the worksheet test recomputes for the last row.
      for (int c = 0; c < 8; ++c) values[static_cast<size_t>(c)] = c + 1 + 0.5 * std::sin(i * 0.07);
      // The counter wraps at 4000; passing b * kRecordBlockSize as firstCounter continues the
      // count of earlier blocks.
      const int counter = (firstCounter + i) % 4000;
      capture::StreamSlot& slot = state.streams[static_cast<size_t>(stream)];
      slot.Signals[static_cast<size_t>(row)] = values;
      slot.SampleCounters[static_cast<size_t>(row)] = counter;
      // The record index i is handed over as int16_t alongside the buffer row it came from.
      StoreRow(recording->Session(), state, stream, static_cast<int16_t>(i), row);
    }
    // BlockFull marks the stream's record block complete and Settle waits for the writer, so file
    // checks after WriteBlock see every line.
    recording->Session().BlockFull(stream);
    recording->Session().Settle();
  }

  // dir is the folder SetUp made the data path, so this is where the tab writes.
  QString Path(const QString& name) const { return dir.path() + QDir::separator() + name; }

  bool Hidden(QWidget* w) const { return w->isHidden(); }

  // Returns nullptr when no child carries that object name.
  QWidget* Find(const char* name) const { return parent.findChild<QWidget*>(QString::fromLatin1(name)); }

  QWidget parent;
  int saves = 0;
  // The Setup box of the second stream ID.
  QString secondId;
  // The change object passed to every Enter and Leave; its callback always returns false.
  const views::TabChange change{[] { return false; }};
  std::unique_ptr<RecordingRunner> recording;
  std::unique_ptr<RecorderTab> tab;
};

// ------------------------------------------------------------- the controls

TEST_F(RecorderTabTest, ControlsStandAtTheirDesignRectanglesWithTheirCaptions) {
  // One row per control: its object name, expected geometry and, where not null, its caption.
  struct Expected {
    const char* name;
    QRect pixels;
    const char* text;
  };
  const Expected table[] = {
      {"Label10(0)", QRect(40, 88, 473, 17), "Real-time recording to hard disk"},
      {"Label10(2)", QRect(40, 392, 321, 17), "Duration of recording / sample counter:"},
      {"CWButton3", QRect(592, 88, 73, 73), nullptr},
      {"Option2(0)", QRect(40, 152, 545, 25), "CSV - text format (&max. 4GBbyte)"},
      {"Option2(2)", QRect(40, 200, 505, 25), "COMTRA&DE format (max. 4GByte)"},
      {"Frame4", QRect(40, 224, 569, 57), nullptr},
      {"Option1(2)", QRect(8, 8, 97, 17), "immedi&ate"},
      {"Option1(1)", QRect(144, 32, 97, 17), "co&nt trigger"},
      {"Text3(8)", QRect(264, 31, 89, 19), nullptr},
      {"Text3(5)", QRect(296, 344, 89, 19), nullptr},
      {"Label3(22)", QRect(56, 320, 121, 17), "overflo&w value:"},
      {"Command9", QRect(560, 392, 113, 41), "Open &log file"},
      {"CWGraph2", QRect(40, 440, 633, 233), nullptr},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.name);
    QWidget* w = Find(e.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), e.pixels);
    // Entries without text (button, frame, boxes, graph) check geometry only.
    if (!e.text) continue;
    // The caption is compared through whichever of QLabel or QAbstractButton the widget is.
    if (auto* label = qobject_cast<QLabel*>(w)) {
      EXPECT_EQ(label->text(), QString::fromUtf8(e.text));
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      EXPECT_EQ(button->text(), QString::fromUtf8(e.text));
    }
  }
  // The trigger options sit inside their frame.
  EXPECT_EQ(Find("Option1(0)")->parentWidget(), Find("Frame4"));
  // The RUN/STOP button's tooltip and the Excel option's caption are checked outside the table;
  // the latter holds a non-Latin-1 trademark sign.
  EXPECT_EQ(tab->RunButton()->toolTip(),
            QStringLiteral("'RUN' starts recording samples acc. to time base; 'STOP' stops it"));
  EXPECT_EQ(tab->FormatOption(1)->text(),
            QStringLiteral("file format Microsoft E&xcel\u2122 compatible (limitation to 32767 lines)"));
}

TEST_F(RecorderTabTest, StartUpFillsTheBoxesAndSelectsTheStoredOptions) {
  // Each stored setting should reach its control when the tab is rebuilt.
  settings.SingleTrigger = 1;
  settings.FileFormat = QStringLiteral("COMTRADE");
  settings.CurrentTriggerWave = 12.5f;
  settings.TriggerPause = 7;
  MakeTab();
  EXPECT_TRUE(tab->TriggerOption(1)->isChecked());
  // Selecting the stored trigger option leaves the setting as it was.
  EXPECT_EQ(settings.SingleTrigger, 1);
  EXPECT_TRUE(tab->FormatOption(2)->isChecked());
  // Formatted through QLocale so the expectation holds under any decimal separator.
  EXPECT_EQ(static_cast<QLineEdit*>(Find("Text3(2)"))->text(), QLocale().toString(12.5));
  EXPECT_EQ(static_cast<QLineEdit*>(Find("Text3(8)"))->text(), QStringLiteral("7"));
  // The pause box is enabled with trigger option 1, as
  // TriggerOptionsShowTheTriggerValuesAndKeepTheChoice also checks.
  EXPECT_TRUE(Find("Text3(8)")->isEnabled());
  // Log button and trend graph stay hidden until a text recording has been stopped.
  EXPECT_TRUE(Hidden(tab->LogButton()));
  EXPECT_TRUE(Hidden(tab->TrendGraph()));

  // -1 selects trigger option 2, which hides the trigger values.
  settings.SingleTrigger = -1;
  MakeTab();
  EXPECT_TRUE(tab->TriggerOption(2)->isChecked());
  EXPECT_TRUE(Hidden(Find("Text3(2)")));
}

// ---------------------------------------------------------------------- RUN

TEST_F(RecorderTabTest, RunHidesTheButtonUntilTheFirstBlockIsWritten) {
  ASSERT_TRUE(Enter());
  // A non-zero block count before RUN shows that RUN resets it to 0.
  state.streams[0].BlockCount = 5;
  tab->RunButton()->SetValue(true);

  // The capture buffer size the adapter set-up of this RUN asked for.
  EXPECT_EQ(BufferSize(), 33554432);
  EXPECT_EQ(device.starts, 1);
  EXPECT_TRUE(state.modes.RecordingMode);
  EXPECT_TRUE(state.modes.CaptureRunning);
  EXPECT_TRUE(state.modes.MeasurePacketLength);
  EXPECT_EQ(state.streams[0].BlockCount, 0);
  // The button is hidden right after RUN and only comes back once a block reaches the file.
  EXPECT_TRUE(Hidden(tab->RunButton()));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(tab->FormatOption(i)->isEnabled());
  EXPECT_EQ(tab->DurationLabel()->text(), QStringLiteral("0s / 0 samples"));
  EXPECT_TRUE(tab->DurationLabel()->font().bold());
  EXPECT_EQ(tab->DurationLabel()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  // With a single stream the file name carries no "1_" prefix.
  EXPECT_EQ(tab->Runner().RecordFileName(), kStamp + QStringLiteral(".txt"));
  EXPECT_EQ(tab->FileNameLabel(0)->text(), Path(kStamp + QStringLiteral(".txt")));

  WriteBlock(0);
  EXPECT_FALSE(Hidden(tab->RunButton()));
  // Coming back does not end the recording: the button still reads RUN.
  EXPECT_TRUE(tab->RunButton()->Value());
  // One written block gives exactly kRecordBlockSize CRLF lines.
  EXPECT_EQ(CrLfLines(Path(kStamp + QStringLiteral(".txt"))).size(), kRecordBlockSize);
}

// The count of a running recording changes with every block; the caption
// shows the first count at once, then the latest at most once a second,
// and the recording's end stands over any count still waiting.
TEST_F(RecorderTabTest, TheCountShowsAtOnceThenTheLatestAtMostOnceASecond) {
  ASSERT_TRUE(Enter());
  tab->RunButton()->SetValue(true);
  // Pumps events for up to 5 s so the tab's delayed caption update can fire, then returns the text
  // for the failure message.
  const auto waitForCaption = [&](const QString& text) {
    QElapsedTimer clock;
    clock.start();
    while (tab->DurationLabel()->text() != text && clock.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return tab->DurationLabel()->text();
  };

  tab->SetRecordDurationCaption(QStringLiteral("0.1s / 400 samples"));
  // The first count of a recording shows at once.
  EXPECT_EQ(tab->DurationLabel()->text(), QStringLiteral("0.1s / 400 samples"));
  // Counts that follow within the second wait, and only the latest is kept: 0.2s is never shown,
  // 0.3s is.
  tab->SetRecordDurationCaption(QStringLiteral("0.2s / 800 samples"));
  tab->SetRecordDurationCaption(QStringLiteral("0.3s / 1200 samples"));
  EXPECT_EQ(tab->DurationLabel()->text(), QStringLiteral("0.1s / 400 samples"));
  EXPECT_EQ(waitForCaption(QStringLiteral("0.3s / 1200 samples")), QStringLiteral("0.3s / 1200 samples"));

  // A count that waits when the recording ends never shows.
  tab->SetRecordDurationCaption(QStringLiteral("0.4s / 1600 samples"));
  // STOP with no block recorded shows zero samples and discards the 0.4s count still waiting.
  tab->RunButton()->SetValue(false);
  const QString ended = tab->DurationLabel()->text();
  EXPECT_EQ(ended, QStringLiteral("0s / 0 samples"));
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(tab->DurationLabel()->text(), ended);
}

TEST_F(RecorderTabTest, RunNamesTheFilesOfEachStream) {
  struct Case {
    int16_t streams;
    const char* format;
    const char* first;
    const char* second;
  };
  // A single stream has no prefix and its second label keeps the placeholder; two streams get "1_"
  // and "2_"; the extension follows the format (TXT .txt, EXCEL .xls, COMTRADE .dat).
  const Case cases[] = {
      // One stream makes no second file: the hidden second name is none.
      {1, "TXT", "SV record 21.06.2012 10-11-12.txt", "2_SV record dd.mm.yyyy hh-MM-ss.txt (after 'RUN')"},
      {2, "TXT", "1_SV record 21.06.2012 10-11-12.txt", "2_SV record 21.06.2012 10-11-12.txt"},
      {2, "EXCEL", "1_SV record 21.06.2012 10-11-12.xls", "2_SV record 21.06.2012 10-11-12.xls"},
      {1, "COMTRADE", "SV record 21.06.2012 10-11-12.dat",
       "2_SV record dd.mm.yyyy hh-MM-ss.dat (after 'RUN')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.streams));
    state.StreamCount = c.streams;
    settings.FileFormat = QString::fromLatin1(c.format);
    // Only the two-stream cases give a second stream ID.
    ASSERT_TRUE(Enter(c.streams == 2 ? QStringLiteral("KelvoraMU0202") : QString()));
    // The second name label is hidden exactly when one stream is recorded.
    EXPECT_EQ(Hidden(tab->FileNameLabel(1)), c.streams == 1);
    tab->RunButton()->SetValue(true);
    EXPECT_EQ(tab->FileNameLabel(0)->text(), Path(QString::fromLatin1(c.first)));
    EXPECT_EQ(tab->FileNameLabel(1)->text(), Path(QString::fromLatin1(c.second)));
    // Leave the tab the way a tab change does.
    tab->EndRecording(QString());
    tab->Leave(change);
  }
}

// A recording started within the same second as the last one must neither
// append to its files nor replace its worksheet.
TEST_F(RecorderTabTest, ANewRecordingNeverReusesTheFilesOfAnEarlierOne) {
  settings.FileFormat = QStringLiteral("EXCEL");
  ASSERT_TRUE(Enter());
  tab->RunButton()->SetValue(true);
  WriteBlock(0);
  tab->RunButton()->SetValue(false);
  // Name and content of the first recording, to be compared after the second.
  const QString first = tab->Runner().RecordFileName();
  const QByteArray firstBytes = testing::ReadAll(Path(first));

  tab->RunButton()->SetValue(true);  // the clock still reads 10:11:12
  // The clock has not moved, yet the new name is one second later, so no earlier file is reused.
  EXPECT_EQ(tab->Runner().RecordFileName(), QStringLiteral("SV record 21.06.2012 10-11-13.xls"));
  WriteBlock(0);
  tab->RunButton()->SetValue(false);
  // The first worksheet is unchanged byte for byte.
  EXPECT_EQ(testing::ReadAll(Path(first)), firstBytes);
}

// Files that cannot be made refuse the RUN: the message names the file and
// the reason, no capture starts and the tab is ready for the next try.
TEST_F(RecorderTabTest, RunIsRefusedWhereTheFilesCannotBeMade) {
  ASSERT_TRUE(Enter());
  // Changed after Enter, so the tab's path check on entering passed and the failure arises only
  // when RUN creates the files.
  settings.DataPath = dir.filePath(QStringLiteral("gone"));
  tab->RunButton()->SetValue(true);
  EXPECT_EQ(device.starts, 0);
  EXPECT_FALSE(tab->IsRecording());
  EXPECT_FALSE(state.modes.RecordingMode);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Attention"));
  // The message holds the native path of the file that could not be made, the missing folder
  // included.
  EXPECT_TRUE(dialogs.messages[0].text.contains(
      QDir::toNativeSeparators(dir.filePath(QStringLiteral("gone/")) + kStamp + QStringLiteral(".txt"))))
      << dialogs.messages[0].text.toStdString();
  // and the system text for the missing directory.
  EXPECT_TRUE(dialogs.messages[0].text.contains(QString::fromLocal8Bit(std::strerror(ENOENT))));
  // Refused: the button is back at STOP and visible, the format options are enabled again and the
  // count is zero.
  EXPECT_FALSE(tab->RunButton()->Value());
  EXPECT_FALSE(Hidden(tab->RunButton()));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(tab->FormatOption(i)->isEnabled());
  EXPECT_EQ(tab->DurationLabel()->text(), QStringLiteral("0s / 0 samples"));
}

TEST_F(RecorderTabTest, RunWithAnEmptyBlockSizeIsRefused) {
  ASSERT_TRUE(Enter());
  // An empty block size set after Enter, so only RUN can catch it; no capture starts and one
  // Attention message is shown.
  state.SamplesPerBlock = 0;
  tab->RunButton()->SetValue(true);
  EXPECT_EQ(device.starts, 0);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Attention"));
  EXPECT_FALSE(tab->RunButton()->Value());
  EXPECT_FALSE(Hidden(tab->RunButton()));
}

// --------------------------------------------------------------------- STOP

TEST_F(RecorderTabTest, StopOfATextRecordingFinishesTheFilesWritesTheLogAndShowsTheTrend) {
  ASSERT_TRUE(Enter());
  tab->RunButton()->SetValue(true);
  // Three blocks whose counters continue each other, 12000 lines in all.
  for (int b = 0; b < 3; ++b) WriteBlock(0, b * kRecordBlockSize);
  // A stale caption, so the test can see STOP replace it with the count really recorded.
  tab->SetRecordDurationCaption(QStringLiteral("2.7s / 10800 samples"));

  // What the counter shows whenever the STOP lets the window draw.
  QStringList shownAtYields;
  // Each time the engine yields during STOP, the hook notes the caption and lets the window draw.
  engine.control.SetYield([&] {
    shownAtYields << tab->DurationLabel()->text();
    QCoreApplication::processEvents();
  });
  tab->RunButton()->SetValue(false);

  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_FALSE(state.modes.RecordingMode);
  // The counter ends at the samples really recorded.
  EXPECT_TRUE(
      shownAtYields.contains(QStringLiteral("3s / 12000 samples; please keep patient, analysis running...")));
  // After it the plain count remains, no longer bold or red.
  EXPECT_EQ(tab->DurationLabel()->text(), QStringLiteral("3s / 12000 samples"));
  EXPECT_FALSE(tab->DurationLabel()->font().bold());
  EXPECT_EQ(tab->DurationLabel()->palette().color(QPalette::WindowText), QColor(Qt::black));

  const QStringList errorLog = CrLfLines(Path(QStringLiteral("Errorlog ") + kStamp + QStringLiteral(".txt")));
  ASSERT_EQ(errorLog.size(), 15);
  EXPECT_EQ(errorLog[10], QStringLiteral("Count of received samples        : 12000"));
  EXPECT_EQ(errorLog[11], QStringLiteral("Count of lost samples            : 0"));

  EXPECT_FALSE(Hidden(tab->LogButton()));
  EXPECT_FALSE(Hidden(tab->TrendGraph()));
  // 12000 lines in blocks of 400: 30 trend points on each of the eight plots.
  EXPECT_EQ(tab->TrendGraph()->PlotPoints(1).size(), 30);
  EXPECT_EQ(tab->TrendGraph()->Maximum(views::Graph::kXAxis), 29);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(tab->FormatOption(i)->isEnabled());
  EXPECT_FALSE(Hidden(tab->RunButton()));

  // The log button and a double click on a file name open what was written.
  tab->LogButton()->click();
  // A double click at (5, 5), inside the first file-name label.
  QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(tab->FileNameLabel(0), &click);
  // The log opens first, then the recording, in the order they were asked for.
  EXPECT_EQ(dialogs.opened,
            (std::vector<QString>{Path(QStringLiteral("Errorlog ") + kStamp + QStringLiteral(".txt")),
                                  Path(kStamp + QStringLiteral(".txt"))}));
  // Where nothing can open them, a message says so and where they lie.
  dialogs.shellSucceeds = false;
  dialogs.messages.clear();
  tab->LogButton()->click();
  QCoreApplication::sendEvent(tab->FileNameLabel(0), &click);
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(
      dialogs.messages[0].text,
      QStringLiteral("It was not possible to open the error log for viewing!\r\n\r\n"
                     "The file is stored as:\r\n") +
          QDir::toNativeSeparators(Path(QStringLiteral("Errorlog ") + kStamp + QStringLiteral(".txt"))));
  EXPECT_EQ(dialogs.messages[1].text,
            QStringLiteral("It was not possible to open the recording for viewing!\r\n\r\n"
                           "The file is stored as:\r\n") +
                QDir::toNativeSeparators(Path(kStamp + QStringLiteral(".txt"))));
  dialogs.shellSucceeds = true;
  dialogs.messages.clear();

  // The next recording numbers its lines from 0 again.
  tab->RunButton()->SetValue(true);
  WriteBlock(0);
  const QStringList next = CrLfLines(Path(tab->Runner().RecordFileName()));
  ASSERT_EQ(next.size(), kRecordBlockSize);
  EXPECT_TRUE(next.first().startsWith(QStringLiteral("0;")));
  EXPECT_TRUE(next.last().startsWith(QStringLiteral("3999;")));
}

TEST_F(RecorderTabTest, StopOfATwoStreamTextRecordingReadsStreamOnesFile) {
  state.StreamCount = 2;
  ASSERT_TRUE(Enter(QStringLiteral("KelvoraMU0202")));
  tab->RunButton()->SetValue(true);
  WriteBlock(0);
  // Stream 2 begins at counter 100; the error log still describes stream 1's file.
  WriteBlock(1, 100);  // stream 2 lost samples 0 .. 99 before it: its file is not the one logged
  WriteBlock(0, kRecordBlockSize);
  tab->RunButton()->SetValue(false);

  const QString stream1 = QStringLiteral("1_") + kStamp + QStringLiteral(".txt");
  const QStringList errorLog = CrLfLines(Path(QStringLiteral("Errorlog ") + stream1));
  ASSERT_EQ(errorLog.size(), 15);
  // The first log line names the stream 1 file by full path.
  EXPECT_EQ(errorLog[0], QStringLiteral("Error log for file               : ") + Path(stream1));
  // Two blocks of stream 1: 8000 samples, so 20 trend points at 400 lines each.
  EXPECT_EQ(errorLog[10], QStringLiteral("Count of received samples        : 8000"));
  EXPECT_EQ(tab->TrendGraph()->PlotPoints(1).size(), 20);
  // With two streams there is no unprefixed file.
  EXPECT_FALSE(QFile::exists(Path(kStamp + QStringLiteral(".txt"))));
}

TEST_F(RecorderTabTest, StopOfAWorksheetRecordingClosesBothWorksheetsAndOpensStreamOnes) {
  state.StreamCount = 2;
  settings.FileFormat = QStringLiteral("EXCEL");
  ASSERT_TRUE(Enter(QStringLiteral("KelvoraMU0202")));
  tab->RunButton()->SetValue(true);
  WriteBlock(0);
  WriteBlock(1);
  // Both worksheets are open while recording and both are closed by STOP.
  ASSERT_TRUE(tab->Runner().Writer().FilesOpen(0));
  ASSERT_TRUE(tab->Runner().Writer().FilesOpen(1));
  tab->RunButton()->SetValue(false);

  EXPECT_FALSE(tab->Runner().Writer().FilesOpen(0));
  EXPECT_FALSE(tab->Runner().Writer().FilesOpen(1));
  // Only stream 1's worksheet is opened for viewing.
  EXPECT_EQ(dialogs.opened,
            std::vector<QString>{Path(QStringLiteral("1_") + kStamp + QStringLiteral(".xls"))});
  // Worksheet recordings get no log button, no trend and no error log.
  EXPECT_TRUE(Hidden(tab->LogButton()));
  EXPECT_TRUE(Hidden(tab->TrendGraph()));
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("Errorlog 1_") + kStamp + QStringLiteral(".xls"))));

  // Both worksheets end whole: the header and the block's numbers read back.
  if (const auto missing = testing::SheetReaderMissing()) GTEST_SKIP() << missing->toStdString();
  for (const char* prefix : {"1_", "2_"}) {
    SCOPED_TRACE(prefix);
    const QJsonArray rows =
        testing::ReadSheetRows(Path(QLatin1String(prefix) + kStamp + QStringLiteral(".xls")));
    // One header row followed by one row per sample.
    ASSERT_EQ(rows.size(), 1 + kRecordBlockSize);
    EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("Ramp"));
    // Header column 8 is named after DataName[7], the eighth channel.
    EXPECT_EQ(rows[0].toArray()[8].toString(), settings.DataName[7]);
    const QJsonArray last = rows[kRecordBlockSize].toArray();
    // The first column of the last row is the record index WriteBlock gave it.
    EXPECT_EQ(last[0].toInt(), kRecordBlockSize - 1);
    // Column 8 holds channel 7: 8 plus the wave at that index.
    EXPECT_NEAR(last[8].toDouble(), 8 + 0.5 * std::sin((kRecordBlockSize - 1) * 0.07), 1e-12);
  }
}

TEST_F(RecorderTabTest, StopOfAComtradeRecordingCompletesEachStreamsConfiguration) {
  state.StreamCount = 2;
  settings.FileFormat = QStringLiteral("COMTRADE");
  ASSERT_TRUE(Enter(QStringLiteral("KelvoraMU0202")));
  tab->RunButton()->SetValue(true);
  WriteBlock(0);
  WriteBlock(1);
  // Stream 1 gets two blocks, stream 2 one.
  WriteBlock(0, kRecordBlockSize);
  tab->RunButton()->SetValue(false);

  const QStringList first = CrLfLines(Path(QStringLiteral("1_") + kStamp + QStringLiteral(".cfg")));
  const QStringList second = CrLfLines(Path(QStringLiteral("2_") + kStamp + QStringLiteral(".cfg")));
  ASSERT_EQ(first.size(), 17);
  ASSERT_EQ(second.size(), 17);
  EXPECT_EQ(first[12], QStringLiteral("4000,8000"));
  EXPECT_EQ(second[12], QStringLiteral("4000,4000"));
  // The start stamp in the cfg comes from the tab's clock.
  EXPECT_EQ(first[13], QStringLiteral("21/06/2012,10:11:12.000000"));
  EXPECT_EQ(first[15], QStringLiteral("ASCII"));
  // A COMTRADE recording opens nothing and draws no trend.
  EXPECT_TRUE(dialogs.opened.empty());
  EXPECT_TRUE(Hidden(tab->TrendGraph()));
}

// A full disk at the very first block ends the recording; the RUN/STOP
// button comes back so that a new recording can be started.
TEST_F(RecorderTabTest, FullDiskAtTheFirstBlockStopsAndBringsTheButtonBack) {
  ASSERT_TRUE(Enter());
  tab->RunButton()->SetValue(true);
  {
    // A file size limit of 100000 bytes while the first block is written, lifted when the scope
    // ends.
    testing::FileSizeLimit full(100000);
    WriteBlock(0);
  }
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Attention"));
  EXPECT_FALSE(state.modes.RecordingMode);
  EXPECT_FALSE(tab->RunButton()->Value());
  // The recording has ended and the button is visible and enabled again.
  EXPECT_FALSE(Hidden(tab->RunButton()));
  EXPECT_TRUE(tab->RunButton()->isEnabled());
  // Only whole lines stayed; the log counts exactly those.
  const QStringList lines = CrLfLines(Path(kStamp + QStringLiteral(".txt")));
  ASSERT_GT(lines.size(), 0);
  // The last remaining line has all ten fields, so no cut-off line stays in the file.
  EXPECT_EQ(lines.last().split(';').size(), 10);
  const QStringList errorLog = CrLfLines(Path(QStringLiteral("Errorlog ") + kStamp + QStringLiteral(".txt")));
  ASSERT_EQ(errorLog.size(), 15);
  // The received count in the log equals the lines actually kept.
  EXPECT_EQ(errorLog[10],
            QStringLiteral("Count of received samples        : ") + QString::number(lines.size()));
}

// A block that completes while STOP stops the capture (the stop lets
// pending frames in) and cannot be written: its message still comes, once,
// after the files are complete.
TEST_F(RecorderTabTest, AWriteThatFailsWhileTheRecordingEndsIsStillTold) {
  ASSERT_TRUE(Enter());
  tab->RunButton()->SetValue(true);
  WriteBlock(0);
  // The STOP handler yields first, then the stop of the capture does.
  int yields = 0;
  bool delivered = false;
  engine.control.SetYield([&] {
    if (++yields != 2) return;
    delivered = true;
    // Leaves room for about 100 more bytes, so the late block fits only in part.
    testing::FileSizeLimit full(
        static_cast<rlim_t>(QFileInfo(Path(kStamp + QStringLiteral(".txt"))).size() + 100));
    WriteBlock(0, kRecordBlockSize);
  });
  tab->RunButton()->SetValue(false);
  // Proves the late block was delivered during the stop.
  ASSERT_TRUE(delivered);
  EXPECT_FALSE(tab->IsRecording());
  // The failed write is reported exactly once, as an information message beginning "Disk full.".
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("Disk full.\r\n")));
  EXPECT_EQ(dialogs.messages[0].icon, shared::MessageIcon::Information);
  // The log counts what reached the file: the first block and the lines that fitted.
  const QStringList lines = CrLfLines(Path(kStamp + QStringLiteral(".txt")));
  // More than the first block and less than two blocks reached the file.
  EXPECT_GT(lines.size(), kRecordBlockSize);
  EXPECT_LT(lines.size(), 2 * kRecordBlockSize);
  EXPECT_EQ(CrLfLines(Path(QStringLiteral("Errorlog ") + kStamp + QStringLiteral(".txt"))).value(10),
            QStringLiteral("Count of received samples        : %1").arg(lines.size()));
}

// ---------------------------------------------------------------- tab change

// A tab change ends the recording through the one end (the main window
// calls EndRecording before it resets the tab) and the tab comes back fresh.
TEST_F(RecorderTabTest, ATabChangeFinishesTheRecordingAndResetsTheTab) {
  state.StreamCount = 2;
  ASSERT_TRUE(Enter(QStringLiteral("KelvoraMU0202")));
  tab->RunButton()->SetValue(true);
  WriteBlock(0);
  // Ten more samples, the counter going on.
  for (int i = 0; i < 10; ++i) {
    state.streams[0].SampleCounters[static_cast<size_t>(i)] = i;
    StoreRow(recording->Session(), state, 0, static_cast<int16_t>(i), i);
  }
  state.streams[0].RecIndex = 10;
  tab->SetRecordDurationCaption(QStringLiteral("0.9s / 3600 samples"));

  // Away to another tab and back, with only one stream ID now.
  tab->EndRecording(QString());
  EXPECT_FALSE(tab->IsRecording());
  EXPECT_FALSE(state.modes.CaptureRunning);
  // A second end with nothing recording shows no message and opens nothing, whatever the text.
  tab->EndRecording(QStringLiteral("nothing to end"));  // no recording: nothing happens
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(dialogs.opened.empty());
  const QString stream1 = QStringLiteral("1_") + kStamp + QStringLiteral(".txt");
  // The partial block was written as well: one block plus 10 lines.
  EXPECT_EQ(CrLfLines(Path(stream1)).size(), kRecordBlockSize + 10);
  EXPECT_EQ(CrLfLines(Path(QStringLiteral("Errorlog ") + stream1)).size(), 15);
  // Stream 2 sent nothing: it has no file.
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("2_") + kStamp + QStringLiteral(".txt"))));
  tab->Leave(change);
  EXPECT_TRUE(Hidden(tab->RunButton()));
  // A non-default track mode, so the reset on entering shows as a return to Pan.
  tab->TrendGraph()->SetTrackMode(views::Graph::Track::ZoomRect);
  // Entered without a second ID, so only one stream now.
  ASSERT_TRUE(Enter());

  EXPECT_FALSE(tab->RunButton()->Value());
  EXPECT_FALSE(Hidden(tab->RunButton()));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(tab->FormatOption(i)->isEnabled());
  EXPECT_TRUE(tab->FormatOption(0)->isChecked());
  EXPECT_EQ(tab->DurationLabel()->text(), QStringLiteral("0s / 0 samples"));
  EXPECT_FALSE(tab->DurationLabel()->font().bold());
  EXPECT_EQ(tab->DurationLabel()->palette().color(QPalette::WindowText), QColor(Qt::black));
  // The name is back to the placeholder, not the finished recording's name.
  EXPECT_EQ(tab->Runner().RecordFileName(),
            QStringLiteral("SV record dd.mm.yyyy hh-MM-ss.txt (after 'RUN')"));
  EXPECT_EQ(tab->FileNameLabel(0)->text(),
            Path(QStringLiteral("SV record dd.mm.yyyy hh-MM-ss.txt (after 'RUN')")));
  EXPECT_TRUE(Hidden(tab->FileNameLabel(1)));
  EXPECT_TRUE(Hidden(tab->LogButton()));
  EXPECT_TRUE(Hidden(tab->TrendGraph()));
  EXPECT_EQ(tab->TrendGraph()->TrackMode(), views::Graph::Track::Pan);

  // Before any new recording a double click opens nothing.
  QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // After the reset no recording is named, so the double click opens nothing.
  QCoreApplication::sendEvent(tab->FileNameLabel(0), &click);
  EXPECT_TRUE(dialogs.opened.empty());
}

TEST_F(RecorderTabTest, EnteringTheTabWithAMissingDataPathWarnsAndRefuses) {
  ASSERT_TRUE(Enter());
  const QString shown = tab->FileNameLabel(0)->text();
  settings.DataPath = dir.path() + QStringLiteral("/missing");
  // Entering with the missing path returns false and shows one warning.
  EXPECT_FALSE(Enter());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Attention"));
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("The given path under 'Setup' is not available!\r\n"
                                                     "Please check the specified path for errors."));
  EXPECT_EQ(dialogs.messages[0].icon, shared::MessageIcon::Warning);
  // The record name is cleared while the label keeps what it showed before.
  EXPECT_TRUE(tab->Runner().RecordFileName().isEmpty());
  EXPECT_EQ(tab->FileNameLabel(0)->text(), shown);
}

// ----------------------------------------------------------------- options

TEST_F(RecorderTabTest, FormatOptionsSetTheFormatThePlaceholderAndSave) {
  struct Case {
    int option;
    const char* format;
    const char* placeholder;
    bool hidesTrend;
  };
  // Ordered so that every click changes the option; TXT is the only format that keeps trend and
  // log visible.
  const Case cases[] = {
      {1, "EXCEL", "SV record dd.mm.yyyy hh-MM-ss.xls (after 'RUN')", true},
      {2, "COMTRADE", "SV record dd.mm.yyyy hh-MM-ss.dat (after 'RUN')", true},
      {0, "TXT", "SV record dd.mm.yyyy hh-MM-ss.txt (after 'RUN')", false},
  };
  ASSERT_TRUE(Enter());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // Shown before each click so the test sees which formats hide them.
    tab->TrendGraph()->show();
    tab->LogButton()->show();
    const int savesBefore = saves;
    tab->FormatOption(c.option)->click();
    EXPECT_EQ(settings.FileFormat, QString::fromLatin1(c.format));
    EXPECT_EQ(tab->Runner().RecordFileName(), QString::fromLatin1(c.placeholder));
    EXPECT_EQ(tab->FileNameLabel(0)->text(), Path(QString::fromLatin1(c.placeholder)));
    EXPECT_EQ(Hidden(tab->TrendGraph()), c.hidesTrend);
    EXPECT_EQ(Hidden(tab->LogButton()), c.hidesTrend);
    // Every format click saves the settings exactly once.
    EXPECT_EQ(saves, savesBefore + 1);
  }
}

TEST_F(RecorderTabTest, TriggerOptionsShowTheTriggerValuesAndKeepTheChoice) {
  ASSERT_TRUE(Enter());
  // The trigger value controls: shown with trigger options 0 and 1, hidden with option 2.
  const char* values[] = {"Shape9",     "Label3(5)", "Label3(6)", "Label3(9)", "Label3(22)", "Label3(23)",
                          "Label3(24)", "Text3(2)",  "Text3(3)",  "Text3(4)",  "Text3(5)"};
  struct Case {
    int option;
    int16_t stored;
    bool valuesShown;
    bool pauseEnabled;
  };
  const int savesBefore = saves;
  // Option 0 stores 0, option 2 stores -1 and option 1 stores 1; only option 1 enables the pause
  // box.
  for (const Case c : {Case{0, 0, true, false}, Case{2, -1, false, false}, Case{1, 1, true, true}}) {
    SCOPED_TRACE(c.option);
    tab->TriggerOption(c.option)->click();
    EXPECT_EQ(settings.SingleTrigger, c.stored);
    for (const char* name : values) EXPECT_EQ(!Hidden(Find(name)), c.valuesShown) << name;
    EXPECT_EQ(Find("Text3(8)")->isEnabled(), c.pauseEnabled);
  }
  // Trigger clicks change the setting without calling save.
  EXPECT_EQ(saves, savesBefore);  // kept with the next saving of all settings

  // The choice outlasts a tab change, though the strip shows every control.
  tab->TriggerOption(2)->click();
  // Enter shows every control first, yet the stored option 2 hides the trigger values again.
  ASSERT_TRUE(Enter());
  EXPECT_TRUE(Hidden(Find("Text3(2)")));
}

// ------------------------------------------------------- in the main window

class RecorderInTheWindow : public RecorderWindowTest {
 protected:
  // Frames of stream 1 until the device stops taking them or `count` went.
  void Deliver(svsim::StreamGenerator& stream, int count) {
    // Stops at the first frame the device refuses, as after the capture has stopped.
    for (int i = 0; i < count; ++i)
      if (!device.Deliver(stream.Next())) return;
  }
};

TEST_F(RecorderInTheWindow, AMissingDataPathWarnsAndLeadsToTheSetupTab) {
  // A data path that does not exist, stored before the window starts.
  Store(QStringLiteral("Path of stored data"), data.path() + QStringLiteral("/gone"));
  Start();
  window->Tabs()->Select(mainwindow::kTabRecorder);

  EXPECT_EQ(dialogs.TextsTitled(QStringLiteral("Attention")),
            std::vector<QString>{QStringLiteral("The given path under 'Setup' is not available!\r\n"
                                                "Please check the specified path for errors.")});
  // The warning leads to the Setup tab, whose index is stored as the active tab.
  EXPECT_EQ(SelectedTab(), mainwindow::kTabSetup);
  EXPECT_EQ(Stored(QStringLiteral("MainActiveTab")), QStringLiteral("7"));
  EXPECT_TRUE(Box(3)->isVisibleTo(window.get()));
  EXPECT_TRUE(Tab().Runner().RecordFileName().isEmpty());
}

// A RUN whose capture cannot start (the adapter is down) ends at once: its
// files are taken back, and the tab names none.
TEST_F(RecorderInTheWindow, ARunOnAnAdapterThatIsDownNamesNoFile) {
  Start();
  window->Tabs()->Select(mainwindow::kTabRecorder);
  const QString placeholder =
      data.path() + QDir::separator() + QStringLiteral("SV record dd.mm.yyyy hh-MM-ss.txt (after 'RUN')");
  // The next capture start fails with this status.
  device.startResults.push_back(
      capture::CaptureStatus::Failure(capture::CaptureFailure::Other, QStringLiteral("The adapter is down")));
  Tab().RunButton()->SetValue(true);
  EXPECT_FALSE(Tab().IsRecording());
  EXPECT_FALSE(Tab().RunButton()->Value());
  // The files made for the RUN are removed again, so the data folder is empty.
  EXPECT_EQ(QDir(data.path()).entryList(QDir::Files), QStringList());
  // Both the label's text and its tooltip return to the placeholder.
  EXPECT_EQ(Tab().FileNameLabel(0)->text(), placeholder);
  EXPECT_EQ(Tab().FileNameLabel(0)->toolTip(), placeholder);
  EXPECT_EQ(Tab().Runner().RecordFileName(),
            QStringLiteral("SV record dd.mm.yyyy hh-MM-ss.txt (after 'RUN')"));
}

TEST_F(RecorderInTheWindow, RecordsUntilStopAndATabChangeResetsTheTab) {
  Start();
  window->Tabs()->Select(mainwindow::kTabRecorder);
  ASSERT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(Tab().RunButton()->isVisibleTo(window.get()));
  EXPECT_EQ(
      Tab().FileNameLabel(0)->text(),
      data.path() + QDir::separator() + QStringLiteral("SV record dd.mm.yyyy hh-MM-ss.txt (after 'RUN')"));

  svsim::StreamGenerator stream(svsim::StreamConfig{}, svsim::PhaseSet{});
  Tab().RunButton()->SetValue(true);
  ASSERT_TRUE(state.modes.RecordingMode);
  EXPECT_FALSE(Tab().RunButton()->isVisibleTo(window.get()));
  // Two full blocks and 417 more frames.
  Deliver(stream, 2 * kRecordBlockSize + 400 + 17);
  // Settle waits until the blocks handed over are written.
  Tab().Runner().Session().Settle();  // the blocks handed over are written
  EXPECT_TRUE(Tab().RunButton()->isVisibleTo(window.get()));
  // Every frame is recorded, the first one included, and every display
  // block counts; the caption has the latest count within a second.
  EXPECT_TRUE(kelvora::testing::WaitFor(
      [&] { return Tab().DurationLabel()->text() == QStringLiteral("2.1s / 8400 samples"); }, 5000))
      << Tab().DurationLabel()->text().toStdString();

  Tab().RunButton()->SetValue(false);
  EXPECT_FALSE(state.modes.CaptureRunning);
  // STOP shows the exact total of 8417 samples and the duration that goes with it.
  EXPECT_EQ(Tab().DurationLabel()->text(), QStringLiteral("2.10425s / 8417 samples"));
  const QString recording = data.path() + QDir::separator() + Tab().Runner().RecordFileName();
  // Every delivered frame is one line, the first included.
  EXPECT_EQ(CrLfLines(recording).size(), 2 * kRecordBlockSize + 400 + 17);
  EXPECT_EQ(CrLfLines(ErrorLogPath(data.path(), Tab().Runner().RecordFileName())).size(), 15);
  EXPECT_TRUE(Tab().LogButton()->isVisibleTo(window.get()));
  EXPECT_TRUE(Tab().TrendGraph()->isVisibleTo(window.get()));

  // A second recording, ended by a change to the Values tab.
  Tab().RunButton()->SetValue(true);
  Deliver(stream, kRecordBlockSize + 5);
  const QString second = data.path() + QDir::separator() + Tab().Runner().RecordFileName();
  // Switching to the Values tab ends the second recording without a STOP.
  window->Tabs()->Select(mainwindow::kTabValues);
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_FALSE(state.modes.RecordingMode);
  // The stopped capture takes no more frames.
  EXPECT_FALSE(device.Deliver(stream.Next()));

  window->Tabs()->Select(mainwindow::kTabRecorder);
  EXPECT_TRUE(Tab().RunButton()->isVisibleTo(window.get()));
  EXPECT_FALSE(Tab().RunButton()->Value());
  EXPECT_FALSE(Tab().LogButton()->isVisibleTo(window.get()));
  EXPECT_FALSE(Tab().TrendGraph()->isVisibleTo(window.get()));
  EXPECT_FALSE(Tab().FileNameLabel(1)->isVisibleTo(window.get()));
  EXPECT_EQ(Tab().DurationLabel()->text(), QStringLiteral("0s / 0 samples"));
  EXPECT_TRUE(Tab().FormatOption(0)->isEnabled());
  // The tab change finished the second recording: every sample and its log.
  ASSERT_NE(second, recording);
  EXPECT_EQ(CrLfLines(second).size(), kRecordBlockSize + 5);
  EXPECT_EQ(CrLfLines(recording).size(), 2 * kRecordBlockSize + 400 + 17);
  EXPECT_EQ(CrLfLines(ErrorLogPath(data.path(), QFileInfo(second).fileName())).size(), 15);
}

}  // namespace
}  // namespace kelvora::recorder
