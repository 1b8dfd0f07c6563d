// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/program_identity.h"

namespace kelvora::shared {

QString ProgramName() { return QStringLiteral("Kelvora"); }

QString ProgramVersion() { return QStringLiteral("2.3.5"); }

// Joined with one space: "Kelvora 2.3.5".
QString ProgramNameAndVersion() { return ProgramName() + QStringLiteral(" ") + ProgramVersion(); }

// Built from the same two functions, so a new name or version reaches the caption without editing
// this text.
QString ProgramTitle() {
  return ProgramName() +
         QStringLiteral(
             ": for Real-Time Communication on IEC 61850 Process Bus Based "
             "Distributed Sampled Measured Values Transmission; Version: ") +
         ProgramVersion();
}

}  // namespace kelvora::shared
