// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/sample_rate.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <string>

#include "shared/number_text.h"

namespace kelvora::shared {

namespace {

// The decimal value the single-precision setting reads as.
double DecimalValue(float Frequency) {
  // Goes through the shortest C-locale text, so 59.9f gives 59.9 rather than 59.900001525878906;
  // if that text cannot be read, the float's own value stays.
  const std::string text = SingleText(Frequency, QLocale::c()).toStdString();
  double value = static_cast<double>(Frequency);
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

bool UsableFrequency(float Frequency) {
  // The second test also turns away zero and negatives.
  if (!std::isfinite(Frequency) || !(Frequency > 0.0f)) return false;
  const double perSecond = kSamplesPerPeriod * DecimalValue(Frequency);
  // Both ends are allowed: 50 Hz gives 4000 per second, and 12.5 kHz gives exactly 1e6.
  return perSecond >= kMinSamplesPerSecond && perSecond <= kMaxSamplesPerSecond;
}

double FrequencyValue(float Frequency) {
  // An unusable setting reads as 50 Hz.
  if (!UsableFrequency(Frequency)) Frequency = kDefaultFrequency;
  return DecimalValue(Frequency);
}

double SamplesPerSecond(float Frequency) { return kSamplesPerPeriod * FrequencyValue(Frequency); }

QString RecordDurationCaption(double samples, float Frequency) {
  return RecordDurationCaptionAt(samples, SamplesPerSecond(Frequency));
}

QString RecordDurationCaptionAt(double samples, double samplesPerSecond) {
  // 6000 samples at 4000 per second give "1.5s / 6000 samples", in the user's locale.
  return GeneralNumber(samples / samplesPerSecond) + QStringLiteral("s / ") + GeneralNumber(samples) +
         QStringLiteral(" samples");
}

QString StreamRateText(double samplesPerSecond) {
  // 4800 per second gives "4800 samples per second (60 Hz)".
  return GeneralNumber(samplesPerSecond) + QStringLiteral(" samples per second (") +
         GeneralNumber(samplesPerSecond / kSamplesPerPeriod) + QStringLiteral(" Hz)");
}

}  // namespace kelvora::shared
