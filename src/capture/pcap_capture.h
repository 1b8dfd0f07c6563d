// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The capture device on libpcap. A reader thread pulls the frames that pass
// the filter in libpcap's block mode, copies them into a preallocated ring
// and wakes the GUI thread once per batch; the GUI thread then hands every
// waiting frame to the frame handler. Stop ends the reader, closes the handle
// and forgets every frame not yet handled, so that nothing of a stopped
// capture arrives later.
//
// The configuration maps onto libpcap as follows: BuffSize is the size in
// bytes of the kernel buffer (never less than 4 MiB) and of the ring of
// frames between the reader and the GUI thread (at most 4 MiB; see
// pcap_capture.cpp); BuffMinToCopy 0 with prompt delivery has the kernel hand
// frames over within 10 ms (anything else within 50 ms); BPFilter is compiled and set at the
// start. Frames are kept whole.

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "capture/frame_ring.h"
#include "capture/packet_capture.h"

struct pcap;
struct pcap_pkthdr;

namespace kelvora::capture {

// libpcap's counters of the last capture, taken when it stopped; kept until
// the next start.
struct CaptureStatistics {
  uint64_t received = 0;  // frames that passed the filter
  uint64_t dropped = 0;   // frames the kernel dropped for lack of buffer space
  uint64_t interfaceDropped = 0;
  uint64_t delivered = 0;  // frames handed to the frame handler
};

class PcapCapture : public PacketCapture {
 public:
  PcapCapture();
  ~PcapCapture() override;
  PcapCapture(const PcapCapture&) = delete;
  PcapCapture& operator=(const PcapCapture&) = delete;

  CaptureStatus Adapters(std::vector<AdapterInfo>& out) override;
  CaptureStatus SelectAdapter(int index) override;
  void Configure(const CaptureConfig& config) override { config_ = config; }
  CaptureStatus Start() override;
  CaptureStatus Stop() override;
  void ClearPacketCollection() override;
  bool IsRunning() const override { return running_; }

  const CaptureStatistics& LastStatistics() const { return statistics_; }
  // The reader's failure, if the capture ended by itself (adapter gone).
  QString ReaderError() const;

  // Whether an interface is one a sampled-values capture can use: an
  // Ethernet link (loopback included). Pseudo-devices and other link types
  // are not.
  static bool IsEthernetCapable(const QString& interfaceName, bool loopback);

 private:
  static void OnFrame(unsigned char* user, const pcap_pkthdr* header, const unsigned char* bytes);
  void ReaderLoop();
  void WakeGuiThread();
  void Drain();
  void OnReaderEnded(uint64_t generation);
  void CloseHandle();

  QObject receiver_;  // lives in the GUI thread; queued wake-ups run there
  FrameRing ring_;
  std::vector<AdapterInfo> adapters_;
  bool adaptersListed_ = false;
  int selected_ = -1;
  CaptureConfig config_;

  pcap* handle_ = nullptr;
  std::thread reader_;
  int wakeFd_ = -1;  // tells the reader to stop
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> wakePending_{false};
  // Set at each start: whether the GUI thread may be woken less often than
  // the kernel hands blocks over (see ReaderLoop).
  bool batchedWakes_ = false;
  bool running_ = false;
  int drainDepth_ = 0;
  uint64_t delivered_ = 0;
  CaptureStatistics statistics_;
  QString readerError_;
  std::atomic<bool> readerFailed_{false};
  // Counts starts, so that a report of a reader that ended by itself is not
  // taken for a later capture's.
  uint64_t generation_ = 0;
  // When the capture's filter began to hold, in microseconds of the clock
  // libpcap stamps frames with; earlier frames are not delivered.
  int64_t filterSinceUs_ = 0;
};

}  // namespace kelvora::capture
