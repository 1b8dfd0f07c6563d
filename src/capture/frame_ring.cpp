// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/frame_ring.h"

#include <bit>
#include <cstring>

namespace kelvora::capture {

namespace {
constexpr size_t kAlign = 8;
size_t RoundUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

size_t Capacity(size_t wanted) { return std::bit_ceil(wanted < 4096 ? size_t{4096} : wanted); }
}  // namespace

FrameRing::FrameRing(size_t capacityBytes) : capacity_(0) { Reset(capacityBytes); }

void FrameRing::Reset(size_t capacityBytes) {
  const size_t capacity = Capacity(capacityBytes);
  if (capacity != capacity_) {
    bytes_.reset();
    // Zeroed here, so that every page is mapped before the first frame: a
    // page first touched by the reader costs a fault, and in a virtual
    // machine a fault can cost more than a hundred frames.
    bytes_ = std::make_unique<uint8_t[]>(capacity);
    capacity_ = capacity;
  }
  written_.store(0, std::memory_order_relaxed);
  released_.store(0, std::memory_order_relaxed);
  releasedSeen_ = 0;
  read_ = 0;
  writtenSeen_ = 0;
}

size_t FrameRing::RecordBytes(uint32_t size) { return RoundUp(sizeof(Header) + size); }

bool FrameRing::TryPush(int32_t length, const uint8_t* data, uint32_t size, int64_t timeUs) {
  const size_t need = RecordBytes(size);
  if (need > capacity_ / 2) return false;  // never fits with a wrap
  const uint64_t w = written_.load(std::memory_order_relaxed);
  const size_t at = static_cast<size_t>(w & (capacity_ - 1));
  const size_t toEnd = capacity_ - at;
  // A record never wraps: the rest of the ring is skipped with a marker.
  const size_t total = need <= toEnd ? need : toEnd + need;
  // The consumer's position is looked at again only when the last look
  // leaves too little room.
  if (total > capacity_ - (w - releasedSeen_)) {
    releasedSeen_ = released_.load(std::memory_order_acquire);
    if (total > capacity_ - (w - releasedSeen_)) return false;
  }
  uint64_t pos = w;
  if (need > toEnd) {
    // A rest too short for the marker is skipped by the reader all the same.
    const Header marker{0, kWrapMarker, 0};
    if (toEnd >= sizeof marker) std::memcpy(bytes_.get() + at, &marker, sizeof marker);
    pos += toEnd;
  }
  uint8_t* record = bytes_.get() + (pos & (capacity_ - 1));
  const Header header{length, size, timeUs};
  std::memcpy(record, &header, sizeof header);
  if (size > 0) std::memcpy(record + sizeof header, data, size);
  written_.store(pos + need, std::memory_order_release);
  return true;
}

bool FrameRing::Next(Packet& out) {
  if (read_ >= writtenSeen_) writtenSeen_ = written_.load(std::memory_order_acquire);
  const uint64_t w = writtenSeen_;
  while (read_ < w) {
    const size_t at = static_cast<size_t>(read_ & (capacity_ - 1));
    if (capacity_ - at < sizeof(Header)) {
      read_ += capacity_ - at;
      continue;
    }
    const uint8_t* record = bytes_.get() + at;
    Header header;
    std::memcpy(&header, record, sizeof header);
    if (header.size == kWrapMarker) {
      read_ += capacity_ - (read_ & (capacity_ - 1));
      continue;
    }
    out.length = header.length;
    out.timeUs = header.timeUs;
    out.data = std::span<const uint8_t>(record + sizeof header, header.size);
    read_ += RecordBytes(header.size);
    return true;
  }
  return false;
}

void FrameRing::Release() { released_.store(read_, std::memory_order_release); }

void FrameRing::SkipAll() { read_ = writtenSeen_ = written_.load(std::memory_order_acquire); }

bool FrameRing::HasUnread() const { return read_ < written_.load(std::memory_order_acquire); }

}  // namespace kelvora::capture
