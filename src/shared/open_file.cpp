// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/open_file.h"

#include <QDir>

namespace kelvora::shared {

bool OpenFileOrSayWhere(Dialogs& dialogs, const QString& path, const QString& lead) {
  if (dialogs.OpenWithShell(path)) return true;
  dialogs.ShowMessage(
      QStringLiteral("Attention"),
      lead + QStringLiteral("\r\n\r\nThe file is stored as:\r\n") + QDir::toNativeSeparators(path),
      MessageIcon::Warning);
  return false;
}

}  // namespace kelvora::shared
