// SPDX-License-Identifier: GPL-3.0-or-later
// What the window tells about its settings store: a store it cannot write is
// told once, with the file and the reason, however often the settings are
// saved; a hand-edited store with unreadable keys is told at the start, with
// the defaults taken, and the start goes on.

#include <QDir>
#include <QFileInfo>

#include "mainwindow/main_window_fixture.h"

namespace kelvora::testing {
namespace {

class StoreMessagesTest : public MainWindowTest {
 protected:
  static QString StoreFile() {
    QSettings probe(QStringLiteral("Kelvora"), QStringLiteral("Kelvora"));
    return probe.fileName();
  }
  size_t SaveFailures() const {
    size_t n = 0;
    for (const RecordedMessage& m : dialogs.messages)
      if (m.text.startsWith(QStringLiteral("The settings could not be saved!"))) ++n;
    return n;
  }
};

TEST_F(StoreMessagesTest, AStoreThatCannotBeWrittenIsToldOnceWithFileAndReason) {
  // The store's file is a folder: no save can write it.
  ASSERT_TRUE(QDir().mkpath(StoreFile()));
  Start();
  ASSERT_EQ(SaveFailures(), 1u) << "the start-up saves many times, and says it once";
  const RecordedMessage told = [this] {
    for (const RecordedMessage& m : dialogs.messages)
      if (m.text.startsWith(QStringLiteral("The settings could not be saved!"))) return m;
    return RecordedMessage{};
  }();
  EXPECT_EQ(told.title, QStringLiteral("Attention"));
  EXPECT_EQ(told.icon, shared::MessageIcon::Warning);
  EXPECT_TRUE(told.text.contains(QStringLiteral("File: ") + QDir::toNativeSeparators(StoreFile())))
      << told.text.toStdString();
  EXPECT_TRUE(told.text.contains(QStringLiteral("Reason: the settings file is a folder")))
      << told.text.toStdString();

  // More changes, more failed saves (full saves and the tab's own): no more words.
  Box(13)->setText(QStringLiteral("700"));
  Box(0)->setText(QStringLiteral("vlan"));
  window->Tabs()->Select(mainwindow::kTabSetup);
  EXPECT_EQ(SaveFailures(), 1u);
  // The settings in force are the user's, saved or not.
  EXPECT_EQ(settings.InternalDelay, 700);

  // Writable again: the next change is saved; a later fault is told anew.
  ASSERT_TRUE(QDir(StoreFile()).removeRecursively());
  Box(13)->setText(QStringLiteral("800"));
  EXPECT_EQ(Stored(QStringLiteral("Internal Delay")), QStringLiteral("800"));
  EXPECT_EQ(SaveFailures(), 1u);
  ASSERT_TRUE(QFile::remove(StoreFile()));
  ASSERT_TRUE(QDir().mkpath(StoreFile()));
  Box(13)->setText(QStringLiteral("900"));
  Box(13)->setText(QStringLiteral("950"));
  EXPECT_EQ(SaveFailures(), 2u);
}

TEST_F(StoreMessagesTest, UnreadableKeysAreNamedWithTheirDefaultsAndTheStartGoesOn) {
  Store(QStringLiteral("Internal Delay"), QStringLiteral("5x0"));
  Store(QStringLiteral("ACDC"), QStringLiteral("maybe"));
  Store(QStringLiteral("UnitCurrent"), QStringLiteral("1"));
  Start();
  ASSERT_FALSE(dialogs.messages.empty());
  const RecordedMessage& first = dialogs.messages.front();
  EXPECT_EQ(first.title, QStringLiteral("Attention"));
  EXPECT_EQ(first.text, QStringLiteral("These settings could not be read; they take their defaults:\r\n"
                                       "- \"Internal Delay\": \"5x0\" -> \"500\"\r\n"
                                       "- \"ACDC\": \"maybe\" -> \"False\""));
  // The start went on with the defaults and with the keys it could read.
  EXPECT_EQ(Box(13)->text(), QStringLiteral("500"));
  EXPECT_FALSE(settings.ACDC);
  EXPECT_EQ(settings.UnitCurrent, 1);
  EXPECT_TRUE(window->isVisible());
  // The start saved readable texts: the next start has nothing to say.
  state.modes.Exiting = true;
  window->close();
  window.reset();
  state.modes.Exiting = false;
  dialogs.messages.clear();
  Start();
  for (const RecordedMessage& m : dialogs.messages)
    EXPECT_FALSE(m.text.contains(QStringLiteral("could not be read")));
}

// A store of another kind (binary here) is told, set aside, and the start
// goes on with the defaults, writing a fresh store.
TEST_F(StoreMessagesTest, AStoreThatIsNoSettingsFileIsToldAndSetAside) {
  const QString file = StoreFile();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("[INI]\nInternal%20Delay=250\n") + QByteArray(64, '\0'));
  }
  Start();
  ASSERT_FALSE(dialogs.messages.empty());
  const RecordedMessage& first = dialogs.messages.front();
  EXPECT_EQ(first.title, QStringLiteral("Attention"));
  EXPECT_EQ(first.icon, shared::MessageIcon::Warning);
  EXPECT_EQ(first.text,
            QStringLiteral("The settings file is no settings file; all settings take their defaults."
                           "\r\n\r\nFile: ") +
                QDir::toNativeSeparators(file) +
                QStringLiteral("\r\nReason: it holds binary data (NUL bytes)\r\n"
                               "It was set aside as: ") +
                QDir::toNativeSeparators(file + QStringLiteral(".bad")));
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(Box(13)->text(), QStringLiteral("500"));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(Stored(QStringLiteral("Internal Delay")), QStringLiteral("500"));
}

}  // namespace
}  // namespace kelvora::testing
