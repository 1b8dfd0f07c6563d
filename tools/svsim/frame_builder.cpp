// SPDX-License-Identifier: GPL-3.0-or-later
#include "svsim/frame_builder.h"

#include <pcap/pcap.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace svsim {
namespace {

void PutLength(std::vector<uint8_t>& out, size_t length) {
  if (length < 0x80) {
    out.push_back(static_cast<uint8_t>(length));
  } else if (length <= 0xFF) {
    out.push_back(0x81);
    out.push_back(static_cast<uint8_t>(length));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length & 0xFF));
  }
}

void PutTlv(std::vector<uint8_t>& out, uint8_t tag, const std::vector<uint8_t>& value) {
  out.push_back(tag);
  PutLength(out, value.size());
  out.insert(out.end(), value.begin(), value.end());
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> Asdu(const StreamConfig& config, const Sample& sample) {
  std::vector<uint8_t> body;
  PutTlv(body, 0x80, std::vector<uint8_t>(config.svId.begin(), config.svId.end()));
  std::vector<uint8_t> v;
  PutBigEndian(v, sample.smpCnt, 2);
  PutTlv(body, 0x82, v);
  v.clear();
  PutBigEndian(v, config.confRev, 4);
  PutTlv(body, 0x83, v);
  PutTlv(body, 0x85, {config.smpSynch});
  v.clear();
  for (int i = 0; i < config.entries; ++i) {
    PutBigEndian(v, static_cast<uint32_t>(sample.raw[static_cast<size_t>(i)]), 4);
    PutBigEndian(v, sample.quality[static_cast<size_t>(i)], 4);
  }
  PutTlv(body, 0x87, v);
  std::vector<uint8_t> asdu;
  PutTlv(asdu, 0x30, body);
  return asdu;
}

}  // namespace

FrameBuilder::FrameBuilder(StreamConfig config) : config_(std::move(config)) {
  if (config_.entries != 4 && config_.entries != 8 && config_.entries != 12)
    throw std::invalid_argument("seqData needs 4, 8 or 12 entries");
  if (config_.asdusPerFrame < 1) throw std::invalid_argument("a frame needs at least one ASDU");
}

std::vector<uint8_t> FrameBuilder::Build(const Sample& sample) const {
  return Build(std::vector<Sample>(static_cast<size_t>(config_.asdusPerFrame), sample));
}

std::vector<uint8_t> FrameBuilder::Build(const std::vector<Sample>& samples) const {
  std::vector<uint8_t> sequence;
  for (const Sample& s : samples) {
    const auto asdu = Asdu(config_, s);
    sequence.insert(sequence.end(), asdu.begin(), asdu.end());
  }
  std::vector<uint8_t> pdu;
  PutTlv(pdu, 0x80, {static_cast<uint8_t>(samples.size())});
  PutTlv(pdu, 0xA2, sequence);
  std::vector<uint8_t> apdu;
  PutTlv(apdu, 0x60, pdu);

  std::vector<uint8_t> frame;
  frame.reserve(26 + apdu.size());
  PutBigEndian(frame, 0x010CCD04, 4);
  PutBigEndian(frame, config_.destinationSuffix, 2);
  for (uint8_t b : config_.source) frame.push_back(b);
  if (config_.vlan) {
    PutBigEndian(frame, 0x8100, 2);
    PutBigEndian(frame, (static_cast<uint32_t>(config_.vlanPriority & 7) << 13) | (config_.vlanId & 0x0FFF), 2);
  }
  PutBigEndian(frame, 0x88BA, 2);
  PutBigEndian(frame, config_.appId, 2);
  PutBigEndian(frame, static_cast<uint32_t>(8 + apdu.size()), 2);  // APPID to end
  PutBigEndian(frame, 0, 4);                                        // reserved 1 and 2
  frame.insert(frame.end(), apdu.begin(), apdu.end());
  return frame;
}

ThreePhaseSource::ThreePhaseSource(PhaseSet set) : set_(set) {}

uint32_t ThreePhaseSource::SamplesPerSecond() const {
  return static_cast<uint32_t>(std::lround(set_.samplesPerPeriod * set_.frequency));
}

Sample ThreePhaseSource::SampleAt(uint64_t n) const {
  Sample s;
  const uint32_t perSecond = SamplesPerSecond();
  s.smpCnt = static_cast<uint16_t>(perSecond ? n % perSecond : n);
  const double t = static_cast<double>(n) / (set_.samplesPerPeriod * set_.frequency);
  const double w = 2.0 * std::numbers::pi * set_.frequency;
  for (int ch = 0; ch < 4; ++ch) {
    const auto c = static_cast<size_t>(ch);
    const double amps = set_.currentRms[c] * std::numbers::sqrt2 *
                            std::sin(w * t + set_.currentAngleDeg[c] * std::numbers::pi / 180.0) +
                        set_.dcOffset[c];
    const double volts = set_.voltageRms[c] * std::numbers::sqrt2 *
                             std::sin(w * t + set_.voltageAngleDeg[c] * std::numbers::pi / 180.0) +
                         set_.dcOffset[c + 4];
    s.raw[c] = static_cast<int32_t>(std::lround(amps * 1000.0));   // 1 mA per unit
    s.raw[c + 4] = static_cast<int32_t>(std::lround(volts * 100.0));  // 10 mV per unit
  }
  return s;
}

StreamGenerator::StreamGenerator(StreamConfig config, PhaseSet set, int dropEvery)
    : builder_(std::move(config)), source_(set), dropEvery_(dropEvery) {}

std::vector<uint8_t> StreamGenerator::Next() {
  std::vector<Sample> samples;
  const int perFrame = builder_.config().asdusPerFrame;
  while (static_cast<int>(samples.size()) < perFrame) {
    const uint64_t n = next_++;
    // Sample numbers k, 2k, 3k ... (1-based) are the ones the sender loses.
    if (dropEvery_ > 0 && (n + 1) % static_cast<uint64_t>(dropEvery_) == 0) continue;
    samples.push_back(source_.SampleAt(n));
  }
  return builder_.Build(samples);
}

bool WritePcap(const std::string& path, const std::vector<std::vector<uint8_t>>& frames,
               uint32_t intervalMicros, std::string* error, uint32_t startSeconds) {
  pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
  if (dead == nullptr) {
    if (error) *error = "pcap_open_dead failed";
    return false;
  }
  pcap_dumper_t* dumper = pcap_dump_open(dead, path.c_str());
  if (dumper == nullptr) {
    if (error) *error = pcap_geterr(dead);
    pcap_close(dead);
    return false;
  }
  uint64_t micros = 0;
  for (const auto& frame : frames) {
    pcap_pkthdr header{};
    header.ts.tv_sec = static_cast<time_t>(startSeconds + micros / 1000000);
    header.ts.tv_usec = static_cast<suseconds_t>(micros % 1000000);
    header.caplen = header.len = static_cast<bpf_u_int32>(frame.size());
    pcap_dump(reinterpret_cast<u_char*>(dumper), &header, frame.data());
    micros += intervalMicros;
  }
  pcap_dump_close(dumper);
  pcap_close(dead);
  return true;
}

}  // namespace svsim
