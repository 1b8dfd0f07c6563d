// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The per-user settings store: organisation and application "Kelvora", group
// "INI", one text per key. Numbers are kept in the user's locale, so a store
// is read back in the locale it was written in.

#include <QLocale>
#include <QStringList>

#include <cstdint>
#include <functional>

#include "shared/ini_settings.h"

namespace kelvora::mainwindow {

// The 38 keys in the order they are written; the last, "Number of samples",
// is written as "3" by every save and never read.
const QStringList& SettingsKeys();

// Fills `ini` from the store, key by key in table order; a key that is not in
// the store takes its default. A stored text that does not convert to its
// field (letters in a number, an empty integer, an integer beyond 16 bits, a
// float beyond single range, a Boolean that is neither word nor number) also
// takes the default; the keys for which that happened are returned so that
// the caller may mention them.
QStringList LoadSettings(shared::IniSettings& ini, const QLocale& locale = QLocale());

// Writes all 37 fields and "Number of samples" = "3", then calls
// `refreshStatusBar` when one is given. False when the store could not be
// written.
bool SaveSettings(const shared::IniSettings& ini, const std::function<void()>& refreshStatusBar = {},
                  const QLocale& locale = QLocale());

// Writes the key "MainActiveTab" alone (the tab switch keeps it current
// between full saves).
bool SaveMainActiveTab(int16_t tab);

}  // namespace kelvora::mainwindow
