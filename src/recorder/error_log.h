// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The error log of a text recording: after STOP the samples the recording
// lost (counted as its blocks were written, from smpCnt and the capture's
// stamps, see sample_loss.h) are reported in 15 lines beside it as
// "Errorlog " + the recording's file name.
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
#include "recorder/sample_loss.h"
#include "shared/dialogs.h"
#include "shared/ini_settings.h"
#include "shared/sample_data.h"

namespace kelvora::recorder {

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

enum class ErrorLogResult {
  Written,
  NoRecording,  // the recording has no line: no log, no message
  TooManyLost,  // "Attention" message, no log
  Failed,       // no log (or a partial one), no message
};

// Everything the log is made from.
struct ErrorLogInput {
  QString DataPath;
  QString RecordingName;  // the file name as written, without folder
  float Frequency = 50.0f;
  QString Filterstring;
  std::array<QString, shared::kStreamCount> FilterContentString;
  // The first bytes of the last frame of the recorded stream: the
  // addresses and the station ID of the log are those of its own frames.
  QByteArray FrameHead;
  QDateTime Now;  // "Measurement stopped"
  // The samples in the recording and those it lost.
  SampleLossCount count;
  // False when the counters ran beyond what the stream showed: nothing can
  // be told.
  bool countable = true;
  // The samples per second of a stream that sent at another rate than
  // Frequency gives, which the log's time counts in; 0: Frequency's.
  double samplesPerSecond = 0;
};

// Writes the log into `file` (made with its head when the recording
// started, at the place ErrorLogPath names), in place, so that the room set aside for it
// then is enough. A log that could not be written gives Failed and, in
// `fault`, the file and the reason.
ErrorLogResult WriteErrorLog(const ErrorLogInput& input, RecordFile& file, shared::Dialogs& dialogs,
                             FileFault* fault = nullptr);

// The "Percentage of captured samples" text: one decimal, and never "100.0"
// while a sample is missing.
QString CapturedPercentage(int64_t received, int64_t lost, const QLocale& locale);

// The log's first two lines, which are known when the recording begins (the
// file and the start taken from its name): the log is made with them, so
// that a recording that never ends (the program killed) leaves a log that
// says which recording it belongs to and when it began, not an empty file.
// Empty for a name without its start.
QByteArray ErrorLogHead(const QString& DataPath, const QString& recordingName);

// Where the log of a recording is written (and where the log button opens it).
QString ErrorLogPath(const QString& DataPath, const QString& recordingName);

}  // namespace kelvora::recorder
