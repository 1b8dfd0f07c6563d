// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Number texts of the record files, written straight into a caller's
// buffer: at the line rate a recording formats millions of numbers a
// second and must not build a string for each. The texts are those of shared/number_text.h with
// "." as the decimal point, whatever the user's locale.

#include <cstdint>
#include <span>

namespace kelvora::recorder {

// Room any one text below needs. A text may also write scratch bytes past
// its end, never beyond this many from where it starts: a caller's next text
// simply overwrites them.
constexpr int kMaxRecordNumberText = 48;

// The general number form (GeneralNumber) with ".": "0.5", "-12", "1E-06".
char* AppendGeneralNumber(char* out, double value);
// The "0.000" form with ".": "1.200", "-0.500", "0.000" for -0.0001.
char* AppendThreeDecimals(char* out, double value);
// Plain digits with a leading "-" for negatives.
char* AppendInteger(char* out, int64_t value);

// The form of a record line's values.
enum class RecordValueForm { General, ThreeDecimals };

// A whole record line: `first` and `second` as integers, then each of the
// values in `form`, every field after the first led by `separator`, and CR
// LF. Needs 2 x 24 + values x (kMaxRecordNumberText + 1) + 2 bytes of room.
char* AppendRecordLine(char* out, char separator, int64_t first, int64_t second,
                       std::span<const double> values, RecordValueForm form);

}  // namespace kelvora::recorder
