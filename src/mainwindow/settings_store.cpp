// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <optional>

#include "shared/number_text.h"
#include "shared/sample_rate.h"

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

// QSettings only says that it could not write; the system's own reason comes
// from writing a file of a store's size the same way, into the same folder,
// and throwing it away.
QString WriteFailureReason(const QString& file) {
  const QFileInfo info(file);
  if (info.isDir()) return QStringLiteral("the settings file is a folder");
  if (!QDir().mkpath(info.absolutePath())) {
    return QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(info.absolutePath()));
  }
  QSaveFile probe(file);
  if (!probe.open(QIODevice::WriteOnly)) return probe.errorString();
  const QByteArray storeSized(16 * 1024, ' ');
  QString reason;
  if (probe.write(storeSized) != storeSized.size() || !probe.flush()) reason = probe.errorString();
  probe.cancelWriting();
  return reason.isEmpty() ? QStringLiteral("the file could not be written") : reason;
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

  StoreOutcome Finish() {
    settings_.sync();
    StoreOutcome out;
    out.fileName = QDir::toNativeSeparators(settings_.fileName());
    out.written = settings_.status() == QSettings::NoError;
    if (!out.written) out.reason = WriteFailureReason(settings_.fileName());
    return out;
  }

 private:
  QSettings settings_;
};

// Every setting in table order, with the key it is stored under; one list
// serves the key table, the load and the save, so the three cannot drift.
template <typename Ini, typename Visit>
void ForEachSetting(Ini& ini, Visit&& visit) {
  visit(kPathOfStoredData, ini.DataPath);
  visit(kUsedNetworkAdapter, ini.UsedNetworkAdapter);
  visit(kUnitResolution, ini.UnitResolution);
  visit(kUnitCurrent, ini.UnitCurrent);
  visit(kUnitVoltage, ini.UnitVoltage);
  visit(kInternalDelay, ini.InternalDelay);
  for (size_t c = 0; c < 8; ++c) visit(DataNameKey(c), ini.DataName[c]);
  visit(kPrinterchoice, ini.Printerchoice);
  visit(kFilterstring, ini.Filterstring);
  visit(kFilterContentString, ini.FilterContentString[0]);
  visit(kFilterContentString2, ini.FilterContentString[1]);
  for (size_t c = 0; c < 8; ++c) visit(SensorKey(c), ini.SensorEnabled[c]);
  visit(kFrequency, ini.Frequency);
  visit(kACDC, ini.ACDC);
  visit(kSetupDone, ini.SetupDone);
  visit(kCurrentTriggerWave, ini.CurrentTriggerWave);
  visit(kVoltageTriggerWave, ini.VoltageTriggerWave);
  visit(kBeforeTriggerWaveTime, ini.BeforeTriggerWaveTime);
  visit(kAfterTriggerWaveTime, ini.AfterTriggerWaveTime);
  visit(kSingleTrigger, ini.SingleTrigger);
  visit(kTriggerPause, ini.TriggerPause);
  visit(kMainActiveTab, ini.MainActiveTab);
  visit(kFileFormat, ini.FileFormat);
}

// The stored text of each field type.
QString TextOf(const QString& v, const QLocale&) { return v; }
QString TextOf(int16_t v, const QLocale&) { return QString::number(v); }
QString TextOf(float v, const QLocale& locale) { return shared::SingleText(v, locale); }
QString TextOf(bool v, const QLocale&) { return shared::BoolText(v); }

// A stored text into its field; false (field untouched) when it does not
// convert.
template <typename T>
bool Assign(std::optional<T> value, T& field) {
  if (!value) return false;
  field = *value;
  return true;
}
bool ReadInto(const QString& text, const QLocale&, QString& field) {
  field = text;
  return true;
}
bool ReadInto(const QString& text, const QLocale& locale, int16_t& field) {
  return Assign(shared::ReadInt16(text, locale), field);
}
bool ReadInto(const QString& text, const QLocale& locale, float& field) {
  return Assign(shared::ReadSingle(text, locale), field);
}

bool ReadInto(const QString& text, const QLocale& locale, bool& field) {
  return Assign(shared::ReadBool(text, locale), field);
}

}  // namespace

const QStringList& SettingsKeys() {
  static const QStringList keys = [] {
    QStringList k;
    const IniSettings any;
    ForEachSetting(any, [&k](const QString& key, const auto&) { k << key; });
    k << kNumberOfSamples;
    return k;
  }();
  return keys;
}

QList<UnreadableSetting> LoadSettings(IniSettings& ini, const QLocale& locale) {
  IniSettings loaded;  // a key that is absent or unreadable keeps its default
  QList<UnreadableSetting> unreadable;
  Store store;
  ForEachSetting(loaded, [&](const QString& key, auto& field) {
    const auto text = store.Text(key);
    if (text && !ReadInto(*text, locale, field)) unreadable.append({key, *text, TextOf(field, locale)});
  });
  // A stored frequency of 0 or less is no line frequency: as unreadable as a
  // text, so the default stays.
  if (!shared::UsableFrequency(loaded.Frequency)) {
    const QString stored = TextOf(loaded.Frequency, locale);
    loaded.Frequency = IniSettings{}.Frequency;
    unreadable.append({kFrequency, stored, TextOf(loaded.Frequency, locale)});
  }
  ini = loaded;
  return unreadable;
}

StoreOutcome SaveSettings(const IniSettings& ini, const std::function<void()>& refreshStatusBar,
                          const QLocale& locale) {
  StoreOutcome outcome;
  {
    Store store;
    ForEachSetting(ini,
                   [&](const QString& key, const auto& field) { store.Write(key, TextOf(field, locale)); });
    store.Write(kNumberOfSamples, QStringLiteral("3"));
    outcome = store.Finish();
  }
  if (refreshStatusBar) refreshStatusBar();
  return outcome;
}

StoreOutcome SaveMainActiveTab(int16_t tab) {
  Store store;
  store.Write(kMainActiveTab, QString::number(tab));
  return store.Finish();
}

void StoreMessages::Loaded(const QList<UnreadableSetting>& unreadable) {
  if (unreadable.isEmpty()) return;
  QString text = QStringLiteral("These settings could not be read; they take their defaults:");
  for (const UnreadableSetting& s : unreadable) {
    text += QStringLiteral("\r\n- \"%1\": \"%2\" -> \"%3\"").arg(s.key, s.stored, s.taken);
  }
  dialogs_.ShowMessage(QStringLiteral("Attention"), text, shared::MessageIcon::Warning);
}

void StoreMessages::Saved(const StoreOutcome& outcome) {
  if (outcome.written) {
    failureTold_ = false;
    return;
  }
  if (failureTold_) return;
  failureTold_ = true;
  dialogs_.ShowMessage(QStringLiteral("Attention"),
                       QStringLiteral("The settings could not be saved!\r\n\r\nFile: %1\r\nReason: %2\r\n\r\n"
                                      "Changes stay in force until the program ends.")
                           .arg(outcome.fileName, outcome.reason),
                       shared::MessageIcon::Warning);
}

}  // namespace kelvora::mainwindow
