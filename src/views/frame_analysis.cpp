// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/frame_analysis.h"

#include <algorithm>

#include "shared/hex_text.h"

namespace kelvora::views {

namespace {

// The `count` characters at the 1-based position `at`; fewer at the end of
// the text, none beyond it or before its start.
QStringView CharsAt(QStringView text, int at, int count = 2) {
  if (at < 1 || at > text.size()) return {};
  return text.mid(at - 1, count);
}

int ByteAt(QStringView text, int at) { return shared::HexByteToInt(CharsAt(text, at)); }

// b(k) ":" b(k+1) ... for six bytes starting at frame byte k.
QString Address(QStringView hex, int firstByte) {
  QString out;
  for (int i = 0; i < 6; ++i) {
    if (i > 0) out += QLatin1Char(':');
    out += CharsAt(hex, 2 * (firstByte + i) - 1);
  }
  return out;
}

const QString kLength = QStringLiteral("lenght: ");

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

int LeadingDecimal(QStringView text) {
  int value = 0;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
    value = 10 * value + (c.unicode() - '0');
  }
  return value;
}

FrameReport AnalyseFrame(const shared::FrameBuffer& frame, const ReportContext& context) {
  FrameReport report;
  const QString hexText = FrameHexText(frame);
  const QStringView hex(hexText);

  report.head[0] = context.filterString + QStringLiteral(" / ") + context.firstFilterContent +
                   QStringLiteral(" / ") + context.secondFilterContent;
  report.head[1] = Address(hex, 1);
  report.head[2] = Address(hex, 7);
  report.head[3] = QStringLiteral("0x") + CharsAt(hex, 25, 4).toString();
  report.head[4] = QStringLiteral("0x") + CharsAt(hex, 29, 4).toString();

  // The APDU's first tag; the lengths after it are shown as hex digits.
  const int p1 = shared::NoAsduTagPosition(hex);
  report.head[5] = kLength + CharsAt(hex, p1 + 8).toString();
  report.head[6] = kLength + CharsAt(hex, p1 + 12).toString();

  const int p2 = shared::SvIdTagPosition(hex, p1);
  const int idLength = ByteAt(hex, p2 + 2);
  report.svId.reserve(idLength);
  for (int k = 1; k <= idLength; ++k) report.svId += QChar(ByteAt(hex, p2 + 2 + 2 * k));

  if (context.streamCount > 1 && report.svId != context.selectedStation) {
    report.otherStream = true;
    return report;
  }

  // smpCnt: two value bytes after its length byte, whatever the length says.
  const int p3 = shared::SearchFrom(hex, u"82", p2 + 2) + 2;
  report.sampleCount = QString::number(256 * ByteAt(hex, p3 + 2) + ByteAt(hex, p3 + 4));

  const int p4 = shared::SearchFrom(hex, u"85", p3 + 2) + 2;
  switch (LeadingDecimal(CharsAt(hex, p4 + 2))) {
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
