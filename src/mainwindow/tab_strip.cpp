// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/tab_strip.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTabBar>

#include "mainwindow/decorations.h"
#include "mainwindow/twips.h"

namespace kelvora::mainwindow {

namespace {

// One tab's look. icon is the number handed to TabIcon.
struct TabFace {
  const char* caption;
  int icon;
  const char* tip;        // shown when the pointer rests on the tab
  const char* whatsThis;  // the longer explanation
};

// Entry i becomes tab i+1, so the order must follow MainTab. Phasor and Waveforms share icon 3.
constexpr std::array<TabFace, kTabCount> kTabs{{
    {"&Info", 1, "please read carefully these informations", "Information"},
    {"&Values", 2, "measured values", "Gives after each aqusition the measured values"},
    {"&Phasor", 3, "Phasor diagram", "Shows all values in a circle diagram"},
    {"&Waveforms", 3, "Scope", "You get the waveform like a scope"},
    {"&Recorder", 4, "Long time recording", "This card starts a long time recording session"},
    {"R&eport", 5, "Report", "Gives information about the packet queue"},
    {"&Setup", 6, "Configuration", "This gives the setting of the program"},
    {"E&xit", 7, "Quit", "Immeadiately stopping the program"},
}};

}  // namespace

TabStrip::TabStrip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TabStrip1"));
  // The pages are created before the bar, so the bar stacks above them. Only the first page starts
  // visible, which matches the bar's first tab being current.
  for (int i = 0; i < kTabCount; ++i) {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabPage%1").arg(i + 1));
    page->setVisible(i == 0);
    pages_[static_cast<size_t>(i)] = page;
  }
  bar_ = new QTabBar(this);
  bar_->setObjectName(QStringLiteral("TabStrip1Bar"));
  bar_->setFont(VerdanaFont(12));
  bar_->setDrawBase(false);
  bar_->setExpanding(false);
  bar_->setIconSize(QSize(20, 20));
  for (int i = 0; i < kTabCount; ++i) {
    const TabFace& face = kTabs[static_cast<size_t>(i)];
    bar_->addTab(TabIcon(face.icon), QString::fromUtf8(face.caption));
    bar_->setTabToolTip(i, QString::fromUtf8(face.tip));
    bar_->setTabWhatsThis(i, QString::fromUtf8(face.whatsThis));
  }
  // The handler shows the new page before it emits, so receivers already find that page up.
  // QTabBar signals only real changes, and it gives -1 when no tab is current, so that case is
  // dropped.
  connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
    if (index < 0) return;
    ShowControlsOf(index + 1);
    emit TabSelected(index + 1);
  });
}

// Adds one to the bar's 0-based index. With no current tab, the -1 gives 0.
int TabStrip::Selected() const { return bar_->currentIndex() + 1; }

void TabStrip::Select(int tab) {
  if (tab < 1 || tab > kTabCount) return;
  bar_->setCurrentIndex(tab - 1);
}

QWidget* TabStrip::Page(int tab) const {
  if (tab < 1 || tab > kTabCount) return nullptr;
  return pages_[static_cast<size_t>(tab - 1)];
}

// Adding the same control twice puts it in the list twice.
void TabStrip::AddControl(int tab, QWidget* control) {
  if (tab < 1 || tab > kTabCount || control == nullptr) return;
  QWidget* page = Page(tab);
  if (control->parentWidget() != page) {
    // The geometry is read before reparenting and set again afterwards, so the control keeps the
    // same rectangle, now on the page. It is shown because a widget given a new parent becomes
    // hidden.
    const QRect place = control->geometry();
    control->setParent(page);
    control->setGeometry(place);
  }
  controls_[static_cast<size_t>(tab - 1)].append(control);
  control->show();
}

const QList<QPointer<QWidget>>& TabStrip::Controls(int tab) const {
  // For a tab out of range, a static empty list lets the method still return a reference.
  static const QList<QPointer<QWidget>> kNone;
  if (tab < 1 || tab > kTabCount) return kNone;
  return controls_[static_cast<size_t>(tab - 1)];
}

// This is called only from the currentChanged handler, with a tab from 1 to 8. Controls deleted
// since they were added read null through QPointer and are skipped. The bar is raised last so that
// it stays over the page's top edge.
void TabStrip::ShowControlsOf(int tab) {
  for (int t = 1; t <= kTabCount; ++t) {
    if (t != tab) Page(t)->hide();
  }
  for (const auto& c : controls_[static_cast<size_t>(tab - 1)]) {
    if (c) c->show();
  }
  Page(tab)->show();
  bar_->raise();
}

void TabStrip::SetBackgroundColors(const QColor& top, const QColor& bottom) {
  top_ = top;
  bottom_ = bottom;
  update();
}

void TabStrip::Refresh() {
  // Every page covers the whole strip. The bar then shrinks to its natural size in the top-left
  // corner.
  for (QWidget* page : pages_) page->setGeometry(rect());
  bar_->adjustSize();
  bar_->move(0, 0);
  bar_->raise();
  update();
}

void TabStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, top_);
  g.setColorAt(1, bottom_);
  p.fillRect(rect(), g);
  // The line under the tabs that marks where the page begins.
  p.setPen(QColor(52, 153, 254));
  // The line is drawn at the bar's current height, so it follows the bar after Refresh resizes it.
  p.drawLine(0, bar_->height(), width(), bar_->height());
}

// Any resize lays the pages and the bar out again.
void TabStrip::resizeEvent(QResizeEvent*) { Refresh(); }

}  // namespace kelvora::mainwindow
