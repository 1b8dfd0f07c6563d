// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The frame report: one captured frame read into the report page's value
// rows (filter, addresses, ethertype, APPID, two lengths, svID, smpCnt,
// smpSynch) and a ten-row hex dump of its first 160 bytes.
//
// The fields are read by the decoder's own walk of the frame's structure
// (capture/sv_frame_reader.h): Ethernet addresses, any VLAN tag (named in
// the Ethertype row), the ethertype, APPID, the lengths of the sequence of
// ASDUs and of the first ASDU, and the first ASDU's svID, smpCnt and
// smpSynch. A field the frame does not hold shows "- - - -". The dump is the
// frame's bytes as they stand; nothing is read outside
// RxBytes(1..PacketLength).

#include <QString>
#include <QStringView>
#include <array>
#include <optional>
#include <string>

#include "shared/sample_data.h"

namespace kelvora::views {

inline constexpr int kReportValueRows = 10;  // rows 0 to 9
inline constexpr int kReportHeadRows = 7;    // rows 0 to 6, hidden for another stream
inline constexpr int kDumpRows = 10;         // Label8(13) to Label8(22)
inline constexpr int kDumpFirstRow = 13;

// What the analysis reads besides the frame.
struct ReportContext {
  QString filterString;           // Filterstring
  QString firstFilterContent;     // FilterContentString(0), as shown
  QString secondFilterContent;    // FilterContentString(1), as shown
  int streamCount = 0;            // StreamCount
  std::string selectedStationId;  // the svID of the selected Report stream option, bytes
};

struct FrameReport {
  // Rows 0 to 6, written whatever stream the frame belongs to.
  std::array<QString, kReportHeadRows> head;
  // The svID's bytes, one per declared byte (a byte beyond the frame reads
  // as 0), and the text that shows them (shared/sv_id_text.h): row 7.
  std::string svIdBytes;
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

}  // namespace kelvora::views
