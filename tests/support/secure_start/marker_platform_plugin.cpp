// SPDX-License-Identifier: GPL-3.0-or-later
// A platform plugin by its metadata, the platform "kvmarker", found in
// the folder QT_QPA_PLATFORM_PLUGIN_PATH names. Chosen first with
// QT_QPA_PLATFORM="kvmarker;offscreen", it makes no platform, so Qt goes
// on to the next one and the program runs as ever.

#include <QObject>

#include "secure_start/marker.h"

namespace {

__attribute__((constructor)) void Loaded() {
  kelvora::testing::LeaveMarker(reinterpret_cast<void*>(&Loaded));
}

}  // namespace

class MarkerPlatformPlugin : public QObject {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE
                        "marker_platform_plugin.json")
};

#include "marker_platform_plugin.moc"
