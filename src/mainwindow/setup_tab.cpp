// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/setup_tab.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QSignalBlocker>

#include "mainwindow/decorations.h"
#include "mainwindow/printers.h"
#include "mainwindow/twips.h"
#include "shared/number_text.h"
#include "shared/program_identity.h"
#include "shared/sample_rate.h"
#include "shared/sv_id_text.h"
#include "views/controls/logo_picture.h"

namespace kelvora::mainwindow {

namespace {

// Design indices of the text boxes with their own handling.
constexpr int kPacketFilterBox = 0;
constexpr int kFrequencyBox = 1;
constexpr int kSamplingsBox = 2;
constexpr int kDataPathBox = 3;
constexpr int kFirstNameBox = 4;
constexpr int kLastNameBox = 11;
constexpr int kStream1Box = 12;
constexpr int kIntervalBox = 13;
constexpr int kStream2Box = 14;

constexpr int kChannelNameLength = 21;

int StreamBoxIndex(int box) { return box == 0 ? kStream1Box : kStream2Box; }

const QColor kShapeColor(0, 70, 160);

// The ranges of the number boxes, as their refusals say them.
QString SamplingsRangeText() { return QStringLiteral("whole number, 1 to %1").arg(kMaxSamplesPerBlock); }
QString FrequencyRangeText() {
  const auto lowest = static_cast<float>(shared::kMinSamplesPerSecond / shared::kSamplesPerPeriod);
  const auto highest = static_cast<float>(shared::kMaxSamplesPerSecond / shared::kSamplesPerPeriod);
  return QStringLiteral("%1 to %2 Hz").arg(shared::SingleText(lowest), shared::SingleText(highest));
}
QString IntervalRangeText() {
  return QStringLiteral("%1 to %2 ms").arg(shared::kMinInternalDelay).arg(shared::kMaxInternalDelay);
}

const QColor kRefusalColor(192, 0, 0);

// Appends entries without selecting any, as a freshly filled list of the
// design: the selection that follows is then a real change and runs the
// list's handler, even for the first entry.
void AppendUnselected(QComboBox& combo, const QStringList& entries) {
  const QSignalBlocker quiet(&combo);
  const int selected = combo.currentIndex();
  combo.addItems(entries);
  combo.setCurrentIndex(selected);
}

}  // namespace

void FillValueFormats(QComboBox& combo3, shared::IniSettings& settings) {
  AppendUnselected(combo3, shared::ValuePatterns());
  if (settings.UnitResolution < -1) settings.UnitResolution = 0;
  while (settings.UnitResolution >= combo3.count()) --settings.UnitResolution;
  combo3.setCurrentIndex(settings.UnitResolution);
}

void FillUnitLists(QComboBox& currentUnits, QComboBox& voltageUnits, const shared::IniSettings& settings) {
  AppendUnselected(currentUnits, {QStringLiteral("A"), QStringLiteral("mA")});
  const int current = settings.UnitCurrent;
  currentUnits.setCurrentIndex(current >= 0 && current < currentUnits.count() ? current : 0);
  AppendUnselected(voltageUnits, {QStringLiteral("kV"), QStringLiteral("V"), QStringLiteral("mV")});
  const int voltage = settings.UnitVoltage;
  voltageUnits.setCurrentIndex(voltage >= 0 && voltage < voltageUnits.count() ? voltage : 0);
}

void DeriveUnitFactors(int unitCurrent, int unitVoltage, shared::MeasurementScaling& scaling) {
  if (unitCurrent == 0) scaling.CurrentFactor = 1.0f;
  if (unitCurrent == 1) scaling.CurrentFactor = 1000.0f;
  if (unitVoltage == 0) scaling.VoltageFactor = 1.0f;
  if (unitVoltage == 1) scaling.VoltageFactor = 1000.0f;
  if (unitVoltage == 2) scaling.VoltageFactor = 1000000.0f;
}

bool FolderExists(const QString& path) {
  if (path.isEmpty()) return false;
  QString folder = QDir::fromNativeSeparators(path);
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return QFileInfo(folder).isDir();
}

int32_t SamplesPerBlockFromText(const QString& text) {
  const auto samples = shared::ReadSamplesPerBlock(text);
  if (!samples || *samples < 1 || *samples > kMaxSamplesPerBlock) return 0;
  return *samples;
}

SetupTab::SetupTab(QWidget* surface, shared::IniSettings& settings, capture::AcquisitionCommands& acquisition,
                   shared::MeasurementScaling& scaling, shared::Dialogs& dialogs, PrinterSource& printers,
                   SetupHost& host)
    : QObject(surface),
      settings_(settings),
      acquisition_(acquisition),
      scaling_(scaling),
      dialogs_(dialogs),
      printers_(printers),
      host_(host),
      currentPrinter_(printers.DefaultPrinterName()) {
  BuildControls(surface);

  for (int i = 0; i < static_cast<int>(textBoxes_.size()); ++i) {
    // Qt tells a user's edit (textEdited) just before the change that every
    // write of the text gives (textChanged).
    connect(textBoxes_[static_cast<size_t>(i)], &QLineEdit::textEdited, this,
            [this, i] { userEdit_[static_cast<size_t>(i)] = true; });
    connect(textBoxes_[static_cast<size_t>(i)], &QLineEdit::textChanged, this,
            [this, i](const QString& text) { TextChanged(i, text); });
    connect(textBoxes_[static_cast<size_t>(i)], &QLineEdit::editingFinished, this,
            [this, i] { EditingFinished(i); });
  }
  connect(adapterList_, &QComboBox::currentIndexChanged, this, &SetupTab::AdapterClicked);
  connect(printerList_, &QComboBox::currentIndexChanged, this, &SetupTab::PrinterClicked);
  connect(valueFormatList_, &QComboBox::currentIndexChanged, this, &SetupTab::ValueFormatClicked);
  for (int i = 0; i < 2; ++i) {
    connect(unitLists_[static_cast<size_t>(i)], &QComboBox::currentIndexChanged, this,
            [this, i](int position) { UnitClicked(i, position); });
  }
  connect(dcOffsetBox_, &QCheckBox::toggled, this, &SetupTab::DcOffsetClicked);
  connect(browseButton_, &QPushButton::clicked, this, &SetupTab::BrowseClicked);
  connect(findStreamsButton_, &QPushButton::clicked, this, &SetupTab::FindStreamsClicked);
  textBoxes_[kStream1Box]->installEventFilter(this);
  textBoxes_[kStream2Box]->installEventFilter(this);
}

QLabel* SetupTab::AddLabel(QWidget* parent, int index, const QString& caption, double left, double top,
                           double width, double height) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QStringLiteral("Label2(%1)").arg(index));
  label->setFont(VerdanaFont(8.25));
  PlaceTwips(label, left, top, width, height);
  labels_[index] = label;
  controls_.append(label);
  return label;
}

QLineEdit* SetupTab::AddTextBox(QWidget* parent, int index, double left, double top, double width,
                                double height) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(QStringLiteral("Text1(%1)").arg(index));
  box->setFont(VerdanaFont(8.25));
  PlaceTwips(box, left, top, width, height);
  textBoxes_[static_cast<size_t>(index)] = box;
  controls_.append(box);
  return box;
}

QLabel* SetupTab::AddRefusalNote(QWidget* parent, int index, double left, double top, double width) {
  // Two lines: what was refused, and the range. Empty, it shows nothing, so
  // it stands with the tab's controls whether or not it has anything to say.
  auto* note = new QLabel(parent);
  note->setObjectName(QStringLiteral("RefusalNote(%1)").arg(index));
  note->setFont(VerdanaFont(8.25, true));
  note->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QPalette p = note->palette();
  p.setColor(QPalette::WindowText, kRefusalColor);
  note->setPalette(p);
  PlaceTwips(note, left, top, width, 420);
  refusalNotes_[index] = note;
  return note;
}

QComboBox* SetupTab::AddList(QWidget* parent, const QString& name, double left, double top, double width) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  list->setFont(VerdanaFont(8.25));
  list->setEditable(false);
  PlaceTwips(list, left, top, width, 315);
  controls_.append(list);
  return list;
}

void SetupTab::BuildControls(QWidget* surface) {
  // The group rectangles first, so that the controls lie above them.
  auto addShape = [&](const QString& name, double l, double t, double w, double h) {
    auto* shape = new BoxShape(surface, kShapeColor);
    shape->setObjectName(name);
    PlaceTwips(shape, l, t, w, h);
    controls_.append(shape);
  };
  addShape(QStringLiteral("Shape1"), 240, 960, 7935, 6135);
  addShape(QStringLiteral("Shape5"), 240, 7320, 14175, 2175);
  addShape(QStringLiteral("Shape8"), 8400, 5280, 6015, 1815);

  AddLabel(surface, 3, QStringLiteral("&Network adapter:"), 360, 1395);
  adapterList_ = AddList(surface, QStringLiteral("Combo1"), 3120, 1320, 4695);
  adapterList_->setToolTip(QStringLiteral("choose the adapter which is connected to the IEC61850.9.2LE bus"));
  labels_[3]->setBuddy(adapterList_);

  AddLabel(surface, 7, QStringLiteral("Stan&dard printer:"), 360, 1920);
  printerList_ = AddList(surface, QStringLiteral("Combo2"), 3120, 1845, 4695);
  printerList_->setToolTip(
      QStringLiteral("the choosen printer is standard printer while program is running"));
  labels_[7]->setBuddy(printerList_);

  AddLabel(surface, 0, QStringLiteral("P&acket filter condition:"), 360, 2445)
      ->setToolTip(QStringLiteral("filter condition for all packets, receiving network adapter"));
  AddTextBox(surface, kPacketFilterBox, 3120, 2385, 4695)
      ->setToolTip(
          QStringLiteral("please check help of WinPcap or wireshark to get filter conditions ('ether proto "
                         "0x88ba' is fixed integrated)"));
  labels_[0]->setBuddy(textBoxes_[kPacketFilterBox]);

  AddLabel(surface, 8, QStringLiteral("Packet content filter #&1:"), 360, 2970)
      ->setToolTip(QStringLiteral("additional filter"));
  AddTextBox(surface, kStream1Box, 3120, 2910, 3200)
      ->setToolTip(QStringLiteral("i.e. Station ID, can be set to blank by double click"));
  labels_[8]->setBuddy(textBoxes_[kStream1Box]);

  findStreamsButton_ = new QPushButton(QStringLiteral("&Find streams"), surface);
  findStreamsButton_->setObjectName(QStringLiteral("Command7"));
  findStreamsButton_->setFont(VerdanaFont(8.25));
  PlaceTwips(findStreamsButton_, 6480, 2865, 1335, 375);
  controls_.append(findStreamsButton_);

  AddLabel(surface, 21, QStringLiteral("Packet content filter #&2:"), 360, 3495)
      ->setToolTip(QStringLiteral("additional filter"));
  AddTextBox(surface, kStream2Box, 3120, 3435, 3200)
      ->setToolTip(QStringLiteral(
          "please, leave it empty, when there is no content to filter (i.e. Station ID)  - also "
          "done by doubleclicking into this area"));
  labels_[21]->setBuddy(textBoxes_[kStream2Box]);

  AddLabel(surface, 1, QStringLiteral("&Unit for current:"), 360, 4035);
  unitLists_[0] = AddList(surface, QStringLiteral("Combo4(0)"), 3120, 3960, 2415);
  labels_[1]->setBuddy(unitLists_[0]);
  AddLabel(surface, 2, QStringLiteral("Unit for voltage:"), 360, 4515);
  unitLists_[1] = AddList(surface, QStringLiteral("Combo4(1)"), 3120, 4440, 2415);

  AddLabel(surface, 9, QStringLiteral("Decimal p&oint for values:"), 360, 5070);
  valueFormatList_ = AddList(surface, QStringLiteral("Combo3"), 3120, 4995, 2415);
  valueFormatList_->setToolTip(
      QStringLiteral("change number of decimals (i.e. slow computers have problems with a lot of them)"));
  labels_[9]->setBuddy(valueFormatList_);

  dcOffsetBox_ = new QCheckBox(QStringLiteral("estimate DC &offset"), surface);
  dcOffsetBox_->setObjectName(QStringLiteral("Check4"));
  dcOffsetBox_->setFont(VerdanaFont(8.25));
  dcOffsetBox_->setToolTip(
      QStringLiteral("after checked, you will find under 'Values' the DC values mentioned"));
  PlaceTwips(dcOffsetBox_, 5760, 4995, 2055, 375);
  controls_.append(dcOffsetBox_);

  AddLabel(surface, 4, QStringLiteral("Data path for storin&g data:"), 360, 5595);
  AddTextBox(surface, kDataPathBox, 3120, 5535, 3135)
      ->setToolTip(QStringLiteral("hint: use content of clipboard to get exact path"));
  labels_[4]->setBuddy(textBoxes_[kDataPathBox]);

  browseButton_ = new QPushButton(QStringLiteral("&Browse"), surface);
  browseButton_->setObjectName(QStringLiteral("Command3"));
  browseButton_->setFont(VerdanaFont(8.25));
  PlaceTwips(browseButton_, 6480, 5500, 1335, 375);
  controls_.append(browseButton_);

  AddLabel(surface, 10, QStringLiteral("&Interval for refreshing data:"), 360, 6120, 2655);
  AddTextBox(surface, kIntervalBox, 3120, 6060, 1575)
      ->setToolTip(
          QStringLiteral("delay between RMS calculation of one sample set (i.e. 500ms is a good choice)"));
  labels_[10]->setBuddy(textBoxes_[kIntervalBox]);
  AddLabel(surface, 11, QStringLiteral("in ms"), 4920, 6120, 735);
  controls_.append(AddRefusalNote(surface, kIntervalBox, 5700, 5992, 2400));

  AddLabel(surface, 13, QStringLiteral("Base fre&quency:"), 360, 6645, 2295);
  AddTextBox(surface, kFrequencyBox, 3120, 6585, 1575)
      ->setToolTip(QStringLiteral("base frequency of phase shift calculation"));
  labels_[13]->setBuddy(textBoxes_[kFrequencyBox]);
  AddLabel(surface, 15, QStringLiteral("in Hz"), 4920, 6600, 615);
  controls_.append(AddRefusalNote(surface, kFrequencyBox, 5700, 6517, 2400));

  AddLabel(surface, 5, QStringLiteral("Names of first group of 4 data sources:"), 360, 7440, 3615)
      ->setFont(VerdanaFont(8.25, false, false, true));
  AddLabel(surface, 6, QStringLiteral("Names of second group of 4 data sources:"), 360, 8520, 3975)
      ->setFont(VerdanaFont(8.25, false, false, true));
  const std::array<double, 4> nameLefts{360, 3840, 7320, 10800};
  for (int i = 0; i < 8; ++i) {
    QLineEdit* box = AddTextBox(surface, kFirstNameBox + i, nameLefts[static_cast<size_t>(i % 4)],
                                i < 4 ? 7800 : 8880, 3255);
    box->setMaxLength(kChannelNameLength);
  }

  specialFunctions_ = new QGroupBox(QStringLiteral("Special functions:"), surface);
  specialFunctions_->setObjectName(QStringLiteral("Frame5"));
  specialFunctions_->setFont(VerdanaFont(8.25, true));
  specialFunctions_->setFlat(false);
  PlaceTwips(specialFunctions_, 8400, 3120, 6015, 2055);
  controls_.append(specialFunctions_);
  // The frame's own controls move with it; they are not in the tab's list.
  auto* samplingsLabel = new QLabel(QStringLiteral("&Samplings:"), specialFunctions_);
  samplingsLabel->setObjectName(QStringLiteral("Label2(12)"));
  samplingsLabel->setFont(VerdanaFont(8.25));
  PlaceTwips(samplingsLabel, 120, 360, 1455, 255);
  labels_[12] = samplingsLabel;
  auto* samplings = new QLineEdit(specialFunctions_);
  samplings->setObjectName(QStringLiteral("Text1(2)"));
  samplings->setFont(VerdanaFont(8.25));
  PlaceTwips(samplings, 1680, 330, 1155, 285);
  textBoxes_[kSamplingsBox] = samplings;
  samplingsLabel->setBuddy(samplings);
  // Right of the box, where the frame has room above the hint line.
  AddRefusalNote(specialFunctions_, kSamplingsBox, 2955, 300, 2940);
  auto* hint = new QLabel(QStringLiteral("After changing please adjust the interval for refreshing data!"),
                          specialFunctions_);
  hint->setObjectName(QStringLiteral("Label2(14)"));
  hint->setFont(VerdanaFont(8.25, false, true));
  PlaceTwips(hint, 120, 720, 5655, 255);
  labels_[14] = hint;

  titleLabel_ = new QLabel(shared::ProgramNameAndVersion(), surface);
  titleLabel_->setObjectName(QStringLiteral("Label13"));
  titleLabel_->setFont(VerdanaFont(27.75, true));
  titleLabel_->setAlignment(Qt::AlignCenter);
  PlaceTwips(titleLabel_, 8400, 5400, 6015, 735);
  controls_.append(titleLabel_);

  logo_ = new views::LogoPicture(surface);
  logo_->setObjectName(QStringLiteral("Picture1(3)"));
  controls_.append(logo_);
}

std::vector<QWidget*> SetupTab::Controls() const { return {controls_.begin(), controls_.end()}; }

void SetupTab::InitControls() {
  logo_->hide();
  SetBackground(adapterList_, QColor(229, 235, 240));
  SetBackground(printerList_, QColor(217, 236, 240));
  SetBackground(valueFormatList_, QColor(199, 227, 254));
  for (QComboBox* units : unitLists_) SetBackground(units, QColor(199, 227, 254));
  SetBackground(textBoxes_[kPacketFilterBox], QColor(228, 241, 254));
  SetBackground(textBoxes_[kStream1Box], QColor(221, 238, 254));
  SetBackground(textBoxes_[kStream2Box], QColor(221, 238, 254));
  SetBackground(textBoxes_[kIntervalBox], QColor(172, 209, 245));
  SetBackground(textBoxes_[kFrequencyBox], QColor(172, 209, 245));
  SetBackground(textBoxes_[kDataPathBox], QColor(192, 223, 254));
  for (int i = kFirstNameBox; i <= 7; ++i)
    SetBackground(textBoxes_[static_cast<size_t>(i)], QColor(147, 201, 254));
  for (int i = 8; i <= kLastNameBox; ++i)
    SetBackground(textBoxes_[static_cast<size_t>(i)], QColor(118, 186, 252));
  SetBackground(dcOffsetBox_, QColor(199, 227, 254));
  dcOffsetBox_->setAutoFillBackground(true);
}

void SetupTab::Leave(const views::TabChange&) {
  logo_->hide();
  // A box still being typed into is left with the tab.
  TakePendingEdits();
  if (unseenRefusals_.isEmpty()) return;
  // The notes beside the boxes went with the tab: the user hears it here.
  const QString text = unseenRefusals_.join(QStringLiteral("\r\n"));
  unseenRefusals_.clear();
  dialogs_.ShowMessage(QStringLiteral("Attention"), text, shared::MessageIcon::Warning);
}

bool SetupTab::Enter(const views::TabChange&) {
  // Printers added or removed while the program runs are listed.
  RefreshPrinterList();
  logo_->show();
  return true;
}

void SetupTab::Layout(const views::PageArea& area) { logo_->PlaceInCorner(area.width, area.height); }

void SetupTab::StartWithDefaultBlockSize() {
  // Writing the box sizes the block buffers and saves.
  acquisition_.SetSamplesPerBlock(shared::kDefaultSamplesPerBlock);
  textBoxes_[kSamplingsBox]->setText(QString::number(shared::kDefaultSamplesPerBlock));
}

void SetupTab::ApplyStoredChoices() {
  dcOffsetBox_->setChecked(settings_.ACDC);
  textBoxes_[kPacketFilterBox]->setText(settings_.Filterstring);
  textBoxes_[kDataPathBox]->setText(settings_.DataPath);
}

void SetupTab::ShowChannelNames() {
  for (int i = 0; i < shared::kChannelCount; ++i) {
    textBoxes_[static_cast<size_t>(kFirstNameBox + i)]->setText(settings_.DataName[static_cast<size_t>(i)]);
  }
}

void SetupTab::FillFormatAndUnitLists() {
  FillUnitLists(*unitLists_[0], *unitLists_[1], settings_);
  FillValueFormats(*valueFormatList_, settings_);
  valueFormatList_->setCurrentIndex(settings_.UnitResolution);
  scaling_.ValueFormat = valueFormatList_->currentText();
  // A stored unit the lists do not have keeps the base unit the lists chose.
  for (int list = 0; list < 2; ++list) {
    QComboBox* units = unitLists_[static_cast<size_t>(list)];
    const int stored = list == 0 ? settings_.UnitCurrent : settings_.UnitVoltage;
    if (stored >= 0 && stored < units->count()) units->setCurrentIndex(stored);
  }
  DeriveUnitFactors(settings_.UnitCurrent, settings_.UnitVoltage, scaling_);
}

void SetupTab::WriteStoredStreamBoxes() {
  // The ID boxes caption the stream options and set StreamCount, the first
  // before the second, so that two stored IDs make two streams.
  textBoxes_[kFrequencyBox]->setText(shared::SingleText(settings_.Frequency));
  textBoxes_[kStream1Box]->setText(shared::SvIdTextOfStored(settings_.FilterContentString[0]));
  textBoxes_[kIntervalBox]->setText(QString::number(settings_.InternalDelay));
  textBoxes_[kStream2Box]->setText(shared::SvIdTextOfStored(settings_.FilterContentString[1]));
}

void SetupTab::SelectStoredPrinter() {
  // A stored printer other than the first position becomes current.
  if (settings_.Printerchoice > 0 && settings_.Printerchoice < printerList_->count()) {
    printerList_->setCurrentIndex(settings_.Printerchoice);
  }
}

void SetupTab::AddAdapterEntry(const QString& description) {
  // Appending is not a choice: the list keeps what it had selected, also
  // nothing, so that the selection that follows runs the list's handling.
  const QSignalBlocker quiet(adapterList_);
  const int selected = adapterList_->currentIndex();
  adapterList_->addItem(description);
  adapterList_->setCurrentIndex(selected);
}

bool SetupTab::SelectAdapterEntry(int index) {
  if (index < 0 || index >= adapterList_->count()) return false;
  // The list's handling stores and saves the choice; Qt runs it only on a
  // change, so an entry that already stands selected is let go first.
  if (adapterList_->currentIndex() == index) {
    const QSignalBlocker quiet(adapterList_);
    adapterList_->setCurrentIndex(-1);
  }
  adapterList_->setCurrentIndex(index);
  return true;
}

QLineEdit* SetupTab::TextBox(int index) const {
  if (index < 0 || index >= static_cast<int>(textBoxes_.size())) return nullptr;
  return textBoxes_[static_cast<size_t>(index)];
}

QString SetupTab::StreamId(int k) const { return textBoxes_[static_cast<size_t>(StreamBoxIndex(k))]->text(); }

void SetupTab::SetStreamId(int k, const QString& id) {
  textBoxes_[static_cast<size_t>(StreamBoxIndex(k))]->setText(id);
}

void SetupTab::FocusDataPath() { textBoxes_[kDataPathBox]->setFocus(); }

void SetupTab::FillList(QComboBox* list, const QStringList& entries) {
  const QSignalBlocker quiet(list);
  list->clear();
  list->addItems(entries);
  list->setCurrentIndex(-1);
}

QLabel* SetupTab::RefusalNote(int index) const {
  const auto note = refusalNotes_.find(index);
  return note == refusalNotes_.end() ? nullptr : note->second;
}

void SetupTab::TextChanged(int index, const QString& text) {
  // A keystroke on the way is no value yet: the user's text is taken when
  // the box is left or Enter is pressed. The program writes whole values,
  // which are taken at once.
  const auto i = static_cast<size_t>(index);
  pending_[i] = userEdit_[i];
  userEdit_[i] = false;
  if (!pending_[i]) TakeText(index, text);
}

void SetupTab::EditingFinished(int index) {
  if (!pending_[static_cast<size_t>(index)]) return;
  pending_[static_cast<size_t>(index)] = false;
  TakeText(index, textBoxes_[static_cast<size_t>(index)]->text());
}

void SetupTab::TakePendingEdits() {
  for (int i = 0; i < static_cast<int>(textBoxes_.size()); ++i) EditingFinished(i);
}

bool SetupTab::TakeNumber(int index, const QString& text) {
  switch (index) {
    case kFrequencyBox: {
      // A number that is no line frequency is refused like a text: its
      // samples must be 1 us to 1 s apart, or sample times become endless,
      // vanish in rounding or overflow a file's time stamps.
      const auto frequency = shared::ReadSingle(text);
      if (!frequency || !shared::UsableFrequency(*frequency)) return false;
      settings_.Frequency = *frequency;
      return true;
    }
    case kSamplingsBox: {
      // A block size of 0 never reaches a capture.
      const int32_t samples = SamplesPerBlockFromText(text);
      if (samples == 0) return false;
      acquisition_.SetSamplesPerBlock(samples);
      return true;
    }
    case kIntervalBox: {
      // The leading number counts ("500ms" is 500 ms); beyond the 16-bit
      // end there is no delay.
      // A text without a number (an emptied box, a slip of letters) is no
      // interval.
      if (!shared::ReadLeadingNumber(text)) return false;
      const auto delay = shared::LeadingInt16(text);
      if (!delay || *delay < shared::kMinInternalDelay) return false;
      settings_.InternalDelay = *delay;
      return true;
    }
    default:
      return true;
  }
}

void SetupTab::Refuse(int index, const QString& text) {
  QString what, range, inForce, unit;
  switch (index) {
    case kFrequencyBox:
      what = QStringLiteral("base frequency");
      range = FrequencyRangeText();
      inForce = shared::SingleText(settings_.Frequency);
      unit = QStringLiteral(" Hz");
      break;
    case kSamplingsBox:
      what = QStringLiteral("samplings");
      range = SamplingsRangeText();
      inForce = QString::number(acquisition_.SamplesPerBlock());
      unit = QStringLiteral(" samples");
      break;
    default:
      what = QStringLiteral("interval for refreshing data");
      range = IntervalRangeText();
      inForce = QString::number(settings_.InternalDelay);
      unit = QStringLiteral(" ms");
      break;
  }
  // The value in force stays in the box; the user's text goes only into
  // the note, so that they see what was refused.
  QLineEdit* box = textBoxes_[static_cast<size_t>(index)];
  {
    const QSignalBlocker quiet(box);
    box->setText(inForce);
  }
  const QString reason = QStringLiteral("Refused: \"%1\" as %2; it must be %3. %4 stays in force.")
                             .arg(text, what, range, inForce + unit);
  QLabel* note = refusalNotes_.at(index);
  const QString head = QStringLiteral("Refused: \"\"");
  const QString shown = note->fontMetrics().elidedText(
      text, Qt::ElideRight, note->width() - note->fontMetrics().horizontalAdvance(head));
  note->setText(QStringLiteral("Refused: \"%1\"\n%2").arg(shown, range));
  note->setToolTip(reason);
  // A box left by a tab change refused its text out of sight.
  if (!box->isVisible()) unseenRefusals_.append(reason);
}

void SetupTab::ClearRefusal(int index) {
  QLabel* note = RefusalNote(index);
  if (!note) return;
  note->clear();
  note->setToolTip(QString());
}

void SetupTab::TakeText(int index, const QString& text) {
  switch (index) {
    case kPacketFilterBox:
      settings_.Filterstring = text;
      break;
    case kFrequencyBox:
    case kSamplingsBox:
    case kIntervalBox:
      // A refused number keeps the value in force: nothing is stored and
      // the block buffers stay as they are.
      if (!TakeNumber(index, text)) {
        Refuse(index, text);
        return;
      }
      ClearRefusal(index);
      break;
    case kDataPathBox:
      // The folder is tested when a recording needs it, not here.
      settings_.DataPath = text;
      break;
    case kStream1Box:
      StreamIdChanged(0, text);
      break;
    case kStream2Box:
      StreamIdChanged(1, text);
      break;
    default:
      if (index >= kFirstNameBox && index <= kLastNameBox) {
        const int channel = index - kFirstNameBox;
        settings_.DataName[static_cast<size_t>(channel)] = text;
        host_.SetChannelBoxCaption(channel, text);
        host_.ApplyChannelNames();
      }
      break;
  }
  host_.SaveSettings();
  acquisition_.ResizeBlocks(acquisition_.SamplesPerBlock());
}

void SetupTab::StreamIdChanged(int box, const QString& text) {
  // The box's ID goes to the setting and to the slot the frame handler
  // matches against: slot 0 holds the stream that is shown, which is this
  // box's ID or, after the user chose the second ID, the other one's. The box
  // shows the ID as text; the setting and the slot hold its bytes.
  const std::string id = shared::SvIdBytes(text);
  settings_.FilterContentString[static_cast<size_t>(box)] = shared::StoredSvId(id);
  const int slot = acquisition_.SelectedStream() == 2 ? 1 - box : box;
  acquisition_.SetStreamId(slot, id);
  if (!text.isEmpty()) acquisition_.SetStreamCount(static_cast<int16_t>(box + 1));
  host_.SetStreamOptionCaption(box, text.isEmpty() ? NotYetDeterminated() : text);
  if (text == NotYetDeterminated()) textBoxes_[static_cast<size_t>(StreamBoxIndex(box))]->clear();
}

void SetupTab::AdapterClicked(int position) {
  if (position < 0) return;
  settings_.UsedNetworkAdapter = static_cast<int16_t>(position + 1);
  host_.SaveSettings();
}

void SetupTab::PrinterClicked(int position) {
  if (position < 0) return;
  settings_.Printerchoice = static_cast<int16_t>(position);
  const QStringList names = printers_.PrinterNames();
  if (position < names.size()) currentPrinter_ = names[position];
  host_.SaveSettings();
}

void SetupTab::ValueFormatClicked(int position) {
  if (position < 0) return;
  settings_.UnitResolution = static_cast<int16_t>(position);
  scaling_.ValueFormat = valueFormatList_->itemText(position);
  host_.SaveSettings();
}

void SetupTab::UnitClicked(int list, int position) {
  if (position < 0) return;
  host_.ApplyChannelNames();
  if (list == 0) {
    settings_.UnitCurrent = static_cast<int16_t>(position);
  } else {
    settings_.UnitVoltage = static_cast<int16_t>(position);
  }
  DeriveUnitFactors(settings_.UnitCurrent, settings_.UnitVoltage, scaling_);
  host_.SaveSettings();
}

void SetupTab::DcOffsetClicked(bool checked) {
  settings_.ACDC = checked;
  host_.SaveSettings();
}

void SetupTab::BrowseClicked() {
  const QString folder =
      dialogs_.PickFolder(QStringLiteral("Bitte einen Ordner auswählen"), settings_.DataPath);
  if (folder.isEmpty()) return;
  settings_.DataPath = QDir::toNativeSeparators(folder);
  textBoxes_[kDataPathBox]->setText(settings_.DataPath);
  host_.SaveSettings();
}

void SetupTab::FindStreamsClicked() {
  textBoxes_[kStream1Box]->clear();
  textBoxes_[kStream2Box]->clear();
  host_.FindStreams();
  settings_.SetupDone = true;
  host_.SaveSettings();
  QCoreApplication::processEvents();
}

void SetupTab::RefreshPrinterList() {
  const QStringList names = printers_.PrinterNames();
  if (names == listedPrinters_) return;
  // The list's positions are the system's: the printer in use keeps its
  // place in the list by its name, wherever the new list puts it.
  if (names.isEmpty() || listedPrinters_.isEmpty()) {
    // Printing was set up (or disabled) at start; a list that appears or
    // goes altogether is left to the next start.
    return;
  }
  const PrinterEntries entries = BuildPrinterEntries(names, printers_.DefaultPrinterName(), true);
  FillList(printerList_, entries.texts);
  int position = names.indexOf(currentPrinter_);
  if (position < 0) position = entries.defaultPosition;
  {
    const QSignalBlocker quiet(printerList_);
    printerList_->setCurrentIndex(position);
  }
  listedPrinters_ = names;
  currentPrinter_ = names[position];
  if (settings_.Printerchoice != position) {
    settings_.Printerchoice = static_cast<int16_t>(position);
    host_.SaveSettings();
  }
}

void SetupTab::FillPrinterList(bool markDefault, bool selectDefault) {
  const QStringList names = printers_.PrinterNames();
  listedPrinters_ = names;
  {
    const QSignalBlocker quiet(printerList_);
    printerList_->clear();
  }
  if (names.isEmpty()) {
    currentPrinter_.clear();
    dialogs_.ShowMessage(QStringLiteral("Attention"),
                         QStringLiteral("There is no printer available\r\n"
                                        "Therefore printing is disabled."),
                         shared::MessageIcon::Information);
    host_.DisablePrinting();
    return;
  }
  if (!markDefault && !selectDefault) {
    FillList(printerList_, names);
    return;
  }
  const PrinterEntries entries = BuildPrinterEntries(names, currentPrinter_, markDefault);
  FillList(printerList_, entries.texts);
  if (selectDefault) {
    // Selecting the default here makes it current without storing a choice.
    const QSignalBlocker quiet(printerList_);
    printerList_->setCurrentIndex(entries.defaultPosition);
    currentPrinter_ = names[entries.defaultPosition];
  }
}

bool SetupTab::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    for (int index : {kStream1Box, kStream2Box}) {
      if (watched == textBoxes_[static_cast<size_t>(index)]) {
        textBoxes_[static_cast<size_t>(index)]->clear();
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kelvora::mainwindow
