// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/exit_page.h"

#include "mainwindow/decorations.h"
#include "mainwindow/twips.h"

namespace kelvora::mainwindow {

ExitPage::ExitPage(QWidget* page, std::function<void()> endClicked) {
  gradient_ = new GradientPicture(page);
  gradient_->setObjectName(QStringLiteral("Picture6"));
  // Positions and sizes are given in twips.
  PlaceTwips(gradient_, 3840, 2880, 7680, 4320);
  logo_ = new views::LogoPicture(page);
  logo_->setObjectName(QStringLiteral("Picture3"));
  PlaceTwips(logo_, 6525, 3600, views::kLogoWidthTwips, views::kLogoHeightTwips);
  endButton_ = new QPushButton(QStringLiteral("&End"), page);
  endButton_->setObjectName(QStringLiteral("Command8"));
  endButton_->setFont(VerdanaFont(12, true));
  endButton_->setToolTip(QStringLiteral("ends the program at once"));
  PlaceTwips(endButton_, 6675, 4800, 2010, 600);
  // endButton_ is the connection's context, so the connection goes when the button is destroyed.
  QObject::connect(endButton_, &QPushButton::clicked, endButton_, std::move(endClicked));
}

// Gradient, logo and button are returned in the order they were created.
std::vector<QWidget*> ExitPage::Controls() const { return {gradient_, logo_, endButton_}; }

void ExitPage::InitControls() {
  endButton_->hide();
  logo_->hide();
  gradient_->hide();
}

// The page keeps no state of its own: leaving does nothing, and entering always succeeds.
void ExitPage::Leave(const views::TabChange&) {}

bool ExitPage::Enter(const views::TabChange&) { return true; }

}  // namespace kelvora::mainwindow
