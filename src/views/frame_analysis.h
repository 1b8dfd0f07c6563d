// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The frame report: one captured frame read into the report page's value
// rows (filter, addresses, ethertype, APPID, two lengths, svID, smpCnt,
// smpSynch) and a ten-row hex dump of its first 160 bytes.
//
// The frame is read the way the report has always read it: a few fields by
// fixed byte positions, the rest by searching tag texts ("8001", "80", "82",
// "85") in the frame's hex text at any character position, so that a tag
// text occurring earlier inside another field (or straddling two bytes) is
// taken as the tag. The report is a quick look, not a decoder: the decoder of
// the measurement tabs reads the frame by its structure. What the searches
// give for a missing tag is kept on purpose (the position 0 is used as it
// is), so that the page reads the same on every frame. Nothing is read
// outside RxBytes(1..PacketLength); positions beyond the text read as "0".

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

#include "shared/acquisition_state.h"

namespace kelvora::views {

inline constexpr int kReportValueRows = 10;  // rows 0 to 9
inline constexpr int kReportHeadRows = 7;    // rows 0 to 6, hidden for another stream
inline constexpr int kDumpRows = 10;         // Label8(13) to Label8(22)
inline constexpr int kDumpFirstRow = 13;

// What the analysis reads besides the frame.
struct ReportContext {
  QString filterString;         // Filterstring
  QString firstFilterContent;   // FilterContentString(0)
  QString secondFilterContent;  // FilterContentString(1)
  int streamCount = 0;          // StreamCount
  QString selectedStation;      // caption of the selected Report stream option
};

struct FrameReport {
  // Rows 0 to 6, written whatever stream the frame belongs to.
  std::array<QString, kReportHeadRows> head;
  // The svID's characters (Latin-1, one per declared byte; a byte beyond the
  // frame gives a NUL character).
  QString svId;
  // Two streams are configured and the frame is not the selected station's:
  // rows 7 to 9 and the dump stay as they were, rows 0 to 6 stay hidden.
  bool otherStream = false;
  QString sampleCount;                // row 8
  std::optional<QString> sampleSync;  // row 9; empty: keep the row's text
  std::array<QString, kDumpRows> dump;
};

// The frame's bytes RxBytes(1..PacketLength) as two upper-case hex digits
// each, no separator.
QString FrameHexText(const shared::FrameBuffer& frame);

// Reads the frame; pure, allocates only its results.
FrameReport AnalyseFrame(const shared::FrameBuffer& frame, const ReportContext& context);

// The leading decimal number of a text: "02" -> 2, "10" -> 10, "0A" -> 0,
// "A0" -> 0, "" -> 0.
int LeadingDecimal(QStringView text);

}  // namespace kelvora::views
