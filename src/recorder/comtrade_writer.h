// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The COMTRADE 1999 ASCII format ("COMTRADE"): a data file of one line per
// sample (number from 1, time stamp, eight values) and a configuration file
// beside it that is brought up to the samples written after every block, in
// room set aside when it was made, so that it can be completed on a full
// disk.

#include <QByteArray>
#include <array>

#include "recorder/stream_writer.h"

namespace kelvora::recorder {

class ComtradeWriter : public StreamWriter {
 public:
  using StreamWriter::StreamWriter;

  FileFault Claim() override;
  FileFault Write(const RecordRows& rows, std::span<char> scratch, size_t& kept) override;
  FileFault Complete(int64_t samples, const SampleLossTracker& losses) override;
  FileFault Close() override;
  void Remove() override;
  bool IsOpen() const override { return data_.IsOpen() || config_.IsOpen(); }

 private:
  // The configuration for `samples` written with `lost` samples lost
  // between them.
  QByteArray Config(int64_t samples, int64_t lost) const;
  // Brings the configuration up to the samples written.
  FileFault UpdateConfig(int64_t samples, int64_t lost);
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
  QByteArray startText_;
  Range range_;  // of the values in the data file
  RecordFile data_;
  RecordFile config_;
};

}  // namespace kelvora::recorder
