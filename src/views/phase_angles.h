// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Phase angles of a block of samples, relative to voltage channel 1, and the
// full scales of the phasor diagram.
//
// Each angle comes from a one-bin discrete Fourier transform whose reference
// completes one period every 80 samples (the 9-2 LE rate of 80 samples per
// period), so a block of whole periods gives the exact angle of a pure
// fundamental whatever the mains frequency is.

#include <QLocale>
#include <QString>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "shared/sample_data.h"
#include "shared/sample_rate.h"

namespace kelvora::views {

// How far channel `first` leads channel `second`, in degrees, over the first
// `n` rows of `block` (fewer when the block is shorter). Channels carrying
// A cos(wt + tA) and B cos(wt + tB) give tA - tB, wrapped into -180..180
// (both ends can occur). A silent channel has the angle 0. `frequency` only
// forms the time step of the reference; it cancels out of the angles. A
// frequency of 0 (or one that is not a finite number) uses the reference of
// any other frequency instead of an infinite time step.
double PhaseDifference(std::span<const shared::SampleRow> block, int n, float frequency, int first,
                       int second);

// The seven differences of a block, in the order the diagram takes them:
// a0..a3 how far Voltage1..VoltageN lead Current1..CurrentN, a4..a6 how far
// Voltage1 leads Voltage2, Voltage3 and VoltageN.
using PhaseDifferences = std::array<double, 7>;
PhaseDifferences BlockPhaseDifferences(std::span<const shared::SampleRow> block, int n, float frequency);

// What the diagram draws for one channel (0..7): the angle it is passed and
// the offset added to it. Their sum is thetaU1 - thetaChannel; the sums of
// the currents 1..N add two wrapped values and may lie outside -180..180.
struct DrawnAngle {
  double angle;
  double offset;
};
std::array<DrawnAngle, shared::kChannelCount> DrawnAngles(const PhaseDifferences& a);

// The full scale for a measured (or typed) maximum: the first step of the
// list whose bound the value does not exceed, bounds inclusive.
int16_t CurrentFullScale(float maximum);
int16_t VoltageFullScale(float maximum);

// The captions under the diagram, "FS current=100 (12.5)A" and
// "FS voltage=400 (50)kV": the full scale and, in parentheses, the value of
// one ring step (an eighth), in the locale's number form. The unit texts
// stay "A" and "kV" whatever units the values are in.
QString CurrentFullScaleText(int16_t fullScale, const QLocale& locale = QLocale());
QString VoltageFullScaleText(int16_t fullScale, const QLocale& locale = QLocale());

// The full scales are chosen in A and kV; shown in another unit, a scale is
// the same current or voltage in that unit ("FS current=100000 (12500)mA"),
// so that the phasors keep their length whatever unit is chosen.
QString CurrentFullScaleText(double fullScale, const QString& unit, const QLocale& locale = QLocale());
QString VoltageFullScaleText(double fullScale, const QString& unit, const QLocale& locale = QLocale());
// The unit a factor of the Setup units stands for: 1 "A", 1000 "mA"; 1
// "kV", 1000 "V", 1000000 "mV".
QString CurrentUnitText(float currentFactor);
QString VoltageUnitText(float voltageFactor);

}  // namespace kelvora::views
