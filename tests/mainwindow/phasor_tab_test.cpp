// SPDX-License-Identifier: GPL-3.0-or-later
// The Phasor tab through the real main window: simulator frames delivered by
// the fake capture device, read in the phase table and on the diagram.

#include "views/phasor_tab.h"

#include <QImage>
#include <QLocale>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <cmath>
#include <numbers>

#include "capture/capture_engine.h"
#include "mainwindow/main_window_fixture.h"
#include "svsim/frame_builder.h"
#include "views/controls/toggle_button.h"

namespace kelvora::testing {
namespace {

using mainwindow::kTabPhasor;
using mainwindow::kTabValues;

class PhasorTabTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    device.adapterList = {{QStringLiteral("lo"), QStringLiteral("Loopback"), true}};
    Store(QStringLiteral("FilterContentString"), QStringLiteral("KelvoraMU0101"));
    Store(QStringLiteral("MainActiveTab"), QStringLiteral("3"));
    Store(QStringLiteral("Internal Delay"), QStringLiteral("0"));
  }

  views::ToggleButton* Run() { return Find<views::ToggleButton>(QStringLiteral("CWButton2")); }
  QTableWidget* Table() { return Find<QTableWidget>(QStringLiteral("Grid1")); }
  QString Cell(int row, int col) { return Table()->item(row, col)->text(); }
  QComboBox* FullScaleBox(int k) { return Find<QComboBox>(QStringLiteral("Combo5(%1)").arg(k)); }
  views::PhasorPicture* Picture() { return Find<views::PhasorPicture>(QStringLiteral("phasordiagram")); }

  // The first frame after a RUN only gives the length; then one block.
  void DeliverBlock(svsim::StreamGenerator& gen) {
    ASSERT_TRUE(device.Deliver(gen.Next()));
    for (int i = 0; i < state.SamplesPerBlock; ++i) {
      if (!device.Deliver(gen.Next())) break;
    }
  }

  // The colour on the diagram at `radius` user units along the screen
  // direction of the mathematical angle `degrees` (0 right, 90 up).
  QColor At(double radius, double degrees) {
    const double rad = degrees * std::numbers::pi / 180.0;
    const QPointF px = Picture()->ToPixel(radius * std::cos(rad), -radius * std::sin(rad));
    return Picture()->Image().pixelColor(px.toPoint());
  }
  // Antialiased edges blend a little into the background.
  static bool IsRed(const QColor& c) { return c.red() > 200 && c.green() < 90 && c.blue() < 90; }
  static bool IsGreen(const QColor& c) { return c.green() > 200 && c.red() < 90 && c.blue() < 90; }

  static svsim::StreamConfig Stream() {
    svsim::StreamConfig c;
    c.svId = "KelvoraMU0101";
    return c;
  }
};

TEST_F(PhasorTabTest, StartUpFillsTheTableAndTheFullScaleLists) {
  Start();
  ASSERT_EQ(SelectedTab(), kTabPhasor);
  EXPECT_TRUE(Find<QWidget>(QStringLiteral("Frame2"))->isVisible());
  EXPECT_TRUE(Find<QWidget>(QStringLiteral("Label17"))->isVisible());
  EXPECT_TRUE(Find<QWidget>(QStringLiteral("Option3(4)"))->isVisible());
  EXPECT_FALSE(Find<QWidget>(QStringLiteral("Option3(5)"))->isVisible());  // no second ID
  EXPECT_TRUE(Find<QRadioButton>(QStringLiteral("Option3(4)"))->isChecked());
  EXPECT_EQ(Find<QRadioButton>(QStringLiteral("Option3(4)"))->text(), QStringLiteral("KelvoraMU0101"));
  EXPECT_FALSE(Find<QWidget>(QStringLiteral("Shape12(1)"))->isVisible());

  EXPECT_EQ(Cell(0, 1), QStringLiteral("absolute"));
  EXPECT_EQ(Cell(0, 2), QStringLiteral("phase"));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Cell(i + 1, 0), settings.DataName[static_cast<size_t>(i)]) << i;

  const QStringList currents{"100", "200", "500", "1000", "2000", "5000", "10000"};
  const QStringList voltages{"150", "200", "400", "500", "1000"};
  for (int k = 0; k < 2; ++k) {
    QStringList entries;
    for (int i = 0; i < FullScaleBox(k)->count(); ++i) entries << FullScaleBox(k)->itemText(i);
    EXPECT_EQ(entries, k == 0 ? currents : voltages);
    EXPECT_FALSE(FullScaleBox(k)->isEnabled());
  }
  EXPECT_EQ(FullScaleBox(0)->currentText(), QStringLiteral("1000"));
  EXPECT_EQ(FullScaleBox(1)->currentText(), QStringLiteral("400"));
  EXPECT_TRUE(Find<QCheckBox>(QStringLiteral("Check6"))->isChecked());
  EXPECT_TRUE(window->Phasor()->AutoScale());

  // The diagram is a square inside the frame, the captions' band below it,
  // the table to its right.
  views::PhasorPicture* picture = Picture();
  EXPECT_EQ(picture->height(), picture->width() + picture->CaptionBand());
  EXPECT_GT(Table()->x(), picture->x() + picture->width());
}

TEST_F(PhasorTabTest, BalancedSetShowsItsAnglesAgainstVoltage1) {
  Start();
  svsim::PhaseSet set;  // 63.5 kV; 0, -120, 120 degrees; neutrals silent
  // 90 A: whole milliamperes make 100 A measure a hair above 100, which
  // would already take the next full scale.
  set.currentRms = {90, 90, 90, 0};
  set.currentAngleDeg = {-30, -150, 90, 0};  // currents lag 30 degrees
  svsim::StreamGenerator gen(Stream(), set);

  Run()->click();
  EXPECT_TRUE(Run()->Value());
  EXPECT_FALSE(Run()->isEnabled());
  EXPECT_TRUE(state.modes.PhasorMode);
  EXPECT_TRUE(state.modes.CaptureRunning);
  EXPECT_TRUE(Find<QWidget>(QStringLiteral("Shape12(1)"))->isVisible());
  EXPECT_EQ(Run()->toolTip(), QStringLiteral("'Stop' quit actual measurements"));

  DeliverBlock(gen);
  EXPECT_FALSE(state.modes.CaptureRunning);  // the block end stops it

  // Phase of each channel against U1, positive when leading. (The silent
  // neutrals have no phase of their own: their text depends on where in
  // the period the block starts.)
  const QStringList phases{"-30.000", "-150.000", "90.000", "", "0.000", "-120.000", "120.000"};
  for (int c = 0; c < 7; ++c) {
    if (c == 3) continue;
    EXPECT_EQ(Cell(c + 1, 2), phases[c]) << "channel " << c;
  }
  for (int c = 0; c < 3; ++c) EXPECT_EQ(Cell(c + 1, 1), QStringLiteral("90.0000")) << c;
  for (int c = 4; c < 7; ++c) EXPECT_EQ(Cell(c + 1, 1), QStringLiteral("63.5000")) << c;
  EXPECT_EQ(Cell(4, 1), QStringLiteral("0.0000"));
  EXPECT_EQ(Table()->item(1, 1)->foreground().color(), QColor(Qt::black));
  EXPECT_NEAR(window->Phasor()->Readings()[1].ac, 90.0, 1e-3);
  EXPECT_NEAR(window->Phasor()->Readings()[5].ac, 63.5, 1e-3);

  // Full scales 100 A and 150 kV: a current reaches 0.9 of the outer
  // circle, a voltage 63.5 / 150 of it. Each phasor points where its phase says,
  // counter-clockwise from the right.
  for (const auto& [phase, label] :
       {std::pair{-30.0, "I1"}, std::pair{-150.0, "I2"}, std::pair{90.0, "I3"}}) {
    EXPECT_TRUE(IsRed(At(700, phase))) << label;
    EXPECT_FALSE(IsRed(At(700, -phase))) << label << " mirrored";
  }
  for (const double phase : {0.0, -120.0, 120.0}) {
    EXPECT_TRUE(IsGreen(At(300, phase))) << phase;
    EXPECT_FALSE(IsGreen(At(500, phase))) << phase << " beyond 63.5 / 150";
  }

  // The restart after the internal delay draws the next block; STOP keeps it.
  window->Engine().timers.debounce.Fire();
  ASSERT_TRUE(Run()->isEnabled());
  Run()->click();
  EXPECT_FALSE(Run()->Value());
  EXPECT_FALSE(state.modes.PhasorMode);
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_EQ(Run()->toolTip(), QStringLiteral("'Run' starts aquiring samples estimate phase values"));
  EXPECT_FALSE(FullScaleBox(0)->isEnabled());
  EXPECT_EQ(Cell(2, 2), QStringLiteral("-150.000"));
  EXPECT_TRUE(IsRed(At(700, -150)));

  // RUN shows the empty grid at once, before any frame arrives.
  window->Engine().timers.debounce.Fire();
  ASSERT_TRUE(Run()->isEnabled());
  Run()->click();
  ASSERT_TRUE(state.modes.PhasorMode);
  EXPECT_FALSE(IsRed(At(700, -150)));
  EXPECT_FALSE(IsGreen(At(300, -120)));
}

// Typed full scales far below the values, shown in milliamperes and volts:
// the numbers still show whole in their cells, and the names of the
// phasors that leave the picture stay inside it, readable and apart, also
// where a current and a voltage point the same way.
TEST_F(PhasorTabTest, BeyondFullScaleNamesStayApartAndNumbersFitTheirCells) {
  Store(QStringLiteral("UnitCurrent"), QStringLiteral("1"));
  Store(QStringLiteral("UnitVoltage"), QStringLiteral("1"));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  Start();
  Find<QCheckBox>(QStringLiteral("Check6"))->setChecked(false);
  FullScaleBox(0)->setCurrentText(QStringLiteral("100"));  // A
  FullScaleBox(1)->setCurrentText(QStringLiteral("150"));  // kV
  svsim::PhaseSet set;
  set.currentRms = {1000, 1000, 1000, 0};        // 1,000,000 mA
  set.voltageRms = {400000, 400000, 400000, 0};  // 400,000 V
  set.currentAngleDeg = {0, -120, 120, 0};       // each current along its voltage
  svsim::StreamGenerator gen(Stream(), set);
  Run()->click();
  DeliverBlock(gen);
  ASSERT_FALSE(state.modes.CaptureRunning);
  // About 1,000,000 mA and 400,000 V: twelve characters and more.
  ASSERT_TRUE(Cell(1, 1).startsWith(QStringLiteral("999,999.")) ||
              Cell(1, 1).startsWith(QStringLiteral("1,000,000.")))
      << Cell(1, 1).toStdString();
  ASSERT_TRUE(Cell(5, 1).startsWith(QStringLiteral("399,999.")) ||
              Cell(5, 1).startsWith(QStringLiteral("400,000.")))
      << Cell(5, 1).toStdString();
  // Both run beyond the circle.
  EXPECT_TRUE(IsRed(At(990, 0)) || IsGreen(At(990, 0)));

  // Every text on the picture (degrees, full scales, the six names) lies
  // inside it and on no other.
  const std::vector<QRectF>& places = Picture()->TextPlaces();
  ASSERT_EQ(places.size(), 4u + 2u + 6u);
  const QRectF picture(QPointF(0, 0), QSizeF(Picture()->Image().size()));
  for (size_t i = 0; i < places.size(); ++i) {
    EXPECT_TRUE(picture.contains(places[i])) << i;
    for (size_t j = i + 1; j < places.size(); ++j)
      EXPECT_FALSE(places[i].intersects(places[j])) << i << " and " << j;
  }
  // The names of I1 and U1 (both at 0 degrees) stand near the right edge,
  // on the side their phasors leave the picture.
  for (size_t name : {size_t{6}, size_t{9}}) {
    EXPECT_GT(places[name].center().x(), picture.width() * 0.6) << name;
  }

  // Each magnitude is drawn whole in its cell: the delegate's size for the
  // cell's room is no wider than the cell.
  for (int row : {1, 2, 3, 5, 6, 7}) {
    QTableWidgetItem* item = Table()->item(row, 1);
    QStyleOptionViewItem option;
    option.initFrom(Table()->viewport());
    option.widget = Table();
    option.font = Table()->font();
    option.rect = Table()->visualItemRect(item);
    const QModelIndex index = Table()->model()->index(row, 1);
    EXPECT_LE(Table()->itemDelegate()->sizeHint(option, index).width(), option.rect.width()) << row;
  }
  QLocale::setDefault(QLocale::system());
}

// The full scales follow the units: whatever units are shown, the same
// 90 A and 63.5 kV reach the same radius (0.9 of the circle, and 63.5 / 150
// of it), inside the circle, and the captions name the scale in the unit
// shown. A typed scale holds in A and kV in every unit too.
TEST_F(PhasorTabTest, EveryUnitChoiceKeepsThePhasorsInTheCircle) {
  const struct {
    int currentUnit, voltageUnit;
    const char* currentCaption;
    const char* voltageCaption;
    // The table's RMS and angle of each channel but the silent current
    // neutral, in the units chosen: the texts the page showed when the
    // decoder scaled the values.
    std::array<const char*, 12> cells;
  } cases[] = {
      {0,
       0,
       "FS current=100 (12.5)A",
       "FS voltage=150 (18.75)kV",
       {"90.0000", "-30.000", "90.0000", "-150.000", "90.0000", "90.000", "63.5000", "0.000", "63.5000",
        "-120.000", "63.5000", "120.000"}},
      {1,
       0,
       "FS current=100000 (12500)mA",
       "FS voltage=150 (18.75)kV",
       {"89,999.9526", "-30.000", "89,999.9526", "-150.000", "90,000.0054", "90.000", "63.5000", "0.000",
        "63.5000", "-120.000", "63.5000", "120.000"}},
      {0,
       1,
       "FS current=100 (12.5)A",
       "FS voltage=150000 (18750)V",
       {"90.0000", "-30.000", "90.0000", "-150.000", "90.0000", "90.000", "63,500.0000", "0.000",
        "63,500.0000", "-120.000", "63,500.0000", "120.000"}},
      {1,
       2,
       "FS current=100000 (12500)mA",
       "FS voltage=150000000 (18750000)mV",
       {"89,999.9526", "-30.000", "89,999.9526", "-150.000", "90,000.0054", "90.000", "63,500,000.0006",
        "0.000", "63,500,000.0167", "-120.000", "63,500,000.0167", "120.000"}},
  };
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.currentUnit) + "/" + std::to_string(c.voltageUnit));
    Store(QStringLiteral("UnitCurrent"), QString::number(c.currentUnit));
    Store(QStringLiteral("UnitVoltage"), QString::number(c.voltageUnit));
    window.reset();
    Start();
    for (const bool typed : {false, true}) {
      auto* automatic = Find<QCheckBox>(QStringLiteral("Check6"));
      automatic->setChecked(!typed);
      FullScaleBox(0)->setCurrentText(QStringLiteral("100"));
      FullScaleBox(1)->setCurrentText(QStringLiteral("150"));
      svsim::PhaseSet set;  // 63.5 kV at 0, -120, 120 degrees
      set.currentRms = {90, 90, 90, 0};
      set.currentAngleDeg = {-30, -150, 90, 0};
      svsim::StreamGenerator gen(Stream(), set);
      if (!Run()->isEnabled()) window->Engine().timers.debounce.Fire();
      if (Run()->Value()) {
        Run()->click();
        window->Engine().timers.debounce.Fire();
      }
      Run()->click();
      ASSERT_TRUE(state.modes.CaptureRunning);
      DeliverBlock(gen);
      size_t cell = 0;
      for (int ch = 0; ch < 7; ++ch) {
        if (ch == 3) continue;
        for (int column : {1, 2}) {
          EXPECT_EQ(Cell(ch + 1, column).toStdString(), c.cells[cell]) << ch << typed;
          ++cell;
        }
      }
      EXPECT_TRUE(IsRed(At(850, -30))) << typed;
      EXPECT_FALSE(IsRed(At(950, -30))) << typed;
      EXPECT_TRUE(IsGreen(At(380, -120))) << typed;
      EXPECT_FALSE(IsGreen(At(480, -120))) << typed;
      const std::vector<QString>& texts = Picture()->Texts();
      EXPECT_NE(std::find(texts.begin(), texts.end(), QString::fromLatin1(c.currentCaption)), texts.end())
          << typed;
      EXPECT_NE(std::find(texts.begin(), texts.end(), QString::fromLatin1(c.voltageCaption)), texts.end())
          << typed;
    }
  }
  QLocale::setDefault(QLocale::system());
}

// The full-scale captions are as long as the units make them; in every unit,
// at the smallest window, they stand whole at the diagram's size, clear of
// the circle and of the degree labels.
TEST_F(PhasorTabTest, FullScaleCaptionsStayClearOfTheCircleAndTheDegreeLabelsInEveryUnit) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  for (const auto& [currentUnit, voltageUnit] : {std::pair{0, 0}, std::pair{1, 2}}) {
    SCOPED_TRACE(std::to_string(currentUnit) + "/" + std::to_string(voltageUnit));
    Store(QStringLiteral("UnitCurrent"), QString::number(currentUnit));
    Store(QStringLiteral("UnitVoltage"), QString::number(voltageUnit));
    window.reset();
    Start(QSize(1024, 768));
    svsim::PhaseSet set;  // the highest voltage full scale: the longest caption
    set.currentRms = {9000, 9000, 9000, 0};
    set.voltageRms = {2000000, 2000000, 2000000, 0};
    svsim::StreamGenerator gen(Stream(), set);
    Run()->click();
    DeliverBlock(gen);
    ASSERT_FALSE(state.modes.CaptureRunning);

    const std::vector<QString>& texts = Picture()->Texts();
    const std::vector<QRectF>& places = Picture()->TextPlaces();
    std::vector<QRectF> degrees, captions;
    for (size_t i = 0; i < texts.size(); ++i) {
      if (texts[i].endsWith(QChar(0x00B0))) degrees.push_back(places[i]);
      if (texts[i].startsWith(QStringLiteral("FS "))) captions.push_back(places[i]);
    }
    ASSERT_EQ(degrees.size(), 4u);
    ASSERT_EQ(captions.size(), 2u);
    const QRectF circle(Picture()->ToPixel(-1000, -1000), Picture()->ToPixel(1000, 1000));
    const QRectF picture(QPointF(0, 0), QSizeF(Picture()->Image().size()));
    for (const QRectF& caption : captions) {
      EXPECT_TRUE(picture.contains(caption));
      EXPECT_FALSE(caption.intersects(circle));
      // Drawn at the size of the degree labels, not shrunk.
      EXPECT_GE(caption.height(), degrees[0].height());
      for (const QRectF& degree : degrees) EXPECT_FALSE(caption.intersects(degree));
    }
    EXPECT_FALSE(captions[0].intersects(captions[1]));
  }
  QLocale::setDefault(QLocale::system());
}

TEST_F(PhasorTabTest, TypedFullScalesSetTheScaleWhateverWasMeasured) {
  Start();
  auto* automatic = Find<QCheckBox>(QStringLiteral("Check6"));
  automatic->setChecked(false);
  EXPECT_FALSE(window->Phasor()->AutoScale());
  EXPECT_TRUE(FullScaleBox(0)->isEnabled());
  EXPECT_TRUE(FullScaleBox(1)->isEnabled());

  struct Case {
    const char* current;
    const char* voltage;
    double currentTip;  // user units of a 90 A phasor
    double voltageTip;  // of a 63.5 kV phasor
  };
  // "150" is no step of the current list: it rounds up to 200. A text that
  // is no number leaves the measured maximum in charge.
  for (const Case& c :
       {Case{"1000", "1000", 90, 63.5}, Case{"150", "500", 450, 127}, Case{"abc", "", 900, 423.3}}) {
    FullScaleBox(0)->setCurrentText(QString::fromLatin1(c.current));
    FullScaleBox(1)->setCurrentText(QString::fromLatin1(c.voltage));
    svsim::PhaseSet set;
    set.currentRms = {90, 90, 90, 0};
    svsim::StreamGenerator gen(Stream(), set);
    if (!Run()->isEnabled()) window->Engine().timers.debounce.Fire();
    if (Run()->Value()) {
      Run()->click();
      window->Engine().timers.debounce.Fire();
    }
    Run()->click();
    ASSERT_TRUE(state.modes.CaptureRunning) << c.current;
    DeliverBlock(gen);
    // The current and voltage of phase 2 share their direction: between the
    // two tips only the longer phasor is seen, beyond both neither.
    const double shorter = std::min(c.currentTip, c.voltageTip);
    const double longer = std::max(c.currentTip, c.voltageTip);
    const QColor between = At((shorter + longer) / 2, -120);
    EXPECT_TRUE(c.currentTip > c.voltageTip ? IsRed(between) : IsGreen(between))
        << c.current << "/" << c.voltage;
    if (longer + 40 < 1000) {
      const QColor beyond = At(longer + 40, -120);
      EXPECT_FALSE(IsRed(beyond) || IsGreen(beyond)) << c.current << "/" << c.voltage;
    }
  }
}

TEST_F(PhasorTabTest, TabChangeStopsThePhasorRunAndComingBackSwitchesItOff) {
  Start();
  Run()->click();
  ASSERT_TRUE(state.modes.CaptureRunning);
  window->Engine().timers.debounce.Fire();  // as one second after the first frame
  window->Tabs()->Select(kTabValues);
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_FALSE(state.modes.PhasorMode);
  EXPECT_FALSE(Find<QWidget>(QStringLiteral("Frame2"))->isVisible());
  window->Tabs()->Select(kTabPhasor);
  EXPECT_FALSE(Run()->Value());
  EXPECT_FALSE(state.modes.ControlsBusy);
  EXPECT_TRUE(Find<QWidget>(QStringLiteral("Frame2"))->isVisible());
}

TEST_F(PhasorTabTest, RunWithAnEmptyBlockSizeIsRefused) {
  Start();
  state.SamplesPerBlock = 0;
  dialogs.messages.clear();

  Run()->click();

  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, "Attention");
  EXPECT_TRUE(dialogs.messages[0].text.contains("'Samplings'"));
  EXPECT_FALSE(Run()->Value());
  EXPECT_TRUE(Run()->isEnabled());
  EXPECT_FALSE(state.modes.PhasorMode);
  EXPECT_FALSE(state.modes.CaptureRunning);
}

TEST_F(PhasorTabTest, WatchdogSwitchesTheEnabledRunButtonOff) {
  Start();
  Run()->click();
  window->Engine().timers.debounce.Fire();
  ASSERT_TRUE(Run()->isEnabled());
  window->Engine().timers.watchdog.Fire();
  EXPECT_FALSE(Run()->Value());
  EXPECT_FALSE(state.modes.PhasorMode);
  EXPECT_FALSE(state.modes.CaptureRunning);
}

TEST_F(PhasorTabTest, AChangeWhileDisabledIsIgnoredAndStopFollowsTheScaleChoice) {
  Start();
  Run()->click();
  ASSERT_FALSE(Run()->isEnabled());
  // Switched off from code before the debounce gave the button back.
  Run()->SetValue(false);
  EXPECT_TRUE(state.modes.PhasorMode);
  EXPECT_TRUE(state.modes.CaptureRunning);

  Run()->SetValue(true);
  window->Engine().timers.debounce.Fire();
  ASSERT_TRUE(Run()->isEnabled());
  Find<QCheckBox>(QStringLiteral("Check6"))->setChecked(false);
  FullScaleBox(0)->setEnabled(false);  // STOP puts the boxes in line with the choice again
  Run()->click();
  EXPECT_FALSE(state.modes.PhasorMode);
  EXPECT_FALSE(state.modes.CaptureRunning);
  EXPECT_TRUE(FullScaleBox(0)->isEnabled());
  EXPECT_TRUE(FullScaleBox(1)->isEnabled());
}

}  // namespace
}  // namespace kelvora::testing
