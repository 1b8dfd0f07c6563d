// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/info_page.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include "mainwindow/main_window_fixture.h"
#include "mainwindow/revision_history_window.h"
#include "mainwindow/twips.h"
#include "shared/program_identity.h"
#include "shared/styled_line.h"

namespace kelvora::testing {
namespace {

using mainwindow::InfoPage;
using mainwindow::kTabInfo;
using mainwindow::kTabSetup;

// Fixture for the Info tab and its two links; every test builds its own window with Start or
// Build, and the base fixture's TearDown closes it.
class InfoPageTest : public MainWindowTest {
 protected:
  // Rows are looked up by the object name "Label1(i)"; when one is missing, Find records a failure
  // and returns null.
  QLabel* Line(int i) { return Find<QLabel>(QStringLiteral("Label1(%1)").arg(i)); }
  // Simulates a left click by sending a press and then a release straight to the widget, so it
  // needs no window system and works offscreen; the point (2, 2) lies inside any widget at least 3
  // px square.
  static void Click(QWidget* w) {
    const QPointF at(2, 2);
    // The press holds LeftButton both as the button and as the buttons down; the release below
    // holds NoButton because the button is up by then.
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // sendEvent delivers at once, so Click returns only after the release handler has finished,
    // including any modal window it runs until that window closes.
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
  }
};

TEST_F(InfoPageTest, ThePageShowsEachLineInItsFontOnItsOwnRow) {
  Start();
  // Nothing is stored in the fresh settings folder, so the window is expected to start on the Info
  // tab.
  ASSERT_EQ(SelectedTab(), kTabInfo);
  const QStringList lines = mainwindow::InfoPageLines(false);
  ASSERT_EQ(lines.size(), mainwindow::kInfoLineCount);
  struct Expect {
    int line;
    QString text;
    double points;
    bool bold;
    bool underline;
  };
  // Each case pins a row's text, point size, bold and underline; the family is checked as Verdana
  // for all of them.
  const Expect cases[] = {
      {0, QStringLiteral("Kelvora"), 18, true, false},
      {2, QStringLiteral("This program provides a simple interface to monitor the IEC 61850 SV"), 10, true,
       true},
      {5, QStringLiteral("Short description:"), 10, false, true},
      {13, QStringLiteral("- select 'Exit' to exit this program"), 10, false, false},
      // A label shows a doubled "&" as one.
      {18, QStringLiteral("Valdrex GmbH & Co. KG"), 10, true, false},
      {19, QStringLiteral("https://kelvora.example/"), 10, false, false},
  };
  for (const Expect& e : cases) {
    SCOPED_TRACE(e.line);
    QLabel* label = Line(e.line);
    EXPECT_EQ(label->text(), e.text);
    EXPECT_EQ(label->font().family(), QStringLiteral("Verdana"));
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), e.points);
    EXPECT_EQ(label->font().bold(), e.bold);
    EXPECT_EQ(label->font().underline(), e.underline);
    EXPECT_TRUE(label->isVisible());
  }
  // Every line has its row, 300 twips (20 px) apart from 1300 twips down.
  for (int i = 0; i < mainwindow::kInfoLineCount; ++i) {
    // With 300 twips to 20 px, 15 twips make a pixel, so the left edge of 600 twips is 40 px.
    EXPECT_EQ(Line(i)->x(), mainwindow::Px(600)) << i;
    EXPECT_EQ(Line(i)->y(), mainwindow::Px(1300 + 300 * i)) << i;
  }
  // The blank rows keep their place but show nothing.
  for (int i : {1, 3, 4, 12, 14, 15, 16, 17}) {
    EXPECT_EQ(Line(i)->text(), QStringLiteral(" ")) << i;
    EXPECT_FALSE(Line(i)->isVisible()) << i;
  }
}

TEST_F(InfoPageTest, BlankRowsStayHiddenWhenTheTabIsSelectedAgain) {
  Start();
  // Going to Setup and back re-shows the page, which must not make the blank rows visible again.
  window->Tabs()->Select(kTabSetup);
  window->Tabs()->Select(kTabInfo);
  EXPECT_FALSE(Line(1)->isVisible());
  EXPECT_TRUE(Line(0)->isVisible());
  EXPECT_TRUE(window->Info()->Banner()->isVisible());
  EXPECT_TRUE(Find<QWidget>(QStringLiteral("Label3(0)"))->isVisible());
}

// One window per stored SetupDone value; only row 6 changes, while row 7 stays the same.
TEST_F(InfoPageTest, TheHintLineFollowsSetupDone) {
  struct Case {
    bool setupDone;
    QString text;
    bool bold;
  };
  const Case cases[] = {
      {false,
       QStringLiteral(
           "- select first 'Setup' for configuration of network adapters and look for SV ethernet streams"),
       true},
      {true, QStringLiteral("- select 'Setup' for configuration"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setupDone);
    // The value is stored as the text "True" or "False" before Start, and the assertion below
    // checks that the load read it into settings.
    Store(QStringLiteral("SetupDone"), c.setupDone ? QStringLiteral("True") : QStringLiteral("False"));
    Start();
    ASSERT_EQ(settings.SetupDone, c.setupDone);
    EXPECT_EQ(Line(6)->text(), c.text);
    EXPECT_EQ(Line(6)->font().bold(), c.bold);
    EXPECT_EQ(Line(7)->text(), QStringLiteral("- select 'Values' for direct view on the values"));
    // TearDown closes and destroys this iteration's window and leaves Exiting true; it is cleared
    // so the next window starts in a normal state.
    TearDown();
    state.modes.Exiting = false;
  }
}

TEST_F(InfoPageTest, AnEmptyLineTakesNoRowAndLeavesItsLabelAlone) {
  // Build without Load, so the page is filled only by the BuildFromLines call below.
  Build();
  InfoPage* page = window->Info();
  QStringList lines = mainwindow::InfoPageLines(true);
  // Empty the second line to check that an empty entry takes no row.
  lines[1] = QString();
  page->BuildFromLines(lines);
  // Line 2 moves up into the free row; line 1 was never written.
  EXPECT_EQ(page->Line(1)->text(), QString());
  EXPECT_EQ(page->Line(2)->y(), mainwindow::Px(1300 + 300));
  EXPECT_EQ(page->Line(19)->y(), mainwindow::Px(1300 + 300 * 18));
}

TEST_F(InfoPageTest, TheMailLinkOpensAMailWithTheVersionInItsSubject) {
  Start();
  auto* mail = Find<QLabel>(QStringLiteral("Label3(0)"));
  EXPECT_EQ(mail->text(), QStringLiteral("support@kelvora.example"));
  EXPECT_EQ(mail->toolTip(), QStringLiteral("sends an email to the support team of this program"));
  EXPECT_EQ(mail->cursor().shape(), Qt::PointingHandCursor);
  Click(mail);
  // The click must lead to exactly one URL being opened through the scripted dialogs.
  ASSERT_EQ(dialogs.opened.size(), 1u);
  // The subject ends with the program version, the same one that closes the revision history.
  EXPECT_EQ(dialogs.opened[0],
            QStringLiteral("mailto:support@kelvora.example?subject=Support question for Kelvora "
                           "IEC61850.9.2LE version: 2.3.5"));
  // A right click does nothing.
  const QPointF at(2, 2);
  // A right-button release alone must open nothing and show no message.
  QMouseEvent release(QEvent::MouseButtonRelease, at, mail->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(mail, &release);
  EXPECT_EQ(dialogs.opened.size(), 1u);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(InfoPageTest, TheLinksShareOneLineUnderTheBanner) {
  Start();
  QWidget* banner = window->Info()->Banner();
  // The row of links starts where the banner ends.
  const int linkTop = banner->y() + banner->height();
  auto* mail = Find<QWidget>(QStringLiteral("Label3(0)"));
  auto* history = Find<QWidget>(QStringLiteral("Label4"));
  for (const char* name : {"Label3(0)", "Image2", "Label4", "Image3"}) {
    EXPECT_NEAR(Find<QWidget>(QString::fromLatin1(name))->y(), linkTop, 1) << name;
  }
  EXPECT_NEAR(mail->x(), banner->x() + mainwindow::Px(500), 1);
  EXPECT_NEAR(Find<QWidget>(QStringLiteral("Image2"))->x(), banner->x() + mainwindow::Px(200), 1);
  // W is the tab widget's width in twips; for example, a W of 19200 twips places the history link
  // at 0.97 × 19200 − 2895 = 15729 twips.
  const double W = mainwindow::Twips(window->Tabs()->width());
  EXPECT_NEAR(history->x(), mainwindow::Px(0.97 * W - 2895), 1);
  // The mail link must end before the history link begins, so the two never overlap on the shared
  // row.
  EXPECT_LT(mail->x() + mail->width(), history->x());
}

TEST_F(InfoPageTest, TheHistoryLinkOpensTheHistoryModallyAndEscClosesIt) {
  Start();
  auto* link = Find<QLabel>(QStringLiteral("Label4"));
  EXPECT_EQ(link->text(), QStringLiteral("Revisionhistory"));
  EXPECT_EQ(link->toolTip(), QStringLiteral("shows the history of the program"));
  QString seenTitle;
  QString seenText;
  bool wasModal = false;
  // The zero timer fires inside the modal window's own event loop, because Click blocks until that
  // window closes; it reads the window and then sends Escape to end it.
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    // With no modal window active, wasModal stays false and the expectation below fails instead of
    // the test hanging.
    if (!modal) return;
    wasModal = true;
    seenTitle = modal->windowTitle();
    if (auto* text = modal->findChild<QPlainTextEdit*>(QStringLiteral("Text1"))) {
      seenText = text->toPlainText();
    }
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(modal, &esc);
  });
  Click(link);  // returns once the window is closed
  EXPECT_TRUE(wasModal);
  EXPECT_EQ(seenTitle, QStringLiteral("Revision history"));
  QString history;
  mainwindow::BuildRevisionHistory(history);
  // The history is built with CR LF, but the text box returns LF only, so the two are compared
  // after that replacement.
  EXPECT_EQ(seenText, history.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// ------------------------------------------------------------------ history

TEST(RevisionHistory, BlocksRunOldestFirstAndEndWithTheCurrentVersion) {
  // The "kept|" prefix shows that BuildRevisionHistory appends rather than replaces; mid(5) below
  // strips those five characters.
  QString text = QStringLiteral("kept|");
  mainwindow::BuildRevisionHistory(text);
  ASSERT_TRUE(text.startsWith(QStringLiteral("kept|Revision 2.0 dated 22.07.2010\r\n")));
  // The last line and its CR LF close the text; no empty line follows.
  EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n- internal treshhold for zero values decreased;\r\n")));
  // With no CR LF pair in a row, no line is empty; separators are single spaces instead.
  EXPECT_FALSE(text.contains(QStringLiteral("\r\n\r\n")));

  // Because the text ends with CR LF, the split leaves an empty last element, which matches no
  // header.
  const QStringList lines = text.mid(5).split(QStringLiteral("\r\n"));
  QStringList headers;
  for (int i = 0; i < lines.size(); ++i) {
    if (!lines[i].startsWith(QStringLiteral("Revision "))) continue;
    headers << lines[i];
    // Every block but the first is parted from the one before by one blank.
    if (i > 0) {
      // Each header after the first line must follow a line holding one space.
      EXPECT_EQ(lines[i - 1], QStringLiteral(" ")) << lines[i].toStdString();
    }
  }
  const QStringList expected{"Revision 2.0 dated 22.07.2010",
                             "Revision 2.1 major release dated 27.09.2010",
                             "Revision 2.1.1 dated 06.10.2010",
                             "Revision 2.1.2 dated 04.11.2010",
                             "Revision 2.1.3 dated 12.11.2010",
                             "Revision 2.1.4 dated 20.11.2010",
                             "Revision 2.1.5 dated 05.12.2010",
                             "Revision 2.2 major release dated 24.06.2011",
                             "Revision 2.2i major release dated 02.09.2011",
                             "Revision 2.21 dated 18.08.2011",
                             "Revision 2.22 dated 27.09.2011",
                             "Revision 2.3 dated 05.10.2011",
                             "Revision 2.3a dated 18.10.2011",
                             "Revision 2.3b dated 14.11.2011",
                             "Revision 2.3.1 dated 21.11.2011",
                             "Revision 2.3.2 dated 14.02.2012",
                             "Revision 2.3.3 dated 17.02.2012",
                             "Revision 2.3.4 dated 05.03.2012",
                             "Revision 2.3.5 dated 20.06.2012"};
  EXPECT_EQ(headers, expected);
  // The newest block must name the version the program reports.
  EXPECT_TRUE(headers.last().contains(shared::ProgramVersion()));

  // The quoted lines sit in their blocks.
  const auto blockOf = [&](const QString& line) {
    QString header;
    for (const QString& l : lines) {
      if (l.startsWith(QStringLiteral("Revision "))) header = l;
      if (l == line) return header;
    }
    return QString();
  };
  EXPECT_EQ(blockOf("- last used tab is registered;"), expected[3]);
  EXPECT_EQ(blockOf("- samplings fixed to 400 equal 0.1s;"), expected[4]);
  EXPECT_EQ(blockOf("- 'Exit' waits for ending aquiring samples;"), expected[11]);
  EXPECT_EQ(blockOf("  small signals, but take care, the recording has the same unit;"), expected[11]);
  EXPECT_EQ(blockOf("- due to libary restrictions only 32767 lines recordable in EXCEL format;"),
            expected[13]);
  const int units =
      lines.indexOf("- 'Setup' gives the opportunity to change the units (A,mA and kV,V,mV) to check");
  // indexOf gives −1 for a missing line; the assertion keeps lines[units + 1] in range.
  ASSERT_GE(units, 0);
  EXPECT_EQ(lines[units + 1],
            QStringLiteral("  small signals, but take care, the recording has the same unit;"));
}

TEST(RevisionHistory, EnterAndEscCloseTheWindowLikeOk) {
  // This test uses no fixture, so it makes sure a QApplication exists before creating widgets.
  EnsureApplication();
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    // A fresh window for each key, since the first key already closed the previous one.
    mainwindow::RevisionHistoryWindow window;
    EXPECT_TRUE(window.OkButton()->isDefault());
    EXPECT_EQ(window.OkButton()->text(), QStringLiteral("&OK"));
    EXPECT_TRUE(window.TextBox()->isReadOnly());
    window.show();
    // Lets show() take effect before the visibility check and before the key is sent.
    QApplication::processEvents();
    ASSERT_TRUE(window.isVisible());
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible()) << key;
  }
}

}  // namespace
}  // namespace kelvora::testing
