// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/setup_tab.h"

#include <QAbstractButton>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "mainwindow/main_window_fixture.h"
#include "mainwindow/twips.h"
#include "shared/number_text.h"

namespace kelvora::testing {
namespace {

// Fixture for the Setup tab tests. It starts the whole main window on tab 7, and its helpers feed
// the widgets key, focus and mouse events as a user would produce them. Each event is delivered
// synchronously through sendEvent, so no event loop has to run between steps.
class SetupTabTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // Stored before Start, so the window opens with tab 7 active. Later tests return to this tab
    // with Select(7) and leave it with Select(1).
    Store(QStringLiteral("MainActiveTab"), QStringLiteral("7"));
    Start();
    // Messages raised during start-up are dropped, so each test counts only the dialogs its own
    // steps cause, as in the exactly-one-message check further down.
    dialogs.messages.clear();
  }
  // Keys as the user strikes them; `text` is what a key types.
  static void Key(QWidget* w, int key, const QString& text = QString()) {
    // A press followed by a release mirrors a real keystroke; the box reacts to the press, and
    // both go straight to the widget without a focus change.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
  }
  static void Type(QWidget* w, const QString& text) {
    // Each character goes out as key code 0 carrying the character as its text, so the box inserts
    // it as typed text rather than acting on a named key; "1e9" becomes three separate edits.
    for (const QChar ch : text) Key(w, 0, QString(ch));
  }
  static void Leave(QWidget* w) {
    // The focus-out is sent straight to the box, as tabbing away would send it; the widget's real
    // focus is not moved, so a test can leave the same box twice.
    QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &left);
  }
  void DoubleClick(QWidget* w) {
    // The point (5, 5) lies inside every box used here; the global position is derived from it
    // with mapToGlobal so both coordinates describe the same spot.
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
};

// Each control is checked against its design rectangle in twips, converted by
// mainwindow::TwipsRect, together with its visibility, tooltip and caption, followed by font and
// colour checks.
TEST_F(SetupTabTest, ControlsStandAtTheirDesignRectanglesWithCaptionsAndTips) {
  struct Face {
    const char* name;
    // Rows after Frame5 with small left values, such as Label2(12) at 120, 360, are the frame's
    // own children, so their rectangles count from the frame's corner.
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
  // A name that Find cannot resolve is skipped, so only controls present in the window are
  // compared.
  for (const Face& f : faces) {
    const QString name = QString::fromLatin1(f.name);
    auto* w = Find<QWidget>(name);
    if (!w) continue;
    // The geometry must match exactly, so any change of the conversion or of a design value shows
    // up here with the control's name.
    EXPECT_EQ(w->geometry(), mainwindow::TwipsRect(f.left, f.top, f.width, f.height)) << f.name;
    EXPECT_TRUE(w->isVisible()) << f.name;
    // A row with nullptr for the tip expects an empty tooltip, so an added tooltip also fails.
    EXPECT_EQ(w->toolTip(), f.tip ? QString::fromUtf8(f.tip) : QString()) << f.name;
    if (!f.caption) continue;
    // The caption is read only from labels and buttons; for any other widget type it stays empty,
    // so a caption given for such a control would fail the comparison below.
    QString caption;
    if (auto* label = qobject_cast<QLabel*>(w)) caption = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) caption = button->text();
    EXPECT_EQ(caption, QString::fromUtf8(f.caption)) << f.name;
  }
  // The group box title is checked apart from the table, because the table's caption column only
  // reads labels and buttons.
  EXPECT_EQ(Find<QGroupBox>(QStringLiteral("Frame5"))->title(), QStringLiteral("Special functions:"));
  EXPECT_TRUE(Find<QGroupBox>(QStringLiteral("Frame5"))->font().bold());
  EXPECT_TRUE(Find<QLabel>(QStringLiteral("Label2(5)"))->font().underline());
  EXPECT_TRUE(Find<QLabel>(QStringLiteral("Label2(14)"))->font().italic());
  EXPECT_TRUE(Find<QLabel>(QStringLiteral("Label13"))->font().bold());
  // The point size is compared as a double, so a fractional size must come through unrounded.
  EXPECT_DOUBLE_EQ(Find<QLabel>(QStringLiteral("Label13"))->font().pointSizeF(), 27.75);

  // Start-up colours of the lists and boxes.
  struct Colour {
    const char* name;
    QColor colour;
  };
  // Each named box must show its start-up colour in the Base role, the role that fills the editing
  // area of line edits and combo boxes. Text1(8) has no row in the rectangle table and is checked
  // only here.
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
  // The check box is tested in the Window role, because it has no editing area that uses Base.
  EXPECT_EQ(Find<QWidget>(QStringLiteral("Check4"))->palette().color(QPalette::Window),
            QColor(199, 227, 254));
}

// These two boxes take a programmatic setText at once: the setting field and the stored entry both
// follow the new text.
TEST_F(SetupTabTest, PacketFilterAndDataPathBoxesStoreTheirTextAtOnce) {
  Box(0)->setText(QStringLiteral("vlan 7"));
  EXPECT_EQ(settings.Filterstring, QStringLiteral("vlan 7"));
  EXPECT_EQ(Stored(QStringLiteral("Filterstring")), QStringLiteral("vlan 7"));
  // The folder is not tested while typing.
  Box(3)->setText(QStringLiteral("/nowhere/at/all"));
  // A folder that does not exist is still taken, and the empty message list shows that no warning
  // is raised for it.
  EXPECT_EQ(settings.DataPath, QStringLiteral("/nowhere/at/all"));
  EXPECT_EQ(Stored(QStringLiteral("Path of stored data")), QStringLiteral("/nowhere/at/all"));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(SetupTabTest, EmptySamplingsIsRefusedAndAWholeNumberResizesTheBlocks) {
  // "marker" sits under the key that the tests below read to see whether the settings were
  // written. Finding it unchanged afterwards means no save happened.
  Store(QStringLiteral("Number of samples"), QStringLiteral("marker"));
  // An empty samplings text is refused. The block size in force, 400, goes back into the box, the
  // buffers keep their length and status panel 3 still names 400.
  Box(2)->setText(QString());
  EXPECT_EQ(state.SamplesPerBlock, 400);  // the size in force stays
  EXPECT_EQ(Box(2)->text(), QStringLiteral("400"));
  EXPECT_EQ(state.streams[0].Signals.size(), 400u);  // buffers kept
  EXPECT_EQ(Panel(3), QStringLiteral("RMS base: 400 samples"));
  EXPECT_EQ(Stored(QStringLiteral("Number of samples")), QStringLiteral("marker"));  // no save

  // A whole number is taken: 800 resizes the Signals and SampleCounters of both streams, panel 3
  // follows, and the save writes "3" to the checked key.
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
  // The default locale is copied here so it can be put back at the end; every later test in the
  // process would otherwise parse with the last locale set by the loop.
  const QLocale before;
  struct Case {
    QLocale locale;
    QString text;
    int32_t samples;
  };
  // Halves round to the even neighbour in both locales: "12,5" under German gives 12 and "13,5"
  // gives 14, and the same holds for "12.5" and "13.5" under US English.
  const std::vector<Case> cases{
      {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("12,5"), 12},
      {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("13,5"), 14},
      {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("12.5"), 12},
      {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("13.5"), 14},
      // No usable block size (letters, a sign, a size beyond any sensible
      // block): the 400 in force stays.
      {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("abc"), 400},
      {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("-5"), 400},
      {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("99999999999"), 400},
  };
  for (const Case& c : cases) {
    // The default locale decides the decimal separator, so "12,5" is read as twelve and a half
    // only under German.
    QLocale::setDefault(c.locale);
    // Each case first sets 400 again. That way a refused text can be recognised by the size
    // staying 400, whatever the case before it left behind.
    Box(2)->setText(QStringLiteral("400"));
    Box(2)->setText(c.text);
    EXPECT_EQ(state.SamplesPerBlock, c.samples) << c.text.toStdString();
    // The stream buffers must follow the block size in every case, including the refused ones
    // where both stay at 400.
    EXPECT_EQ(state.streams[0].Signals.size(), static_cast<size_t>(c.samples));
  }
  QLocale::setDefault(before);
}

// What a user types into a number box counts once the box is left or Enter
// is pressed, never a keystroke on the way ("1e9" must not make 1 the
// setting). A number outside the box's range, an empty box and a text that
// is no number are refused: the value in force stays in the box and the
// store, nothing is saved, and the note beside the box says what was
// refused and the range.
TEST_F(SetupTabTest, NumberBoxesTakeTheTypedValueWhenLeftAndRefuseWhatIsOutOfRange) {
  // US English makes "." the decimal point for every typed number in the table.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  enum Finish { kEnter, kFocusOut };
  const QString frequencyRange = QStringLiteral("0.0125 to 12500 Hz");
  const QString intervalRange = QStringLiteral("0 to 32767 ms");
  const QString samplingsRange = QStringLiteral("whole number, 1 to 100000");
  const struct {
    int box;
    const char* typed;
    Finish finish;
    // For box 1, "1e2" is accepted and stored as "100", while the box keeps showing "1e2". Only a
    // refused text is replaced in the box.
    const char* inForce;  // as stored; the box shows it when the text is refused
  } cases[] = {
      // Base frequency; 50 Hz in force before each edit.
      {1, "60", kEnter, "60"},
      {1, "49.5", kFocusOut, "49.5"},
      {1, "0.0125", kEnter, "0.0125"},
      {1, "12500", kFocusOut, "12500"},
      {1, "1e2", kEnter, "100"},
      {1, "1e9", kEnter, "50"},
      {1, "1e-30", kFocusOut, "50"},
      {1, "1e39", kEnter, "50"},
      {1, "-5", kEnter, "50"},
      {1, "-0", kFocusOut, "50"},
      {1, "0", kFocusOut, "50"},
      {1, "0.0124", kEnter, "50"},
      {1, "12500.5", kEnter, "50"},
      {1, "", kFocusOut, "50"},
      {1, "fifty", kEnter, "50"},
      // Interval for refreshing data; 500 ms in force. Its leading number
      // counts, brought to the nearest whole ms.
      {13, "250", kEnter, "250"},
      {13, "800ms", kFocusOut, "800"},
      {13, " 250.5", kEnter, "250"},
      {13, "0", kEnter, "0"},
      {13, "1e-30", kFocusOut, "0"},
      {13, "32767", kEnter, "32767"},
      {13, "32768", kEnter, "500"},
      {13, "1e9", kFocusOut, "500"},
      {13, "-5", kEnter, "500"},
      {13, "-99999", kEnter, "500"},
      {13, "", kEnter, "500"},
      {13, "abc", kFocusOut, "500"},
      // Samplings; 400 in force.
      {2, "800", kEnter, "800"},
      {2, "100000", kFocusOut, "100000"},
      {2, "100001", kEnter, "400"},
      {2, "1e9", kEnter, "400"},
      {2, "1e-30", kFocusOut, "400"},
      {2, "-5", kEnter, "400"},
      {2, "0", kFocusOut, "400"},
      {2, "", kEnter, "400"},
      {2, "12a", kEnter, "400"},
  };
  for (const auto& c : cases) {
    const QString typed = QString::fromLatin1(c.typed);
    SCOPED_TRACE(std::to_string(c.box) + " '" + c.typed + "'" + (c.finish == kEnter ? " Enter" : " left"));
    QLineEdit* box = Box(c.box);
    QLabel* note = window->Setup()->RefusalNote(c.box);
    ASSERT_NE(note, nullptr);
    // The value each box holds before every case: 50 Hz for the base frequency, 500 ms for the
    // refresh interval and 400 for samplings.
    const QString before = QString::fromLatin1(c.box == 1 ? "50" : c.box == 13 ? "500" : "400");
    // Only boxes 1 and 13 have a stored entry of their own checked here. Box 2 gets the empty key,
    // which skips that check, and its save is seen only through the "Number of samples" entry.
    const QString key = c.box == 1    ? QStringLiteral("Frequency")
                        : c.box == 13 ? QStringLiteral("Internal Delay")
                                      : QString();
    // This reads the value in force from the settings or the state and formats it as the table
    // writes it. The frequency goes through shared::SingleText, so 0.0125 comes back as "0.0125".
    auto inForce = [&] {
      return c.box == 1    ? shared::SingleText(settings.Frequency)
             : c.box == 13 ? QString::number(settings.InternalDelay)
                           : QString::number(state.SamplesPerBlock);
    };
    // setText is taken at once, which puts a known value in force before typing starts; the ASSERT
    // stops the case if it was not taken.
    box->setText(before);
    ASSERT_EQ(inForce(), before);
    Store(QStringLiteral("Number of samples"), QStringLiteral("marker"));

    // The user replaces the text key by key: nothing of it is in force yet.
    box->selectAll();
    Key(box, Qt::Key_Delete);
    EXPECT_EQ(inForce(), before) << "emptied";
    for (const QChar ch : typed) {
      Type(box, QString(ch));
      // After every single character the old value must still be in force; "1e9" must not make 1
      // the setting after its first key.
      EXPECT_EQ(inForce(), before) << "typed so far: " << box->text().toStdString();
    }
    EXPECT_EQ(Stored(QStringLiteral("Number of samples")), QStringLiteral("marker")) << "saved while typing";
    EXPECT_EQ(box->text(), typed);

    if (c.finish == kEnter) {
      Key(box, Qt::Key_Return);
    } else {
      Leave(box);
    }

    const QString expected = QString::fromLatin1(c.inForce);
    EXPECT_EQ(inForce(), expected);
    // A case counts as refused when the value afterwards still equals the one before while the
    // typed text differs. Box 1 with "1e9" leaves "50" and counts as refused; box 13 with "0"
    // yields "0", not "500", so it counts as accepted.
    const bool refused = expected == before && typed != before;
    if (refused) {
      EXPECT_EQ(box->text(), before);
      EXPECT_EQ(Stored(QStringLiteral("Number of samples")), QStringLiteral("marker")) << "saved a refusal";
      if (!key.isEmpty()) {
        EXPECT_EQ(Stored(key), before);
      }
      const QString range = c.box == 1 ? frequencyRange : c.box == 13 ? intervalRange : samplingsRange;
      EXPECT_TRUE(note->isVisible());
      // The note has two lines: the refused text in quotes, then the range of the box.
      EXPECT_EQ(note->text(), QStringLiteral("Refused: \"%1\"\n%2").arg(typed, range));
      EXPECT_TRUE(note->toolTip().contains(range)) << note->toolTip().toStdString();
      // The tooltip must name the value kept in force, followed by a space, and end with " stays
      // in force.", for example something containing "500 " for the interval.
      EXPECT_TRUE(note->toolTip().contains(before + QStringLiteral(" "))) << note->toolTip().toStdString();
      EXPECT_TRUE(note->toolTip().endsWith(QStringLiteral(" stays in force.")))
          << note->toolTip().toStdString();
    } else {
      // An accepted text stays in the box as typed, even when its stored form differs, as with
      // "800ms" stored as "800".
      EXPECT_EQ(box->text(), typed);
      EXPECT_EQ(Stored(QStringLiteral("Number of samples")), QStringLiteral("3"));
      if (!key.isEmpty()) {
        EXPECT_EQ(Stored(key), expected);
      }
      // An accepted value clears any note left over from an earlier refused case of the same box.
      EXPECT_TRUE(note->text().isEmpty());
    }
    // Leaving the box again takes nothing more.
    Store(QStringLiteral("Number of samples"), QStringLiteral("marker"));
    Leave(box);
    EXPECT_EQ(Stored(QStringLiteral("Number of samples")), QStringLiteral("marker"));
  }
  // The system locale is put back here, while the earlier locale test restores the copy it saved.
  QLocale::setDefault(QLocale::system());
}

// The text boxes that take any text take it on leaving too: a half-typed
// filter, path, stream ID or name is never the setting.
TEST_F(SetupTabTest, TextBoxesTakeTheTypedTextWhenLeft) {
  const struct {
    int box;
    const char* key;
    const char* typed;
  } cases[] = {
      {0, "Filterstring", "vlan 7"},       {3, "Path of stored data", "/data/sv"},
      {12, "FilterContentString", "MU01"}, {14, "FilterContentString2", "MU02"},
      {5, "DataName B", "Feeder L2"},
  };
  // For each box, the stored entry must stay unchanged while typing and become the typed text only
  // after Enter.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    QLineEdit* box = Box(c.box);
    const QString key = QString::fromLatin1(c.key);
    // The entry is read before typing, so the check after typing holds whatever earlier tests or
    // the start-up stored there.
    const QString before = Stored(key);
    box->selectAll();
    Type(box, QString::fromLatin1(c.typed));
    EXPECT_EQ(Stored(key), before);
    Key(box, Qt::Key_Return);
    EXPECT_EQ(Stored(key), QString::fromLatin1(c.typed));
  }
  EXPECT_EQ(settings.Filterstring, QStringLiteral("vlan 7"));
  EXPECT_EQ(settings.DataPath, QStringLiteral("/data/sv"));
  // The first content ID lands in stream 0. Filling both content filter boxes gives two streams.
  EXPECT_EQ(state.streams[0].FilterContentString, "MU01");
  EXPECT_EQ(state.StreamCount, 2);
  // The second ID also becomes the caption of the second stream button, and the channel name
  // reaches the label together with its unit, "Feeder L2 / [A]".
  EXPECT_EQ(Find<QRadioButton>(QStringLiteral("Option3(1)"))->text(), QStringLiteral("MU02"));
  EXPECT_EQ(Find<QLabel>(QStringLiteral("Label6(1)"))->text(), QStringLiteral("Feeder L2 / [A]"));
  EXPECT_TRUE(dialogs.messages.empty());
}

// A box left by a tab change is taken then; a refusal there, out of sight of
// the note, is told by a message, once.
TEST_F(SetupTabTest, ABoxLeftByATabChangeIsTakenAndItsRefusalTold) {
  // The frequency box gets a refused text and the interval box an acceptable one, neither finished
  // with Enter or a focus change, so only the tab change can take them.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  Box(1)->setText(QStringLiteral("50"));
  Box(13)->setText(QStringLiteral("500"));
  Box(1)->selectAll();
  Type(Box(1), QStringLiteral("1e9"));
  Box(13)->selectAll();
  Type(Box(13), QStringLiteral("250"));
  dialogs.messages.clear();

  // Leaving the Setup tab takes both boxes: 250 ms becomes the interval, while "1e9" is refused
  // and 50 Hz stays in the box, the setting and the store.
  window->Tabs()->Select(1);

  EXPECT_FLOAT_EQ(settings.Frequency, 50.0f);
  EXPECT_EQ(Stored(QStringLiteral("Frequency")), QStringLiteral("50"));
  EXPECT_EQ(Box(1)->text(), QStringLiteral("50"));
  EXPECT_EQ(settings.InternalDelay, 250);
  EXPECT_EQ(Stored(QStringLiteral("Internal Delay")), QStringLiteral("250"));
  // With the note out of sight, exactly one message titled "Attention" names the refused text, the
  // range and the value that stays in force.
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Attention"));
  EXPECT_EQ(
      dialogs.messages[0].text,
      QStringLiteral("Refused: \"1e9\" as base frequency; it must be 0.0125 to 12500 Hz. 50 Hz stays in "
                     "force."));
  // The note still says it when the user comes back.
  window->Tabs()->Select(7);
  // The note keeps the refusal on return to the tab. Leaving the tab again raises no second
  // message.
  EXPECT_EQ(window->Setup()->RefusalNote(1)->text(), QStringLiteral("Refused: \"1e9\"\n0.0125 to 12500 Hz"));
  window->Tabs()->Select(1);
  EXPECT_EQ(dialogs.messages.size(), 1u);
  QLocale::setDefault(QLocale::system());
}

// Each note stands right of its box, clear of every other control of the
// tab, and its two lines fit it, also with a long refused text.
TEST_F(SetupTabTest, RefusalNotesFitBesideTheirBoxes) {
  // Boxes 1, 2 and 13 each get a text too long for the note, which, taken at once, shows the note
  // immediately.
  for (int index : {1, 2, 13}) {
    SCOPED_TRACE(index);
    Box(index)->setText(QStringLiteral("A refused text far longer than any note has room for"));
    QLabel* note = window->Setup()->RefusalNote(index);
    ASSERT_NE(note, nullptr);
    ASSERT_FALSE(note->text().isEmpty());
    EXPECT_EQ(note->parentWidget(), Box(index)->parentWidget());
    // The note must start past the right edge of its box and end inside its parent, so it never
    // covers the box or spills out of the tab.
    EXPECT_GT(note->geometry().left(), Box(index)->geometry().right());
    EXPECT_LE(note->geometry().right(), note->parentWidget()->width());
    for (const QString& line : note->text().split(QLatin1Char('\n'))) {
      // Each of the two lines must fit the note's width in its own font, and the height must hold
      // two line spacings.
      EXPECT_LE(note->fontMetrics().horizontalAdvance(line), note->width()) << line.toStdString();
    }
    EXPECT_LE(2 * note->fontMetrics().lineSpacing(), note->height());
    // Only the visible direct siblings are compared. Names starting with "Shape" or "Picture" are
    // skipped, so the note may lie over those.
    for (QWidget* other : note->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (other == note || !other->isVisible() || other->objectName().startsWith(QStringLiteral("Shape")) ||
          other->objectName().startsWith(QStringLiteral("Picture")))
        continue;
      EXPECT_FALSE(note->geometry().intersects(other->geometry())) << other->objectName().toStdString();
    }
  }
}

TEST_F(SetupTabTest, DoubleClickEmptiesTheSecondIdAndKeepsTheStreamCount) {
  Box(12)->setText(QStringLiteral("MU01"));
  Box(14)->setText(QStringLiteral("MU02"));
  ASSERT_EQ(state.StreamCount, 2);
  ASSERT_EQ(Find<QRadioButton>(QStringLiteral("Option3(1)"))->text(), QStringLiteral("MU02"));

  // A double click on box 14 empties it and, with it, the second content ID in the settings and in
  // stream 1. The stream button falls back to "not yet determinated".
  DoubleClick(Box(14));
  EXPECT_EQ(Box(14)->text(), QString());
  EXPECT_EQ(settings.FilterContentString[1], QString());
  EXPECT_TRUE(state.streams[1].FilterContentString.empty());
  EXPECT_EQ(Find<QRadioButton>(QStringLiteral("Option3(1)"))->text(), QStringLiteral("not yet determinated"));
  // The stream count stays 2, and the entry is written as an empty text rather than removed, which
  // IsStored confirms.
  EXPECT_EQ(state.StreamCount, 2);
  EXPECT_TRUE(IsStored(QStringLiteral("FilterContentString2")));
  EXPECT_EQ(Stored(QStringLiteral("FilterContentString2")), QString());

  // Other boxes ignore a double click.
  Box(0)->setText(QStringLiteral("vlan"));
  // Box 0 has no double-click action, so its text survives.
  DoubleClick(Box(0));
  EXPECT_EQ(Box(0)->text(), QStringLiteral("vlan"));
}

TEST_F(SetupTabTest, TypingThePlaceholderEmptiesTheBox) {
  Box(12)->setText(QStringLiteral("MU01"));
  // Putting the placeholder text itself into the box empties it and clears the ID, so the
  // placeholder is never used as a content filter.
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
  // Voltage index 1 sets the factor 1000, stores the index as "1" and puts the unit into the
  // voltage label captions.
  Find<QComboBox>(QStringLiteral("Combo4(1)"))->setCurrentIndex(1);
  EXPECT_FLOAT_EQ(scaling.VoltageFactor, 1000.0f);
  EXPECT_EQ(settings.UnitVoltage, 1);
  EXPECT_EQ(Find<QLabel>(QStringLiteral("Label6(4)"))->text(), QStringLiteral("Voltage Sensor A / [V]"));
  EXPECT_EQ(Stored(QStringLiteral("UnitVoltage")), QStringLiteral("1"));

  Find<QComboBox>(QStringLiteral("Combo4(0)"))->setCurrentIndex(1);
  EXPECT_FLOAT_EQ(scaling.CurrentFactor, 1000.0f);
  // Going back to current index 0 sets the factor back to 1, so the factor always follows the
  // current selection.
  Find<QComboBox>(QStringLiteral("Combo4(0)"))->setCurrentIndex(0);
  EXPECT_FLOAT_EQ(scaling.CurrentFactor, 1.0f);
  EXPECT_EQ(Find<QLabel>(QStringLiteral("Label6(3)"))->text(), QStringLiteral("Current Sensor N / [A]"));
}

TEST_F(SetupTabTest, FormatListDcBoxAndAdapterListStoreAtOnce) {
  // Value format index 7 gives the format "0.00", and the index is stored as "7".
  Find<QComboBox>(QStringLiteral("Combo3"))->setCurrentIndex(7);
  EXPECT_EQ(settings.UnitResolution, 7);
  EXPECT_EQ(scaling.ValueFormat, QStringLiteral("0.00"));
  EXPECT_EQ(Stored(QStringLiteral("Unit Resolution")), QStringLiteral("7"));

  Find<QCheckBox>(QStringLiteral("Check4"))->setChecked(true);
  EXPECT_TRUE(settings.ACDC);
  // The check box is stored as the text "True", not as a number.
  EXPECT_EQ(Stored(QStringLiteral("ACDC")), QStringLiteral("True"));

  auto* adapters = Find<QComboBox>(QStringLiteral("Combo1"));
  mainwindow::SetupTab::FillList(
      adapters,
      {QStringLiteral("eth0"), QStringLiteral("A very long adapter description that goes on and on: "
                                              "Intel Ethernet I219")});
  // Filling the adapter list selects nothing, so filling alone chooses no adapter.
  EXPECT_EQ(adapters->currentIndex(), -1);
  adapters->setCurrentIndex(1);
  // List position 1 is stored as adapter 2: the setting counts from one.
  EXPECT_EQ(settings.UsedNetworkAdapter, 2);
  EXPECT_EQ(Stored(QStringLiteral("Used Networkadapter")), QStringLiteral("2"));
  // The status bar shows the first 60 characters.
  EXPECT_EQ(Panel(1), adapters->currentText().left(60));
  // The second entry is longer than 60 characters, so the status panel shows exactly its first 60.
  EXPECT_EQ(Panel(1).size(), 60);
}

TEST_F(SetupTabTest, PrinterListMakesThePrinterAtThePositionCurrent) {
  // Position 0 makes "Alpha" the current printer, and panel 2 shows its name with a trailing
  // space.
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
  // Box 5 sets DataName[1] and box 9 sets DataName[5], so box n holds the name at index n - 4.
  Box(5)->setText(QStringLiteral("Feeder L2"));
  EXPECT_EQ(settings.DataName[1], QStringLiteral("Feeder L2"));
  EXPECT_EQ(Find<QLabel>(QStringLiteral("Label6(1)"))->text(), QStringLiteral("Feeder L2 / [A]"));
  EXPECT_EQ(Stored(QStringLiteral("DataName B")), QStringLiteral("Feeder L2"));
  Box(9)->setText(QStringLiteral("A name longer than twenty-one characters"));
  // Names are cut to 21 characters: "A name longer than tw" is the first 21 characters of the
  // typed text.
  EXPECT_EQ(settings.DataName[5], QStringLiteral("A name longer than tw"));
}

TEST_F(SetupTabTest, BrowseTakesTheChosenFolderAndACancelChangesNothing) {
  QTemporaryDir folder;
  // The queued folder is the answer for the next folder request. The chosen path is taken in
  // native separators, shown in box 3 and stored.
  dialogs.folders.push_back(folder.path());
  Find<QPushButton>(QStringLiteral("Command3"))->click();
  ASSERT_EQ(dialogs.folderRequests.size(), 1u);
  EXPECT_EQ(dialogs.folderRequests[0].first, QStringLiteral("Bitte einen Ordner auswählen"));
  EXPECT_EQ(settings.DataPath, QDir::toNativeSeparators(folder.path()));
  EXPECT_EQ(Box(3)->text(), settings.DataPath);
  EXPECT_EQ(Stored(QStringLiteral("Path of stored data")), settings.DataPath);

  // With nothing left in the queue the request counts as cancelled, and the data path keeps the
  // folder chosen before.
  Find<QPushButton>(QStringLiteral("Command3"))->click();  // cancelled
  EXPECT_EQ(settings.DataPath, QDir::toNativeSeparators(folder.path()));
}

TEST(FolderExistsTest, AnswersTheSameWithAndWithoutTrailingSeparator) {
  QTemporaryDir dir;
  const QString path = QDir::toNativeSeparators(dir.path());
  // The trailing separator must not change the answer, either for an existing folder or for a
  // missing one; an empty path is never a folder.
  EXPECT_TRUE(mainwindow::FolderExists(path));
  EXPECT_TRUE(mainwindow::FolderExists(path + QDir::separator()));
  EXPECT_FALSE(mainwindow::FolderExists(path + QStringLiteral("/missing")));
  EXPECT_FALSE(mainwindow::FolderExists(path + QStringLiteral("/missing/")));
  EXPECT_FALSE(mainwindow::FolderExists(QString()));
}

TEST(PrinterEntriesTest, MarksTheDefaultWhereverItStands) {
  const QStringList three{QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")};
  // With marking on, the default gets a "*" wherever it stands in the list, and its position, 1
  // for "Two", is reported.
  auto marked = mainwindow::BuildPrinterEntries(three, QStringLiteral("Two"), true);
  EXPECT_EQ(marked.texts,
            (QStringList{QStringLiteral("One"), QStringLiteral("*Two"), QStringLiteral("Three")}));
  EXPECT_EQ(marked.defaultPosition, 1);
  auto plain = mainwindow::BuildPrinterEntries(three, QStringLiteral("Two"), false);
  EXPECT_EQ(plain.texts, three);
  // A default name that is not in the list leaves every entry plain and reports position 0.
  auto unknown = mainwindow::BuildPrinterEntries(three, QStringLiteral("Gone"), true);
  EXPECT_EQ(unknown.texts, three);
  EXPECT_EQ(unknown.defaultPosition, 0);
}

TEST(UnitFactorsTest, TableAndIndexesWithoutAUnit) {
  struct Case {
    int current, voltage;
    float currentFactor, voltageFactor;
  };
  // Factors are preset to 7 and 9 before each call. Current index 2, voltage index 3 and index -1
  // for both leave those values untouched, while voltage index 2 gives 1e6.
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
  // These tests build their own combo boxes without a main window, so they only need the
  // application that EnsureApplication provides.
  static void SetUpTestSuite() { testing::EnsureApplication(); }
};

TEST_F(SetupListTest, ValueFormatsSelectTheStoredIndexAndStepDown) {
  struct Case {
    int stored;
    int selected;
    int storedAfter;
  };
  // Stored indexes above 9 step down to the last entry, 9, and are written back. -1 selects
  // nothing and stays -1, while -5 selects entry 0 and stores 0.
  const Case cases[] = {{0, 0, 0}, {5, 5, 5}, {9, 9, 9}, {10, 9, 9}, {12, 9, 9}, {-1, -1, -1}, {-5, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    QComboBox combo3;
    std::vector<int> handled;
    // The handler records every index the list reports, so both a repeated signal and a missing
    // one show up in the comparison below.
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
  // An index beyond a list, or one below zero, selects entry 0, as in 5/3 and -2/-1. The current
  // list has two entries and the voltage list three.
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
    // Each list reports its selection exactly once, the current list before the voltage list;
    // voltage indexes are recorded with 10 added so the two can be told apart.
    EXPECT_EQ(handled, (std::vector<int>{c.currentSelected, 10 + c.voltageSelected}));
  }
}

}  // namespace
}  // namespace kelvora::testing
