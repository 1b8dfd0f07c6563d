// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/frame_handler.h"

#include <QCoreApplication>
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>

#include "shared/program_identity.h"
#include "shared/sample_rate.h"
#include "shared/sv_id_text.h"

namespace kelvora::capture {

using shared::MessageIcon;

bool SeenIds::Add(std::string_view id) {
  if (ids_.size() == kIds || bytes_ + id.size() > kBytes) return false;
  ids_.emplace(id);
  bytes_ += id.size();
  return true;
}

FrameHandler::FrameHandler(AcquisitionState& state, shared::MeasurementScaling& scaling,
                           CaptureControl& control, FrameViews& views)
    : state_(state),
      control_(control),
      views_(views),
      dialogs_(control.dialogs()),
      timers_(control.timers()),
      decoder_(state, scaling, views) {}

void FrameHandler::ShowUnknownError(const QString& description) {
  dialogs_.ShowMessage(
      QStringLiteral("unknown exception"),
      QStringLiteral("unknown error\r\n") + description + QStringLiteral("while 'onPacket' event"),
      MessageIcon::Critical);
}

void FrameHandler::ShowDebugErrorAndEnd(const QString& description) {
  QString title = QCoreApplication::applicationName();
  if (title.isEmpty()) title = shared::ProgramName();
  dialogs_.ShowMessage(
      title,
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

void FrameHandler::OnFrame(const Packet& packet) {
  AcquisitionState& s = state_;
  CaptureModes& m = s.modes;
  shared::FrameBuffer& f = s.frame;

  // Every event is counted, so that a frame handled inside a yield shows.
  const uint64_t fill = ++fills_;
  if (!m.CaptureRunning) return;

  // The first frame after a RUN gives the frame length, whatever stream it
  // belongs to. A display only needs some frame of its stream, but a
  // recording keeps every sample: there the frame is handled like any other.
  if (m.MeasurePacketLength) {
    // A frame beyond the 16-bit frame length is dropped like any oversized
    // frame, without a word; the next frame gives the length.
    if (packet.length > shared::kMaxPacketLength) {
      ++refusedFrames_;
      return;
    }
    f.Redim(500);
    m.MeasurePacketLength = false;
    if (!Attempt([&] { return control_.LearnFrameLength(packet); })) return;
    if (!m.RecordingMode) return;
  }

  // Every frame is read whole, with its own length: senders on one bus send
  // frames of different lengths. A frame the device kept only the head of
  // (captured bytes fewer than its length) is never read: its values and
  // counters would come from different places. It is read where the device
  // keeps it, which stays valid for the whole call, also across yields.
  const size_t captured = packet.data.size();
  if (packet.length < 1 || packet.length > shared::kMaxPacketLength ||
      captured < static_cast<size_t>(packet.length)) {
    ++refusedFrames_;
    return;
  }
  const FrameView view(std::span<const uint8_t>(packet.data.data(), static_cast<size_t>(packet.length)));

  // The report takes the next frame of the stream chosen on the Report tab
  // (of any stream when none is chosen).
  if (m.ReportRequested) {
    if (!s.ReportStreamId.empty() && FirstSvId(FrameBytes(view)) != s.ReportStreamId) return;
    m.ReportRequested = false;
    if (!Attempt([&] { return control_.StopCapture(); })) return;
    // The frame as it came: a frame handled during the page's yields must
    // not change the one reported.
    Attempt([&] { views_.CaptureReportFrame(FrameBytes(view)); });
    return;
  }

  if (m.StreamFinderMode) {
    LookForIds(view);
    return;
  }

  // Both streams' samples are found before either stream is handled: a
  // frame that carries both IDs counts for both.
  std::array<StreamAsdus, shared::kStreamCount> asdus;
  if (!decoder_.FindStreamSamples(view, asdus)) ++refusedFrames_;
  uint32_t unreadable = 0;
  for (const StreamAsdus& found : asdus) unreadable |= found.unreadable;
  if (unreadable != 0) ++refusedFrames_;

  // The frame belongs to the capture it arrived in: one started while it
  // is being handled (inside a yield) gets none of it.
  InFrame frame{packet, view, control_.Starts(), fill};
  for (int k = 0; k < shared::kStreamCount; ++k) {
    if (control_.Starts() != frame.capture) break;
    const uint32_t samples = asdus[static_cast<size_t>(k)].samples;
    if (samples != 0 && !HandleStream(k, samples, frame)) break;
  }
  if (frame.yieldPending) control_.Yield();
}

// The stream finder looks at every frame delivered during a look, so that
// every sender on the bus is listed within the first look, whatever its
// frame length or rate. The page of the Report tab shows the first frame of
// each look and of each sender new in it; the other frames are only read for
// their svIDs, without any allocation.
void FrameHandler::LookForIds(const FrameView& frame) {
  const uint64_t start = control_.Starts();
  if (start != lookStart_) {
    // The look's first frame: data are arriving, and the look ends when the
    // re-arm timer fires.
    lookStart_ = start;
    lookIds_.Clear();
    timers_.watchdog.SetEnabled(false);
    timers_.rearm.SetInterval(kFinderRearmMs);
    timers_.rearm.SetEnabled(true);
  }
  const std::span<const uint8_t> bytes = FrameBytes(frame);
  WalkSvFrame(bytes, [&](const AsduFields& asdu) {
    if (asdu.svId < 0) return;
    const std::string_view id(reinterpret_cast<const char*>(bytes.data()) + asdu.svId,
                              static_cast<size_t>(asdu.svIdLength));
    if (lookIds_.Contains(id) || !lookIds_.Add(id)) return;
    Attempt([&] { views_.ReportAnalyse(bytes); });
    const QString text = shared::SvIdText(id);
    Attempt([&] { views_.StreamSeen(text); });
  });
}

// The stream's first samples since the start: its block and record buffer
// start over, and the watchdog can rest because data are arriving (stream 2
// only counts while it is recorded: the views never show it). Only stream 1,
// the one shown, starts the debounce.
void FrameHandler::FirstMatch(int k) {
  AcquisitionState& s = state_;
  StreamSlot& slot = s.streams[static_cast<size_t>(k)];
  if (slot.OffsetsFound) return;
  slot.BlockRow = 0;
  slot.RecIndex = 0;
  slot.OffsetsFound = true;
  const bool shown = k == shared::kShownStream;
  if (shown || s.modes.RecordingMode) timers_.watchdog.SetEnabled(false);
  if (shown) timers_.debounce.SetEnabled(true);
}

// Hands the row just decoded to the sample sink and tells it when stream k's
// record block is full. A row outside the block was not
// decoded and is not stored. The display block goes on across a flush, and
// the frame is still handled for the other stream: a record block is only
// the unit in which samples reach the disk. False when the handling of the
// frame ends here (the recording ended with the write).
bool FrameHandler::Record(int k, bool rowInBlock, const InFrame& frame) {
  StreamSlot& slot = state_.streams[static_cast<size_t>(k)];
  if (!rowInBlock) return true;
  const auto row = static_cast<size_t>(slot.BlockRow - 1);
  const StreamSample sample{k,
                            slot.RecIndex,
                            slot.SampleCounters[row],
                            frame.packet.timeUs,
                            slot.Signals[row],
                            FrameBytes(frame.view)};
  if (!Attempt([&] { sink_->StoreSample(sample); })) return false;
  ++slot.RecIndex;
  if (slot.RecIndex != shared::kRecordBlockSize) return true;
  slot.RecIndex = 0;
  Attempt([&] { sink_->BlockFull(k); });
  return state_.modes.CaptureRunning && state_.modes.RecordingMode;
}

// Decodes the samples of stream k in the frame, one ASDU after the other
// into its block, each as a frame of one ASDU would be. The shown stream is
// decoded in every mode that shows or records it; the other stream is never
// shown, so only a recording needs it. A display block that ends part way
// through the frame is shown and the rest of the frame left; a recording
// goes on with the rest into the next block. False when the handling of the
// frame ends here.
bool FrameHandler::HandleStream(int k, uint32_t samples, InFrame& frame) {
  AcquisitionState& s = state_;
  CaptureModes& m = s.modes;
  StreamSlot& slot = s.streams[static_cast<size_t>(k)];
  FirstMatch(k);

  for (int i = 0; i < shared::kMaxAsdusPerFrame && samples >> i != 0; ++i) {
    if ((samples >> i & 1) == 0) continue;
    // A message shown on the way let later frames be handled: the capture
    // may have been started anew, and the stream's layout may be theirs now.
    if (control_.Starts() != frame.capture) return false;
    if (frame.fill != fills_) {
      frame.fill = ++fills_;
      samples = decoder_.FindStreamAsdus(frame.view, k).samples;
    }
    const bool wanted = k == shared::kShownStream
                            ? m.ValuesMode || m.WaveformsMode || m.RecordingMode || m.PhasorMode
                            : m.RecordingMode;
    if (!wanted) return true;
    // A complete block is being shown: it is not written into until then. A
    // recording goes on, since it keeps every sample as it comes.
    if (handingOver_ && !m.RecordingMode) {
      ++lostFrames_;
      return true;
    }
    // A block needs at least one row; the RUN refuses a capture without (see
    // CaptureControl::RefuseEmptyBlockSize), and a frame never grows a block.
    if (s.SamplesPerBlock < 1) return true;

    const bool rowInBlock = slot.BlockRow >= 0 && static_cast<size_t>(slot.BlockRow) < slot.Signals.size();
    bool valid = false;
    decoder_.DecodeSample(k, slot.BlockRow, frame.view, slot.Layout.Asdus[static_cast<size_t>(i)], valid);
    ++slot.BlockRow;
    if (m.RecordingMode && !Record(k, rowInBlock, frame)) return false;

    if (slot.BlockRow == s.SamplesPerBlock) {
      switch (BlockEnd(k, valid, frame)) {
        case AfterBlock::Go:
          break;
        case AfterBlock::StreamDone:
          return true;
        case AfterBlock::FrameDone:
          return false;
      }
    }
  }
  return true;
}

FrameHandler::AfterBlock FrameHandler::BlockEnd(int k, bool valid, InFrame& frame) {
  AcquisitionState& s = state_;
  CaptureModes& m = s.modes;
  StreamSlot& slot = s.streams[static_cast<size_t>(k)];
  auto stop = [&] { return Attempt([&] { return control_.StopCapture(); }); };
  auto rearm = [&] {
    timers_.rearm.SetInterval(kBlockRearmMs);
    timers_.rearm.SetEnabled(true);
  };

  slot.BlockRow = 0;
  ++slot.BlockCount;
  // Where the capture goes on, the yield waits for the end of the frame:
  // frames handled in it must not come between the frame's samples.
  // The views and the duration caption follow the shown stream alone.
  if (k != shared::kShownStream) {
    frame.yieldPending = true;
    return AfterBlock::Go;
  }

  // A display block is handed over whole: the capture stops before anything
  // else runs, so that no later frame overwrites its first rows, and until
  // the view has it, frames of a capture started meanwhile are not written
  // into it. Every yield may change the modes, so each one is tested again
  // after it.
  const bool display = m.WaveformsMode || m.PhasorMode || (m.ValuesMode && !m.RealTimeValue);
  if (!display) {
    frame.yieldPending = true;
  } else {
    handingOver_ = true;
    const bool stopped = stop();
    if (!stopped) {
      handingOver_ = false;
      return AfterBlock::FrameDone;
    }
  }
  struct EndHandOver {
    bool& flag;
    ~EndHandOver() { flag = false; }
  } endHandOver{handingOver_};

  // The four tests are made one after the other for the same block end.
  if (m.WaveformsMode) {
    if (valid) {
      const ScaleMode mode = slot.BlockCount == 1 ? ScaleMode::Auto : ScaleMode::Manual;
      if (!Attempt([&] { views_.ShowWaveforms(BlockOf(s, k), mode); })) return AfterBlock::FrameDone;
    }
    control_.Yield();
    if (m.WaveformsMode) rearm();
  }
  // In the real-time mode a block end only advances the counters.
  if (m.ValuesMode && !m.RealTimeValue && display) {
    if (valid && !Attempt([&] { views_.ShowRmsValues(BlockOf(s, k)); })) return AfterBlock::FrameDone;
    control_.Yield();
    if (m.ValuesMode) rearm();
    // Switched on while the block was being shown.
    if (m.RealTimeValue && !Attempt([&] { views_.ClearValueLabels(); })) return AfterBlock::FrameDone;
  }
  if (m.RecordingMode) {
    // Every decoded row is recorded and no block is cut short, so the
    // blocks count the samples recorded.
    const double samples = static_cast<double>(slot.BlockCount) * s.SamplesPerBlock;
    // Time passes at the rate the stream sends, whatever the Base frequency.
    const double perSecond = sink_->StreamSamplesPerSecond(k);
    const QString caption = perSecond > 0
                                ? shared::RecordDurationCaptionAt(samples, perSecond)
                                : shared::RecordDurationCaption(samples, control_.settings().Frequency);
    if (!Attempt([&] { views_.SetRecordDurationCaption(caption); })) return AfterBlock::FrameDone;
  }
  if (m.PhasorMode) {
    if (valid && !Attempt([&] { views_.UpdatePhasorDiagram(BlockOf(s, k)); })) return AfterBlock::FrameDone;
    control_.Yield();
    if (m.PhasorMode) rearm();
  }
  // The capture of a display block has stopped: the rest of the frame is
  // not part of any block.
  return display ? AfterBlock::StreamDone : AfterBlock::Go;
}

}  // namespace kelvora::capture
