// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/frame_svid.h"

#include <algorithm>

#include "shared/hex_text.h"

namespace kelvora::mainwindow {

namespace {

// 1-based position of `what` in `text` at or after the 1-based position
// `from`; 0 when it does not occur there.
int Search(const QString& text, const QString& what, int from) {
  const qsizetype found = text.indexOf(what, std::max(from, 1) - 1);
  return found < 0 ? 0 : static_cast<int>(found) + 1;
}

// The two characters at the 1-based position `at`, fewer at the end.
int ByteAt(const QString& text, int at) {
  if (at < 1 || at > text.size()) return 0;
  return shared::HexByteToInt(QStringView(text).mid(at - 1, 2));
}

}  // namespace

QString FrameHexText(const shared::FrameBuffer& frame) {
  const int length = std::clamp<int>(frame.PacketLength, 0, shared::kMaxPacketLength);
  QString hex;
  hex.reserve(2 * length);
  for (int k = 1; k <= length; ++k) hex += shared::Hex2(frame.RxBytes[static_cast<size_t>(k)]);
  return hex;
}

QString ReportSvId(const shared::FrameBuffer& frame) {
  const QString hex = FrameHexText(frame);
  const int p1 = Search(hex, QStringLiteral("8001"), 1);
  const int p2 = Search(hex, QStringLiteral("80"), p1 + 2);
  const int n = ByteAt(hex, p2 + 2);
  QString id;
  id.reserve(n);
  for (int k = 1; k <= n; ++k) id += QChar(ByteAt(hex, p2 + 2 + 2 * k));
  return id;
}

}  // namespace kelvora::mainwindow
