// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/sample_rate.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <string>

#include "shared/number_text.h"

namespace kelvora::shared {

bool UsableFrequency(float Frequency) { return std::isfinite(Frequency) && Frequency > 0.0f; }

double FrequencyValue(float Frequency) {
  if (!UsableFrequency(Frequency)) Frequency = kDefaultFrequency;
  const std::string text = SingleText(Frequency, QLocale::c()).toStdString();
  double value = static_cast<double>(Frequency);
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

double SamplesPerSecond(float Frequency) { return kSamplesPerPeriod * FrequencyValue(Frequency); }

QString RecordDurationCaption(double samples, float Frequency) {
  return GeneralNumber(samples / SamplesPerSecond(Frequency)) + QStringLiteral("s / ") +
         GeneralNumber(samples) + QStringLiteral(" samples");
}

}  // namespace kelvora::shared
