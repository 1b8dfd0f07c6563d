// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/phase_angles.h"

#include <algorithm>
#include <cmath>

#include "shared/number_text.h"

namespace kelvora::views {

namespace {

// The program's own constants for pi and 2 pi (not the full double values):
// the angles on screen are computed with exactly these.
constexpr double kTwoPi = 6.28318530717958;
constexpr double kPi = 3.14159265358979;

// The angle whose sine and cosine sums are s and c. The atan result lies between -90 and 90
// degrees, and a negative cosine sum adds pi to move it into the left half, so results lie between
// -pi/2 and 3pi/2. A zero cosine sum gives 0, which covers a silent channel.
double AngleOf(double s, double c) {
  if (c == 0.0) return 0.0;
  double phi = std::atan(s / c);
  if (c < 0.0) phi += kPi;
  return phi;
}

}  // namespace

double PhaseDifference(std::span<const shared::SampleRow> block, int n, float frequency, int first,
                       int second) {
  // A channel number outside 0..kChannelCount-1 gives 0 instead of reading beyond a row.
  if (first < 0 || first >= shared::kChannelCount || second < 0 || second >= shared::kChannelCount) {
    return 0.0;
  }
  // A negative n or a block with no rows gives 0.
  const int rows = std::clamp(n, 0, static_cast<int>(block.size()));
  if (rows == 0) return 0.0;

  // The time step is formed in single precision as the reference always was;
  // t is advanced before each use, so the first sample sits one step in.
  const bool usableFrequency = std::isfinite(frequency) && frequency != 0.0f;
  const double f = usableFrequency ? static_cast<double>(frequency) : 1.0;
  // At 50 Hz the step is 1/(50*80) = 1/4000 s, so sample j+1 has the argument 2pi(j+1)/80 whatever
  // f is: 80 rows span exactly one reference period.
  const double step =
      1.0 / static_cast<double>(static_cast<float>(f) * static_cast<float>(shared::kSamplesPerPeriod));
  // All four sums are divided by the same n, so their ratios, and therefore the angles, do not
  // depend on it.
  const double divisor = static_cast<double>(n);

  double sa = 0.0, ca = 0.0, sb = 0.0, cb = 0.0;
  double t = 0.0;
  for (int j = 0; j < rows; ++j) {
    t += step;
    const double arg = f * kTwoPi * t;
    const double s = std::sin(arg);
    const double c = std::cos(arg);
    const double a = block[static_cast<size_t>(j)][static_cast<size_t>(first)];
    const double b = block[static_cast<size_t>(j)][static_cast<size_t>(second)];
    sa += a * s / divisor;
    ca += a * c / divisor;
    sb += b * s / divisor;
    cb += b * c / divisor;
  }

  // For A cos(wt + tA) the sums tend to -A/2 sin tA and A/2 cos tA, so AngleOf returns -tA. The
  // difference is therefore tB - tA in radians, and the factor -360/2pi turns it into tA - tB
  // degrees. Each angle lies in -90..270 degrees, so a single wrap step brings any difference into
  // range: 300 becomes -60.
  double result = (AngleOf(sa, ca) - AngleOf(sb, cb)) * -360.0 / kTwoPi;
  if (result < -180.0) result += 360.0;
  if (result > 180.0) result -= 360.0;
  return result;
}

PhaseDifferences BlockPhaseDifferences(std::span<const shared::SampleRow> block, int n, float frequency) {
  // Channels: currents 0..3, voltages 4..7.
  constexpr std::array<std::array<int, 2>, 7> kPairs{
      {{4, 0}, {5, 1}, {6, 2}, {7, 3}, {4, 5}, {4, 6}, {4, 7}}};
  PhaseDifferences a{};
  for (size_t k = 0; k < kPairs.size(); ++k) {
    // Each pair is (first, second), so a[0] is how far channel 4 leads channel 0.
    a[k] = PhaseDifference(block, n, frequency, kPairs[k][0], kPairs[k][1]);
  }
  return a;
}

// For Current2 the sum is a[1] + a[4] = (thetaU2 - thetaI2) + (thetaU1 - thetaU2) = thetaU1 -
// thetaI2. Voltage1 itself is drawn at 0, and each other voltage at its own difference from
// Voltage1.
std::array<DrawnAngle, shared::kChannelCount> DrawnAngles(const PhaseDifferences& a) {
  // A current's angle is measured against its own voltage; adding how far
  // Voltage1 leads that voltage makes it relative to Voltage1.
  return {{{a[0], 0.0},
           {a[1], a[4]},
           {a[2], a[5]},
           {a[3], a[6]},
           {0.0, 0.0},
           {a[4], 0.0},
           {a[5], 0.0},
           {a[6], 0.0}}};
}

// With a maximum of 150 the result is 200. A maximum of exactly 1000 gives 1000, since the bound
// is inclusive, and anything above 10000 still gives 10000.
int16_t CurrentFullScale(float maximum) {
  constexpr std::array<int16_t, 7> kSteps{100, 200, 500, 1000, 2000, 5000, 10000};
  for (int16_t step : kSteps) {
    if (maximum <= static_cast<float>(step)) return step;
  }
  return 10000;
}

// With a maximum of 230 the result is 400; a maximum of exactly 150 stays 150.
int16_t VoltageFullScale(float maximum) {
  constexpr std::array<int16_t, 5> kSteps{150, 200, 400, 500, 1000};
  for (int16_t step : kSteps) {
    if (maximum <= static_cast<float>(step)) return step;
  }
  return 10000;
}

namespace {

// One ring step is an eighth of the full scale, so 100 gives "FS current=100 (12.5)A". The int16
// overloads reach this through a conversion to double.
QString FullScaleText(const char* prefix, double fullScale, const QString& unit, const QLocale& locale) {
  return QString::fromLatin1(prefix) + shared::GeneralNumber(fullScale, locale) + QStringLiteral(" (") +
         shared::GeneralNumber(fullScale / 8.0, locale) + QStringLiteral(")") + unit;
}

}  // namespace

QString CurrentFullScaleText(int16_t fullScale, const QLocale& locale) {
  return FullScaleText("FS current=", fullScale, QStringLiteral("A"), locale);
}

QString VoltageFullScaleText(int16_t fullScale, const QLocale& locale) {
  return FullScaleText("FS voltage=", fullScale, QStringLiteral("kV"), locale);
}

QString CurrentFullScaleText(double fullScale, const QString& unit, const QLocale& locale) {
  return FullScaleText("FS current=", fullScale, unit, locale);
}

QString VoltageFullScaleText(double fullScale, const QString& unit, const QLocale& locale) {
  return FullScaleText("FS voltage=", fullScale, unit, locale);
}

// Only an exact factor of 1000 selects mA; every other factor, 1 included, shows A.
QString CurrentUnitText(float currentFactor) {
  return currentFactor == 1000.0f ? QStringLiteral("mA") : QStringLiteral("A");
}

// Only the exact factors 1000 and 1000000 change the text; any other factor shows kV.
QString VoltageUnitText(float voltageFactor) {
  if (voltageFactor == 1000.0f) return QStringLiteral("V");
  if (voltageFactor == 1000000.0f) return QStringLiteral("mV");
  return QStringLiteral("kV");
}

}  // namespace kelvora::views
