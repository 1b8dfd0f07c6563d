// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/recorder_tab.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "recorder/record_files.h"
#include "recorder/trend_view.h"
#include "shared/number_text.h"
#include "views/controls/fit_text.h"
#include "views/controls/graph.h"
#include "views/controls/toggle_button.h"
#include "views/controls/twips.h"

namespace kelvora::recorder {

namespace {

using views::DesignFont;
using views::PlaceTwips;
using views::VerdanaFont;

// Only the field colour; views::SetBackground also colours the window and
// button roles.
void SetBase(QWidget* w, const QColor& color) {
  // Changing a copy of the widget's palette and setting it back alters only the Base role, so
  // window, button and text colours stay as inherited.
  QPalette p = w->palette();
  p.setColor(QPalette::Base, color);
  w->setPalette(p);
}

// Shared by the text of the silence notice and by the duration counter in its Counting look.
const QColor kLightRed(255, 0, 0);

// A rectangle drawn around a group of controls; it takes no clicks.
QFrame* MakeShape(QWidget* parent, const QString& name, int lineWidth) {
  auto* shape = new QFrame(parent);
  shape->setObjectName(name);
  shape->setFrameShape(QFrame::Box);
  shape->setFrameShadow(QFrame::Plain);
  shape->setLineWidth(lineWidth);
  // The frame covers its whole rectangle, so without this it would catch clicks inside it instead
  // of letting them reach whatever lies there.
  shape->setAttribute(Qt::WA_TransparentForMouseEvents);
  return shape;
}

// One group of three option buttons, numbered in the group by their index;
// `onSelected` runs with the index of the option that becomes selected, by
// the user or by code.
struct OptionDesign {
  // A design rectangle in twips, in the order PlaceTwips takes it, and a caption whose "&" marks
  // the access key.
  int left, top, width, height;
  const char* text;
};

QButtonGroup* MakeOptions(QObject* owner, QWidget* parent, const char* name, const QFont& font,
                          const std::array<OptionDesign, 3>& designs, std::array<QRadioButton*, 3>& options,
                          const std::function<void(int)>& onSelected) {
  auto* group = new QButtonGroup(owner);
  // idToggled fires for the button losing its check as well as for the one gaining it; passing on
  // only the checked one runs `onSelected` once per change, including changes made by setChecked
  // in code.
  QObject::connect(group, &QButtonGroup::idToggled, owner, [onSelected](int id, bool checked) {
    if (checked) onSelected(id);
  });
  for (size_t i = 0; i < designs.size(); ++i) {
    auto* option = new QRadioButton(QString::fromUtf8(designs[i].text), parent);
    // The "%1" in `name` takes the index, so "Option2(%1)" gives "Option2(0)" to "Option2(2)".
    option->setObjectName(QString::fromLatin1(name).arg(i));
    option->setFont(font);
    PlaceTwips(option, designs[i].left, designs[i].top, designs[i].width, designs[i].height);
    // The group id is the array index, so the id that idToggled reports can index `options`
    // directly.
    group->addButton(option, static_cast<int>(i));
    options[i] = option;
  }
  return group;
}

// The duration caption shows a new count at most this often while
// recording.
constexpr int kCaptionPauseMs = 1000;

}  // namespace

// Builds every widget on `parent`, gathers them into controls_ for the tab strip, then registers
// the tab with the runner as its display; the button and label handlers made during the build all
// go through runner_, which the initialiser list has already set.
RecorderTab::RecorderTab(QWidget* parent, shared::IniSettings& settings, shared::Dialogs& dialogs,
                         RecordingRunner& recording, std::function<void()> saveSettings,
                         std::function<QString()> secondStreamId)
    : settings_(settings),
      saveSettings_(std::move(saveSettings)),
      secondStreamId_(std::move(secondStreamId)),
      runner_(&recording) {
  // In the design's order, which stacks later controls above earlier ones.
  BuildRecordingControls(parent);
  BuildTriggerControls(parent);
  BuildResultControls(parent);
  // Below the duration counter, over the trend, which a running recording
  // hides.
  silenceLabel_ = new QLabel(parent);
  silenceLabel_->setObjectName(QStringLiteral("SilenceNotice"));
  silenceLabel_->setFont(VerdanaFont(9.75, true));
  silenceLabel_->setWordWrap(true);
  silenceLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette notice = silenceLabel_->palette();
  notice.setColor(QPalette::WindowText, kLightRed);
  silenceLabel_->setPalette(notice);
  // Starts at 6420 twips, just under the counter (6120 + 255 = 6375), and reaches down into the
  // graph's rectangle, which starts at 6600.
  PlaceTwips(silenceLabel_, 600, 6420, 9375, 1020);
  // The trigger options, pause box and pause caption are children of triggerFrame_ and follow its
  // visibility, so only the frame is listed here.
  controls_ = {frameShape_, triggerFrame_, triggerValuesShape_, runButton_,
               logButton_,  graph_,        silenceLabel_};
  controls_.insert(controls_.end(), recorderLabels_.begin(), recorderLabels_.end());
  controls_.insert(controls_.end(), formatOptions_.begin(), formatOptions_.end());
  controls_.insert(controls_.end(), triggerValueBoxes_.begin(), triggerValueBoxes_.end());
  controls_.insert(controls_.end(), triggerValueCaptions_.begin(), triggerValueCaptions_.end());
  // The tab's small logo stands above everything else of the tab.
  logo_ = new views::LogoPicture(parent);
  logo_->setObjectName(QStringLiteral("Picture1(1)"));
  controls_.push_back(logo_);
  // Draws on graph_, so it can only be made once BuildResultControls has created the graph.
  trend_ = std::make_unique<TrendView>(*graph_, dialogs, this);
  captionPause_ = new QTimer(this);
  captionPause_->setSingleShot(true);
  captionPause_->setInterval(kCaptionPauseMs);
  connect(captionPause_, &QTimer::timeout, this, [this] {
    // With nothing waiting, the timer is left stopped, so the next count shows at once. Otherwise
    // the waiting count shows and another second of pause begins: a count at 0 s shows at once,
    // counts at 0.1 to 0.9 s only replace one another, and the 0.9 s one shows at 1 s.
    if (waitingCaption_.isEmpty()) return;
    durationLabel_->setText(waitingCaption_);
    waitingCaption_.clear();
    captionPause_->start();
  });
  // From here the runner reaches the tab through its RecorderDisplay methods.
  runner_->ShowOn(this);
}

// Detaches the tab from the runner, which outlives it, before the tab's members go away.
RecorderTab::~RecorderTab() { runner_->ShowOn(nullptr); }

// The frame, the captions and file names, RUN/STOP and the format options.
void RecorderTab::BuildRecordingControls(QWidget* parent) {
  // First, so that it lies beneath the controls it frames.
  frameShape_ = MakeShape(parent, QStringLiteral("Shape6"), 1);
  // Twips as the design gives them: 360 and 1080 from the left and top, 9975 wide, 9255 high.
  PlaceTwips(frameShape_, 360, 1080, 9975, 9255);

  struct LabelDesign {
    int left, top, width;
    QFont font;
    const char* text;
  };
  const QFont courier = DesignFont(QStringLiteral("Courier New"), 9.75);
  const std::array<LabelDesign, 5> labels{{
      {600, 1320, 7095, VerdanaFont(9.75, true), "Real-time recording to hard disk"},
      {600, 1680, 8055, courier, "filename"},
      {600, 5880, 4815, VerdanaFont(9.75, false, false, true), "Duration of recording / sample counter:"},
      {600, 6120, 9375, VerdanaFont(9.75), "0 s / 0 samples"},
      {600, 1920, 8175, courier, "filename"},
  }};
  // Index i becomes the design name Label10(i), so the array order must match the design's
  // numbering.
  for (size_t i = 0; i < labels.size(); ++i) {
    // A long data path must not cut the file name off: the text shrinks.
    auto* label = new views::FitLabel(QString::fromUtf8(labels[i].text), parent);
    label->setObjectName(QStringLiteral("Label10(%1)").arg(i));
    label->setFont(labels[i].font);
    PlaceTwips(label, labels[i].left, labels[i].top, labels[i].width, 255);
    // Lets eventFilter see double-clicks on every one of the five labels.
    label->installEventFilter(this);
    recorderLabels_[i] = label;
  }
  // Positions 1 and 4 are the two file names and 3 is the counter; 0 and 2 are fixed captions.
  file1Label_ = recorderLabels_[1];
  durationLabel_ = recorderLabels_[3];
  file2Label_ = recorderLabels_[4];

  runButton_ = new views::ToggleButton(parent);
  runButton_->setObjectName(QStringLiteral("CWButton3"));
  runButton_->setFont(VerdanaFont(12, true));
  runButton_->setToolTip(QStringLiteral("'RUN' starts recording samples acc. to time base; 'STOP' stops it"));
  runButton_->SetBackgroundColor(QColor(237, 246, 240));
  PlaceTwips(runButton_, 8880, 1320, 1095, 1095);
  // Every change of the toggle goes to the runner, which decides whether it starts or ends a
  // recording.
  connect(runButton_, &views::ToggleButton::ValueChanged, this, [this] { runner_->RunValueChanged(); });

  // The option order must match RecordFormats(), because OnFormatOption indexes that list with the
  // option's id.
  formatGroup_ = MakeOptions(
      this, parent, "Option2(%1)", VerdanaFont(9.75),
      {{{600, 2280, 8175, 375, "CSV - text format (&max. 4GBbyte)"},
        {600, 2640, 7575, 375, "file format Microsoft E&xcel\u2122 compatible (limitation to 32767 lines)"},
        {600, 3000, 7575, 375, "COMTRA&DE format (max. 4GByte)"}}},
      formatOptions_, [this](int index) { OnFormatOption(index); });
}

// The trigger options and the trigger values, which are kept but never
// evaluated.
void RecorderTab::BuildTriggerControls(QWidget* parent) {
  triggerFrame_ = new QFrame(parent);
  triggerFrame_->setObjectName(QStringLiteral("Frame4"));
  triggerFrame_->setFrameShape(QFrame::StyledPanel);
  PlaceTwips(triggerFrame_, 600, 3360, 8535, 855);

  // Index 2, "immedi&ate", sits on the top row even though it is last in the group;
  // OnTriggerOption maps ids 0 and 1 to SingleTrigger 0 and 1, and id 2 to -1.
  triggerGroup_ = MakeOptions(this, triggerFrame_, "Option1(%1)", VerdanaFont(8.25),
                              {{{120, 480, 1455, 255, "single trig&ger"},
                                {2160, 480, 1455, 255, "co&nt trigger"},
                                {120, 120, 1455, 255, "immedi&ate"}}},
                              triggerOptions_, [this](int index) { OnTriggerOption(index); });

  pauseBox_ = new QLineEdit(triggerFrame_);
  pauseBox_->setObjectName(QStringLiteral("Text3(8)"));
  pauseBox_->setFont(VerdanaFont(8.25));
  SetBase(pauseBox_, QColor(209, 232, 254));
  // The pause box is enabled only while "co&nt trigger" (id 1) is selected.
  PlaceTwips(pauseBox_, 3960, 465, 1335, 285);
  pauseCaption_ = new QLabel(QStringLiteral("seconds pause after trigger event"), triggerFrame_);
  pauseCaption_->setObjectName(QStringLiteral("Label3(28)"));
  pauseCaption_->setFont(VerdanaFont(8.25));
  PlaceTwips(pauseCaption_, 5400, 510, 3015, 255);

  triggerValuesShape_ = MakeShape(parent, QStringLiteral("Shape9"), 2);
  PlaceTwips(triggerValuesShape_, 600, 4320, 8175, 1335);

  struct BoxDesign {
    int index, left, top;
    QColor base;
  };
  // Array positions 0 to 3 hold Text3(2) to Text3(5): the columns at 2640 and 4440 stand under
  // "current:" and "voltage:", the rows at 4800 and 5160 beside the overflow and before/after
  // captions. ApplySettings fills them in this order.
  const std::array<BoxDesign, 4> boxes{{
      {2, 2640, 4800, QColor(196, 225, 254)},
      {3, 4440, 4800, QColor(196, 225, 254)},
      {4, 2640, 5160, QColor(191, 223, 254)},
      {5, 4440, 5160, QColor(191, 223, 254)},
  }};
  for (size_t i = 0; i < boxes.size(); ++i) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QStringLiteral("Text3(%1)").arg(boxes[i].index));
    box->setFont(VerdanaFont(8.25));
    SetBase(box, boxes[i].base);
    PlaceTwips(box, boxes[i].left, boxes[i].top, 1335, 285);
    triggerValueBoxes_[i] = box;
  }

  const QFont sansUnderline = DesignFont(QStringLiteral("MS Sans Serif"), 8.25, false, false, true);
  struct CaptionDesign {
    int index, left, top, width;
    QFont font;
    const char* text;
    QLineEdit* buddy;
  };
  // Only the first box of each row is a buddy: the overflow caption leads to box 0 and the
  // before/after caption to box 2.
  const std::array<CaptionDesign, 6> captions{{
      {6, 2640, 4440, 1215, sansUnderline, "current:", nullptr},
      {5, 4440, 4440, 1215, sansUnderline, "voltage:", nullptr},
      {22, 840, 4800, 1815, VerdanaFont(8.25), "overflo&w value:", triggerValueBoxes_[0]},
      {9, 6000, 4800, 2655, VerdanaFont(8.25), "sample diff for channel A/B/C", nullptr},
      {24, 840, 5160, 1815, VerdanaFont(8.25), "ti&me before/after", triggerValueBoxes_[2]},
      {23, 6000, 5160, 1695, VerdanaFont(8.25), "seconds", nullptr},
  }};
  for (const CaptionDesign& design : captions) {
    auto* caption = new QLabel(QString::fromUtf8(design.text), parent);
    caption->setObjectName(QStringLiteral("Label3(%1)").arg(design.index));
    caption->setFont(design.font);
    // The access key of a caption leads to the box it names.
    if (design.buddy) caption->setBuddy(design.buddy);
    PlaceTwips(caption, design.left, design.top, design.width, 255);
    triggerValueCaptions_.push_back(caption);
  }
}

// What shows the last recording: its error log and its trend.
void RecorderTab::BuildResultControls(QWidget* parent) {
  logButton_ = new QPushButton(QStringLiteral("Open &log file"), parent);
  logButton_->setObjectName(QStringLiteral("Command9"));
  logButton_->setFont(VerdanaFont(9.75));
  logButton_->setToolTip(QStringLiteral("opens the log 'txt' file in your standard text editor"));
  PlaceTwips(logButton_, 8400, 5880, 1695, 615);
  // The log button shows only after the runner calls ShowLogButton, and OnFormatOption, Leave and
  // HideLastRecording hide it again.
  connect(logButton_, &QPushButton::clicked, this, [this] { runner_->OpenErrorLog(); });

  graph_ = new views::Graph(parent);
  graph_->setObjectName(QStringLiteral("CWGraph2"));
  PlaceTwips(graph_, 600, 6600, 9495, 3495);
}

void RecorderTab::ShowFileName(QLabel* label, const QString& path) {
  // A long data folder pushes the end of the name past the label; the tip
  // shows it whole.
  label->setText(path);
  label->setToolTip(path);
}

// ------------------------------------------------------------------ options

void RecorderTab::OnFormatOption(int index) {
  // Code that checks an option (Enter, and ApplySettings while busy) sets ControlsBusy first;
  // returning here keeps that from rewriting the settings, renaming the placeholder or saving.
  if (runner_->Acquisition().ControlsBusy()) return;
  // The options stand in the order of the formats.
  const auto formats = RecordFormats();
  // An id outside the format list leaves the settings and labels unchanged.
  if (index < 0 || index >= static_cast<int>(formats.size())) return;
  const RecordFormat format = formats[static_cast<size_t>(index)].format;
  settings_.FileFormat = FileFormatText(format);
  // The placeholder name must be set before RecordFilePath reads it back for the label.
  runner_->NamePlaceholder(format);
  ShowFileName(file1Label_, runner_->RecordFilePath());
  // Option 0 is the text format; choosing any other format hides the last recording's trend and
  // log button.
  if (index != 0) HideLastRecording();
  // Saving is optional: an empty callback skips it.
  if (saveSettings_) saveSettings_();
}

// The pause box and its caption are not touched, since they live in triggerFrame_.
void RecorderTab::SetTriggerValuesVisible(bool visible) {
  triggerValuesShape_->setVisible(visible);
  for (QLabel* caption : triggerValueCaptions_) caption->setVisible(visible);
  for (QLineEdit* box : triggerValueBoxes_) box->setVisible(visible);
}

void RecorderTab::OnTriggerOption(int index) {
  // Only the options are kept; no trigger condition is evaluated: a
  // recording always runs from RUN to STOP.
  if (index == 0 || index == 1) {
    SetTriggerValuesVisible(true);
    // Ids 0 and 1 map directly to the stored value; ids outside 0..2 change nothing.
    settings_.SingleTrigger = static_cast<int16_t>(index);
    pauseBox_->setEnabled(index == 1);
  } else if (index == 2) {
    SetTriggerValuesVisible(false);
    pauseBox_->setEnabled(false);
    settings_.SingleTrigger = -1;
  }
}

bool RecorderTab::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    for (QLabel* label : recorderLabels_) {
      // The double-click counts only on the five Label10 labels, though the filter may be
      // installed on other objects too.
      if (watched == label) {
        runner_->OpenTextRecording();
        break;
      }
    }
  }
  // Returns the base result, so the event still reaches the label after the runner has been told.
  return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- start-up

void RecorderTab::InitControls() {
  logButton_->hide();
  runButton_->hide();
  triggerFrame_->hide();
  graph_->hide();
  logo_->hide();
  // Selecting runs the option's handler, which would store -1.
  const int16_t loaded = settings_.SingleTrigger;
  // At start-up no trigger option is checked yet, so this emits a toggle and runs
  // OnTriggerOption(2), which hides the trigger values.
  triggerOptions_[2]->setChecked(true);
  settings_.SingleTrigger = loaded;
}

void RecorderTab::ApplySettings() {
  // The box order follows the layout: current and voltage overflow on the first row, time before
  // and after on the second.
  triggerValueBoxes_[0]->setText(shared::SingleText(settings_.CurrentTriggerWave));
  triggerValueBoxes_[1]->setText(shared::SingleText(settings_.VoltageTriggerWave));
  triggerValueBoxes_[2]->setText(shared::SingleText(settings_.BeforeTriggerWaveTime));
  triggerValueBoxes_[3]->setText(shared::SingleText(settings_.AfterTriggerWaveTime));
  pauseBox_->setText(QString::number(settings_.TriggerPause));

  // Checking a different option here runs OnFormatOption, which saves the settings unless the
  // acquisition marks its controls busy.
  ShowFileFormat();

  // Any SingleTrigger outside -1..1 leaves the option chosen by InitControls, "immedi&ate",
  // checked.
  switch (settings_.SingleTrigger) {
    case -1:
      triggerOptions_[2]->setChecked(true);
      break;
    case 0:
      triggerOptions_[0]->setChecked(true);
      break;
    case 1:
      triggerOptions_[1]->setChecked(true);
      break;
    default:
      break;
  }
}

// -------------------------------------------------------------- tab switch

void RecorderTab::Leave(const views::TabChange&) {
  // TabShown() now reports false to the runner.
  entered_ = false;
  runButton_->hide();
  logButton_->hide();
  graph_->hide();
  // Each entry starts the graph in pan mode, whatever tracking the user chose last time.
  graph_->SetTrackMode(views::Graph::Track::Pan);
  logo_->hide();
}

void RecorderTab::Layout(const views::PageArea& area) { logo_->PlaceInCorner(area.width, area.height); }

bool RecorderTab::Enter(const views::TabChange&) {
  entered_ = true;
  logo_->show();
  runButton_->show();

  // The busy mark makes the toggle's reset and the format option check below skip their handlers'
  // effects, such as saving the settings.
  runner_->Acquisition().SetControlsBusy(true);
  runButton_->SetValue(false);
  for (QRadioButton* option : formatOptions_) option->setEnabled(true);
  ShowFileFormat();
  runner_->Acquisition().SetControlsBusy(false);

  // The tab strip shows every control of the tab; the trigger values follow
  // the trigger option as they did when the tab was left.
  if (triggerOptions_[2]->isChecked()) SetTriggerValuesVisible(false);
  if (triggerOptions_[0]->isChecked() || triggerOptions_[1]->isChecked()) SetTriggerValuesVisible(true);

  // Hidden first and shown again at the end only when a second stream ID is set, so an early
  // return leaves it hidden.
  file2Label_->hide();
  // What the notice told was of the last recording.
  ratesText_.clear();
  silenceText_.clear();
  ShowNotice();
  SetDurationStyle(Qt::black, false);
  durationLabel_->setText(QString::fromLatin1(kDurationAtStart));
  // Cleared before the folder check, so a failed entry leaves no stale name behind.
  runner_->ForgetRecordFileName();

  // Returns before any file name is built, leaving both name labels as they were.
  if (!runner_->DataFolderExists()) return false;

  runner_->NamePlaceholder(RecordFormatOf(settings_.FileFormat));
  ShowFileName(file1Label_, runner_->RecordFilePath());
  ShowFileName(file2Label_, runner_->StreamFilePath(1));
  // With no callback, or an empty ID, only the first file name shows.
  if (secondStreamId_ && !secondStreamId_().isEmpty()) file2Label_->show();
  return true;
}

// ------------------------------------------------------- RecorderDisplay

bool RecorderTab::RunOn() const { return runButton_->Value(); }

void RecorderTab::SwitchRunOff() {
  // The same busy mark as in Enter, so handlers that check ControlsBusy can tell this reset from a
  // user's click.
  runner_->Acquisition().SetControlsBusy(true);
  runButton_->SetValue(false);
  runner_->Acquisition().SetControlsBusy(false);
}

void RecorderTab::SetRunButtonVisible(bool visible) { runButton_->setVisible(visible); }

void RecorderTab::ShowIdle() {
  SwitchRunOff();
  runButton_->setEnabled(true);
  runButton_->show();
  SetFormatsEnabled(true);
}

void RecorderTab::SetFormatsEnabled(bool enabled) {
  for (QRadioButton* option : formatOptions_) option->setEnabled(enabled);
}

// A FileFormat that maps to Other leaves whichever option was checked before.
void RecorderTab::ShowFileFormat() {
  switch (RecordFormatOf(settings_.FileFormat)) {
    case RecordFormat::Txt:
      formatOptions_[0]->setChecked(true);
      break;
    case RecordFormat::Excel:
      formatOptions_[1]->setChecked(true);
      break;
    case RecordFormat::Comtrade:
      formatOptions_[2]->setChecked(true);
      break;
    case RecordFormat::Other:
      break;
  }
}

void RecorderTab::ShowFileNames(const QString& first, const QString& second) {
  ShowFileName(file1Label_, first);
  ShowFileName(file2Label_, second);
}

// Palette and font are both copied, changed and set back, so the label's other roles and font
// attributes stay as they were.
void RecorderTab::SetDurationStyle(const QColor& color, bool bold) {
  QPalette p = durationLabel_->palette();
  p.setColor(QPalette::WindowText, color);
  durationLabel_->setPalette(p);
  QFont f = durationLabel_->font();
  f.setBold(bold);
  durationLabel_->setFont(f);
}

void RecorderTab::SetDurationLook(DurationLook look) {
  switch (look) {
    case DurationLook::Plain:
      SetDurationStyle(Qt::black, false);
      break;
    case DurationLook::Counting:
      SetDurationStyle(kLightRed, true);
      break;
    case DurationLook::Analysing:
      // Only the colour returns to black; the weight stays as the previous look left it, bold
      // after Counting.
      SetDurationStyle(Qt::black, durationLabel_->font().bold());
      break;
  }
}

void RecorderTab::SetRecordDurationCaption(const QString& caption) {
  // The count changes with every block, ten times a second at the real
  // pace; a repaint each time cost more than recording the samples.
  if (captionPause_->isActive()) {
    waitingCaption_ = caption;
    return;
  }
  durationLabel_->setText(caption);
  captionPause_->start();
}

void RecorderTab::SetDurationText(const QString& text) {
  // The recording's own captions (its start, its analysis, its end) show at
  // once, and no count of the recording comes after them.
  captionPause_->stop();
  waitingCaption_.clear();
  durationLabel_->setText(text);
}

void RecorderTab::HideLastRecording() {
  graph_->hide();
  logButton_->hide();
}

void RecorderTab::ShowLogButton() { logButton_->show(); }

void RecorderTab::ShowRecording(const RecordingPlace& place) {
  trend_->OpenRecordedFile(place);
  // The trend takes the place of the notice; the end message has said the
  // rates.
  if (!graph_->isHidden()) ShowStreamRates(QString());
}

void RecorderTab::ShowSilence(const QString& text) {
  silenceText_ = text;
  ShowNotice();
}

void RecorderTab::ShowStreamRates(const QString& text) {
  ratesText_ = text;
  ShowNotice();
}

void RecorderTab::ShowNotice() {
  // Rates first, then silence, skipping empty ones; with both empty the label is cleared.
  QStringList lines;
  for (const QString* text : {&ratesText_, &silenceText_})
    if (!text->isEmpty()) lines << *text;
  silenceLabel_->setText(lines.join(QLatin1Char('\n')));
}

}  // namespace kelvora::recorder
