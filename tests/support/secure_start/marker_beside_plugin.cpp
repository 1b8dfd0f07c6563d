// SPDX-License-Identifier: GPL-3.0-or-later
// An image format plugin of a key of its own, to be put beside the program:
// Qt takes only the first plugin of a key, and the other marker is offered
// through the plugin folders the user names.

#include <QImageIOPlugin>

#include "secure_start/marker.h"

namespace {

__attribute__((constructor)) void Loaded() {
  kelvora::testing::LeaveMarker(reinterpret_cast<void*>(&Loaded));
}

}  // namespace

class BesideMarkerPlugin : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "marker_beside_plugin.json")

 public:
  Capabilities capabilities(QIODevice*, const QByteArray&) const override { return {}; }
  QImageIOHandler* create(QIODevice*, const QByteArray& = QByteArray()) const override { return nullptr; }
};

#include "marker_beside_plugin.moc"
