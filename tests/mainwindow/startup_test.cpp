// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDate>
#include <QLocale>
#include <QTabBar>
#include <array>

#include "mainwindow/main_window_fixture.h"
#include "shared/number_text.h"
#include "shared/program_identity.h"
#include "views/values_tab.h"

namespace kelvora::testing {
namespace {

using StartupTest = MainWindowTest;

TEST_F(StartupTest, EmptyStoreOpensOnInfoWithDefaultsEverywhere) {
  Start();

  // With nothing stored, the start opens on the Info tab and every check below reads a built-in
  // default, not a value from the store.
  EXPECT_EQ(SelectedTab(), mainwindow::kTabInfo);
  EXPECT_EQ(window->windowTitle(), shared::ProgramTitle());
  EXPECT_EQ(Find<QLabel>(QStringLiteral("Label13"))->text(), QStringLiteral("Kelvora 2.3.5"));
  EXPECT_TRUE(window->Info()->Banner()->isVisible());

  // Blocks of 400 samples, whatever the store holds.
  EXPECT_EQ(state.SamplesPerBlock, 400);
  // Both stream buffers take their length from SamplesPerBlock, so each holds 400 entries at the
  // start.
  EXPECT_EQ(state.streams[0].Signals.size(), 400u);
  EXPECT_EQ(state.streams[1].SampleCounters.size(), 400u);
  // Box 2 shows the block size as text, the same 400 that sized the buffers.
  EXPECT_EQ(Box(2)->text(), QStringLiteral("400"));

  // Boxes show the settings.
  EXPECT_EQ(Box(1)->text(), QStringLiteral("50"));
  EXPECT_EQ(Box(13)->text(), QStringLiteral("500"));
  EXPECT_EQ(Box(3)->text(), shared::DefaultDataPath());
  EXPECT_EQ(Box(4)->text(), QStringLiteral("Current Sensor A"));
  EXPECT_EQ(Box(11)->text(), QStringLiteral("Voltage Sensor N"));
  // The pattern shown in the combo and the pattern held in scaling must agree, because the scaling
  // copy is the format in force.
  EXPECT_EQ(Find<QComboBox>(QStringLiteral("Combo3"))->currentText(), QStringLiteral("###,###,##0.0000"));
  EXPECT_EQ(scaling.ValueFormat, QStringLiteral("###,###,##0.0000"));
  EXPECT_EQ(Find<QComboBox>(QStringLiteral("Combo4(0)"))->currentText(), QStringLiteral("A"));
  EXPECT_EQ(Find<QComboBox>(QStringLiteral("Combo4(1)"))->currentText(), QStringLiteral("kV"));
  // The caption joins the data name from box 4 with the unit from Combo4(0) as "name / [unit]",
  // giving "Current Sensor A / [A]".
  EXPECT_EQ(Find<QLabel>(QStringLiteral("Label6(0)"))->text(), QStringLiteral("Current Sensor A / [A]"));
  // A zero value formatted with the default pattern "###,###,##0.0000" comes out as "0.0000".
  EXPECT_EQ(Find<QLabel>(QStringLiteral("Label5(3)"))->text(), QStringLiteral("0.0000"));

  // No stream IDs: both stream options say so; nothing configured.
  EXPECT_EQ(Find<QRadioButton>(QStringLiteral("Option3(0)"))->text(), QStringLiteral("not yet determinated"));
  EXPECT_EQ(Find<QRadioButton>(QStringLiteral("Option3(1)"))->text(), QStringLiteral("not yet determinated"));
  // The first option (index 0) is checked while SelectedStream reads 1.
  EXPECT_TRUE(Find<QRadioButton>(QStringLiteral("Option3(0)"))->isChecked());
  // With no stream ID stored, no stream is counted.
  EXPECT_EQ(state.StreamCount, 0);
  EXPECT_EQ(state.SelectedStream, 1);
  EXPECT_TRUE(state.modes.MeasurePacketLength);
  EXPECT_FALSE(state.modes.RealTimeValue);
  EXPECT_EQ(state.modes.RealTimeChannel, 1);

  // Printers: the default marked and current, no choice stored beyond 0.
  auto* printerList = Find<QComboBox>(QStringLiteral("Combo2"));
  // The fixture's printers give three entries, and the default, Beta, sits at index 1 with a
  // leading "*".
  ASSERT_EQ(printerList->count(), 3);
  EXPECT_EQ(printerList->itemText(1), QStringLiteral("*Beta"));
  EXPECT_EQ(printerList->currentIndex(), 1);
  EXPECT_EQ(window->Setup()->CurrentPrinterName(), QStringLiteral("Beta"));
  // The default printer is made current, but the stored choice stays "0": the default is not
  // written back as a choice.
  EXPECT_EQ(Stored(QStringLiteral("Printerchoice")), QStringLiteral("0"));

  // Status bar.
  EXPECT_EQ(Panel(2), QStringLiteral("Standard printer: Beta "));
  // The RMS panel repeats the block size of 400.
  EXPECT_EQ(Panel(3), QStringLiteral("RMS base: 400 samples"));
  EXPECT_EQ(Panel(4), QString());
  const std::array<const char*, 4> tips{"shows actual choosen network adapter",
                                        "shows actual choosen standard printer",
                                        "shows actual state of sampling", "shows errors of ramp count"};
  // Panels count from 1 while the tips array counts from 0, so panel - 1 picks the tip, and the
  // panel number is printed on failure to name the panel that differs.
  for (int panel = 1; panel <= 4; ++panel) {
    EXPECT_EQ(window->Status()->Panel(panel)->toolTip(),
              QString::fromLatin1(tips[static_cast<size_t>(panel - 1)]))
        << panel;
  }
  // The date is compared through the same locale and short format, so the check holds in any
  // locale and on any day.
  EXPECT_EQ(Panel(5), QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));

  // Saved as a whole during the start, and no message shown.
  EXPECT_EQ(Stored(QStringLiteral("Number of samples")), QStringLiteral("3"));
  EXPECT_EQ(Stored(QStringLiteral("MainActiveTab")), QStringLiteral("1"));
  // A clean start with printers present shows no message at all.
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(StartupTest, FilledStoreRestoresTabIdsUnitsAndFormat) {
  // Each stored key below has a visible effect checked after Start(): tab 7 is Setup, unit indexes
  // pick factors and unit labels, ACDC sets Check4, and the printer index picks Gamma.
  Store(QStringLiteral("MainActiveTab"), QStringLiteral("7"));
  Store(QStringLiteral("FilterContentString"), QStringLiteral("MU01"));
  Store(QStringLiteral("FilterContentString2"), QStringLiteral("MU02"));
  Store(QStringLiteral("Unit Resolution"), QStringLiteral("9"));
  Store(QStringLiteral("UnitCurrent"), QStringLiteral("1"));
  Store(QStringLiteral("UnitVoltage"), QStringLiteral("2"));
  Store(QStringLiteral("ACDC"), QStringLiteral("True"));
  Store(QStringLiteral("Internal Delay"), QStringLiteral("250"));
  Store(QStringLiteral("Filterstring"), QStringLiteral("vlan 5"));
  Store(QStringLiteral("DataName A"), QStringLiteral("Feeder L1"));
  Store(QStringLiteral("Printerchoice"), QStringLiteral("2"));

  Start();

  EXPECT_EQ(SelectedTab(), mainwindow::kTabSetup);
  EXPECT_TRUE(Box(12)->isVisible());
  // Box 12 is checked for visibility because the Setup tab is the one shown.
  EXPECT_EQ(Box(12)->text(), QStringLiteral("MU01"));
  EXPECT_EQ(Box(14)->text(), QStringLiteral("MU02"));
  EXPECT_EQ(Box(0)->text(), QStringLiteral("vlan 5"));
  EXPECT_EQ(Box(13)->text(), QStringLiteral("250"));
  EXPECT_EQ(Find<QRadioButton>(QStringLiteral("Option3(0)"))->text(), QStringLiteral("MU01"));
  EXPECT_EQ(Find<QRadioButton>(QStringLiteral("Option3(1)"))->text(), QStringLiteral("MU02"));
  EXPECT_EQ(state.streams[0].FilterContentString, "MU01");
  EXPECT_EQ(state.streams[1].FilterContentString, "MU02");
  // Box 12 is written before box 14, so two IDs make two streams.
  EXPECT_EQ(state.StreamCount, 2);

  // Resolution index 9 picks the pattern "0".
  EXPECT_EQ(scaling.ValueFormat, QStringLiteral("0"));
  // Current index 1 scales by 1000 and shows mA; voltage index 2 scales by 1,000,000 and shows mV.
  EXPECT_FLOAT_EQ(scaling.CurrentFactor, 1000.0f);
  EXPECT_FLOAT_EQ(scaling.VoltageFactor, 1000000.0f);
  EXPECT_EQ(Find<QLabel>(QStringLiteral("Label6(0)"))->text(), QStringLiteral("Feeder L1 / [mA]"));
  // Only "DataName A" was stored, so the voltage caption keeps its default name and takes only the
  // new unit.
  EXPECT_EQ(Find<QLabel>(QStringLiteral("Label6(4)"))->text(), QStringLiteral("Voltage Sensor A / [mV]"));
  EXPECT_TRUE(Find<QCheckBox>(QStringLiteral("Check4"))->isChecked());

  // The stored printer other than the first becomes current and is saved.
  EXPECT_EQ(Find<QComboBox>(QStringLiteral("Combo2"))->currentIndex(), 2);
  EXPECT_EQ(window->Setup()->CurrentPrinterName(), QStringLiteral("Gamma"));
  EXPECT_EQ(Panel(2), QStringLiteral("Standard printer: Gamma "));
  EXPECT_EQ(Stored(QStringLiteral("Printerchoice")), QStringLiteral("2"));
  // A restored Setup tab is saved back unchanged as "7".
  EXPECT_EQ(Stored(QStringLiteral("MainActiveTab")), QStringLiteral("7"));
}

TEST_F(StartupTest, SavedExitTabOpensOnInfo) {
  // Tab 8 is the exit tab. Restoring it would end the program, so the start shows Info, stays out
  // of exit mode, and overwrites the stored 8 with 1.
  Store(QStringLiteral("MainActiveTab"), QStringLiteral("8"));
  Start();
  EXPECT_EQ(SelectedTab(), mainwindow::kTabInfo);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(state.modes.Exiting);
  EXPECT_EQ(Stored(QStringLiteral("MainActiveTab")), QStringLiteral("1"));
}

// Positions no list has are told at the start, like unreadable texts, and
// take their defaults.
TEST_F(StartupTest, StoredIndexesBeyondTheListsAreToldAndTakeTheDefaults) {
  Store(QStringLiteral("UnitCurrent"), QStringLiteral("5"));
  Store(QStringLiteral("UnitVoltage"), QStringLiteral("-2"));
  Store(QStringLiteral("Unit Resolution"), QStringLiteral("12"));
  Store(QStringLiteral("Printerchoice"), QStringLiteral("-1"));
  Start();
  ASSERT_FALSE(dialogs.messages.empty());
  // Keys are listed in the order the start reads them (resolution, current, voltage, printer), not
  // in the order they were stored. Each key shows its stored text and the "0" it falls back to.
  EXPECT_EQ(dialogs.messages.front().text,
            QStringLiteral("These settings could not be read; they take their defaults:\r\n"
                           "- \"Unit Resolution\": \"12\" -> \"0\"\r\n"
                           "- \"UnitCurrent\": \"5\" -> \"0\"\r\n"
                           "- \"UnitVoltage\": \"-2\" -> \"0\"\r\n"
                           "- \"Printerchoice\": \"-1\" -> \"0\""));
  EXPECT_EQ(Find<QComboBox>(QStringLiteral("Combo4(0)"))->currentText(), QStringLiteral("A"));
  EXPECT_EQ(Find<QComboBox>(QStringLiteral("Combo4(1)"))->currentText(), QStringLiteral("kV"));
  // Index 0 of each unit list scales by 1.
  EXPECT_FLOAT_EQ(scaling.CurrentFactor, 1.0f);
  EXPECT_FLOAT_EQ(scaling.VoltageFactor, 1.0f);
  EXPECT_EQ(scaling.ValueFormat, shared::ValuePatterns().front());
  // The corrected value is written back, so the next start reads "0".
  EXPECT_EQ(Stored(QStringLiteral("Unit Resolution")), QStringLiteral("0"));
  EXPECT_EQ(Find<QLabel>(QStringLiteral("Label6(0)"))->text(), QStringLiteral("Current Sensor A / [A]"));
  EXPECT_EQ(window->Setup()->CurrentPrinterName(), QStringLiteral("Beta"));
}

TEST_F(StartupTest, PrinterChoiceBeyondTheListKeepsTheDefault) {
  // Index 7 lies past the end of the three-entry list, so the default printer at index 1 stays
  // current.
  Store(QStringLiteral("Printerchoice"), QStringLiteral("7"));
  Start();
  EXPECT_EQ(Find<QComboBox>(QStringLiteral("Combo2"))->currentIndex(), 1);
  EXPECT_EQ(window->Setup()->CurrentPrinterName(), QStringLiteral("Beta"));
}

TEST_F(StartupTest, NoPrinterIsToldOnceAndLeavesAnEmptyList) {
  printers.names.clear();
  printers.defaultName.clear();
  Start();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Attention"));
  EXPECT_EQ(dialogs.messages[0].text,
            QStringLiteral("There is no printer available\r\nTherefore printing is disabled."));
  EXPECT_EQ(dialogs.messages[0].icon, shared::MessageIcon::Information);
  // With no printers the list stays empty instead of getting a placeholder entry.
  EXPECT_EQ(Find<QComboBox>(QStringLiteral("Combo2"))->count(), 0);
  EXPECT_TRUE(window->PrintingDisabled());
  // An empty printer name leaves the prefix and the trailing space back to back, hence the two
  // spaces.
  EXPECT_EQ(Panel(2), QStringLiteral("Standard printer:  "));
}

struct ScreenCase {
  int width;
  int height;
  // Whether Load() is expected to succeed at this screen size.
  bool passes;
};

class ScreenCheckTest : public MainWindowTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ScreenCheckTest, TooSmallAScreenEndsTheProgramBeforeAnySettingIsRead) {
  const ScreenCase c = GetParam();
  // Tab 7 is stored so the test can tell whether settings were read: it gives 7 after a read and
  // the default 1 without one.
  Store(QStringLiteral("MainActiveTab"), QStringLiteral("7"));
  // Build() and Load() are called separately, instead of Start(), so the result of Load() can be
  // checked.
  Build(QSize(c.width, c.height));
  EXPECT_EQ(window->Load(), c.passes);
  if (c.passes) {
    EXPECT_EQ(dialogs.endProgramCalls, 0);
    EXPECT_EQ(settings.MainActiveTab, 7);
    return;
  }
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Attention"));
  EXPECT_EQ(dialogs.messages[0].text,
            QStringLiteral("Please change the resolution of the screen \r\nto minimum of "
                           "1024x768 pixels!\r\nProgram will now terminate!"));
  EXPECT_EQ(dialogs.messages[0].icon, shared::MessageIcon::Critical);
  // The program is ended exactly once, right after the critical message.
  EXPECT_EQ(dialogs.endProgramCalls, 1);
  EXPECT_EQ(settings.MainActiveTab, 1);  // nothing was loaded
}

// 1024x768 is the exact minimum and passes. A width of 1023 fails however tall the screen is, and
// a height of 767 fails however wide, so each side is checked on its own.
INSTANTIATE_TEST_SUITE_P(Screens, ScreenCheckTest,
                         ::testing::Values(ScreenCase{1024, 768, true}, ScreenCase{1023, 2000, false},
                                           ScreenCase{2000, 767, false}, ScreenCase{1920, 1080, true}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                           // Cases are named by their size, for example "1023x2000".
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace kelvora::testing
