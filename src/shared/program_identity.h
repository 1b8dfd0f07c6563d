// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvora::shared {

QString ProgramName();
QString ProgramVersion();
// The window caption; the report print-out and the COMTRADE header use it too.
QString ProgramTitle();

}  // namespace kelvora::shared
