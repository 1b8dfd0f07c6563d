// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/sv_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "capture/frame_views.h"
#include "shared/channel_values.h"

namespace kelvora::capture {

SvDecoder::SvDecoder(AcquisitionState& state, shared::MeasurementScaling& scaling, FrameViews& views)
    : state_(state), scaling_(scaling), views_(views) {}

std::string_view FirstSvId(std::span<const uint8_t> frame) {
  std::string_view id;
  bool first = true;
  WalkSvFrame(frame, [&](const AsduFields& asdu) {
    if (first && asdu.svId >= 0)
      id = std::string_view(reinterpret_cast<const char*>(frame.data()) + asdu.svId,
                            static_cast<size_t>(asdu.svIdLength));
    first = false;
  });
  return id;
}

bool FindFrameLayout(const FrameView& frame, FrameLayout& layout) {
  layout.AsduCount = 0;
  layout.PacketLength = static_cast<int16_t>(frame.RxFilled);
  bool room = true;
  const bool whole = WalkSvFrame(FrameBytes(frame), [&](const AsduFields& asdu) {
    if (layout.AsduCount == shared::kMaxAsdusPerFrame) {
      room = false;
      return;
    }
    AsduLayout& a = layout.Asdus[static_cast<size_t>(layout.AsduCount++)];
    // RxBytes counts the frame's first byte as 1.
    const bool named = asdu.svId >= 0;
    a.SvIdOffset = static_cast<int16_t>(named ? asdu.svId + 1 : 0);
    a.SvIdLength = static_cast<int16_t>(named ? asdu.svIdLength : 0);
    const bool readable = asdu.smpCnt >= 0 && asdu.seqData >= 0;
    a.SmpCntOffset = static_cast<int16_t>(readable ? asdu.smpCnt + 1 : 0);
    a.DataOffset = static_cast<int16_t>(readable ? asdu.seqData + 1 : 0);
    a.ChannelCount = static_cast<int16_t>(readable ? asdu.entries : 0);
  });
  return whole && room;
}

namespace {
// Whether the tag and the shortest encoding of `length` stand right before
// the value at RxBytes(at). Senders encode lengths that way; one that does
// not is only walked at every frame.
bool HeaderBefore(const FrameView& rx, int at, uint8_t tag, int length) {
  if (length < 0x80) return rx.At(at - 2) == tag && rx.At(at - 1) == length;
  if (length < 0x100) return rx.At(at - 3) == tag && rx.At(at - 2) == 0x81 && rx.At(at - 1) == length;
  return rx.At(at - 4) == tag && rx.At(at - 3) == 0x82 && rx.At(at - 2) == (length >> 8) &&
         rx.At(at - 1) == (length & 0xFF);
}
}  // namespace

bool LayoutHolds(const FrameView& frame, const FrameLayout& layout) {
  if (frame.RxFilled != layout.PacketLength || layout.AsduCount < 1) return false;
  const FrameView& rx = frame;
  for (int i = 0; i < layout.AsduCount; ++i) {
    const AsduLayout& a = layout.Asdus[static_cast<size_t>(i)];
    // What a field's absence would look like cannot be checked: a frame
    // with an incomplete ASDU is walked every time.
    if (a.SvIdOffset <= 0 || a.ChannelCount <= 0) return false;
    if (!HeaderBefore(rx, a.SvIdOffset, 0x80, a.SvIdLength) || !HeaderBefore(rx, a.SmpCntOffset, 0x82, 2) ||
        !HeaderBefore(rx, a.DataOffset, 0x87, 8 * a.ChannelCount))
      return false;
  }
  return true;
}

StreamAsdus AsdusOf(const FrameView& frame, const FrameLayout& layout, std::string_view id) {
  StreamAsdus found;
  if (id.empty()) return found;
  for (int i = 0; i < layout.AsduCount; ++i) {
    const AsduLayout& a = layout.Asdus[static_cast<size_t>(i)];
    if (a.SvIdOffset <= 0 || static_cast<size_t>(a.SvIdLength) != id.size() ||
        std::memcmp(frame.first + (a.SvIdOffset - 1), id.data(), id.size()) != 0)
      continue;
    (a.ChannelCount > 0 ? found.samples : found.unreadable) |= uint32_t{1} << i;
  }
  return found;
}

bool SvDecoder::FindStreamSamples(const FrameView& frame,
                                  std::array<StreamAsdus, shared::kStreamCount>& asdus) {
  auto& streams = state_.streams;
  constexpr size_t kStreams = shared::kStreamCount;
  std::array<bool, kStreams> holds{};
  std::array<bool, kStreams> settled;
  settled.fill(true);
  for (size_t k = 0; k < kStreams; ++k) {
    asdus[k] = {};
    if (streams[k].FilterContentString.empty()) continue;
    holds[k] = streams[k].OffsetsFound && LayoutHolds(frame, streams[k].Layout);
    settled[k] = holds[k];
    if (holds[k]) asdus[k] = AsdusOf(frame, streams[k].Layout, streams[k].FilterContentString);
  }
  // A layout that holds describes every ASDU of the frame: the other
  // stream's samples, or that there are none, can be read from it too.
  for (size_t k = 0; k < kStreams; ++k) {
    if (settled[k]) continue;
    for (size_t other = 0; other < kStreams; ++other) {
      if (other == k || !holds[other]) continue;
      asdus[k] = AsdusOf(frame, streams[other].Layout, streams[k].FilterContentString);
      if (asdus[k].samples != 0) streams[k].Layout.CopyFrom(streams[other].Layout);
      settled[k] = true;
      break;
    }
  }
  if (std::all_of(settled.begin(), settled.end(), [](bool s) { return s; })) return true;
  if (!FindFrameLayout(frame, walked_)) return false;
  for (size_t k = 0; k < kStreams; ++k) {
    if (settled[k]) continue;
    asdus[k] = AsdusOf(frame, walked_, streams[k].FilterContentString);
    if (asdus[k].samples != 0) streams[k].Layout.CopyFrom(walked_);
  }
  return true;
}

StreamAsdus SvDecoder::FindStreamAsdus(const FrameView& frame, int k) {
  StreamSlot& slot = state_.streams[static_cast<size_t>(k)];
  if (slot.FilterContentString.empty()) return {};
  if (slot.OffsetsFound && LayoutHolds(frame, slot.Layout))
    return AsdusOf(frame, slot.Layout, slot.FilterContentString);
  if (!FindFrameLayout(frame, walked_)) return {};
  const StreamAsdus found = AsdusOf(frame, walked_, slot.FilterContentString);
  if (found.samples != 0) slot.Layout.CopyFrom(walked_);
  return found;
}

void SvDecoder::RebuildLoudRows(StreamSlot& slot) {
  if (slot.SignalsInShownUnits.size() != slot.Signals.size()) {
    // Rows written before in the units chosen now: the only units known.
    shared::ScaleBlock(slot.Signals, shared::ChosenUnits(scaling_), slot.SignalsInShownUnits);
  }
  slot.SignalsLoudRow.assign(slot.Signals.size(), 0);
  slot.SignalsLoudRowCount = 0;
  for (size_t r = 0; r < slot.Signals.size(); ++r) UpdateLoudRow(slot, r);
}

// "Largest magnitude of the block < threshold" is the same as "no row holds a
// magnitude >= threshold"; keeping one flag per row and their count makes the
// whole-block judgement O(1) per frame.
void SvDecoder::UpdateLoudRow(StreamSlot& slot, size_t row) {
  bool loud = false;
  for (double v : slot.SignalsInShownUnits[row]) loud |= std::fabs(v) >= shared::kSilenceLimit;
  const bool was = slot.SignalsLoudRow[row] != 0;
  if (loud == was) return;
  slot.SignalsLoudRow[row] = loud ? 1 : 0;
  slot.SignalsLoudRowCount += loud ? 1 : -1;
}

void SvDecoder::DecodeSample(int k, int32_t row, const FrameView& frame, const AsduLayout& asdu,
                             bool& valid) {
  valid = true;
  AcquisitionState& s = state_;
  if (k < 0 || k >= static_cast<int>(s.streams.size())) {
    valid = false;
    return;
  }
  StreamSlot& slot = s.streams[static_cast<size_t>(k)];
  // A recording that nothing shows needs neither the judgement nor the live
  // value, and at line rate their upkeep is a third of the frame's decoding.
  // Its rows are written in A and kV only; the copy in the chosen units and
  // its sums are dropped, to be made anew from the block when a view next
  // decodes into it.
  const bool recordingOnly =
      s.modes.RecordingMode && !s.modes.ValuesMode && !s.modes.WaveformsMode && !s.modes.PhasorMode;
  const bool shown = k == shared::kShownStream && !recordingOnly;
  if (k == shared::kShownStream && recordingOnly && !slot.SignalsInShownUnits.empty()) {
    slot.SignalsInShownUnits.clear();
    slot.SignalsSums = {};
  }
  if (shown && (slot.SignalsLoudRow.size() != slot.Signals.size() ||
                slot.SignalsInShownUnits.size() != slot.Signals.size()))
    RebuildLoudRows(slot);
  if (row < 0 || static_cast<size_t>(row) >= slot.Signals.size() ||
      static_cast<size_t>(row) >= slot.SampleCounters.size()) {
    valid = false;
    return;
  }
  const auto r = static_cast<size_t>(row);

  int32_t smpCnt = 0;
  if (!ReadSmpCnt(frame, asdu.SmpCntOffset, smpCnt)) {
    valid = false;
    return;
  }
  slot.SampleCounters[r] = smpCnt;

  // The block holds A and kV for every stream. The shown stream's row is
  // also kept in the units chosen on the Setup tab, for its judgement and
  // live value; value times factor is what the views and the recording
  // compute from the block too, to the last bit.
  shared::SampleRow& cells = slot.Signals[r];
  shared::SampleRow* inUnits = shown ? &slot.SignalsInShownUnits[r] : nullptr;
  const shared::SampleRow before = inUnits ? *inUnits : shared::SampleRow{};
  const shared::UnitFactors units = shared::ChosenUnits(scaling_);
  const double currentFactor = units.current;
  const double voltageFactor = units.voltage;
  const int d = asdu.DataOffset;
  const bool voltages = asdu.ChannelCount >= 8;
  bool complete = true;
  for (int ch = 0; ch < 4; ++ch) {
    const auto c = static_cast<size_t>(ch);
    int32_t raw = 0;
    if (!ReadRaw(frame, d + 8 * ch, raw)) {
      complete = false;
      break;
    }
    cells[c] = raw / 1000.0;
    if (inUnits) (*inUnits)[c] = cells[c] * currentFactor;
    if (voltages) {
      if (!ReadRaw(frame, d + 32 + 8 * ch, raw)) {
        complete = false;
        break;
      }
      cells[c + 4] = raw / 100000.0;
      if (inUnits) (*inUnits)[c + 4] = cells[c + 4] * voltageFactor;
    }
  }
  if (shown) {
    UpdateLoudRow(slot, r);
    shared::UpdateColumnSums(slot.SignalsSums, slot.SignalsInShownUnits, r, before);
  }
  if (!complete) {
    valid = false;
    return;
  }
  // Only the shown stream's block is judged and has a live value.
  if (!shown) return;

  // The block statistic covers every row, also rows this block has not
  // reached yet, which still hold older values.
  if (slot.SignalsLoudRowCount == 0) valid = false;

  if (s.modes.ValuesMode && s.modes.RealTimeValue) {
    const int c = s.modes.RealTimeChannel - 1;
    if (c < 0 || c >= shared::kChannelCount) {
      valid = false;
      return;
    }
    const double ac = shared::LiveValue(slot.SignalsSums, c);
    views_.ShowRealTimeValue(c, ac);
  }
}

}  // namespace kelvora::capture
