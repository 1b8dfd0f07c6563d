// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/acquisition_commands.h"

namespace kelvora::capture {

// The flag of the acquisition state that says `mode` runs.
bool& ModeFlag(CaptureModes& m, CaptureMode mode) {
  switch (mode) {
    case CaptureMode::Report:
      return m.ReportRequested;
    case CaptureMode::Scope:
      return m.WaveformsMode;
    case CaptureMode::Values:
      return m.ValuesMode;
    case CaptureMode::Phases:
      return m.PhasorMode;
    case CaptureMode::Recording:
      return m.RecordingMode;
    case CaptureMode::Id:
      break;
  }
  // Reached by CaptureMode::Id, and by any value the switch does not name, so every call returns
  // some flag.
  return m.StreamFinderMode;
}

void AcquisitionCommands::SetStreamId(int k, std::string id) {
  // at() throws std::out_of_range for a slot past the array; a negative k becomes a huge size_t
  // and throws as well.
  state_.streams.at(static_cast<size_t>(k)).FilterContentString = std::move(id);
}

const std::string& AcquisitionCommands::StreamId(int k) const {
  return state_.streams.at(static_cast<size_t>(k)).FilterContentString;
}

// Clears only the mode's flag; CaptureRunning and the running capture stay as they are.
void AcquisitionCommands::LeaveMode(CaptureMode mode) { ModeFlag(state_.modes, mode) = false; }

}  // namespace kelvora::capture
