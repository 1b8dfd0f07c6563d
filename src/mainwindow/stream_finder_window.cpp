// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/stream_finder_window.h"

#include <QFont>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>

#include "mainwindow/twips.h"
#include "views/controls/elided_text.h"

namespace kelvora::mainwindow {

namespace {

const QColor kFinderBlue(147, 201, 254);

// Only the window colour: the list and the button keep their own faces.
void FillWindowBackground(QWidget* w, const QColor& color) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, color);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

QFont BoldOf(QFont f) {
  f.setBold(true);
  return f;
}

}  // namespace

StreamFinderWindow::StreamFinderWindow(capture::CaptureControl& capture, SetupHooks setup, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      capture_(capture),
      setup_(std::move(setup)) {
  setObjectName(QStringLiteral("IDlook"));
  setWindowTitle(QStringLiteral("Looking for senders of different 'ID's' on the bus"));
  setModal(true);
  setFont(VerdanaFont(8.25));
  setFixedSize(Px(6930), Px(4455));

  hint_ = new QLabel(QStringLiteral("Wait until as minimum one stream is found. Mark it as relevant."), this);
  hint_->setObjectName(QStringLiteral("Label1"));
  hint_->setFont(BoldOf(font()));
  PlaceTwips(hint_, 360, 120, 6375, 255);

  frame_ = new QGroupBox(QStringLiteral("IEC 61850.9.2LE (SV) sender on the bus"), this);
  frame_->setObjectName(QStringLiteral("Frame1"));
  frame_->setFont(BoldOf(font()));
  PlaceTwips(frame_, 240, 600, 4935, 3375);

  list_ = new QListWidget(frame_);
  list_->setObjectName(QStringLiteral("List1"));
  QFont entries = font();
  entries.setBold(false);  // said outright, or the frame caption's bold is inherited
  list_->setFont(entries);
  list_->setToolTip(QStringLiteral("List of all senders still found sending"));
  // An ID wider than the list loses its middle rather than its end, where
  // the IDs of one installation tell each other apart; the entry's tooltip
  // holds it whole.
  list_->setTextElideMode(Qt::ElideMiddle);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  PlaceTwips(list_, 120, 240, 4575, 3210);
  connect(list_, &QListWidget::itemChanged, this, &StreamFinderWindow::OnItemChanged);

  okButton_ = new QPushButton(QStringLiteral("&OK"), this);
  okButton_->setObjectName(QStringLiteral("Command1"));
  okButton_->setAutoDefault(false);
  PlaceTwips(okButton_, 5520, 3480, 975, 495);
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);

  setTabOrder(list_, okButton_);

  startTimer_ = new QTimer(this);
  startTimer_->setObjectName(QStringLiteral("IDlook.Timer1"));
  startTimer_->setSingleShot(true);
  startTimer_->setInterval(100);
  connect(startTimer_, &QTimer::timeout, this, &StreamFinderWindow::StartLooking);
}

StreamFinderWindow::~StreamFinderWindow() = default;

void StreamFinderWindow::showEvent(QShowEvent* event) {
  if (!loaded_) Load();
  QDialog::showEvent(event);
}

void StreamFinderWindow::Load() {
  loaded_ = true;
  FillWindowBackground(this, kFinderBlue);
  FillWindowBackground(hint_, kFinderBlue);
  FillWindowBackground(frame_, kFinderBlue);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect box = frameGeometry();
    box.moveCenter(screen->availableGeometry().center());
    move(box.topLeft());
  }
  // The list is not kept between two openings.
  list_->clear();
  listedIds_.clear();
  startTimer_->start();
}

void StreamFinderWindow::StartLooking() {
  startTimer_->stop();
  // The finder wants every sender, so the first frame is looked at too.
  capture_.Run(capture::CaptureMode::Id, capture::kViewBufferSize,
               capture::CaptureControl::FirstFrame::IsRead);
}

void StreamFinderWindow::AddStreamId(const QString& id) {
  // A frame without a readable svID names no stream: nothing to tick.
  if (id.isEmpty()) return;
  if (!listedIds_.contains(id)) {
    listedIds_.insert(id);
    auto* item = new QListWidgetItem(id);
    item->setToolTip(views::WholeTextToolTip(list_->toolTip(), id));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    const QSignalBlocker quiet(list_);  // a new entry is not a tick
    list_->addItem(item);
    // The entry asks for no width of its own, so that the list gives it the
    // list's width and the entry elides within it.
    const QSize natural = list_->sizeHintForIndex(list_->model()->index(list_->row(item), 0));
    item->setSizeHint(QSize(1, natural.height()));
  }
}

void StreamFinderWindow::OnItemChanged(QListWidgetItem* item) {
  int ticked = 0;
  for (int row = 0; row < list_->count(); ++row)
    if (list_->item(row)->checkState() == Qt::Checked) ++ticked;
  if (ticked <= 2) return;
  capture_.dialogs().ShowMessage(
      QStringLiteral("Attention"),
      QStringLiteral("Please take care, only the first 2 items can be checked for recording!"),
      shared::MessageIcon::Information);
  // The entry just ticked goes back; the two ticked before stay.
  item->setCheckState(Qt::Unchecked);
}

void StreamFinderWindow::done(int result) {
  if (loaded_) Unload();
  QDialog::done(result);
}

void StreamFinderWindow::Unload() {
  loaded_ = false;
  // Closed before the first start: no capture may begin after the window is
  // gone.
  startTimer_->stop();
  if (setup_.DisableCaptureTimers) {
    setup_.DisableCaptureTimers();
  } else {
    capture_.timers().DisableAll();
  }
  capture_.LeaveMode(capture::CaptureMode::Id);
  // A stop that fails leaves CaptureRunning set, which the exit deals with.
  (void)capture_.StopCapture();
  // The timers are off, the debounce timer too: a view RUN button still held
  // from before needs it back.
  capture_.GiveBackRunButtons();

  int taken = 0;
  for (int row = 0; row < list_->count() && taken < shared::kStreamCount; ++row) {
    const QListWidgetItem* item = list_->item(row);
    if (item->checkState() != Qt::Checked) continue;
    const QString id = item->text();
    if (setup_.SetStreamIdBox) setup_.SetStreamIdBox(taken, id);
    if (setup_.SetStreamOptionCaption)
      for (int option = taken; option <= taken + 4; option += 2) setup_.SetStreamOptionCaption(option, id);
    ++taken;
  }
}

}  // namespace kelvora::mainwindow
