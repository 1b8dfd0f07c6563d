// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The status bar along the bottom of the main window: the chosen adapter,
// the current printer, the samples per display block, an error-count panel
// and the date.

#include <QStatusBar>
#include <QTimer>
#include <array>
#include <cstdint>

class QLabel;

namespace kelvora::mainwindow {

class MainStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  explicit MainStatusBar(QWidget* parent = nullptr);

  // Panels 1 to 5, left to right.
  QLabel* Panel(int number) const;
  QString PanelText(int number) const;
  void SetPanelText(int number, const QString& text);

  // Rewrites panels 1 to 3. An empty printer name stands for "no printer".
  void UpdateStatusBar(const QString& adapterText, const QString& printerName, int32_t samplesPerBlock);

 private:
  void ShowDate();

  std::array<QLabel*, 5> panels_{};
  QTimer dateTimer_;
};

}  // namespace kelvora::mainwindow
