// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The svID of a captured frame, read the way the frame report reads it: in
// the frame's hex text, the first "80" after the first "8001" is taken as the
// svID tag, the two digits after it as its length, and that many bytes after
// it as its characters. The search runs over the hex text at any character
// position, as the report does; bytes beyond the frame read as 0.

#include <QString>

#include "shared/acquisition_state.h"

namespace kelvora::mainwindow {

// The frame's bytes RxBytes(1..PacketLength) as hex text, two upper-case
// digits per byte, no separator.
QString FrameHexText(const shared::FrameBuffer& frame);

QString ReportSvId(const shared::FrameBuffer& frame);

}  // namespace kelvora::mainwindow
