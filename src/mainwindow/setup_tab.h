// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Setup tab: every user setting, with no Apply or Cancel. A list or
// box choice takes effect at once; a text box takes what the user typed when
// the box is left or Enter is pressed, never a keystroke on the way (typing
// "1e9" must not make "1" the setting). Taking a value stores it in the
// settings record and saves all settings; the text boxes also size the block
// buffers again. A text written by the program is a whole value and is
// taken at once, by the same handling, so the start-up writing the boxes
// runs what a user's edit runs; writing the text a box already holds runs
// nothing. A number outside its box's range is refused: the value in force
// stays in the box and the store, and a note beside the box says the range.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <array>
#include <map>

#include "capture/acquisition_commands.h"
#include "shared/dialogs.h"
#include "shared/ini_settings.h"
#include "shared/sample_data.h"
#include "views/controls/logo_picture.h"
#include "views/tab_page.h"

class QGroupBox;

namespace kelvora::mainwindow {

class PrinterSource;

// What the Setup tab needs from the rest of the window.
class SetupHost {
 public:
  virtual ~SetupHost() = default;
  virtual void SaveSettings() = 0;
  // Writes the channel names wherever they are shown.
  virtual void ApplyChannelNames() = 0;
  // Caption of the channel box of channel `channel` on the Waveforms tab.
  virtual void SetChannelBoxCaption(int channel, const QString& caption) = 0;
  // Caption of the stream options of stream box `box` (0: first ID box,
  // 1: second) on every measurement tab.
  virtual void SetStreamOptionCaption(int box, const QString& caption) = 0;
  // Shows the stream finder modally; returns when it has closed.
  virtual void FindStreams() = 0;
  // No printer: the print buttons are disabled.
  virtual void DisablePrinting() = 0;
};

// The caption of a stream option while its ID box is empty.
inline const QString& NotYetDeterminated() {
  static const QString kText = QStringLiteral("not yet determinated");
  return kText;
}

// True when a folder exists at `path`, with or without a trailing separator.
bool FolderExists(const QString& path);

// A larger block than shared::kMaxSamplesPerBlock counts as no usable
// number, like an empty box.
using shared::kMaxSamplesPerBlock;

// Samples per block from the samplings box: "0" & text read as a whole
// number in the user's format (fractions to the nearest, ties to even);
// 0 when that is no number from 1 to kMaxSamplesPerBlock.
int32_t SamplesPerBlockFromText(const QString& text);

// Derives CurrentFactor and VoltageFactor from the unit indexes; an index
// without a unit leaves its factor as it is.
void DeriveUnitFactors(int unitCurrent, int unitVoltage, shared::MeasurementScaling& scaling);

// Fills the Setup number-format list Combo3 with the ten value patterns and
// selects settings.UnitResolution. An index beyond the list is stepped down
// until it fits (the lowered index stays in the settings); -1 selects
// nothing; anything below -1 falls back to the first pattern. The selection
// is a change of the list, so the Setup list handler runs for it.
void FillValueFormats(QComboBox& combo3, shared::IniSettings& settings);

// Fills the Setup unit lists Combo4(0) ("A", "mA") and Combo4(1) ("kV", "V",
// "mV") and selects UnitCurrent and UnitVoltage; a stored index without an
// entry selects the base unit (A, kV), whose factor is 1. Each selection is
// a change of the list, so the Setup list handlers run for it.
void FillUnitLists(QComboBox& currentUnits, QComboBox& voltageUnits, const shared::IniSettings& settings);

class SetupTab : public QObject, public views::TabPage {
  Q_OBJECT

 public:
  // Builds the tab's controls on `surface` at their design places.
  SetupTab(QWidget* surface, shared::IniSettings& settings, capture::AcquisitionCommands& acquisition,
           shared::MeasurementScaling& scaling, shared::Dialogs& dialogs, PrinterSource& printers,
           SetupHost& host);

  // TabPage
  std::vector<QWidget*> Controls() const override;
  // Start-up: the colours of the boxes and lists; the logo hidden.
  void InitControls() override;
  void Leave(const views::TabChange& change) override;
  bool Enter(const views::TabChange& change) override;
  void Layout(const views::PageArea& area) override;

  // Start-up steps after the settings are loaded, in the window's order.
  // Each write runs the box's or list's handling, as a user's would.
  // Every start works with blocks of the default size.
  void StartWithDefaultBlockSize();
  // The DC box, the packet filter and the data path from the settings.
  void ApplyStoredChoices();
  // The channel name boxes from the settings (part of ApplyChannelNames).
  void ShowChannelNames();
  // The unit and number-format lists filled and selected from the
  // settings, the unit factors derived.
  void FillFormatAndUnitLists();
  // Frequency, the two stream IDs and the interval from the settings.
  void WriteStoredStreamBoxes();
  // After FillPrinterList: the stored printer choice.
  void SelectStoredPrinter();

  // The adapter list as the capture engine fills and selects it: appending
  // selects nothing; selecting runs the list's handling even for the entry
  // already selected. False: no such entry.
  void AddAdapterEntry(const QString& description);
  bool SelectAdapterEntry(int index);

  // Text1(index) by its design index 0..14.
  QLineEdit* TextBox(int index) const;
  // The stream ID of box k (0: the first, 1: the second).
  QString StreamId(int k) const;
  // Writes box k; its handling captions the stream options and counts the streams.
  void SetStreamId(int k, const QString& id);
  // Leads the user to the data path box.
  void FocusDataPath();
  QComboBox* AdapterList() const { return adapterList_; }
  QComboBox* PrinterList() const { return printerList_; }
  QComboBox* UnitList(int i) const { return unitLists_[static_cast<size_t>(i)]; }
  QPushButton* BrowseButton() const { return browseButton_; }
  QPushButton* FindStreamsButton() const { return findStreamsButton_; }
  QWidget* Logo() const { return logo_; }  // Picture1(3)
  // The unit the unit list (0: current, 1: voltage) shows.
  QString UnitText(int list) const { return UnitList(list)->currentText(); }
  // The printer list position chosen.
  int ChosenPrinter() const { return printerList_->currentIndex(); }
  // The note beside number box `index` (Text1(1), (2) or (13)) that says
  // what the box last refused and its range, empty while the box's last
  // value was taken; nullptr for a box without one. Its tool tip says why in
  // full.
  QLabel* RefusalNote(int index) const;

  // The adapter text the status bar shows: what the adapter list shows.
  QString AdapterText() const { return adapterList_->currentText(); }
  // The printer that print-outs go to.
  const QString& CurrentPrinterName() const { return currentPrinter_; }

  // Fills the printer list; `markDefault` puts "*" before the current
  // printer, `selectDefault` selects it (without storing a choice).
  void FillPrinterList(bool markDefault, bool selectDefault);
  // Reads the system's printers again: when they changed, the list shows
  // them ("*" before the system's default) and keeps the printer in use
  // selected by its name (the default when it is gone); its new position is
  // stored.
  void RefreshPrinterList();

  // Fills a list with entries and leaves nothing selected, so that the
  // selection that follows runs the list's handling.
  static void FillList(QComboBox* list, const QStringList& entries);

 private:
  void BuildControls(QWidget* surface);
  QLabel* AddLabel(QWidget* parent, int index, const QString& caption, double left, double top,
                   double width = 2415, double height = 255);
  QLineEdit* AddTextBox(QWidget* parent, int index, double left, double top, double width,
                        double height = 285);
  QComboBox* AddList(QWidget* parent, const QString& name, double left, double top, double width);

  QLabel* AddRefusalNote(QWidget* parent, int index, double left, double top, double width);
  void TextChanged(int index, const QString& text);
  // The user left the box or pressed Enter: what they typed is taken.
  void EditingFinished(int index);
  // Takes `text` as the value of box `index`, or refuses it.
  void TakeText(int index, const QString& text);
  // Number boxes: true when `text` is a number in the box's range, which
  // then is in force; false when it is refused.
  bool TakeNumber(int index, const QString& text);
  // Puts the value in force back into box `index` and says beside it why
  // `text` was refused.
  void Refuse(int index, const QString& text);
  void ClearRefusal(int index);
  // Takes every box the user typed into and has not left yet.
  void TakePendingEdits();
  void StreamIdChanged(int box, const QString& text);
  void AdapterClicked(int position);
  void PrinterClicked(int position);
  void ValueFormatClicked(int position);
  void UnitClicked(int list, int position);
  void DcOffsetClicked(bool checked);
  void BrowseClicked();
  void FindStreamsClicked();
  bool eventFilter(QObject* watched, QEvent* event) override;

  shared::IniSettings& settings_;
  capture::AcquisitionCommands& acquisition_;
  shared::MeasurementScaling& scaling_;
  shared::Dialogs& dialogs_;
  PrinterSource& printers_;
  SetupHost& host_;

  // Text1(0..14), by index.
  static constexpr size_t kTextBoxes = 15;
  std::array<QLineEdit*, kTextBoxes> textBoxes_{};
  QComboBox* adapterList_ = nullptr;          // Combo1
  QComboBox* printerList_ = nullptr;          // Combo2
  QComboBox* valueFormatList_ = nullptr;      // Combo3
  std::array<QComboBox*, 2> unitLists_{};     // Combo4(0) current, Combo4(1) voltage
  QCheckBox* dcOffsetBox_ = nullptr;          // Check4
  QPushButton* browseButton_ = nullptr;       // Command3
  QPushButton* findStreamsButton_ = nullptr;  // Command7
  QGroupBox* specialFunctions_ = nullptr;     // Frame5
  QLabel* titleLabel_ = nullptr;              // Label13
  std::map<int, QLabel*> refusalNotes_;       // by box index
  // Typed into, not yet left.
  std::array<bool, kTextBoxes> pending_{};
  // The change under way is the user's.
  std::array<bool, kTextBoxes> userEdit_{};
  // Refusals made while the tab was not shown (the box left by a tab
  // change): told by a message once the tab change reaches this page.
  QStringList unseenRefusals_;
  views::LogoPicture* logo_ = nullptr;  // Picture1(3)
  std::map<int, QLabel*> labels_;       // Label2(n)
  QList<QWidget*> controls_;
  QString currentPrinter_;
  QStringList listedPrinters_;  // the system's printers the list shows
};

}  // namespace kelvora::mainwindow
