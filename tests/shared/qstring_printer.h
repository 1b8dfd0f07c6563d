// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Lets failing checks show a QString as text rather than as raw bytes.

#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
