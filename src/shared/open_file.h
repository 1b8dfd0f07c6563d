// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Opening a file the program wrote, for the user to look at.

#include <QString>

#include "shared/dialogs.h"

namespace kelvora::shared {

// Opens `path` with the desktop's viewer. Where nothing can open it (no
// viewer installed, the file gone), the "Attention" message says `lead` and
// where the file lies, so that the user can open it by hand. False then.
bool OpenFileOrSayWhere(Dialogs& dialogs, const QString& path, const QString& lead);

}  // namespace kelvora::shared
