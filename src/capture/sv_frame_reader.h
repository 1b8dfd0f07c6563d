// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One sampled-values frame read for people: the report page and the error
// log show its addresses, tags, lengths and first ASDU. It is read by the
// decoder's own walk (WalkSvFrame), so what they show is what the decoder
// reads: VLAN tags, several ASDUs, an svID of any length and tag bytes
// inside other fields are all taken for what they are.
//
// Not for the frame path: reading allocates the svID's text.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kelvora::capture {

struct SvFrameSummary {
  // The first twelve bytes: nullopt for a frame shorter than an address.
  std::optional<std::array<uint8_t, 6>> destination;
  std::optional<std::array<uint8_t, 6>> source;
  // The first 802.1Q (or 802.1ad) tag before the ethertype, when there is one.
  int vlanTags = 0;
  uint16_t vlanId = 0;
  uint8_t vlanPriority = 0;
  // The type after the tags: 0x88BA for a sampled-values frame.
  std::optional<uint16_t> etherType;
  bool sampledValues = false;  // ethertype 0x88BA and a savPdu after it
  // The SV header after the ethertype.
  std::optional<uint16_t> appId;
  std::optional<uint16_t> length;
  // Lengths of the sequence of ASDUs (tag 0xA2) and of the first ASDU (tag 0x30).
  std::optional<int> sequenceLength;
  std::optional<int> firstAsduLength;
  int asdus = 0;
  // The first ASDU's fields. The svID as its bytes stand (Latin-1).
  std::optional<std::string> svId;
  std::optional<uint16_t> smpCnt;
  std::optional<uint32_t> smpSynch;
  // Every element the frame declares lies within its bytes.
  bool whole = false;
};

// Reads `frame`, which may be only the head of a frame: what lies within its
// bytes is read, an svID running past them ends at the last byte.
SvFrameSummary ReadSvFrame(std::span<const uint8_t> frame);

}  // namespace kelvora::capture
