// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Widget tests need one QApplication per test program; whichever test comes
// first makes it.

#include <QApplication>

#include "views/controls/fit_text.h"

namespace kelvora::testing {

inline void EnsureApplication() {
  if (QApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "kelvora_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  // The faces the program itself uses where the design's are missing.
  views::SubstituteMissingFaces();
}

}  // namespace kelvora::testing
