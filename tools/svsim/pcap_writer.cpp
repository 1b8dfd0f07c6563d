// SPDX-License-Identifier: GPL-3.0-or-later
#include "svsim/pcap_writer.h"

#include <pcap/pcap.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace svsim {
namespace {
// libpcap's own upper bound; anything a simulated frame could be fits.
constexpr int kSnapLength = 262144;
}  // namespace

// Closing in the destructor discards any error text.
PcapWriter::~PcapWriter() { Close(nullptr); }

bool PcapWriter::Open(const std::string& path, std::string* error) {
  // Closing first lets one writer be reopened for another file.
  Close(nullptr);
  dead_ = pcap_open_dead(DLT_EN10MB, kSnapLength);
  if (dead_ == nullptr) {
    if (error) *error = "pcap_open_dead failed";
    return false;
  }
  dumper_ = pcap_dump_open(dead_, path.c_str());
  if (dumper_ == nullptr) {
    if (error) *error = pcap_geterr(dead_);
    // The dead handle is released on failure, so the object stays closed.
    pcap_close(dead_);
    dead_ = nullptr;
    return false;
  }
  // The frame count restarts for each file.
  frames_ = 0;
  return true;
}

void PcapWriter::Write(const uint8_t* data, size_t size, int64_t timestampNanos) {
  if (dumper_ == nullptr) return;
  // Rounds to the nearest microsecond: 1500 ns becomes 2 µs.
  const int64_t micros = (timestampNanos + 500) / 1000;
  pcap_pkthdr header{};
  header.ts.tv_sec = static_cast<time_t>(micros / 1000000);
  header.ts.tv_usec = static_cast<suseconds_t>(micros % 1000000);
  header.len = static_cast<bpf_u_int32>(size);
  // caplen is cut at the snap length; len keeps the real size.
  header.caplen = static_cast<bpf_u_int32>(size < static_cast<size_t>(kSnapLength) ? size : kSnapLength);
  pcap_dump(reinterpret_cast<u_char*>(dumper_), &header, data);
  ++frames_;
}

bool PcapWriter::Close(std::string* error) {
  if (dumper_ == nullptr) return true;
  // pcap_dump itself reports nothing; a short write shows up on the stream.
  bool ok = pcap_dump_flush(dumper_) == 0;
  FILE* file = pcap_dump_file(dumper_);
  if (file != nullptr && std::ferror(file)) ok = false;
  // errno is saved before the close calls, which may overwrite it.
  const int savedErrno = errno;
  pcap_dump_close(dumper_);
  pcap_close(dead_);
  // The handles are cleared, so a second Close returns true.
  dumper_ = nullptr;
  dead_ = nullptr;
  if (!ok && error) *error = std::string("writing the pcap file failed: ") + std::strerror(savedErrno);
  return ok;
}

}  // namespace svsim
