// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An independent, strict reader of 9-2 LE frames for the simulator's tests:
// it walks every tag and length and fails on anything inconsistent, so a
// builder that miscounts a length or mis-nests an element is caught.

#include <cstdint>
#include <string>
#include <vector>

namespace svsim_test {

// One decoded ASDU. values and quality run in parallel, one pair for each 8-byte entry of seqData.
struct ReadAsdu {
  std::string svId;
  uint16_t smpCnt = 0;
  uint32_t confRev = 0;
  uint8_t smpSynch = 0;
  std::vector<int32_t> values;
  std::vector<uint32_t> quality;
};

// vlan, vlanId and vlanPriority stay at their defaults for an untagged frame. length holds the
// header's own length field, which counts the bytes from APPID to the frame's end.
struct ReadFrame {
  uint8_t destination[6]{};
  uint8_t source[6]{};
  bool vlan = false;
  uint16_t vlanId = 0;
  uint8_t vlanPriority = 0;
  uint16_t appId = 0;
  uint16_t length = 0;
  uint32_t noAsdu = 0;
  std::vector<ReadAsdu> asdus;
};

namespace detail {

// A read position inside a window of n_ bytes of borrowed memory. A child element becomes a new
// Cursor over a sub-window, so the frame's buffer must outlive every Cursor made from it.
class Cursor {
 public:
  Cursor(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool empty() const { return pos_ >= n_; }
  // Reads a tag and a definite length; the value must fit what is left.
  bool Element(uint8_t* tag, Cursor* value, std::string* error) {
    // Needs the tag byte and the first length byte. pos_ never passes n_, so the subtraction
    // cannot wrap.
    if (n_ - pos_ < 2) return Fail("element header runs past its parent", error);
    *tag = p_[pos_++];
    size_t len = p_[pos_++];
    // Long form: the low seven bits give the count of length bytes that follow. Only one or two
    // are taken, so lengths reach 65535. For example, 0x81 0x90 gives 144.
    if (len & 0x80) {
      const size_t bytes = len & 0x7F;
      if (bytes == 0 || bytes > 2 || n_ - pos_ < bytes) return Fail("bad length form", error);
      len = 0;
      for (size_t i = 0; i < bytes; ++i) len = (len << 8) | p_[pos_++];
      // Rejects long forms that a shorter form could carry. For example, 0x81 0x05 fails because 5
      // fits the one-byte short form, and 0x82 0x00 0xC8 fails because 200 fits 0x81 0xC8.
      if (len < 0x80 || (bytes == 2 && len <= 0xFF)) return Fail("length not in its shortest form", error);
    }
    if (n_ - pos_ < len) return Fail("element value runs past its parent", error);
    *value = Cursor(p_ + pos_, len);
    pos_ += len;
    return true;
  }
  size_t size() const { return n_; }
  const uint8_t* data() const { return p_; }
  // Reads the whole window as one unsigned number. Callers keep windows at eight bytes or fewer,
  // or the high bytes would shift out.
  uint64_t BigEndian() const {
    uint64_t v = 0;
    for (size_t i = 0; i < n_; ++i) v = (v << 8) | p_[i];
    return v;
  }

 private:
  static bool Fail(const char* what, std::string* error) {
    *error = what;
    return false;
  }
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
};

// Reads the next element of parent and requires its tag. A mismatch reports both tags in decimal,
// as in "tag 129 where 128 belongs".
inline bool Expect(Cursor& parent, uint8_t wantTag, Cursor* value, std::string* error) {
  uint8_t tag = 0;
  if (!parent.Element(&tag, value, error)) return false;
  if (tag != wantTag) {
    *error = "tag " + std::to_string(tag) + " where " + std::to_string(wantTag) + " belongs";
    return false;
  }
  return true;
}

}  // namespace detail

// True when the frame is a well-formed 9-2 LE frame; *error says what is wrong otherwise.
inline bool ReadSvFrame(const std::vector<uint8_t>& f, ReadFrame* out, std::string* error) {
  using detail::Cursor;
  using detail::Expect;
  ReadFrame r;
  // Each comma expression sets *error and then returns false.
  if (f.size() < 14) return *error = "shorter than an Ethernet header", false;
  for (int i = 0; i < 6; ++i) {
    r.destination[i] = f[static_cast<size_t>(i)];
    r.source[i] = f[static_cast<size_t>(6 + i)];
  }
  size_t at = 12;
  // 802.1Q tag: priority is the top three bits of the TCI and the VLAN ID its low twelve. The DEI
  // bit between them is dropped.
  if (f[at] == 0x81 && f[at + 1] == 0x00) {
    if (f.size() < 18) return *error = "VLAN tag cut short", false;
    r.vlan = true;
    r.vlanPriority = static_cast<uint8_t>(f[at + 2] >> 5);
    r.vlanId = static_cast<uint16_t>(((f[at + 2] & 0x0F) << 8) | f[at + 3]);
    at += 4;
  }
  // Ten bytes follow: ethertype, APPID, length (two bytes each) and four reserved bytes.
  if (f.size() < at + 10) return *error = "header cut short", false;
  if (f[at] != 0x88 || f[at + 1] != 0xBA) return *error = "ethertype is not 0x88BA", false;
  r.appId = static_cast<uint16_t>((f[at + 2] << 8) | f[at + 3]);
  r.length = static_cast<uint16_t>((f[at + 4] << 8) | f[at + 5]);
  // The length counts from APPID to the end. An untagged 100-byte frame has at = 12, so it needs
  // 100 - 14 = 86.
  if (r.length != f.size() - (at + 2)) return *error = "length field does not cover APPID to end", false;
  if (f[at + 6] | f[at + 7] | f[at + 8] | f[at + 9]) return *error = "reserved bytes not zero", false;
  Cursor frame(f.data() + at + 10, f.size() - at - 10);
  Cursor pdu(nullptr, 0), no(nullptr, 0), seq(nullptr, 0);
  if (!Expect(frame, 0x60, &pdu, error)) return false;
  if (!frame.empty()) return *error = "bytes after savPdu", false;
  if (!Expect(pdu, 0x80, &no, error)) return false;
  // noASDU is rejected when it is empty, longer than two bytes, or has its top (sign) bit set.
  if (no.size() == 0 || no.size() > 2 || (no.data()[0] & 0x80))
    return *error = "noASDU not a positive INTEGER", false;
  // A leading zero byte is allowed only when it keeps the next byte's top bit from reading as a
  // sign.
  if (no.size() == 2 && no.data()[0] == 0 && !(no.data()[1] & 0x80))
    return *error = "noASDU not minimal", false;
  r.noAsdu = static_cast<uint32_t>(no.BigEndian());
  if (!Expect(pdu, 0xA2, &seq, error)) return false;
  if (!pdu.empty()) return *error = "bytes after seqASDU", false;
  // The ASDU's elements must come in exactly this order. Any other tag in between fails the frame.
  while (!seq.empty()) {
    Cursor asdu(nullptr, 0), v(nullptr, 0);
    if (!Expect(seq, 0x30, &asdu, error)) return false;
    ReadAsdu a;
    if (!Expect(asdu, 0x80, &v, error)) return false;
    a.svId.assign(reinterpret_cast<const char*>(v.data()), v.size());
    if (!Expect(asdu, 0x82, &v, error)) return false;
    if (v.size() != 2) return *error = "smpCnt not 2 bytes", false;
    a.smpCnt = static_cast<uint16_t>(v.BigEndian());
    if (!Expect(asdu, 0x83, &v, error)) return false;
    if (v.size() != 4) return *error = "confRev not 4 bytes", false;
    a.confRev = static_cast<uint32_t>(v.BigEndian());
    if (!Expect(asdu, 0x85, &v, error)) return false;
    if (v.size() != 1) return *error = "smpSynch not 1 byte", false;
    a.smpSynch = v.data()[0];
    if (!Expect(asdu, 0x87, &v, error)) return false;
    // Each entry takes eight bytes, a 4-byte value and a 4-byte quality, so 32, 64 and 96 bytes
    // mean 4, 8 and 12 entries.
    if (v.size() != 32 && v.size() != 64 && v.size() != 96)
      return *error = "seqData not 4, 8 or 12 entries", false;
    for (size_t i = 0; i < v.size(); i += 8) {
      a.values.push_back(static_cast<int32_t>(Cursor(v.data() + i, 4).BigEndian()));
      a.quality.push_back(static_cast<uint32_t>(Cursor(v.data() + i + 4, 4).BigEndian()));
    }
    if (!asdu.empty()) return *error = "bytes after seqData", false;
    r.asdus.push_back(std::move(a));
  }
  // The count check comes only after every ASDU is read. *out is written only once the whole frame
  // passed.
  if (r.asdus.size() != r.noAsdu) return *error = "noASDU differs from the ASDUs present", false;
  *out = std::move(r);
  return true;
}

}  // namespace svsim_test
