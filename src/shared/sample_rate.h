// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How many samples a second of a 9-2 LE stream holds: 80 per period of the
// line frequency (the Frequency setting). Every part of the program that
// turns samples into time asks here.

#include <QString>

namespace kelvora::shared {

constexpr int kSamplesPerPeriod = 80;
// The line frequency a setting falls back to when it holds no usable value.
constexpr float kDefaultFrequency = 50.0f;

// The sample rates a Base frequency may give: samples 1 us to 1 s apart.
constexpr double kMinSamplesPerSecond = 1.0;
constexpr double kMaxSamplesPerSecond = 1e6;

// A line frequency the program can work with: its 80 samples per period are
// 1 us to 1 s apart (0.0125 Hz to 12.5 kHz). Outside that range the sample
// times of a record file would be lost in rounding or overflow its time
// stamps.
bool UsableFrequency(float Frequency);

// The Frequency setting as the decimal value it reads as (50, 59.9), not the
// nearest single-precision neighbour (59.900001525878906). A frequency that
// is not usable reads as the default.
double FrequencyValue(float Frequency);

// 80 x FrequencyValue: 4000 at 50 Hz, 4800 at 60 Hz.
double SamplesPerSecond(float Frequency);

// The Recorder's duration caption for `samples` recorded samples: the
// seconds and the samples in the general number form, "1.5s / 6000 samples".
QString RecordDurationCaption(double samples, float Frequency);
// The same for a stream that sends `samplesPerSecond`.
QString RecordDurationCaptionAt(double samples, double samplesPerSecond);

// A stream's rate for the user: "4000 samples per second (50 Hz)".
QString StreamRateText(double samplesPerSecond);

}  // namespace kelvora::shared
