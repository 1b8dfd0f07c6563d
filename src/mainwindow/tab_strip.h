// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's tab strip: eight tabs along the top, and for each tab a
// page as large as the strip on which that tab's controls stand (design
// coordinates are relative to the strip, the tab bar lies over the pages'
// top edge). Only the selected tab's page is displayed, so a control of
// another tab never shows, whatever its own visibility. Each tab keeps the
// list of controls it shows; selecting a tab (by the user or from code)
// displays its page, shows every control of its list, and then announces the
// selection, so a handler sees the new page and can hide or show single
// controls on it.

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <array>

class QTabBar;

namespace kelvora::mainwindow {

// Tab numbers, 1-based as stored in "MainActiveTab".
enum MainTab : int {
  kTabInfo = 1,
  kTabValues = 2,
  kTabPhasor = 3,
  kTabWaveforms = 4,
  kTabRecorder = 5,
  kTabReport = 6,
  kTabSetup = 7,
  kTabExit = 8,
};
constexpr int kTabCount = 8;

class TabStrip : public QWidget {
  Q_OBJECT

 public:
  explicit TabStrip(QWidget* parent = nullptr);

  // 1-based selected tab.
  int Selected() const;
  // Selecting the tab that is already selected changes nothing and
  // announces nothing.
  void Select(int tab);

  // The page of `tab`, the parent of that tab's controls.
  QWidget* Page(int tab) const;
  // Adds `control` to the list of `tab`; a control not yet on the tab's
  // page moves there, keeping its place.
  void AddControl(int tab, QWidget* control);
  const QList<QPointer<QWidget>>& Controls(int tab) const;

  void SetBackgroundColors(const QColor& top, const QColor& bottom);
  QTabBar* Bar() const { return bar_; }

  // Lays the tab bar out along the top edge again and keeps it on top.
  void Refresh();

 signals:
  void TabSelected(int tab);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowControlsOf(int tab);

  QTabBar* bar_ = nullptr;
  std::array<QWidget*, kTabCount> pages_{};
  std::array<QList<QPointer<QWidget>>, kTabCount> controls_;
  QColor top_ = Qt::white;
  QColor bottom_ = QColor(52, 153, 254);
};

}  // namespace kelvora::mainwindow
