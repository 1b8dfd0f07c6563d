// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/error_log.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <span>

#include "capture/sv_frame_reader.h"
#include "recorder/record_files.h"
#include "shared/date_text.h"
#include "shared/hex_text.h"
#include "shared/number_text.h"
#include "shared/sample_rate.h"

namespace kelvora::recorder {

namespace {

// A log describes at most this many lost samples less one: a recording that
// bad says more about the link than any log could, and gets the "too many
// errors" message instead.
constexpr int32_t kMaxLostSamples = 2000000;
// Labelled pads each label to this width before ": ", so the values of all log lines start in one
// column.
constexpr int kLabelWidth = 33;

// Shows the busy pointer while the log is made.
class BusyPointer {
 public:
  BusyPointer() {
    // The cast succeeds only for a QGuiApplication; with no application or a plain
    // QCoreApplication no pointer is set, and the destructor then restores nothing.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
      active_ = true;
    }
  }
  // Restores only what the constructor set, so each override is paired with one restore, also on
  // every early return of WriteErrorLog.
  ~BusyPointer() {
    if (active_) QGuiApplication::restoreOverrideCursor();
  }
  // Copying is deleted because each copy would restore the pointer once more.
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

 private:
  bool active_ = false;
};

// Example: "Station ID" (10 characters) gets 23 spaces, then ": " and the value; leftJustified
// does not truncate, so a label longer than 33 is kept whole and shifts its value right.
QString Labelled(const char* label, const QString& rest) {
  return QString::fromLatin1(label).leftJustified(kLabelWidth, QLatin1Char(' ')) + QStringLiteral(": ") +
         rest;
}

QString TooManyLostText() {
  return QStringLiteral(
      "To much errors in the captured sequence to build a log file.\r\n"
      "Solutions:\r\n"
      "- try a shorter period of time\r\n"
      "- check performance of this computer while data aquisition\r\n\r\n"
      "In any case the data itself is recorded.");
}

// The log's first lines: the recording and when it began.
QStringList HeadLines(const QString& DataPath, const QString& recordingName, const QDateTime& started,
                      const QLocale& locale) {
  return {Labelled("Error log for file", DataFilePath(DataPath, recordingName)),
          Labelled("Measurement started", shared::GeneralDateTime(started, locale))};
}

// Each line becomes Latin-1 bytes ended by CRLF; an empty list gives empty bytes.
QByteArray LogBytes(const QStringList& lines) {
  QByteArray content;
  for (const QString& line : lines) content += line.toLatin1() + "\r\n";
  return content;
}

}  // namespace

// The start is the stamp read from the recording's name before ".txt"; no stamp means empty bytes
// and no head.
QByteArray ErrorLogHead(const QString& DataPath, const QString& recordingName) {
  const auto started = shared::RecordStampBefore(recordingName, QStringLiteral(".txt"));
  if (!started) return {};
  return LogBytes(HeadLines(DataPath, recordingName, *started, QLocale()));
}

void GetFrameIdentity(const shared::FrameBuffer& frame, QString& sender, QString& receiver,
                      QString& stationId) {
  // The head starts at RxBytes[1] and takes min(RxFilled, 100) bytes; a negative RxFilled gives an
  // empty head.
  const int filled = std::min(frame.RxFilled, kFrameIdentityBytes);
  GetFrameIdentity(QByteArray(reinterpret_cast<const char*>(frame.RxBytes.data()) + 1, std::max(filled, 0)),
                   sender, receiver, stationId);
}

void GetFrameIdentity(const QByteArray& head, QString& sender, QString& receiver, QString& stationId) {
  // The frame is read by its structure, as the decoder reads it; bytes the
  // head lacks read as 0 in the addresses, and an svID running past the
  // head ends there.
  const auto bytes =
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(head.constData()),
                               static_cast<size_t>(std::min<qsizetype>(head.size(), kFrameIdentityBytes)));
  const capture::SvFrameSummary frame = capture::ReadSvFrame(bytes);
  // Six bytes from `first`, each as two hex digits joined by colons; a 3-byte head gives a
  // receiver ending ":00:00:00" and an all-zero sender.
  auto address = [&bytes](size_t first) {
    QStringList parts;
    for (size_t i = first; i < first + 6; ++i) parts << shared::Hex2(i < bytes.size() ? bytes[i] : 0);
    return parts.join(QLatin1Char(':'));
  };
  // Destination address (bytes 0..5) comes before the source address (bytes 6..11) in the frame.
  receiver = address(0);
  sender = address(6);
  // The svID is appended to whatever stationId already holds; without one, stationId is left
  // unchanged.
  if (frame.svId)
    stationId += QString::fromLatin1(frame.svId->data(), static_cast<qsizetype>(frame.svId->size()));
}

QString ErrorLogPath(const QString& DataPath, const QString& recordingName) {
  // The log sits in the same folder as the recording, under its name with "Errorlog " in front.
  return DataFilePath(DataPath, QStringLiteral("Errorlog ") + recordingName);
}

QString CapturedPercentage(int64_t received, int64_t lost, const QLocale& locale) {
  // With received and lost both 0 this divides by zero; WriteErrorLog calls it only with at least
  // one received line. Lost 0 gives "100.0 %".
  double captured = static_cast<double>(received) / (static_cast<double>(lost) + received) * 100.0;
  // 8 lost in 16,008 rounds to 100.0: a reader would take the recording for
  // complete. With a loss it reads 99.9 at most.
  if (lost > 0) captured = std::min(captured, 99.9);
  return shared::FormatValue(captured, QStringLiteral("0.0"), locale) + QStringLiteral(" %");
}

ErrorLogResult WriteErrorLog(const ErrorLogInput& input, RecordFile& file, shared::Dialogs& dialogs,
                             FileFault* fault) {
  const SampleLossCount& count = input.count;
  // A recording without lines has nothing to report, so there is no log and no message.
  if (count.lines < 1) return ErrorLogResult::NoRecording;
  // Checked before the busy pointer is set, so the warning shows with the normal pointer;
  // 2,000,000 lost or more, or an uncountable count, gives only the message.
  if (!input.countable || count.lost >= kMaxLostSamples) {
    dialogs.ShowMessage(QStringLiteral("Attention"), TooManyLostText(), shared::MessageIcon::Warning);
    return ErrorLogResult::TooManyLost;
  }

  // Held until the function returns, on every path below. For the frequency, 4,000 samples per
  // second gives 4000 / 80 = 50 periods per second; 0 falls back to the configured Frequency.
  BusyPointer busy;
  // The periods of the stream's own rate: 80 samples each.
  const double frequency = input.samplesPerSecond > 0 ? input.samplesPerSecond / shared::kSamplesPerPeriod
                                                      : shared::FrequencyValue(input.Frequency);
  QString sender, receiver, station;
  GetFrameIdentity(input.FrameHead, sender, receiver, station);

  // The start is read from the name the same way ErrorLogHead reads it, so the rewritten first two
  // lines match the head written at the start; no stamp gives Failed without a message.
  const auto started = shared::RecordStampBefore(input.RecordingName, QStringLiteral(".txt"));
  if (!started) return ErrorLogResult::Failed;

  const QLocale locale;
  QStringList log = HeadLines(input.DataPath, input.RecordingName, *started, locale);
  // Worked example: longest 40,000 at 50 Hz is 40000 / 80 = 500 periods, shown as about 10 s, and
  // 500 full waves. The duration is the seconds from the start to Now.
  log << QStringList{
      Labelled("Measurement stopped", shared::GeneralDateTime(input.Now, locale)),
      Labelled("Duration time of data aquisition",
               shared::TimeOfDayText(started->secsTo(input.Now)) + QStringLiteral(" hh:mm:ss;")),
      QString(),
      Labelled("MAC adress sender", sender),
      Labelled("MAC adress receiver", receiver),
      Labelled("Station ID", station),
      Labelled("Filter were set to", input.Filterstring + QStringLiteral(" / ") +
                                         input.FilterContentString[0] + QStringLiteral(" / ") +
                                         input.FilterContentString[1]),
      QString(),
      Labelled("Count of received samples", QString::number(count.lines)),
      Labelled("Count of lost samples", QString::number(count.lost)),
      Labelled("Percentage of captured samples", CapturedPercentage(count.lines, count.lost, locale)),
      Labelled("Longest continous data",
               QString::number(count.longest) + QStringLiteral(" samples; start: ") +
                   QString::number(count.start) + QStringLiteral(", end: ") + QString::number(count.end) +
                   QStringLiteral("; (acc. ~") +
                   shared::GeneralNumber(
                       static_cast<double>(count.longest) / shared::kSamplesPerPeriod / frequency, locale) +
                   QStringLiteral("s)")),
      Labelled("Count of received full waves", QString::number(count.longest / shared::kSamplesPerPeriod)),
  };
  // A nonzero result is the write's error number; when the caller passed `fault`, it receives the
  // file's path and that number.
  if (const int error = file.WriteInPlace(LogBytes(log))) {
    if (fault) *fault = {file.Path(), error};
    return ErrorLogResult::Failed;
  }
  return ErrorLogResult::Written;
}

}  // namespace kelvora::recorder
