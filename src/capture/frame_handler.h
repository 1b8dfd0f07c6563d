// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The handler of every captured frame, the acquisition engine: it takes the
// frame length, or hands the frame to the Report tab, or to the stream
// finder, or copies it, matches it against the two stream IDs and decodes it
// into the stream's block. At a block end it stops the capture, lets the
// active view redraw and arms the re-arm timer; while recording it feeds the
// record buffers and has them written every 4000 samples.

#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

#include "capture/capture_control.h"
#include "capture/frame_views.h"
#include "capture/packet_capture.h"
#include "capture/sv_decoder.h"
#include "shared/acquisition_state.h"

namespace kelvora::capture {

// Re-arm intervals: after a stream-finder frame, after a display block.
constexpr int kFinderRearmMs = 500;
constexpr int kBlockRearmMs = 100;
// A step that fails is tried this many times in all, each failure with its
// message, before the frame is given up: a persistent error must not keep the
// user in an endless row of message boxes.
constexpr int kStepAttempts = 3;
// Named in the "Debug error" message.
inline constexpr QLatin1String kSupportMailAddress{"support@kelvora.example"};

// A small set of svIDs in preallocated storage, for the frame path: adding
// and looking up allocate nothing. Full, it takes no more.
class SeenIds {
 public:
  SeenIds() {
    bytes_.reserve(kBytes);
    ends_.reserve(kIds);
  }
  void Clear() {
    bytes_.clear();
    ends_.clear();
  }
  bool Contains(std::string_view id) const;
  // False when there is no room left.
  bool Add(std::string_view id);

 private:
  static constexpr size_t kBytes = 16384;
  static constexpr size_t kIds = 256;
  std::vector<char> bytes_;
  std::vector<size_t> ends_;
};

// Whether `id` occurs in the frame text with its first occurrence after the
// frame's first byte. An empty ID never matches.
bool StreamIdMatches(std::string_view rxString, std::string_view id);

class FrameHandler {
 public:
  FrameHandler(shared::AcquisitionState& state, shared::MeasurementScaling& scaling, CaptureControl& control,
               FrameViews& views);

  // One captured frame, on the GUI thread.
  void aPacketX_OnPacket(const Packet& packet);

  SvDecoder& decoder() { return decoder_; }
  // Frames not read: cut short by the device, without the values of their
  // stream's layout, or too short for it.
  uint64_t RefusedFrames() const { return refusedFrames_; }
  // Frames that arrived while a complete display block was being shown and
  // so were not written into it.
  uint64_t LostFrames() const { return lostFrames_; }

 private:
  template <typename Step>
  bool Attempt(Step&& step);
  void ShowUnknownError(const QString& description);
  void ShowDebugErrorAndEnd(const QString& description);
  bool Readable(int k);
  void LookForIds();
  // These return false when the frame's handling ends here.
  bool Record(int k, bool rowInBlock);
  bool HandleStream(int k);
  bool BlockEnd(int k, bool valid);

  shared::AcquisitionState& state_;
  CaptureControl& control_;
  FrameViews& views_;
  shared::Dialogs& dialogs_;
  CaptureTimerSet& timers_;
  SvDecoder decoder_;
  bool handingOver_ = false;
  uint64_t refusedFrames_ = 0;
  uint64_t lostFrames_ = 0;
  // The stream finder's look: the capture it belongs to and the svIDs seen
  // in it.
  uint64_t lookStart_ = 0;
  SeenIds lookIds_;
};

}  // namespace kelvora::capture
