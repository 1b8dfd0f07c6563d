// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Hex helpers of the frame report and the error log: a frame's bytes as
// two upper-case digits each, and the text column of the report's dump.

#include <QString>
#include <QStringView>
#include <cstdint>

namespace kelvora::shared {

// The first two characters as hex digits of weight 16 and 1. Only "0"-"9" and
// upper-case "A"-"F" count; any other character (lower-case letters
// included) and a missing one count 0, so "1F" is 31, "1f" is 16, "" is 0.
// Characters after the second are ignored. Always 0 to 255.
int32_t HexByteToInt(QStringView text);

// A byte as two upper-case hex digits: 10 -> "0A". A frame element past the
// bytes a frame filled holds 0 and so gives "00".
QString Hex2(uint8_t byte);

// The same into two characters of a caller's buffer, without allocating.
void WriteHex2(uint8_t byte, char* out);

// The text column of a hex dump row: for each group of three characters
// ("1E ") starting at the first, the two digits (upper-cased) read with
// HexByteToInt become one character and a blank. Values below 31 give ".";
// 31 and above give the character of that code (Latin-1). A 48-character
// dump row gives 32 characters.
QString HexToText(QStringView row);

}  // namespace kelvora::shared
