// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A capture device for tests: a scripted adapter collection, a log of what
// was set up, scripted failures, and frames delivered through the same
// per-frame event as a real device, either at once or from the event loop.

#include <QObject>
#include <cstdint>
#include <deque>
#include <vector>

#include "capture/packet_capture.h"

namespace kelvora::capture {

class FakeCapture : public PacketCapture {
 public:
  FakeCapture();
  ~FakeCapture() override;

  CaptureStatus Adapters(std::vector<AdapterInfo>& out) override;
  CaptureStatus SelectAdapter(int index) override;
  void Configure(const CaptureConfig& config) override { configs.push_back(config); }
  CaptureStatus Start() override;
  CaptureStatus Stop() override;
  void ClearPacketCollection() override;
  bool IsRunning() const override { return running_; }

  // Delivers one frame now, through the per-frame event, when a capture
  // runs; false (nothing delivered) otherwise. `length` defaults to the
  // number of bytes; `timeUs` is the capture's stamp (0: none).
  bool Deliver(const std::vector<uint8_t>& frame, int32_t length = -1, int64_t timeUs = 0);
  // Queues a frame; queued frames are delivered from the event loop while a
  // capture runs. A stop forgets them, as a real device does.
  void Post(std::vector<uint8_t> frame, int64_t timeUs = 0);
  size_t QueuedFrames() const { return queue_.size(); }
  // The capture ends by itself, as when the adapter is unplugged: queued
  // frames are forgotten, the device stops and the ended event carries
  // `reason`. Nothing happens when no capture runs.
  void EndByItself(const QString& reason);

  // Script.
  std::vector<AdapterInfo> adapterList;
  CaptureStatus adapterListResult;         // returned by Adapters()
  std::deque<CaptureStatus> startResults;  // consumed by Start(); success when empty
  std::deque<CaptureStatus> stopResults;   // consumed by a Stop() of a running capture
  CaptureStatus stopResultAlways;          // when set (not ok), every Stop() fails so

  // Log.
  int selectedAdapter = -1;
  std::vector<CaptureConfig> configs;
  int starts = 0;
  int stops = 0;
  int collectionClears = 0;
  int framesDelivered = 0;

 private:
  void DrainQueue();

  QObject context_;
  struct Queued {
    std::vector<uint8_t> frame;
    int64_t timeUs = 0;
  };
  std::deque<Queued> queue_;
  bool running_ = false;
  bool drainPosted_ = false;
};

}  // namespace kelvora::capture
