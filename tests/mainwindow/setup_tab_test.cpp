// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QLocale>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "mainwindow/main_window_fixture.h"
#include "mainwindow/setup_tab.h"

namespace kelvora::testing {
namespace {

class SetupTabTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Store(QStringLiteral("MainActiveTab"), QStringLiteral("7"));
    Start();
    dialogs.messages.clear();
  }
  void DoubleClick(QWidget* w) {
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
};

TEST_F(SetupTabTest, EmptySamplingsStoresNothingAndAWholeNumberResizesTheBlocks) {
  Store(QStringLiteral("Number of samples"), QStringLiteral("marker"));
  Box(2)->setText(QString());
  EXPECT_EQ(state.SamplesPerBlock, 0);
  EXPECT_EQ(state.Signals.size(), 400u);  // buffers kept
  EXPECT_EQ(Panel(3), QStringLiteral("RMS base: 400 samples"));
  EXPECT_EQ(Stored(QStringLiteral("Number of samples")), QStringLiteral("marker"));  // no save

  Box(2)->setText(QStringLiteral("800"));
  EXPECT_EQ(state.SamplesPerBlock, 800);
  EXPECT_EQ(state.Signals.size(), 800u);
  EXPECT_EQ(state.Signals2.size(), 800u);
  EXPECT_EQ(state.SampleCounters.size(), 800u);
  EXPECT_EQ(state.SampleCounters2.size(), 800u);
  EXPECT_EQ(Panel(3), QStringLiteral("RMS base: 800 samples"));
  EXPECT_EQ(Stored(QStringLiteral("Number of samples")), QStringLiteral("3"));
}

TEST_F(SetupTabTest, SamplingsReadsTheUsersNumberFormatAndRoundsTiesToEven) {
  const QLocale before;
  struct Case {
    QLocale locale;
    QString text;
    int32_t samples;
  };
  const std::vector<Case> cases{
      {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("12,5"), 12},
      {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("13,5"), 14},
      {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("12.5"), 12},
      {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("13.5"), 14},
      // No usable block size: letters, a sign, a size beyond any sensible block.
      {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("abc"), 0},
      {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("-5"), 0},
      {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("99999999999"), 0},
  };
  for (const Case& c : cases) {
    QLocale::setDefault(c.locale);
    Box(2)->setText(QStringLiteral("400"));
    Box(2)->setText(c.text);
    EXPECT_EQ(state.SamplesPerBlock, c.samples) << c.text.toStdString();
    if (c.samples > 0) {
      EXPECT_EQ(state.Signals.size(), static_cast<size_t>(c.samples));
    }
  }
  QLocale::setDefault(before);
}

TEST_F(SetupTabTest, IntervalTakesTheLeadingNumber) {
  struct Case {
    const char* text;
    int16_t delay;
  };
  for (const Case& c : {Case{"500ms", 500}, Case{"abc", 0}, Case{" 250.5", 250},
                        Case{"99999", 32767}, Case{"-99999", -32768}}) {
    Box(13)->setText(QString::fromLatin1(c.text));
    EXPECT_EQ(settings.InternalDelay, c.delay) << c.text;
    EXPECT_EQ(Stored(QStringLiteral("Internal Delay")), QString::number(c.delay)) << c.text;
  }
}

TEST_F(SetupTabTest, FrequencyKeepsItsValueWhileTheBoxHoldsNoNumber) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  Box(1)->setText(QStringLiteral("60"));
  EXPECT_FLOAT_EQ(settings.Frequency, 60.0f);
  Box(1)->setText(QString());
  EXPECT_FLOAT_EQ(settings.Frequency, 60.0f);
  Box(1)->setText(QStringLiteral("49.5"));
  EXPECT_FLOAT_EQ(settings.Frequency, 49.5f);
  QLocale::setDefault(QLocale::system());
}

TEST_F(SetupTabTest, DoubleClickEmptiesTheSecondIdAndKeepsTheStreamCount) {
  Box(12)->setText(QStringLiteral("MU01"));
  Box(14)->setText(QStringLiteral("MU02"));
  ASSERT_EQ(state.StreamCount, 2);
  ASSERT_EQ(Find<QRadioButton>(QStringLiteral("Option3(1)"))->text(), QStringLiteral("MU02"));

  DoubleClick(Box(14));
  EXPECT_EQ(Box(14)->text(), QString());
  EXPECT_EQ(settings.FilterContentString[1], QString());
  EXPECT_TRUE(state.streams[1].FilterContentString.empty());
  EXPECT_EQ(Find<QRadioButton>(QStringLiteral("Option3(1)"))->text(),
            QStringLiteral("not yet determinated"));
  EXPECT_EQ(state.StreamCount, 2);
  EXPECT_TRUE(IsStored(QStringLiteral("FilterContentString2")));
  EXPECT_EQ(Stored(QStringLiteral("FilterContentString2")), QString());

  // Other boxes ignore a double click.
  Box(0)->setText(QStringLiteral("vlan"));
  DoubleClick(Box(0));
  EXPECT_EQ(Box(0)->text(), QStringLiteral("vlan"));
}

TEST_F(SetupTabTest, TypingThePlaceholderEmptiesTheBox) {
  Box(12)->setText(QStringLiteral("MU01"));
  Box(12)->setText(QStringLiteral("not yet determinated"));
  EXPECT_EQ(Box(12)->text(), QString());
  EXPECT_TRUE(state.streams[0].FilterContentString.empty());
  EXPECT_EQ(settings.FilterContentString[0], QString());
  EXPECT_EQ(Find<QRadioButton>(QStringLiteral("Option3(0)"))->text(),
            QStringLiteral("not yet determinated"));
}

TEST_F(SetupTabTest, StreamIdsFollowTheShownStream) {
  Box(12)->setText(QStringLiteral("MU01"));
  Box(14)->setText(QStringLiteral("MU02"));
  // The second ID shown as stream 1 ...
  Find<QRadioButton>(QStringLiteral("Option3(1)"))->setChecked(true);
  ASSERT_EQ(state.SelectedStream, 2);
  ASSERT_EQ(state.streams[0].FilterContentString, "MU02");
  // ... keeps its slot when the user edits it.
  Box(14)->setText(QStringLiteral("MU03"));
  EXPECT_EQ(state.streams[0].FilterContentString, "MU03");
  EXPECT_EQ(state.streams[1].FilterContentString, "MU01");
  EXPECT_EQ(Stored(QStringLiteral("FilterContentString2")), QStringLiteral("MU03"));
  EXPECT_EQ(Stored(QStringLiteral("FilterContentString")), QStringLiteral("MU01"));
}

TEST_F(SetupTabTest, UnitListsSetFactorsAndCaptions) {
  Find<QComboBox>(QStringLiteral("Combo4(1)"))->setCurrentIndex(1);
  EXPECT_FLOAT_EQ(scaling.VoltageFactor, 1000.0f);
  EXPECT_EQ(settings.UnitVoltage, 1);
  EXPECT_EQ(Find<QLabel>(QStringLiteral("Label6(4)"))->text(),
            QStringLiteral("Voltage Sensor A / [V]"));
  EXPECT_EQ(Stored(QStringLiteral("UnitVoltage")), QStringLiteral("1"));

  Find<QComboBox>(QStringLiteral("Combo4(0)"))->setCurrentIndex(1);
  EXPECT_FLOAT_EQ(scaling.CurrentFactor, 1000.0f);
  Find<QComboBox>(QStringLiteral("Combo4(0)"))->setCurrentIndex(0);
  EXPECT_FLOAT_EQ(scaling.CurrentFactor, 1.0f);
  EXPECT_EQ(Find<QLabel>(QStringLiteral("Label6(3)"))->text(),
            QStringLiteral("Current Sensor N / [A]"));
}

TEST_F(SetupTabTest, FormatListDcBoxAndAdapterListStoreAtOnce) {
  Find<QComboBox>(QStringLiteral("Combo3"))->setCurrentIndex(7);
  EXPECT_EQ(settings.UnitResolution, 7);
  EXPECT_EQ(scaling.ValueFormat, QStringLiteral("0.00"));
  EXPECT_EQ(Stored(QStringLiteral("Unit Resolution")), QStringLiteral("7"));

  Find<QCheckBox>(QStringLiteral("Check4"))->setChecked(true);
  EXPECT_TRUE(settings.ACDC);
  EXPECT_EQ(Stored(QStringLiteral("ACDC")), QStringLiteral("True"));

  auto* adapters = Find<QComboBox>(QStringLiteral("Combo1"));
  mainwindow::SetupTab::FillList(
      adapters, {QStringLiteral("eth0"),
                 QStringLiteral("A very long adapter description that goes on and on: "
                                "Intel Ethernet I219")});
  EXPECT_EQ(adapters->currentIndex(), -1);
  adapters->setCurrentIndex(1);
  EXPECT_EQ(settings.UsedNetworkAdapter, 2);
  EXPECT_EQ(Stored(QStringLiteral("Used Networkadapter")), QStringLiteral("2"));
  // The status bar shows the first 60 characters.
  EXPECT_EQ(Panel(1), adapters->currentText().left(60));
  EXPECT_EQ(Panel(1).size(), 60);
}

TEST_F(SetupTabTest, PrinterListMakesThePrinterAtThePositionCurrent) {
  Find<QComboBox>(QStringLiteral("Combo2"))->setCurrentIndex(0);
  EXPECT_EQ(settings.Printerchoice, 0);
  EXPECT_EQ(window->Setup()->CurrentPrinterName(), QStringLiteral("Alpha"));
  EXPECT_EQ(Panel(2), QStringLiteral("Standard printer: Alpha "));

  // Filled again, the current printer carries the mark.
  window->Setup()->FillPrinterList(true, false);
  auto* list = Find<QComboBox>(QStringLiteral("Combo2"));
  EXPECT_EQ(list->itemText(0), QStringLiteral("*Alpha"));
  EXPECT_EQ(list->itemText(1), QStringLiteral("Beta"));
  window->Setup()->FillPrinterList(false, false);
  EXPECT_EQ(list->itemText(0), QStringLiteral("Alpha"));
}

TEST_F(SetupTabTest, ChannelNameBoxesNameTheChannelsEverywhere) {
  Box(5)->setText(QStringLiteral("Feeder L2"));
  EXPECT_EQ(settings.DataName[1], QStringLiteral("Feeder L2"));
  EXPECT_EQ(Find<QLabel>(QStringLiteral("Label6(1)"))->text(), QStringLiteral("Feeder L2 / [A]"));
  EXPECT_EQ(Stored(QStringLiteral("DataName B")), QStringLiteral("Feeder L2"));
  Box(9)->setText(QStringLiteral("A name longer than twenty-one characters"));
  EXPECT_EQ(settings.DataName[5], QStringLiteral("A name longer than tw"));
}

TEST_F(SetupTabTest, BrowseTakesTheChosenFolderAndACancelChangesNothing) {
  QTemporaryDir folder;
  dialogs.folders.push_back(folder.path());
  Find<QPushButton>(QStringLiteral("Command3"))->click();
  ASSERT_EQ(dialogs.folderRequests.size(), 1u);
  EXPECT_EQ(dialogs.folderRequests[0].first, QStringLiteral("Bitte einen Ordner auswählen"));
  EXPECT_EQ(settings.DataPath, QDir::toNativeSeparators(folder.path()));
  EXPECT_EQ(Box(3)->text(), settings.DataPath);
  EXPECT_EQ(Stored(QStringLiteral("Path of stored data")), settings.DataPath);

  Find<QPushButton>(QStringLiteral("Command3"))->click();  // cancelled
  EXPECT_EQ(settings.DataPath, QDir::toNativeSeparators(folder.path()));
}

TEST(FolderExistsTest, AnswersTheSameWithAndWithoutTrailingSeparator) {
  QTemporaryDir dir;
  const QString path = QDir::toNativeSeparators(dir.path());
  EXPECT_TRUE(mainwindow::FolderExists(path));
  EXPECT_TRUE(mainwindow::FolderExists(path + QDir::separator()));
  EXPECT_FALSE(mainwindow::FolderExists(path + QStringLiteral("/missing")));
  EXPECT_FALSE(mainwindow::FolderExists(path + QStringLiteral("/missing/")));
  EXPECT_FALSE(mainwindow::FolderExists(QString()));
}

TEST(PrinterEntriesTest, MarksTheDefaultWhereverItStands) {
  const QStringList three{QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")};
  auto marked = mainwindow::BuildPrinterEntries(three, QStringLiteral("Two"), true);
  EXPECT_EQ(marked.texts, (QStringList{QStringLiteral("One"), QStringLiteral("*Two"),
                                       QStringLiteral("Three")}));
  EXPECT_EQ(marked.defaultPosition, 1);
  auto plain = mainwindow::BuildPrinterEntries(three, QStringLiteral("Two"), false);
  EXPECT_EQ(plain.texts, three);
  auto unknown = mainwindow::BuildPrinterEntries(three, QStringLiteral("Gone"), true);
  EXPECT_EQ(unknown.texts, three);
  EXPECT_EQ(unknown.defaultPosition, 0);
}

}  // namespace
}  // namespace kelvora::testing
