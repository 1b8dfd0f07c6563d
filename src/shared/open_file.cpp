// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/open_file.h"

#include <QDir>

namespace kelvora::shared {

bool OpenFileOrSayWhere(Dialogs& dialogs, const QString& path, const QString& lead) {
  // A true answer ends here with no message.
  if (dialogs.OpenWithShell(path)) return true;
  QString text = lead;
  // The reason line is added only when the failure text is not empty; lines break with CR LF.
  if (const QString reason = dialogs.ShellOpenFailure(path); !reason.isEmpty())
    text += QStringLiteral("\r\n\r\nReason: ") + reason;
  // The path is shown with the platform's separators.
  text += QStringLiteral("\r\n\r\nThe file is stored as:\r\n") + QDir::toNativeSeparators(path);
  dialogs.ShowMessage(QStringLiteral("Attention"), text, MessageIcon::Warning);
  return false;
}

}  // namespace kelvora::shared
