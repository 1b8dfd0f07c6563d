// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/setup_tab.h"

#include <QAbstractButton>
#include <QDir>
#include <QGroupBox>
#include <QLocale>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "mainwindow/main_window_fixture.h"
#include "mainwindow/twips.h"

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
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
};

TEST_F(SetupTabTest, ControlsStandAtTheirDesignRectanglesWithCaptionsAndTips) {
  struct Face {
    const char* name;
    double left, top, width, height;  // twips; inside Frame5 for its own controls
    const char* caption;              // nullptr: a control without caption
    const char* tip;                  // nullptr: no tooltip
  };
  const char* kAdapterTip = "choose the adapter which is connected to the IEC61850.9.2LE bus";
  const std::vector<Face> faces{
      {"Label2(3)", 360, 1395, 2415, 255, "&Network adapter:", nullptr},
      {"Combo1", 3120, 1320, 4695, 315, nullptr, kAdapterTip},
      {"Label2(7)", 360, 1920, 2415, 255, "Stan&dard printer:", nullptr},
      {"Combo2", 3120, 1845, 4695, 315, nullptr,
       "the choosen printer is standard printer while program is running"},
      {"Label2(0)", 360, 2445, 2415, 255,
       "P&acket filter condition:", "filter condition for all packets, receiving network adapter"},
      {"Text1(0)", 3120, 2385, 4695, 285, nullptr,
       "please check help of WinPcap or wireshark to get filter conditions ('ether proto 0x88ba' "
       "is fixed integrated)"},
      {"Label2(8)", 360, 2970, 2415, 255, "Packet content filter #&1:", "additional filter"},
      {"Text1(12)", 3120, 2910, 3200, 285, nullptr, "i.e. Station ID, can be set to blank by double click"},
      {"Command7", 6480, 2865, 1335, 375, "&Find streams", nullptr},
      {"Label2(21)", 360, 3495, 2415, 255, "Packet content filter #&2:", "additional filter"},
      {"Text1(14)", 3120, 3435, 3200, 285, nullptr,
       "please, leave it empty, when there is no content to filter (i.e. Station ID)  - also "
       "done by doubleclicking into this area"},
      {"Label2(1)", 360, 4035, 2415, 255, "&Unit for current:", nullptr},
      {"Combo4(0)", 3120, 3960, 2415, 315, nullptr, nullptr},
      {"Label2(2)", 360, 4515, 2415, 255, "Unit for voltage:", nullptr},
      {"Combo4(1)", 3120, 4440, 2415, 315, nullptr, nullptr},
      {"Label2(9)", 360, 5070, 2415, 255, "Decimal p&oint for values:", nullptr},
      {"Combo3", 3120, 4995, 2415, 315, nullptr,
       "change number of decimals (i.e. slow computers have problems with a lot of them)"},
      {"Check4", 5760, 4995, 2055, 375, "estimate DC &offset",
       "after checked, you will find under 'Values' the DC values mentioned"},
      {"Label2(4)", 360, 5595, 2415, 255, "Data path for storin&g data:", nullptr},
      {"Text1(3)", 3120, 5535, 3135, 285, nullptr, "hint: use content of clipboard to get exact path"},
      {"Command3", 6480, 5500, 1335, 375, "&Browse", nullptr},
      {"Label2(10)", 360, 6120, 2655, 255, "&Interval for refreshing data:", nullptr},
      {"Text1(13)", 3120, 6060, 1575, 285, nullptr,
       "delay between RMS calculation of one sample set (i.e. 500ms is a good choice)"},
      {"Label2(11)", 4920, 6120, 735, 255, "in ms", nullptr},
      {"Label2(13)", 360, 6645, 2295, 255, "Base fre&quency:", nullptr},
      {"Text1(1)", 3120, 6585, 1575, 285, nullptr, "base frequency of phase shift calculation"},
      {"Label2(15)", 4920, 6600, 615, 255, "in Hz", nullptr},
      {"Label2(5)", 360, 7440, 3615, 255, "Names of first group of 4 data sources:", nullptr},
      {"Label2(6)", 360, 8520, 3975, 255, "Names of second group of 4 data sources:", nullptr},
      {"Text1(4)", 360, 7800, 3255, 285, nullptr, nullptr},
      {"Text1(7)", 10800, 7800, 3255, 285, nullptr, nullptr},
      {"Text1(9)", 3840, 8880, 3255, 285, nullptr, nullptr},
      {"Frame5", 8400, 3120, 6015, 2055, nullptr, nullptr},
      {"Label2(12)", 120, 360, 1455, 255, "&Samplings:", nullptr},
      {"Text1(2)", 1680, 330, 1155, 285, nullptr, nullptr},
      {"Label2(14)", 120, 720, 5655, 255, "After changing please adjust the interval for refreshing data!",
       nullptr},
      {"Label13", 8400, 5400, 6015, 735, "Kelvora 2.3.5", nullptr},
      {"Shape1", 240, 960, 7935, 6135, nullptr, nullptr},
      {"Shape5", 240, 7320, 14175, 2175, nullptr, nullptr},
      {"Shape8", 8400, 5280, 6015, 1815, nullptr, nullptr},
  };
  for (const Face& f : faces) {
    const QString name = QString::fromLatin1(f.name);
    auto* w = Find<QWidget>(name);
    if (!w) continue;
    EXPECT_EQ(w->geometry(), mainwindow::TwipsRect(f.left, f.top, f.width, f.height)) << f.name;
    EXPECT_TRUE(w->isVisible()) << f.name;
    EXPECT_EQ(w->toolTip(), f.tip ? QString::fromUtf8(f.tip) : QString()) << f.name;
    if (!f.caption) continue;
    QString caption;
    if (auto* label = qobject_cast<QLabel*>(w)) caption = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) caption = button->text();
    EXPECT_EQ(caption, QString::fromUtf8(f.caption)) << f.name;
  }
  EXPECT_EQ(Find<QGroupBox>(QStringLiteral("Frame5"))->title(), QStringLiteral("Special functions:"));
  EXPECT_TRUE(Find<QGroupBox>(QStringLiteral("Frame5"))->font().bold());
  EXPECT_TRUE(Find<QLabel>(QStringLiteral("Label2(5)"))->font().underline());
  EXPECT_TRUE(Find<QLabel>(QStringLiteral("Label2(14)"))->font().italic());
  EXPECT_TRUE(Find<QLabel>(QStringLiteral("Label13"))->font().bold());
  EXPECT_DOUBLE_EQ(Find<QLabel>(QStringLiteral("Label13"))->font().pointSizeF(), 27.75);

  // Start-up colours of the lists and boxes.
  struct Colour {
    const char* name;
    QColor colour;
  };
  for (const Colour& c :
       {Colour{"Combo1", QColor(229, 235, 240)}, Colour{"Combo2", QColor(217, 236, 240)},
        Colour{"Combo3", QColor(199, 227, 254)}, Colour{"Combo4(1)", QColor(199, 227, 254)},
        Colour{"Text1(0)", QColor(228, 241, 254)}, Colour{"Text1(14)", QColor(221, 238, 254)},
        Colour{"Text1(13)", QColor(172, 209, 245)}, Colour{"Text1(3)", QColor(192, 223, 254)},
        Colour{"Text1(7)", QColor(147, 201, 254)}, Colour{"Text1(8)", QColor(118, 186, 252)}}) {
    auto* w = Find<QWidget>(QString::fromLatin1(c.name));
    if (w) {
      EXPECT_EQ(w->palette().color(QPalette::Base), c.colour) << c.name;
    }
  }
  EXPECT_EQ(Find<QWidget>(QStringLiteral("Check4"))->palette().color(QPalette::Window),
            QColor(199, 227, 254));
}

TEST_F(SetupTabTest, PacketFilterAndDataPathBoxesStoreTheirTextAtOnce) {
  Box(0)->setText(QStringLiteral("vlan 7"));
  EXPECT_EQ(settings.Filterstring, QStringLiteral("vlan 7"));
  EXPECT_EQ(Stored(QStringLiteral("Filterstring")), QStringLiteral("vlan 7"));
  // The folder is not tested while typing.
  Box(3)->setText(QStringLiteral("/nowhere/at/all"));
  EXPECT_EQ(settings.DataPath, QStringLiteral("/nowhere/at/all"));
  EXPECT_EQ(Stored(QStringLiteral("Path of stored data")), QStringLiteral("/nowhere/at/all"));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(SetupTabTest, EmptySamplingsStoresNothingAndAWholeNumberResizesTheBlocks) {
  Store(QStringLiteral("Number of samples"), QStringLiteral("marker"));
  Box(2)->setText(QString());
  EXPECT_EQ(state.SamplesPerBlock, 0);
  EXPECT_EQ(state.streams[0].Signals.size(), 400u);  // buffers kept
  EXPECT_EQ(Panel(3), QStringLiteral("RMS base: 400 samples"));
  EXPECT_EQ(Stored(QStringLiteral("Number of samples")), QStringLiteral("marker"));  // no save

  Box(2)->setText(QStringLiteral("800"));
  EXPECT_EQ(state.SamplesPerBlock, 800);
  EXPECT_EQ(state.streams[0].Signals.size(), 800u);
  EXPECT_EQ(state.streams[1].Signals.size(), 800u);
  EXPECT_EQ(state.streams[0].SampleCounters.size(), 800u);
  EXPECT_EQ(state.streams[1].SampleCounters.size(), 800u);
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
      EXPECT_EQ(state.streams[0].Signals.size(), static_cast<size_t>(c.samples));
    }
  }
  QLocale::setDefault(before);
}

// The box says its range beside it while its text is no usable block size;
// an empty box (the user retyping) says nothing, nor does a good size.
TEST_F(SetupTabTest, SamplingsShowsItsRangeWhileItsTextIsOutOfIt) {
  QLabel* range = window->Setup()->SamplingsRange();
  ASSERT_NE(range, nullptr);
  struct Case {
    const char* text;
    bool told;
  };
  for (const Case& c : {Case{"100001", true}, Case{"0", true}, Case{"-5", true}, Case{"12a", true},
                        Case{"", false}, Case{"100000", false}, Case{"1", false}, Case{"800", false}}) {
    Box(2)->setText(QString::fromLatin1(c.text));
    EXPECT_EQ(range->isVisible(), c.told) << c.text;
  }
  Box(2)->setText(QStringLiteral("100001"));
  EXPECT_EQ(range->text(), QStringLiteral("whole number, 1 to 100000"));
  // It stands in the frame right of the box, clear of it and of the frame's edge.
  const QRect box = Box(2)->geometry();
  EXPECT_EQ(range->parentWidget(), Box(2)->parentWidget());
  EXPECT_GT(range->geometry().left(), box.right());
  EXPECT_LE(range->geometry().right(), range->parentWidget()->width());
  EXPECT_LE(range->fontMetrics().horizontalAdvance(range->text()), range->width());
}

TEST_F(SetupTabTest, IntervalTakesTheLeadingNumber) {
  struct Case {
    const char* text;
    int16_t delay;
  };
  for (const Case& c : {Case{"500ms", 500}, Case{"abc", 0}, Case{" 250.5", 250}, Case{"99999", 32767},
                        Case{"-99999", -32768}}) {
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
  // A number that is no line frequency is refused like a text.
  // So is one whose 80 samples per period are not 1 us to 1 s apart.
  for (const char* text : {"0", "-60", "-0", "1e39", "1e-30", "1e30", "0.0124", "12500.5"}) {
    Box(1)->setText(QString::fromLatin1(text));
    EXPECT_FLOAT_EQ(settings.Frequency, 49.5f) << text;
    EXPECT_EQ(Stored(QStringLiteral("Frequency")), QStringLiteral("49.5")) << text;
  }
  for (const auto& [text, frequency] :
       {std::pair{"0.1", 0.1f}, std::pair{"12500", 12500.0f}, std::pair{"0.0125", 0.0125f}}) {
    Box(1)->setText(QString::fromLatin1(text));
    EXPECT_FLOAT_EQ(settings.Frequency, frequency) << text;
  }
  QLocale::setDefault(QLocale::system());
}

// A text a box refuses is marked in the box (struck through, red) and its
// tool tip says why and what stays in force; a text that is taken clears
// the mark, and leaving a refused box shows the value in force again.
TEST_F(SetupTabTest, EveryRefusedTextIsMarkedAndLeavingShowsTheValueInForce) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  Box(1)->setText(QStringLiteral("50"));
  Box(13)->setText(QStringLiteral("250"));
  const struct {
    int box;
    const char* refused;
    const char* reasonPart;  // in the tool tip
    const char* taken;
    const char* afterLeaving;  // the box's text once the user leaves it; nullptr: as typed
  } cases[] = {
      {1, "0", "50 Hz stays in force", "60", "50"},
      {1, "-50", "50 Hz stays in force", "60", "50"},
      {1, "abc", "50 Hz stays in force", "60", "50"},
      {1, "", "50 Hz stays in force", "60", "50"},
      {13, "99999", "32767 ms stays in force", "500", "32767"},
      {2, "0", "whole number, 1 to 100000", "400", nullptr},
      {2, "12a", "whole number, 1 to 100000", "400", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.box) + " '" + c.refused + "'");
    QLineEdit* box = Box(c.box);
    const QString ownTip = box->toolTip();
    const QColor ownColor = box->palette().color(QPalette::Text);
    box->setText(QString::fromLatin1(c.refused));
    EXPECT_TRUE(box->property("refused").toBool());
    EXPECT_TRUE(box->font().strikeOut());
    EXPECT_NE(box->palette().color(QPalette::Text), ownColor);
    EXPECT_TRUE(box->toolTip().startsWith(QStringLiteral("Refused: "))) << box->toolTip().toStdString();
    EXPECT_TRUE(box->toolTip().contains(QString::fromLatin1(c.reasonPart))) << box->toolTip().toStdString();

    emit box->editingFinished();
    EXPECT_EQ(box->text(), QString::fromLatin1(c.afterLeaving ? c.afterLeaving : c.refused));
    EXPECT_EQ(box->property("refused").toBool(), c.afterLeaving == nullptr);

    box->setText(QString::fromLatin1(c.taken));
    EXPECT_FALSE(box->property("refused").toBool());
    EXPECT_FALSE(box->font().strikeOut());
    EXPECT_EQ(box->palette().color(QPalette::Text), ownColor);
    EXPECT_EQ(box->toolTip(), ownTip);
    box->setText(QStringLiteral("50"));
    if (c.box == 13) box->setText(QStringLiteral("250"));
  }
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
  EXPECT_EQ(Find<QRadioButton>(QStringLiteral("Option3(1)"))->text(), QStringLiteral("not yet determinated"));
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
  EXPECT_EQ(Find<QRadioButton>(QStringLiteral("Option3(0)"))->text(), QStringLiteral("not yet determinated"));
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
  EXPECT_EQ(Find<QLabel>(QStringLiteral("Label6(4)"))->text(), QStringLiteral("Voltage Sensor A / [V]"));
  EXPECT_EQ(Stored(QStringLiteral("UnitVoltage")), QStringLiteral("1"));

  Find<QComboBox>(QStringLiteral("Combo4(0)"))->setCurrentIndex(1);
  EXPECT_FLOAT_EQ(scaling.CurrentFactor, 1000.0f);
  Find<QComboBox>(QStringLiteral("Combo4(0)"))->setCurrentIndex(0);
  EXPECT_FLOAT_EQ(scaling.CurrentFactor, 1.0f);
  EXPECT_EQ(Find<QLabel>(QStringLiteral("Label6(3)"))->text(), QStringLiteral("Current Sensor N / [A]"));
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
      adapters,
      {QStringLiteral("eth0"), QStringLiteral("A very long adapter description that goes on and on: "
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
  EXPECT_EQ(marked.texts,
            (QStringList{QStringLiteral("One"), QStringLiteral("*Two"), QStringLiteral("Three")}));
  EXPECT_EQ(marked.defaultPosition, 1);
  auto plain = mainwindow::BuildPrinterEntries(three, QStringLiteral("Two"), false);
  EXPECT_EQ(plain.texts, three);
  auto unknown = mainwindow::BuildPrinterEntries(three, QStringLiteral("Gone"), true);
  EXPECT_EQ(unknown.texts, three);
  EXPECT_EQ(unknown.defaultPosition, 0);
}

TEST(UnitFactorsTest, TableAndIndexesWithoutAUnit) {
  struct Case {
    int current, voltage;
    float currentFactor, voltageFactor;
  };
  const Case cases[] = {{0, 0, 1.0f, 1.0f},
                        {1, 1, 1000.0f, 1000.0f},
                        {1, 2, 1000.0f, 1e6f},
                        {2, 3, 7.0f, 9.0f},
                        {-1, -1, 7.0f, 9.0f}};
  for (const Case& c : cases) {
    shared::MeasurementScaling scaling;
    scaling.CurrentFactor = 7.0f;
    scaling.VoltageFactor = 9.0f;
    mainwindow::DeriveUnitFactors(c.current, c.voltage, scaling);
    EXPECT_EQ(scaling.CurrentFactor, c.currentFactor) << c.current;
    EXPECT_EQ(scaling.VoltageFactor, c.voltageFactor) << c.voltage;
  }
}

class SetupListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }
};

TEST_F(SetupListTest, ValueFormatsSelectTheStoredIndexAndStepDown) {
  struct Case {
    int stored;
    int selected;
    int storedAfter;
  };
  const Case cases[] = {{0, 0, 0}, {5, 5, 5}, {9, 9, 9}, {10, 9, 9}, {12, 9, 9}, {-1, -1, -1}, {-5, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    QComboBox combo3;
    std::vector<int> handled;
    QObject::connect(&combo3, &QComboBox::currentIndexChanged, [&](int index) { handled.push_back(index); });
    shared::IniSettings settings;
    settings.UnitResolution = static_cast<int16_t>(c.stored);

    mainwindow::FillValueFormats(combo3, settings);

    EXPECT_EQ(combo3.count(), 10);
    EXPECT_EQ(combo3.itemText(0), "###,###,##0.0000");
    EXPECT_EQ(combo3.itemText(9), "0");
    EXPECT_EQ(combo3.currentIndex(), c.selected);
    EXPECT_EQ(settings.UnitResolution, c.storedAfter);
    // The selection is a change of the list: the Setup handler runs once,
    // also for the first entry; selecting nothing runs nothing.
    EXPECT_EQ(handled, c.selected >= 0 ? std::vector<int>{c.selected} : std::vector<int>{});
  }
}

TEST_F(SetupListTest, UnitListsFillAndSelect) {
  struct Case {
    int current, voltage;
    int currentSelected, voltageSelected;
  };
  const Case cases[] = {{0, 0, 0, 0}, {1, 2, 1, 2}, {0, 1, 0, 1}, {5, 3, 0, 0}, {-2, -1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + "/" + std::to_string(c.voltage));
    QComboBox currentUnits, voltageUnits;
    std::vector<int> handled;
    QObject::connect(&currentUnits, &QComboBox::currentIndexChanged,
                     [&](int index) { handled.push_back(index); });
    QObject::connect(&voltageUnits, &QComboBox::currentIndexChanged,
                     [&](int index) { handled.push_back(10 + index); });
    shared::IniSettings settings;
    settings.UnitCurrent = static_cast<int16_t>(c.current);
    settings.UnitVoltage = static_cast<int16_t>(c.voltage);

    mainwindow::FillUnitLists(currentUnits, voltageUnits, settings);

    ASSERT_EQ(currentUnits.count(), 2);
    EXPECT_EQ(currentUnits.itemText(1), "mA");
    ASSERT_EQ(voltageUnits.count(), 3);
    EXPECT_EQ(voltageUnits.itemText(0), "kV");
    EXPECT_EQ(voltageUnits.itemText(2), "mV");
    EXPECT_EQ(currentUnits.currentIndex(), c.currentSelected);
    EXPECT_EQ(voltageUnits.currentIndex(), c.voltageSelected);
    EXPECT_EQ(handled, (std::vector<int>{c.currentSelected, 10 + c.voltageSelected}));
  }
}

}  // namespace
}  // namespace kelvora::testing
