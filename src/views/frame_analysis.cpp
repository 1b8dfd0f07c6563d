// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/frame_analysis.h"

#include <algorithm>

#include "capture/sv_frame_reader.h"
#include "shared/hex_text.h"
#include "shared/sv_id_text.h"

namespace kelvora::views {

namespace {

// The `count` characters at the 1-based position `at`; fewer at the end of
// the text, none beyond it or before its start.
QStringView CharsAt(QStringView text, int at, int count = 2) {
  if (at < 1 || at > text.size()) return {};
  return text.mid(at - 1, count);
}

const QString kLength = QStringLiteral("lenght: ");
// A row the frame has no value for.
const QString kPlaceholder = QStringLiteral("- - - -");
// smpSynch values other than 0, 1 and 2 leave the row as it was.
constexpr uint32_t kNoSync = 0xFFFFFFFF;

// Upper-case hex digits, at least `digits` of them.
QString HexDigits(uint32_t value, int digits = 2) {
  return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}
QString HexNumber(uint32_t value, int digits) { return QStringLiteral("0x") + HexDigits(value, digits); }

QString AddressText(const std::array<uint8_t, 6>& address) {
  QString out;
  for (size_t i = 0; i < address.size(); ++i) {
    if (i > 0) out += QLatin1Char(':');
    out += HexDigits(address[i]);
  }
  return out;
}

// The text column is read on screen and on paper: a byte is shown as its
// character in the Windows (ANSI) code page the column was meant for, so
// 0x80 to 0x9F give their printable characters instead of control codes
// that fonts draw as empty boxes. Codes that have no glyph there (31, DEL
// and the five unassigned ones) are shown as ".", like the other control
// codes.
constexpr char16_t kAnsi80To9F[32] = {
    u'\u20AC', 0,         u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', 0,         u'\u017D', 0,
    0,         u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', 0,         u'\u017E', u'\u0178'};

QChar Printable(QChar c) {
  const char16_t code = c.unicode();
  if (code == 31 || code == 0x7F) return QLatin1Char('.');
  if (code >= 0x80 && code <= 0x9F) {
    const char16_t mapped = kAnsi80To9F[code - 0x80];
    return mapped ? QChar(mapped) : QLatin1Char('.');
  }
  return c;
}

}  // namespace

QString FrameHexText(const shared::FrameBuffer& frame) {
  const int length = std::clamp<int>(frame.PacketLength, 0, shared::kMaxPacketLength);
  QString hex(2 * length, QLatin1Char('0'));
  char digits[2];
  for (int k = 1; k <= length; ++k) {
    shared::WriteHex2(frame.RxBytes[static_cast<size_t>(k)], digits);
    hex[2 * k - 2] = QLatin1Char(digits[0]);
    hex[2 * k - 1] = QLatin1Char(digits[1]);
  }
  return hex;
}

FrameReport AnalyseFrame(const shared::FrameBuffer& frame, const ReportContext& context) {
  FrameReport report;
  const QString hexText = FrameHexText(frame);
  const QStringView hex(hexText);

  // The frame is the bytes it brought, never more than the learnt length.
  const int filled =
      std::clamp<int>(std::min<int>(frame.RxFilled, frame.PacketLength), 0, shared::kMaxPacketLength);
  const capture::SvFrameSummary sv =
      capture::ReadSvFrame({frame.RxBytes.data() + 1, static_cast<size_t>(filled)});

  report.head[0] = context.filterString + QStringLiteral(" / ") + context.firstFilterContent +
                   QStringLiteral(" / ") + context.secondFilterContent;
  report.head[1] = sv.destination ? AddressText(*sv.destination) : kPlaceholder;
  report.head[2] = sv.source ? AddressText(*sv.source) : kPlaceholder;
  report.head[3] = sv.etherType ? HexNumber(*sv.etherType, 4) : kPlaceholder;
  // The tag stands in front of the type; the row names it beside the type.
  if (sv.etherType && sv.vlanTags > 0)
    report.head[3] += QStringLiteral(" (VLAN %1, priority %2)").arg(sv.vlanId).arg(sv.vlanPriority);
  report.head[4] = sv.appId ? HexNumber(*sv.appId, 4) : kPlaceholder;
  // The two lengths are shown as hex digits, as the frame's bytes give them.
  report.head[5] = sv.sequenceLength ? kLength + HexDigits(*sv.sequenceLength) : kPlaceholder;
  report.head[6] = sv.firstAsduLength ? kLength + HexDigits(*sv.firstAsduLength) : kPlaceholder;

  if (sv.svId) report.svIdBytes = std::string(*sv.svId);
  report.svId = shared::SvIdText(report.svIdBytes);

  if (context.streamCount > 1 && report.svIdBytes != context.selectedStationId) {
    report.otherStream = true;
    return report;
  }

  report.sampleCount = sv.smpCnt ? QString::number(*sv.smpCnt) : kPlaceholder;
  switch (sv.smpSynch.value_or(kNoSync)) {
    case 0:
      report.sampleSync = QStringLiteral("value=0; not synchronized by an external clock");
      break;
    case 1:
      report.sampleSync = QStringLiteral("value=1; synchronized by a local area clock");
      break;
    case 2:
      report.sampleSync = QStringLiteral("value=2; synchronized by a global area clock");
      break;
    default:
      break;
  }

  for (int r = 0; r < kDumpRows; ++r) {
    QString row = QStringLiteral("00 ").repeated(16);
    for (int c = 0; c < 16; ++c) {
      const QStringView digits = CharsAt(hex, 32 * r + 2 * c + 1);
      if (digits.size() == 2) row.replace(3 * c, 2, digits.toString());
    }
    QString text = shared::HexToText(row);
    for (QChar& c : text) c = Printable(c);
    report.dump[static_cast<size_t>(r)] = QString::number(r) + QStringLiteral("0: ") + row + text;
  }
  return report;
}

}  // namespace kelvora::views
