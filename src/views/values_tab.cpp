// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/values_tab.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "shared/analysis.h"
#include "shared/number_text.h"
#include "views/controls/logo_picture.h"
#include "views/controls/ring_shape.h"
#include "views/controls/toggle_button.h"
#include "views/controls/twips.h"
#include "views/view_run.h"

namespace kelvora::views {

namespace {

// How long the screen shows one picture, in milliseconds; 60 Hz where the
// screen does not tell.
int ScreenFrameMs(const QWidget* widget) {
  const QScreen* screen = widget->screen();
  const double hz = screen != nullptr && screen->refreshRate() >= 1.0 ? screen->refreshRate() : 60.0;
  return std::max(1, static_cast<int>(1000.0 / hz));
}

// A value display. A value wider than the box (a voltage in volts with
// grouping, say "63,500.0000") would be cut at its left edge by a
// right-aligned label and read as "500.0000"; here the font shrinks until the
// whole text fits, so the number on screen is always the whole number.
class ValueDisplayLabel : public QLabel {
 public:
  explicit ValueDisplayLabel(QWidget* parent) : QLabel(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    drawFrame(&p);
    const QRect room = contentsRect().adjusted(kTextMargin, 0, -kTextMargin, 0);
    QFont f = font();
    const int needed = QFontMetrics(f).horizontalAdvance(text());
    if (needed > room.width() && room.width() > 0) {
      f.setPointSizeF(std::max(1.0, f.pointSizeF() * room.width() / needed));
      // Rounding of glyph advances can leave the shrunk text a pixel too
      // wide; step down until it truly fits.
      while (f.pointSizeF() > 1.0 && QFontMetrics(f).horizontalAdvance(text()) > room.width())
        f.setPointSizeF(f.pointSizeF() - 0.25);
    }
    p.setFont(f);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    // Set on the bottom line rather than centred: the DC line lies in the
    // top of the box, and centred digits of the full size reach into it.
    p.drawText(room, static_cast<int>((alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignBottom), text());
  }

 private:
  static constexpr int kTextMargin = 4;
};

const QString kRunTipAtStart =
    QStringLiteral("'RUN' starts recording samples acc. to time base; 'STOP' freeze actual view");
const QString kRunTipRunning = QStringLiteral("'Stop' quit actual measurements");
const QString kRunTipStopped = QStringLiteral("'Run' starts aquiring samples to calculate RMS");

constexpr std::array<int, 2> kColumnLefts{1200, 6480};
constexpr std::array<int, 4> kCaptionTops{1440, 3120, 4920, 6720};
constexpr std::array<int, 4> kDisplayTops{1800, 3480, 5280, 7080};
constexpr double kDisplayWidth = 4095;
constexpr double kDisplayHeight = 975;
constexpr double kDisplayFontPoints = 36;
// The tallest display: its box ends above the caption of the row below
// (tops 1440 apart from the caption below, 1320 for the first row), with
// 60 twips to spare. Taller, a display would cover that caption.
constexpr double kDisplayMaxHeight = 3120 - 1800 - 60;
constexpr double kRingSide = 1335;
constexpr double kRunButtonSide = 1095;

}  // namespace

ValuesTab::ValuesTab(QWidget* parent, shared::MeasurementScaling& scaling, shared::IniSettings& settings,
                     capture::CaptureControl& capture, StreamIdBoxes streamIds)
    : scaling_(scaling), settings_(settings), capture_(capture) {
  BuildControls(parent, std::move(streamIds));
  liveWrite_ = new QTimer(this);
  liveWrite_->setSingleShot(true);
  connect(liveWrite_, &QTimer::timeout, this, &ValuesTab::WriteLiveValue);
}

ValuesTab::~ValuesTab() = default;

void ValuesTab::BuildControls(QWidget* parent, StreamIdBoxes streamIds) {
  for (int i = 0; i < shared::kChannelCount; ++i) {
    const int left = kColumnLefts[static_cast<size_t>(i / 4)];
    const auto row = static_cast<size_t>(i % 4);

    auto* caption = new QLabel(parent);
    caption->setObjectName(QStringLiteral("Label6(%1)").arg(i));
    caption->setFont(VerdanaFont(8.25, true, false, true));
    PlaceTwips(caption, left, kCaptionTops[row], 4095, 255);
    channelCaptions_[static_cast<size_t>(i)] = caption;

    auto* display = new ValueDisplayLabel(parent);
    display->setObjectName(QStringLiteral("Label5(%1)").arg(i));
    display->setFont(VerdanaFont(32.25, true));
    display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    display->setFrameShape(QFrame::Box);
    display->setFrameShadow(QFrame::Plain);
    display->setLineWidth(1);
    display->setToolTip(
        QStringLiteral("while running real-time mode, a click will activate view of RMS value"));
    PlaceTwips(display, left, kDisplayTops[row], 4095, 975);
    display->installEventFilter(this);
    valueDisplays_[static_cast<size_t>(i)] = display;

    // Created after its display so that it lies on top of the display's box.
    auto* dc = new QLabel(parent);
    dc->setObjectName(QStringLiteral("Label12(%1)").arg(i + 8));
    dc->setFont(VerdanaFont(6.75));
    dc->setAttribute(Qt::WA_TransparentForMouseEvents);  // a click still reaches the display
    PlaceTwips(dc, left, kDisplayTops[row], 4000, 255);
    dcLines_[static_cast<size_t>(i)] = dc;
  }

  for (int k = 0; k < 2; ++k) {
    // Filled and placed by the layout; empty and hidden until then.
    auto* quality = new QLabel(parent);
    quality->setObjectName(QStringLiteral("Label12(%1)").arg(k));
    quality->setFont(VerdanaFont(6.75));
    quality->setToolTip(QStringLiteral("as result of quality bits (neutral measured/calculated)"));
    PlaceTwips(quality, kColumnLefts[static_cast<size_t>(k)] + 50, 7080 + 975 - 255, 4000, 255);
    quality->hide();
    qualityLabels_[static_cast<size_t>(k)] = quality;
  }

  runButton_ = new ToggleButton(parent);
  runButton_->setObjectName(QStringLiteral("CWButton4"));
  runButton_->setFont(VerdanaFont(12, true));
  runButton_->setToolTip(kRunTipAtStart);
  runButton_->SetBackgroundColor(QColor(204, 229, 254));
  PlaceTwips(runButton_, 11280, 2880, 1095, 1095);
  connect(runButton_, &ToggleButton::ValueChanged, this, &ValuesTab::OnRunValueChanged);

  auto* ring = new RingShape(parent);
  ring->setObjectName(QStringLiteral("Shape12(0)"));
  PlaceTwips(ring, 11160, 2760, 1335, 1335);
  ring->hide();
  ring_ = ring;

  shownStation_ = new QLabel(QStringLiteral("Shown Station ID:"), parent);
  shownStation_->setObjectName(QStringLiteral("Label16"));
  shownStation_->setFont(VerdanaFont(9.75, true, false, true));
  PlaceTwips(shownStation_, 11280, 1440, 2055, 255);

  // The design leaves the options' size open: wide enough for a long svID
  // up to the window's right edge, one line high so the pair does not overlap.
  streamOptions_ =
      new StreamOptionPair(parent, 0, {11280, 1800, 3855, 360, 360}, capture_, std::move(streamIds));

  realTimeBox_ = new QCheckBox(QStringLiteral("re&al time value"), parent);
  realTimeBox_->setObjectName(QStringLiteral("Check5"));
  realTimeBox_->setFont(VerdanaFont(9.75, true));
  realTimeBox_->setToolTip(
      QStringLiteral("activates real time (live stream) ethernet measurement for choosen channel"));
  PlaceTwips(realTimeBox_, 12600, 6000, 2295, 255);
  connect(realTimeBox_, &QCheckBox::toggled, this, &ValuesTab::OnRealTimeToggled);

  // Last, so that it stands above the page's other controls.
  logo_ = new LogoPicture(parent);
  logo_->setObjectName(QStringLiteral("Picture1(4)"));
}

std::vector<QWidget*> ValuesTab::Controls() const {
  std::vector<QWidget*> all{runButton_, shownStation_, StreamOption(0), StreamOption(1), realTimeBox_};
  all.insert(all.end(), valueDisplays_.begin(), valueDisplays_.end());
  all.insert(all.end(), channelCaptions_.begin(), channelCaptions_.end());
  all.insert(all.end(), qualityLabels_.begin(), qualityLabels_.end());
  all.insert(all.end(), dcLines_.begin(), dcLines_.end());
  all.push_back(ring_);
  all.push_back(logo_);
  return all;
}

QString ValuesTab::Format(double value) const { return shared::FormatValue(value, scaling_.ValueFormat); }

void ValuesTab::ShowRmsValues(const capture::StreamBlock& block) {
  const shared::ChannelReadings& readings = meter_.MeasureBlock(block.rows, shared::ChosenUnits(scaling_));
  for (int i = 0; i < shared::kChannelCount; ++i) {
    const shared::AcDc& estimate = readings[static_cast<size_t>(i)];
    dcLines_[static_cast<size_t>(i)]->setText(settings_.ACDC ? QStringLiteral("DC:") + Format(estimate.dc)
                                                             : QString());
    valueDisplays_[static_cast<size_t>(i)]->setText(Format(estimate.ac));
  }
}

void ValuesTab::ClearValueLabels() {
  // A live value noted before the clear must not reappear after it.
  liveWrite_->stop();
  liveChannel_ = -1;
  const QString zero = Format(0.0);
  for (int i = 0; i < shared::kChannelCount; ++i) {
    valueDisplays_[static_cast<size_t>(i)]->setText(zero);
    dcLines_[static_cast<size_t>(i)]->setText(QString());
  }
}

void ValuesTab::ShowRealTimeValue(int channel, double value) {
  if (channel < 0 || channel >= shared::kChannelCount) return;
  // A channel change in between writes the earlier channel's last value first.
  if (liveChannel_ >= 0 && liveChannel_ != channel) WriteLiveValue();
  liveChannel_ = channel;
  liveValue_ = value;
  // The display shows the latest value once per frame of the screen: the
  // values of a whole batch of frames, or of several batches, make one
  // repaint, which costs far more than noting them.
  if (!liveWrite_->isActive()) liveWrite_->start(ScreenFrameMs(valueDisplays_[static_cast<size_t>(channel)]));
}

void ValuesTab::WriteLiveValue() {
  liveWrite_->stop();
  if (liveChannel_ < 0) return;
  valueDisplays_[static_cast<size_t>(liveChannel_)]->setText(Format(liveValue_));
  liveChannel_ = -1;
}

void ValuesTab::ApplyChannelNames(const QString& currentUnit, const QString& voltageUnit) {
  for (int i = 0; i < shared::kChannelCount; ++i) {
    const QString& unit = i < 4 ? currentUnit : voltageUnit;
    channelCaptions_[static_cast<size_t>(i)]->setText(settings_.DataName[static_cast<size_t>(i)] +
                                                      QStringLiteral(" / [") + unit + QStringLiteral("]"));
  }
}

void ValuesTab::InitControls() {
  realTimeBox_->hide();
  runButton_->hide();
  runButton_->SetValue(false);
  runButton_->SetBackgroundColor(QColor(204, 229, 254));
  ring_->hide();
  logo_->hide();
}

void ValuesTab::Leave(const TabChange& change) {
  realTimeBox_->hide();
  runButton_->hide();
  if (!change.RunStartedMeanwhile()) runButton_->SetValue(false);
  shownStation_->hide();
  streamOptions_->Hide();
  HideValueDisplays();
  logo_->hide();
}

void ValuesTab::SetCaptureRingVisible(bool visible) { ring_->setVisible(visible); }

bool ValuesTab::Enter(const TabChange&) {
  ShowValueDisplays();
  logo_->show();
  realTimeBox_->show();
  runButton_->show();
  shownStation_->show();
  streamOptions_->Show();
  return true;
}

void ValuesTab::Layout(const PageArea& area) {
  std::array<double, shared::kChannelCount> lefts{};
  const double displayWidth = area.scaleX * kDisplayWidth;
  // Heights and font follow the window's height up to the room between the
  // rows; the font keeps its proportion to the box.
  const double heightScale = std::min(area.scaleY, kDisplayMaxHeight / kDisplayHeight);
  const double displayHeight = heightScale * kDisplayHeight;
  QFont displayFont = valueDisplays_[0]->font();
  displayFont.setPointSizeF(heightScale * kDisplayFontPoints);
  for (int i = 0; i < shared::kChannelCount; ++i) {
    const double x = area.scaleX * kColumnLefts[static_cast<size_t>(i / 4)];
    const double top = kDisplayTops[static_cast<size_t>(i % 4)];
    lefts[static_cast<size_t>(i)] = x;
    QLabel* caption = channelCaptions_[static_cast<size_t>(i)];
    caption->move(Px(x), caption->y());
    QLabel* display = valueDisplays_[static_cast<size_t>(i)];
    display->setGeometry(Px(x), Px(top), Px(displayWidth), Px(displayHeight));
    display->setFont(displayFont);
    MoveTwips(dcLines_[static_cast<size_t>(i)], x + 50, top + 50);
  }
  const double bottomRow = kDisplayTops[3] + displayHeight;
  for (int k = 0; k < 2; ++k) {
    QLabel* quality = qualityLabels_[static_cast<size_t>(k)];
    MoveTwips(quality, lefts[static_cast<size_t>(4 * k)] + 50, bottomRow - Twips(quality->height()));
  }
  // The RUN button stands one column gap right of the right column, level
  // with the second row.
  const double gap = lefts[4] - lefts[0] - displayWidth;
  const double runLeft = lefts[4] + displayWidth + gap;
  const double runTop = kDisplayTops[1];
  for (QWidget* w : {static_cast<QWidget*>(shownStation_), static_cast<QWidget*>(StreamOption(0)),
                     static_cast<QWidget*>(StreamOption(1))}) {
    w->move(Px(runLeft), w->y());
  }
  // The options reach to the window's edge so that a long ID stays readable.
  for (int k = 0; k < shared::kStreamCount; ++k) {
    QRadioButton* option = StreamOption(k);
    option->resize(std::max(Px(kRunButtonSide), Px(area.width - runLeft - 240)), option->height());
  }
  runButton_->move(Px(runLeft), Px(runTop));
  MoveTwips(realTimeBox_, runLeft + 1.2 * kRunButtonSide,
            runTop + kRunButtonSide / 2 - Twips(realTimeBox_->height()) / 2);
  MoveTwips(ring_, runLeft - (kRingSide - kRunButtonSide) / 2, runTop - (kRingSide - kRunButtonSide) / 2);
  for (QLabel* quality : qualityLabels_) {
    quality->clear();
    quality->hide();
  }
  logo_->PlaceInCorner(area.width, area.height);
}

void ValuesTab::HideValueDisplays() {
  for (QLabel* display : valueDisplays_) display->setVisible(false);
}

void ValuesTab::ShowValueDisplays() {
  for (QLabel* display : valueDisplays_) display->setVisible(true);
}

void ValuesTab::OnRunValueChanged(bool on) {
  QCoreApplication::processEvents();
  // A change that arrives while the button is disabled (the watchdog, a
  // second click before the first frame) is ignored.
  if (!runButton_->isEnabled()) return;
  if (!RunStillStands(*runButton_, on)) return;

  if (on) {
    if (RefuseRunWithoutBlock(*runButton_, capture_)) return;
    ClearValueLabels();
    capture_.ResetBlockCounts();
    StartViewCapture(*runButton_, capture_, kRunTipRunning, capture::CaptureMode::Values);
  } else {
    // The displays keep the last values.
    StopViewCapture(*runButton_, capture_, capture::CaptureMode::Values, kRunTipStopped);
  }
}

void ValuesTab::OnRealTimeToggled(bool checked) {
  QCoreApplication::processEvents();
  ClearValueLabels();
  capture_.SetLiveValue(checked);
}

void ValuesTab::OnValueDisplayClicked(int index) {
  capture_.SetLiveChannel(static_cast<int16_t>(index + 1));
  if (capture_.LiveValue()) ClearValueLabels();
}

bool ValuesTab::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    for (int i = 0; i < shared::kChannelCount; ++i) {
      QLabel* display = valueDisplays_[static_cast<size_t>(i)];
      if (watched == display && mouse->button() == Qt::LeftButton &&
          display->rect().contains(mouse->position().toPoint())) {
        OnValueDisplayClicked(i);
        break;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kelvora::views
