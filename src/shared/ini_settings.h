// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every persistent setting, loaded once at start and saved as a whole after
// each change. The store itself lives in mainwindow/settings_store.

#include <QString>
#include <array>
#include <cstdint>

#include "shared/stream_count.h"

namespace kelvora::shared {

// The data folder a fresh installation records into.
QString DefaultDataPath();

// The refresh interval in ms a setting may hold: no wait at all up to the
// 16-bit end; a negative one names no wait time.
constexpr int16_t kMinInternalDelay = 0;
constexpr int16_t kMaxInternalDelay = 32767;

struct IniSettings {
  QString DataPath = DefaultDataPath();
  int16_t UsedNetworkAdapter = 1;
  int16_t UnitResolution = 0;
  int16_t UnitCurrent = 0;
  int16_t UnitVoltage = 0;
  int16_t InternalDelay = 500;
  std::array<QString, 8> DataName{QStringLiteral("Current Sensor A"), QStringLiteral("Current Sensor B"),
                                  QStringLiteral("Current Sensor C"), QStringLiteral("Current Sensor N"),
                                  QStringLiteral("Voltage Sensor A"), QStringLiteral("Voltage Sensor B"),
                                  QStringLiteral("Voltage Sensor C"), QStringLiteral("Voltage Sensor N")};
  int16_t Printerchoice = 0;
  QString Filterstring;
  std::array<QString, kStreamCount> FilterContentString;
  std::array<int16_t, 8> SensorEnabled{1, 1, 1, 1, 1, 1, 1, 1};
  float Frequency = 50.0f;
  bool ACDC = false;
  bool SetupDone = false;
  float CurrentTriggerWave = 20.0f;
  float VoltageTriggerWave = 15.0f;
  float BeforeTriggerWaveTime = 2.0f;
  float AfterTriggerWaveTime = 5.0f;
  int16_t SingleTrigger = 1;
  int16_t TriggerPause = 10;
  int16_t MainActiveTab = 1;
  QString FileFormat = QStringLiteral("TXT");

  friend bool operator==(const IniSettings&, const IniSettings&) = default;
};

}  // namespace kelvora::shared
