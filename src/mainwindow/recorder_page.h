// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Recorder tab as a page of the window: the recorder's own controls and
// the tab's small logo, entered and left through the recorder's tab steps.

#include <QString>
#include <functional>
#include <vector>

#include "views/controls/logo_picture.h"
#include "views/tab_page.h"

namespace kelvora::recorder {
class RecorderTab;
}

namespace kelvora::mainwindow {

class RecorderPage : public views::TabPage {
 public:
  // `secondStreamId` reads the Setup tab's second stream ID.
  RecorderPage(QWidget* page, recorder::RecorderTab& recorder, std::function<QString()> secondStreamId);

  std::vector<QWidget*> Controls() const override;
  void InitControls() override;
  void Leave(const views::TabChange& change) override;
  // False when there is no data folder to record into.
  bool Enter(const views::TabChange& change) override;
  void Layout(const views::PageArea& area) override;
  views::ToggleButton* RunButton() const override;

  QWidget* Logo() const { return logo_; }  // Picture1(1)

 private:
  recorder::RecorderTab& recorder_;
  std::function<QString()> secondStreamId_;
  views::LogoPicture* logo_ = nullptr;
};

}  // namespace kelvora::mainwindow
