// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvora::shared {

QString ProgramName();
QString ProgramVersion();
// "Kelvora 2.3.5": how the program names itself in short (the Setup tab,
// the recordings' program line, the waveform print-out).
QString ProgramNameAndVersion();
// The window caption; the report print-out and the COMTRADE header use it too.
QString ProgramTitle();

}  // namespace kelvora::shared
