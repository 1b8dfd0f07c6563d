// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/recorder_page.h"

#include <utility>

#include "recorder/recorder_tab.h"

namespace kelvora::mainwindow {

RecorderPage::RecorderPage(QWidget* page, recorder::RecorderTab& recorder,
                           std::function<QString()> secondStreamId)
    : recorder_(recorder), secondStreamId_(std::move(secondStreamId)) {
  // The logo is a child of the page, so Qt deletes it with the page; it is the one control this
  // class adds to the recorder's list.
  logo_ = new views::LogoPicture(page);
  logo_->setObjectName(QStringLiteral("Picture1(1)"));
}

std::vector<QWidget*> RecorderPage::Controls() const {
  std::vector<QWidget*> all = recorder_.Controls();
  all.push_back(logo_);
  return all;
}

void RecorderPage::InitControls() {
  recorder_.InitControls();
  logo_->hide();
}

void RecorderPage::Leave(const views::TabChange&) {
  recorder_.ResetForTabChange();
  logo_->hide();
}

// The logo is shown before the recorder's step runs, so it stays visible even when EnterTab
// returns false. With no secondStreamId callable set, the recorder gets an empty ID.
bool RecorderPage::Enter(const views::TabChange&) {
  logo_->show();
  return recorder_.EnterTab(secondStreamId_ ? secondStreamId_() : QString());
}

// Only the logo is placed here, in the corner of the page area.
void RecorderPage::Layout(const views::PageArea& area) { logo_->PlaceInCorner(area.width, area.height); }

views::ToggleButton* RecorderPage::RunButton() const { return recorder_.RunButton(); }

}  // namespace kelvora::mainwindow
