// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/stream_finder_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "capture/acquisition_state.h"
#include "capture/capture_engine.h"
#include "capture/capture_test_support.h"
#include "capture/fake_capture.h"
#include "views/qt_test_app.h"

namespace kelvora::mainwindow {
namespace {

using capture::testing::Log;

// The window wiring's side of the engine, reduced to the finder: the
// watchdog closes it; the Setup boxes and option captions are logged.
class FinderControls : public capture::testing::RecordingControls {
 public:
  explicit FinderControls(Log& log) : RecordingControls(log) {}
  void CloseStreamFinder() override {
    RecordingControls::CloseStreamFinder();
    finder->close();
  }
  StreamFinderWindow* finder = nullptr;
};

// The frame handler's finder calls: the finder lists each svID; the report
// page is not looked at here.
class FinderViews : public capture::testing::RecordingViews {
 public:
  explicit FinderViews(Log& log) : RecordingViews(log) {}
  void ReportAnalyse(std::span<const uint8_t>) override {}
  void StreamSeen(const QString& id) override {
    RecordingViews::StreamSeen(id);
    finder->AddStreamId(id);
  }
  StreamFinderWindow* finder = nullptr;
};

class StreamFinderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }

  void SetUp() override {
    state.SamplesPerBlock = 400;
    state.ResizeBlocks(400);
    state.modes.MeasurePacketLength = true;  // as after the start-up
    device.adapterList = {{QStringLiteral("lo"), QStringLiteral("lo"), true}};
    engine =
        std::make_unique<capture::CaptureEngine>(state, settings, scaling, device, dialogs, views, controls);
    engine->control.SetWait([](int32_t) {});
    engine->control.FillAdapterList();
    window = std::make_unique<StreamFinderWindow>(
        engine->control,
        StreamFinderWindow::SetupHooks{
            {},
            [this](int slot, const QString& id) {
              log.push_back("Text1(" + std::to_string(slot == 0 ? 12 : 14) + ") " + id.toStdString());
            },
            [this](int option, const QString& caption) {
              log.push_back("Option3(" + std::to_string(option) + ") " + caption.toStdString());
            }});
    controls.finder = window.get();
    views.finder = window.get();
  }

  // Lets the event loop run until the window's start timer has fired.
  void WaitForStart() {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000 && device.starts == 0)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }

  // One finder cycle: a frame of `svId`, then the re-arm timer's restart.
  void SendCycle(const std::string& svId) {
    ASSERT_TRUE(device.Deliver(capture::testing::SvFrame(svId, cycle++)));
    engine->timers.rearm.Fire();
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> texts;
    for (int row = 0; row < window->List()->count(); ++row)
      texts.push_back(window->List()->item(row)->text().toStdString());
    return texts;
  }

  void Tick(int row) { window->List()->item(row)->setCheckState(Qt::Checked); }

  Log log;
  capture::AcquisitionState state;
  shared::IniSettings settings;
  shared::MeasurementScaling scaling;
  capture::testing::RecordingDialogs dialogs{log};
  capture::FakeCapture device;
  FinderControls controls{log};
  FinderViews views{log};
  std::unique_ptr<capture::CaptureEngine> engine;
  std::unique_ptr<StreamFinderWindow> window;
  uint16_t cycle = 0;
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
  EXPECT_FALSE(window->List()->font().bold());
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
  window->show();
  EXPECT_EQ(device.starts, 0);  // not at once
  WaitForStart();
  EXPECT_EQ(device.starts, 1);
  EXPECT_TRUE(state.modes.StreamFinderMode);
  EXPECT_TRUE(engine->timers.watchdog.IsEnabled());
  ASSERT_FALSE(device.configs.empty());
  EXPECT_EQ(device.configs.back().BuffSize, 262144);
  window->close();
}

TEST_F(StreamFinderTest, ClosingBeforeTheStartStartsNothing) {
  window->show();
  window->close();
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 300) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(device.starts, 0);
  EXPECT_FALSE(device.IsRunning());
}

// Frames from the bus, one per cycle: each sender is listed once. The first
// frame after the start-up only gives the frame length.
TEST_F(StreamFinderTest, ListsTheSendersOnTheBusOnceEach) {
  window->show();
  WaitForStart();
  SendCycle("BAY1_MU01");  // the length frame
  EXPECT_TRUE(Entries().empty());
  for (const char* id : {"BAY1_MU01", "BAY2_MU01", "BAY1_MU01", "BAY1_MU01", "BAY2_MU01"}) SendCycle(id);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"BAY1_MU01", "BAY2_MU01"}));
  for (int row = 0; row < window->List()->count(); ++row)
    EXPECT_EQ(window->List()->item(row)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(device.IsRunning());
  window->close();
}

// IDs are told apart whole: one that begins or ends like another seen
// before is a sender of its own and is listed.
TEST_F(StreamFinderTest, EachIdIsListedOnceAndToldApartWhole) {
  window->show();
  struct Step {
    const char* id;
    bool listed;
  };
  const Step steps[] = {
      {"MU0101", true}, {"MU0101", false},  // several frames of one stream
      {"MU01", true},                       // the beginning of an ID seen before
      {"0101", true},                       // its end
      {"mu0101", true},                     // case counts
      {"1 mu", true},                       // what once lay across two IDs
      {"", false},                          // a frame without a readable svID
      {"MU01", false},  {"BAY7_MU2", true},
  };
  std::vector<std::string> expected;
  for (const Step& s : steps) {
    window->AddStreamId(QString::fromLatin1(s.id));
    if (s.listed) expected.push_back(s.id);
    SCOPED_TRACE(s.id);
    EXPECT_EQ(Entries(), expected);
  }
  window->close();
}

TEST_F(StreamFinderTest, EveryOpeningStartsEmpty) {
  window->show();
  window->AddStreamId("MU0101");
  window->close();
  window->show();
  EXPECT_EQ(window->List()->count(), 0);
  window->AddStreamId("MU0101");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"MU0101"}));
  window->close();
}

TEST_F(StreamFinderTest, OnlyTwoEntriesCanBeTicked) {
  window->show();
  for (const char* id : {"A1", "B2", "C3", "D4"}) window->AddStreamId(id);
  Tick(0);
  Tick(2);
  EXPECT_TRUE(dialogs.messages.empty());

  Tick(3);

  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, "Attention");
  EXPECT_EQ(dialogs.messages[0].text,
            "Please take care, only the first 2 items can be checked for recording!");
  EXPECT_EQ(dialogs.messages[0].icon, shared::MessageIcon::Information);
  EXPECT_EQ(window->List()->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(window->List()->item(2)->checkState(), Qt::Checked);
  EXPECT_EQ(window->List()->item(3)->checkState(), Qt::Unchecked);
  window->close();
}

// Whichever way the window closes, it ends the search and hands over the
// ticked IDs in list order.
TEST_F(StreamFinderTest, ClosingTakesOverTheTickedIds) {
  struct Case {
    std::vector<int> ticked;
    Log handedOver;
  };
  const Case cases[] = {
      {{}, {}},
      {{1}, {"Text1(12) B2", "Option3(0) B2", "Option3(2) B2", "Option3(4) B2"}},
      {{2, 0},
       {"Text1(12) A1", "Option3(0) A1", "Option3(2) A1", "Option3(4) A1", "Text1(14) C3", "Option3(1) C3",
        "Option3(3) C3", "Option3(5) C3"}},
  };
  enum class Way { Ok, CloseBox, Escape };
  for (Way way : {Way::Ok, Way::CloseBox, Way::Escape}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(static_cast<int>(way) * 10 + static_cast<int>(c.ticked.size()));
      window->show();
      WaitForStart();
      for (const char* id : {"A1", "B2", "C3"}) window->AddStreamId(id);
      for (int row : c.ticked) Tick(row);
      engine->timers.rearm.SetEnabled(true);
      engine->timers.debounce.SetEnabled(true);
      log.clear();

      switch (way) {
        case Way::Ok:
          window->OkButton()->click();
          break;
        case Way::CloseBox:
          window->close();
          break;
        case Way::Escape:
          window->reject();
          break;
      }

      Log expected{"Rings hidden"};  // the stop
      expected.insert(expected.end(), c.handedOver.begin(), c.handedOver.end());
      EXPECT_EQ(log, expected);
      EXPECT_FALSE(state.modes.StreamFinderMode);
      EXPECT_FALSE(device.IsRunning());
      EXPECT_FALSE(engine->timers.watchdog.IsEnabled());
      EXPECT_FALSE(engine->timers.rearm.IsEnabled());
      EXPECT_FALSE(engine->timers.debounce.IsEnabled());
      EXPECT_FALSE(window->isVisible());
      device.starts = 0;
    }
  }
}

// No frame within 2 s: the watchdog shows the no-data message and closes the
// window, which takes over what was ticked so far.
TEST_F(StreamFinderTest, WatchdogClosesTheWindowAndKeepsTheTicks) {
  window->show();
  WaitForStart();
  SendCycle("MU01");  // length frame
  SendCycle("MU01");
  Tick(0);
  log.clear();

  engine->timers.watchdog.Fire();

  EXPECT_EQ(log, (Log{"Rings hidden", "NoData ''", "CloseStreamFinder", "Rings hidden", "Text1(12) MU01",
                      "Option3(0) MU01", "Option3(2) MU01", "Option3(4) MU01"}));
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(state.modes.StreamFinderMode);
}

TEST_F(StreamFinderTest, UnloadRunsOncePerOpening) {
  window->show();
  window->AddStreamId("A1");
  Tick(0);
  window->accept();
  log.clear();
  window->close();
  window->reject();
  EXPECT_TRUE(log.empty());
}

// IDs are listed as a person reads them: UTF-8 as its characters, bytes that
// are no UTF-8 as \xNN; one longer than the list is elided within the list's
// width (no scrolling sideways) and whole in its entry's tooltip. The text
// handed on is the one shown, which reads back to the ID's bytes.
TEST_F(StreamFinderTest, IdsAreListedReadableAndLongOnesElided) {
  const std::string longId = "IED_Bay07/LLN0$MS$MSVCB01_" + std::string(100, 'x') + "_END";
  const std::string utf8 = "FND_\xC3\x84\xC3\x96\xC3\x9C_\xC2\xB5\xE2\x82\xAC";
  const std::string latin1 =
      "MU\xC4"
      "01";
  window->show();
  WaitForStart();
  SendCycle(longId);  // the length frame: the longest comes first
  for (const std::string& id : {longId, utf8, latin1}) SendCycle(id);
  ASSERT_EQ(Entries(), (std::vector<std::string>{longId, "FND_ÄÖÜ_µ€", "MU\\xC401"}));

  QListWidget* list = window->List();
  QListWidgetItem* item = list->item(0);
  const QRect row = list->visualItemRect(item);
  EXPECT_GT(list->fontMetrics().horizontalAdvance(item->text()), list->viewport()->width());
  EXPECT_LE(row.width(), list->viewport()->width());
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(item->toolTip().toStdString(), "List of all senders still found sending\n" + longId);

  Tick(1);
  Tick(2);
  log.clear();
  window->accept();
  EXPECT_EQ(log, (Log{"Rings hidden", "Text1(12) FND_ÄÖÜ_µ€", "Option3(0) FND_ÄÖÜ_µ€",
                      "Option3(2) FND_ÄÖÜ_µ€", "Option3(4) FND_ÄÖÜ_µ€", "Text1(14) MU\\xC401",
                      "Option3(1) MU\\xC401", "Option3(3) MU\\xC401", "Option3(5) MU\\xC401"}));
}

}  // namespace
}  // namespace kelvora::mainwindow
