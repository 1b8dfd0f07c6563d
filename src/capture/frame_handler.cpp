// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/frame_handler.h"

#include <QCoreApplication>
#include <QLocale>

#include <cstring>
#include <exception>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>

#include "shared/number_text.h"
#include "shared/sample_rate.h"

namespace kelvora::capture {

using shared::MessageIcon;

bool StreamIdMatches(std::string_view rxString, std::string_view id) {
  if (id.empty()) return false;
  const size_t at = rxString.find(id);
  // Position 0 is the frame's first byte: an ID found there never counts.
  return at != std::string_view::npos && at > 0;
}

FrameHandler::FrameHandler(shared::AcquisitionState& state, shared::MeasurementScaling& scaling,
                           CaptureControl& control, FrameViews& views)
    : state_(state),
      control_(control),
      views_(views),
      dialogs_(control.dialogs()),
      timers_(control.timers()),
      decoder_(state, scaling, views) {}

void FrameHandler::ShowUnknownError(const QString& description) {
  dialogs_.ShowMessage(QStringLiteral("unknown exception"),
                       QStringLiteral("unknown error\r\n") + description + QStringLiteral("while 'onPacket' event"),
                       MessageIcon::Critical);
}

void FrameHandler::ShowDebugErrorAndEnd(const QString& description) {
  QString title = QCoreApplication::applicationName();
  if (title.isEmpty()) title = QStringLiteral("Kelvora");
  dialogs_.ShowMessage(title,
                       QStringLiteral("Debug error: ") + description + QStringLiteral("\r\n\r\nPlease inform us under ") +
                           kSupportMailAddress +
                           QStringLiteral(" about this error.\r\n"
                                          "It would be useful to get a screenshot together wit a small description\r\n"
                                          "how the error occured.\r\n\r\n"
                                          "We apologise about this trouble!"),
                       MessageIcon::None);
  dialogs_.EndProgram();
}

// Runs one step of the handler. A failure shows the "unknown exception"
// message and the step is tried again, kStepAttempts times in all; then the
// frame is given up (false). A stop with nothing running is no failure. An
// index or type fault of a called view ends the program, as a fault in the
// engine's own bookkeeping would be beyond repair.
template <typename Step>
bool FrameHandler::Attempt(Step&& step) {
  for (int attempt = 1;; ++attempt) {
    QString error;
    try {
      if constexpr (std::is_same_v<std::invoke_result_t<Step&>, CaptureStatus>) {
        const CaptureStatus status = step();
        if (status.ok() || status.code == kErrorNotRunning) return true;
        error = status.text;
      } else {
        step();
        return true;
      }
    } catch (const std::out_of_range& e) {
      ShowDebugErrorAndEnd(QString::fromLocal8Bit(e.what()));
      return false;
    } catch (const std::bad_cast& e) {
      ShowDebugErrorAndEnd(QString::fromLocal8Bit(e.what()));
      return false;
    } catch (const std::exception& e) {
      error = QString::fromLocal8Bit(e.what());
    } catch (...) {
      error = QStringLiteral("Unknown error");
    }
    ShowUnknownError(error);
    if (attempt >= kStepAttempts) return false;
  }
}

void FrameHandler::aPacketX_OnPacket(const Packet& packet) {
  shared::AcquisitionState& s = state_;
  shared::CaptureModes& m = s.modes;
  shared::FrameBuffer& f = s.frame;

  f.RxFilled = 0;
  if (!m.CaptureRunning) return;

  // The first frame after a RUN gives the frame length, whatever stream it
  // belongs to. A display only needs some frame of its stream, but a
  // recording keeps every sample: there the frame is handled like any other.
  if (m.MeasurePacketLength) {
    f.Redim(500);
    m.MeasurePacketLength = false;
    if (!Attempt([&] { return control_.LearnFrameLength(packet); })) return;
    if (!m.LookingForRecording) return;
  }

  f.Redim(f.PacketLength);

  // The report takes the next frame of any stream, without ID or length test.
  if (m.ReportRequested) {
    m.ReportRequested = false;
    if (!Attempt([&] { return control_.StopCapture(); })) return;
    Attempt([&] { views_.CaptureReportFrame(packet); });
    return;
  }

  // A frame longer than the learnt length is dropped whole; a shorter one
  // leaves the rest of RxBytes empty.
  const size_t available = packet.data.size();
  const size_t room = static_cast<size_t>(f.RxSize);
  const size_t copied = available < room ? available : room;
  if (copied > 0) std::memcpy(f.RxBytes.data() + 1, packet.data.data(), copied);
  f.RxFilled = static_cast<int>(copied);
  // The length the device reports counts too: a device that keeps only the
  // head of a long frame must not let it pass as one of the learnt length.
  if (available > room || packet.length > f.RxSize) return;

  if (m.LookingForID) {
    if (!Attempt([&] { return control_.StopCapture(); })) return;
    timers_.watchdog.SetEnabled(false);
    timers_.rearm.SetInterval(kFinderRearmMs);
    QString id;
    if (!Attempt([&] {
          id.clear();
          views_.ReportAnalyse(f, id);
        }))
      return;
    timers_.rearm.SetEnabled(true);
    Attempt([&] { views_.AddStreamId(id); });
    return;
  }

  const std::string_view rx = f.RxString();
  // Both positions are taken before either stream is handled: a frame that
  // carries both IDs counts for both.
  const bool stream1 = StreamIdMatches(rx, s.streams[0].FilterContentString);
  const bool stream2 = StreamIdMatches(rx, s.streams[1].FilterContentString);

  if (stream1 && !HandleStream1()) return;
  if (stream2) HandleStream2();
}

// The stream's first frame since the start: its values are looked for anew,
// its block and record buffer start over, and the watchdog can rest because
// data are arriving. Only stream 1, the one shown, starts the debounce.
void FrameHandler::FirstMatch(int k) {
  shared::AcquisitionState& s = state_;
  decoder_.FindDataOffsets(s.frame, k);
  (k == 0 ? s.BlockRow1 : s.BlockRow2) = 0;
  (k == 0 ? s.RecIndex1 : s.RecIndex2) = 0;
  s.streams[static_cast<size_t>(k)].OffsetsFound = true;
  timers_.watchdog.SetEnabled(false);
  if (k == 0) timers_.debounce.SetEnabled(true);
}

// Hands the row just decoded to stream k's record buffer and has the buffer
// written once it holds a record block. A row outside the block was not
// decoded and is not stored. The display block goes on across a flush, and
// the frame is still handled for the other stream: a record block is only
// the unit in which samples reach the disk. False when the handling of the
// frame ends here (the recording ended with the write).
bool FrameHandler::Record(int k, bool rowInBlock) {
  shared::AcquisitionState& s = state_;
  int16_t& recIndex = k == 0 ? s.RecIndex1 : s.RecIndex2;
  const int32_t blockRow = k == 0 ? s.BlockRow1 : s.BlockRow2;
  if (!rowInBlock) return true;
  if (!Attempt([&] {
        if (k == 0) views_.StoreRecordSample(recIndex, blockRow - 1);
        else views_.StoreRecordSample2(recIndex, blockRow - 1);
      }))
    return false;
  ++recIndex;
  if (recIndex != kRecordBlockSize) return true;
  recIndex = 0;
  Attempt([&] { views_.WriteRecordBlock(static_cast<int16_t>(k)); });
  return s.modes.CaptureRunning && s.modes.LookingForRecording;
}

bool FrameHandler::HandleStream1() {
  shared::AcquisitionState& s = state_;
  shared::CaptureModes& m = s.modes;
  if (!s.streams[0].OffsetsFound) FirstMatch(0);

  if (!(m.LookingForValues || m.LookingForScope || m.LookingForRecording || m.LookingForPhases)) return true;
  // A block needs at least one row; the RUN refuses a capture without (see
  // CaptureControl::RefuseEmptyBlockSize), and a frame never grows a block.
  if (s.SamplesPerBlock < 1) return true;

  const bool rowInBlock = s.BlockRow1 >= 0 && static_cast<size_t>(s.BlockRow1) < s.Signals.size();
  bool valid = false;
  decoder_.BuildingSignals(s.BlockRow1, s.frame, valid);
  ++s.BlockRow1;
  if (m.LookingForRecording && !Record(0, rowInBlock)) return false;

  if (s.BlockRow1 == s.SamplesPerBlock) return BlockEnd1(valid);
  return true;
}

bool FrameHandler::BlockEnd1(bool valid) {
  shared::AcquisitionState& s = state_;
  shared::CaptureModes& m = s.modes;
  auto stop = [&] { return Attempt([&] { return control_.StopCapture(); }); };
  auto rearm = [&] {
    timers_.rearm.SetInterval(kBlockRearmMs);
    timers_.rearm.SetEnabled(true);
  };

  s.BlockRow1 = 0;
  ++s.BlockCount1;
  control_.Yield();

  // The four tests are made one after the other for the same block end.
  if (m.LookingForScope) {
    if (!stop()) return false;
    if (valid) {
      const QString mode = s.BlockCount1 == 1 ? QStringLiteral("Auto") : QStringLiteral("Manuell");
      if (!Attempt([&] { views_.ShowWaveforms(mode); })) return false;
    }
    control_.Yield();
    rearm();
  }
  // In the real-time mode a block end only advances the counters.
  if (m.LookingForValues && !m.RealTimeValue) {
    if (!stop()) return false;
    if (valid && !Attempt([&] { views_.ShowRmsValues(); })) return false;
    control_.Yield();
    rearm();
    // Switched on while the block was being shown.
    if (m.RealTimeValue && !Attempt([&] { views_.ClearValueLabels(); })) return false;
  }
  if (m.LookingForRecording) {
    // Every decoded row is recorded and no block is cut short, so the
    // blocks count the samples recorded.
    const double samples = static_cast<double>(s.BlockCount1) * s.SamplesPerBlock;
    const QString caption = shared::RecordDurationCaption(samples, control_.settings().Frequency);
    if (!Attempt([&] { views_.SetRecordDurationCaption(caption); })) return false;
  }
  if (m.LookingForPhases) {
    if (!stop()) return false;
    if (valid && !Attempt([&] { views_.UpdatePhasorDiagram(); })) return false;
    control_.Yield();
    rearm();
  }
  return true;
}

bool FrameHandler::HandleStream2() {
  shared::AcquisitionState& s = state_;
  shared::CaptureModes& m = s.modes;
  if (!s.streams[1].OffsetsFound) FirstMatch(1);

  if (!m.LookingForRecording || s.SamplesPerBlock < 1) return true;
  const bool rowInBlock = s.BlockRow2 >= 0 && static_cast<size_t>(s.BlockRow2) < s.Signals2.size();
  decoder_.BuildingSignals2(s.BlockRow2, s.frame);
  ++s.BlockRow2;
  if (!Record(1, rowInBlock)) return false;
  if (s.BlockRow2 == s.SamplesPerBlock) {
    s.BlockRow2 = 0;
    ++s.BlockCount2;
    control_.Yield();
  }
  return true;
}

}  // namespace kelvora::capture
