// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The measurement graph of the Waveforms and Recorder tabs: a fixed number of
// numbered plots (1-based), an X axis (axis 1) and a Y axis (axis 2), mouse
// panning and rectangle zooming, and a picture of the whole control. Qt Charts
// draws it; nothing of Qt Charts shows through this interface, so the users
// do not depend on it.
//
// Plots take one-dimensional waves: value i is drawn at x = i. Each plot can
// show a line, sample points, or both. Autoscaling on an axis makes every new
// wave rescale that axis; AutoScaleNow scales once and leaves the flag alone.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <memory>
#include <span>

namespace kelvora::views {

class GraphChartView;

class Graph : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kXAxis = 1;
  static constexpr int kYAxis = 2;
  // What dragging with the left button does: nothing, pan the plot area, or
  // draw a rectangle that becomes the new axis ranges.
  enum class Track { Inert, Pan, ZoomRect };
  // Line and point styles.
  static constexpr int kLineNone = 0;
  static constexpr int kLineSolid = 1;
  static constexpr int kPointNone = 0;
  static constexpr int kPointDots = 15;

  explicit Graph(QWidget* parent = nullptr, int plotCount = 8);
  ~Graph() override;

  int PlotCount() const;

  // --- plots (numbers 1..PlotCount; other numbers are ignored) ---
  // Replaces the plot's wave. Values that are not finite are left out.
  void PlotY(int plot, std::span<const double> y);
  void PlotY(int plot, std::span<const float> y);
  // Replaces the plot's wave by points at given x (rising); for a wave
  // thinned by its user. Points that are not finite are left out.
  void PlotXY(int plot, const QList<QPointF>& points);
  void ClearPlot(int plot);
  // The plot's points as drawn (x, y).
  QList<QPointF> PlotPoints(int plot) const;

  void SetPlotVisible(int plot, bool visible);
  bool PlotVisible(int plot) const;
  // An invalid pointColor uses the line colour for the points too.
  void SetPlotColor(int plot, const QColor& lineColor, const QColor& pointColor = QColor());
  QColor PlotColor(int plot) const;
  QColor PlotPointColor(int plot) const;
  void SetLineStyle(int plot, int style);
  int LineStyle(int plot) const;
  void SetPointStyle(int plot, int style);
  int PointStyle(int plot) const;
  // Line width in pixels (also scales the sample points); 1 at start.
  void SetLineWidth(int plot, int width);
  int LineWidth(int plot) const;
  void SetPlotName(int plot, const QString& name);
  QString PlotName(int plot) const;

  // --- axes (kXAxis, kYAxis; other numbers are ignored) ---
  // Scales the axis once to the data of the visible plots. X fits the sample
  // numbers exactly; Y gets a little headroom so extremes do not sit on the
  // frame. Without data the axis keeps its range.
  void AutoScaleNow(int axis);
  void SetAutoScale(int axis, bool on);
  bool AutoScale(int axis) const;
  double Minimum(int axis) const;
  double Maximum(int axis) const;
  // A range whose maximum is not above its minimum is widened around it.
  void SetMinMax(int axis, double minimum, double maximum);
  void SetAxisCaption(int axis, const QString& caption);
  QString AxisCaption(int axis) const;

  // --- mouse ---
  void SetTrackMode(Track mode);
  Track TrackMode() const { return trackMode_; }

  // --- pictures ---
  // Picture of the whole control as it stands, at its size on screen.
  QPixmap ControlImage() const;
  // Drawn, stretched, behind the plot area; a null image brings back the plain
  // white background.
  void SetBackgroundImage(const QImage& image);
  QImage BackgroundImage() const;
  // Repaints the graph unless it has painted since its last change through
  // this interface: the picture on screen is current either way.
  void Redraw();

 signals:
  // Left-button double click anywhere on the graph.
  void DoubleClicked();
  // Any mouse button pressed or released on the graph; the position is in the
  // graph's own pixels.
  void MouseButtonPressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position);
  void MouseButtonReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class GraphChartView;
  struct PlotParts;
  struct AxisParts;

  PlotParts* FindPlot(int plot);
  const PlotParts* FindPlot(int plot) const;
  AxisParts* FindAxis(int axis);
  const AxisParts* FindAxis(int axis) const;
  void ApplyPlotLook(PlotParts& p);
  static void FeedSeries(PlotParts& p);
  void SetPlotValues(int plot, const QList<QPointF>& points, double yLow, double yHigh);
  bool DataRange(int axis, double& low, double& high) const;
  void ApplyAutoScaleFlags();

  struct Parts;
  std::unique_ptr<Parts> d_;
  Track trackMode_ = Track::Pan;
};

}  // namespace kelvora::views
