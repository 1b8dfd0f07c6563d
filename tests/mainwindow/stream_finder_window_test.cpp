// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <string>
#include <vector>

#include "mainwindow/stream_finder_window.h"
#include "views/qt_test_app.h"

namespace kelvora::mainwindow {
namespace {

using shared::MessageAnswer;
using shared::MessageButtons;
using shared::MessageIcon;

// Every call the window makes outward, in order, in one log.
class Outside : public shared::Dialogs {
 public:
  MessageAnswer ShowMessage(const QString& title, const QString& text, MessageIcon icon,
                            MessageButtons) override {
    log.push_back("message " + title.toStdString() + ": " + text.toStdString() +
                  (icon == MessageIcon::Information ? " (information)" : ""));
    return MessageAnswer::Ok;
  }
  QString PickFolder(const QString&, const QString&) override { return {}; }
  bool OpenWithShell(const QString&) override { return true; }
  void EndProgram() override {}

  views::CaptureCalls Capture() {
    return {[this](int32_t size) { log.push_back("InitNetworkAdapter " + std::to_string(size)); },
            [this](const QString& mode) { log.push_back("StartCapture " + mode.toStdString()); },
            [this] { log.push_back("StopCapture"); },
            [this] { log.push_back("EnableDebounceTimer"); }};
  }
  StreamFinderWindow::SetupHooks Setup() {
    return {[this] { log.push_back("DisableCaptureTimers"); },
            [this](int slot, const QString& id) {
              log.push_back("Text1(" + std::to_string(slot == 0 ? 12 : 14) + ") " +
                            id.toStdString());
            },
            [this](int option, const QString& caption) {
              log.push_back("Option3(" + std::to_string(option) + ") " + caption.toStdString());
            }};
  }

  std::vector<std::string> log;
};

class StreamFinderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }

  void SetUp() override {
    window = std::make_unique<StreamFinderWindow>(state, outside, outside.Capture(),
                                                  outside.Setup());
  }

  // Lets the event loop run until the window's start timer has fired.
  void WaitForStart() {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000 &&
           std::find(outside.log.begin(), outside.log.end(), "StartCapture LookingForID") ==
               outside.log.end())
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> texts;
    for (int row = 0; row < window->List()->count(); ++row)
      texts.push_back(window->List()->item(row)->text().toStdString());
    return texts;
  }

  void Tick(int row) { window->List()->item(row)->setCheckState(Qt::Checked); }

  shared::AcquisitionState state;
  Outside outside;
  std::unique_ptr<StreamFinderWindow> window;
};

TEST_F(StreamFinderTest, WindowAndControlsAsDesigned) {
  window->show();
  EXPECT_EQ(window->windowTitle(), "Looking for senders of different 'ID's' on the bus");
  EXPECT_EQ(window->size(), QSize(462, 297));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window->isModal());
  EXPECT_DOUBLE_EQ(window->font().pointSizeF(), 8.25);

  const auto* hint = window->findChild<QLabel*>("Label1");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->text(), "Wait until as minimum one stream is found. Mark it as relevant.");
  EXPECT_TRUE(hint->font().bold());
  EXPECT_EQ(hint->geometry(), QRect(24, 8, 425, 17));

  const auto* frame = window->findChild<QGroupBox*>("Frame1");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->title(), "IEC 61850.9.2LE (SV) sender on the bus");
  EXPECT_EQ(frame->geometry(), QRect(16, 40, 329, 225));
  EXPECT_EQ(window->List()->parentWidget(), frame);
  EXPECT_EQ(window->List()->objectName(), "List1");
  EXPECT_EQ(window->List()->geometry(), QRect(8, 16, 305, 214));
  EXPECT_EQ(window->List()->toolTip(), "List of all senders still found sending");
  EXPECT_EQ(window->OkButton()->text(), "&OK");
  EXPECT_EQ(window->OkButton()->geometry(), QRect(368, 232, 65, 33));
  // Tab goes from the list to OK.
  QWidget* next = window->List()->nextInFocusChain();
  while (next != nullptr && next != window.get() && next->focusPolicy() == Qt::NoFocus)
    next = next->nextInFocusChain();
  EXPECT_EQ(next, window->OkButton());

  const QColor blue(147, 201, 254);
  EXPECT_EQ(window->palette().color(QPalette::Window), blue);
  EXPECT_EQ(hint->palette().color(QPalette::Window), blue);
  EXPECT_EQ(frame->palette().color(QPalette::Window), blue);
  window->close();
}

TEST_F(StreamFinderTest, StartsLookingShortlyAfterOpening) {
  EXPECT_TRUE(outside.log.empty());  // nothing before the window is shown
  window->show();
  EXPECT_TRUE(outside.log.empty());  // and nothing at once
  WaitForStart();
  EXPECT_EQ(outside.log,
            (std::vector<std::string>{"InitNetworkAdapter 262144", "StartCapture LookingForID"}));
  window->close();
}

TEST_F(StreamFinderTest, ClosingBeforeTheStartStartsNothing) {
  window->show();
  window->close();
  outside.log.clear();
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 300) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_TRUE(outside.log.empty());
}

TEST_F(StreamFinderTest, ListsEachIdOnceUnlessItHidesInFoundIds) {
  window->show();
  struct Step {
    const char* id;
    bool listed;
  };
  const Step steps[] = {
      {"MU0101", true},  {"MU0101", false},  // several frames of one stream
      {"MU01", false},                       // the beginning of an ID seen before
      {"0101", false},                       // its end
      {"mu0101", true},                      // case counts
      {"1 mu", false},                       // across the blank between two IDs
      {"", false},                           // a frame without a readable svID
      {"BAY7_MU2", true},
  };
  std::vector<std::string> expected;
  for (const Step& s : steps) {
    window->AddStreamId(QString::fromLatin1(s.id));
    if (s.listed) expected.push_back(s.id);
    SCOPED_TRACE(s.id);
    EXPECT_EQ(Entries(), expected);
  }
  EXPECT_EQ(window->FoundIDs(), " MU0101 MU0101 MU01 0101 mu0101 1 mu BAY7_MU2");
  for (int row = 0; row < window->List()->count(); ++row)
    EXPECT_EQ(window->List()->item(row)->checkState(), Qt::Unchecked);
  window->close();
}

TEST_F(StreamFinderTest, EveryOpeningStartsEmpty) {
  window->show();
  window->AddStreamId("MU0101");
  window->close();
  window->show();
  EXPECT_EQ(window->List()->count(), 0);
  EXPECT_TRUE(window->FoundIDs().isEmpty());
  window->AddStreamId("MU0101");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"MU0101"}));
  window->close();
}

TEST_F(StreamFinderTest, OnlyTwoEntriesCanBeTicked) {
  window->show();
  for (const char* id : {"A1", "B2", "C3", "D4"}) window->AddStreamId(id);
  outside.log.clear();
  Tick(0);
  Tick(2);
  EXPECT_TRUE(outside.log.empty());

  Tick(3);

  EXPECT_EQ(outside.log, (std::vector<std::string>{
                             "message Attention: Please take care, only the first 2 items can "
                             "be checked for recording! (information)"}));
  EXPECT_EQ(window->List()->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(window->List()->item(2)->checkState(), Qt::Checked);
  EXPECT_EQ(window->List()->item(3)->checkState(), Qt::Unchecked);
  window->close();
}

// Whichever way the window closes, it hands over the ticked IDs in list order.
TEST_F(StreamFinderTest, ClosingTakesOverTheTickedIds) {
  const std::vector<std::string> common{"DisableCaptureTimers", "StopCapture"};
  struct Case {
    std::vector<int> ticked;
    std::vector<std::string> handedOver;
  };
  const Case cases[] = {
      {{}, {}},
      {{1}, {"Text1(12) B2", "Option3(0) B2", "Option3(2) B2", "Option3(4) B2"}},
      {{2, 0},
       {"Text1(12) A1", "Option3(0) A1", "Option3(2) A1", "Option3(4) A1", "Text1(14) C3",
        "Option3(1) C3", "Option3(3) C3", "Option3(5) C3"}},
  };
  enum class Way { Ok, CloseBox, Watchdog };
  for (Way way : {Way::Ok, Way::CloseBox, Way::Watchdog}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(static_cast<int>(way) * 10 + static_cast<int>(c.ticked.size()));
      window->show();
      for (const char* id : {"A1", "B2", "C3"}) window->AddStreamId(id);
      for (int row : c.ticked) Tick(row);
      state.modes.LookingForID = true;
      outside.log.clear();

      switch (way) {
        case Way::Ok: window->OkButton()->click(); break;
        case Way::CloseBox: window->close(); break;
        case Way::Watchdog: window->reject(); break;
      }

      std::vector<std::string> expected = common;
      expected.insert(expected.end(), c.handedOver.begin(), c.handedOver.end());
      EXPECT_EQ(outside.log, expected);
      EXPECT_FALSE(state.modes.LookingForID);
      EXPECT_FALSE(window->isVisible());
    }
  }
}

TEST_F(StreamFinderTest, UnloadRunsOncePerOpening) {
  window->show();
  window->accept();
  outside.log.clear();
  window->close();
  window->reject();
  EXPECT_TRUE(outside.log.empty());
}

}  // namespace
}  // namespace kelvora::mainwindow
