// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The error log of a text recording: after STOP the recording is checked for
// lost samples through the smpCnt of each line, and a 15-line report is
// written beside it as "Errorlog " + the recording's file name.
//
// Wiring: the Recorder STOP of a "TXT" recording calls
// WriteErrorLog(state, settings, RecordFileName, dialogs) after the capture
// has stopped and the files are finished. It reads the file the recording
// really wrote (with two streams stream 1's "1_" file) and names the log
// after it ("Errorlog 1_SV record ...").

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "shared/acquisition_state.h"
#include "shared/dialogs.h"
#include "shared/ini_settings.h"

namespace kelvora::recorder {

// Lines of a file: its carriage returns (byte 13), read in chunks of 16 KiB.
// A missing file has 0 lines (and is not created). When the file cannot be
// read, 0 and `error` receives the reason.
int32_t CountFileLines(const QString& fileName, QString* error = nullptr);

// Sender and receiver MAC addresses ("00:1A:2B:3C:4D:01") and the svID of the
// last captured frame, read from the hex text of its first 100 bytes. The
// station ID is appended to `stationId`.
void GetFrameIdentity(const shared::FrameBuffer& frame, QString& sender, QString& receiver,
                      QString& stationId);

// The lost-sample count of a text recording.
struct SampleLossCount {
  int32_t lines = 0;    // samples received
  int32_t lost = 0;     // samples missing from the smpCnt sequence
  int32_t longest = 0;  // longest run without a loss, and its lines (from 1)
  int32_t start = 0;
  int32_t end = 0;
};

enum class LossCountStatus { Ok, TooManyLost, Unreadable };

// Reads the `lines` lines of the recording once. smpCnt runs 0 ..
// samplesPerSecond - 1 and wraps; each value missing from that sequence is a
// lost sample. TooManyLost when 2,000,000 or more samples are missing.
LossCountStatus CountLostSamples(const QString& path, int32_t lines, int32_t samplesPerSecond,
                                 SampleLossCount& count);

enum class ErrorLogResult {
  Written,
  NoRecording,  // the recording has no line: no log, no message
  CountFailed,  // "exceeding limits" message, no log
  TooManyLost,  // "Attention" message, no log
  Failed,       // no log (or a partial one), no message
};

// Everything the log is made from.
struct ErrorLogInput {
  QString DataPath;
  QString RecordingName;  // the file name as written, without folder
  float Frequency = 50.0f;
  QString Filterstring;
  std::array<QString, 2> FilterContentString;
  const shared::FrameBuffer* LastFrame = nullptr;
  QDateTime Now;  // "Measurement stopped"
};

ErrorLogResult WriteErrorLog(const ErrorLogInput& input, shared::Dialogs& dialogs);

// The Recorder's call: stream 1's recording of RecordFileName, stopped now.
ErrorLogResult WriteErrorLog(const shared::AcquisitionState& state, const shared::IniSettings& settings,
                             const QString& RecordFileName, shared::Dialogs& dialogs);

// Where the log of a recording is written (and where the log button opens it).
QString ErrorLogPath(const QString& DataPath, const QString& recordingName);

}  // namespace kelvora::recorder
