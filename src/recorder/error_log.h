// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The error log of a text recording: after STOP the recording is checked for
// lost samples through the smpCnt of each line, and a 15-line report is
// written beside it as "Errorlog " + the recording's file name.
//
// Wiring: the end of a "TXT" recording (recording_session.h) writes the log
// of each stream's file after the capture has stopped and the files are
// finished, named after the file ("Errorlog 1_SV record ...").

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "recorder/record_files.h"
#include "shared/acquisition_state.h"
#include "shared/dialogs.h"
#include "shared/ini_settings.h"

namespace kelvora::recorder {

// Lines of a file: its carriage returns (byte 13), read in chunks of 16 KiB.
// A missing file has 0 lines (and is not created). When the file cannot be
// read, 0 and `error` receives the reason.
int32_t CountFileLines(const QString& fileName, QString* error = nullptr);

// Sender and receiver MAC addresses ("00:1A:2B:3C:4D:01") and the svID of a
// frame, read by its structure from its first 100 bytes (`head`, the frame
// from its first byte; address bytes it lacks read as 0, an svID running
// past it ends there). The station ID is appended to `stationId`.
void GetFrameIdentity(const QByteArray& head, QString& sender, QString& receiver, QString& stationId);
// The same for the frame in a frame buffer.
void GetFrameIdentity(const shared::FrameBuffer& frame, QString& sender, QString& receiver,
                      QString& stationId);

// Bytes of a frame the identity is read from.
constexpr int kFrameIdentityBytes = 100;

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
  // The first bytes of the last frame of the recorded stream: the
  // addresses and the station ID of the log are those of its own frames.
  QByteArray FrameHead;
  QDateTime Now;  // "Measurement stopped"
};

// Writes the log over the file ErrorLogPath names, in place, so that the room
// a recording set aside for it when it started is enough. A log that could
// not be written gives Failed and, in `fault`, the file and the reason.
ErrorLogResult WriteErrorLog(const ErrorLogInput& input, shared::Dialogs& dialogs,
                             FileFault* fault = nullptr);

// The "Percentage of captured samples" text: one decimal, and never "100.0"
// while a sample is missing.
QString CapturedPercentage(int32_t received, int32_t lost, const QLocale& locale);

// Where the log of a recording is written (and where the log button opens it).
QString ErrorLogPath(const QString& DataPath, const QString& recordingName);

}  // namespace kelvora::recorder
