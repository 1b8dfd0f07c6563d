// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kelvora::shared {

// The streams a capture follows, each with its own ID, block and record
// file: stream 1 (index 0) is shown and recorded, stream 2 (index 1) only
// recorded. Everything kept per stream is sized by this.
constexpr int kStreamCount = 2;

}  // namespace kelvora::shared
