// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCloseEvent>
#include <QTabBar>
#include <QTemporaryDir>

#include "capture/capture_engine.h"
#include "mainwindow/main_window_fixture.h"
#include "recorder/recorder_tab.h"
#include "views/controls/toggle_button.h"
#include "views/values_tab.h"

namespace kelvora::testing {
namespace {

using mainwindow::kTabExit;
using mainwindow::kTabInfo;
using mainwindow::kTabRecorder;
using mainwindow::kTabReport;
using mainwindow::kTabSetup;
using mainwindow::kTabValues;

class TabSwitchTest : public MainWindowTest {
 protected:
  // Every test begins after Start(), so the main window and all its tabs exist before the test
  // body runs.
  void SetUp() override {
    MainWindowTest::SetUp();
    Start();
  }
  views::ToggleButton* ValuesRun() { return Find<views::ToggleButton>(QStringLiteral("CWButton4")); }
  // The tab constants count from 1 and QTabBar from 0, so kTabValues lands on index 1, whose
  // tooltip is checked below as "measured values". Setting the index emits currentChanged as a
  // click would, but only when the index actually changes.
  void ClickTab(int tab) { window->Tabs()->Bar()->setCurrentIndex(tab - 1); }
};

TEST_F(TabSwitchTest, EachTabShowsItsOwnControls) {
  ClickTab(kTabValues);
  EXPECT_TRUE(Find<QLabel>(QStringLiteral("Label5(0)"))->isVisible());
  EXPECT_TRUE(ValuesRun()->isVisible());
  EXPECT_TRUE(Find<QCheckBox>(QStringLiteral("Check5"))->isVisible());
  EXPECT_TRUE(Find<QLabel>(QStringLiteral("Label16"))->isVisible());
  EXPECT_TRUE(window->Values()->Logo()->isVisible());
  // Box(12) belongs to the Setup tab, so it must be hidden while Values is shown.
  EXPECT_FALSE(Box(12)->isVisible());
  EXPECT_FALSE(window->Info()->Banner()->isVisible());
  // No capture runs, so no ring.
  EXPECT_FALSE(Find<QWidget>(QStringLiteral("Shape12(0)"))->isVisible());

  ClickTab(kTabSetup);
  EXPECT_TRUE(Box(12)->isVisible());
  EXPECT_TRUE(Box(2)->isVisible());  // inside the Special functions frame
  EXPECT_TRUE(window->Setup()->Logo()->isVisible());
  EXPECT_FALSE(Find<QLabel>(QStringLiteral("Label5(0)"))->isVisible());
  EXPECT_FALSE(ValuesRun()->isVisible());
  EXPECT_FALSE(window->Values()->Logo()->isVisible());

  ClickTab(kTabInfo);
  EXPECT_TRUE(window->Info()->Banner()->isVisible());
  EXPECT_FALSE(Box(12)->isVisible());
}

TEST_F(TabSwitchTest, TheSecondStreamOptionShowsOnlyWithASecondId) {
  ClickTab(kTabValues);
  EXPECT_TRUE(Find<QRadioButton>(QStringLiteral("Option3(0)"))->isVisible());
  // Before any second ID is entered, only the first stream's option is shown.
  EXPECT_FALSE(Find<QRadioButton>(QStringLiteral("Option3(1)"))->isVisible());

  ClickTab(kTabSetup);
  Box(12)->setText(QStringLiteral("MU01"));
  Box(14)->setText(QStringLiteral("MU02"));
  ClickTab(kTabValues);
  EXPECT_TRUE(Find<QRadioButton>(QStringLiteral("Option3(1)"))->isVisible());

  // The second ID chosen as the shown stream stays chosen over tab changes.
  Find<QRadioButton>(QStringLiteral("Option3(1)"))->setChecked(true);
  ClickTab(kTabSetup);
  ClickTab(kTabValues);
  EXPECT_TRUE(Find<QRadioButton>(QStringLiteral("Option3(1)"))->isChecked());
  // Choosing the second option selects stream 2, so SelectedStream counts streams from 1.
  EXPECT_EQ(state.SelectedStream, 2);
}

TEST_F(TabSwitchTest, ATabChangeStopsTheCaptureAndStoresTheTab) {
  ClickTab(kTabValues);
  state.modes.CaptureRunning = true;
  state.modes.ValuesMode = true;
  state.modes.StreamFinderMode = true;
  // A marker under another key shows whether the tab change rewrote the whole record or only
  // MainActiveTab.
  Store(QStringLiteral("Number of samples"), QStringLiteral("marker"));

  ClickTab(kTabSetup);
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_FALSE(state.modes.ValuesMode);
  EXPECT_FALSE(state.modes.StreamFinderMode);
  EXPECT_EQ(settings.MainActiveTab, kTabSetup);
  // kTabSetup is stored as its number, 7.
  EXPECT_EQ(Stored(QStringLiteral("MainActiveTab")), QStringLiteral("7"));
  // Only the tab is written, not the whole record.
  EXPECT_EQ(Stored(QStringLiteral("Number of samples")), QStringLiteral("marker"));

  // A direct call on the same tab stops a capture all the same.
  state.modes.CaptureRunning = true;
  // Selecting the current tab again emits no change signal, so SwitchTab is called directly to
  // cover that case.
  window->SwitchTab();
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_EQ(SelectedTab(), kTabSetup);
}

TEST_F(TabSwitchTest, ExitIsRefusedWhileTheValuesButtonIsDisabled) {
  ClickTab(kTabValues);
  ValuesRun()->setEnabled(false);  // a RUN waits for its first frame
  state.modes.CaptureRunning = true;
  state.modes.ValuesMode = true;

  // The exit is refused, so the bar returns to Values and the stored tab stays "2", the Values
  // tab's number.
  ClickTab(kTabExit);
  EXPECT_EQ(SelectedTab(), kTabValues);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(state.modes.Exiting);
  EXPECT_FALSE(state.modes.CaptureRunning);  // the re-selected tab stopped it
  EXPECT_EQ(Stored(QStringLiteral("MainActiveTab")), QStringLiteral("2"));
}

TEST_F(TabSwitchTest, ExitFromSetupEndsTheProgramAndKeepsTheFormerTab) {
  ClickTab(kTabSetup);
  ClickTab(kTabExit);
  EXPECT_TRUE(state.modes.Exiting);
  EXPECT_FALSE(window->isVisible());
  // The Exit tab itself is never stored; the tab shown before it is kept.
  EXPECT_EQ(Stored(QStringLiteral("MainActiveTab")), QStringLiteral("7"));
  EXPECT_EQ(settings.MainActiveTab, kTabSetup);
}

TEST_F(TabSwitchTest, ExitLooksOnlyAtTheRunButtonOfTheTabShownBefore) {
  // A Values RUN left waiting (its button disabled) holds off an exit only
  // from the Values tab; from Info, Report and Setup the program ends.
  for (const int tab : {kTabInfo, kTabReport, kTabSetup}) {
    // The Values button is disabled again on each pass, because every pass starts from a freshly
    // built window.
    ValuesRun()->setEnabled(false);
    ClickTab(tab);
    ClickTab(kTabExit);
    EXPECT_TRUE(state.modes.Exiting) << tab;
    EXPECT_FALSE(window->isVisible()) << tab;
    EXPECT_EQ(Stored(QStringLiteral("MainActiveTab")), QString::number(tab));
    // The exited window is destroyed and Start() builds a new one, with Exiting cleared, so each
    // tab in the loop starts from a running window.
    window.reset();
    state.modes.Exiting = false;
    Start();
  }
  // The Recorder's own button counts on the Recorder tab.
  QTemporaryDir data;
  // Box(3) is given an existing directory before the Recorder tab is chosen; the assertion below
  // confirms the Recorder tab was reached before its RunButton is tested.
  Box(3)->setText(data.path());
  ClickTab(kTabRecorder);
  ASSERT_EQ(SelectedTab(), kTabRecorder);
  window->Recorder()->RunButton()->setEnabled(false);
  ClickTab(kTabExit);
  EXPECT_EQ(SelectedTab(), kTabRecorder);
  EXPECT_FALSE(state.modes.Exiting);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(TabSwitchTest, ClosingTheWindowEndsTheProgramEvenDuringARefusal) {
  ClickTab(kTabValues);
  ValuesRun()->setEnabled(false);
  state.modes.CaptureRunning = true;
  // Unlike the Exit tab, close() ends the program even though the Values button is disabled, and
  // it still stops the running capture.
  window->close();
  EXPECT_TRUE(state.modes.Exiting);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_EQ(Stored(QStringLiteral("MainActiveTab")), QStringLiteral("2"));
}

TEST_F(TabSwitchTest, ClosingTheWindowClosesTheOtherWindowsToo) {
  auto* other = new QWidget;
  other->setAttribute(Qt::WA_DeleteOnClose);
  other->show();
  // QPointer becomes null if the widget is deleted, so the check accepts either outcome: deleted
  // by WA_DeleteOnClose or only hidden.
  QPointer<QWidget> watch(other);
  window->close();
  QApplication::processEvents();
  EXPECT_TRUE(watch.isNull() || !watch->isVisible());
  EXPECT_FALSE(window->isVisible());
}

// A window whose own close asks to close every window again.
class ClosesAllOnClose : public QWidget {
 public:
  explicit ClosesAllOnClose(mainwindow::MainWindow& main) : main_(main) {}
  int closes = 0;

 protected:
  void closeEvent(QCloseEvent* e) override {
    // The counter counts close events; the nested UnloadAllForms call must not close this widget a
    // second time, which the test checks as closes == 1.
    ++closes;
    main_.UnloadAllForms();
    QWidget::closeEvent(e);
  }

 private:
  // Held by reference only, so the main window must outlive this widget; in the test it does,
  // since `other` is a local of the test body.
  mainwindow::MainWindow& main_;
};

TEST_F(TabSwitchTest, ACallOfUnloadAllFormsWhileItClosesWindowsDoesNothing) {
  // Without WA_DeleteOnClose, closing only hides this stack widget, so it can still be inspected
  // afterwards.
  ClosesAllOnClose other(*window);
  other.show();
  ClickTab(kTabSetup);
  ClickTab(kTabExit);
  EXPECT_EQ(other.closes, 1);
  EXPECT_FALSE(other.isVisible());
  EXPECT_FALSE(window->isVisible());
  // Both timers must be off after the exit, even though a second UnloadAllForms call arrived while
  // windows were closing.
  EXPECT_FALSE(window->Engine().timers.debounce.IsEnabled());
  EXPECT_FALSE(window->Engine().timers.watchdog.IsEnabled());
}

TEST_F(TabSwitchTest, WithoutASecondIdTheHiddenSecondOptionMayBeTheChosenOne) {
  ClickTab(kTabSetup);
  Box(12)->setText(QStringLiteral("MU01"));
  Box(14)->setText(QStringLiteral("MU02"));
  ClickTab(kTabValues);
  Find<QRadioButton>(QStringLiteral("Option3(1)"))->setChecked(true);
  ClickTab(kTabSetup);
  Box(14)->setText(QString());
  ClickTab(kTabValues);
  EXPECT_TRUE(Find<QRadioButton>(QStringLiteral("Option3(0)"))->isVisible());
  EXPECT_FALSE(Find<QRadioButton>(QStringLiteral("Option3(1)"))->isVisible());
  // The hidden second option keeps its check, so the chosen stream does not fall back to the first
  // one when the second ID is cleared.
  EXPECT_TRUE(Find<QRadioButton>(QStringLiteral("Option3(1)"))->isChecked());
}

TEST_F(TabSwitchTest, TheEndButtonEndsAtOnceWithoutShutdown) {
  ClickTab(kTabValues);
  state.modes.CaptureRunning = true;
  window->Exit()->EndButton()->click();
  // The End button only calls the dialogs' end-as-asked hook; it neither sets Exiting nor stops
  // the running capture.
  EXPECT_EQ(dialogs.endAsAskedCalls, 1);
  EXPECT_EQ(dialogs.endProgramCalls, 0);  // not an end after an error
  EXPECT_FALSE(state.modes.Exiting);
  EXPECT_TRUE(state.modes.CaptureRunning);
}

TEST_F(TabSwitchTest, TabsCarryCaptionsTipsAndIcons) {
  const QStringList captions{"&Info",     "&Values", "&Phasor", "&Waveforms",
                             "&Recorder", "R&eport", "&Setup",  "E&xit"};
  QTabBar* bar = window->Tabs()->Bar();
  // Eight tabs, from Info to Exit, each with a caption, a tooltip and an icon.
  ASSERT_EQ(bar->count(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(bar->tabText(i), captions[i]);
    EXPECT_FALSE(bar->tabToolTip(i).isEmpty());
    EXPECT_FALSE(bar->tabIcon(i).isNull());
  }
  EXPECT_EQ(bar->tabToolTip(1), QStringLiteral("measured values"));
  // Index 7 is the Exit tab; its What's This text is compared exactly as the window sets it.
  EXPECT_EQ(bar->tabWhatsThis(7), QStringLiteral("Immeadiately stopping the program"));
}

}  // namespace
}  // namespace kelvora::testing
