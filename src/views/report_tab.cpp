// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/report_tab.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <exception>

#include "shared/styled_line.h"
#include "shared/sv_id_text.h"
#include "views/controls/elided_text.h"
#include "views/controls/logo_picture.h"
#include "views/controls/ring_shape.h"
#include "views/controls/toggle_button.h"
#include "views/controls/twips.h"

namespace kelvora::views {

namespace {

const QString kPlaceholder = QStringLiteral("- - - -");

// The first row of each column as designed; the others follow 300 twips apart.
constexpr double kCaptionLeft = 480;
constexpr double kValueLeft = 3840;
// A caption ends where its value begins.
constexpr double kCaptionWidth = kValueLeft - kCaptionLeft;
constexpr double kValueWidth = 6735;
constexpr double kFirstRowTop = 1320;
constexpr double kRowHeight = 255;
constexpr double kRowPitch = 300;

constexpr double kPageLeft = 240;
constexpr double kPageTop = 1080;
constexpr double kPageWidth = 12375;
constexpr double kPageHeight = 8415;

// The station choice beside the first rows stands right of the widest head
// value, a VLAN-tagged ethertype, and clear of RUN's ring.
constexpr double kStationLeft = 7320;
constexpr double kStationWidth = 10440 - kStationLeft;
// Room kept between a value and a control on its right.
constexpr double kValueGap = 120;

}  // namespace

const std::array<QString, kReportRows>& ReportPageLines() {
  static const std::array<QString, kReportRows> lines{
      QStringLiteral("Verdana|10|fett|Used filter string:"),
      QStringLiteral("Verdana|10|fett|Destination adress:"),
      QStringLiteral("Verdana|10|fett|Source adress:"),
      QStringLiteral("Verdana|10|normal|Ethertype:"),
      QStringLiteral("Verdana|10|fett|AppID:"),
      QStringLiteral("Verdana|10|normal|ASDU:"),
      QStringLiteral("Verdana|10|normal|ASDU 1:"),
      QStringLiteral("Verdana|10|fett|ID:"),
      QStringLiteral("Verdana|10|normal|Sample Count:"),
      QStringLiteral("Verdana|10|fett|Sample Sync:"),
      QStringLiteral("Verdana|10|normal| "),
      QStringLiteral("Verdana|10|normal| "),
      QStringLiteral("Verdana|10|normalunderline|Complete packet:"),
      QStringLiteral("Courier New|10|normal| "),
      QStringLiteral("Courier New|10|normal| "),
      QStringLiteral("Courier New|10|normal| "),
      QStringLiteral("Courier New|10|normal| "),
      QStringLiteral("Courier New|10|normal| "),
      QStringLiteral("Courier New|10|normal| "),
      QStringLiteral("Courier New|10|normal| "),
      QStringLiteral("Courier New|10|normal| "),
      QStringLiteral("Courier New|10|normal| "),
      QStringLiteral("Courier New|10|normal| "),
  };
  return lines;
}

ReportTab::ReportTab(QWidget* parent, const shared::IniSettings& settings, shared::Dialogs& dialogs,
                     capture::CaptureControl& capture, StreamIdBoxes streamIds)
    : QObject(parent), settings_(settings), dialogs_(dialogs), capture_(capture) {
  BuildControls(parent, std::move(streamIds));
}

ReportTab::~ReportTab() = default;

void ReportTab::BuildControls(QWidget* parent, StreamIdBoxes streamIds) {
  pageFrame_ = new QFrame(parent);
  pageFrame_->setObjectName(QStringLiteral("Shape3"));
  pageFrame_->setFrameShape(QFrame::Box);
  pageFrame_->setAttribute(Qt::WA_TransparentForMouseEvents);
  PlaceTwips(pageFrame_, kPageLeft, kPageTop, kPageWidth, kPageHeight);

  for (int i = 0; i < kReportRows; ++i) {
    auto* caption = new QLabel(parent);
    caption->setObjectName(QStringLiteral("Label7(%1)").arg(i));
    caption->setFont(VerdanaFont(9.75));
    caption->setTextFormat(Qt::PlainText);
    PlaceTwips(caption, kCaptionLeft, kFirstRowTop, kCaptionWidth, kRowHeight);
    captions_[static_cast<size_t>(i)] = caption;

    // A value (an svID above all) may be wider than its row: it is elided
    // there and whole in its tooltip and on paper.
    auto* value = new ElidedLabel(parent);
    value->setObjectName(QStringLiteral("Label8(%1)").arg(i));
    value->setFont(VerdanaFont(9.75));
    // A frame's svID is outside text: never read as markup.
    value->setTextFormat(Qt::PlainText);
    PlaceTwips(value, kValueLeft, kFirstRowTop, kValueWidth, kRowHeight);
    values_[static_cast<size_t>(i)] = value;
  }

  shownStation_ = new QLabel(QStringLiteral("Shown Station ID:"), parent);
  shownStation_->setObjectName(QStringLiteral("sevLabel4"));
  shownStation_->setFont(VerdanaFont(9.75, true, false, true));
  PlaceTwips(shownStation_, kStationLeft, 1680, 2055, 255);

  // The pair only says which station the report shows; the analysis reads it.
  // 360 twips high, as far apart as they stand, so that they do not overlap.
  streamOptions_ = new StreamOptionPair(parent, 6, {kStationLeft, 2040, kStationWidth, 360, 360}, capture_,
                                        std::move(streamIds));

  runButton_ = new ToggleButton(parent);
  runButton_->setObjectName(QStringLiteral("Command2"));
  runButton_->SetCaptions(QStringLiteral("RUN"), QStringLiteral("WAIT"));
  runButton_->setFont(VerdanaFont(12, true));
  runButton_->setToolTip(QStringLiteral("'RUN' starts recording samples acc. to time base; 'STOP' stops it"));
  runButton_->SetBackgroundColor(QColor(237, 246, 254));
  PlaceTwips(runButton_, 10680, 1680, 1095, 1095);
  connect(runButton_, &QAbstractButton::clicked, this, &ReportTab::OnRunPressed);

  auto* ring = new RingShape(parent);
  ring->setObjectName(QStringLiteral("Shape12(3)"));
  PlaceTwips(ring, 10560, 1560, 1335, 1335);
  ring->hide();
  ring_ = ring;

  printButton_ = new QPushButton(QStringLiteral("&Print report!"), parent);
  printButton_->setObjectName(QStringLiteral("Command4"));
  printButton_->setFont(VerdanaFont(9.75));
  printButton_->setToolTip(
      QStringLiteral("prints the given report on the choosen standard printer of the programm"));
  PlaceTwips(printButton_, 10320, 8640, 1695, 615);
  connect(printButton_, &QPushButton::clicked, this, &ReportTab::PrintRequested);

  // Last, so that it stands above the page's other controls.
  logo_ = new LogoPicture(parent);
  logo_->setObjectName(QStringLiteral("Picture1(2)"));
}

std::vector<QWidget*> ReportTab::Controls() const {
  std::vector<QWidget*> all{pageFrame_,      shownStation_, StreamOption(0),
                            StreamOption(1), runButton_,    printButton_};
  all.insert(all.end(), captions_.begin(), captions_.end());
  all.insert(all.end(), values_.begin(), values_.end());
  all.push_back(ring_);
  all.push_back(logo_);
  return all;
}

std::array<QString, kReportRows> ReportTab::CaptionTexts() const {
  std::array<QString, kReportRows> texts;
  for (int i = 0; i < kReportRows; ++i)
    texts[static_cast<size_t>(i)] = captions_[static_cast<size_t>(i)]->text();
  return texts;
}

std::array<QString, kReportRows> ReportTab::ValueTexts() const {
  std::array<QString, kReportRows> texts;
  for (int i = 0; i < kReportRows; ++i)
    texts[static_cast<size_t>(i)] = values_[static_cast<size_t>(i)]->text();
  return texts;
}

void ReportTab::InitControls() {
  runButton_->hide();
  runButton_->SetValue(false);
  printButton_->hide();
  printButton_->setEnabled(false);
  for (int i = 0; i < kReportRows; ++i) {
    captions_[static_cast<size_t>(i)]->setText(QString());
    values_[static_cast<size_t>(i)]->setText(QString());
  }
  values_[0]->setText(kPlaceholder);
  logo_->hide();
}

void ReportTab::Leave(const TabChange&) {
  runButton_->hide();
  // A report left waiting reads "RUN" again: the tab change ended its capture.
  runButton_->SetValue(false);
  printButton_->hide();
  streamOptions_->Hide();
  logo_->hide();
}

void ReportTab::SetCaptureRingVisible(bool visible) { ring_->setVisible(visible); }

bool ReportTab::Enter(const TabChange&) {
  runButton_->show();
  printButton_->show();
  streamOptions_->Show();
  BuildReportPage();
  logo_->show();
  return true;
}

void ReportTab::Layout(const PageArea& area) { logo_->PlaceInCorner(area.width, area.height); }

void ReportTab::EnableRun() {
  runButton_->SetValue(false);
  runButton_->setEnabled(true);
  // RUN hid the button; a report that never came must not leave the tab
  // without it until the next tab change.
  runButton_->show();
}

void ReportTab::DisableRun() { runButton_->setEnabled(false); }

void ReportTab::DisablePrinting() {
  printingDisabled_ = true;
  printButton_->setEnabled(false);
}

void ReportTab::BuildReportPage() {
  if (reportLabelsBuilt_) return;
  for (int i = 0; i < kReportRows; ++i) {
    captions_[static_cast<size_t>(i)]->hide();
    values_[static_cast<size_t>(i)]->hide();
  }
  int row = 0;
  for (int i = 0; i < kReportRows; ++i) {
    const QString& line = ReportPageLines()[static_cast<size_t>(i)];
    if (line.endsWith(QLatin1Char('|'))) continue;  // a line without text takes no row
    ++row;
    QLabel* caption = captions_[static_cast<size_t>(i)];
    QLabel* value = values_[static_cast<size_t>(i)];
    const double top = kFirstRowTop + kRowPitch * (row - 1);
    PlaceTwips(caption, kCaptionLeft, top, kCaptionWidth, kRowHeight);
    PlaceTwips(value, kValueLeft, top, kValueWidth, kRowHeight);
    KeepValueClear(value);

    const shared::StyledLine styled = shared::ParseStyledLine(line);
    QFont captionFont = caption->font();
    captionFont.setFamily(styled.font);
    if (styled.size > 0) captionFont.setPointSizeF(styled.size);
    captionFont.setBold(styled.bold);
    captionFont.setUnderline(styled.underline);
    caption->setFont(captionFont);
    caption->setText(styled.text);

    // The value keeps its size and weight: only the face follows the line,
    // so the dump rows are fixed-width at the page's size.
    QFont valueFont = value->font();
    valueFont.setFamily(styled.font);
    if (styled.font.startsWith(QLatin1String("Courier"))) valueFont.setStyleHint(QFont::Monospace);
    value->setFont(valueFont);
    value->setText(line.endsWith(QLatin1Char(' ')) ? QString() : kPlaceholder);
    QCoreApplication::processEvents();
  }
  for (int i = 0; i < kReportRows; ++i) {
    captions_[static_cast<size_t>(i)]->show();
    values_[static_cast<size_t>(i)]->show();
  }
  reportLabelsBuilt_ = true;
}

void ReportTab::KeepValueClear(QLabel* value) const {
  // A row that lies beside the station choice or RUN ends before them.
  QRect row = value->geometry();
  const QWidget* beside[] = {shownStation_, StreamOption(0), StreamOption(1), runButton_, ring_};
  for (const QWidget* control : beside) {
    const QRect place = control->geometry();
    if (place.top() <= row.bottom() && place.bottom() >= row.top() && place.left() < row.right() + 1)
      row.setRight(std::min(row.right(), place.left() - Px(kValueGap) - 1));
  }
  value->setGeometry(row);
}

bool ReportTab::TwoStations() const {
  return !settings_.FilterContentString[0].isEmpty() && !settings_.FilterContentString[1].isEmpty();
}

void ReportTab::OnRunPressed() {
  runButton_->hide();
  // With two stations configured the report is of the one chosen here;
  // with one (or none), of whatever stream sends next.
  capture_.SetReportStreamId(TwoStations() ? shared::SvIdBytes(streamOptions_->SelectedId()) : std::string());
  capture_.Run(capture::CaptureMode::Report, capture::kViewBufferSize);
}

void ReportTab::CaptureReportFrame(std::span<const uint8_t> frame) {
  runButton_->SetValue(false);
  // Taken before the yield: the bytes are the engine's and valid in this
  // call only.
  frame_.Fill(frame);
  QCoreApplication::processEvents();

  Analyse();

  runButton_->show();
  if (!printingDisabled_) printButton_->setEnabled(true);
}

void ReportTab::ReportAnalyse(std::span<const uint8_t> frame) {
  frame_.Fill(frame);
  Analyse();
}

void ReportTab::Analyse() {
  try {
    ReportContext context;
    context.filterString = settings_.Filterstring;
    // The slots as the frame handler matches them: the shown stream first,
    // which after choosing the second ID is the second box's ID.
    context.firstFilterContent = shared::SvIdText(capture_.StreamId(0));
    context.secondFilterContent = shared::SvIdText(capture_.StreamId(1));
    // Only with two stations is a frame another station's than the chosen one.
    context.streamCount = TwoStations() ? 2 : 1;
    context.selectedStationId = shared::SvIdBytes(streamOptions_->SelectedId());

    const FrameReport report = AnalyseFrame(frame_, context);
    ShowReport(report);
  } catch (const std::exception& e) {
    dialogs_.ShowMessage(QStringLiteral("unknown..."),
                         QStringLiteral("unknown error. \r\n") + QString::fromLocal8Bit(e.what()) +
                             QStringLiteral("\r\nthis happens while generating a report-analyse"),
                         shared::MessageIcon::Critical);
    dialogs_.EndProgram();
  }
}

void ReportTab::ShowReport(const FrameReport& report) {
  for (int row = 0; row < kReportHeadRows; ++row) {
    QLabel* value = values_[static_cast<size_t>(row)];
    value->hide();
    value->setText(report.head[static_cast<size_t>(row)]);
  }
  if (report.otherStream) return;

  values_[7]->setText(report.svId);
  for (int row = 0; row < kReportHeadRows; ++row) values_[static_cast<size_t>(row)]->show();
  values_[8]->setText(report.sampleCount);
  if (report.sampleSync) values_[9]->setText(*report.sampleSync);

  // The dump spans the page frame from the caption column on.
  for (int r = 0; r < kDumpRows; ++r) {
    QLabel* value = values_[static_cast<size_t>(kDumpFirstRow + r)];
    const QLabel* caption = captions_[static_cast<size_t>(kDumpFirstRow + r)];
    value->hide();
    value->setGeometry(caption->x(), value->y(), pageFrame_->geometry().right() - caption->x(),
                       value->height());
    value->setText(report.dump[static_cast<size_t>(r)]);
    value->show();
  }
}

}  // namespace kelvora::views
