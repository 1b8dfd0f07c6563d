// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The hand-over of captured frames from the reader thread to the GUI thread:
// one preallocated byte ring of variable-length records, one producer and one
// consumer, no allocation and no lock per frame.
//
// The consumer reads a record in place and may yield to the event loop while
// it handles it, so that further records are read inside that handling.
// Space is therefore given back to the producer only by the outermost
// reader (Release), never while an outer frame is still being handled.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "capture/packet_capture.h"

namespace kelvora::capture {

class FrameRing {
 public:
  // `capacityBytes` is rounded up to a power of two (at least 4096).
  explicit FrameRing(size_t capacityBytes);

  // Empties the ring and gives it room for `capacityBytes` (rounded as
  // above); reallocates only when that changes the capacity. Neither side
  // may be using the ring meanwhile.
  void Reset(size_t capacityBytes);

  // Producer: copies one frame in; false when there is no room now.
  bool TryPush(int32_t length, const uint8_t* data, uint32_t size, int64_t timeUs = 0);
  // Bytes a frame of `size` bytes takes in the ring, at most.
  static size_t RecordBytes(uint32_t size);
  size_t capacity() const { return capacity_; }
  // Producer: bytes not yet given back by the consumer.
  size_t BytesHeld() const {
    return static_cast<size_t>(written_.load(std::memory_order_relaxed) -
                               released_.load(std::memory_order_acquire));
  }

  // Consumer: the next unread frame, read in place; false when there is none.
  // The frame stays valid until Release() is called after it.
  bool Next(Packet& out);
  // Consumer: gives everything read so far back to the producer.
  void Release();
  // Consumer: marks every written frame as read (the producer must be idle).
  void SkipAll();
  // True when frames wait to be read.
  bool HasUnread() const;

 private:
  static constexpr uint32_t kWrapMarker = 0xFFFFFFFFu;
  struct Header {
    int32_t length;
    uint32_t size;
    int64_t timeUs;
  };

  std::unique_ptr<uint8_t[]> bytes_;
  size_t capacity_;
  // Each side's fields on cache lines of their own, and each side's last
  // look at the other's position kept, so that a frame does not move a
  // cache line between the two cores: at the line rate that move cost more
  // than the frame's copy.
  alignas(64) std::atomic<uint64_t> written_{0};   // producer's position
  uint64_t releasedSeen_ = 0;                      // producer's last look at released_
  alignas(64) std::atomic<uint64_t> released_{0};  // consumer's released position
  uint64_t read_ = 0;                              // consumer's read position
  uint64_t writtenSeen_ = 0;                       // consumer's last look at written_
};

}  // namespace kelvora::capture
