// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/phasor_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>
#include <cmath>

#include "shared/analysis.h"
#include "shared/number_text.h"
#include "views/controls/fit_text.h"
#include "views/controls/logo_picture.h"
#include "views/controls/ring_shape.h"
#include "views/controls/toggle_button.h"
#include "views/controls/twips.h"
#include "views/view_run.h"

namespace kelvora::views {

namespace {

// The same truncated value of pi as the angle computations, so the drawn directions match the
// computed angles.
constexpr double kPi = 3.14159265358979;
// User coordinates from -1005 to 1005 map onto the square. The grid reaches only to ±1000, so the
// outer ring and the axes keep a margin of 5 units inside the picture.
constexpr double kUserExtent = 1005.0;

// The tip shown before the first run. OnRunValueChanged hands the running and stopped tips below
// to the capture start and stop calls.
const QString kRunTipAtStart =
    QStringLiteral("'RUN' starts recording samples acc. to time base; 'STOP' freeze actual view");
const QString kRunTipRunning = QStringLiteral("'Stop' quit actual measurements");
const QString kRunTipStopped = QStringLiteral("'Run' starts aquiring samples estimate phase values");

const QColor kFrameBackground(248, 251, 254);
const QColor kLightRed(255, 0, 0);
const QColor kLightGreen(0, 255, 0);
const QColor kLightCyan(0, 255, 255);
const QColor kBlue(0, 0, 255);

// Design rectangles inside the frame (twips).
constexpr double kFrameLeft = 1320, kFrameTop = 1200, kFrameWidth = 13695, kFrameHeight = 8775;
constexpr double kGridWidth = 5655, kGridHeight = 2655;
constexpr double kLabel15Height = 255;
constexpr double kRunSide = 1095, kRingSide = 1335;

// Column widths in twips for the name, absolute and phase columns, applied in InitControls.
constexpr std::array<double, 3> kColumnWidths{2950, 1300, 1300};

// The table's numbers are read whole: a magnitude wider than its cell
// ("63,500.0000" volts) is drawn smaller instead of being cut.
class FitCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  // The usable width is the cell width less the focus margin on both sides and one pixel; the
  // margin falls back to 3 px when there is no widget or style. Eliding is switched off so that
  // the shrunk text is never replaced by an ellipsis.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QWidget* view = option->widget;
    const QStyle* style = view ? view->style() : nullptr;
    const int margin = style ? style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1 : 3;
    option->font = FontToFit(option->font, option->text, option->rect.width() - 2 * margin - 1);
    option->textElideMode = Qt::ElideNone;
  }
};

// Widget positions converted back to twips, so that Layout can move other controls relative to
// them.
double TwipsLeft(const QWidget* w) { return Twips(w->x()); }
double TwipsTop(const QWidget* w) { return Twips(w->y()); }

}  // namespace

// ------------------------------------------------------------ PhasorPicture

PhasorPicture::PhasorPicture(QWidget* parent) : QWidget(parent) {
  // The pen and text colour used whenever no valid colour is passed; SetForeground changes it
  // between drawings.
  foreground_ = palette().color(QPalette::WindowText);
  setFont(VerdanaFont(8.25));
}

// The image takes the widget's size, at least 1x1 so that an empty widget still has a usable
// image. Forgetting the text places and wide lines lets each new drawing place its labels from
// scratch.
void PhasorPicture::Clear() {
  const QSize size = this->size().expandedTo(QSize(1, 1));
  if (image_.size() != size) image_ = QImage(size, QImage::Format_RGB32);
  image_.fill(palette().color(QPalette::Base));
  textPlaces_.clear();
  texts_.clear();
  wideLines_.clear();
  update();
}

// Both axes use the square's side, and y grows downward as pixels do. With a side of 300, (0,0)
// maps to (150,150) and (1000,0) to (299.25,150).
QPointF PhasorPicture::ToPixel(double x, double y) const {
  const double side = Square().width();
  return {(x + kUserExtent) * side / (2 * kUserExtent), (y + kUserExtent) * side / (2 * kUserExtent)};
}

// The square's side is the image width, or the widget width before the first Clear. The widget is
// taller than the square by CaptionBand, and the captions sit in that band.
QRectF PhasorPicture::Square() const {
  const double w = image_.isNull() ? width() : image_.width();
  return {0, 0, w, w};
}

// Layout adds this band to the picture's height so that the captions fit below the square.
int PhasorPicture::CaptionBand() const { return QFontMetrics(font()).height() + 4; }

// A thin pen is made cosmetic so it stays one pixel wide. The painter is returned so that a call
// can be chained onto it.
QPainter* PhasorPicture::Begin(QPainter& p, const QColor& color) const {
  p.setRenderHint(QPainter::Antialiasing);
  // Wide pens draw solid whatever the dash style, as on a picture box.
  QPen pen(color.isValid() ? color : foreground_, penWidth_, penWidth_ > 1 ? Qt::SolidLine : dash_,
           Qt::RoundCap);
  if (penWidth_ <= 1) pen.setCosmetic(true);
  p.setPen(pen);
  return &p;
}

// Only wide lines, which are the phasors and arrowheads, are remembered in pixels for Label's
// overlap test. Grid lines are not remembered, so a name may sit over them.
void PhasorPicture::Line(double x1, double y1, double x2, double y2, const QColor& color) {
  if (image_.isNull()) Clear();
  QPainter p(&image_);
  Begin(p, color)->drawLine(ToPixel(x1, y1), ToPixel(x2, y2));
  if (penWidth_ > 1) wideLines_.emplace_back(ToPixel(x1, y1), ToPixel(x2, y2));
  update();
}

// The rectangle runs from (-radius,-radius) to (radius,radius), so the circle is centred on the
// diagram's origin.
void PhasorPicture::Circle(double radius, const QColor& color) {
  if (image_.isNull()) Clear();
  QPainter p(&image_);
  Begin(p, color);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(ToPixel(-radius, -radius), ToPixel(radius, radius)));
  update();
}

// The point is the text's top-left corner; DrawTextAt keeps the text inside the square.
void PhasorPicture::Text(double x, double y, const QString& text) {
  if (image_.isNull()) Clear();
  DrawTextAt(ToPixel(x, y), text, font(), Square());
}

// The captions are drawn in the band below the square, within bounds that cover the whole image.
// The right caption ends one pixel before the right edge. The gap between them is two average
// character widths.
void PhasorPicture::Captions(const QString& left, const QString& right) {
  if (image_.isNull()) Clear();
  const double width = image_.width();
  const double gap = QFontMetricsF(font()).averageCharWidth() * 2;
  const double leftWidth = QFontMetricsF(font()).horizontalAdvance(left);
  const double rightWidth = QFontMetricsF(font()).horizontalAdvance(right);
  // Both at the picture's size where they fit beside each other; otherwise
  // each in its half, smaller.
  const bool fit = leftWidth + gap + rightWidth <= width - 1;
  // When the captions do not fit side by side, each is fitted to half of the width left after the
  // gap.
  const QFont leftFont = fit ? font() : FontToFit(font(), left, (width - gap) / 2);
  const QFont rightFont = fit ? font() : FontToFit(font(), right, (width - gap) / 2);
  const QRectF all(QPointF(0, 0), QSizeF(image_.size()));
  const double top = Square().bottom() + 2;
  DrawTextAt(QPointF(0, top), left, leftFont, all);
  DrawTextAt(QPointF(width - QFontMetricsF(rightFont).horizontalAdvance(right) - 1, top), right, rightFont,
             all);
}

// Every text drawn here is recorded with its rectangle, and Label refuses places that overlap any
// recorded rectangle.
void PhasorPicture::DrawTextAt(QPointF at, const QString& text, const QFont& font, const QRectF& bounds) {
  QPainter p(&image_);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font);
  p.setPen(foreground_);
  // Where the system font is wider than the one the places were chosen for,
  // a text at the right or bottom edge would be cut; it moves in instead.
  const QFontMetricsF metrics(font);
  const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
  // The text's left edge may lie no further right than the bound's right edge less the text width
  // and 1 px. If the text is wider than the bounds, the left bound wins.
  at.setX(std::max(bounds.left(), std::min(at.x(), bounds.right() - size.width() - 1)));
  at.setY(std::max(bounds.top(), std::min(at.y(), bounds.bottom() - size.height())));
  // The drawing rectangle starts at the clamped point and has the image's size, so the text is
  // never wrapped into a narrow box.
  p.drawText(QRectF(at, QSizeF(image_.width(), image_.height())), Qt::AlignLeft | Qt::AlignTop, text);
  textPlaces_.emplace_back(at, size);
  texts_.push_back(text);
  update();
}

// The label starts at the phasor's tip, or at the point where the phasor leaves the square. It
// then looks for a free place nearer the centre.
void PhasorPicture::Label(double x, double y, const QString& text) {
  if (image_.isNull()) Clear();
  const QFontMetricsF metrics(font());
  const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
  const QPointF centre = ToPixel(0, 0);
  QPointF tip = ToPixel(x, y);
  // Beyond the diagram: back along the phasor until the name fits inside.
  const QRectF square = Square();
  // This rectangle holds the top-left positions at which the whole text still lies inside the
  // square.
  const QRectF inside(QPointF(0, 0),
                      QSizeF(square.width() - size.width() - 1, square.height() - size.height()));
  // Thirty halvings of the fraction along the centre-to-tip ray keep lo at the farthest fraction
  // found inside, to within 2^-30 of the ray.
  if (!inside.contains(tip)) {
    const QPointF ray = tip - centre;
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 30; ++i) {
      const double mid = (lo + hi) / 2;
      (inside.contains(centre + ray * mid) ? lo : hi) = mid;
    }
    tip = centre + ray * lo;
  }
  // A place is refused if it overlaps an earlier text: a degree mark, a caption or an earlier
  // name. It is also refused if a sample point of any wide line, taken about one per pixel of
  // length, falls within 3 px of it. A line of zero length still tests both of its end points.
  const auto isFree = [this, &size](QPointF at) {
    const QRectF place(at, size);
    if (std::any_of(textPlaces_.begin(), textPlaces_.end(),
                    [&place](const QRectF& taken) { return taken.intersects(place); }))
      return false;
    // A line crosses the place when one of its points, a pixel apart, lies
    // in it (widened by the pen).
    const QRectF widened = place.adjusted(-3, -3, 3, 3);
    return std::none_of(wideLines_.begin(), wideLines_.end(), [&widened](const QLineF& line) {
      const int steps = std::max(1, static_cast<int>(line.length()));
      for (int i = 0; i <= steps; ++i)
        if (widened.contains(line.pointAt(static_cast<double>(i) / steps))) return true;
      return false;
    });
  };
  // Towards the centre in steps of one text height, and at each step also
  // to either side; the first free place wins. Without one the name stays
  // at its tip.
  const QPointF ray = centre - tip;
  const double length = std::hypot(ray.x(), ray.y());
  // When the tip coincides with the centre, there is no direction to step along, so the search
  // steps downward.
  const QPointF inward = length > 0 ? ray / length : QPointF(0, 1);
  const QPointF across(-inward.y(), inward.x());
  const double step = size.height();
  QPointF at = tip;
  bool found = false;
  // There are at most 12 steps of 5 positions each, 60 candidates in all. The side order 0, 1, -1,
  // 2, -2 tries places on the phasor's line before those beside it.
  for (int k = 0; k < 12 && !found; ++k) {
    for (int side : {0, 1, -1, 2, -2}) {
      const QPointF candidate = tip + inward * (k * step) + across * (side * step);
      if (inside.contains(candidate) && isFree(candidate)) {
        at = candidate;
        found = true;
        break;
      }
    }
  }
  // Drawing through DrawTextAt records this place, so labels placed later avoid it.
  DrawTextAt(at, text, font(), Square());
}

// The base colour is filled first, so any area the image does not cover is plain.
void PhasorPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Base));
  if (!image_.isNull()) p.drawImage(QPoint(0, 0), image_);
}

// ---------------------------------------------------------------- PhasorTab

PhasorTab::PhasorTab(QWidget* parent, shared::MeasurementScaling& scaling, shared::IniSettings& settings,
                     capture::CaptureControl& capture, const StreamIdBoxes& streamIds)
    : scaling_(scaling), settings_(settings), capture_(capture) {
  BuildControls(parent, streamIds);
}

PhasorTab::~PhasorTab() = default;

// The design places are given in twips; Layout later moves and resizes most of these controls.
void PhasorTab::BuildControls(QWidget* parent, const StreamIdBoxes& streamIds) {
  frame_ = new QGroupBox(QStringLiteral("Phasor Diagram"), parent);
  frame_->setObjectName(QStringLiteral("Frame2"));
  frame_->setFont(VerdanaFont(9.75, true));
  // The frame paints its own background only because auto-fill is on.
  frame_->setAutoFillBackground(true);
  SetBackground(frame_, kFrameBackground);
  PlaceTwips(frame_, kFrameLeft, kFrameTop, kFrameWidth, kFrameHeight);

  picture_ = new PhasorPicture(frame_);
  picture_->setObjectName(QStringLiteral("phasordiagram"));
  SetBackground(picture_, kFrameBackground);
  PlaceTwips(picture_, 6480, 6360, 3855, 4455);

  overview_ = new QLabel(QStringLiteral("Overview"), frame_);
  overview_->setObjectName(QStringLiteral("Label15"));
  overview_->setFont(VerdanaFont(9, true));
  {
    QPalette p = overview_->palette();
    p.setColor(QPalette::WindowText, kBlue);
    overview_->setPalette(p);
  }
  PlaceTwips(overview_, 8520, 360, 2295, kLabel15Height);

  BuildTable();

  scaleFrame_ = new QGroupBox(QStringLiteral("scale factors:"), frame_);
  scaleFrame_->setObjectName(QStringLiteral("Frame3"));
  scaleFrame_->setFont(VerdanaFont(9, true));
  // The selector matches the object name set just above, so this colour reaches only this group
  // box's title.
  scaleFrame_->setStyleSheet(QStringLiteral("QGroupBox#Frame3 { color: rgb(0, 0, 255); }"));
  PlaceTwips(scaleFrame_, 6720, 3480, 5655, 1335);

  const std::array<QString, 2> captions{QStringLiteral("FS current:"), QStringLiteral("FS voltage")};
  // Index 0 is the current pair and index 1 the voltage pair. TypedFullScale and InitControls use
  // the same indices. The pairs sit 1800 twips apart.
  for (int k = 0; k < 2; ++k) {
    auto* caption = new QLabel(captions[static_cast<size_t>(k)], scaleFrame_);
    caption->setObjectName(QStringLiteral("sevLabel1(%1)").arg(k));
    caption->setFont(VerdanaFont(9));
    caption->setAlignment(Qt::AlignCenter);
    QPalette p = caption->palette();
    p.setColor(QPalette::WindowText, QColor(0, 70, 213));
    caption->setPalette(p);
    PlaceTwips(caption, 120 + 1800 * k, 360, 1215, 255);
    scaleCaptions_[static_cast<size_t>(k)] = caption;

    auto* box = new QComboBox(scaleFrame_);
    box->setObjectName(QStringLiteral("Combo5(%1)").arg(k));
    // Typed values are read back through currentText, and the insert policy keeps them out of the
    // list.
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setFont(VerdanaFont(9));
    PlaceTwips(box, 120 + 1800 * k, 600, 1200, 330);
    fullScale_[static_cast<size_t>(k)] = box;
  }

  autoScaleBox_ = new QCheckBox(QStringLiteral("automati&c"), scaleFrame_);
  autoScaleBox_->setObjectName(QStringLiteral("Check6"));
  autoScaleBox_->setFont(VerdanaFont(9));
  // This starts checked to match autoScale_ = true in InitControls.
  autoScaleBox_->setChecked(true);
  PlaceTwips(autoScaleBox_, 3720, 555, 1215, 375);
  connect(autoScaleBox_, &QCheckBox::toggled, this, &PhasorTab::OnAutoScaleToggled);

  shownStation_ = new QLabel(QStringLiteral("Shown Station ID:"), frame_);
  shownStation_->setObjectName(QStringLiteral("Label17"));
  shownStation_->setFont(VerdanaFont(9.75, true, false, true));
  PlaceTwips(shownStation_, 6720, 5040, 2055, 255);

  streamOptions_ = new StreamOptionPair(frame_, 4, {6720, 5280, 4100, 375, 360}, capture_, streamIds);

  // The ring first, so that the button lies on top of it.
  auto* ring = new RingShape(frame_);
  ring->setObjectName(QStringLiteral("Shape12(1)"));
  PlaceTwips(ring, 11640, 4920, kRingSide, kRingSide);
  ring->hide();
  ring_ = ring;

  runButton_ = new ToggleButton(frame_);
  runButton_->setObjectName(QStringLiteral("CWButton2"));
  runButton_->setFont(VerdanaFont(12, true));
  runButton_->setToolTip(kRunTipAtStart);
  runButton_->SetBackgroundColor(kFrameBackground);
  PlaceTwips(runButton_, 11760, 5040, kRunSide, kRunSide);
  connect(runButton_, &ToggleButton::ValueChanged, this, &PhasorTab::OnRunValueChanged);

  // On the page, outside the frame, above the page's other controls.
  logo_ = new LogoPicture(parent);
  logo_->setObjectName(QStringLiteral("Picture1(5)"));
}

// Row 0 holds the headers and rows 1..8 hold the channels. Column 0 holds the names, column 1 the
// magnitude and column 2 the phase.
void PhasorTab::BuildTable() {
  table_ = new QTableWidget(9, 3, frame_);
  table_->setObjectName(QStringLiteral("Grid1"));
  table_->setFont(VerdanaFont(9.75));
  table_->horizontalHeader()->hide();
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setFocusPolicy(Qt::NoFocus);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->setStyleSheet(QStringLiteral("QTableWidget#Grid1 { gridline-color: rgb(192, 192, 192); }"));
  table_->setItemDelegate(new FitCellDelegate(table_));
  PlaceTwips(table_, 6720, 720, kGridWidth, kGridHeight);
  // The area beyond the cells is grey; the cells carry their own colours.
  QPalette p = table_->palette();
  p.setColor(QPalette::Base, QColor(128, 128, 128));
  table_->setPalette(p);
  // With a grid 177 px high and a 1 px frame, each row is 175/9 = 19 px after truncation. The
  // result is never less than 1 px.
  const int rowHeight = std::max(1, (Px(kGridHeight) - 2 * table_->frameWidth()) / 9);
  for (int row = 0; row < 9; ++row) {
    table_->setRowHeight(row, rowHeight);
    for (int col = 0; col < 3; ++col) {
      auto* item = new QTableWidgetItem;
      // Header cells, in row 0 or column 0, take the button colours; the value cells take the
      // frame colour.
      const bool fixed = row == 0 || col == 0;
      item->setBackground(fixed ? table_->palette().color(QPalette::Button) : kFrameBackground);
      // Values are blue until the first phasor is drawn.
      item->setForeground(fixed ? table_->palette().color(QPalette::ButtonText) : kBlue);
      if (col > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table_->setItem(row, col, item);
    }
  }
}

// Index 3 selects 1000 A and index 2 selects 400 kV. The boxes start disabled because scaling
// starts automatic.
void PhasorTab::InitControls() {
  SetBackground(scaleFrame_, kFrameBackground);
  SetBackground(picture_, kFrameBackground);
  runButton_->SetBackgroundColor(kFrameBackground);
  picture_->SetDashStyle(Qt::SolidLine);
  picture_->SetPenWidth(1);

  for (int col = 0; col < 3; ++col) table_->setColumnWidth(col, Px(kColumnWidths[static_cast<size_t>(col)]));
  table_->item(0, 1)->setText(QStringLiteral("absolute"));
  table_->item(0, 2)->setText(QStringLiteral("phase"));

  fullScale_[0]->addItems({QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("500"),
                           QStringLiteral("1000"), QStringLiteral("2000"), QStringLiteral("5000"),
                           QStringLiteral("10000")});
  fullScale_[0]->setCurrentIndex(3);
  fullScale_[1]->addItems({QStringLiteral("150"), QStringLiteral("200"), QStringLiteral("400"),
                           QStringLiteral("500"), QStringLiteral("1000")});
  fullScale_[1]->setCurrentIndex(2);
  for (QComboBox* box : fullScale_) {
    SetBackground(box, kFrameBackground);
    box->setEnabled(false);
  }
  autoScale_ = true;
  logo_->hide();
}

// The page shows and hides only these two widgets; every other control is a child of the frame.
std::vector<QWidget*> PhasorTab::Controls() const { return {frame_, logo_}; }

void PhasorTab::Leave(const TabChange&) {
  frame_->hide();
  streamOptions_->Hide();
  logo_->hide();
}

void PhasorTab::SetCaptureRingVisible(bool visible) { ring_->setVisible(visible); }

bool PhasorTab::Enter(const TabChange& change) {
  // A run left on when another tab stopped its capture is switched off
  // here, through its STOP handling.
  capture_.SetControlsBusy(true);
  // Switching the button off emits ValueChanged, so OnRunValueChanged runs with on = false. The
  // busy marks around it bracket that handling.
  if (!change.RunStartedMeanwhile()) runButton_->SetValue(false);
  frame_->show();
  logo_->show();
  capture_.SetControlsBusy(false);
  shownStation_->show();
  streamOptions_->Show();
  return true;
}

// Channel i is named in row i + 1, the same row DrawPhasor fills.
void PhasorTab::ApplyChannelNames(const std::array<QString, shared::kChannelCount>& names) {
  for (int i = 0; i < shared::kChannelCount; ++i) {
    table_->item(i + 1, 0)->setText(names[static_cast<size_t>(i)]);
  }
}

void PhasorTab::OnRunValueChanged(bool on) {
  // Pending events are handled first. The run is then changed only if the button is enabled and
  // RunStillStands confirms the value.
  QCoreApplication::processEvents();
  // A change while disabled (the watchdog, a click before the first frame)
  // is ignored.
  if (!runButton_->isEnabled()) return;
  if (!RunStillStands(*runButton_, on)) return;

  if (on) {
    if (RefuseRunWithoutBlock(*runButton_, capture_)) return;
    // The grid is cleared and redrawn before the capture starts, so the old phasors disappear at
    // once.
    DrawPhasorGrid();
    StartViewCapture(*runButton_, capture_, kRunTipRunning, capture::CaptureMode::Phases);
  } else {
    // The diagram and the table keep the last block.
    StopViewCapture(*runButton_, capture_, capture::CaptureMode::Phases, kRunTipStopped);
    // After a stop, the boxes accept typing only when automatic scaling is off.
    for (QComboBox* box : fullScale_) box->setEnabled(!autoScale_);
  }
}

void PhasorTab::OnAutoScaleToggled(bool checked) {
  autoScale_ = checked;
  QCoreApplication::processEvents();
  for (QComboBox* box : fullScale_) box->setEnabled(!autoScale_);
}

// For example, "abc", or a value that is not finite, returns the fallback unchanged.
float PhasorTab::TypedFullScale(int box, float fallback) const {
  // A box whose text is no number leaves the measured maximum in charge, so
  // the diagram keeps a scale it can state.
  const std::optional<double> typed =
      shared::ReadLocaleNumber(fullScale_[static_cast<size_t>(box)]->currentText());
  if (!typed || !std::isfinite(*typed)) return fallback;
  return static_cast<float>(*typed);
}

void PhasorTab::UpdatePhasorDiagram(const capture::StreamBlock& block) {
  DrawPhasorGrid();
  float currentMaximum = 0.0f;
  float voltageMaximum = 0.0f;
  // The block is in A and kV; the diagram and its maxima are in the units
  // shown, angles included, computed as they always were from those values.
  shared::ScaleBlock(block.rows, shared::ChosenUnits(scaling_), scaled_);
  const shared::ChannelReadings& readings = meter_.MeasureBlock(scaled_);
  for (int i = 0; i < shared::kChannelCount; ++i) {
    const double ac = readings[static_cast<size_t>(i)].ac;
    // Channels 0..3 set the current maximum and channels 4..7 the voltage maximum.
    if (i <= 3 && currentMaximum < ac) currentMaximum = static_cast<float>(ac);
    if (i >= 4 && voltageMaximum < ac) voltageMaximum = static_cast<float>(ac);
  }
  const PhaseDifferences a = BlockPhaseDifferences(scaled_, block.samplesPerBlock, settings_.Frequency);
  if (!autoScale_) {
    // The boxes hold A and kV, whatever unit the values are shown in.
    const float cf = CurrentFactor();
    const float vf = VoltageFactor();
    // In mA (cf = 1000), a typed 300 becomes 300000 here. DrawPhasors divides this back to 300,
    // CurrentFullScale rounds it up to the 500 step, and the result is 500000 mA.
    currentMaximum = TypedFullScale(0, currentMaximum / cf) * cf;
    voltageMaximum = TypedFullScale(1, voltageMaximum / vf) * vf;
  }
  DrawPhasors(currentMaximum, voltageMaximum, a);
}

// The pen width is not set here; DrawPhasors ends by setting it back to 1.
void PhasorTab::DrawPhasorGrid() {
  PhasorPicture& pic = *picture_;
  pic.Clear();
  pic.SetDashStyle(Qt::DashDotDotLine);
  pic.Line(-1000, 0, 1000, 0);
  pic.Line(0, -1000, 0, 1000);
  const double d = 1000.0 / std::sqrt(2.0);
  pic.Line(-d, -d, d, d, kLightCyan);
  pic.Line(d, -d, -d, d, kLightCyan);
  // Spokes fall every 30 degrees. Multiples of 90 degrees (k = 0, 3, 6, 9) are skipped because the
  // axes already cover them.
  for (int k = 0; k < 12; ++k) {
    pic.SetDashStyle(Qt::DotLine);
    if (k % 3 == 0) continue;
    const double rad = 30.0 * k / 180.0 * kPi;
    pic.Line(0, 0, 1000 * std::cos(rad), 1000 * std::sin(rad), Qt::black);
  }
  // Eight rings run from radius 1000 down to 125 in steps of 125. These are the eighths named in
  // parentheses in the captions.
  for (int k = 0; k < 8; ++k) {
    pic.SetDashStyle(k == 0 ? Qt::SolidLine : Qt::DashDotDotLine);
    pic.Circle(1000 - 125 * k, Qt::black);
  }
  pic.SetForeground(kBlue);
  // Because y grows downward, 90° is marked at the top, and a positive angle in DrawPhasor turns
  // clockwise on screen, towards 270°.
  pic.Text(0, -1000, QStringLiteral("90°"));
  pic.Text(-1000, 0, QStringLiteral("180°"));
  pic.Text(0, 950, QStringLiteral("270°"));
  pic.Text(950, 0, QStringLiteral("0°"));
  pic.SetForeground(Qt::black);
}

// A factor of zero or below counts as 1, so the divisions by it stay finite.
float PhasorTab::CurrentFactor() const { return scaling_.CurrentFactor > 0 ? scaling_.CurrentFactor : 1.0f; }
float PhasorTab::VoltageFactor() const { return scaling_.VoltageFactor > 0 ? scaling_.VoltageFactor : 1.0f; }

void PhasorTab::DrawPhasors(float currentMaximum, float voltageMaximum, const PhaseDifferences& a) {
  // The steps are in A and kV: the maxima, in the units shown, are taken
  // back to them, and the scale found is drawn and named in the unit shown.
  const float cf = CurrentFactor();
  const float vf = VoltageFactor();
  // With cf = 1 and a measured maximum of 150 A, the scale is 200, and the caption reads "FS
  // current=200 (25)A".
  const double currentScale = CurrentFullScale(currentMaximum / cf) * static_cast<double>(cf);
  const double voltageScale = VoltageFullScale(voltageMaximum / vf) * static_cast<double>(vf);
  PhasorPicture& pic = *picture_;
  pic.SetForeground(Qt::black);
  // The captions are drawn before the phasors so that their rectangles already count as taken when
  // the names are placed.
  pic.Captions(CurrentFullScaleText(currentScale, CurrentUnitText(cf)),
               VoltageFullScaleText(voltageScale, VoltageUnitText(vf)));
  const auto drawn = DrawnAngles(a);
  names_.clear();
  for (int c = 0; c < shared::kChannelCount; ++c) {
    const DrawnAngle& d = drawn[static_cast<size_t>(c)];
    DrawPhasor(c <= 3 ? currentScale : voltageScale, d.angle, c, d.offset);
  }
  pic.SetForeground(Qt::black);
  // The names are placed only after every phasor has been drawn, so each label's search avoids all
  // of the wide lines.
  for (const PhasorName& name : names_) pic.Label(name.x, name.y, name.text);
  // Resetting the pen to width 1 keeps the next grid drawn with thin, dashed pens.
  pic.SetPenWidth(1);
  pic.SetForeground(Qt::black);
}

void PhasorTab::DrawPhasor(double fullScale, double angle, int channel, double offset) {
  // A zero full scale would make the length infinite, so the phasor is skipped.
  if (channel < 0 || channel >= shared::kChannelCount || fullScale == 0) return;
  PhasorPicture& pic = *picture_;
  const double a = (angle + offset) / 180.0 * kPi;
  // A magnitude equal to the full scale reaches the outer ring. For example, 150 on a scale of 200
  // gives a length of 750, the third ring.
  const double length = meter_.Readings()[static_cast<size_t>(channel)].ac / fullScale * 1000.0;
  const auto x = static_cast<float>(length * std::cos(a));
  const auto y = static_cast<float>(length * std::sin(a));
  const bool current = channel <= 3;
  const QColor colour = current ? kLightRed : kLightGreen;

  // Both widths are above 1, so these lines are drawn solid and recorded for Label.
  pic.SetPenWidth(current ? 5 : 3);
  pic.Line(0, 0, x, y, colour);
  // The neutral channels get neither arrowhead nor label.
  if (channel != 3 && channel != 7) {
    pic.SetPenWidth(3);
    // The arrowhead is two strokes of 50 units drawn back from the tip, at 20 degrees on either
    // side of the phasor's direction.
    const double spread = 20.0 / 180.0 * kPi;
    pic.Line(x, y, x - 50 * std::cos(a - spread), y - 50 * std::sin(a - spread), colour);
    pic.Line(x, y, x - 50 * std::cos(a + spread), y - 50 * std::sin(a + spread), colour);
    const QString name =
        current ? QStringLiteral("I%1").arg(channel + 1) : QStringLiteral("U%1").arg(channel - 3);
    names_.push_back({x, y, name});
  }

  // The table shows the phase relative to Voltage1, positive when leading.
  for (int col = 1; col < 3; ++col) table_->item(channel + 1, col)->setForeground(Qt::black);
  table_->item(channel + 1, 1)
      ->setText(
          shared::FormatValue(meter_.Readings()[static_cast<size_t>(channel)].ac, scaling_.ValueFormat));
  // The drawn sum is thetaU1 - thetaChannel, so its negation is positive for a channel that leads
  // Voltage1.
  table_->item(channel + 1, 2)->setText(shared::FormatValue(-(angle + offset), QStringLiteral("0.000")));
}

void PhasorTab::Layout(const PageArea& area) {
  const double stripWidth = area.width;
  const double stripHeight = area.height;
  // The frame keeps its design place; the diagram is a square of 0.8 of the
  // frame's height, inset by 0.05 of it; the table column starts one inset
  // to the right of the square.
  const double frameWidth = 0.85 * stripWidth;
  const double frameHeight = 0.7 * stripHeight;
  frame_->resize(Px(frameWidth), Px(frameHeight));
  const double inset = 0.05 * frameHeight;
  const double side = 0.8 * frameHeight;
  picture_->setGeometry(Px(inset), Px(inset), Px(side), Px(side) + picture_->CaptionBand());
  // The picture's size has changed and Clear reallocates the image to it, so the grid is drawn
  // again.
  DrawPhasorGrid();

  const double columnLeft = 2 * inset + side;
  MoveTwips(overview_, columnLeft, inset);
  MoveTwips(table_, columnLeft, inset + 1.5 * kLabel15Height);
  MoveTwips(scaleFrame_, columnLeft, TwipsTop(table_) + kGridHeight + 100);
  for (QWidget* w : {static_cast<QWidget*>(shownStation_), static_cast<QWidget*>(StreamOption(0)),
                     static_cast<QWidget*>(StreamOption(1))}) {
    // These three controls keep their vertical places and move only into the column.
    MoveTwips(w, columnLeft, TwipsTop(w));
  }
  // The run button's right edge lines up with the table's right edge, and its top with the first
  // stream option. The ring, 240 twips wider, is shifted by 120 on each side so that it stays
  // centred on the button.
  const double runLeft = TwipsLeft(table_) + kGridWidth - kRunSide;
  const double runTop = TwipsTop(StreamOption(0));
  MoveTwips(runButton_, runLeft, runTop);
  MoveTwips(ring_, runLeft - (kRingSide - kRunSide) / 2, runTop - (kRingSide - kRunSide) / 2);
  logo_->PlaceInCorner(stripWidth, stripHeight);
}

}  // namespace kelvora::views
