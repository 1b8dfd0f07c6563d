// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/waveforms_tab.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDate>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <exception>

#include "shared/analysis.h"
#include "shared/channel_values.h"
#include "shared/sv_id_text.h"
#include "views/controls/fit_text.h"
#include "views/controls/graph.h"
#include "views/controls/logo_picture.h"
#include "views/controls/ring_shape.h"
#include "views/controls/toggle_button.h"
#include "views/controls/twips.h"
#include "views/view_run.h"
#include "views/waveform_print.h"

namespace kelvora::views {

namespace {

constexpr std::array<QRgb, shared::kChannelCount> kPlotColors{
    qRgb(0, 0, 0),   qRgb(255, 0, 0),   qRgb(0, 0, 255),   qRgb(96, 96, 96),
    qRgb(0, 255, 0), qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(128, 128, 128)};
// CurrentN's dark grey line would hide its own points; they are light grey.
constexpr int kLightPointsChannel = 3;
constexpr QRgb kLightPoints = qRgb(192, 192, 192);

// The plots' line width in both drawing modes: a plain pixel line is hard to
// follow on the gradient, and sample points of width 2 stay visible.
constexpr int kPlotLineWidth = 2;

const QColor kPanelColor(248, 251, 254);
const QColor kPrintColor(0, 192, 0);
const QString kXAxisCaption = QStringLiteral("sample number in the block");

constexpr int kPanMode = 0;
constexpr int kZoomMode = 1;
constexpr int kAutoScaleMode = 2;

}  // namespace

QColor WaveformPlotColor(int channel) {
  if (channel < 0 || channel >= shared::kChannelCount) return {};
  return QColor(kPlotColors[static_cast<size_t>(channel)]);
}

QColor WaveformPointColor(int channel) {
  return channel == kLightPointsChannel ? QColor(kLightPoints) : WaveformPlotColor(channel);
}

QImage WaveformBackground() {
  QImage image(1000, 768, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, image.height());
  g.setColorAt(0, Qt::white);
  g.setColorAt(1, QColor(52, 153, 254));
  p.fillRect(image.rect(), g);
  return image;
}

WaveformsTab::WaveformsTab(QWidget* page, shared::MeasurementScaling& scaling, shared::IniSettings& settings,
                           capture::CaptureControl& capture, shared::Dialogs& dialogs,
                           StreamIdBoxes streamIds, Hooks hooks)
    : scaling_(scaling), settings_(settings), capture_(capture), dialogs_(dialogs), hooks_(std::move(hooks)) {
  BuildControls(page, std::move(streamIds));
}

WaveformsTab::~WaveformsTab() = default;

void WaveformsTab::BuildControls(QWidget* page, StreamIdBoxes streamIds) {
  graph_ = new Graph(page, shared::kChannelCount);
  graph_->setObjectName(QStringLiteral("CWGraph1"));
  graph_->setToolTip(
      QStringLiteral("click and hold to pan graph, double click of mouse button will give an auto scale and "
                     "right click shows samples"));
  for (int i = 0; i < shared::kChannelCount; ++i) {
    graph_->SetPlotName(i + 1, QStringLiteral("Plot-%1").arg(i + 1));
    graph_->SetPlotColor(i + 1, WaveformPlotColor(i), WaveformPointColor(i));
    graph_->SetLineWidth(i + 1, kPlotLineWidth);
  }
  // The axes are named "XAxis" and "YAxis" inside the graph; shown is what
  // the x axis counts. The y axis has no one unit: currents and voltages
  // share it, each in the unit its channel caption names.
  graph_->SetAxisCaption(Graph::kXAxis, kXAxisCaption);
  PlaceTwips(graph_, 0, 800, 11000, 8000);
  connect(graph_, &Graph::DoubleClicked, this, &WaveformsTab::OnGraphDoubleClicked);
  connect(graph_, &Graph::MouseButtonPressed, this,
          [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) { OnGraphPressed(button); });
  connect(graph_, &Graph::MouseButtonReleased, this,
          [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { OnGraphReleased(); });

  panel_ = new QFrame(page);
  panel_->setObjectName(QStringLiteral("Frame1"));
  panel_->setFrameShape(QFrame::Box);
  SetBackground(panel_, kPanelColor);
  panel_->setAutoFillBackground(true);
  PlaceTwips(panel_, 11300, 800, kPanelWidthTwips, 8000);

  runButton_ = new ToggleButton(panel_);
  runButton_->setObjectName(QStringLiteral("CWButton1"));
  runButton_->setFont(VerdanaFont(12, true));
  runButton_->setToolTip(
      QStringLiteral("'RUN' starts recording samples acc. to time base; 'STOP' freeze actual view"));
  runButton_->SetBackgroundColor(kPanelColor);
  PlaceTwips(runButton_, 360, 360, 1095, 1095);
  connect(runButton_, &ToggleButton::ValueChanged, this, &WaveformsTab::OnRunValueChanged);

  auto* ring = new RingShape(panel_);
  ring->setObjectName(QStringLiteral("Shape12(2)"));
  PlaceTwips(ring, 240, 240, 1335, 1335);
  ring->hide();
  ring->lower();
  ring_ = ring;

  printButton_ = new QPushButton(QStringLiteral("Print"), panel_);
  printButton_->setObjectName(QStringLiteral("Command1"));
  printButton_->setFont(VerdanaFont(9.75, true));
  printButton_->setToolTip(QStringLiteral(
      "prints the graphs on the standard printer or copies it to the clipboard (right click)"));
  SetBackground(printButton_, kPrintColor);
  printButton_->setAutoFillBackground(true);
  PlaceTwips(printButton_, 1920, 660, 1335, 495);
  printButton_->installEventFilter(this);
  connect(printButton_, &QPushButton::clicked, this, [this] {
    if (hooks_.print) hooks_.print();
  });

  for (int i = 0; i < shared::kChannelCount; ++i) {
    // The caption is the channel's name, up to 21 characters of the user's.
    auto* box = new FitCheckBox(panel_);
    box->setObjectName(QStringLiteral("Check2(%1)").arg(i));
    box->setFont(VerdanaFont(9.75, true));
    PlaceTwips(box, 360, 1800 + 330 * i, 3015, 300);
    channelBoxes_[static_cast<size_t>(i)] = box;
    connect(box, &QCheckBox::toggled, this, [this, i](bool checked) { OnChannelBoxToggled(i, checked); });
  }

  modesCaption_ = new QLabel(QStringLiteral("Graph Modes:"), panel_);
  modesCaption_->setObjectName(QStringLiteral("sevLabel1"));
  modesCaption_->setFont(VerdanaFont(9.75, true, false, true));
  PlaceTwips(modesCaption_, 360, 4560, 3015, 255);
  modeGroup_ = new QButtonGroup(this);
  const std::array<QString, 3> modeCaptions{QStringLiteral("Pan with mouse"),
                                            QStringLiteral("Zoom with mouse"), QStringLiteral("autoscaling")};
  for (int k = 0; k < 3; ++k) {
    auto* option = new QRadioButton(modeCaptions[static_cast<size_t>(k)], panel_);
    option->setObjectName(QStringLiteral("sevOption1(%1)").arg(k));
    option->setFont(VerdanaFont(9.75));
    PlaceTwips(option, 360, 4860 + 330 * k, 3015, 300);
    modeGroup_->addButton(option, k);
    modeOptions_[static_cast<size_t>(k)] = option;
  }
  // A click on the option already selected re-runs its handling, as a
  // click does for the user; the group only reports changes.
  connect(modeGroup_, &QButtonGroup::idClicked, this, [this](int id) {
    if (modeOptions_[static_cast<size_t>(id)]->isChecked()) OnModeSelected(id);
  });
  connect(modeGroup_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (checked) OnModeSelected(id);
  });

  stationCaption_ = new QLabel(QStringLiteral("Shown Station ID:"), panel_);
  stationCaption_->setObjectName(QStringLiteral("sevLabel2"));
  stationCaption_->setFont(VerdanaFont(9.75, true, false, true));
  PlaceTwips(stationCaption_, 360, 6000, 3015, 255);
  streamOptions_ =
      new StreamOptionPair(panel_, 2, {360, 6300, 3135, 300, 330}, capture_, std::move(streamIds));

  // The logo stands in the panel, under its controls.
  logo_ = new LogoPicture(panel_);
  logo_->setObjectName(QStringLiteral("Picture1(0)"));
}

std::vector<QWidget*> WaveformsTab::Controls() const { return {graph_, panel_}; }

void WaveformsTab::InitControls() {
  graph_->hide();
  panel_->hide();
  runButton_->SetValue(false);
  runButton_->SetBackgroundColor(kPanelColor);
  for (int i = 0; i < shared::kChannelCount; ++i) {
    graph_->SetPlotVisible(i + 1, false);
    QCheckBox* box = channelBoxes_[static_cast<size_t>(i)];
    box->setChecked(settings_.SensorEnabled[static_cast<size_t>(i)] == 1);
    QPalette pal = box->palette();
    pal.setColor(QPalette::WindowText, WaveformPlotColor(i));
    pal.setColor(QPalette::ButtonText, WaveformPlotColor(i));
    box->setPalette(pal);
  }
  graph_->SetBackgroundImage(WaveformBackground());
  ring_->hide();
  logo_->hide();
  boxesSet_ = true;
}

void WaveformsTab::Leave(const TabChange& change) {
  if (!change.RunStartedMeanwhile()) runButton_->SetValue(false);
  graph_->hide();
  panel_->hide();
  streamOptions_->Hide();
  logo_->hide();
}

void WaveformsTab::SetCaptureRingVisible(bool visible) { ring_->setVisible(visible); }

bool WaveformsTab::Enter(const TabChange&) {
  graph_->show();
  panel_->show();
  logo_->show();
  streamOptions_->Show();
  return true;
}

void WaveformsTab::Layout(const PageArea& area) {
  // The graph fills the tab up to the side panel, 300 twips from the right
  // edge; both are equally high, above the status bar.
  const double panelWidth = Twips(panel_->width());
  const double top = 800;
  const double graphHeight = std::max(0.0, area.height - 800 - 600 - area.statusBarHeight);
  panel_->move(Px(area.width - panelWidth - 300), Px(top));
  graph_->setGeometry(0, Px(top), std::max(0, Px(area.width - panelWidth - 300)), Px(graphHeight));
  panel_->resize(panel_->width(), graph_->height());
  MoveTwips(logo_, panelWidth / 2 - Twips(logo_->width()) / 2,
            Twips(panel_->height()) - Twips(logo_->height()) - 200);
}

void WaveformsTab::SelectPanMode() { modeOptions_[kPanMode]->setChecked(true); }

void WaveformsTab::DisablePrinting() {
  printingDisabled_ = true;
  printButton_->setEnabled(false);
}

void WaveformsTab::EnablePrintButton() { printButton_->setEnabled(!printingDisabled_); }

void WaveformsTab::ShowWaveforms(const capture::StreamBlock& block, capture::ScaleMode mode) {
  // The block is in A and kV; the plots in the units chosen on the Setup tab.
  const shared::UnitFactors units = shared::ChosenUnits(scaling_);
  for (int i = 0; i < shared::kChannelCount; ++i) {
    const bool shown = channelBoxes_[static_cast<size_t>(i)]->isChecked();
    graph_->SetPlotVisible(i + 1, shown);
    // A hidden plot is emptied: its column is not worth taking.
    column_.clear();
    if (shown) {
      shared::ColumnSlice(block.rows, i, column_);
      const double factor = units.For(i);
      for (double& v : column_) v *= factor;
    }
    graph_->PlotY(i + 1, column_);
  }
  if (mode == capture::ScaleMode::Auto) {
    graph_->AutoScaleNow(Graph::kXAxis);
    graph_->AutoScaleNow(Graph::kYAxis);
  }
  QCoreApplication::processEvents();
  graph_->Redraw();
}

void WaveformsTab::PrintWaveforms(QPrinter& printer) {
  bool anyShown = false;
  for (int plot = 1; plot <= shared::kChannelCount; ++plot) anyShown = anyShown || graph_->PlotVisible(plot);
  if (!anyShown) {
    dialogs_.ShowMessage(QStringLiteral("Information"),
                         QStringLiteral("Nothing to print (no waveform selected or still nothing aquired)."),
                         shared::MessageIcon::Information);
    return;
  }
  // The screen's gradient would print as a dark block; the picture is
  // taken on white and the gradient put back whatever happens.
  struct RestoreBackground {
    Graph* graph;
    ~RestoreBackground() { graph->SetBackgroundImage(WaveformBackground()); }
  } restore{graph_};
  QImage white(300, 300, QImage::Format_RGB32);
  white.fill(Qt::white);
  graph_->SetBackgroundImage(white);

  WaveformPage page;
  page.graph = graph_->ControlImage().toImage();
  page.shownSamples = graph_->Maximum(Graph::kXAxis) - graph_->Minimum(Graph::kXAxis);
  page.filterString = settings_.Filterstring;
  page.streamId = shared::SvIdText(capture_.StreamId(shared::kShownStream));
  page.productLine = hooks_.productLine;
  page.date = QDate::currentDate();
  for (int i = 0; i < shared::kChannelCount; ++i) {
    const auto k = static_cast<size_t>(i);
    page.channelNames[k] = channelBoxes_[k]->text();
    page.channelShown[k] = channelBoxes_[k]->isChecked();
    page.channelColors[k] = graph_->PlotColor(i + 1);
  }
  if (hooks_.logo) page.logo = hooks_.logo();
  try {
    // A printer that cannot start ends the print-out without a message.
    (void)DrawWaveformPage(printer, page);
  } catch (const std::exception&) {
  }
}

void WaveformsTab::OnRunValueChanged(bool on) {
  QCoreApplication::processEvents();
  // Unlike Values and Phasor, a change is acted on whatever the enabled
  // state: the watchdog and a tab switch switch the button off while it is
  // held disabled, and the panel must come back to idle then.
  if (!RunStillStands(*runButton_, on)) return;
  if (on) {
    // A block size of 0 would never complete a block.
    if (RefuseRunWithoutBlock(*runButton_, capture_)) return;
    runButton_->setEnabled(false);
    printButton_->setEnabled(false);
    capture_.ResetBlockCounts();
    capture_.Run(capture::CaptureMode::Scope, capture::kViewBufferSize);
  } else {
    capture_.LeaveMode(capture::CaptureMode::Scope);
    // A stop that fails leaves CaptureRunning set, which the exit deals with.
    (void)capture_.StopCapture();
    runButton_->setEnabled(true);
    EnablePrintButton();
  }
}

void WaveformsTab::SetChannelCaption(int channel, const QString& caption) {
  if (channel >= 0 && channel < shared::kChannelCount)
    channelBoxes_[static_cast<size_t>(channel)]->setText(caption);
}

void WaveformsTab::OnChannelBoxToggled(int channel, bool checked) {
  // While the start-up gives the boxes their stored states there is nothing
  // to draw yet. Afterwards every click redraws at once: the number format
  // has no part in the plots, and it stays empty when no pattern is chosen.
  if (boxesSet_) ShowWaveforms(capture_.CurrentBlock(shared::kShownStream), capture::ScaleMode::Auto);
  settings_.SensorEnabled[static_cast<size_t>(channel)] = checked ? 1 : 0;
  if (hooks_.saveSettings) hooks_.saveSettings();
}

void WaveformsTab::OnModeSelected(int index) {
  graph_->SetAutoScale(Graph::kXAxis, false);
  graph_->SetAutoScale(Graph::kYAxis, false);
  switch (index) {
    case kPanMode:
      graph_->SetTrackMode(Graph::Track::Pan);
      break;
    case kZoomMode:
      graph_->SetTrackMode(Graph::Track::ZoomRect);
      break;
    case kAutoScaleMode:
      graph_->SetAutoScale(Graph::kXAxis, true);
      graph_->SetAutoScale(Graph::kYAxis, true);
      graph_->AutoScaleNow(Graph::kXAxis);
      graph_->AutoScaleNow(Graph::kYAxis);
      break;
    default:
      break;
  }
}

void WaveformsTab::OnGraphDoubleClicked() {
  graph_->AutoScaleNow(Graph::kXAxis);
  graph_->AutoScaleNow(Graph::kYAxis);
}

void WaveformsTab::OnGraphPressed(Qt::MouseButton button) {
  if (button != Qt::RightButton) return;
  showSamplePoints_ = !showSamplePoints_;
  for (int plot = 1; plot <= shared::kChannelCount; ++plot) {
    graph_->SetLineStyle(plot, showSamplePoints_ ? Graph::kLineNone : Graph::kLineSolid);
    graph_->SetPointStyle(plot, showSamplePoints_ ? Graph::kPointDots : Graph::kPointNone);
    graph_->SetLineWidth(plot, kPlotLineWidth);
  }
}

void WaveformsTab::OnGraphReleased() {
  // A zoom is one drag: the mouse pans again afterwards.
  if (modeOptions_[kZoomMode]->isChecked()) modeOptions_[kPanMode]->setChecked(true);
}

void WaveformsTab::CopyGraphToClipboard() {
  const QPixmap picture = graph_->ControlImage();
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setPixmap(picture);
  dialogs_.ShowMessage(QStringLiteral("Success"),
                       QStringLiteral("Actual graph is now copied to the clipboard."),
                       shared::MessageIcon::Information);
}

bool WaveformsTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == printButton_ && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    // A disabled button gets no presses, so nothing is copied during a run.
    if (printButton_->isEnabled()) CopyGraphToClipboard();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kelvora::views
