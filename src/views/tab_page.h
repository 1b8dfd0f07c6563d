// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the main window knows of a tab. Each tab is a page that owns its
// controls, places them for any window size and decides what happens when
// the tab is entered and left; the window only holds the pages, selects
// them and orders start-up and shutdown. It asks pages, never their
// controls.

#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace kelvora::views {

class StreamOptionPair;
class ToggleButton;

// The room the window gives every page: the tab strip's size in twips, its
// scale against the design size, and the height the status bar takes from
// the bottom of the strip.
struct PageArea {
  double width = 0;
  double height = 0;
  double scaleX = 1;
  double scaleY = 1;
  double statusBarHeight = 0;
};

// A tab change as the pages see it. The change stops the capture and
// yields, and a RUN clicked meanwhile belongs to the new tab: its mode,
// capture and button must stand, so a page switches its own run off only
// while none was started.
class TabChange {
 public:
  explicit TabChange(std::function<bool()> runStartedMeanwhile)
      : runStartedMeanwhile_(std::move(runStartedMeanwhile)) {}
  // Asked again before each switch-off: the handlers it runs yield too.
  bool RunStartedMeanwhile() const { return runStartedMeanwhile_ && runStartedMeanwhile_(); }

 private:
  std::function<bool()> runStartedMeanwhile_;
};

class TabPage {
 public:
  virtual ~TabPage() = default;

  // Every control of the page, for the tab strip's list of the tab.
  virtual std::vector<QWidget*> Controls() const = 0;

  // Start-up, before the settings reach the page: colours, and what stays
  // hidden until the page is entered.
  virtual void InitControls() {}

  // Every tab change, for every page, before the new tab is entered: what
  // the page shows only while selected is hidden, a run of its own ended.
  virtual void Leave(const TabChange& change) = 0;

  // The page's tab was selected. False: the page cannot be used as things
  // stand (it has told the user why) and the window leads elsewhere.
  virtual bool Enter(const TabChange& change) = 0;

  // Places the page's controls for the window's size.
  virtual void Layout(const PageArea& area) { (void)area; }

  // The RUN/STOP toggle of the page's own capture; none by default.
  virtual ToggleButton* RunButton() const { return nullptr; }

  // Shows or hides the red ring around that toggle, which marks a running
  // capture; a page without one ignores it.
  virtual void SetCaptureRingVisible(bool visible) { (void)visible; }

  // The page's pair of stream options, captioned with the stream IDs; none
  // by default.
  virtual StreamOptionPair* StreamOptions() const { return nullptr; }
};

}  // namespace kelvora::views
