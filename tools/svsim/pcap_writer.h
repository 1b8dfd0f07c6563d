// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writes Ethernet frames into a classic (microsecond) pcap file one at a time,
// so that long simulated captures never need to sit in memory as a whole.

#include <cstddef>
#include <cstdint>
#include <string>

typedef struct pcap pcap_t;
typedef struct pcap_dumper pcap_dumper_t;

namespace svsim {

class PcapWriter {
 public:
  PcapWriter() = default;
  ~PcapWriter();
  PcapWriter(const PcapWriter&) = delete;
  PcapWriter& operator=(const PcapWriter&) = delete;

  // Creates (or truncates) the file. False with an error text on failure.
  bool Open(const std::string& path, std::string* error);
  // timestampNanos counts from the Unix epoch; it is rounded to microseconds.
  void Write(const uint8_t* data, size_t size, int64_t timestampNanos);
  // Flushes and closes; false with an error text if anything written was lost.
  bool Close(std::string* error);
  bool isOpen() const { return dumper_ != nullptr; }
  uint64_t framesWritten() const { return frames_; }

 private:
  pcap_t* dead_ = nullptr;
  pcap_dumper_t* dumper_ = nullptr;
  uint64_t frames_ = 0;
};

}  // namespace svsim
