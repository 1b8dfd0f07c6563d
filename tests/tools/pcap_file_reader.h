// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads back a pcap file the simulator wrote, through libpcap itself, so the
// file format is judged by an independent reader.

#include <pcap/pcap.h>

#include <cstdint>
#include <string>
#include <vector>

namespace svsim_test {

struct PcapRecord {
  int64_t micros = 0;  // time stamp in microseconds since the epoch
  std::vector<uint8_t> bytes;
};

struct PcapFile {
  bool opened = false;
  std::string error;  // libpcap's reason when the file did not open
  int linkType = -1;
  std::vector<PcapRecord> records;
  bool cleanEnd = false;  // the last read met the end of the file, not a fault
};

inline PcapFile ReadPcapFile(const std::string& path) {
  PcapFile file;
  char errbuf[PCAP_ERRBUF_SIZE];
  pcap_t* in = pcap_open_offline(path.c_str(), errbuf);
  if (in == nullptr) {
    file.error = errbuf;
    return file;
  }
  file.opened = true;
  file.linkType = pcap_datalink(in);
  pcap_pkthdr* header = nullptr;
  const u_char* data = nullptr;
  int rc = 0;
  while ((rc = pcap_next_ex(in, &header, &data)) == 1)
    file.records.push_back({static_cast<int64_t>(header->ts.tv_sec) * 1000000 + header->ts.tv_usec,
                            std::vector<uint8_t>(data, data + header->caplen)});
  file.cleanEnd = rc == PCAP_ERROR_BREAK;
  pcap_close(in);
  return file;
}

}  // namespace svsim_test
