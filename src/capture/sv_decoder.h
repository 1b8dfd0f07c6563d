// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads IEC 61850-9-2 LE sampled-values frames as the program sees them.
// Every ASDU of a frame is one sample, in frame order, of the stream whose
// ID equals its svID exactly. Where each ASDU keeps its svID, smpCnt and
// seqData is found by walking the frame's tag-length-value structure; each
// stream remembers the layout of its last frame, and a later frame is only
// checked against it (the tags still before the remembered places, the
// svIDs compared byte for byte) and walked again where it differs.
//
// Frame bytes are RxBytes(0..RxSize); a byte the frame did not fill reads as 0.
// A read beyond RxSize is a read outside the frame: it is never made, and the
// decoders treat it as the end of what the frame can give.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "capture/acquisition_state.h"
#include "shared/sample_data.h"

namespace kelvora::capture {

class FrameViews;

// Where one ASDU's fields lie in a frame, as indices into the frame's bytes
// counted from 0 (the first byte of the destination address); -1 where the
// ASDU has no such field.
struct AsduFields {
  int svId = -1;  // the svID's characters
  int svIdLength = 0;
  int smpCnt = -1;   // the two value bytes, when the length is 2
  int seqData = -1;  // the first entry, when seqData holds 4, 8 or 12 entries
  int entries = 0;
  int asduLength = 0;  // the ASDU's own length (tag 0x30)
  int smpSynch = -1;   // smpSynch's value bytes
  int smpSynchLength = 0;
};

// Where the frame's headers lie, as the walk passed them (indices as above).
struct SvFrameHeader {
  int vlanTags = 0;         // 802.1Q / 802.1ad tags before the ethertype
  int etherType = -1;       // the ethertype 0x88BA after the tags
  int pduLength = -1;       // the savPdu's length (tag 0x60)
  int sequenceLength = -1;  // the length of the sequence of ASDUs (tag 0xA2)
  int asdus = 0;            // ASDUs passed
};

// What the walk does with a frame whose lengths reach past its last byte.
enum class FrameEnd {
  Whole,  // refused: the frame must hold every element it declares
  Cut,    // a head of a frame: read as far as its bytes go, the element
          // under way taken up to the last byte
};

namespace detail {
// One tag and its BER length at `at`; the value must end by `end`.
// With FrameEnd::Cut a value that runs past the frame's last byte ends
// there, and `cut` is set.
inline bool ReadTlv(std::span<const uint8_t> f, size_t at, size_t end, uint8_t& tag, size_t& value,
                    size_t& length, FrameEnd frameEnd, bool& cut) {
  if (at + 2 > end) return false;
  tag = f[at];
  size_t n = f[at + 1];
  size_t pos = at + 2;
  if (n & 0x80) {
    const size_t bytes = n & 0x7F;
    if (bytes == 0 || bytes > 2 || pos + bytes > end) return false;
    n = 0;
    for (size_t i = 0; i < bytes; ++i) n = (n << 8) | f[pos++];
  }
  if (pos + n > end) {
    // Only the frame's own end may cut a value; an element running past
    // the element around it is a fault in any frame.
    if (frameEnd != FrameEnd::Cut || end != f.size()) return false;
    n = end - pos;
    cut = true;
  }
  value = pos;
  length = n;
  return true;
}
}  // namespace detail

// Walks a sampled-values frame by its structure: the Ethernet header with
// any 802.1Q tags, ethertype 0x88BA, the 8-byte SV header, then the savPdu's
// elements down to every ASDU, whose fields go to `asdu` in frame order.
// Bytes that only look like tags (inside an svID, a counter or the values)
// are never taken for one. False for a frame that is no sampled-values
// frame or whose lengths reach past its end; the ASDUs before the fault have
// been reported then. `header`, when given, learns where the headers lie.
// With FrameEnd::Cut the bytes may be the head of a longer frame: the walk
// goes as far as they reach, reports the ASDU under way with what it has,
// and returns false when anything was cut. Allocates nothing.
template <typename OnAsdu>
bool WalkSvFrame(std::span<const uint8_t> f, OnAsdu&& asdu, SvFrameHeader* header = nullptr,
                 FrameEnd frameEnd = FrameEnd::Whole) {
  SvFrameHeader passed;
  SvFrameHeader& h = header ? *header : passed;
  h = {};
  size_t at = 12;
  while (at + 4 <= f.size() &&
         ((f[at] == 0x81 && f[at + 1] == 0x00) || (f[at] == 0x88 && f[at + 1] == 0xA8))) {
    at += 4;
    ++h.vlanTags;
  }
  if (at + 2 > f.size() || f[at] != 0x88 || f[at + 1] != 0xBA) return false;
  h.etherType = static_cast<int>(at);
  at += 2 + 8;  // ethertype; APPID, length and the two reserved words
  bool cut = false;
  uint8_t tag = 0;
  size_t pdu = 0, pduLength = 0;
  if (!detail::ReadTlv(f, at, f.size(), tag, pdu, pduLength, frameEnd, cut) || tag != 0x60) return false;
  h.pduLength = static_cast<int>(pduLength);
  const size_t pduEnd = pdu + pduLength;
  for (size_t p = pdu; p < pduEnd;) {
    size_t seq = 0, seqLength = 0;
    if (!detail::ReadTlv(f, p, pduEnd, tag, seq, seqLength, frameEnd, cut)) return false;
    p = seq + seqLength;
    if (tag != 0xA2) continue;  // noASDU, security
    h.sequenceLength = static_cast<int>(seqLength);
    const size_t seqEnd = seq + seqLength;
    for (size_t q = seq; q < seqEnd;) {
      size_t body = 0, bodyLength = 0;
      if (!detail::ReadTlv(f, q, seqEnd, tag, body, bodyLength, frameEnd, cut)) return false;
      q = body + bodyLength;
      if (tag != 0x30) continue;
      AsduFields fields;
      fields.asduLength = static_cast<int>(bodyLength);
      const size_t bodyEnd = body + bodyLength;
      bool broken = false;
      for (size_t r = body; r < bodyEnd;) {
        size_t value = 0, length = 0;
        if (!detail::ReadTlv(f, r, bodyEnd, tag, value, length, frameEnd, cut)) {
          broken = true;
          break;
        }
        r = value + length;
        if (tag == 0x80) {
          fields.svId = static_cast<int>(value);
          fields.svIdLength = static_cast<int>(length);
        } else if (tag == 0x82 && length == 2) {
          fields.smpCnt = static_cast<int>(value);
        } else if (tag == 0x85) {
          fields.smpSynch = static_cast<int>(value);
          fields.smpSynchLength = static_cast<int>(length);
        } else if (tag == 0x87 && (length == 32 || length == 64 || length == 96)) {
          fields.seqData = static_cast<int>(value);
          fields.entries = static_cast<int>(length / 8);
        }
      }
      // A head of a frame may end inside an element's tag or length: the
      // fields before it are what it has.
      if (broken && !(frameEnd == FrameEnd::Cut && bodyEnd == f.size())) return false;
      ++h.asdus;
      asdu(static_cast<const AsduFields&>(fields));
      if (broken) return false;
    }
  }
  return !cut;
}

// The bytes of one frame as the decoder reads them, counted from 1 as in
// RxBytes: either a frame buffer or a frame read in place where the capture
// keeps it, without a copy. Valid as long as what it refers to.
struct FrameView {
  const uint8_t* first = nullptr;  // the frame's first byte: RxBytes(1)
  int RxSize = 0;                  // readable: 1..RxSize
  int RxFilled = 0;                // filled by the frame: 1..RxFilled

  FrameView(const shared::FrameBuffer& frame)  // NOLINT: a buffer is read as its view
      : first(frame.RxBytes.data() + 1), RxSize(frame.RxSize), RxFilled(frame.RxFilled) {}
  // A whole frame: every byte readable and filled.
  explicit FrameView(std::span<const uint8_t> frame)
      : first(frame.data()), RxSize(static_cast<int>(frame.size())), RxFilled(RxSize) {}
  // RxBytes(d) for 0 <= d <= RxSize; RxBytes(0) is no byte of the frame and
  // reads 0.
  uint8_t At(int d) const { return d > 0 ? first[d - 1] : 0; }
};

// The frame in RxBytes (1..RxFilled) as the span the walker reads.
inline std::span<const uint8_t> FrameBytes(const FrameView& frame) {
  return {frame.first, static_cast<size_t>(frame.RxFilled > 0 ? frame.RxFilled : 0)};
}

// The svID of the frame's first ASDU (Latin-1 bytes, valid as long as the
// frame); empty when the frame has none.
std::string_view FirstSvId(std::span<const uint8_t> frame);

// The 32-bit two's-complement value of four bytes, most significant first.
constexpr int32_t RawValue(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  const uint32_t u = (uint32_t{b0} << 24) | (uint32_t{b1} << 16) | (uint32_t{b2} << 8) | b3;
  return static_cast<int32_t>(u);
}

// The entry value at RxBytes(d..d+3); false when any of the four lies outside
// the frame buffer. Inline: the decoder reads eight of them per frame.
inline bool ReadRaw(const FrameView& frame, int d, int32_t& raw) {
  if (d < 0 || d + 3 > frame.RxSize) return false;
  if (d == 0) {
    raw = RawValue(0, frame.first[0], frame.first[1], frame.first[2]);
    return true;
  }
  const auto* b = frame.first + (d - 1);
  raw = RawValue(b[0], b[1], b[2], b[3]);
  return true;
}
// smpCnt = 256 x RxBytes(d) + RxBytes(d+1); false when outside the buffer.
inline bool ReadSmpCnt(const FrameView& frame, int d, int32_t& smpCnt) {
  if (d < 0 || d + 1 > frame.RxSize) return false;
  smpCnt = 256 * frame.At(d) + frame.At(d + 1);
  return true;
}

// Finds where every ASDU of the frame keeps its fields. False, with
// `layout` undefined, for a frame that is no sampled-values frame, whose
// structure is broken anywhere, or that carries more than kMaxAsdusPerFrame
// ASDUs.
bool FindFrameLayout(const FrameView& frame, FrameLayout& layout);

// Whether the frame has `layout`: the same length, and before each
// remembered svID, smpCnt and seqData value the tag and length it was found
// with. A frame that has it carries no ASDU beyond the layout's. A layout
// with an ASDU that lacks any of the three never holds.
bool LayoutHolds(const FrameView& frame, const FrameLayout& layout);

// The ASDUs of a frame that belong to one stream, one bit per ASDU of the
// layout they were found with (bit i: ASDU i).
struct StreamAsdus {
  uint32_t samples = 0;     // svID equal to the stream's ID, smpCnt and seqData readable
  uint32_t unreadable = 0;  // svID equal to the stream's ID, without a readable sample
};

// Which ASDUs of a frame that has `layout` carry exactly `id` as their
// svID. An empty ID has none.
StreamAsdus AsdusOf(const FrameView& frame, const FrameLayout& layout, std::string_view id);

class SvDecoder {
 public:
  SvDecoder(AcquisitionState& state, shared::MeasurementScaling& scaling, FrameViews& views);

  // The samples of each stream in the frame, as ASDUs of its slot's Layout.
  // A stream whose remembered layout holds is only checked; otherwise the
  // other stream's layout is tried, and where neither holds the frame is
  // walked once for both. Whenever the frame carries samples of a stream,
  // its slot's Layout becomes the frame's. False when the frame had to be
  // walked and could not be read (see FindFrameLayout): then it has no
  // samples for the streams that needed the walk.
  bool FindStreamSamples(const FrameView& frame, std::array<StreamAsdus, shared::kStreamCount>& asdus);
  // The same for stream k alone.
  StreamAsdus FindStreamAsdus(const FrameView& frame, int k);

  // Reads one ASDU of the frame into row `row` of stream k's block (Signals
  // and SampleCounters of streams[k]), in A and kV. For the shown stream
  // `valid` tells whether its whole block, in the units chosen on the Setup
  // tab, holds signal; in the Values tab's real-time mode it also refreshes
  // the live value of the chosen channel, in those units. The other stream
  // is only recorded, and `valid` only tells whether the row was read whole;
  // so for the shown stream while a recording alone runs. A row
  // outside the block or an entry outside the frame makes the block invalid
  // and ends the reading there; the cells not reached keep older values.
  void DecodeSample(int k, int32_t row, const FrameView& frame, const AsduLayout& asdu, bool& valid);

 private:
  void UpdateLoudRow(StreamSlot& slot, size_t row);
  void RebuildLoudRows(StreamSlot& slot);

  AcquisitionState& state_;
  shared::MeasurementScaling& scaling_;
  FrameViews& views_;
  // The layout of a frame being walked; only used within one call.
  FrameLayout walked_;
};

}  // namespace kelvora::capture
