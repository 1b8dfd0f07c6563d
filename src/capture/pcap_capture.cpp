// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/pcap_capture.h"

#include <net/if.h>
#include <net/if_arp.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <cstring>

namespace kelvora::capture {

namespace {

// Whole frames: no Ethernet frame, jumbo or offloaded, is longer. In block
// mode the kernel packs frames by their real length, so keeping more costs
// nothing for short ones.
constexpr int kSnapLength = 65535;
// Block mode: the kernel fills a block with frames and hands it over when it
// is full or, at the latest, this long after it took its first frame. At
// the real pace a block (256 KiB) fills in about 180 ms, so the timeout
// decides how often the reader and the GUI thread wake. Prompt keeps the
// views live: a display block is shown at most 10 ms after its last frame
// came. Batched is for recordings, which show nothing sooner than once a
// second, and for the live value, new twenty times a second.
constexpr int kPromptDeliveryMs = 10;
constexpr int kBatchedDeliveryMs = 50;
// Batched, the GUI thread is woken at most this often for the frames of
// several blocks, unless the ring fills beyond an eighth: near the line
// rate the kernel hands a block over every two milliseconds, and each
// wake-up of the GUI thread costs it about as much as a hundred frames.
// Below a block per interval nothing changes: every block wakes it.
constexpr auto kBatchedWakeInterval = std::chrono::milliseconds(10);
// BuffSize is the size of the kernel buffer. libpcap cuts it into blocks of
// 256 KiB, and a block handed over after the timeout with a few dozen frames
// in it is still the reader's until it has been read. So at a low frame rate
// the number of blocks, not their bytes, decides how long the reader may be
// kept from running: 16 blocks give it 160 ms at any rate.
constexpr int32_t kMinKernelBufferBytes = 16 * 262144;
// The ring behind it, between the reader and the GUI thread, holds BuffSize
// bytes of frames too (each with a header of eight bytes: 2048 frames of 118
// bytes in the views' 256 KB), up to 4 MiB: 32,000 such frames, eight
// seconds of one stream at the real pace. It carries the frames while the GUI thread is
// busy; the kernel buffer carries the rest.
constexpr size_t kMaxRingBytes = size_t{4} << 20;
// Frames handed to the frame handler per wake-up before other window events
// get their turn.
constexpr int kFramesPerDrain = 2048;
// Longer than any activation of a capture takes: frames stamped this long
// before its filter stood belong to a clock that was set back, not to it.
constexpr int64_t kActivationWindowUs = 1000000;

int32_t KernelBufferBytes(int32_t buffSize) {
  return buffSize > kMinKernelBufferBytes ? buffSize : kMinKernelBufferBytes;
}

// The ring's size, always with room for two frames of the longest kind.
size_t RingBytes(int32_t buffSize) {
  const size_t least = 2 * FrameRing::RecordBytes(kSnapLength);
  const size_t wanted = buffSize > 0 ? static_cast<size_t>(buffSize) : 0;
  return std::clamp(wanted, least, kMaxRingBytes);
}

QString PcapText(pcap_t* handle, int code) {
  QString text = QString::fromLocal8Bit(pcap_geterr(handle));
  if (text.isEmpty()) text = QString::fromLocal8Bit(pcap_statustostr(code));
  return text;
}

}  // namespace

// The ring is sized at each start, from BuffSize.
PcapCapture::PcapCapture() : ring_(0) { wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

PcapCapture::~PcapCapture() {
  if (running_) Stop();
  if (wakeFd_ >= 0) close(wakeFd_);
}

bool PcapCapture::IsEthernetCapable(const QString& interfaceName, bool loopback) {
  if (interfaceName == QLatin1String("any")) return false;
  const QByteArray name = interfaceName.toLocal8Bit();
  if (name.size() >= IFNAMSIZ) return false;
  // The kernel's hardware type of the interface, asked in the calling
  // thread's network namespace: Ethernet (Wi-Fi included) or loopback.
  // Pseudo-devices (nflog, usbmon, dbus, bluetooth monitors) are no network
  // interfaces and have none.
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::memcpy(request.ifr_name, name.constData(), static_cast<size_t>(name.size()));
  const bool known = ioctl(fd, SIOCGIFHWADDR, &request) == 0;
  close(fd);
  if (!known) return false;
  const int type = request.ifr_hwaddr.sa_family;
  return type == ARPHRD_ETHER || (loopback && type == ARPHRD_LOOPBACK);
}

CaptureStatus PcapCapture::Adapters(std::vector<AdapterInfo>& out) {
  if (!adaptersListed_) {
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* list = nullptr;
    if (pcap_findalldevs(&list, errbuf) != 0)
      return CaptureStatus::Failure(CaptureFailure::Other, QString::fromLocal8Bit(errbuf));
    for (pcap_if_t* d = list; d != nullptr; d = d->next) {
      AdapterInfo info;
      info.name = QString::fromLocal8Bit(d->name);
      info.Description = d->description ? QString::fromLocal8Bit(d->description) : info.name;
      if (info.Description.isEmpty()) info.Description = info.name;
      info.IsGood = IsEthernetCapable(info.name, (d->flags & PCAP_IF_LOOPBACK) != 0);
      adapters_.push_back(info);
    }
    pcap_freealldevs(list);
    adaptersListed_ = true;
  }
  out = adapters_;
  return {};
}

CaptureStatus PcapCapture::SelectAdapter(int index) {
  if (!adaptersListed_) {
    std::vector<AdapterInfo> ignored;
    const CaptureStatus listed = Adapters(ignored);
    if (!listed.ok()) return listed;
  }
  if (index < 0 || static_cast<size_t>(index) >= adapters_.size())
    return CaptureStatus::Failure(CaptureFailure::Other, QStringLiteral("Subscript out of range"));
  selected_ = index;
  return {};
}

CaptureStatus PcapCapture::Start() {
  if (running_) Stop();
  if (selected_ < 0)
    return CaptureStatus::Failure(CaptureFailure::Other, QStringLiteral("no adapter chosen"));
  if (wakeFd_ < 0)
    return CaptureStatus::Failure(CaptureFailure::Other, QStringLiteral("no wake-up descriptor"));

  const QByteArray device = adapters_[static_cast<size_t>(selected_)].name.toLocal8Bit();
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  pcap_t* h = pcap_create(device.constData(), errbuf);
  if (h == nullptr) return CaptureStatus::Failure(CaptureFailure::Other, QString::fromLocal8Bit(errbuf));
  auto fail = [h](CaptureFailure kind, const QString& text) {
    pcap_close(h);
    return CaptureStatus::Failure(kind, text);
  };

  pcap_set_snaplen(h, kSnapLength);
  pcap_set_promisc(h, config_.Promiscuous ? 1 : 0);
  // Block mode (TPACKET_V3) rather than immediate mode: the frames of a
  // block cost the reader one wake-up and the GUI thread one hand-over.
  // BuffMinToCopy 0 and prompt delivery hand frames over soon; anything
  // else lets the kernel collect them for longer.
  pcap_set_immediate_mode(h, 0);
  const bool prompt = config_.BuffMinToCopy == 0 && delivery() == Delivery::Prompt;
  pcap_set_timeout(h, prompt ? kPromptDeliveryMs : kBatchedDeliveryMs);
  batchedWakes_ = !prompt;
  pcap_set_buffer_size(h, KernelBufferBytes(config_.BuffSize));
  const int activated = pcap_activate(h);
  if (activated < 0) {
    const bool denied = activated == PCAP_ERROR_PERM_DENIED || activated == PCAP_ERROR_PROMISC_PERM_DENIED;
    const bool gone = activated == PCAP_ERROR_NO_SUCH_DEVICE;
    return fail(denied ? CaptureFailure::PermissionDenied
                : gone ? CaptureFailure::AdapterGone
                       : CaptureFailure::Other,
                PcapText(h, activated));
  }
  if (pcap_datalink(h) != DLT_EN10MB)
    return fail(CaptureFailure::Other,
                QStringLiteral("%1 is not an Ethernet adapter").arg(QString::fromLocal8Bit(device)));

  bpf_program program{};
  if (pcap_compile(h, &program, config_.BPFilter.toLocal8Bit().constData(), 1, PCAP_NETMASK_UNKNOWN) != 0)
    return fail(CaptureFailure::FilterRejected, PcapText(h, PCAP_ERROR));
  const int set = pcap_setfilter(h, &program);
  pcap_freecode(&program);
  if (set != 0) return fail(CaptureFailure::FilterRejected, PcapText(h, PCAP_ERROR));
  // The adapter took frames from its activation on, before the filter was
  // set, and libpcap gives only some of those: a stream's first frame could
  // be followed by a gap of several frames, and a display block starting
  // there would not hold consecutive samples. The capture begins once the
  // filter stands.
  timeval now{};
  gettimeofday(&now, nullptr);
  filterSinceUs_ = static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
  if (pcap_setnonblock(h, 1, errbuf) != 0) return fail(CaptureFailure::Other, QString::fromLocal8Bit(errbuf));

  uint64_t drain = 0;
  while (read(wakeFd_, &drain, sizeof drain) > 0) {
  }
  // A frame still being handled (a start from inside the frame handler)
  // keeps the ring it lies in; the next start sizes it.
  if (drainDepth_ == 0) ring_.Reset(RingBytes(config_.BuffSize));
  handle_ = h;
  stopRequested_ = false;
  readerFailed_ = false;
  delivered_ = 0;
  statistics_ = {};
  running_ = true;
  ++generation_;
  reader_ = std::thread([this] { ReaderLoop(); });
  return {};
}

CaptureStatus PcapCapture::Stop() {
  if (!running_)
    return CaptureStatus::Failure(CaptureFailure::NotRunning, QStringLiteral("no capture running"));
  stopRequested_ = true;
  const uint64_t one = 1;
  (void)!write(wakeFd_, &one, sizeof one);
  CloseHandle();
  return {};
}

void PcapCapture::CloseHandle() {
  reader_.join();
  pcap_stat stats{};
  if (pcap_stats(handle_, &stats) == 0) {
    statistics_.received = stats.ps_recv;
    statistics_.dropped = stats.ps_drop;
    statistics_.interfaceDropped = stats.ps_ifdrop;
  }
  statistics_.delivered = delivered_;
  pcap_close(handle_);
  handle_ = nullptr;
  running_ = false;
  // Frames of this capture not yet handled never arrive.
  ring_.SkipAll();
  if (drainDepth_ == 0) ring_.Release();
}

void PcapCapture::OnReaderEnded(uint64_t generation) {
  // A stop or a new start since the report: that capture is gone already.
  if (!running_ || generation != generation_) return;
  CloseHandle();
  ReportEnded(readerError_);
}

// The frames still held were forgotten by the stop already; the counters of
// the stopped capture stay readable until the next start.
void PcapCapture::ClearPacketCollection() {}

QString PcapCapture::ReaderError() const { return readerFailed_ ? readerError_ : QString(); }

void PcapCapture::OnFrame(unsigned char* user, const pcap_pkthdr* header, const unsigned char* bytes) {
  auto* self = reinterpret_cast<PcapCapture*>(user);
  // Only frames stamped just before the filter stood are left out: a clock
  // set back by more than a moment must not hold back every frame.
  const int64_t stampUs = static_cast<int64_t>(header->ts.tv_sec) * 1000000 + header->ts.tv_usec;
  if (stampUs < self->filterSinceUs_ && self->filterSinceUs_ - stampUs < kActivationWindowUs) return;
  const auto length = static_cast<int32_t>(header->len);
  // Wait for room rather than lose the frame: the kernel buffer behind us
  // holds the frames that arrive meanwhile and counts what it must drop.
  while (!self->ring_.TryPush(length, bytes, header->caplen, stampUs)) {
    if (FrameRing::RecordBytes(header->caplen) > self->ring_.capacity() / 2) return;
    if (self->stopRequested_.load(std::memory_order_relaxed)) return;
    self->WakeGuiThread();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void PcapCapture::ReaderLoop() {
  using Clock = std::chrono::steady_clock;
  pollfd fds[2] = {{pcap_get_selectable_fd(handle_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  bool unwoken = false;  // frames in the ring the GUI thread was not woken for
  Clock::time_point lastWake{};
  while (!stopRequested_.load(std::memory_order_relaxed)) {
    // Every frame of every block the kernel has handed over, then one
    // wake-up of the GUI thread for all of them.
    const int n = pcap_dispatch(handle_, -1, &PcapCapture::OnFrame, reinterpret_cast<unsigned char*>(this));
    if (n < 0) {
      if (n != PCAP_ERROR_BREAK) {
        readerError_ = PcapText(handle_, n);
        readerFailed_ = true;
        qWarning("capture ended: %s", qUtf8Printable(readerError_));
        const uint64_t generation = generation_;
        QMetaObject::invokeMethod(
            &receiver_, [this, generation] { OnReaderEnded(generation); }, Qt::QueuedConnection);
      }
      break;
    }
    if (n > 0) unwoken = true;
    int waitMs = 100;
    if (unwoken && !batchedWakes_) {
      WakeGuiThread();
      unwoken = false;
    } else if (unwoken) {
      const Clock::time_point now = Clock::now();
      const Clock::duration since = now - lastWake;
      if (since >= kBatchedWakeInterval || ring_.BytesHeld() >= ring_.capacity() / 8) {
        WakeGuiThread();
        unwoken = false;
        lastWake = now;
      } else {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(kBatchedWakeInterval - since);
        waitMs = std::max(1, static_cast<int>(left.count()));
      }
    }
    // Returns at once when the kernel has handed over the next block
    // meanwhile: no second look needed before the wait.
    poll(fds, 2, waitMs);
  }
}

void PcapCapture::WakeGuiThread() {
  if (wakePending_.exchange(true)) return;
  QMetaObject::invokeMethod(
      &receiver_, [this] { Drain(); }, Qt::QueuedConnection);
}

void PcapCapture::Drain() {
  wakePending_ = false;
  ++drainDepth_;
  Packet packet;
  int handled = 0;
  while (handled < kFramesPerDrain && ring_.Next(packet)) {
    ++handled;
    ++delivered_;
    DeliverFrame(packet);
    // Only the outermost handling gives space back: a frame handled inside
    // another frame's yield must not free the outer frame's bytes.
    if (drainDepth_ == 1) ring_.Release();
  }
  if (--drainDepth_ == 0) ring_.Release();
  if (ring_.HasUnread()) WakeGuiThread();
}

}  // namespace kelvora::capture
