// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/values_tab.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QRadioButton>
#include <QWidget>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "capture/acquisition_state.h"
#include "capture/capture_engine.h"
#include "capture/capture_test_support.h"
#include "capture/fake_capture.h"
#include "qt_test_app.h"
#include "shared/number_text.h"
#include "svsim/frame_builder.h"
#include "views/controls/toggle_button.h"

// The live value is noted on the frame path; this program's allocations are
// counted so that a burst of frames can be checked for none at all.
#include "allocation_counter.h"

namespace kelvora::views {
namespace {

using capture::RunButton;
using capture::testing::Log;

// The window wiring's side of the capture engine, reduced to this tab: the
// Values RUN button and its ring are the tab's own, the other buttons plain
// flags.
class TabControls : public capture::CaptureControls {
 public:
  explicit TabControls(Log& log) : log_(log) { enabled.fill(true); }

  bool RunButtonValue(RunButton b) const override {
    return b == RunButton::Values ? tab->RunButton()->Value() : value[Index(b)];
  }
  void SetRunButtonValue(RunButton b, bool on) override {
    if (b == RunButton::Values)
      tab->RunButton()->SetValue(on);
    else
      value[Index(b)] = on;
  }
  bool RunButtonEnabled(RunButton b) const override {
    return b == RunButton::Values ? tab->RunButton()->isEnabled() : enabled[Index(b)];
  }
  void SetRunButtonEnabled(RunButton b, bool on) override {
    if (b == RunButton::Values)
      tab->RunButton()->setEnabled(on);
    else
      enabled[Index(b)] = on;
  }
  void SetReportButtonEnabled(bool) override {}
  void CaptureRunningChanged(bool visible) override { tab->Ring()->setVisible(visible); }
  void AddAdapterListEntry(const QString&) override { ++adapters; }
  bool SelectAdapterListEntry(int index) override { return index >= 0 && index < adapters; }
  void SwitchTab() override { log_.push_back("SwitchTab"); }
  void NoDataReceived(const QString& line) override { log_.push_back("NoData '" + line.toStdString() + "'"); }
  void CloseStreamFinder() override {}
  void EndRecording(const QString&) override {}

  ValuesTab* tab = nullptr;
  std::array<bool, 4> value{};
  std::array<bool, 4> enabled{};
  int adapters = 0;

 private:
  static size_t Index(RunButton b) { return static_cast<size_t>(b); }
  Log& log_;
};

// The frame handler's calls that belong to the Values tab reach the tab.
class TabViews : public capture::testing::RecordingViews {
 public:
  explicit TabViews(Log& log) : RecordingViews(log) {}
  void ShowRmsValues(const capture::StreamBlock& block) override {
    RecordingViews::ShowRmsValues(block);
    tab->ShowRmsValues(block);
  }
  void ClearValueLabels() override {
    RecordingViews::ClearValueLabels();
    tab->ClearValueLabels();
  }
  void ShowRealTimeValue(int channel, double value) override {
    RecordingViews::ShowRealTimeValue(channel, value);
    tab->ShowRealTimeValue(channel, value);
  }
  ValuesTab* tab = nullptr;
};

const QString kPattern0 = QStringLiteral("###,###,##0.0000");

// The tab on a real capture engine with a fake device.
// A live value reaches its display at the screen's next picture: the event
// loop runs for several pictures' time, then once more for what fell due.
void PassAFewScreenFrames() {
  QElapsedTimer clock;
  clock.start();
  do QApplication::processEvents(QEventLoop::AllEvents, 5);
  while (clock.elapsed() < 100);
  QApplication::processEvents();
}

class ValuesTabTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::EnsureApplication();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  static void TearDownTestSuite() { QLocale::setDefault(QLocale::system()); }

  void SetUp() override {
    state.SamplesPerBlock = 400;
    state.ResizeBlocks(400);
    state.modes.RealTimeChannel = 1;
    state.SelectedStream = 1;
    state.streams[0].FilterContentString = "MU01";
    scaling.ValueFormat = kPattern0;
    device.adapterList = {{QStringLiteral("lo"), QStringLiteral("lo"), true}};
    engine =
        std::make_unique<capture::CaptureEngine>(state, settings, scaling, device, dialogs, views, controls);
    engine->control.SetWait([](int32_t) {});
    engine->control.FillAdapterList();
    parent.resize(1024, 768);
    tab =
        std::make_unique<ValuesTab>(&parent, scaling, settings, engine->control,
                                    StreamIdBoxes{[this] { return firstBox; }, [this] { return secondBox; }});
    controls.tab = tab.get();
    views.tab = tab.get();
  }

  QLabel* Display(int i) const { return tab->ValueDisplay(i); }
  QLabel* Dc(int i) const { return tab->DcLine(i); }

  // Channel i gets a sine of `rms` RMS at 50 Hz (80 samples a period) over
  // the whole block, plus `dc`.
  void FillSine(int channel, double rms, double dc = 0.0) {
    for (size_t r = 0; r < state.streams[0].Signals.size(); ++r)
      state.streams[0].Signals[r][static_cast<size_t>(channel)] =
          dc + rms * std::numbers::sqrt2 * std::sin(2.0 * std::numbers::pi * r / 80.0);
  }

  // A stream "MU01" of currents and voltages with the given RMS values (A, V)
  // and offsets.
  static svsim::StreamGenerator Stream(double currentRms, double voltageRms, std::array<double, 8> dc = {}) {
    svsim::StreamConfig config;
    config.svId = "MU01";
    svsim::PhaseSet set;
    set.currentRms = {currentRms, currentRms, currentRms, 0.0};
    set.voltageRms = {voltageRms, voltageRms, voltageRms, 0.0};
    set.dcOffset = dc;
    return svsim::StreamGenerator(config, set);
  }

  // Delivers n frames; false as soon as the device no longer takes them (the
  // capture stopped).
  bool Send(svsim::StreamGenerator& stream, int n) {
    for (int k = 0; k < n; ++k)
      if (!device.Deliver(stream.Next())) return false;
    return true;
  }

  // The user's RUN: the length frame, then one block.
  void RunOneBlock(svsim::StreamGenerator& stream) {
    tab->RunButton()->click();
    ASSERT_TRUE(device.IsRunning());
    ASSERT_TRUE(Send(stream, 1 + 400));
  }

  void ClickDisplay(int i) {
    QLabel* label = Display(i);
    const QPointF centre(label->width() / 2.0, label->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, centre, label->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, label->mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(label, &press);
    QApplication::sendEvent(label, &release);
  }

  template <typename T>
  T* Find(const char* name) const {
    return parent.findChild<T*>(QString::fromLatin1(name));
  }

  // The buffer size of the last configuration; -1 when none was made.
  int32_t ConfiguredBuffSize() const { return device.configs.empty() ? -1 : device.configs.back().BuffSize; }

  Log log;
  capture::AcquisitionState state;
  shared::MeasurementScaling scaling;
  shared::IniSettings settings;
  capture::testing::RecordingDialogs dialogs{log};
  capture::FakeCapture device;
  TabControls controls{log};
  TabViews views{log};
  std::unique_ptr<capture::CaptureEngine> engine;
  QString firstBox = QStringLiteral("MU01");
  QString secondBox = QStringLiteral("MU02");
  QWidget parent;
  std::unique_ptr<ValuesTab> tab;
};

// ---- look ---------------------------------------------------------------

TEST_F(ValuesTabTest, ControlsStandAtTheirDesignRectangles) {
  struct Case {
    const char* name;
    int left, top, width, height;  // twips
  };
  const Case cases[] = {
      {"Label6(0)", 1200, 1440, 4095, 255},   {"Label6(3)", 1200, 6720, 4095, 255},
      {"Label6(4)", 6480, 1440, 4095, 255},   {"Label6(7)", 6480, 6720, 4095, 255},
      {"Label5(0)", 1200, 1800, 4095, 975},   {"Label5(1)", 1200, 3480, 4095, 975},
      {"Label5(2)", 1200, 5280, 4095, 975},   {"Label5(7)", 6480, 7080, 4095, 975},
      {"Label12(8)", 1200, 1800, 4000, 255},  {"Label12(13)", 6480, 3480, 4000, 255},
      {"CWButton4", 11280, 2880, 1095, 1095}, {"Shape12(0)", 11160, 2760, 1335, 1335},
      {"Label16", 11280, 1440, 2055, 255},    {"Check5", 12600, 6000, 2295, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QWidget* w = Find<QWidget>(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), QRect(std::lround(c.left / 15.0), std::lround(c.top / 15.0),
                                   std::lround(c.width / 15.0), std::lround(c.height / 15.0)));
  }
  EXPECT_EQ(Find<QRadioButton>("Option3(0)")->pos(), QPoint(752, 120));
  EXPECT_EQ(Find<QRadioButton>("Option3(1)")->pos(), QPoint(752, 144));
  // The stream options end inside the 1024-pixel window and do not overlap.
  EXPECT_LE(Find<QRadioButton>("Option3(0)")->geometry().right(), 1023);
  EXPECT_FALSE(
      Find<QRadioButton>("Option3(0)")->geometry().intersects(Find<QRadioButton>("Option3(1)")->geometry()));
}

TEST_F(ValuesTabTest, CaptionsFontsAndTips) {
  EXPECT_EQ(Find<QLabel>("Label16")->text(), "Shown Station ID:");
  EXPECT_TRUE(Find<QLabel>("Label16")->font().bold());
  EXPECT_TRUE(Find<QLabel>("Label16")->font().underline());
  EXPECT_EQ(Find<QCheckBox>("Check5")->text(), "re&al time value");
  EXPECT_EQ(Find<QCheckBox>("Check5")->toolTip(),
            "activates real time (live stream) ethernet measurement for choosen channel");
  EXPECT_EQ(Find<QRadioButton>("Option3(1)")->toolTip(), "select the station ID to aquire his values");
  EXPECT_EQ(Find<ToggleButton>("CWButton4")->text(), "RUN");
  EXPECT_EQ(Find<ToggleButton>("CWButton4")->toolTip(),
            "'RUN' starts recording samples acc. to time base; 'STOP' freeze actual view");

  const QLabel* display = Find<QLabel>("Label5(6)");
  EXPECT_EQ(display->font().family(), "Verdana");
  EXPECT_DOUBLE_EQ(display->font().pointSizeF(), 32.25);
  EXPECT_TRUE(display->font().bold());
  EXPECT_TRUE(display->alignment() & Qt::AlignRight);
  EXPECT_EQ(display->frameShape(), QFrame::Box);
  EXPECT_EQ(display->toolTip(), "while running real-time mode, a click will activate view of RMS value");
  EXPECT_DOUBLE_EQ(Find<QLabel>("Label12(9)")->font().pointSizeF(), 6.75);
  EXPECT_TRUE(Find<QLabel>("Label6(2)")->font().underline());
  EXPECT_EQ(Find<QLabel>("Label12(0)")->toolTip(), "as result of quality bits (neutral measured/calculated)");
  EXPECT_TRUE(Find<QLabel>("Label12(1)")->isHidden());
  EXPECT_TRUE(Find<QWidget>("Shape12(0)")->isHidden());

  // The DC line lies on top of its display, so it is not painted over.
  const QList<QObject*> order = parent.children();
  EXPECT_GT(order.indexOf(Find<QLabel>("Label12(8)")), order.indexOf(Find<QLabel>("Label5(0)")));
  // RUN, caption, options and real-time box; displays, captions, quality
  // labels, DC lines; the ring and the logo, which stands above the rest.
  EXPECT_EQ(tab->Controls().size(), 5u + 8u + 8u + 2u + 8u + 1u + 1u);
  EXPECT_EQ(order.last(), Find<QWidget>("Picture1(4)"));
}

// The ring lies over the button so that its arcs show; a click on the button
// must still reach the button.
TEST_F(ValuesTabTest, RingLetsClicksThroughToTheButton) {
  parent.show();
  tab->Ring()->show();
  const QPoint centre = tab->RunButton()->geometry().center();
  EXPECT_TRUE(tab->Ring()->geometry().contains(centre));
  EXPECT_EQ(parent.childAt(centre), tab->RunButton());
}

TEST_F(ValuesTabTest, ValueDisplaysHideAndShowTogether) {
  parent.show();
  tab->HideValueDisplays();
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(Display(i)->isVisible());
  tab->ShowValueDisplays();
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(Display(i)->isVisible());
}

TEST_F(ValuesTabTest, AValueWiderThanItsDisplayIsShownWhole) {
  // A voltage in volts with grouping can be wider than the box at the
  // layout's 36 points; cut at the left, 63,500.0000 would read 500.0000.
  QLabel* display = Display(4);
  QFont big = display->font();
  big.setPointSizeF(36);
  display->setFont(big);
  // The glyphs drawn: runs of inked pixel columns inside the border.
  const auto glyphRuns = [display](const QString& text) {
    display->setText(text);
    const QImage image = display->grab().toImage();
    int runs = 0;
    bool inInk = false;
    for (int x = 1; x < image.width() - 1; ++x) {
      bool ink = false;
      for (int y = 1; y < image.height() - 1 && !ink; ++y) ink = qGray(image.pixel(x, y)) < 100;
      if (ink && !inInk) ++runs;
      inInk = ink;
    }
    return runs;
  };
  // Wider than the box in whatever font the machine gives.
  QString wide = QStringLiteral("63,500.0000");
  while (QFontMetrics(big).horizontalAdvance(wide) < display->width() * 3 / 2)
    wide.prepend(QStringLiteral("1,"));
  EXPECT_EQ(glyphRuns(QStringLiteral("0.0000")), 6);
  EXPECT_EQ(glyphRuns(wide), wide.size()) << wide.toStdString();
}

// ---- RUN and STOP -------------------------------------------------------

TEST_F(ValuesTabTest, RunClearsResetsAndStartsTheValuesCapture) {
  for (int i = 0; i < 8; ++i) Display(i)->setText("12.3");
  Dc(3)->setText("DC:1");
  state.streams[0].BlockCount = 7;
  state.streams[1].BlockCount = 3;

  tab->RunButton()->click();

  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Display(i)->text(), "0.0000");
    EXPECT_EQ(Dc(i)->text(), "");
  }
  EXPECT_EQ(state.streams[0].BlockCount, 0);
  EXPECT_EQ(state.streams[1].BlockCount, 0);
  EXPECT_EQ(tab->RunButton()->text(), "STOP");
  EXPECT_FALSE(tab->RunButton()->isEnabled());
  EXPECT_EQ(tab->RunButton()->toolTip(), "'Stop' quit actual measurements");
  EXPECT_TRUE(state.modes.MeasurePacketLength);
  EXPECT_EQ(ConfiguredBuffSize(), 262144);
  EXPECT_TRUE(device.IsRunning());
  EXPECT_TRUE(state.modes.ValuesMode);
  EXPECT_TRUE(state.modes.CaptureRunning);
  EXPECT_TRUE(tab->Ring()->isVisibleTo(&parent));
}

// The road of a Values RUN: the length frame, the first frame of the stream
// gives the button back a second later, 400 frames make the block, the
// capture stops and the values show; the re-arm timer starts the next block.
TEST_F(ValuesTabTest, RunShowsTheRmsOfAKnownSine) {
  auto stream = Stream(100.0, 63500.0);
  tab->RunButton()->click();
  ASSERT_TRUE(Send(stream, 2));
  EXPECT_TRUE(engine->timers.debounce.IsEnabled());
  engine->timers.debounce.Fire();
  EXPECT_TRUE(tab->RunButton()->isEnabled());

  ASSERT_TRUE(Send(stream, 398));
  EXPECT_EQ(Display(0)->text(), "0.0000");  // one frame short of the block
  EXPECT_FALSE(Send(stream, 2));            // the block's last frame stops the capture

  for (int i : {0, 1, 2}) EXPECT_EQ(Display(i)->text(), "100.0000");
  EXPECT_EQ(Display(3)->text(), "0.0000");
  for (int i : {4, 5, 6}) EXPECT_EQ(Display(i)->text(), "63.5000");  // kV
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Dc(i)->text(), "");
  EXPECT_NEAR(tab->Readings()[0].ac, 100.0, 1e-3);
  EXPECT_FALSE(tab->Ring()->isVisibleTo(&parent));

  engine->timers.rearm.Fire();
  EXPECT_TRUE(device.IsRunning());
  EXPECT_TRUE(state.modes.ValuesMode);
}

TEST_F(ValuesTabTest, DcLinesAndUnitsOfARealStream) {
  settings.ACDC = true;
  scaling.CurrentFactor = 1000.0f;  // mA
  scaling.VoltageFactor = 1000.0f;  // V
  // One decimal: a sine sampled into whole mA is a few 0.01 mA off its RMS.
  scaling.ValueFormat = QStringLiteral("###,###,###,##0.0");
  auto stream = Stream(100.0, 63500.0, {-0.021, 0, 0, 0, 2.5, 0, 0, 0});
  RunOneBlock(stream);

  EXPECT_EQ(Display(0)->text(), "100,000.0");
  EXPECT_EQ(Dc(0)->text(), "DC:-21.0");
  EXPECT_EQ(Display(4)->text(), "63,500.0");
  EXPECT_EQ(Dc(4)->text(), "DC:2.5");
  EXPECT_EQ(Dc(1)->text(), "DC:0.0");
}

// The block is in A and kV and the page applies the chosen units: the
// texts are those the page showed when the decoder scaled the values, to
// the last digit.
class ValuesTabUnitsTest : public ValuesTabTest {
 protected:
  struct Texts {
    std::array<const char*, 8> displays, dcLines;
  };
  void ExpectTexts(float currentFactor, float voltageFactor, const Texts& texts) {
    settings.ACDC = true;
    scaling.ValueFormat = QStringLiteral("###,###,###,##0.0000");
    scaling.CurrentFactor = currentFactor;
    scaling.VoltageFactor = voltageFactor;
    svsim::StreamConfig config;
    config.svId = "MU01";
    svsim::PhaseSet set;
    set.currentRms = {100.0, 101.0, 102.0, 0.5};
    set.voltageRms = {63500.0, 63600.0, 63700.0, 10.0};
    set.dcOffset = {-0.021, 0.0, 0.0, 0.0, 2.5, 0.0, 0.0, 0.0};
    svsim::StreamGenerator stream(config, set);
    RunOneBlock(stream);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(Display(i)->text().toStdString(), texts.displays[static_cast<size_t>(i)]) << i;
      EXPECT_EQ(Dc(i)->text().toStdString(), std::string("DC:") + texts.dcLines[static_cast<size_t>(i)]) << i;
    }
  }
};

TEST_F(ValuesTabUnitsTest, MilliampsAndVolts) {
  ExpectTexts(1000.0f, 1000.0f,
              {{"99,999.9548", "101,000.0530", "102,000.0429", "499.9770", "63,500.0000", "63,600.0001",
                "63,700.0001", "9.9997"},
               {"-21.0000", "0.0000", "0.0000", "0.0000", "2.5000", "0.0000", "0.0000", "0.0000"}});
}

TEST_F(ValuesTabUnitsTest, AmperesAndMillivolts) {
  ExpectTexts(1.0f, 1000000.0f,
              {{"100.0000", "101.0001", "102.0000", "0.5000", "63,500,000.0006", "63,600,000.1448",
                "63,700,000.1283", "9,999.7462"},
               {"-0.0210", "0.0000", "0.0000", "0.0000", "2,500.0000", "0.0000", "0.0000", "0.0000"}});
}

TEST_F(ValuesTabTest, StopKeepsTheValuesAndStartsTheDebounce) {
  auto stream = Stream(100.0, 63500.0);
  RunOneBlock(stream);
  engine->timers.rearm.Fire();  // the next block runs
  engine->timers.debounce.Fire();
  ASSERT_TRUE(device.IsRunning());
  engine->timers.debounce.SetEnabled(false);

  tab->RunButton()->click();

  EXPECT_EQ(tab->RunButton()->text(), "RUN");
  EXPECT_EQ(Display(0)->text(), "100.0000");
  EXPECT_FALSE(state.modes.ValuesMode);
  EXPECT_FALSE(device.IsRunning());
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_FALSE(tab->RunButton()->isEnabled());
  EXPECT_TRUE(engine->timers.debounce.IsEnabled());
  EXPECT_EQ(tab->RunButton()->toolTip(), "'Run' starts aquiring samples to calculate RMS");
  engine->timers.debounce.Fire();
  EXPECT_TRUE(tab->RunButton()->isEnabled());
}

// A second switch before the first frame finds the button disabled and is
// ignored: the capture goes on.
TEST_F(ValuesTabTest, ChangesWhileDisabledAreIgnored) {
  tab->RunButton()->click();
  const int starts = device.starts;
  tab->RunButton()->SetValue(false);
  tab->RunButton()->SetValue(true);
  EXPECT_EQ(device.starts, starts);
  EXPECT_TRUE(device.IsRunning());
  EXPECT_TRUE(state.modes.ValuesMode);
}

// No frame of the stream: the watchdog ends the run with the message, the
// button reads RUN and comes back a second later.
TEST_F(ValuesTabTest, WatchdogEndsARunWithoutData) {
  tab->RunButton()->click();
  ASSERT_TRUE(engine->timers.watchdog.IsEnabled());
  EXPECT_EQ(engine->timers.watchdog.Interval(), 2000);

  engine->timers.watchdog.Fire();

  EXPECT_EQ(log, (Log{"NoData ''"}));
  EXPECT_EQ(tab->RunButton()->text(), "RUN");
  EXPECT_FALSE(tab->RunButton()->isEnabled());
  EXPECT_FALSE(state.modes.ValuesMode);
  EXPECT_FALSE(device.IsRunning());
  engine->timers.debounce.Fire();
  EXPECT_TRUE(tab->RunButton()->isEnabled());
}

TEST_F(ValuesTabTest, RunWithAnEmptyBlockSizeIsRefused) {
  state.SamplesPerBlock = 0;
  Display(2)->setText("5.0000");

  tab->RunButton()->click();

  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, "Attention");
  EXPECT_TRUE(dialogs.messages[0].text.contains("'Samplings'"));
  EXPECT_EQ(tab->RunButton()->text(), "RUN");
  EXPECT_TRUE(tab->RunButton()->isEnabled());
  EXPECT_EQ(device.starts, 0);
  EXPECT_FALSE(state.modes.MeasurePacketLength);
  EXPECT_EQ(Display(2)->text(), "5.0000");
}

// The tab switch and the filter error switch the button off from code; a
// run with an enabled button stops as on STOP.
TEST_F(ValuesTabTest, SwitchedOffFromCodeStopsLikeTheUser) {
  auto stream = Stream(100.0, 63500.0);
  tab->RunButton()->click();
  ASSERT_TRUE(Send(stream, 2));
  engine->timers.debounce.Fire();

  controls.SetRunButtonValue(RunButton::Values, false);

  EXPECT_FALSE(state.modes.ValuesMode);
  EXPECT_FALSE(device.IsRunning());
}

// ---- values ---------------------------------------------------------------

TEST_F(ValuesTabTest, RmsOfKnownSinesInEveryDisplay) {
  const double rms[8] = {100.0, 50.0, 1234.5, 0.0, 63.5, 0.25, 7.0, 0.0};
  for (int i = 0; i < 8; ++i) FillSine(i, rms[i]);

  tab->ShowRmsValues(engine->control.CurrentBlock(shared::kShownStream));

  const char* expected[8] = {"100.0000", "50.0000", "1,234.5000", "0.0000",
                             "63.5000",  "0.2500",  "7.0000",     "0.0000"};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Display(i)->text(), expected[i]);
    EXPECT_NEAR(tab->Readings()[static_cast<size_t>(i)].ac, rms[i], 1e-9);
    EXPECT_EQ(Dc(i)->text(), "");  // ACDC off
  }
}

TEST_F(ValuesTabTest, DcLinesWhenAcdcIsOn) {
  settings.ACDC = true;
  FillSine(0, 100.0, -0.021);
  FillSine(5, 10.0, 3.5);

  tab->ShowRmsValues(engine->control.CurrentBlock(shared::kShownStream));

  EXPECT_EQ(Dc(0)->text(), "DC:-0.0210");
  EXPECT_EQ(Display(0)->text(), "100.0000");  // the mean does not enter the RMS
  EXPECT_EQ(Dc(5)->text(), "DC:3.5000");
  EXPECT_EQ(Dc(1)->text(), "DC:0.0000");
}

TEST_F(ValuesTabTest, PatternsAndLocaleShapeEveryShownNumber) {
  struct Case {
    QString pattern;
    QLocale locale;
    const char* rms;
    const char* zero;
  };
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QLocale de(QLocale::German, QLocale::Germany);
  const Case cases[] = {
      {kPattern0, us, "1,234.5000", "0.0000"},
      {kPattern0, de, "1.234,5000", "0,0000"},
      {QStringLiteral("###,###,###,##0"), us, "1,235", "0"},
      {QStringLiteral("0.00"), de, "1234,50", "0,00"},
      {QStringLiteral("0"), us, "1235", "0"},
      {QString(), us, "1234.5", "0"},  // no format selected: general number form
  };
  FillSine(0, 1234.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern.toStdString() + " " + c.locale.name().toStdString());
    QLocale::setDefault(c.locale);
    scaling.ValueFormat = c.pattern;
    tab->ShowRmsValues(engine->control.CurrentBlock(shared::kShownStream));
    EXPECT_EQ(Display(0)->text(), c.rms);
    tab->ClearValueLabels();
    EXPECT_EQ(Display(0)->text(), c.zero);
  }
  QLocale::setDefault(us);
}

// A new format applies to values written after the change, not to those
// already on screen.
TEST_F(ValuesTabTest, FormatChangeWaitsForTheNextWrite) {
  FillSine(0, 100.0);
  tab->ShowRmsValues(engine->control.CurrentBlock(shared::kShownStream));
  scaling.ValueFormat = QStringLiteral("0.0");
  EXPECT_EQ(Display(0)->text(), "100.0000");
  tab->ShowRmsValues(engine->control.CurrentBlock(shared::kShownStream));
  EXPECT_EQ(Display(0)->text(), "100.0");
}

TEST_F(ValuesTabTest, ChannelCaptionsFollowNamesAndUnits) {
  tab->ApplyChannelNames("A", "kV");
  EXPECT_EQ(tab->ChannelCaption(0)->text(), "Current Sensor A / [A]");
  EXPECT_EQ(tab->ChannelCaption(4)->text(), "Voltage Sensor A / [kV]");
  settings.DataName[7] = "UN busbar";
  tab->ApplyChannelNames("mA", "V");
  EXPECT_EQ(tab->ChannelCaption(0)->text(), "Current Sensor A / [mA]");
  EXPECT_EQ(tab->ChannelCaption(3)->text(), "Current Sensor N / [mA]");
  EXPECT_EQ(tab->ChannelCaption(7)->text(), "UN busbar / [V]");
}

// ---- real-time mode -------------------------------------------------------

TEST_F(ValuesTabTest, RealTimeBoxSwitchesTheModeAndClears) {
  Display(1)->setText("9.0000");
  tab->RealTimeBox()->setChecked(true);
  EXPECT_TRUE(state.modes.RealTimeValue);
  EXPECT_EQ(Display(1)->text(), "0.0000");

  Display(1)->setText("9.0000");
  tab->RealTimeBox()->click();
  EXPECT_FALSE(state.modes.RealTimeValue);
  EXPECT_EQ(Display(1)->text(), "0.0000");
}

TEST_F(ValuesTabTest, ClickOnADisplayChoosesTheLiveChannel) {
  state.modes.RealTimeChannel = 1;
  Display(0)->setText("9.0000");
  ClickDisplay(5);
  EXPECT_EQ(state.modes.RealTimeChannel, 6);
  EXPECT_EQ(Display(0)->text(), "9.0000");  // not in real-time mode: nothing cleared

  tab->RealTimeBox()->setChecked(true);
  Display(0)->setText("9.0000");
  ClickDisplay(2);
  EXPECT_EQ(state.modes.RealTimeChannel, 3);
  EXPECT_EQ(Display(0)->text(), "0.0000");

  // A click on the DC line inside the box is a click on the display.
  settings.ACDC = true;
  tab->ShowRmsValues(engine->control.CurrentBlock(shared::kShownStream));
  EXPECT_TRUE(tab->DcLine(6)->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(ValuesTabTest, LiveValueChangesOnlyItsDisplay) {
  tab->RealTimeBox()->setChecked(true);
  tab->ShowRealTimeValue(5, 63.0);
  tab->ShowRealTimeValue(5, 63.25);  // frames queued together: the latest shows
  PassAFewScreenFrames();
  EXPECT_EQ(Display(5)->text(), "63.2500");
  for (int i : {0, 1, 2, 3, 4, 6, 7}) EXPECT_EQ(Display(i)->text(), "0.0000");
  tab->ShowRealTimeValue(8, 1.0);  // no such channel
  tab->ShowRealTimeValue(-1, 1.0);
  PassAFewScreenFrames();
  EXPECT_EQ(Display(7)->text(), "0.0000");
}

// Frames queued together note their live values without building a text or
// allocating; the display is written once afterwards.
TEST_F(ValuesTabTest, NotingLiveValuesAllocatesNothing) {
  tab->RealTimeBox()->setChecked(true);
  tab->ShowRealTimeValue(4, 1.0);
  const long before = g_allocations.load();
  for (int k = 0; k < 1000; ++k) tab->ShowRealTimeValue(4, 60.0 + k * 0.001);
  EXPECT_EQ(g_allocations.load() - before, 0);
  PassAFewScreenFrames();
  EXPECT_EQ(Display(4)->text(), "60.9990");
}

// A value noted just before a clear (a click choosing another channel) does
// not come back after it.
TEST_F(ValuesTabTest, ClearDropsALiveValueNotYetShown) {
  tab->RealTimeBox()->setChecked(true);
  tab->ShowRealTimeValue(5, 63.25);
  ClickDisplay(2);
  PassAFewScreenFrames();
  EXPECT_EQ(Display(5)->text(), "0.0000");
  tab->ShowRealTimeValue(2, 7.5);
  PassAFewScreenFrames();
  EXPECT_EQ(Display(2)->text(), "7.5000");
}

// Check5 switched on during a run: the capture no longer stops at the end of
// a block and only the chosen channel's display changes, frame by frame.
TEST_F(ValuesTabTest, RealTimeModeDuringARun) {
  auto stream = Stream(100.0, 63500.0);
  tab->RunButton()->click();
  ASSERT_TRUE(Send(stream, 2));
  engine->timers.debounce.Fire();
  ClickDisplay(4);
  tab->RealTimeBox()->click();
  ASSERT_TRUE(state.modes.RealTimeValue);

  ASSERT_TRUE(Send(stream, 800));  // two block ends, and the capture still runs
  PassAFewScreenFrames();

  EXPECT_EQ(views.lastRealTime.first, 4);
  EXPECT_EQ(Display(4)->text(), "63.5000");
  for (int i : {0, 1, 2, 3, 5, 6, 7}) EXPECT_EQ(Display(i)->text(), "0.0000");
  EXPECT_EQ(log, (Log{}));  // no block shown, no no-data message

  tab->RealTimeBox()->click();  // off again: the next block end stops and shows
  EXPECT_EQ(Display(4)->text(), "0.0000");
  EXPECT_FALSE(Send(stream, 400));
  EXPECT_EQ(Display(0)->text(), "100.0000");
}

// ---- stream options -------------------------------------------------------

TEST_F(ValuesTabTest, StreamOptionsChooseTheShownStream) {
  tab->StreamOption(1)->setChecked(true);
  EXPECT_EQ(state.streams[0].FilterContentString, "MU02");
  EXPECT_EQ(state.streams[1].FilterContentString, "MU01");
  EXPECT_EQ(state.SelectedStream, 2);

  tab->StreamOption(0)->click();
  EXPECT_EQ(state.streams[0].FilterContentString, "MU01");
  EXPECT_EQ(state.streams[1].FilterContentString, "MU02");
  EXPECT_EQ(state.SelectedStream, 1);
  EXPECT_FALSE(tab->StreamOption(1)->isChecked());
}
}  // namespace
}  // namespace kelvora::views
