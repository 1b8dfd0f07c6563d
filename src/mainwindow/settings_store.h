// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The per-user settings store: organisation and application "Kelvora", group
// "INI", one text per key. Numbers are kept in the user's locale, so a store
// is read back in the locale it was written in.

#include <QList>
#include <QLocale>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "shared/dialogs.h"
#include "shared/ini_settings.h"

namespace kelvora::mainwindow {

// A stored text that did not convert to its field, and the default the field
// took instead (both as the store would hold them).
struct UnreadableSetting {
  QString key;
  QString stored;
  QString taken;
};

// What became of a write to the store: the file it went to and, when it
// failed, why in the system's words ("Permission denied", "No space left on
// device", ...).
struct StoreOutcome {
  bool written = true;
  QString fileName;
  QString reason;
  explicit operator bool() const { return written; }
};

// The 38 keys in the order they are written; the last, "Number of samples",
// is written as "3" by every save and never read.
const QStringList& SettingsKeys();

// A store file that is no settings file (binary, UTF-16, far too long, or
// not readable at all), and where it was put.
struct UnusableStore {
  QString fileName;
  QString reason;
  // The name it now has beside the store; empty when it could not be moved,
  // and then `moveError` says why.
  QString setAsideAs;
  QString moveError;
};

// A settings file holds a few kilobytes; anything far beyond is no store of
// this program and is not handed to the parser.
constexpr qint64 kMaxStoreBytes = 256 * 1024;

struct LoadedSettings {
  // Keys whose stored text did not convert or lies outside the field's range.
  QList<UnreadableSetting> unreadable;
  std::optional<UnusableStore> unusableStore;
};

// Looks at the store file before anything parses it: one that is no settings
// file is renamed aside ("Kelvora.conf" becomes "Kelvora.conf.bad", or
// ".bad.2", ".bad.3" ... when an earlier one is kept there), so that the
// program starts with its defaults and writes a fresh store. Nothing when the
// file is absent or looks like a settings file.
std::optional<UnusableStore> SetAsideUnusableStore();

// Fills `ini` from the store, key by key in table order; a key that is not in
// the store takes its default. A stored text that does not convert to its
// field (letters in a number, an empty integer, an integer beyond 16 bits, a
// float beyond single range, a Boolean that is neither word nor number) or
// whose value the field cannot take (a unit, tab or list position that does
// not exist, a frequency whose samples are not 1 us to 1 s apart, a
// negative refresh interval, an unknown file format) also takes the default; the keys for which that
// happened are returned so that the caller may mention them. A store that
// is no settings file is set aside first (SetAsideUnusableStore) and every
// field keeps its default.
LoadedSettings LoadSettings(shared::IniSettings& ini, const QLocale& locale = QLocale());

// Writes all 37 fields and "Number of samples" = "3", then calls
// `refreshStatusBar` when one is given.
StoreOutcome SaveSettings(const shared::IniSettings& ini, const std::function<void()>& refreshStatusBar = {},
                          const QLocale& locale = QLocale());

// Writes the key "MainActiveTab" alone (the tab switch keeps it current
// between full saves).
StoreOutcome SaveMainActiveTab(int16_t tab);

// Tells the user what went wrong with the store. The store is written after
// every change, so a store that cannot be written is told once, not at every
// keystroke; once a write succeeds again, a new failure is told again.
class StoreMessages {
 public:
  explicit StoreMessages(shared::Dialogs& dialogs) : dialogs_(dialogs) {}
  void Loaded(const LoadedSettings& loaded);
  void Saved(const StoreOutcome& outcome);

 private:
  shared::Dialogs& dialogs_;
  bool failureTold_ = false;
};

}  // namespace kelvora::mainwindow
