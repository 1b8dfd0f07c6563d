// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/sv_decoder.h"

#include <cmath>

#include "capture/frame_views.h"
#include "shared/analysis.h"

namespace kelvora::capture {

using shared::AcquisitionState;
using shared::FrameBuffer;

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

bool SvDecoder::FindDataOffsets(const FrameBuffer& frame, int k) {
  AsduFields last;
  const bool whole = WalkSvFrame(FrameBytes(frame), [&](const AsduFields& asdu) {
    if (asdu.smpCnt >= 0 && asdu.seqData >= 0) last = asdu;
  });
  // A frame cut short or garbled anywhere is not read at all.
  if (!whole || last.seqData < 0) return false;
  auto& slot = state_.streams[static_cast<size_t>(k)];
  // RxBytes counts the frame's first byte as 1.
  slot.SmpCntOffset = static_cast<int16_t>(last.smpCnt + 1);
  slot.DataOffset = static_cast<int16_t>(last.seqData + 1);
  slot.ChannelCount = static_cast<int16_t>(last.entries);
  slot.PacketLength = frame.PacketLength;
  return true;
}

bool SvDecoder::LayoutHolds(const FrameBuffer& frame, int k) const {
  const auto& slot = state_.streams[static_cast<size_t>(k)];
  const int s = slot.SmpCntOffset;
  const int d = slot.DataOffset;
  const int n = slot.ChannelCount;
  if (frame.PacketLength != slot.PacketLength || s < 3 || d < 3 || n < 4) return false;
  if (s + 1 > frame.RxFilled || d + 8 * n - 1 > frame.RxFilled) return false;
  const uint8_t* rx = frame.RxBytes.data();
  return rx[s - 2] == 0x82 && rx[s - 1] == 0x02 && rx[d - 2] == 0x87 && rx[d - 1] == 8 * n;
}

void SvDecoder::RebuildLoudRows(shared::StreamSlot& slot) {
  slot.SignalsLoudRow.assign(slot.Signals.size(), 0);
  slot.SignalsLoudRowCount = 0;
  for (size_t r = 0; r < slot.Signals.size(); ++r) UpdateLoudRow(slot, r);
}

// "Largest magnitude of the block < threshold" is the same as "no row holds a
// magnitude >= threshold"; keeping one flag per row and their count makes the
// whole-block judgement O(1) per frame.
void SvDecoder::UpdateLoudRow(shared::StreamSlot& slot, size_t row) {
  bool loud = false;
  for (double v : slot.Signals[row]) loud |= std::fabs(v) >= shared::kSilenceLimit;
  const bool was = slot.SignalsLoudRow[row] != 0;
  if (loud == was) return;
  slot.SignalsLoudRow[row] = loud ? 1 : 0;
  slot.SignalsLoudRowCount += loud ? 1 : -1;
}

void SvDecoder::BuildingSignals(int k, int32_t row, const FrameBuffer& frame, bool& valid) {
  valid = true;
  AcquisitionState& s = state_;
  if (k < 0 || k >= static_cast<int>(s.streams.size())) {
    valid = false;
    return;
  }
  shared::StreamSlot& slot = s.streams[static_cast<size_t>(k)];
  const bool shown = k == shared::kShownStream;
  if (shown && slot.SignalsLoudRow.size() != slot.Signals.size()) RebuildLoudRows(slot);
  if (row < 0 || static_cast<size_t>(row) >= slot.Signals.size() ||
      static_cast<size_t>(row) >= slot.SampleCounters.size()) {
    valid = false;
    return;
  }
  const auto r = static_cast<size_t>(row);

  int32_t smpCnt = 0;
  if (!ReadSmpCnt(frame, slot.SmpCntOffset, smpCnt)) {
    valid = false;
    return;
  }
  slot.SampleCounters[r] = smpCnt;

  shared::SampleRow& cells = slot.Signals[r];
  const shared::SampleRow before = cells;
  // Only the shown stream follows the units chosen on the Setup tab; the
  // recorded-only stream is always written in A and kV.
  const double currentFactor = shown ? scaling_.CurrentFactor : 1.0;
  const double voltageFactor = shown ? scaling_.VoltageFactor : 1.0;
  const int d = slot.DataOffset;
  const bool voltages = slot.ChannelCount >= 8;
  bool complete = true;
  for (int ch = 0; ch < 4; ++ch) {
    int32_t raw = 0;
    if (!ReadRaw(frame, d + 8 * ch, raw)) {
      complete = false;
      break;
    }
    cells[static_cast<size_t>(ch)] = raw / 1000.0 * currentFactor;
    if (voltages) {
      if (!ReadRaw(frame, d + 32 + 8 * ch, raw)) {
        complete = false;
        break;
      }
      cells[static_cast<size_t>(ch) + 4] = raw / 100000.0 * voltageFactor;
    }
  }
  if (shown) {
    UpdateLoudRow(slot, r);
    shared::UpdateColumnSums(slot.SignalsSums, slot.Signals, r, before);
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

  if (s.modes.LookingForValues && s.modes.RealTimeValue) {
    const int c = s.modes.RealTimeChannel - 1;
    if (c < 0 || c >= shared::kChannelCount) {
      valid = false;
      return;
    }
    const double ac = shared::EstimateAcDc(slot.SignalsSums, c).ac;
    scaling_.ChannelValue[static_cast<size_t>(c)] = ac;
    views_.ShowRealTimeValue(c, ac);
  }
}

}  // namespace kelvora::capture
