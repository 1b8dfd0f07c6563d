// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Builds IEC 61850-9-2 LE sampled-values frames: our own test instrument.
// Values are raw seqData entries: currents count 1 mA, voltages 10 mV.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace svsim {

constexpr int kMaxEntries = 12;
using RawRow = std::array<int32_t, kMaxEntries>;  // entries 0..3 currents, 4..7 voltages

struct StreamConfig {
  std::string svId = "KelvoraMU0101";
  uint16_t appId = 0x4000;
  std::array<uint8_t, 6> source{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x01};
  uint16_t destinationSuffix = 0x0001;  // destination 01-0C-CD-04-xx-xx
  bool vlan = false;
  uint16_t vlanId = 0;
  uint8_t vlanPriority = 4;
  uint32_t confRev = 1;
  uint8_t smpSynch = 2;
  int entries = 8;        // 4, 8 or 12 entries in seqData
  int asdusPerFrame = 1;  // each ASDU carries the next sample
};

// One ASDU's content.
struct Sample {
  uint16_t smpCnt = 0;
  RawRow raw{};
  std::array<uint32_t, kMaxEntries> quality{};
};

class FrameBuilder {
 public:
  explicit FrameBuilder(StreamConfig config);

  // A frame carrying one ASDU per sample, in order (1 to 255 samples;
  // StreamGenerator passes config.asdusPerFrame of them). Throws
  // std::invalid_argument for no samples, more than 255, or a frame whose
  // length would not fit the 16-bit length field.
  std::vector<uint8_t> Build(const std::vector<Sample>& samples) const;
  // A frame with one ASDU (whatever asdusPerFrame says).
  std::vector<uint8_t> Build(const Sample& sample) const;

  const StreamConfig& config() const { return config_; }

 private:
  StreamConfig config_;
};

// A balanced (or any) three-phase set, RMS values in A and V, angles in degrees.
struct PhaseSet {
  std::array<double, 4> currentRms{100, 100, 100, 0};
  std::array<double, 4> currentAngleDeg{0, -120, 120, 0};
  std::array<double, 4> voltageRms{63500, 63500, 63500, 0};
  std::array<double, 4> voltageAngleDeg{0, -120, 120, 0};
  std::array<double, 8> dcOffset{};  // added to each channel, in A or V
  double frequency = 50.0;
  int samplesPerPeriod = 80;
};

// Produces the endless sample sequence of one stream: smpCnt counts
// 0 .. samplesPerPeriod x frequency - 1 and wraps. Values beyond the 32-bit
// range of an entry saturate instead of wrapping round to the other sign.
class ThreePhaseSource {
 public:
  // Throws std::invalid_argument unless 1 <= samplesPerPeriod x frequency <= 65536
  // (smpCnt is 16 bits).
  explicit ThreePhaseSource(PhaseSet set);
  // The n-th sample since the start (n counts every sample, dropped or not).
  Sample SampleAt(uint64_t n) const;
  uint32_t SamplesPerSecond() const;

 private:
  PhaseSet set_;
};

// Generates frames of one stream in order, optionally leaving out every k-th
// sample (k = 0: none), as a sender with lost samples would. k = 1 would
// leave nothing to send and is rejected (std::invalid_argument), as is k < 0.
class StreamGenerator {
 public:
  StreamGenerator(StreamConfig config, PhaseSet set, int dropEvery = 0);
  // The next frame that is really sent; advances past dropped samples.
  std::vector<uint8_t> Next();
  uint64_t samplesProduced() const { return next_; }
  const FrameBuilder& builder() const { return builder_; }
  const ThreePhaseSource& source() const { return source_; }

 private:
  FrameBuilder builder_;
  ThreePhaseSource source_;
  int dropEvery_;
  uint64_t next_ = 0;
};

// Writes frames to a pcap file (Ethernet link type), one frame every
// intervalMicros starting at startSeconds. Returns false with an error text,
// also when the data could not be written out completely (disk full).
// PcapWriter (pcap_writer.h) writes frame by frame with timestamps of your own.
bool WritePcap(const std::string& path, const std::vector<std::vector<uint8_t>>& frames,
               uint32_t intervalMicros, std::string* error, uint32_t startSeconds = 1700000000);

}  // namespace svsim
