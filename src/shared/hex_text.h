// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Hex helpers of the frame report and the error log. Both read a frame as
// its hex text, two upper-case digits a byte, and find its fields by
// searching tag texts in it with 1-based character positions.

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

// 1-based position of `what` in `text` at or after the 1-based position
// `from` (a start before 1 counts as 1), compared case-sensitively; 0 when it
// does not occur there.
int SearchFrom(QStringView text, QStringView what, int from);

// In a frame's hex text: 1-based position of the savPdu's noASDU tag "8001",
// 0 when it does not occur.
int NoAsduTagPosition(QStringView hex);

// In a frame's hex text: 1-based position of the svID tag "80", the first
// "80" from two characters after the noASDU tag at `noAsduTag` (from the
// second character when that tag was not found); 0 when there is none. The
// tag's length byte follows at position + 2, the svID's bytes after it.
int SvIdTagPosition(QStringView hex, int noAsduTag);

}  // namespace kelvora::shared
