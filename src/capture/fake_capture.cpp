// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/fake_capture.h"

#include <QMetaObject>

namespace kelvora::capture {

FakeCapture::FakeCapture() = default;
FakeCapture::~FakeCapture() = default;

CaptureStatus FakeCapture::Adapters(std::vector<AdapterInfo>& out) {
  // A scripted failure returns before `out` is touched.
  if (!adapterListResult.ok()) return adapterListResult;
  out = adapterList;
  return {};
}

CaptureStatus FakeCapture::SelectAdapter(int index) {
  if (index < 0 || static_cast<size_t>(index) >= adapterList.size())
    return CaptureStatus::Failure(CaptureFailure::Other, QStringLiteral("no such adapter"));
  selectedAdapter = index;
  return {};
}

// Refused starts are counted as well. Each scripted result is used once, and frames posted before
// the start are delivered once it succeeds.
CaptureStatus FakeCapture::Start() {
  ++starts;
  if (!startResults.empty()) {
    CaptureStatus result = startResults.front();
    startResults.pop_front();
    if (!result.ok()) return result;
  }
  running_ = true;
  if (!queue_.empty()) DrainQueue();
  return {};
}

CaptureStatus FakeCapture::Stop() {
  ++stops;
  // This check comes before the running test, so a scripted failure holds even when nothing runs.
  if (!stopResultAlways.ok()) return stopResultAlways;
  if (!running_) return CaptureStatus::Failure(CaptureFailure::NotRunning, QStringLiteral("not running"));
  if (!stopResults.empty()) {
    CaptureStatus result = stopResults.front();
    stopResults.pop_front();
    if (!result.ok()) return result;
  }
  running_ = false;
  queue_.clear();
  return {};
}

void FakeCapture::ClearPacketCollection() { ++collectionClears; }

void FakeCapture::EndByItself(const QString& reason) {
  // The device is already stopped and its queue empty when the ended handler runs.
  if (!running_) return;
  running_ = false;
  queue_.clear();
  ReportEnded(reason);
}

bool FakeCapture::Deliver(const std::vector<uint8_t>& frame, int32_t length, int64_t timeUs) {
  if (!running_) return false;
  ++framesDelivered;
  // Passing an explicit `length` larger than the bytes, such as 300 for 64, gives a frame whose
  // device kept only its head.
  DeliverFrame(Packet{length < 0 ? static_cast<int32_t>(frame.size()) : length, frame, timeUs});
  return true;
}

void FakeCapture::Post(std::vector<uint8_t> frame, int64_t timeUs) {
  queue_.push_back({std::move(frame), timeUs});
  if (running_) DrainQueue();
}

void FakeCapture::DrainQueue() {
  // At most one drain is queued at a time. The flag is cleared when the drain runs, so a frame
  // posted during delivery is still handled.
  if (drainPosted_) return;
  drainPosted_ = true;
  QMetaObject::invokeMethod(
      &context_,
      [this] {
        drainPosted_ = false;
        // `running_` is tested before each frame, because the frame handler may stop the capture.
        while (running_ && !queue_.empty()) {
          const Queued next = std::move(queue_.front());
          queue_.pop_front();
          Deliver(next.frame, -1, next.timeUs);
        }
      },
      Qt::QueuedConnection);
}

}  // namespace kelvora::capture
