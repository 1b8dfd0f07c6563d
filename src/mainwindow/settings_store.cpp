// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/settings_store.h"

#include <QSettings>

#include <optional>

#include "shared/number_text.h"

namespace kelvora::mainwindow {

namespace {

using shared::IniSettings;

const QString kPathOfStoredData = QStringLiteral("Path of stored data");
const QString kUsedNetworkAdapter = QStringLiteral("Used Networkadapter");
const QString kUnitResolution = QStringLiteral("Unit Resolution");
const QString kUnitCurrent = QStringLiteral("UnitCurrent");
const QString kUnitVoltage = QStringLiteral("UnitVoltage");
const QString kInternalDelay = QStringLiteral("Internal Delay");
const QString kPrinterchoice = QStringLiteral("Printerchoice");
const QString kFilterstring = QStringLiteral("Filterstring");
const QString kFilterContentString = QStringLiteral("FilterContentString");
const QString kFilterContentString2 = QStringLiteral("FilterContentString2");
const QString kFrequency = QStringLiteral("Frequency");
const QString kACDC = QStringLiteral("ACDC");
const QString kSetupDone = QStringLiteral("SetupDone");
const QString kCurrentTriggerWave = QStringLiteral("CurrentTriggerWave");
const QString kVoltageTriggerWave = QStringLiteral("VoltageTriggerWave");
const QString kBeforeTriggerWaveTime = QStringLiteral("BeforeTriggerWaveTime");
const QString kAfterTriggerWaveTime = QStringLiteral("AfterTriggerWaveTime");
const QString kSingleTrigger = QStringLiteral("SingleTrigger");
const QString kTriggerPause = QStringLiteral("TriggerPause");
const QString kMainActiveTab = QStringLiteral("MainActiveTab");
const QString kFileFormat = QStringLiteral("FileFormat");
const QString kNumberOfSamples = QStringLiteral("Number of samples");

// Channels are lettered A to H in the keys.
QChar ChannelLetter(size_t channel) { return QChar(static_cast<char16_t>(u'A' + channel)); }
QString DataNameKey(size_t channel) { return QStringLiteral("DataName ") + ChannelLetter(channel); }
QString SensorKey(size_t channel) {
  return QStringLiteral("Sensor ") + ChannelLetter(channel) + QStringLiteral(" enabled");
}

// The store of the running user, positioned in the group "INI".
class Store {
 public:
  Store() : settings_(QStringLiteral("Kelvora"), QStringLiteral("Kelvora")) {
    settings_.beginGroup(QStringLiteral("INI"));
  }
  ~Store() { settings_.endGroup(); }

  QSettings& settings() { return settings_; }

  std::optional<QString> Text(const QString& key) {
    if (!settings_.contains(key)) return std::nullopt;
    const QVariant value = settings_.value(key);
    // A hand-edited ini line with an unquoted comma ("49,5") comes back as a
    // list; joined again it is the number the user wrote (blanks after the
    // comma are lost, which no number holds).
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
    return value.toString();
  }

  void Write(const QString& key, const QString& text) { settings_.setValue(key, text); }

  bool Finish() {
    settings_.sync();
    return settings_.status() == QSettings::NoError;
  }

 private:
  QSettings settings_;
};

class Reader {
 public:
  Reader(Store& store, const QLocale& locale) : store_(store), locale_(locale) {}

  void Text(const QString& key, QString& field, const QString& fallback) {
    field = store_.Text(key).value_or(fallback);
  }
  void Int16(const QString& key, int16_t& field, int16_t fallback) {
    field = Convert(key, fallback, [this](const QString& t) { return shared::ReadInt16(t, locale_); });
  }
  void Single(const QString& key, float& field, float fallback) {
    field = Convert(key, fallback, [this](const QString& t) { return shared::ReadSingle(t, locale_); });
  }
  void Bool(const QString& key, bool& field, bool fallback) {
    field = Convert(key, fallback, [this](const QString& t) { return shared::ReadBool(t, locale_); });
  }

  QStringList unreadable;

 private:
  template <typename T, typename Read>
  T Convert(const QString& key, T fallback, Read read) {
    const auto text = store_.Text(key);
    if (!text) return fallback;
    const auto value = read(*text);
    if (!value) {
      unreadable << key;
      return fallback;
    }
    return *value;
  }

  Store& store_;
  const QLocale& locale_;
};

}  // namespace

const QStringList& SettingsKeys() {
  static const QStringList keys = [] {
    QStringList k{kPathOfStoredData, kUsedNetworkAdapter, kUnitResolution, kUnitCurrent, kUnitVoltage,
                  kInternalDelay};
    for (size_t c = 0; c < 8; ++c) k << DataNameKey(c);
    k << kPrinterchoice << kFilterstring << kFilterContentString << kFilterContentString2;
    for (size_t c = 0; c < 8; ++c) k << SensorKey(c);
    k << kFrequency << kACDC << kSetupDone << kCurrentTriggerWave << kVoltageTriggerWave
      << kBeforeTriggerWaveTime << kAfterTriggerWaveTime << kSingleTrigger << kTriggerPause
      << kMainActiveTab << kFileFormat << kNumberOfSamples;
    return k;
  }();
  return keys;
}

QStringList LoadSettings(IniSettings& ini, const QLocale& locale) {
  const IniSettings defaults;
  Store store;
  Reader r(store, locale);
  r.Text(kPathOfStoredData, ini.DataPath, defaults.DataPath);
  r.Int16(kUsedNetworkAdapter, ini.UsedNetworkAdapter, defaults.UsedNetworkAdapter);
  r.Int16(kUnitResolution, ini.UnitResolution, defaults.UnitResolution);
  r.Int16(kUnitCurrent, ini.UnitCurrent, defaults.UnitCurrent);
  r.Int16(kUnitVoltage, ini.UnitVoltage, defaults.UnitVoltage);
  r.Int16(kInternalDelay, ini.InternalDelay, defaults.InternalDelay);
  for (size_t c = 0; c < 8; ++c) r.Text(DataNameKey(c), ini.DataName[c], defaults.DataName[c]);
  r.Int16(kPrinterchoice, ini.Printerchoice, defaults.Printerchoice);
  r.Text(kFilterstring, ini.Filterstring, defaults.Filterstring);
  r.Text(kFilterContentString, ini.FilterContentString[0], defaults.FilterContentString[0]);
  r.Text(kFilterContentString2, ini.FilterContentString[1], defaults.FilterContentString[1]);
  for (size_t c = 0; c < 8; ++c) r.Int16(SensorKey(c), ini.SensorEnabled[c], defaults.SensorEnabled[c]);
  r.Single(kFrequency, ini.Frequency, defaults.Frequency);
  r.Bool(kACDC, ini.ACDC, defaults.ACDC);
  r.Bool(kSetupDone, ini.SetupDone, defaults.SetupDone);
  r.Single(kCurrentTriggerWave, ini.CurrentTriggerWave, defaults.CurrentTriggerWave);
  r.Single(kVoltageTriggerWave, ini.VoltageTriggerWave, defaults.VoltageTriggerWave);
  r.Single(kBeforeTriggerWaveTime, ini.BeforeTriggerWaveTime, defaults.BeforeTriggerWaveTime);
  r.Single(kAfterTriggerWaveTime, ini.AfterTriggerWaveTime, defaults.AfterTriggerWaveTime);
  r.Int16(kSingleTrigger, ini.SingleTrigger, defaults.SingleTrigger);
  r.Int16(kTriggerPause, ini.TriggerPause, defaults.TriggerPause);
  r.Int16(kMainActiveTab, ini.MainActiveTab, defaults.MainActiveTab);
  r.Text(kFileFormat, ini.FileFormat, defaults.FileFormat);
  return r.unreadable;
}

bool SaveSettings(const IniSettings& ini, const std::function<void()>& refreshStatusBar, const QLocale& locale) {
  bool written = false;
  {
    Store store;
    auto number = [](int16_t v) { return QString::number(v); };
    auto single = [&locale](float v) { return shared::SingleText(v, locale); };
    store.Write(kPathOfStoredData, ini.DataPath);
    store.Write(kUsedNetworkAdapter, number(ini.UsedNetworkAdapter));
    store.Write(kUnitResolution, number(ini.UnitResolution));
    store.Write(kUnitCurrent, number(ini.UnitCurrent));
    store.Write(kUnitVoltage, number(ini.UnitVoltage));
    store.Write(kInternalDelay, number(ini.InternalDelay));
    for (size_t c = 0; c < 8; ++c) store.Write(DataNameKey(c), ini.DataName[c]);
    store.Write(kPrinterchoice, number(ini.Printerchoice));
    store.Write(kFilterstring, ini.Filterstring);
    store.Write(kFilterContentString, ini.FilterContentString[0]);
    store.Write(kFilterContentString2, ini.FilterContentString[1]);
    for (size_t c = 0; c < 8; ++c) store.Write(SensorKey(c), number(ini.SensorEnabled[c]));
    store.Write(kFrequency, single(ini.Frequency));
    store.Write(kACDC, shared::BoolText(ini.ACDC));
    store.Write(kSetupDone, shared::BoolText(ini.SetupDone));
    store.Write(kCurrentTriggerWave, single(ini.CurrentTriggerWave));
    store.Write(kVoltageTriggerWave, single(ini.VoltageTriggerWave));
    store.Write(kBeforeTriggerWaveTime, single(ini.BeforeTriggerWaveTime));
    store.Write(kAfterTriggerWaveTime, single(ini.AfterTriggerWaveTime));
    store.Write(kSingleTrigger, number(ini.SingleTrigger));
    store.Write(kTriggerPause, number(ini.TriggerPause));
    store.Write(kMainActiveTab, number(ini.MainActiveTab));
    store.Write(kFileFormat, ini.FileFormat);
    store.Write(kNumberOfSamples, QStringLiteral("3"));
    written = store.Finish();
  }
  if (refreshStatusBar) refreshStatusBar();
  return written;
}

bool SaveMainActiveTab(int16_t tab) {
  Store store;
  store.Write(kMainActiveTab, QString::number(tab));
  return store.Finish();
}

}  // namespace kelvora::mainwindow
