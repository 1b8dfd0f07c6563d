// SPDX-License-Identifier: GPL-3.0-or-later
// The pair of stream options each measurement tab shows: which stream a
// selection makes the shown one, which option a tab shows on entering, and
// what the Report's pair (which only names the station) leaves alone.

#include "views/stream_options.h"

#include <gtest/gtest.h>

#include <QRadioButton>
#include <QWidget>

#include "capture/acquisition_state.h"
#include "shared/qstring_printer.h"
#include "views/controls/elided_text.h"
#include "views/qt_test_app.h"

namespace kelvora::views {
namespace {

// Even options 0, 2 and 4 put the first ID into slot 0 and select stream 1; odd options 1, 3 and 5
// swap the IDs and select stream 2; options 6 and 7 change nothing.
TEST(StreamOptionTest, EvenOddAndTheReportPair) {
  struct Case {
    int option;
    const char* slot0;
    const char* slot1;
    int selected;
  };
  const Case cases[] = {{0, "A", "B", 1}, {2, "A", "B", 1}, {4, "A", "B", 1}, {1, "B", "A", 2},
                        {3, "B", "A", 2}, {5, "B", "A", 2}, {6, "x", "y", 9}, {7, "x", "y", 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    // A fresh state per case, so no case sees what the one before wrote.
    capture::AcquisitionState state;
    capture::AcquisitionCommands acquisition{state};
    state.streams[0].FilterContentString = "x";
    state.streams[1].FilterContentString = "y";
    // Nine is a value no option selects, so an option that leaves the selection alone shows up as
    // 9.
    state.SelectedStream = 9;
    ApplyStreamOption(c.option, "A", "B", acquisition);
    EXPECT_EQ(state.streams[0].FilterContentString, c.slot0);
    EXPECT_EQ(state.streams[1].FilterContentString, c.slot1);
    EXPECT_EQ(state.SelectedStream, c.selected);
  }
}

// Members are built in declaration order, and the constructor body runs only after all of them, so
// the pair is made once the page and the acquisition exist.
struct PairFixture {
  explicit PairFixture(int firstIndex) {
    page.show();
    // The ID lambdas read first and second each time they are called, so a test may change f.first
    // or f.second after construction and the pair sees the new IDs.
    pair = new StreamOptionPair(&page, firstIndex, {0, 0, 1500, 300, 360}, acquisition,
                                StreamIdBoxes{[this] { return first; }, [this] { return second; }});
  }
  // The application before the first widget.
  bool appReady = (testing::EnsureApplication(), true);
  QWidget page;
  capture::AcquisitionState state;
  capture::AcquisitionCommands acquisition{state};
  QString first = QStringLiteral("MU01");
  QString second;
  StreamOptionPair* pair = nullptr;
};

TEST(StreamOptionPairTest, EnteringShowsTheShownStreamsOptionAndTheSecondOnlyWithAnId) {
  struct Case {
    int selectedStream;
    const char* secondId;
    bool secondShown;
    int checked;
  };
  for (const Case& c : {Case{1, "", false, 0}, Case{1, "MU02", true, 0}, Case{2, "MU02", true, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.selectedStream << " " << c.secondId);
    PairFixture f(2);
    f.second = QString::fromLatin1(c.secondId);
    f.state.SelectedStream = c.selectedStream;
    // Hide first so that Show is tested as an entry into the tab, not as a widget that was already
    // visible.
    f.pair->Hide();
    EXPECT_FALSE(f.pair->Option(0)->isVisible());
    f.pair->Show();
    EXPECT_TRUE(f.pair->Option(0)->isVisible());
    EXPECT_EQ(f.pair->Option(1)->isVisible(), c.secondShown);
    // The checked option follows SelectedStream: stream 1 checks option 0, stream 2 checks option
    // 1.
    EXPECT_TRUE(f.pair->Option(c.checked)->isChecked());
    EXPECT_FALSE(f.pair->Option(1 - c.checked)->isChecked());
    // Entering the tab shows the selection without changing it.
    EXPECT_EQ(f.state.SelectedStream, c.selectedStream);
  }
}

TEST(StreamOptionPairTest, NamesCaptionsAndSelectionApplyToItsOwnOptions) {
  PairFixture f(4);
  f.second = QStringLiteral("MU02");
  // Object names use the pair's first index and the index after it, here 4 and 5.
  EXPECT_EQ(f.pair->Option(0)->objectName(), "Option3(4)");
  EXPECT_EQ(f.pair->Option(1)->objectName(), "Option3(5)");
  f.pair->SetCaption(1, QStringLiteral("MU02"));
  EXPECT_EQ(f.pair->Option(1)->text(), "MU02");
  EXPECT_EQ(f.pair->Option(0)->text(), "");

  // Option 5 is odd, so the second ID goes into slot 0 and stream 2 is selected, as
  // ApplyStreamOption does for odd options.
  f.pair->Option(1)->click();
  EXPECT_TRUE(f.pair->SecondSelected());
  EXPECT_EQ(f.pair->SelectedId(), "MU02");
  EXPECT_EQ(f.state.streams[0].FilterContentString, "MU02");
  EXPECT_EQ(f.state.SelectedStream, 2);

  f.pair->SelectFirst();
  EXPECT_FALSE(f.pair->SecondSelected());
  EXPECT_EQ(f.pair->SelectedId(), "MU01");
  EXPECT_EQ(f.state.streams[0].FilterContentString, "MU01");
  EXPECT_EQ(f.state.SelectedStream, 1);
}

// Options 6 and 7 report the chosen ID but leave the filter strings and the selected stream alone.
TEST(StreamOptionPairTest, TheReportPairOnlyNamesTheStation) {
  PairFixture f(6);
  f.second = QStringLiteral("MU02");
  f.state.streams[0].FilterContentString = "MU01";
  f.state.SelectedStream = 1;
  f.pair->Option(1)->click();
  EXPECT_EQ(f.pair->SelectedId(), "MU02");
  EXPECT_EQ(f.state.streams[0].FilterContentString, "MU01");
  EXPECT_EQ(f.state.SelectedStream, 1);
}

// The options show the IDs as the Setup boxes show them, elided to the
// option's width with the whole ID in the tooltip; what is matched is the
// ID's bytes.
TEST(StreamOptionPairTest, LongIdsAreElidedWithTheWholeIdInTheTooltipAndMatchedByTheirBytes) {
  PairFixture f(0);
  const QString tip = QStringLiteral("select the station ID to aquire his values");
  const QString longId =
      QStringLiteral("IED_Bay07/LLN0$MS$MSVCB01_") + QString(100, QLatin1Char('x')) + QStringLiteral("_END");
  ASSERT_EQ(longId.size(), 130);
  struct Case {
    QString caption;
    bool elided;
  };
  // An ampersand and non-Latin characters are shown unchanged; only the 130-character ID is
  // elided.
  for (const Case& c : {Case{QStringLiteral("MU01"), false}, Case{QStringLiteral("A&B"), false},
                        Case{QStringLiteral("ÄÖÜ_µ€"), false}, Case{longId, true}}) {
    SCOPED_TRACE(c.caption.toStdString());
    f.pair->SetCaption(0, c.caption);
    auto* option = static_cast<ElidedRadioButton*>(f.pair->Option(0));
    EXPECT_EQ(option->Caption(), c.caption);
    EXPECT_EQ(option->Elided(), c.elided);
    const QString shown = option->ShownText();
    // Whatever is shown fits the option's width in its own font.
    EXPECT_LE(option->fontMetrics().horizontalAdvance(shown), option->width());
    if (c.elided) {
      // Both ends stay: IDs of one installation differ at the end.
      EXPECT_TRUE(shown.startsWith(QStringLiteral("IED_"))) << shown.toStdString();
      EXPECT_TRUE(shown.endsWith(QStringLiteral("_END"))) << shown.toStdString();
      // U+2026 is the horizontal ellipsis that stands for the removed middle.
      EXPECT_TRUE(shown.contains(QChar(0x2026)));
      EXPECT_EQ(option->ToolTipText(), tip + QLatin1Char('\n') + longId);
    } else {
      EXPECT_EQ(shown, c.caption);
      EXPECT_EQ(option->ToolTipText(), tip);
    }
  }

  f.first = QStringLiteral("FND_ÄÖÜ");
  // The ID holds the escape as text, and the stored filter string holds the byte it names.
  f.second = QStringLiteral("MU\\xFF");
  f.pair->Option(1)->click();
  EXPECT_EQ(f.state.streams[0].FilterContentString, "MU\xFF");
  // The non-ASCII first ID is stored as its UTF-8 bytes, two per umlaut.
  EXPECT_EQ(f.state.streams[1].FilterContentString, "FND_\xC3\x84\xC3\x96\xC3\x9C");
}

}  // namespace
}  // namespace kelvora::views
