// SPDX-License-Identifier: GPL-3.0-or-later
// The pair of stream options each measurement tab shows: which stream a
// selection makes the shown one, which option a tab shows on entering, and
// what the Report's pair (which only names the station) leaves alone.

#include "views/stream_options.h"

#include <gtest/gtest.h>

#include <QRadioButton>
#include <QWidget>

#include "capture/acquisition_state.h"
#include "views/qt_test_app.h"

namespace kelvora::views {
namespace {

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
    capture::AcquisitionState state;
    capture::AcquisitionCommands acquisition{state};
    state.streams[0].FilterContentString = "x";
    state.streams[1].FilterContentString = "y";
    state.SelectedStream = 9;
    ApplyStreamOption(c.option, "A", "B", acquisition);
    EXPECT_EQ(state.streams[0].FilterContentString, c.slot0);
    EXPECT_EQ(state.streams[1].FilterContentString, c.slot1);
    EXPECT_EQ(state.SelectedStream, c.selected);
  }
}

struct PairFixture {
  explicit PairFixture(int firstIndex) {
    page.show();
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
    f.pair->Hide();
    EXPECT_FALSE(f.pair->Option(0)->isVisible());
    f.pair->Show();
    EXPECT_TRUE(f.pair->Option(0)->isVisible());
    EXPECT_EQ(f.pair->Option(1)->isVisible(), c.secondShown);
    EXPECT_TRUE(f.pair->Option(c.checked)->isChecked());
    EXPECT_FALSE(f.pair->Option(1 - c.checked)->isChecked());
    EXPECT_EQ(f.state.SelectedStream, c.selectedStream);
  }
}

TEST(StreamOptionPairTest, NamesCaptionsAndSelectionApplyToItsOwnOptions) {
  PairFixture f(4);
  f.second = QStringLiteral("MU02");
  EXPECT_EQ(f.pair->Option(0)->objectName(), "Option3(4)");
  EXPECT_EQ(f.pair->Option(1)->objectName(), "Option3(5)");
  f.pair->SetCaption(1, QStringLiteral("MU02"));
  EXPECT_EQ(f.pair->Option(1)->text(), "MU02");
  EXPECT_EQ(f.pair->Option(0)->text(), "");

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

}  // namespace
}  // namespace kelvora::views
