// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/sv_frame_reader.h"

#include "capture/sv_decoder.h"

namespace kelvora::capture {

namespace {

// Reads two bytes as one big-endian number, the byte at `at` high: bytes 0x88 0xBA give 0x88BA.
uint16_t Word(std::span<const uint8_t> f, size_t at) {
  return static_cast<uint16_t>((f[at] << 8) | f[at + 1]);
}

// Copies the six bytes from `at` on, as the addresses stand in the frame.
std::array<uint8_t, 6> Address(std::span<const uint8_t> f, size_t at) {
  std::array<uint8_t, 6> a{};
  for (size_t i = 0; i < a.size(); ++i) a[i] = f[at + i];
  return a;
}

}  // namespace

SvFrameSummary ReadSvFrame(std::span<const uint8_t> f) {
  SvFrameSummary s;
  // Each address is set only when all six of its bytes are there, so a 10-byte frame gets a
  // destination but no source.
  if (f.size() >= 6) s.destination = Address(f, 0);
  if (f.size() >= 12) s.source = Address(f, 6);

  // Only the first ASDU fills the summary; the callback returns at once for every later one.
  bool first = true;
  SvFrameHeader header;
  s.whole = WalkSvFrame(
      f,
      [&](const AsduFields& asdu) {
        if (!first) return;
        first = false;
        s.firstAsduLength = asdu.asduLength;
        // The field offsets are byte positions in `f`; a negative one means the walk found no such
        // field.
        if (asdu.svId >= 0)
          s.svId = std::string(reinterpret_cast<const char*>(f.data()) + asdu.svId,
                               static_cast<size_t>(asdu.svIdLength));
        if (asdu.smpCnt >= 0) s.smpCnt = Word(f, static_cast<size_t>(asdu.smpCnt));
        // smpSynch is read big-endian over one to four bytes, and other lengths leave it unset:
        // the two bytes 0x01 0x02 give 0x0102.
        if (asdu.smpSynch >= 0 && asdu.smpSynchLength >= 1 && asdu.smpSynchLength <= 4) {
          uint32_t value = 0;
          for (int i = 0; i < asdu.smpSynchLength; ++i)
            value = (value << 8) | f[static_cast<size_t>(asdu.smpSynch + i)];
          s.smpSynch = value;
        }
      },
      &header, FrameEnd::Cut);

  s.vlanTags = header.vlanTags;
  if (s.vlanTags > 0) {
    // The first tag's TCI lies at bytes 14 and 15, after both addresses and the tag type. The top
    // three bits are the priority and the low twelve the ID: 0xA064 gives priority 5 and ID 100.
    const uint16_t tci = Word(f, 14);
    s.vlanId = tci & 0x0FFF;
    s.vlanPriority = static_cast<uint8_t>(tci >> 13);
  }
  // The type after the tags, also where it is no sampled-values frame.
  const size_t type = header.etherType >= 0 ? static_cast<size_t>(header.etherType)
                                            : 12 + 4 * static_cast<size_t>(s.vlanTags);
  if (type + 2 <= f.size()) s.etherType = Word(f, type);
  // A frame that is no sampled-values frame ends here, with its type but no SV header.
  if (header.etherType < 0) return s;
  if (type + 4 <= f.size()) s.appId = Word(f, type + 2);
  if (type + 6 <= f.size()) s.length = Word(f, type + 4);
  s.sampledValues = header.pduLength >= 0;
  if (header.sequenceLength >= 0) s.sequenceLength = header.sequenceLength;
  s.asdus = header.asdus;
  return s;
}

}  // namespace kelvora::capture
