// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The waveform page: one landscape page with the graph's picture, a title,
// the capture filter with the shown stream's ID and today's date, the number
// of shown samples, a legend of the ticked channels in their plot colours,
// the product line and the logo. Positions are millimetres from the top left
// corner of the printable area.

#include <QColor>
#include <QDate>
#include <QImage>
#include <QString>
#include <array>

class QPagedPaintDevice;
class QPrinter;

namespace kelvora::views {

struct WaveformPage {
  QImage graph;             // the graph's picture as it stands
  double shownSamples = 0;  // X axis maximum minus minimum
  QString filterString;     // the packet filter condition
  QString streamId;         // the shown stream's ID
  QString productLine;      // "Kelvora " and the version
  QDate date;
  std::array<QString, 8> channelNames;
  std::array<bool, 8> channelShown{};
  std::array<QColor, 8> channelColors;
  QImage logo;
};

// Draws the page and ends the job. False when the printer could not be
// started (nothing was drawn).
bool DrawWaveformPage(QPrinter& printer, const WaveformPage& page);

}  // namespace kelvora::views
