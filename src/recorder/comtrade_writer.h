// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The COMTRADE 1999 ASCII format ("COMTRADE"): a data file of one line per
// sample (number from 1, time stamp in sample spacings from 0, eight
// values) and a configuration file beside it that is brought up to the
// samples written after every block, in room set aside when it was made, so
// that it can be completed on a full disk.

#include <QByteArray>
#include <array>
#include <cstdint>

#include "recorder/stream_writer.h"

namespace kelvora::recorder {

// The largest sample number and time stamp the data file's fields hold:
// ten digits.
inline constexpr int64_t kMaxComtradeField = 9999999999;

// The time multiplier of a recording at `Frequency`: one time stamp is one
// sample spacing, in microseconds (250 at 50 Hz, 208.333333333333 at 60
// Hz).
//
// Chosen so because a recording's length is not known when it starts:
// microsecond stamps fill the field after 2 h 46 min 40 s, and at 4000
// samples a second a file within 4 GB holds up to 200 million short lines,
// 14 hours, even without a loss. A stamp per sample spacing is the coarsest
// that still tells every sample apart, and it holds as many samples of time
// as the sample number holds samples, losses included (29 days at 4000
// samples a second); the stamps are the samples' places, exact at any rate.
double ComtradeTimeMultiplier(double samplesPerSecond);

class ComtradeWriter : public StreamWriter {
 public:
  using StreamWriter::StreamWriter;

  FileFault Claim() override;
  FileFault Write(const RecordRows& rows, std::span<char> scratch, size_t& kept) override;
  FileFault Complete(int64_t samples, const SampleLossTracker& losses) override;
  FileFault Close() override;
  void Remove() override;
  bool IsOpen() const override { return data_.IsOpen() || config_.IsOpen(); }
  // A sample came whose number or stamp the fields do not hold.
  bool Full() const override { return full_; }

 private:
  // The configuration for `samples` written with `lost` samples lost
  // between them, of a stream that sends `samplesPerSecond`: its rate,
  // line frequency and stamp spacing are the stream's own, which may differ
  // from the Base frequency.
  QByteArray Config(int64_t samples, int64_t lost, double samplesPerSecond) const;
  // Brings the configuration up to the samples written.
  FileFault UpdateConfig(int64_t samples, const SampleLossTracker& losses);
  QString ConfigPath() const;

  struct Range {
    bool known = false;
    std::array<double, shared::kChannelCount> min{};
    std::array<double, shared::kChannelCount> max{};
  };

  // The recording's start, from its name when it was claimed, as the
  // configuration gives it; none for a name without one (the placeholder
  // shown before a RUN).
  bool started_ = false;
  bool full_ = false;
  QByteArray startText_;
  Range range_;  // of the values in the data file
  RecordFile data_;
  RecordFile config_;
};

}  // namespace kelvora::recorder
