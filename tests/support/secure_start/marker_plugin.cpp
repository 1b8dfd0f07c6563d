// SPDX-License-Identifier: GPL-3.0-or-later
// An image format plugin that does nothing but leave a file where
// KELVORA_MARKER names, the moment it is loaded: it stands for a local
// user's plugin that would run with the rights of the program loading it.

#include <QImageIOPlugin>
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void LeaveMarker() {
  const char* path = std::getenv("KELVORA_MARKER");
  if (path == nullptr) return;
  if (FILE* f = std::fopen(path, "w")) {
    std::fputs("loaded\n", f);
    std::fclose(f);
  }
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
