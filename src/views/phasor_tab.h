// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Phasor tab: the eight channels of stream 1 as phasors in a circle
// diagram relative to Voltage1, a table of magnitude and phase beside it, the
// full-scale boxes with their "automatic" box, the stream options and the
// RUN/STOP toggle of the Phasor capture.
//
// As the other tabs, it owns its widgets but not their parent: every control
// lives in the frame "Frame2" on the page the main window passes in, and
// carries its design name as objectName ("phasordiagram", "Grid1",
// "Combo5(0)", "Check6", "CWButton2", "Shape12(1)", "Option3(4)", ...).
//
// The small logo "Picture1(5)" stands on the page beside the frame.
//
// The capture engine reaches UpdatePhasorDiagram through the window's wiring,
// once per valid complete block of stream 1.

#include <QGroupBox>
#include <QImage>
#include <QObject>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

#include "capture/capture_control.h"
#include "shared/channel_values.h"
#include "shared/ini_settings.h"
#include "shared/sample_data.h"
#include "views/controls/logo_picture.h"
#include "views/phase_angles.h"
#include "views/stream_options.h"
#include "views/tab_page.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QTableWidget;

namespace kelvora::views {

class ToggleButton;

// A picture box that keeps what was drawn on it: drawing goes into an image
// in user coordinates (-1005, -1005) top left to (1005, 1005) bottom right
// of the square that the widget's width makes, and the widget shows the
// image. y grows downward. Below the square the picture keeps a band of one
// text line for the full-scale captions: they are as long as the unit makes
// them (millivolts take eight digits and more), and inside the square they
// would stand on the circle and the degree labels.
class PhasorPicture : public QWidget {
 public:
  explicit PhasorPicture(QWidget* parent);

  // Empties the picture (window colour) at the widget's current size.
  void Clear();
  void SetForeground(const QColor& color) { foreground_ = color; }
  void SetPenWidth(int pixels) { penWidth_ = pixels; }
  void SetDashStyle(Qt::PenStyle style) { dash_ = style; }
  // A line in the given colour (the foreground colour when invalid).
  void Line(double x1, double y1, double x2, double y2, const QColor& color = QColor());
  void Circle(double radius, const QColor& color);
  // Text in the foreground colour with its top left corner at (x, y).
  void Text(double x, double y, const QString& text);
  // A phasor's name at its tip (x, y). A tip beyond the picture brings the
  // name back along its phasor to the picture's edge, and a name that would
  // cover a text already on the picture moves towards the centre (then
  // sideways) until it stands free of texts and phasors, so that every name
  // stays readable.
  void Label(double x, double y, const QString& text);
  // The captions in the band below the diagram, one at its left end (the
  // current's), one at its right (the voltage's). Two that do not fit beside
  // each other are drawn smaller, each in its half.
  void Captions(const QString& left, const QString& right);
  // The band's height in pixels, for the picture's layout.
  int CaptionBand() const;
  // Where the texts drawn since the last Clear stand, in pixels.
  const std::vector<QRectF>& TextPlaces() const { return textPlaces_; }
  // The texts themselves, in the same order.
  const std::vector<QString>& Texts() const { return texts_; }

  const QImage& Image() const { return image_; }
  // The pixel a user coordinate falls on.
  QPointF ToPixel(double x, double y) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPainter* Begin(QPainter& p, const QColor& color) const;

  // Draws `text` at `at`, moved in where it would pass an edge of `bounds`.
  void DrawTextAt(QPointF at, const QString& text, const QFont& font, const QRectF& bounds);
  // The diagram's square, in pixels.
  QRectF Square() const;

  QImage image_;
  std::vector<QRectF> textPlaces_;
  std::vector<QString> texts_;
  // The wide lines (the phasors) drawn since the last Clear, in pixels; a
  // name keeps off them too.
  std::vector<QLineF> wideLines_;
  QColor foreground_;
  int penWidth_ = 1;
  Qt::PenStyle dash_ = Qt::SolidLine;
};

class PhasorTab : public QObject, public TabPage {
  Q_OBJECT

 public:
  PhasorTab(QWidget* parent, shared::MeasurementScaling& scaling, shared::IniSettings& settings,
            capture::CaptureControl& capture, const StreamIdBoxes& streamIds);
  ~PhasorTab() override;

  // TabPage
  // The frame, with everything in it, and the logo beside it.
  std::vector<QWidget*> Controls() const override;
  // Start-up: colours, the table's widths and headers, the full-scale
  // lists (both disabled: the scale starts automatic).
  void InitControls() override;
  void Leave(const TabChange& change) override;
  bool Enter(const TabChange& change) override;
  // Places the frame and its contents for the tab strip's size and draws
  // the empty grid at the diagram's new size.
  void Layout(const PageArea& area) override;
  ToggleButton* RunButton() const override { return runButton_; }  // CWButton2
  void SetCaptureRingVisible(bool visible) override;
  StreamOptionPair* StreamOptions() const override { return streamOptions_; }

  // One block of stream 1: the empty grid, the eight AC values into
  // the AC readings, the seven angles, the full scales and the phasors.
  // The AC and DC of each channel of the last block drawn.
  const shared::ChannelReadings& Readings() const { return meter_.Readings(); }
  void UpdatePhasorDiagram(const capture::StreamBlock& block);
  void DrawPhasorGrid();
  void DrawPhasors(float currentMaximum, float voltageMaximum, const PhaseDifferences& a);

  // The table's column 0 of rows 1..8: the channel names.
  void ApplyChannelNames(const std::array<QString, shared::kChannelCount>& names);

  bool AutoScale() const { return autoScale_; }  // PhasorAutoScale

  QWidget* Frame() const { return frame_; }                                      // Frame2
  PhasorPicture* Picture() const { return picture_; }                            // phasordiagram
  QTableWidget* Table() const { return table_; }                                 // Grid1
  QComboBox* FullScaleBox(int k) const { return fullScale_[k]; }                 // Combo5(k)
  QCheckBox* AutoScaleBox() const { return autoScaleBox_; }                      // Check6
  QWidget* Ring() const { return ring_; }                                        // Shape12(1)
  QWidget* Logo() const { return logo_; }                                        // Picture1(5)
  QRadioButton* StreamOption(int k) const { return streamOptions_->Option(k); }  // Option3(4 + k)

 private:
  void BuildControls(QWidget* parent, const StreamIdBoxes& streamIds);
  void BuildTable();
  void OnRunValueChanged(bool on);
  void OnAutoScaleToggled(bool checked);
  float TypedFullScale(int box, float fallback) const;
  // One phasor with its arrowhead and table row; its name waits in names_
  // for DrawPhasors.
  void DrawPhasor(double fullScale, double angle, int channel, double offset);
  // CurrentFactor and VoltageFactor, 1 where they hold no factor.
  float CurrentFactor() const;
  float VoltageFactor() const;

  shared::MeasurementScaling& scaling_;
  shared::IniSettings& settings_;
  capture::CaptureControl& capture_;

  bool autoScale_ = true;

  QGroupBox* frame_ = nullptr;
  PhasorPicture* picture_ = nullptr;
  QLabel* overview_ = nullptr;
  QTableWidget* table_ = nullptr;
  QGroupBox* scaleFrame_ = nullptr;
  std::array<QLabel*, 2> scaleCaptions_{};
  std::array<QComboBox*, 2> fullScale_{};
  QCheckBox* autoScaleBox_ = nullptr;
  QLabel* shownStation_ = nullptr;
  StreamOptionPair* streamOptions_ = nullptr;
  ToggleButton* runButton_ = nullptr;
  QWidget* ring_ = nullptr;
  LogoPicture* logo_ = nullptr;

  // The AC values the phasors are drawn with.
  shared::ChannelMeter meter_;
  // The last block in the units shown, kept so that a block costs no
  // allocation once sized.
  std::vector<shared::SampleRow> scaled_;
  // While DrawPhasors draws, the names wait until every phasor is drawn, so
  // that no later phasor runs across an earlier name.
  struct PhasorName {
    double x = 0, y = 0;
    QString text;
  };
  std::vector<PhasorName> names_;
};

}  // namespace kelvora::views
