// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSettings>
#include <limits>
#include <memory>
#include <optional>

#include "recorder/record_files.h"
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

// The file the store of this user lives in. QSettings reads its file the
// moment it is made, so the name comes from a store of another application
// of the same organisation, which lies in the same folder and does not
// exist.
QString StoreFileName() {
  const QSettings probe(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kelvora"),
                        QStringLiteral(".kelvora-store-name"));
  return QFileInfo(probe.fileName()).dir().filePath(QStringLiteral("Kelvora.conf"));
}

// A store file that is a symbolic link (the user's own, or a dotfile
// manager's) is the file it leads to, written through the link as an
// editor would. The program holds no rights over files beyond the user's,
// so a link can lead it to nothing the user could not write; but the lock
// and the temporary file of a save must lie beside the file that is
// replaced, not beside the link, or the save fails in a folder the program
// need not write while the file itself takes it, and the check of a failed
// save would look at another file than the save did.
QString LinkTarget(const QString& file) {
  QFileInfo info(file);
  // As deep as the system follows links; a loop is left to fail as it is.
  for (int depth = 0; depth < 40 && info.isSymLink(); ++depth) info.setFile(info.symLinkTarget());
  return info.isSymLink() ? file : info.absoluteFilePath();
}

std::unique_ptr<QSettings> OpenStore() {
  const QString file = StoreFileName();
  if (!QFileInfo(file).isSymLink())
    return std::make_unique<QSettings>(QStringLiteral("Kelvora"), QStringLiteral("Kelvora"));
  return std::make_unique<QSettings>(LinkTarget(file), QSettings::IniFormat);
}

// The store of the running user, positioned in the group "INI".
class Store {
 public:
  Store() : store_(OpenStore()), settings_(*store_) { settings_.beginGroup(QStringLiteral("INI")); }
  ~Store() { settings_.endGroup(); }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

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
  std::unique_ptr<QSettings> store_;
  QSettings& settings_;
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

// The values a field can take, where its type allows more: positions in
// lists that exist, the options of the Recorder, the tabs the strip has. A
// value outside is treated like a text that does not convert.
bool InRange(const QString& key, int16_t value) {
  constexpr int kAny = std::numeric_limits<int16_t>::max();
  struct Range {
    int lowest;
    int highest;
  };
  static const QHash<QString, Range> ranges = [] {
    QHash<QString, Range> r{
        {kUsedNetworkAdapter, {1, kAny}},  // 1-based; beyond the list is mended by the list
        {kUnitResolution, {-1, static_cast<int>(shared::ValuePatterns().size()) - 1}},  // -1: none chosen
        {kUnitCurrent, {0, 1}},                                                         // A, mA
        {kUnitVoltage, {0, 2}},                                                         // kV, V, mV
        {kInternalDelay, {shared::kMinInternalDelay, shared::kMaxInternalDelay}},
        {kPrinterchoice, {0, kAny}},
        {kSingleTrigger, {-1, 1}},
        {kMainActiveTab, {1, 7}},  // Info to Setup; Exit is never stored
    };
    for (size_t c = 0; c < 8; ++c) r.insert(SensorKey(c), {0, 1});
    return r;
  }();
  const auto range = ranges.constFind(key);
  return range == ranges.cend() || (value >= range->lowest && value <= range->highest);
}
bool InRange(const QString& key, float value) { return key != kFrequency || shared::UsableFrequency(value); }
bool InRange(const QString& key, const QString& value) {
  return key != kFileFormat || recorder::RecordFormatOf(value) != recorder::RecordFormat::Other;
}
bool InRange(const QString&, bool) { return true; }

// Why the bytes at the head of a store file cannot be a settings file, or
// empty when they can. The store is text; a NUL or another control
// character (tabs, line ends and form feeds aside) or a UTF-16/32 byte order
// mark is a file of some other kind. Bytes that are no UTF-8 are left to
// the parser: a hand edit in another code page still holds its keys.
QString NotSettingsText(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ||
      bytes.startsWith(QByteArray("\0\0\xFE\xFF", 4)))
    return QStringLiteral("it is UTF-16 or UTF-32 text, not the UTF-8 of a settings file");
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f')
      return u == 0 ? QStringLiteral("it holds binary data (NUL bytes)")
                    : QStringLiteral("it holds binary data (control characters)");
    if (u == 0x7F) return QStringLiteral("it holds binary data (control characters)");
  }
  return {};
}

// Why `file` is no settings file, or empty when it may be one.
QString UnusableReason(const QString& file) {
  const QFileInfo info(file);
  // A folder in its place is told when a save fails; nothing to parse.
  if (!info.exists() || info.isDir()) return {};
  if (info.size() > kMaxStoreBytes)
    return QStringLiteral("it is %1 bytes long, far more than a settings file").arg(info.size());
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("it cannot be read (%1)").arg(f.errorString());
  // Read no further than a settings file goes, whatever the size said.
  const QByteArray bytes = f.read(kMaxStoreBytes + 1);
  if (bytes.size() > kMaxStoreBytes)
    return QStringLiteral("it is more than %1 bytes long, far more than a settings file").arg(kMaxStoreBytes);
  return NotSettingsText(bytes);
}

}  // namespace

std::optional<UnusableStore> SetAsideUnusableStore() {
  const QString file = StoreFileName();
  const QString reason = UnusableReason(file);
  if (reason.isEmpty()) return std::nullopt;
  UnusableStore out;
  out.fileName = QDir::toNativeSeparators(file);
  out.reason = reason;
  // An earlier bad store is kept for the user to look at, never replaced.
  QString aside = file + QStringLiteral(".bad");
  for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n) {
    aside = file + QStringLiteral(".bad.") + QString::number(n);
    if (n > 1000) break;
  }
  QFile f(file);
  if (f.rename(aside))
    out.setAsideAs = QDir::toNativeSeparators(aside);
  else
    out.moveError = f.errorString();
  return out;
}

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

LoadedSettings LoadSettings(IniSettings& ini, const QLocale& locale) {
  LoadedSettings result;
  IniSettings loaded;  // a key that is absent or unreadable keeps its default
  result.unusableStore = SetAsideUnusableStore();
  // One that could not be moved is still not parsed: the start keeps the
  // defaults rather than wait on, or read keys out of, a file of another kind.
  if (result.unusableStore && result.unusableStore->setAsideAs.isEmpty()) {
    ini = loaded;
    return result;
  }
  Store store;
  ForEachSetting(loaded, [&](const QString& key, auto& field) {
    const auto text = store.Text(key);
    if (!text) return;
    auto value = field;
    if (ReadInto(*text, locale, value) && InRange(key, value))
      field = value;
    else
      result.unreadable.append({key, *text, TextOf(field, locale)});
  });
  ini = loaded;
  return result;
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

void StoreMessages::Loaded(const LoadedSettings& loaded) {
  if (const auto& bad = loaded.unusableStore) {
    QString text =
        QStringLiteral("The settings file is no settings file; all settings take their defaults.") +
        QStringLiteral("\r\n\r\nFile: %1\r\nReason: %2\r\n").arg(bad->fileName, bad->reason);
    text += bad->setAsideAs.isEmpty() ? QStringLiteral("It could not be set aside: %1").arg(bad->moveError)
                                      : QStringLiteral("It was set aside as: %1").arg(bad->setAsideAs);
    dialogs_.ShowMessage(QStringLiteral("Attention"), text, shared::MessageIcon::Warning);
  }
  if (loaded.unreadable.isEmpty()) return;
  QString text = QStringLiteral("These settings could not be read; they take their defaults:");
  for (const UnreadableSetting& s : loaded.unreadable) {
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
