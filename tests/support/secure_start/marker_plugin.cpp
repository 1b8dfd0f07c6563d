// SPDX-License-Identifier: GPL-3.0-or-later
// An image format plugin, found by the folders Qt searches for plugins.

#include <QImageIOPlugin>

#include "secure_start/marker.h"

namespace {

__attribute__((constructor)) void Loaded() {
  kelvora::testing::LeaveMarker(reinterpret_cast<void*>(&Loaded));
}

}  // namespace

class MarkerPlugin : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "marker_plugin.json")

 public:
  Capabilities capabilities(QIODevice*, const QByteArray&) const override { return {}; }
  QImageIOHandler* create(QIODevice*, const QByteArray& = QByteArray()) const override { return nullptr; }
};

#include "marker_plugin.moc"
