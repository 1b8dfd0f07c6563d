// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/ini_settings.h"

#include <QDir>

namespace kelvora::shared {

// On Windows a fixed folder on drive C; elsewhere StoredData in the user's home, written with the
// platform's separators.
QString DefaultDataPath() {
#ifdef Q_OS_WIN
  return QStringLiteral("c:\\StoredData");
#else
  return QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/StoredData"));
#endif
}

}  // namespace kelvora::shared
