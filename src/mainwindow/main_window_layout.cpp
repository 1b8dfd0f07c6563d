// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's size: the limits the window system holds it to, and the
// layout of the tab strip and every page for the size it has.

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "mainwindow/main_window.h"
#include "mainwindow/status_bar.h"
#include "mainwindow/twips.h"
#include "views/tab_page.h"

namespace kelvora::mainwindow {

QSize MainWindow::WorkArea() const {
  if (options_.workArea) return options_.workArea();
  if (options_.screenSize) return options_.screenSize();
  const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
  return shownOn ? shownOn->availableGeometry().size() : QSize(kMinimumScreenWidth, kMinimumScreenHeight);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (initDone_) LayoutMainForm();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // A window brought back from maximised may keep its size, so no resize
  // runs the layout; the limits of the normal window are set here instead.
  // The window manager puts the normal window's frame around it a moment
  // after the change, and a busy desktop takes longer: the limits are looked
  // at again a little later (a look that finds them right changes nothing).
  if (initDone_ && event->type() == QEvent::WindowStateChange) {
    ApplyWindowLimits();
    for (int ms : {150, 600, 2000}) QTimer::singleShot(ms, this, [this] { ApplyWindowLimits(); });
  }
}

QSize MainWindow::MinimumOuterSize() const {
  const QSize area = WorkArea();
  return {std::min(kMinimumScreenWidth, area.width()), std::min(kMinimumScreenHeight, area.height())};
}

void MainWindow::ApplyWindowLimits() {
  // The window is never smaller than the screen the program demands, nor
  // larger than the work area of the screen it is on; where a panel leaves
  // less than the program demands, the work area is the limit. The window
  // system holds the limits while the user drags. A maximised (or
  // minimised) window is left as the window system sized it: limits set
  // then, with the frame not yet known, would undo the maximising. Its upper
  // limit goes, though: on a busy desktop the window manager may report the
  // window normal for a moment before it maximises it, and a limit set in
  // that moment (the work area less the normal frame) would keep the
  // maximised window a frame's width short of the screen.
  if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) {
    if (!(windowState() & Qt::WindowMinimized) && maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX))
      setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return;
  }
  const QSize frameExtra = frameGeometry().size() - geometry().size();
  const QSize minimumClient = (MinimumOuterSize() - frameExtra).expandedTo(QSize(1, 1));
  const QSize maximumClient = (WorkArea() - frameExtra).expandedTo(minimumClient);
  // Where the work area is no larger than the screen the program demands,
  // the two limits meet, and a window manager does not maximise a window of
  // one fixed size: one that found the window normal for a moment at
  // start-up would leave it unmaximised. There the upper limit is left open
  // and the window held to the room by this look instead.
  QSize upper = maximumClient;
  if (upper.width() <= minimumClient.width()) upper.setWidth(QWIDGETSIZE_MAX);
  if (upper.height() <= minimumClient.height()) upper.setHeight(QWIDGETSIZE_MAX);
  if (minimumSize() != minimumClient) setMinimumSize(minimumClient);
  if (maximumSize() != upper) setMaximumSize(upper);
  if (width() > maximumClient.width() || height() > maximumClient.height())
    resize(size().boundedTo(maximumClient));
}

void MainWindow::LayoutMainForm() {
  ApplyWindowLimits();
  const QSize minimumOuter = MinimumOuterSize();

  const QSize outer = frameGeometry().size();
  const double width = Twips(std::max(outer.width(), minimumOuter.width()));
  const double height = Twips(std::max(outer.height(), minimumOuter.height()));
  scaleX_ = width / kDesignWidthTwips;
  scaleY_ = height / kDesignHeightTwips;

  // The strip spans the window; its controls move while hidden. The
  // selected tab is left as it is: selecting another and back would run the
  // tab switch twice and end a Values run waiting between two blocks.
  const bool stripWasVisible = tabStrip_->isVisible();
  tabStrip_->hide();
  tabStrip_->setGeometry(0, 0, Px(width), Px(height));
  const views::PageArea area{Twips(tabStrip_->width()), Twips(tabStrip_->height()), scaleX_, scaleY_,
                             Twips(statusBar_->height())};
  for (views::TabPage* page : pages_) page->Layout(area);

  tabStrip_->Refresh();
  if (stripWasVisible || initDone_) tabStrip_->show();
}

}  // namespace kelvora::mainwindow
