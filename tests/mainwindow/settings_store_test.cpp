// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/settings_store.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "shared/qstring_printer.h"

namespace kelvora::mainwindow {
namespace {

using shared::IniSettings;

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

// Points the per-user store at a fresh folder for every test.
class SettingsStoreTest : public ::testing::Test {
 protected:
  // Both formats are pointed at the temporary folder, so the store lands there whichever format it
  // uses. An invalid folder stops the test before any path is set.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
  }

  // Opens its own QSettings on the same organisation and application as the store and reads under
  // the INI group, so it sees only what a save has put on disk. A missing key comes back as an
  // empty string.
  static QString Stored(const QString& key) {
    QSettings s(QStringLiteral("Kelvora"), QStringLiteral("Kelvora"));
    return s.value(QStringLiteral("INI/") + key).toString();
  }

  // Lists the keys directly in the INI group. An empty list means the store holds nothing, which
  // the tests use to prove that a load wrote nothing.
  static QStringList StoredKeys() {
    QSettings s(QStringLiteral("Kelvora"), QStringLiteral("Kelvora"));
    s.beginGroup(QStringLiteral("INI"));
    return s.childKeys();
  }

  // Writes one key as text through QSettings, which percent-encodes spaces in key names the way
  // the store's file holds them. The QSettings object writes its change when it goes out of scope,
  // before the load under test runs.
  static void Put(const QString& key, const QString& text) {
    QSettings s(QStringLiteral("Kelvora"), QStringLiteral("Kelvora"));
    s.setValue(QStringLiteral("INI/") + key, text);
  }

  // Writes the store file by hand, as a user with an editor would.
  void WriteRawStore(const QByteArray& contents) {
    // The probe only yields the file name the store uses. The folder may not exist yet in a fresh
    // temporary directory, so it is made before the file is truncated and written.
    QSettings probe(QStringLiteral("Kelvora"), QStringLiteral("Kelvora"));
    const QString file = probe.fileName();
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(contents);
  }

  // Moves many fields off their defaults, so comparing a loaded result against IniSettings{} shows
  // any field a load left untouched. The path holds a space, DataName C holds a comma and
  // Frequency holds a fraction, to exercise quoting and decimal separators. The values stay inside
  // the ranges a load accepts, so a round trip brings them back unchanged.
  static IniSettings Changed() {
    IniSettings ini;
    ini.DataPath = QStringLiteral("/data/sv records");
    ini.UsedNetworkAdapter = 3;
    ini.UnitResolution = -1;
    ini.UnitCurrent = 1;
    ini.UnitVoltage = 2;
    ini.InternalDelay = 1500;
    ini.DataName[2] = QStringLiteral("Feeder 3, phase C");
    ini.Printerchoice = 2;
    ini.Filterstring = QStringLiteral("vlan 5");
    ini.FilterContentString = {QStringLiteral("MU01"), QStringLiteral("MU02")};
    ini.SensorEnabled = {1, 0, 1, 0, 1, 1, 0, 1};
    ini.Frequency = 49.5f;
    ini.ACDC = true;
    ini.SetupDone = true;
    ini.CurrentTriggerWave = 0.125f;
    ini.VoltageTriggerWave = 110.75f;
    ini.BeforeTriggerWaveTime = 0.5f;
    ini.AfterTriggerWaveTime = 12.0f;
    ini.SingleTrigger = -1;
    ini.TriggerPause = 0;
    ini.MainActiveTab = 5;
    ini.FileFormat = QStringLiteral("COMTRADE");
    return ini;
  }

  // Created before SetUp and removed with its contents when the fixture ends, taking every store
  // written by the test with it.
  QTemporaryDir dir_;
};

TEST_F(SettingsStoreTest, EmptyStoreGivesEveryDefault) {
  // The settings start changed, so the equality with IniSettings{} below proves the load reset
  // every compared field rather than finding them already at their defaults.
  IniSettings ini = Changed();
  EXPECT_TRUE(LoadSettings(ini, kEnglish).unreadable.isEmpty());
  EXPECT_EQ(ini, IniSettings{});
  EXPECT_EQ(ini.UsedNetworkAdapter, 1);
  EXPECT_EQ(ini.InternalDelay, 500);
  EXPECT_EQ(ini.DataName[0], QStringLiteral("Current Sensor A"));
  EXPECT_EQ(ini.DataName[7], QStringLiteral("Voltage Sensor N"));
  EXPECT_EQ(ini.SensorEnabled, (std::array<int16_t, 8>{1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(ini.Frequency, 50.0f);
  EXPECT_EQ(ini.MainActiveTab, 1);
  EXPECT_EQ(ini.FileFormat, QStringLiteral("TXT"));
  EXPECT_TRUE(StoredKeys().isEmpty()) << "loading must not write";
}

TEST_F(SettingsStoreTest, EveryDefaultOfTheTable) {
  IniSettings ini = Changed();
  LoadSettings(ini, kEnglish);
  // The default path is the home folder plus StoredData, in the platform's separators.
  EXPECT_EQ(ini.DataPath, QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/StoredData")));
  EXPECT_EQ(ini.UnitResolution, 0);
  EXPECT_EQ(ini.UnitCurrent, 0);
  EXPECT_EQ(ini.UnitVoltage, 0);
  const char* names[] = {"Current Sensor A", "Current Sensor B", "Current Sensor C", "Current Sensor N",
                         "Voltage Sensor A", "Voltage Sensor B", "Voltage Sensor C", "Voltage Sensor N"};
  for (size_t c = 0; c < 8; ++c) EXPECT_EQ(ini.DataName[c], QString::fromLatin1(names[c])) << c;
  EXPECT_EQ(ini.Printerchoice, 0);
  EXPECT_EQ(ini.Filterstring, QString());
  EXPECT_EQ(ini.FilterContentString[0], QString());
  EXPECT_EQ(ini.FilterContentString[1], QString());
  EXPECT_FALSE(ini.ACDC);
  EXPECT_FALSE(ini.SetupDone);
  EXPECT_EQ(ini.CurrentTriggerWave, 20.0f);
  EXPECT_EQ(ini.VoltageTriggerWave, 15.0f);
  EXPECT_EQ(ini.BeforeTriggerWaveTime, 2.0f);
  EXPECT_EQ(ini.AfterTriggerWaveTime, 5.0f);
  EXPECT_EQ(ini.SingleTrigger, 1);
  EXPECT_EQ(ini.TriggerPause, 10);
}

// The keys as the user's existing stores hold them, typos and blanks
// included; a key spelt differently would silently lose a setting.
TEST_F(SettingsStoreTest, KeysInTableOrder) {
  const QStringList expected{"Path of stored data",
                             "Used Networkadapter",
                             "Unit Resolution",
                             "UnitCurrent",
                             "UnitVoltage",
                             "Internal Delay",
                             "DataName A",
                             "DataName B",
                             "DataName C",
                             "DataName D",
                             "DataName E",
                             "DataName F",
                             "DataName G",
                             "DataName H",
                             "Printerchoice",
                             "Filterstring",
                             "FilterContentString",
                             "FilterContentString2",
                             "Sensor A enabled",
                             "Sensor B enabled",
                             "Sensor C enabled",
                             "Sensor D enabled",
                             "Sensor E enabled",
                             "Sensor F enabled",
                             "Sensor G enabled",
                             "Sensor H enabled",
                             "Frequency",
                             "ACDC",
                             "SetupDone",
                             "CurrentTriggerWave",
                             "VoltageTriggerWave",
                             "BeforeTriggerWaveTime",
                             "AfterTriggerWaveTime",
                             "SingleTrigger",
                             "TriggerPause",
                             "MainActiveTab",
                             "FileFormat",
                             "Number of samples"};
  // The comparison depends on order, so a reordered list fails as well as a renamed key.
  EXPECT_EQ(SettingsKeys(), expected);
}

// Each key is read into its own field: a save of distinct values read back
// field by field catches two keys crossed over.
TEST_F(SettingsStoreTest, EachKeyHoldsItsOwnField) {
  // No refresh callback is passed; an empty one is accepted.
  ASSERT_TRUE(SaveSettings(Changed(), {}, kEnglish));
  const std::pair<const char*, const char*> stored[] = {{"Path of stored data", "/data/sv records"},
                                                        {"Used Networkadapter", "3"},
                                                        {"Unit Resolution", "-1"},
                                                        {"UnitVoltage", "2"},
                                                        {"Printerchoice", "2"},
                                                        {"Filterstring", "vlan 5"},
                                                        {"FilterContentString", "MU01"},
                                                        {"FilterContentString2", "MU02"},
                                                        {"Sensor G enabled", "0"},
                                                        {"Sensor H enabled", "1"},
                                                        {"VoltageTriggerWave", "110.75"},
                                                        {"BeforeTriggerWaveTime", "0.5"},
                                                        {"TriggerPause", "0"},
                                                        {"MainActiveTab", "5"},
                                                        {"FileFormat", "COMTRADE"}};
  // Neighbouring keys hold different values, so a read from the wrong key would show as a mismatch
  // naming the key.
  for (const auto& [key, text] : stored)
    EXPECT_EQ(Stored(QString::fromLatin1(key)), QString::fromLatin1(text)) << key;
}

TEST_F(SettingsStoreTest, SaveWritesAllKeysAndRefreshesTheStatusBar) {
  // Counts the callback's calls; a save must make exactly one.
  int refreshed = 0;
  ASSERT_TRUE(SaveSettings(
      IniSettings{}, [&] { ++refreshed; }, kEnglish));
  EXPECT_EQ(refreshed, 1);

  const QStringList keys = StoredKeys();
  // All 38 keys are written even for default settings, Number of samples included. The set
  // comparison shows they are the names SettingsKeys lists, whatever their order in the file.
  EXPECT_EQ(keys.size(), 38);
  EXPECT_EQ(std::set<QString>(keys.begin(), keys.end()),
            std::set<QString>(SettingsKeys().begin(), SettingsKeys().end()));
  EXPECT_EQ(SettingsKeys().size(), 38);
  EXPECT_EQ(SettingsKeys().front(), QStringLiteral("Path of stored data"));
  EXPECT_EQ(SettingsKeys()[6], QStringLiteral("DataName A"));
  EXPECT_EQ(SettingsKeys()[18], QStringLiteral("Sensor A enabled"));
  EXPECT_EQ(SettingsKeys().back(), QStringLiteral("Number of samples"));
  EXPECT_EQ(Stored(QStringLiteral("Number of samples")), QStringLiteral("3"));
}

TEST_F(SettingsStoreTest, TextFormsOfTheValues) {
  IniSettings ini = Changed();
  // The second filter text is emptied to show that an empty string is still written as a key of
  // its own, with empty text.
  ini.FilterContentString[1].clear();
  ASSERT_TRUE(SaveSettings(ini, {}, kGerman));
  // The German locale writes a decimal comma, so 49.5 becomes 49,5 and 0.125 becomes 0,125, while
  // 12.0 is written as 12 with no trailing zero.
  EXPECT_EQ(Stored(QStringLiteral("Frequency")), QStringLiteral("49,5"));
  EXPECT_EQ(Stored(QStringLiteral("CurrentTriggerWave")), QStringLiteral("0,125"));
  EXPECT_EQ(Stored(QStringLiteral("AfterTriggerWaveTime")), QStringLiteral("12"));
  EXPECT_EQ(Stored(QStringLiteral("SingleTrigger")), QStringLiteral("-1"));
  EXPECT_EQ(Stored(QStringLiteral("Internal Delay")), QStringLiteral("1500"));
  // Booleans are written as the words True and False, not as numbers.
  EXPECT_EQ(Stored(QStringLiteral("ACDC")), QStringLiteral("True"));
  EXPECT_EQ(Stored(QStringLiteral("Sensor B enabled")), QStringLiteral("0"));
  EXPECT_EQ(Stored(QStringLiteral("DataName C")), QStringLiteral("Feeder 3, phase C"));
  EXPECT_TRUE(StoredKeys().contains(QStringLiteral("FilterContentString2")));
  EXPECT_EQ(Stored(QStringLiteral("FilterContentString2")), QString());

  // Saving again in English rewrites the same keys with a point. Saving defaults afterwards
  // replaces every value, so 50.0 is written as 50 and ACDC as False.
  ASSERT_TRUE(SaveSettings(ini, {}, kEnglish));
  EXPECT_EQ(Stored(QStringLiteral("Frequency")), QStringLiteral("49.5"));
  EXPECT_EQ(Stored(QStringLiteral("SetupDone")), QStringLiteral("True"));
  ASSERT_TRUE(SaveSettings(IniSettings{}, {}, kEnglish));
  EXPECT_EQ(Stored(QStringLiteral("Frequency")), QStringLiteral("50"));
  EXPECT_EQ(Stored(QStringLiteral("ACDC")), QStringLiteral("False"));
  EXPECT_EQ(Stored(QStringLiteral("Number of samples")), QStringLiteral("3"));
}

TEST_F(SettingsStoreTest, RoundTripInTheSameLocale) {
  // Each locale both writes and reads its own texts. A fresh IniSettings is loaded, so equality
  // with the saved one shows the full set came back.
  for (const QLocale& locale : {kEnglish, kGerman}) {
    SCOPED_TRACE(locale.name().toStdString());
    const IniSettings saved = Changed();
    ASSERT_TRUE(SaveSettings(saved, {}, locale));
    IniSettings loaded;
    EXPECT_TRUE(LoadSettings(loaded, locale).unreadable.isEmpty());
    EXPECT_EQ(loaded, saved);
    EXPECT_EQ(loaded.Frequency, 49.5f);
    EXPECT_EQ(loaded.FilterContentString[1], QStringLiteral("MU02"));
  }
}

TEST_F(SettingsStoreTest, IntegersRoundHalfToEven) {
  // Integer keys accept fractional text and round halves to the even neighbour: 500.5 gives 500,
  // 501.5 gives 502 and -0.5 gives 0. None of these counts as unreadable.
  Put(QStringLiteral("Internal Delay"), QStringLiteral("500.5"));
  Put(QStringLiteral("TriggerPause"), QStringLiteral("501.5"));
  // (a negative printer position is out of range, see below; the Recorder's
  // trigger option takes negative values)
  Put(QStringLiteral("SingleTrigger"), QStringLiteral("-0.5"));
  IniSettings ini;
  EXPECT_TRUE(LoadSettings(ini, kEnglish).unreadable.isEmpty());
  EXPECT_EQ(ini.InternalDelay, 500);
  EXPECT_EQ(ini.TriggerPause, 502);
  EXPECT_EQ(ini.SingleTrigger, 0);

  // The German load reads 501,5 as 501.5, which rounds to the even 502.
  Put(QStringLiteral("Internal Delay"), QStringLiteral("501,5"));
  LoadSettings(ini, kGerman);
  EXPECT_EQ(ini.InternalDelay, 502);
}

TEST_F(SettingsStoreTest, BooleansFromWordsOrNumbers) {
  // Words match without regard to case, and any number other than zero counts as true, so -1 and 2
  // both read as true.
  const std::pair<const char*, bool> cases[] = {{"True", true}, {"TRUE", true}, {"false", false},
                                                {"0", false},   {"-1", true},   {"2", true}};
  for (const auto& [text, value] : cases) {
    Put(QStringLiteral("ACDC"), QString::fromLatin1(text));
    IniSettings ini;
    // The field starts at the opposite of the expected value, so a load that left it alone would
    // fail.
    ini.ACDC = !value;
    EXPECT_TRUE(LoadSettings(ini, kEnglish).unreadable.isEmpty());
    EXPECT_EQ(ini.ACDC, value) << text;
  }
}

// A frequency of 0 or less is no line frequency: sample times and rates
// made from it would be endless or negative.
TEST_F(SettingsStoreTest, AStoredFrequencyThatIsNoLineFrequencyTakesTheDefault) {
  // Zero, negative zero, a negative value, NaN and infinity each give exactly one unreadable entry
  // naming Frequency, with 50 as the value taken.
  for (const char* text : {"0", "-50", "-0", "nan", "inf"}) {
    SCOPED_TRACE(text);
    Put(QStringLiteral("Frequency"), QString::fromLatin1(text));
    IniSettings ini = Changed();
    const QList<UnreadableSetting> unreadable = LoadSettings(ini, kEnglish).unreadable;
    EXPECT_EQ(ini.Frequency, 50.0f);
    ASSERT_EQ(unreadable.size(), 1);
    EXPECT_EQ(unreadable[0].key, QStringLiteral("Frequency"));
    EXPECT_EQ(unreadable[0].taken, QStringLiteral("50"));
  }
  // A small positive frequency such as 0.5 is kept and nothing is reported.
  Put(QStringLiteral("Frequency"), QStringLiteral("0.5"));
  IniSettings ini = Changed();
  EXPECT_TRUE(LoadSettings(ini, kEnglish).unreadable.isEmpty());
  EXPECT_EQ(ini.Frequency, 0.5f);
}

TEST_F(SettingsStoreTest, HandEditedTextsThatDoNotConvertTakeTheDefault) {
  // Each bad key holds a different kind of fault: letters inside a number, an empty text, 40000
  // and -32769 just outside the 16-bit signed range, a word for a number, 1e39 beyond the largest
  // float, and a word that is neither true nor false.
  Put(QStringLiteral("Internal Delay"), QStringLiteral("5x0"));
  Put(QStringLiteral("Used Networkadapter"), QString());
  Put(QStringLiteral("TriggerPause"), QStringLiteral("40000"));
  Put(QStringLiteral("Sensor C enabled"), QStringLiteral("-32769"));
  Put(QStringLiteral("Frequency"), QStringLiteral("fifty"));
  Put(QStringLiteral("AfterTriggerWaveTime"), QStringLiteral("1e39"));
  Put(QStringLiteral("ACDC"), QStringLiteral("maybe"));
  Put(QStringLiteral("UnitCurrent"), QStringLiteral("1"));

  IniSettings ini = Changed();
  const QList<UnreadableSetting> found = LoadSettings(ini, kEnglish).unreadable;
  EXPECT_EQ(ini.InternalDelay, 500);
  EXPECT_EQ(ini.UsedNetworkAdapter, 1);
  EXPECT_EQ(ini.TriggerPause, 10);
  EXPECT_EQ(ini.SensorEnabled[2], 1);
  EXPECT_EQ(ini.Frequency, 50.0f);
  EXPECT_EQ(ini.AfterTriggerWaveTime, 5.0f);
  EXPECT_FALSE(ini.ACDC);
  EXPECT_EQ(ini.UnitCurrent, 1);  // a good neighbour is still read
  const std::set<QString> expected{QStringLiteral("Internal Delay"),
                                   QStringLiteral("Used Networkadapter"),
                                   QStringLiteral("TriggerPause"),
                                   QStringLiteral("Sensor C enabled"),
                                   QStringLiteral("Frequency"),
                                   QStringLiteral("AfterTriggerWaveTime"),
                                   QStringLiteral("ACDC")};
  // The keys are compared as a set, since the order of the unreadable list is not checked.
  std::set<QString> keys;
  for (const UnreadableSetting& u : found) keys.insert(u.key);
  EXPECT_EQ(keys, expected);
  // Each names what it held and the default it took, as the store writes it.
  const auto entry = [&found](const QString& key) {
    for (const UnreadableSetting& u : found)
      if (u.key == key) return std::make_pair(u.stored, u.taken);
    return std::make_pair(QString(), QString());
  };
  EXPECT_EQ(entry(QStringLiteral("Internal Delay")),
            std::make_pair(QStringLiteral("5x0"), QStringLiteral("500")));
  EXPECT_EQ(entry(QStringLiteral("Frequency")),
            std::make_pair(QStringLiteral("fifty"), QStringLiteral("50")));
  EXPECT_EQ(entry(QStringLiteral("ACDC")), std::make_pair(QStringLiteral("maybe"), QStringLiteral("False")));
  // An empty stored text is reported as empty, with the default 1 as the value taken.
  EXPECT_EQ(entry(QStringLiteral("Used Networkadapter")), std::make_pair(QString(), QStringLiteral("1")));
}

// Values the field's type holds but the program has no use for are told and
// defaulted like texts that do not convert; the ends of each range are kept.
TEST_F(SettingsStoreTest, StoredValuesOutOfTheirRangeTakeTheDefault) {
  struct Case {
    const char* key;
    const char* stored;
    const char* taken;  // nullptr: in range, kept
  };
  // The kept cases mark the ends of each range. MainActiveTab keeps 7 and refuses 0 and 8.
  // Frequency keeps 0.0125 and 12500 but not 12500.5. Internal Delay keeps 0 and 32767. FileFormat
  // is case sensitive, so txt is refused while EXCEL is kept.
  const Case cases[] = {
      {"UnitCurrent", "99", "0"},
      {"UnitCurrent", "-1", "0"},
      {"UnitCurrent", "1", nullptr},
      {"UnitVoltage", "3", "0"},
      {"UnitVoltage", "2", nullptr},
      {"MainActiveTab", "99", "1"},
      {"MainActiveTab", "0", "1"},
      {"MainActiveTab", "8", "1"},  // Exit is never the tab to come back to
      {"MainActiveTab", "7", nullptr},
      {"Frequency", "1e30", "50"},
      {"Frequency", "1e-30", "50"},
      {"Frequency", "12500.5", "50"},
      {"Frequency", "12500", nullptr},
      {"Frequency", "0.0125", nullptr},
      {"Internal Delay", "-5", "500"},  // a negative interval names no wait
      {"Internal Delay", "-32768", "500"},
      {"Internal Delay", "0", nullptr},
      {"Internal Delay", "32767", nullptr},
      {"SingleTrigger", "2", "1"},
      {"SingleTrigger", "-2", "1"},
      {"SingleTrigger", "-1", nullptr},
      {"Sensor B enabled", "2", "1"},
      {"Sensor H enabled", "0", nullptr},
      {"Used Networkadapter", "0", "1"},
      {"Used Networkadapter", "40", nullptr},  // beyond the list: the list mends it
      {"Printerchoice", "-1", "0"},
      {"Unit Resolution", "99", "0"},
      {"Unit Resolution", "-1", nullptr},
      {"FileFormat", "PDF", "TXT"},
      {"FileFormat", "txt", "TXT"},
      {"FileFormat", "EXCEL", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
    // The store is cleared before each case, so only the one key is present and at most one entry
    // can be reported.
    QSettings(QStringLiteral("Kelvora"), QStringLiteral("Kelvora")).clear();
    Put(QString::fromLatin1(c.key), QString::fromLatin1(c.stored));
    // Loading over Changed() and then comparing with IniSettings{} shows that the bad key took its
    // default and that every absent key did too.
    IniSettings ini = Changed();
    const LoadedSettings loaded = LoadSettings(ini, kEnglish);
    EXPECT_FALSE(loaded.unusableStore);
    if (c.taken == nullptr) {
      // For kept values only the absence of reports is checked; the kept value itself is not
      // compared.
      EXPECT_TRUE(loaded.unreadable.isEmpty());
      continue;
    }
    ASSERT_EQ(loaded.unreadable.size(), 1);
    EXPECT_EQ(loaded.unreadable[0].key, QString::fromLatin1(c.key));
    EXPECT_EQ(loaded.unreadable[0].stored, QString::fromLatin1(c.stored));
    EXPECT_EQ(loaded.unreadable[0].taken, QString::fromLatin1(c.taken));
    EXPECT_EQ(ini, IniSettings{}) << "the field takes its default";
  }
}

// A store file of another kind is moved aside before the parser sees it:
// the start keeps every default and the next save writes a fresh store.
TEST_F(SettingsStoreTest, AStoreThatIsNoSettingsFileIsSetAside) {
  // The binary store is 4096 bytes filled from a repeating arithmetic pattern that yields NUL
  // bytes.
  QByteArray binary(4096, '\0');
  for (int i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 7919) % 251);
  const QString ini = QStringLiteral("[INI]\nInternal%20Delay=250\n");
  // The UTF-16 store holds the same INI text as two bytes per QChar after the FF FE byte order
  // mark, so it differs from a readable store mainly in its encoding.
  QByteArray utf16("\xFF\xFE");
  for (const QChar ch : ini) utf16 += QByteArray(reinterpret_cast<const char*>(&ch), 2);
  struct Case {
    const char* name;
    std::function<void(const QString&)> write;
    const char* reasonPart;
  };
  // Returns a writer that truncates the given file and checks that every byte was written.
  const auto put = [](const QByteArray& bytes) {
    return [bytes](const QString& file) {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_EQ(f.write(bytes), bytes.size());
    };
  };
  const std::vector<Case> cases{
      {"binary", put(binary), "binary data (NUL bytes)"},
      {"UTF-16", put(utf16), "UTF-16"},
      {"control characters", put("[INI]\nInternal%20Delay=250\x1b[0m\n"), "control characters"},
      {"100 MB",
       [](const QString& file) {
         // The reason must state the size in bytes: 100 shifted left by 20 is 104857600.
         QFile f(file);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
         f.write("[INI]\nInternal%20Delay=250\n");
         ASSERT_TRUE(f.resize(100LL << 20));  // sparse: made at once, read never
       },
       "104857600 bytes long"},
  };
  // The folder is made once here; each case writes the store file directly into it.
  QSettings probe(QStringLiteral("Kelvora"), QStringLiteral("Kelvora"));
  const QString file = probe.fileName();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.write(file);
    // The size is taken before loading, so the set-aside copy can be compared with what was there.
    const qint64 size = QFileInfo(file).size();
    IniSettings ini = Changed();
    const LoadedSettings loaded = LoadSettings(ini, kEnglish);
    EXPECT_EQ(ini, IniSettings{});
    EXPECT_TRUE(loaded.unreadable.isEmpty());
    ASSERT_TRUE(loaded.unusableStore);
    EXPECT_EQ(loaded.unusableStore->fileName, QDir::toNativeSeparators(file));
    EXPECT_TRUE(loaded.unusableStore->reason.contains(QLatin1String(c.reasonPart)))
        << loaded.unusableStore->reason.toStdString();
    // Each bad store is kept beside the store, none replaced by a later one.
    const QString aside =
        file + (number++ == 0 ? QStringLiteral(".bad") : QStringLiteral(".bad.%1").arg(number));
    // The first case moves the store to .bad, after which number is 1. The second case then gets
    // .bad.2, the third .bad.3 and the fourth .bad.4, since the earlier files are never removed.
    EXPECT_EQ(loaded.unusableStore->setAsideAs, QDir::toNativeSeparators(aside));
    EXPECT_EQ(QFileInfo(aside).size(), size);
    // The store must be moved, not copied: nothing remains at its name after the load.
    EXPECT_FALSE(QFileInfo::exists(file));
    // A fresh store is written and read back.
    IniSettings changed = Changed();
    // A save after the set-aside must create a new store that loads without being set aside and
    // gives back the same settings.
    ASSERT_TRUE(SaveSettings(changed, {}, kEnglish));
    IniSettings back;
    EXPECT_FALSE(LoadSettings(back, kEnglish).unusableStore);
    EXPECT_EQ(back, changed);
    // Removing the fresh store lets the next case write its bad bytes to an empty name while the
    // .bad files stay.
    ASSERT_TRUE(QFile::remove(file));
  }
}

// A hand edit in another code page is still a settings file: its keys are
// read, nothing is set aside.
TEST_F(SettingsStoreTest, AStoreInAnotherCodePageIsStillRead) {
  // The value of DataName A carries a single high byte that is not valid UTF-8. The store must
  // read the file anyway and still take Internal Delay.
  WriteRawStore("[INI]\nDataName%20A=Str\xF6m L1\nInternal%20Delay=250\n");
  IniSettings ini;
  const LoadedSettings loaded = LoadSettings(ini, kEnglish);
  EXPECT_FALSE(loaded.unusableStore);
  EXPECT_EQ(ini.InternalDelay, 250);
}

// A store that cannot be written says where and why, in the system's words
// where it has them. Both faults here hold for root as well as for a user.
TEST_F(SettingsStoreTest, AFailedWriteNamesTheFileAndTheReason) {
  QSettings probe(QStringLiteral("Kelvora"), QStringLiteral("Kelvora"));
  const QString file = probe.fileName();
  const QString folder = QFileInfo(file).path();

  struct Case {
    const char* name;
    std::function<void()> spoil;
    QString reasonPart;
  };
  // The first case puts a folder at the store's file path. The second replaces the store's folder
  // with an empty regular file, so nothing can be created inside it, and its reason must name that
  // folder path in native separators.
  const std::vector<Case> cases{
      {"file is a folder", [&] { ASSERT_TRUE(QDir().mkpath(file)); }, QStringLiteral("folder")},
      {"folder is a file",
       [&] {
         // Any folder left from earlier is removed first so the file can take its name, and its
         // parent is made so the empty file can be created.
         QDir(folder).removeRecursively();
         QDir().mkpath(QFileInfo(folder).path());
         QFile blocker(folder);
         ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
       },
       QDir::toNativeSeparators(folder)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    // A braced list evaluates its elements in order, so SaveSettings runs before
    // SaveMainActiveTab. Both must fail and report the same file and reason part.
    for (const StoreOutcome& outcome : {SaveSettings(IniSettings{}, {}, kEnglish), SaveMainActiveTab(3)}) {
      EXPECT_FALSE(outcome);
      EXPECT_EQ(outcome.fileName, QDir::toNativeSeparators(file));
      EXPECT_TRUE(outcome.reason.contains(c.reasonPart)) << outcome.reason.toStdString();
    }
    // Both cleanups run for either case: one removes the blocker file, the other the folder with
    // whatever was made inside it.
    QFile::remove(folder);
    QDir(folder).removeRecursively();
  }
  // Writable again: the outcome says so.
  const StoreOutcome again = SaveSettings(IniSettings{}, {}, kEnglish);
  // After cleanup the folder can be made again, so the save succeeds and carries no reason text.
  EXPECT_TRUE(again);
  EXPECT_TRUE(again.reason.isEmpty());
}

// Root may write anywhere, so as root the case runs again in this test
// program as the unprivileged user "nobody" (uid and gid 65534), with its
// own temporary folder.
bool RunThisTestAsNobody(std::string& output) {
  // The running binary is started again through /proc/self/exe, limited by gtest_filter to the
  // current test alone.
  const std::string self = "/proc/self/exe";
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  char tmpTemplate[] = "/tmp/kelvora-nobody-XXXXXX";
  // mkdtemp makes a private folder owned by root; it is handed to uid and gid 65534 so the child
  // can write its temporary directory and home there.
  if (!mkdtemp(tmpTemplate) || chown(tmpTemplate, 65534, 65534) != 0) return false;
  int pipeFds[2];
  // The pipe carries the child's stdout and stderr back, so the parent can print them in its
  // failure message.
  if (pipe(pipeFds) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    close(pipeFds[0]);
    // Groups are dropped and the gid set before the uid, since a process without root can change
    // neither after setuid. Exit code 97 marks a failure here and 98 a failed exec; either makes
    // the function return false.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(97);
    // TMPDIR and HOME point at the handed-over folder, so the child's QTemporaryDir and home-based
    // default path land where nobody may write.
    setenv("TMPDIR", tmpTemplate, 1);
    setenv("HOME", tmpTemplate, 1);
    execl(self.c_str(), self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
    _exit(98);
  }
  // The parent closes its copy of the write end, so the read loop reaches end of file once the
  // child exits.
  close(pipeFds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // The folder is removed whatever the outcome. The result is true only when the child exited
  // normally with status 0.
  QDir(QString::fromLocal8Bit(tmpTemplate)).removeRecursively();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(SettingsStoreTest, ADirectoryWithoutRightsIsNamedAsSuch) {
  // As root the rights check could not fail, so the same test runs as nobody, where the branch
  // below does the work.
  if (::geteuid() == 0) {
    std::string output;
    EXPECT_TRUE(RunThisTestAsNobody(output)) << output;
    // The case ran there; a skip would hide that it never did.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
    return;
  }
  QSettings probe(QStringLiteral("Kelvora"), QStringLiteral("Kelvora"));
  const QString folder = QFileInfo(probe.fileName()).path();
  ASSERT_TRUE(QDir().mkpath(folder));
  // With only owner read and execute, files in the folder can be read but none can be created or
  // replaced.
  QFile(folder).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  const StoreOutcome outcome = SaveSettings(IniSettings{}, {}, kEnglish);
  // Rights are restored straight after the save, so the temporary folder can still be deleted if a
  // check below fails.
  QFile(folder).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_FALSE(outcome);
  // Matching "ermission" accepts both Permission and permission in the system's text.
  EXPECT_TRUE(outcome.reason.contains(QStringLiteral("ermission"))) << outcome.reason.toStdString();
}

// A store that is a link to a file of the user's (a dotfile kept elsewhere)
// is written through the link and read through it, and a save says nothing
// when the file behind it took it: not even when the store's own folder
// takes no new files, as the save's lock and temporary file belong beside
// the file it replaces. As root the case runs as "nobody" as well, where
// that folder really is closed.
TEST_F(SettingsStoreTest, AStoreThatIsALinkIsWrittenThrough) {
  // Here the nobody run is checked, and then this root run also continues below, where the same
  // checks must pass.
  if (::geteuid() == 0) {
    std::string output;
    EXPECT_TRUE(RunThisTestAsNobody(output)) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  }
  QSettings probe(QStringLiteral("Kelvora"), QStringLiteral("Kelvora"));
  const QString store = probe.fileName();
  const QString folder = QFileInfo(store).path();
  // The file behind the link lies outside the store's folder, in a dotfiles folder within the
  // temporary directory.
  const QString mine = dir_.filePath(QStringLiteral("dotfiles/kelvora.conf"));
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(mine).path()));
  {
    QFile file(mine);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[INI]\nMainActiveTab=4\n");
  }
  // The link target is relative, resolved from the store's folder to the dotfiles folder one level
  // up.
  ASSERT_TRUE(QFile::link(QStringLiteral("../dotfiles/kelvora.conf"), store));
  // From here on no file can be created in the store's folder, so a save that put a temporary or
  // lock file there, or replaced the link, would fail.
  QFile(folder).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);

  const IniSettings changed = Changed();
  const StoreOutcome saved = SaveSettings(changed, {}, kEnglish);
  // A second write through the link, by the one-key save, must also succeed and leave the first
  // save's keys in place.
  const StoreOutcome tab = SaveMainActiveTab(6);
  QFile(folder).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

  EXPECT_TRUE(saved) << saved.reason.toStdString();
  EXPECT_TRUE(tab) << tab.reason.toStdString();
  EXPECT_TRUE(QFileInfo(store).isSymLink()) << "the link was replaced by a file";
  QFile file(mine);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray written = file.readAll();
  // The file behind the link holds the saved keys, with the later tab value 6 in place of the 5
  // from Changed().
  EXPECT_TRUE(written.contains("FileFormat=COMTRADE")) << written.toStdString();
  EXPECT_TRUE(written.contains("MainActiveTab=6")) << written.toStdString();
  IniSettings loaded;
  // Loading through the link gives back Changed() with only the tab altered.
  EXPECT_TRUE(LoadSettings(loaded, kEnglish).unreadable.isEmpty());
  IniSettings expected = changed;
  expected.MainActiveTab = 6;
  EXPECT_EQ(loaded, expected);
}

TEST_F(SettingsStoreTest, HandWrittenFileWithUnquotedComma) {
  // The comma in Frequency is written unquoted. QSettings reads such an INI value as a list of two
  // parts, and the German load must still turn it into 49.5.
  WriteRawStore("[INI]\nFrequency=49,5\nInternal%20Delay=250\n");
  IniSettings ini;
  EXPECT_TRUE(LoadSettings(ini, kGerman).unreadable.isEmpty());
  EXPECT_EQ(ini.Frequency, 49.5f);
  EXPECT_EQ(ini.InternalDelay, 250);
}

TEST_F(SettingsStoreTest, MainActiveTabAlone) {
  // Into an empty store the one-key save writes only MainActiveTab and adds no other key.
  ASSERT_TRUE(SaveMainActiveTab(6));
  EXPECT_EQ(StoredKeys(), QStringList{QStringLiteral("MainActiveTab")});
  EXPECT_EQ(Stored(QStringLiteral("MainActiveTab")), QStringLiteral("6"));
  IniSettings ini;
  LoadSettings(ini, kEnglish);
  EXPECT_EQ(ini.MainActiveTab, 6);
}

}  // namespace
}  // namespace kelvora::mainwindow
