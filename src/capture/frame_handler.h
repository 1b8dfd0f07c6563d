// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The handler of every captured frame, the acquisition engine: it takes the
// frame length, or hands the frame to the Report tab, or to the stream
// finder, or reads it where the device keeps it: finds the ASDUs whose svID
// is one of the two stream IDs and decodes each of them, in frame order, as
// one sample into its stream's block. At a block end it stops the capture, lets the
// active view redraw and arms the re-arm timer; while recording it hands
// every sample to the connected sample sink and tells it each full record
// block.

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "capture/acquisition_state.h"
#include "capture/capture_control.h"
#include "capture/frame_views.h"
#include "capture/packet_capture.h"
#include "capture/sample_sink.h"
#include "capture/sv_decoder.h"
#include "shared/sample_data.h"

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

// The svIDs seen in one look of the stream finder. A bus can carry hundreds of
// senders, and each must be listed in the first look, so the set holds far
// more than any bus carries; the bound only keeps a flood of made-up IDs from
// growing it without end. Looking up an ID seen before allocates nothing.
class SeenIds {
 public:
  void Clear() {
    ids_.clear();
    bytes_ = 0;
  }
  bool Contains(std::string_view id) const { return ids_.find(id) != ids_.end(); }
  // False when there is no room left.
  bool Add(std::string_view id);

  static constexpr size_t kIds = 65536;
  static constexpr size_t kBytes = size_t{8} << 20;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
  };
  std::unordered_set<std::string, Hash, std::equal_to<>> ids_;
  size_t bytes_ = 0;
};

class FrameHandler {
 public:
  FrameHandler(AcquisitionState& state, shared::MeasurementScaling& scaling, CaptureControl& control,
               FrameViews& views);

  // One captured frame, on the GUI thread.
  void OnFrame(const Packet& packet);

  // The sink that keeps the samples of a recording; null: none, the samples
  // go nowhere. The sink must stay until it is disconnected.
  void ConnectSampleSink(SampleSink* sink) { sink_ = sink ? sink : &noSink_; }
  // Disconnects `sink` if it is the one connected.
  void DisconnectSampleSink(const SampleSink* sink) {
    if (sink_ == sink) sink_ = &noSink_;
  }

  SvDecoder& decoder() { return decoder_; }
  // Frames not read: cut short by the device or broken in their structure,
  // with more ASDUs than a frame may carry, or with an ASDU of a stream that
  // has no readable smpCnt or seqData.
  uint64_t RefusedFrames() const { return refusedFrames_; }
  // Frames that arrived while a complete display block was being shown and
  // so were not written into it.
  uint64_t LostFrames() const { return lostFrames_; }

 private:
  template <typename Step>
  bool Attempt(Step&& step);
  void ShowUnknownError(const QString& description);
  class NoSink : public SampleSink {
    void StoreSample(const StreamSample&) override {}
    void BlockFull(int) override {}
  };
  void ShowDebugErrorAndEnd(const QString& description);
  // The frame being handled, as it came from the device (its bytes stay
  // valid for the whole call, also across yields) and as the decoder reads
  // it in place, the capture it arrived in, the frame event it was last
  // looked at after, and whether a block end asked for a yield once the
  // frame is done.
  struct InFrame {
    const Packet& packet;
    const FrameView& view;
    uint64_t capture;
    uint64_t fill;
    bool yieldPending = false;
  };
  // How the handling of a frame goes on after a block end.
  enum class AfterBlock { Go, StreamDone, FrameDone };

  void LookForIds(const FrameView& frame);
  void FirstMatch(int k);
  // These return false when the frame's handling ends here.
  bool Record(int k, bool rowInBlock, const InFrame& frame);
  bool HandleStream(int k, uint32_t samples, InFrame& frame);
  AfterBlock BlockEnd(int k, bool valid, InFrame& frame);

  AcquisitionState& state_;
  CaptureControl& control_;
  FrameViews& views_;
  NoSink noSink_;
  SampleSink* sink_ = &noSink_;
  shared::Dialogs& dialogs_;
  CaptureTimerSet& timers_;
  SvDecoder decoder_;
  bool handingOver_ = false;
  // Counts the frame events and the handler's own second looks at a frame:
  // a frame handled inside another's yield may leave its layout in a
  // stream's slot.
  uint64_t fills_ = 0;
  uint64_t refusedFrames_ = 0;
  uint64_t lostFrames_ = 0;
  // The stream finder's look: the capture it belongs to and the svIDs seen
  // in it.
  uint64_t lookStart_ = 0;
  SeenIds lookIds_;
};

}  // namespace kelvora::capture
