// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's tab strip: eight tabs along the top of one surface that
// holds the controls of every tab. Each tab keeps the list of controls it
// shows; selecting a tab (by the user or from code) shows that tab's list,
// hides every other tab's, and then announces the selection, so a handler
// sees the new page and can hide or show single controls on top of it.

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

  // The surface on which the tabs' controls stand (design coordinates are
  // relative to it, the tab bar lies on its top edge).
  QWidget* Surface() { return this; }
  // Adds `control` (a child of the surface) to the list of `tab`.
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
  std::array<QList<QPointer<QWidget>>, kTabCount> controls_;
  QColor top_ = Qt::white;
  QColor bottom_ = QColor(52, 153, 254);
};

}  // namespace kelvora::mainwindow
