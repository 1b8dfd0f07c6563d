// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/status_bar.h"

#include <QDate>
#include <QLabel>
#include <QLocale>

#include "mainwindow/twips.h"

namespace kelvora::mainwindow {

namespace {

// One panel's fixed look: its starting text, its tooltip and its minimum width in pixels.
struct PanelFace {
  const char* text;
  const char* tip;
  int minimumWidth;
};

// Entry i becomes panel i+1, so the order matters: the fifth entry, with no text, is the panel
// that ShowDate fills and that the constructor right-aligns and lets stretch.
constexpr std::array<PanelFace, 5> kPanels{{
    {"network adapter", "shows actual choosen network adapter", 300},
    {"standard printer", "shows actual choosen standard printer", 220},
    {"Samples for RMS", "shows actual state of sampling", 150},
    {"Error count", "shows errors of ramp count", 90},
    {"", "", 120},
}};

}  // namespace

MainStatusBar::MainStatusBar(QWidget* parent) : QStatusBar(parent) {
  setObjectName(QStringLiteral("StatusBar1"));
  setSizeGripEnabled(false);
  setFixedHeight(Px(375));
  setFont(VerdanaFont(8.25));
  // panels_ and kPanels both hold five entries, so i indexes both.
  for (size_t i = 0; i < panels_.size(); ++i) {
    auto* label = new QLabel(QString::fromUtf8(kPanels[i].text), this);
    // Object names count from 1, StatusPanel1 to StatusPanel5, the same numbers that Panel takes.
    label->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
    label->setToolTip(QString::fromUtf8(kPanels[i].tip));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMinimumWidth(kPanels[i].minimumWidth);
    label->setIndent(4);
    panels_[i] = label;
    // The date panel takes what the others leave.
    addPermanentWidget(label, i == 4 ? 1 : 0);
  }
  // This runs after the loop because panels_[4] is set only on the fifth pass.
  panels_[4]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The date is filled in at once, since the timer's first timeout comes only a minute later.
  ShowDate();
  // A refresh each minute keeps the shown date at most one minute behind a change of day.
  dateTimer_.setInterval(60 * 1000);
  connect(&dateTimer_, &QTimer::timeout, this, &MainStatusBar::ShowDate);
  dateTimer_.start();
}

QLabel* MainStatusBar::Panel(int number) const {
  // Numbers are 1-based. Anything outside 1..5, such as 0 or 6, gives null, which PanelText turns
  // into an empty string and SetPanelText into no change.
  if (number < 1 || number > 5) return nullptr;
  return panels_[static_cast<size_t>(number - 1)];
}

QString MainStatusBar::PanelText(int number) const {
  const QLabel* p = Panel(number);
  return p ? p->text() : QString();
}

void MainStatusBar::SetPanelText(int number, const QString& text) {
  if (QLabel* p = Panel(number)) p->setText(text);
}

void MainStatusBar::UpdateStatusBar(const QString& adapterText, const QString& printerName,
                                    int32_t samplesPerBlock) {
  // Only the first 60 characters of the adapter text are shown.
  SetPanelText(1, adapterText.left(60));
  SetPanelText(2, QStringLiteral("Standard printer: ") + printerName + QStringLiteral(" "));
  // For example, 256 gives "RMS base: 256 samples".
  SetPanelText(3,
               QStringLiteral("RMS base: ") + QString::number(samplesPerBlock) + QStringLiteral(" samples"));
}

void MainStatusBar::ShowDate() {
  // Uses the default locale's short date format.
  SetPanelText(5, QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
}

}  // namespace kelvora::mainwindow
