// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window quotes its design rectangles with the same helpers as the
// views it holds.

#include "views/controls/twips.h"

namespace kelvora::mainwindow {

using views::kDesignHeightTwips;
using views::kDesignWidthTwips;
using views::kTwipsPerPixel;
using views::PlaceTwips;
using views::Px;
using views::SetBackground;
using views::Twips;
using views::TwipsRect;
using views::VerdanaFont;

}  // namespace kelvora::mainwindow
