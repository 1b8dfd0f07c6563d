// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The red circle around a RUN button while a capture runs. It only draws:
// clicks go through to the button underneath, so it may lie above it (the
// button's square face would otherwise hide the ring's arcs).

#include <QWidget>

namespace kelvora::views {

class RingShape : public QWidget {
 public:
  explicit RingShape(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kelvora::views
