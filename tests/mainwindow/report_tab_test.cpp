// SPDX-License-Identifier: GPL-3.0-or-later
// The Report tab in the real main window: the page built on the first
// entry, RUN taking one frame from the fake capture, the watchdog when none
// comes, and the stream finder's frames rewriting the page.

#include "views/report_tab.h"

#include <QElapsedTimer>
#include <QFontInfo>
#include <QHelpEvent>
#include <QListWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>

#include "mainwindow/main_window_fixture.h"
#include "mainwindow/stream_finder_window.h"
#include "mainwindow/tab_strip.h"
#include "mainwindow/twips.h"
#include "shared/sv_id_text.h"
#include "svsim/frame_builder.h"
#include "views/controls/elided_text.h"
#include "views/controls/toggle_button.h"

namespace kelvora::testing {
namespace {

using mainwindow::kTabReport;
using mainwindow::kTabValues;

std::vector<uint8_t> Frame(const std::string& svId, uint16_t smpCnt, uint8_t smpSynch = 2,
                           bool vlan = false) {
  svsim::StreamConfig config;
  config.svId = svId;
  config.smpSynch = smpSynch;
  config.vlan = vlan;
  config.vlanId = 4095;
  config.vlanPriority = 7;
  svsim::Sample sample;
  sample.smpCnt = smpCnt;
  return svsim::FrameBuilder(config).Build(sample);
}

class ReportTabTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    device.adapterList = {{QStringLiteral("lo"), QStringLiteral("Loopback"), true}};
    Store(QStringLiteral("FilterContentString"), QStringLiteral("MU01"));
    Store(QStringLiteral("MainActiveTab"), QStringLiteral("2"));
  }

  void EnterReport() {
    window->Tabs()->Select(kTabReport);
    ASSERT_EQ(SelectedTab(), kTabReport);
  }
  views::ToggleButton* Run() { return Find<views::ToggleButton>(QStringLiteral("Command2")); }
  QPushButton* Print() { return Find<QPushButton>(QStringLiteral("Command4")); }
  QLabel* Caption(int i) { return Find<QLabel>(QStringLiteral("Label7(%1)").arg(i)); }
  QLabel* Value(int i) { return Find<QLabel>(QStringLiteral("Label8(%1)").arg(i)); }
};

TEST_F(ReportTabTest, FirstEntryBuildsTheRowsWithPlaceholders) {
  Start();
  // Before the first entry only the first value holds its placeholder.
  EXPECT_EQ(Value(0)->text(), QStringLiteral("- - - -"));
  EXPECT_EQ(Value(1)->text(), QString());
  EXPECT_FALSE(Print()->isEnabled());

  EnterReport();
  EXPECT_TRUE(Run()->isVisible());
  EXPECT_EQ(Run()->text(), QStringLiteral("RUN"));
  EXPECT_TRUE(Print()->isVisible());
  EXPECT_FALSE(Print()->isEnabled());
  EXPECT_TRUE(Find<QRadioButton>(QStringLiteral("Option3(6)"))->isVisible());
  EXPECT_TRUE(Find<QRadioButton>(QStringLiteral("Option3(6)"))->isChecked());
  EXPECT_FALSE(Find<QRadioButton>(QStringLiteral("Option3(7)"))->isVisible());  // no second ID

  const int pitch = Caption(1)->y() - Caption(0)->y();
  EXPECT_EQ(pitch, mainwindow::Px(300));
  for (int i = 0; i < views::kReportRows; ++i) {
    EXPECT_TRUE(Caption(i)->isVisible()) << i;
    EXPECT_EQ(Caption(i)->y(), Caption(0)->y() + pitch * i) << i;
    EXPECT_EQ(Value(i)->y(), Caption(i)->y()) << i;
    const bool placeholder = i <= 9 || i == 12;
    EXPECT_EQ(Value(i)->text(), placeholder ? QStringLiteral("- - - -") : QString()) << i;
  }
  EXPECT_EQ(Caption(0)->text(), QStringLiteral("Used filter string:"));
  EXPECT_TRUE(Caption(0)->font().bold());
  EXPECT_FALSE(Caption(3)->font().bold());
  EXPECT_EQ(Caption(12)->text(), QStringLiteral("Complete packet:"));
  EXPECT_TRUE(Caption(12)->font().underline());
  EXPECT_EQ(Caption(13)->text(), QStringLiteral(" "));
  EXPECT_TRUE(QFontInfo(Value(13)->font()).fixedPitch());
  EXPECT_DOUBLE_EQ(Value(13)->font().pointSizeF(), 9.75);
}

TEST_F(ReportTabTest, RunAnalysesTheFrameAfterTheLengthFrameAndKeepsItAcrossTabs) {
  Start();
  EnterReport();
  Run()->click();
  EXPECT_FALSE(Run()->isVisible());
  EXPECT_TRUE(state.modes.ReportRequested);
  EXPECT_TRUE(state.modes.CaptureRunning);
  EXPECT_TRUE(Find<QWidget>(QStringLiteral("Shape12(3)"))->isVisible());

  ASSERT_TRUE(device.Deliver(Frame("MU01", 1)));  // the length
  EXPECT_EQ(Value(7)->text(), QStringLiteral("- - - -"));
  ASSERT_TRUE(device.Deliver(Frame("MU01", 0x0F9F)));

  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_FALSE(state.modes.ReportRequested);
  EXPECT_TRUE(Run()->isVisible());
  EXPECT_FALSE(Run()->Value());
  EXPECT_TRUE(Print()->isEnabled());
  EXPECT_FALSE(Find<QWidget>(QStringLiteral("Shape12(3)"))->isVisible());
  EXPECT_EQ(window->Report()->ShownFrame().size(), Frame("MU01", 0x0F9F).size());

  EXPECT_EQ(Value(1)->text(), QStringLiteral("01:0C:CD:04:00:01"));
  EXPECT_EQ(Value(3)->text(), QStringLiteral("0x88BA"));
  EXPECT_EQ(Value(7)->text(), QStringLiteral("MU01"));
  EXPECT_EQ(Value(8)->text(), QStringLiteral("3999"));
  EXPECT_EQ(Value(9)->text(), QStringLiteral("value=2; synchronized by a global area clock"));
  EXPECT_TRUE(Value(13)->text().startsWith(QStringLiteral("00: 01 0C CD 04 00 01 ")));
  EXPECT_EQ(Value(13)->x(), Caption(13)->x());  // the dump starts at the caption column
  for (int i = 0; i <= 6; ++i) EXPECT_TRUE(Value(i)->isVisible()) << i;

  window->Tabs()->Select(kTabValues);
  EnterReport();
  EXPECT_EQ(Value(7)->text(), QStringLiteral("MU01"));
  EXPECT_EQ(Value(8)->text(), QStringLiteral("3999"));
}

TEST_F(ReportTabTest, PrintReportPrintsThePageOnTheChosenPrinter) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  const QString pdf = out.filePath(QStringLiteral("report.pdf"));
  QString printerName;
  PrintToPdf(pdf, printerName);
  Start();
  EnterReport();
  Run()->click();
  ASSERT_TRUE(device.Deliver(Frame("MU01", 1)));
  ASSERT_TRUE(device.Deliver(Frame("MU01", 0x0F9F)));
  ASSERT_TRUE(Print()->isEnabled());
  Print()->click();

  EXPECT_EQ(printerName, QStringLiteral("Beta"));  // the Setup list's choice
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(30000));
  const QString page = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(page.contains(QStringLiteral("Report of received sample set;"))) << page.toStdString();
  EXPECT_TRUE(page.contains(QStringLiteral("MU01")));
  EXPECT_TRUE(page.contains(QStringLiteral("3999")));
  EXPECT_TRUE(page.contains(QStringLiteral("00: 01 0C CD 04 00 01")));
  EXPECT_TRUE(page.contains(QStringLiteral("Valdrex GmbH & Co. KG; dated")));
}

// Printers added while the program runs: the Setup list shows them when
// the tab is shown, and a print goes to the printer chosen, by its name,
// also when a printer added since has moved the positions.
TEST_F(ReportTabTest, PrintersAddedWhileRunningAreListedAndTheChosenOneKept) {
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  QString printerName;
  PrintToPdf(out.filePath(QStringLiteral("report.pdf")), printerName);
  Start();
  window->Tabs()->Select(mainwindow::kTabSetup);
  auto* list = Find<QComboBox>(QStringLiteral("Combo2"));
  list->setCurrentIndex(2);
  ASSERT_EQ(window->Setup()->CurrentPrinterName(), QStringLiteral("Gamma"));

  printers.names.prepend(QStringLiteral("Added"));
  window->Tabs()->Select(mainwindow::kTabValues);
  window->Tabs()->Select(mainwindow::kTabSetup);
  ASSERT_EQ(list->count(), 4);
  EXPECT_EQ(list->itemText(0), QStringLiteral("Added"));
  EXPECT_EQ(list->itemText(2), QStringLiteral("*Beta"));
  EXPECT_EQ(list->currentIndex(), 3);
  EXPECT_EQ(settings.Printerchoice, 3);
  EXPECT_EQ(Stored(QStringLiteral("Printerchoice")), QStringLiteral("3"));

  // One more, and straight to a print without passing the Setup tab.
  printers.names.prepend(QStringLiteral("First"));
  EnterReport();
  Run()->click();
  ASSERT_TRUE(device.Deliver(Frame("MU01", 1)));
  ASSERT_TRUE(device.Deliver(Frame("MU01", 2)));
  Print()->click();
  EXPECT_EQ(printerName, QStringLiteral("Gamma"));
  EXPECT_EQ(list->count(), 5);
}

TEST_F(ReportTabTest, WithoutAPrinterThePrintButtonStaysDisabledAfterAReport) {
  printers.names.clear();
  printers.defaultName.clear();
  Start();
  ASSERT_TRUE(window->PrintingDisabled());
  EnterReport();
  Run()->click();
  ASSERT_TRUE(device.Deliver(Frame("MU01", 1)));
  ASSERT_TRUE(device.Deliver(Frame("MU01", 2)));
  ASSERT_EQ(Value(8)->text(), QStringLiteral("2"));
  EXPECT_FALSE(Print()->isEnabled());
}

TEST_F(ReportTabTest, AReportFrameIsReadWholeWithItsOwnLength) {
  Start();
  EnterReport();
  Run()->click();
  const std::vector<uint8_t> shortFrame = Frame("MU01", 1);
  ASSERT_TRUE(device.Deliver(shortFrame));
  std::vector<uint8_t> longFrame = Frame("MU01", 2);
  longFrame.resize(longFrame.size() + 40, 0xEE);
  ASSERT_TRUE(device.Deliver(longFrame));
  ASSERT_EQ(window->Report()->ShownFrame().size(), longFrame.size());
  EXPECT_EQ(window->Report()->ShownFrame()[shortFrame.size()], 0xEE);
  EXPECT_EQ(Value(8)->text(), QStringLiteral("2"));
  // The tail shows in the dump, where the length frame would have cut it.
  const int row = static_cast<int>(shortFrame.size()) / 16;
  EXPECT_TRUE(Value(13 + row)->text().contains(QStringLiteral("EE EE")))
      << Value(13 + row)->text().toStdString();
}

// RUN waits for the next frame of the station chosen on the Report tab:
// frames of the other station pass by, the page stays as it was.
TEST_F(ReportTabTest, RunAnalysesTheNextFrameOfTheChosenStation) {
  Store(QStringLiteral("FilterContentString2"), QStringLiteral("MU02"));
  Start();
  EnterReport();
  ASSERT_EQ(state.StreamCount, 2);
  Run()->click();
  ASSERT_TRUE(device.Deliver(Frame("MU02", 1)));  // the length frame
  for (uint16_t n = 2; n < 20; ++n) ASSERT_TRUE(device.Deliver(Frame("MU02", n)));
  EXPECT_TRUE(state.modes.ReportRequested);
  EXPECT_FALSE(Run()->isVisible());
  EXPECT_EQ(Value(7)->text(), QStringLiteral("- - - -"));
  ASSERT_TRUE(device.Deliver(Frame("MU01", 7)));
  EXPECT_FALSE(state.modes.ReportRequested);
  EXPECT_TRUE(Run()->isVisible());
  EXPECT_TRUE(Value(1)->isVisible());
  EXPECT_EQ(Value(7)->text(), QStringLiteral("MU01"));
  EXPECT_EQ(Value(8)->text(), QStringLiteral("7"));

  Find<QRadioButton>(QStringLiteral("Option3(7)"))->click();
  // The Report pair only picks the station the report shows.
  EXPECT_EQ(state.SelectedStream, 1);
  EXPECT_EQ(state.streams[0].FilterContentString, "MU01");
  Run()->click();
  ASSERT_TRUE(device.Deliver(Frame("MU01", 1)));
  ASSERT_TRUE(device.Deliver(Frame("MU01", 2)));
  ASSERT_TRUE(device.Deliver(Frame("MU02", 5)));
  EXPECT_TRUE(Value(1)->isVisible());
  EXPECT_EQ(Value(7)->text(), QStringLiteral("MU02"));
  EXPECT_EQ(Value(8)->text(), QStringLiteral("5"));
}

// With one station ID the report is of the next frame of any stream, and
// the page shows it whole: also after a second ID was set and taken away
// again, which leaves two streams counted.
TEST_F(ReportTabTest, WithOneIdRunAnalysesTheNextFrameOfAnyStream) {
  Start();
  for (const bool secondTakenAway : {false, true}) {
    SCOPED_TRACE(secondTakenAway ? "second ID taken away" : "one ID");
    if (secondTakenAway) {
      window->Tabs()->Select(mainwindow::kTabSetup);
      Box(14)->setText(QStringLiteral("MU02"));
      Box(14)->clear();
      ASSERT_EQ(state.StreamCount, 2);
    }
    EnterReport();
    Run()->click();
    ASSERT_TRUE(device.Deliver(Frame("MU01", 1)));  // the length frame
    ASSERT_TRUE(device.Deliver(Frame("OtherSender", secondTakenAway ? 43 : 42)));
    EXPECT_FALSE(state.modes.ReportRequested);
    EXPECT_TRUE(Run()->isVisible());
    for (int row = 0; row < 10; ++row) EXPECT_TRUE(Value(row)->isVisible()) << row;
    EXPECT_EQ(Value(7)->text(), QStringLiteral("OtherSender"));
    EXPECT_EQ(Value(8)->text(), secondTakenAway ? QStringLiteral("43") : QStringLiteral("42"));
  }
}

// With two stations, a frame of the one not chosen that reaches the page
// (the analysis is also called outside RUN) shows nothing of itself: the
// head rows hide, and the ID, counter, sync and dump rows keep the chosen
// station's report.
TEST_F(ReportTabTest, AFrameOfTheStationNotChosenIsNeverShown) {
  Store(QStringLiteral("FilterContentString2"), QStringLiteral("MU02"));
  Start();
  EnterReport();
  Run()->click();
  ASSERT_TRUE(device.Deliver(Frame("MU01", 1)));
  ASSERT_TRUE(device.Deliver(Frame("MU01", 5)));
  ASSERT_EQ(Value(7)->text(), QStringLiteral("MU01"));
  const auto before = window->Report()->ValueTexts();

  const std::vector<uint8_t> other = Frame("MU02", 9, 0);
  window->Report()->ReportAnalyse(other);
  const auto after = window->Report()->ValueTexts();
  for (int row = 0; row < 7; ++row) EXPECT_FALSE(Value(row)->isVisible()) << row;
  for (int row = 7; row < views::kReportRows; ++row)
    EXPECT_EQ(after[static_cast<size_t>(row)], before[static_cast<size_t>(row)]) << row;
}

TEST_F(ReportTabTest, TheFilterRowListsTheShownStreamFirst) {
  // After the second ID was chosen on another tab, the frame handler matches
  // it as the shown stream; the filter row says so, in the slots' order.
  Store(QStringLiteral("FilterContentString2"), QStringLiteral("MU02"));
  Start();
  window->Tabs()->Select(kTabValues);
  Find<QRadioButton>(QStringLiteral("Option3(1)"))->click();
  ASSERT_EQ(state.SelectedStream, 2);
  EnterReport();
  Run()->click();
  ASSERT_TRUE(device.Deliver(Frame("MU02", 1)));
  ASSERT_TRUE(device.Deliver(Frame("MU02", 5)));
  EXPECT_EQ(Value(7)->text(), QStringLiteral("MU02"));
  EXPECT_TRUE(Value(0)->text().endsWith(QStringLiteral(" / MU02 / MU01"))) << Value(0)->text().toStdString();
}

TEST_F(ReportTabTest, LeavingAWaitingReportEndsItAndRunReadsRunAgain) {
  Start();
  EnterReport();
  Run()->click();
  ASSERT_EQ(Run()->text(), QStringLiteral("WAIT"));
  window->Tabs()->Select(kTabValues);
  EXPECT_FALSE(state.modes.ReportRequested);
  EXPECT_FALSE(state.modes.CaptureRunning);
  EnterReport();
  EXPECT_TRUE(Run()->isVisible());
  EXPECT_FALSE(Run()->Value());
  EXPECT_EQ(Run()->text(), QStringLiteral("RUN"));
  // A frame arriving now is no report.
  device.Deliver(Frame("MU01", 1));
  device.Deliver(Frame("MU01", 2));
  EXPECT_EQ(Value(8)->text(), QStringLiteral("- - - -"));
}

TEST_F(ReportTabTest, StreamFinderFramesRewriteThePageAndListTheirSvId) {
  Start();
  EnterReport();  // the page is built
  window->Tabs()->Select(mainwindow::kTabSetup);
  int sent = 0;
  QTimer feeder;
  feeder.setInterval(2);
  QObject::connect(&feeder, &QTimer::timeout, [&] {
    mainwindow::StreamFinderWindow* finder = window->StreamFinder();
    if (!finder) return;
    if (finder->List()->count() == 1 && sent > 3) {
      finder->OkButton()->click();
      return;
    }
    if (!device.IsRunning()) {
      if (window->Engine().timers.rearm.IsCounting()) window->Engine().timers.rearm.Fire();
      return;
    }
    device.Deliver(Frame("MU07", static_cast<uint16_t>(100 + sent++)));
  });
  feeder.start();
  Find<QPushButton>(QStringLiteral("Command7"))->click();  // returns when the finder closed
  feeder.stop();

  ASSERT_GT(sent, 3);
  ASSERT_EQ(window->StreamFinder(), nullptr);
  // The page shows the first frame of the look (the frame before it only
  // gave the length); the later frames of a sender already seen in the look
  // are only read for their svID.
  EXPECT_EQ(Value(7)->text(), QStringLiteral("MU07"));
  EXPECT_EQ(Value(8)->text(), QStringLiteral("101"));
  EXPECT_TRUE(Value(13)->text().startsWith(QStringLiteral("00: 01 0C CD 04 00 01")));
}

TEST_F(ReportTabTest, WatchdogWithoutAFrameGivesRunBack) {
  Start();
  EnterReport();
  Run()->click();
  ASSERT_FALSE(Run()->isVisible());
  window->Engine().timers.watchdog.Fire();
  EXPECT_FALSE(state.modes.ReportRequested);
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_TRUE(Run()->isVisible());
  EXPECT_TRUE(Run()->isEnabled());
  EXPECT_FALSE(Run()->Value());
  EXPECT_FALSE(Print()->isEnabled());  // no report yet
  EXPECT_EQ(Value(7)->text(), QStringLiteral("- - - -"));
}

// 130 characters, distinct at both ends.
const std::string kLongId = "IED_Bay07/LLN0$MS$MSVCB01_" + std::string(100, 'x') + "_END";
const std::string kUtf8Id = "FND_\xC3\x84\xC3\x96\xC3\x9C_\xC2\xB5\xE2\x82\xAC";

// The tooltip the label shows when the pointer rests on it.
QString HoverTip(QWidget* w) {
  QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), w->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(w, &help);
  const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
  QToolTip::hideText();
  return shown;
}

// Every text on the page stands clear of every other and of the controls,
// at the smallest window and at a large one: a long ID is elided in its row
// (whole in the tooltip), a VLAN-tagged ethertype is read whole beside the
// station choice, a UTF-8 ID reads as its characters.
TEST_F(ReportTabTest, LongUtf8AndVlanRowsStayReadableAndClearOfEachOther) {
  Store(QStringLiteral("FilterContentString"), shared::StoredSvId(kLongId));
  Store(QStringLiteral("FilterContentString2"), shared::StoredSvId(kUtf8Id));
  for (const QSize screen : {QSize(1024, 768), QSize(1600, 1200)}) {
    SCOPED_TRACE(screen.width());
    window.reset();
    Start(screen);
    EnterReport();
    ASSERT_EQ(state.StreamCount, 2);
    for (const auto& [id, vlan] : {std::pair{kLongId, true}, std::pair{kUtf8Id, false}}) {
      Find<QRadioButton>(QString::fromLatin1(id == kLongId ? "Option3(6)" : "Option3(7)"))->click();
      Run()->click();
      ASSERT_TRUE(device.Deliver(Frame(kLongId, 1, 2, true)));  // the length: the longest frame
      ASSERT_TRUE(device.Deliver(Frame(id, 77, 2, vlan)));
      ASSERT_FALSE(state.modes.ReportRequested);
      ASSERT_EQ(Value(8)->text(), QStringLiteral("77"));

      auto* idRow = static_cast<views::ElidedLabel*>(Value(7));
      EXPECT_EQ(idRow->text(), shared::SvIdText(id));
      if (id == kLongId) {
        EXPECT_TRUE(idRow->Elided());
        EXPECT_TRUE(idRow->ShownText().startsWith(QStringLiteral("IED_Bay07")));
        EXPECT_TRUE(idRow->ShownText().endsWith(QStringLiteral("_END")));
        EXPECT_EQ(HoverTip(idRow), QString::fromStdString(kLongId));
        EXPECT_EQ(Value(3)->text(), QStringLiteral("0x88BA (VLAN 4095, priority 7)"));
      } else {
        EXPECT_EQ(idRow->ShownText(), QStringLiteral("FND_ÄÖÜ_µ€"));
        EXPECT_FALSE(idRow->Elided());
        EXPECT_EQ(Value(3)->text(), QStringLiteral("0x88BA"));
      }
      EXPECT_TRUE(static_cast<views::ElidedLabel*>(Value(0))->Elided());  // the filter and both IDs
      EXPECT_EQ(HoverTip(Value(0)), Value(0)->text());
      for (int row = 1; row <= 9; ++row) {
        if (row == 7) continue;
        EXPECT_FALSE(static_cast<views::ElidedLabel*>(Value(row))->Elided()) << row;
      }
      // The station options name both IDs, the long one elided.
      auto* longOption =
          static_cast<views::ElidedRadioButton*>(Find<QRadioButton>(QStringLiteral("Option3(6)")));
      EXPECT_TRUE(longOption->Elided());
      EXPECT_TRUE(HoverTip(longOption).endsWith(QString::fromStdString(kLongId)));
      EXPECT_EQ(Find<QRadioButton>(QStringLiteral("Option3(7)"))->text(), QStringLiteral("FND_ÄÖÜ_µ€"));

      std::vector<QWidget*> shown;
      for (int row = 0; row < views::kReportRows; ++row) {
        if (!Caption(row)->text().trimmed().isEmpty()) shown.push_back(Caption(row));
        if (!Value(row)->text().isEmpty()) shown.push_back(Value(row));
      }
      for (const char* name :
           {"sevLabel4", "Option3(6)", "Option3(7)", "Command2", "Command4", "Picture1(2)"})
        shown.push_back(Find(QString::fromLatin1(name)));
      for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(shown[i]->isVisible()) << shown[i]->objectName().toStdString();
        for (size_t j = i + 1; j < shown.size(); ++j)
          EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
              << shown[i]->objectName().toStdString() << " and " << shown[j]->objectName().toStdString();
      }
    }
  }
}

// The IDs are the settings' bytes, whatever they are: the Setup box shows
// them as text, and what is typed there is stored as its bytes; frames are
// matched on the bytes.
TEST_F(ReportTabTest, IdsKeepTheirBytesThroughTheSetupBoxTheSettingsAndTheMatch) {
  const std::string invalid =
      "MU\xFF\xC4"
      "01";
  Store(QStringLiteral("FilterContentString"), shared::StoredSvId(invalid));
  Start();
  EXPECT_EQ(Box(12)->text(), QStringLiteral("MU\\xFF\\xC401"));
  EXPECT_EQ(state.streams[0].FilterContentString, invalid);

  window->Tabs()->Select(mainwindow::kTabSetup);
  Box(14)->setText(QStringLiteral("FND_ÄÖÜ_µ€"));
  EXPECT_EQ(state.streams[1].FilterContentString, kUtf8Id);
  EXPECT_EQ(Stored(QStringLiteral("FilterContentString2")), shared::StoredSvId(kUtf8Id));
  EXPECT_EQ(Stored(QStringLiteral("FilterContentString")), shared::StoredSvId(invalid));

  window.reset();
  Start();
  EXPECT_EQ(Box(12)->text(), QStringLiteral("MU\\xFF\\xC401"));
  EXPECT_EQ(Box(14)->text(), QStringLiteral("FND_ÄÖÜ_µ€"));
  EXPECT_EQ(state.streams[0].FilterContentString, invalid);
  EXPECT_EQ(state.streams[1].FilterContentString, kUtf8Id);

  // Each station's report is of its own frames.
  EnterReport();
  for (const auto& [option, id] : {std::pair{"Option3(7)", kUtf8Id}, std::pair{"Option3(6)", invalid}}) {
    Find<QRadioButton>(QString::fromLatin1(option))->click();
    Run()->click();
    ASSERT_TRUE(device.Deliver(Frame(kUtf8Id, 1)));  // the length
    ASSERT_TRUE(device.Deliver(Frame(id == kUtf8Id ? invalid : kUtf8Id, 5)));
    EXPECT_TRUE(state.modes.ReportRequested) << option;
    ASSERT_TRUE(device.Deliver(Frame(id, 6)));
    EXPECT_FALSE(state.modes.ReportRequested) << option;
    EXPECT_EQ(Value(7)->text(), shared::SvIdText(id));
    EXPECT_EQ(Value(8)->text(), QStringLiteral("6"));
  }
}

}  // namespace
}  // namespace kelvora::testing
