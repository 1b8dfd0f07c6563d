// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Exit tab: what the window shows while the program shuts down, the
// gradient "Picture6" with the logo "Picture3" on it, and the "&End" button
// "Command8" that ends the program at once. Selecting the tab starts the
// shutdown, which is the window's.

#include <QPushButton>
#include <functional>
#include <vector>

#include "views/controls/logo_picture.h"
#include "views/tab_page.h"

namespace kelvora::mainwindow {

class ExitPage : public views::TabPage {
 public:
  // `endClicked` runs when "&End" is clicked.
  ExitPage(QWidget* page, std::function<void()> endClicked);

  std::vector<QWidget*> Controls() const override;
  // Start-up: everything hidden until the tab shows it.
  void InitControls() override;
  void Leave(const views::TabChange& change) override;
  bool Enter(const views::TabChange& change) override;

  QWidget* Logo() const { return logo_; }
  QPushButton* EndButton() const { return endButton_; }

 private:
  QWidget* gradient_ = nullptr;         // Picture6
  views::LogoPicture* logo_ = nullptr;  // Picture3
  QPushButton* endButton_ = nullptr;    // Command8
};

}  // namespace kelvora::mainwindow
