// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The packet-capture layer: what the capture control needs of a capture
// device. One object lives for the whole run. The adapter is chosen and
// configured before a start; both take effect at the next start.
// Frames that pass the filter arrive one by one through the frame handler,
// always on the GUI thread.

#include <QString>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace kelvora::capture {

// Error codes the callers test by value.
constexpr uint32_t kErrorFilterRejected = 0x80040231;  // the BPF text was not accepted
constexpr uint32_t kErrorNotRunning = 0x8004022B;      // stop with nothing running; always ignored
// A start refused because the program may not capture on the adapter
// (missing cap_net_raw/cap_net_admin). Same value as the platform's
// "access denied" so that it reads familiar in a log.
constexpr uint32_t kErrorPermissionDenied = 0x80070005;
// Any other failure; the text then carries libpcap's own message.
constexpr uint32_t kErrorCaptureFailed = 0x80004005;

// A start on an adapter that is not there (any more): unplugged, removed.
constexpr uint32_t kErrorAdapterGone = 0x80070037;

enum class CaptureFailure { None, FilterRejected, NotRunning, PermissionDenied, AdapterGone, Other };

struct CaptureStatus {
  uint32_t code = 0;  // 0 = success
  CaptureFailure kind = CaptureFailure::None;
  QString text;  // what went wrong, for the message or the log

  bool ok() const { return code == 0; }
  static CaptureStatus Success() { return {}; }
  static CaptureStatus Failure(CaptureFailure kind, QString text) {
    uint32_t code = kErrorCaptureFailed;
    if (kind == CaptureFailure::FilterRejected) code = kErrorFilterRejected;
    if (kind == CaptureFailure::NotRunning) code = kErrorNotRunning;
    if (kind == CaptureFailure::PermissionDenied) code = kErrorPermissionDenied;
    if (kind == CaptureFailure::AdapterGone) code = kErrorAdapterGone;
    return {code, kind, std::move(text)};
  }
};

// One entry of the adapter collection, in the device's own order.
struct AdapterInfo {
  QString name;         // the interface name ("eth0")
  QString Description;  // the text shown in the Setup adapter list
  bool IsGood = false;  // usable for capturing sampled values
};

// One captured frame. The bytes start with the destination address; they are
// valid only during the call of the frame handler.
struct Packet {
  int32_t length = 0;             // the frame's length in bytes
  std::span<const uint8_t> data;  // the frame's bytes, in order
  // When the adapter took the frame, in microseconds since 1970 (UTC), as
  // the capture stamps it; 0 where no stamp is known. Lost samples are
  // counted from it: a sample counter repeats every second.
  int64_t timeUs = 0;
};

// How soon the device hands captured frames over, from its next start.
enum class Delivery {
  Prompt,   // what the user watches stays live
  Batched,  // fewer wake-ups, frames later by a few dozen ms
};

// How the device captures from its next start.
struct CaptureConfig {
  int32_t BuffSize = 262144;  // bytes held for frames not yet handled
  int32_t BuffMinToCopy = 0;  // 0: frames are handed over promptly
  bool Promiscuous = true;    // frames sent to other stations too
  QString BPFilter;           // filter expression, compiled at the start

  friend bool operator==(const CaptureConfig&, const CaptureConfig&) = default;
};

class PacketCapture {
 public:
  using FrameHandler = std::function<void(const Packet&)>;
  // Called on the GUI thread when a running capture ends by itself (the
  // adapter went away, the socket failed). `reason` is the system's text.
  // The device counts as stopped when the handler runs.
  using EndedHandler = std::function<void(const QString& reason)>;

  virtual ~PacketCapture() = default;

  // The adapter collection; listed once, the same list for the whole run.
  virtual CaptureStatus Adapters(std::vector<AdapterInfo>& out) = 0;
  // Chooses entry `index` (0-based) of the collection for the next start.
  virtual CaptureStatus SelectAdapter(int index) = 0;
  // Effective from the next start.
  virtual void Configure(const CaptureConfig& config) = 0;
  // Starts capturing; from now on every frame that passes the filter reaches
  // the frame handler. A filter the device does not accept fails with
  // kErrorFilterRejected.
  virtual CaptureStatus Start() = 0;
  // Stops capturing. No frame of the stopped capture reaches the frame
  // handler afterwards, not even one captured before the stop. Fails with
  // kErrorNotRunning when nothing runs.
  virtual CaptureStatus Stop() = 0;
  // The packet collection's one operation, called after each stop: forgets
  // the frames the device still holds and its counters.
  virtual void ClearPacketCollection() = 0;
  virtual bool IsRunning() const = 0;

  // The per-frame event. Runs on the GUI thread; it may yield to the event
  // loop, and further frames may then be handled inside it.
  void SetFrameHandler(FrameHandler handler) { frameHandler_ = std::move(handler); }
  // Effective from the next start; Prompt until set.
  void SetDelivery(Delivery delivery) { delivery_ = delivery; }
  Delivery delivery() const { return delivery_; }
  void SetEndedHandler(EndedHandler handler) { endedHandler_ = std::move(handler); }

 protected:
  void DeliverFrame(const Packet& packet) {
    if (frameHandler_) frameHandler_(packet);
  }
  void ReportEnded(const QString& reason) {
    if (endedHandler_) endedHandler_(reason);
  }

 private:
  FrameHandler frameHandler_;
  EndedHandler endedHandler_;
  Delivery delivery_ = Delivery::Prompt;
};

}  // namespace kelvora::capture
