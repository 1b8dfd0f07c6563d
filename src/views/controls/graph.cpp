// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/controls/graph.h"

#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kelvora::views {

namespace {

// A tick step of 1, 2 or 5 times a power of ten giving about `wanted` steps.
double NiceStep(double span, int wanted) {
  const double raw = span / wanted;
  if (!(raw > 0.0) || !std::isfinite(raw)) return 1.0;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double m = raw / power;
  const double nice = m < 1.5 ? 1.0 : (m < 3.5 ? 2.0 : (m < 7.5 ? 5.0 : 10.0));
  return nice * power;
}

// Keeps the tick labels on round numbers whatever range the user pans or
// zooms to.
void FitTicks(QValueAxis* axis, double minimum, double maximum, int wanted) {
  const double step = NiceStep(maximum - minimum, wanted);
  axis->setTickAnchor(std::floor(minimum / step) * step);
  axis->setTickInterval(step);
}

void FitTicks(QValueAxis* axis, int wanted) { FitTicks(axis, axis->min(), axis->max(), wanted); }

}  // namespace

// The chart view: draws the background picture and turns mouse drags into
// panning or rectangle zooming according to the graph's track mode.
class GraphChartView : public QChartView {
 public:
  GraphChartView(QChart* chart, Graph* graph) : QChartView(chart, graph), graph_(graph) {
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    // A part painted alone stretches the background picture a little
    // differently at its edges than the whole view painted at once; every
    // change paints the whole view, so the screen always shows the same
    // pixels for the same graph.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  }

  void SetBackgroundImage(const QImage& image) {
    background_ = image;
    chart()->setBackgroundVisible(image.isNull());
    viewport()->update();
  }
  const QImage& BackgroundImage() const { return background_; }

  // Whether the view has painted since the graph last changed its content
  // through Graph (Qt schedules the paint of every change by itself).
  bool DrawnSinceChange() const { return drawnSinceChange_; }
  void ContentChanged() { drawnSinceChange_ = false; }

 protected:
  void paintEvent(QPaintEvent* event) override {
    drawnSinceChange_ = true;
    QChartView::paintEvent(event);
  }

  void drawBackground(QPainter* painter, const QRectF& rect) override {
    if (background_.isNull()) {
      QChartView::drawBackground(painter, rect);
      return;
    }
    painter->drawImage(sceneRect(), background_);
  }

  void mousePressEvent(QMouseEvent* e) override {
    emit graph_->MouseButtonPressed(e->button(), e->modifiers(), GraphPos(e));
    if (e->button() != Qt::LeftButton) return;
    const QRectF area = PlotAreaInView();
    if (!area.contains(e->position())) return;
    dragStart_ = e->position();
    if (graph_->TrackMode() == Graph::Track::Pan) {
      panning_ = true;
      startX_ = {XAxis()->min(), XAxis()->max()};
      startY_ = {YAxis()->min(), YAxis()->max()};
      viewport()->setCursor(Qt::ClosedHandCursor);
    } else if (graph_->TrackMode() == Graph::Track::ZoomRect) {
      if (band_ == nullptr) band_ = new QRubberBand(QRubberBand::Rectangle, viewport());
      band_->setGeometry(QRect(dragStart_.toPoint(), QSize()));
      band_->show();
    }
  }

  void mouseMoveEvent(QMouseEvent* e) override {
    if (panning_) {
      const QRectF area = PlotAreaInView();
      if (area.width() <= 0 || area.height() <= 0) return;
      const QPointF delta = e->position() - dragStart_;
      const double dx = delta.x() * (startX_.second - startX_.first) / area.width();
      const double dy = delta.y() * (startY_.second - startY_.first) / area.height();
      XAxis()->setRange(startX_.first - dx, startX_.second - dx);
      YAxis()->setRange(startY_.first + dy, startY_.second + dy);
    } else if (band_ != nullptr && band_->isVisible()) {
      band_->setGeometry(QRect(dragStart_.toPoint(), e->position().toPoint()).normalized());
    }
  }

  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) {
      if (panning_) {
        panning_ = false;
        viewport()->unsetCursor();
      } else if (band_ != nullptr && band_->isVisible()) {
        band_->hide();
        ZoomTo(QRectF(dragStart_, e->position()).normalized());
      }
    }
    emit graph_->MouseButtonReleased(e->button(), e->modifiers(), GraphPos(e));
  }

  void mouseDoubleClickEvent(QMouseEvent* e) override {
    // The second press of a quick pair: a left pair is the double click, any
    // other button simply pressed again and must count as such.
    if (e->button() == Qt::LeftButton)
      emit graph_->DoubleClicked();
    else
      emit graph_->MouseButtonPressed(e->button(), e->modifiers(), GraphPos(e));
  }

 private:
  QValueAxis* XAxis() const { return static_cast<QValueAxis*>(chart()->axes(Qt::Horizontal).first()); }
  QValueAxis* YAxis() const { return static_cast<QValueAxis*>(chart()->axes(Qt::Vertical).first()); }

  QPoint GraphPos(const QMouseEvent* e) const { return viewport()->mapTo(graph_, e->position().toPoint()); }

  QRectF PlotAreaInView() const {
    return mapFromScene(chart()->mapToScene(chart()->plotArea())).boundingRect();
  }

  void ZoomTo(const QRectF& dragged) {
    const QRectF area = PlotAreaInView();
    const QRectF r = dragged.intersected(area);
    // A click or a slip of the hand is not a zoom.
    if (r.width() < 3.0 || r.height() < 3.0) return;
    const double x0 = XAxis()->min(), x1 = XAxis()->max();
    const double y0 = YAxis()->min(), y1 = YAxis()->max();
    auto xAt = [&](double px) { return x0 + (px - area.left()) * (x1 - x0) / area.width(); };
    auto yAt = [&](double py) { return y1 - (py - area.top()) * (y1 - y0) / area.height(); };
    graph_->SetMinMax(Graph::kXAxis, xAt(r.left()), xAt(r.right()));
    graph_->SetMinMax(Graph::kYAxis, yAt(r.bottom()), yAt(r.top()));
  }

  Graph* graph_;
  QImage background_;
  bool drawnSinceChange_ = false;
  QRubberBand* band_ = nullptr;
  bool panning_ = false;
  QPointF dragStart_;
  std::pair<double, double> startX_{0.0, 1.0};
  std::pair<double, double> startY_{0.0, 1.0};
};

static QImage MarkerPicture(const QColor& color, double size) {
  const int side = std::max(1, static_cast<int>(std::ceil(size)));
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawEllipse(QRectF(0, 0, side, side));
  return image;
}

struct Graph::PlotParts {
  QLineSeries* line = nullptr;
  QScatterSeries* points = nullptr;
  QColor lineColor{Qt::black};
  QColor pointColor{Qt::black};
  int lineStyle = kLineSolid;
  int pointStyle = kPointNone;
  int width = 1;
  bool visible = true;
  // The current wave. A series holds it only while it is shown: placing the
  // points of a hidden series (the sample dots behind the lines, 3200 of
  // them for a block of the eight channels) cost as much as drawing them.
  QList<QPointF> values;
  bool lineHolds = false;
  bool pointsHold = false;
  // Extent of the current wave, kept so autoscaling never walks the data.
  qsizetype count = 0;
  double yLow = 0.0;
  double yHigh = 0.0;
};

struct Graph::AxisParts {
  QValueAxis* axis = nullptr;
  bool autoScale = false;
};

struct Graph::Parts {
  QChart* chart = nullptr;
  GraphChartView* view = nullptr;
  std::vector<PlotParts> plots;
  AxisParts x;
  AxisParts y;
};

Graph::Graph(QWidget* parent, int plotCount) : QWidget(parent), d_(std::make_unique<Parts>()) {
  d_->chart = new QChart();
  d_->chart->legend()->hide();
  d_->chart->setMargins(QMargins(4, 4, 4, 4));
  d_->chart->layout()->setContentsMargins(0, 0, 0, 0);
  d_->chart->setBackgroundRoundness(0);
  d_->view = new GraphChartView(d_->chart, this);

  for (AxisParts* a : {&d_->x, &d_->y}) {
    a->axis = new QValueAxis();
    a->axis->setLabelFormat(QStringLiteral("%g"));
    a->axis->setTickType(QValueAxis::TicksDynamic);
    a->axis->setGridLineColor(QColor(200, 200, 200));
    a->axis->setRange(0.0, 10.0);
    QValueAxis* axis = a->axis;
    connect(axis, &QValueAxis::rangeChanged, this,
            [axis, this] { FitTicks(axis, axis == d_->x.axis ? 10 : 6); });
    FitTicks(axis, a == &d_->x ? 10 : 6);
  }
  d_->x.axis->setObjectName(QStringLiteral("XAxis"));
  d_->y.axis->setObjectName(QStringLiteral("YAxis"));
  d_->chart->addAxis(d_->x.axis, Qt::AlignBottom);
  d_->chart->addAxis(d_->y.axis, Qt::AlignLeft);

  d_->plots.resize(static_cast<size_t>(std::max(0, plotCount)));
  for (size_t i = 0; i < d_->plots.size(); ++i) {
    PlotParts& p = d_->plots[i];
    p.line = new QLineSeries();
    p.points = new QScatterSeries();
    p.points->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    const QString name = QStringLiteral("Plot-%1").arg(i + 1);
    p.line->setName(name);
    p.points->setName(name);
    for (QXYSeries* s : {static_cast<QXYSeries*>(p.line), static_cast<QXYSeries*>(p.points)}) {
      d_->chart->addSeries(s);
      s->attachAxis(d_->x.axis);
      s->attachAxis(d_->y.axis);
    }
    ApplyPlotLook(p);
  }
}

Graph::~Graph() = default;

int Graph::PlotCount() const { return static_cast<int>(d_->plots.size()); }

Graph::PlotParts* Graph::FindPlot(int plot) {
  if (plot < 1 || plot > PlotCount()) return nullptr;
  return &d_->plots[static_cast<size_t>(plot - 1)];
}

const Graph::PlotParts* Graph::FindPlot(int plot) const { return const_cast<Graph*>(this)->FindPlot(plot); }

Graph::AxisParts* Graph::FindAxis(int axis) {
  if (axis == kXAxis) return &d_->x;
  if (axis == kYAxis) return &d_->y;
  return nullptr;
}

const Graph::AxisParts* Graph::FindAxis(int axis) const { return const_cast<Graph*>(this)->FindAxis(axis); }

void Graph::ApplyPlotLook(PlotParts& p) {
  d_->view->ContentChanged();
  QPen pen(p.lineColor);
  pen.setWidth(p.width);
  p.line->setPen(pen);
  p.line->setVisible(p.visible && p.lineStyle == kLineSolid);
  p.points->setColor(p.pointColor);
  p.points->setBorderColor(p.pointColor);
  const double markerSize = 3.0 + 2.0 * p.width;
  p.points->setMarkerSize(markerSize);
  // Drawn as one picture per sample by the series itself: a scatter series
  // without it makes a scene item per sample, and a block of a few thousand
  // of those takes seconds to draw.
  p.points->setLightMarker(MarkerPicture(p.pointColor, markerSize));
  p.points->setVisible(p.visible && p.pointStyle != kPointNone);
  FeedSeries(p);
}

// A shown series holds the current wave, a hidden one nothing.
void Graph::FeedSeries(PlotParts& p) {
  const auto feed = [&p](QXYSeries* series, bool& holds) {
    if (series->isVisible() == holds) return;
    if (series->isVisible())
      series->replace(p.values);
    else
      series->clear();
    holds = series->isVisible();
  };
  feed(p.line, p.lineHolds);
  feed(p.points, p.pointsHold);
}

template <typename T>
static void CollectWave(std::span<const T> y, QList<QPointF>& points, double& low, double& high) {
  points.reserve(static_cast<qsizetype>(y.size()));
  low = std::numeric_limits<double>::infinity();
  high = -low;
  for (size_t i = 0; i < y.size(); ++i) {
    const double v = static_cast<double>(y[i]);
    if (!std::isfinite(v)) continue;
    points.append(QPointF(static_cast<double>(i), v));
    low = std::min(low, v);
    high = std::max(high, v);
  }
}

void Graph::PlotY(int plot, std::span<const double> y) {
  QList<QPointF> points;
  double low = 0.0, high = 0.0;
  CollectWave(y, points, low, high);
  SetPlotValues(plot, points, low, high);
}

void Graph::PlotY(int plot, std::span<const float> y) {
  QList<QPointF> points;
  double low = 0.0, high = 0.0;
  CollectWave(y, points, low, high);
  SetPlotValues(plot, points, low, high);
}

void Graph::PlotXY(int plot, const QList<QPointF>& points) {
  QList<QPointF> finite;
  finite.reserve(points.size());
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (const QPointF& p : points) {
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
    finite.append(p);
    low = std::min(low, p.y());
    high = std::max(high, p.y());
  }
  SetPlotValues(plot, finite, low, high);
}

void Graph::SetPlotValues(int plot, const QList<QPointF>& points, double yLow, double yHigh) {
  PlotParts* p = FindPlot(plot);
  if (p == nullptr) return;
  p->values = points;
  d_->view->ContentChanged();
  // Shown series take the new wave; hidden ones are empty and stay so.
  p->lineHolds = false;
  p->pointsHold = false;
  FeedSeries(*p);
  p->count = points.isEmpty() ? 0 : static_cast<qsizetype>(points.back().x()) + 1;
  p->yLow = yLow;
  p->yHigh = yHigh;
  ApplyAutoScaleFlags();
}

void Graph::ClearPlot(int plot) { SetPlotValues(plot, {}, 0.0, 0.0); }

QList<QPointF> Graph::PlotPoints(int plot) const {
  const PlotParts* p = FindPlot(plot);
  return p == nullptr ? QList<QPointF>() : p->values;
}

void Graph::SetPlotVisible(int plot, bool visible) {
  // The Waveforms tab sets every plot's visibility on every block; the look
  // (pen, marker picture) stands since construction and every change of it,
  // and setting it again makes the chart lay the series out anew.
  PlotParts* p = FindPlot(plot);
  if (p == nullptr || p->visible == visible) return;
  p->visible = visible;
  ApplyPlotLook(*p);
}

bool Graph::PlotVisible(int plot) const {
  const PlotParts* p = FindPlot(plot);
  return p != nullptr && p->visible;
}

void Graph::SetPlotColor(int plot, const QColor& lineColor, const QColor& pointColor) {
  if (PlotParts* p = FindPlot(plot)) {
    p->lineColor = lineColor;
    p->pointColor = pointColor.isValid() ? pointColor : lineColor;
    ApplyPlotLook(*p);
  }
}

QColor Graph::PlotColor(int plot) const {
  const PlotParts* p = FindPlot(plot);
  return p == nullptr ? QColor() : p->lineColor;
}

QColor Graph::PlotPointColor(int plot) const {
  const PlotParts* p = FindPlot(plot);
  return p == nullptr ? QColor() : p->pointColor;
}

void Graph::SetLineStyle(int plot, int style) {
  if (PlotParts* p = FindPlot(plot)) {
    p->lineStyle = style;
    ApplyPlotLook(*p);
  }
}

int Graph::LineStyle(int plot) const {
  const PlotParts* p = FindPlot(plot);
  return p == nullptr ? kLineNone : p->lineStyle;
}

void Graph::SetPointStyle(int plot, int style) {
  if (PlotParts* p = FindPlot(plot)) {
    p->pointStyle = style;
    ApplyPlotLook(*p);
  }
}

int Graph::PointStyle(int plot) const {
  const PlotParts* p = FindPlot(plot);
  return p == nullptr ? kPointNone : p->pointStyle;
}

void Graph::SetLineWidth(int plot, int width) {
  if (PlotParts* p = FindPlot(plot)) {
    p->width = std::clamp(width, 1, 20);
    ApplyPlotLook(*p);
  }
}

int Graph::LineWidth(int plot) const {
  const PlotParts* p = FindPlot(plot);
  return p == nullptr ? 0 : p->width;
}

void Graph::SetPlotName(int plot, const QString& name) {
  if (PlotParts* p = FindPlot(plot)) {
    p->line->setName(name);
    p->points->setName(name);
  }
}

QString Graph::PlotName(int plot) const {
  const PlotParts* p = FindPlot(plot);
  return p == nullptr ? QString() : p->line->name();
}

bool Graph::DataRange(int axis, double& low, double& high) const {
  bool any = false;
  low = std::numeric_limits<double>::infinity();
  high = -low;
  for (const PlotParts& p : d_->plots) {
    if (!p.visible || p.count == 0) continue;
    any = true;
    if (axis == kXAxis) {
      low = 0.0;
      high = std::max(high, static_cast<double>(p.count - 1));
    } else {
      low = std::min(low, p.yLow);
      high = std::max(high, p.yHigh);
    }
  }
  return any;
}

void Graph::AutoScaleNow(int axis) {
  double low = 0.0, high = 0.0;
  if (FindAxis(axis) == nullptr || !DataRange(axis, low, high)) return;
  if (axis == kYAxis && high > low) {
    const double headroom = 0.05 * (high - low);
    low -= headroom;
    high += headroom;
  }
  SetMinMax(axis, low, high);
}

void Graph::ApplyAutoScaleFlags() {
  if (d_->x.autoScale) AutoScaleNow(kXAxis);
  if (d_->y.autoScale) AutoScaleNow(kYAxis);
}

void Graph::SetAutoScale(int axis, bool on) {
  if (AxisParts* a = FindAxis(axis)) {
    a->autoScale = on;
    if (on) AutoScaleNow(axis);
  }
}

bool Graph::AutoScale(int axis) const {
  const AxisParts* a = FindAxis(axis);
  return a != nullptr && a->autoScale;
}

double Graph::Minimum(int axis) const {
  const AxisParts* a = FindAxis(axis);
  return a == nullptr ? 0.0 : a->axis->min();
}

double Graph::Maximum(int axis) const {
  const AxisParts* a = FindAxis(axis);
  return a == nullptr ? 0.0 : a->axis->max();
}

void Graph::SetMinMax(int axis, double minimum, double maximum) {
  AxisParts* a = FindAxis(axis);
  if (a == nullptr || !std::isfinite(minimum) || !std::isfinite(maximum)) return;
  if (!(maximum > minimum)) {
    // One value (a flat line, a single block): centre it in a small range.
    const double centre = (minimum + maximum) / 2.0;
    const double half = centre == 0.0 ? 0.5 : std::fabs(centre) * 0.05;
    minimum = centre - half;
    maximum = centre + half;
  }
  // The ticks fit the new range before the axis takes it: with the old
  // interval a range a hundred times wider would first lay out a hundred
  // times the grid lines and labels, which takes seconds.
  FitTicks(a->axis, minimum, maximum, a == &d_->x ? 10 : 6);
  a->axis->setRange(minimum, maximum);
  d_->view->ContentChanged();
}

void Graph::SetAxisCaption(int axis, const QString& caption) {
  if (AxisParts* a = FindAxis(axis)) {
    a->axis->setTitleText(caption);
    d_->view->ContentChanged();
  }
}

QString Graph::AxisCaption(int axis) const {
  const AxisParts* a = FindAxis(axis);
  return a == nullptr ? QString() : a->axis->titleText();
}

void Graph::SetTrackMode(Track mode) { trackMode_ = mode; }

QPixmap Graph::ControlImage() const {
  d_->view->setGeometry(rect());
  return const_cast<Graph*>(this)->grab();
}

void Graph::SetBackgroundImage(const QImage& image) {
  d_->view->SetBackgroundImage(image);
  d_->view->ContentChanged();
}

QImage Graph::BackgroundImage() const { return d_->view->BackgroundImage(); }

void Graph::Redraw() {
  // The Waveforms tab redraws after every block, right after a yield in
  // which the view has usually painted the new wave already: painting the
  // whole graph a second time would show the same pixels and cost as much
  // as the first paint.
  if (d_->view->DrawnSinceChange()) return;
  d_->view->viewport()->update();
  update();
}

void Graph::resizeEvent(QResizeEvent*) { d_->view->setGeometry(rect()); }

}  // namespace kelvora::views
