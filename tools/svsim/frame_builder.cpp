// SPDX-License-Identifier: GPL-3.0-or-later
#include "svsim/frame_builder.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "svsim/pcap_writer.h"

namespace svsim {
namespace {

// The length is written first, so the value must be fully built beforehand. Short form below 128;
// otherwise 0x81 plus one byte up to 255, else 0x82 plus two bytes. For example, 300 becomes 82 01
// 2C.
void PutLength(std::vector<uint8_t>& out, size_t length) {
  if (length < 0x80) {
    out.push_back(static_cast<uint8_t>(length));
  } else if (length <= 0xFF) {
    out.push_back(0x81);
    out.push_back(static_cast<uint8_t>(length));
  } else {
    if (length > 0xFFFF) throw std::invalid_argument("a frame element longer than 65535 bytes");
    out.push_back(0x82);
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length & 0xFF));
  }
}

// Asdu and Build assemble each inner element in its own vector before wrapping it, because
// PutLength needs the finished size up front.
void PutTlv(std::vector<uint8_t>& out, uint8_t tag, const std::vector<uint8_t>& value) {
  out.push_back(tag);
  PutLength(out, value.size());
  out.insert(out.end(), value.begin(), value.end());
}

// Only the low `bytes` bytes are written, most significant first; higher bits are dropped. For
// example, 0x12345 with bytes = 2 gives 23 45.
void PutBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The elements go in a fixed order: svID 0x80, smpCnt 0x82 (2 bytes), confRev 0x83 (4 bytes),
// smpSynch 0x85 (1 byte), seqData 0x87. They are then wrapped in a 0x30 element.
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
  // Only the first config.entries of the 12 slots go out. With 12 entries, slots 8..11 are
  // whatever the Sample holds, and SampleAt leaves them at zero. Each entry is a 4-byte value then
  // a 4-byte quality, so 8 entries make 64 bytes of seqData.
  for (int i = 0; i < config.entries; ++i) {
    // The int32 is cast to uint32, which keeps the two's-complement bits, so -1 goes out as FF FF
    // FF FF.
    PutBigEndian(v, static_cast<uint32_t>(sample.raw[static_cast<size_t>(i)]), 4);
    PutBigEndian(v, sample.quality[static_cast<size_t>(i)], 4);
  }
  PutTlv(body, 0x87, v);
  std::vector<uint8_t> asdu;
  PutTlv(asdu, 0x30, body);
  return asdu;
}

// BER INTEGER: two's complement in as few bytes as hold the sign, so 128 and
// more need a leading zero byte.
std::vector<uint8_t> BerUnsigned(uint32_t value) {
  std::vector<uint8_t> bytes;
  // The do-while runs at least once, so 0 encodes as a single 00 byte.
  do {
    bytes.insert(bytes.begin(), static_cast<uint8_t>(value & 0xFF));
    value >>= 8;
  } while (value != 0);
  // For example, 200 gives C8; its top bit is set, so it becomes 00 C8.
  if (bytes.front() & 0x80) bytes.insert(bytes.begin(), 0x00);
  return bytes;
}

// Rounds half away from zero. Out-of-range values are clamped before the cast to int32, since such
// a cast would be undefined.
int32_t Saturate(double value) {
  const double r = std::round(value);
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

}  // namespace

// An asdusPerFrame above 255 passes here, but Build throws once that many samples reach it.
FrameBuilder::FrameBuilder(StreamConfig config) : config_(std::move(config)) {
  if (config_.entries != 4 && config_.entries != 8 && config_.entries != 12)
    throw std::invalid_argument("seqData needs 4, 8 or 12 entries");
  if (config_.asdusPerFrame < 1) throw std::invalid_argument("a frame needs at least one ASDU");
}

std::vector<uint8_t> FrameBuilder::Build(const Sample& sample) const {
  return Build(std::vector<Sample>{sample});
}

std::vector<uint8_t> FrameBuilder::Build(const std::vector<Sample>& samples) const {
  if (samples.empty() || samples.size() > 255) throw std::invalid_argument("a frame carries 1 to 255 ASDUs");
  std::vector<uint8_t> sequence;
  for (const Sample& s : samples) {
    const auto asdu = Asdu(config_, s);
    sequence.insert(sequence.end(), asdu.begin(), asdu.end());
  }
  std::vector<uint8_t> pdu;
  // The ASDU count goes through BerUnsigned, so 200 ASDUs are written as 00 C8.
  PutTlv(pdu, 0x80, BerUnsigned(static_cast<uint32_t>(samples.size())));
  PutTlv(pdu, 0xA2, sequence);
  std::vector<uint8_t> apdu;
  PutTlv(apdu, 0x60, pdu);

  // The length field covers APPID, length and the two reserved words (8 bytes) plus the APDU.
  if (8 + apdu.size() > 0xFFFF) throw std::invalid_argument("the frame is too long for its length field");
  std::vector<uint8_t> frame;
  // 26 bytes is 6 + 6 for the addresses, 4 for the VLAN tag, 2 for the EtherType and 8 for the
  // header, enough with or without a VLAN.
  frame.reserve(26 + apdu.size());
  PutBigEndian(frame, 0x010CCD04, 4);
  PutBigEndian(frame, config_.destinationSuffix, 2);
  for (uint8_t b : config_.source) frame.push_back(b);
  if (config_.vlan) {
    PutBigEndian(frame, 0x8100, 2);
    // The TCI holds the priority in the top 3 bits, a zero bit, then the 12-bit VLAN ID. For
    // example, priority 4 with ID 5 gives 0x8005.
    PutBigEndian(frame, (static_cast<uint32_t>(config_.vlanPriority & 7) << 13) | (config_.vlanId & 0x0FFF),
                 2);
  }
  PutBigEndian(frame, 0x88BA, 2);
  PutBigEndian(frame, config_.appId, 2);
  PutBigEndian(frame, static_cast<uint32_t>(8 + apdu.size()), 2);  // APPID to end
  PutBigEndian(frame, 0, 4);                                       // reserved 1 and 2
  frame.insert(frame.end(), apdu.begin(), apdu.end());
  return frame;
}

ThreePhaseSource::ThreePhaseSource(PhaseSet set) : set_(set) {
  const double perSecond = set_.samplesPerPeriod * set_.frequency;
  // The check is written as !(in range) so that a NaN product also fails. The upper bound keeps
  // smpCnt 0..65535 within 16 bits.
  if (set_.samplesPerPeriod < 1 || !(perSecond >= 1.0 && perSecond <= 65536.0))
    throw std::invalid_argument("samples per second must lie between 1 and 65536");
}

uint32_t ThreePhaseSource::SamplesPerSecond() const {
  // The rate is rounded: 80 × 59.9 = 4792.
  return static_cast<uint32_t>(std::lround(set_.samplesPerPeriod * set_.frequency));
}

Sample ThreePhaseSource::SampleAt(uint64_t n) const {
  Sample s;
  const uint32_t perSecond = SamplesPerSecond();
  // smpCnt wraps every second. At 4000 per second, n = 4005 gives smpCnt 5.
  s.smpCnt = static_cast<uint16_t>(n % perSecond);
  // Time uses the unrounded rate, so the waveform stays continuous even when the product is not
  // whole.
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
    // 100 A RMS peaks at about 141.42 A, which is 141421 units. The quality words stay zero.
    s.raw[c] = Saturate(amps * 1000.0);      // 1 mA per unit
    s.raw[c + 4] = Saturate(volts * 100.0);  // 10 mV per unit
  }
  return s;
}

StreamGenerator::StreamGenerator(StreamConfig config, PhaseSet set, int dropEvery)
    : builder_(std::move(config)), source_(set), dropEvery_(dropEvery) {
  if (dropEvery_ < 0 || dropEvery_ == 1)
    throw std::invalid_argument("drop every k-th sample needs k = 0 (none) or k >= 2");
}

// next_ counts dropped samples too, so the smpCnt of kept samples shows the gap. With dropEvery 3,
// n = 2, 5, 8 are skipped.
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
  PcapWriter writer;
  if (!writer.Open(path, error)) return false;
  // Nanoseconds are kept in 64 bits; startSeconds × 1e9 would overflow 32 bits.
  int64_t nanos = static_cast<int64_t>(startSeconds) * 1000000000;
  for (const auto& frame : frames) {
    writer.Write(frame.data(), frame.size(), nanos);
    nanos += static_cast<int64_t>(intervalMicros) * 1000;
  }
  // Write reports nothing, so only Close reveals lost data.
  return writer.Close(error);
}

}  // namespace svsim
