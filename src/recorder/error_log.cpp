// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/error_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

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
constexpr int kLabelWidth = 33;
constexpr size_t kCountChunk = 16384;

// Shows the busy pointer while the log is made.
class BusyPointer {
 public:
  BusyPointer() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
      active_ = true;
    }
  }
  ~BusyPointer() {
    if (active_) QGuiApplication::restoreOverrideCursor();
  }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

 private:
  bool active_ = false;
};

class FileHandle {
 public:
  explicit FileHandle(const QString& path)
      : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Reads `length` bytes or up to the end of the file; -1 on an error.
ssize_t ReadSome(int fd, char* into, size_t length) {
  for (;;) {
    const ssize_t n = ::read(fd, into, length);
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The smpCnt field read as a number: leading blanks skipped, reading stops at
// the first character that is not part of a number, no digits give 0; then
// rounded to the nearest integer, ties to even. Nothing when it leaves the
// 32-bit range.
std::optional<int32_t> ReadCounter(const char* begin, const char* end) {
  const char* p = begin;
  while (p < end && IsBlank(*p)) ++p;
  bool negative = false;
  if (p < end && *p == '-') {
    negative = true;
    ++p;
  }
  // The usual field: plain digits filling it.
  if (p < end && end - p <= 9) {
    int32_t value = 0;
    const char* q = p;
    while (q < end && *q >= '0' && *q <= '9') value = value * 10 + (*q++ - '0');
    if (q == end) return negative ? -value : value;
  }
  const double number =
      shared::RoundHalfEven(shared::LeadingNumber(std::string_view(begin, static_cast<size_t>(end - begin))));
  if (!(number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()))
    return std::nullopt;
  return static_cast<int32_t>(number);
}

QString Labelled(const char* label, const QString& rest) {
  return QString::fromLatin1(label).leftJustified(kLabelWidth, QLatin1Char(' ')) + QStringLiteral(": ") +
         rest;
}

QString CountFailedText(const QString& error) {
  return QStringLiteral("Internal program error.\r\n") + error +
         QStringLiteral(
             "\r\nThis happens while reading counting written lines.\r\n\r\n"
             "All data are save, but a creating a protocol is not possible.\r\n");
}

QString TooManyLostText() {
  return QStringLiteral(
      "To much errors in the captured sequence to build a log file.\r\n"
      "Solutions:\r\n"
      "- try a shorter period of time\r\n"
      "- check performance of this computer while data aquisition\r\n\r\n"
      "In any case the data itself is recorded.");
}

}  // namespace

int32_t CountFileLines(const QString& fileName, QString* error) {
  FileHandle file(fileName);
  if (file.fd() < 0) {
    if (errno != ENOENT && error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return 0;
  }
  char chunk[kCountChunk];
  int64_t count = 0;
  for (;;) {
    const ssize_t n = ReadSome(file.fd(), chunk, sizeof chunk);
    if (n < 0) {
      if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
      return 0;
    }
    if (n == 0) break;
    count += std::count(chunk, chunk + n, '\r');
  }
  if (count > std::numeric_limits<int32_t>::max()) {
    if (error) *error = QStringLiteral("Overflow");
    return 0;
  }
  return static_cast<int32_t>(count);
}

void GetFrameIdentity(const shared::FrameBuffer& frame, QString& sender, QString& receiver,
                      QString& stationId) {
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
  auto address = [&bytes](size_t first) {
    QStringList parts;
    for (size_t i = first; i < first + 6; ++i) parts << shared::Hex2(i < bytes.size() ? bytes[i] : 0);
    return parts.join(QLatin1Char(':'));
  };
  receiver = address(0);
  sender = address(6);
  if (frame.svId)
    stationId += QString::fromLatin1(frame.svId->data(), static_cast<qsizetype>(frame.svId->size()));
}

LossCountStatus CountLostSamples(const QString& path, int32_t lines, int32_t samplesPerSecond,
                                 SampleLossCount& count) {
  count = {};
  count.lines = lines;
  FileHandle file(path);
  if (file.fd() < 0) return LossCountStatus::Unreadable;

  const int32_t wrap = std::max(samplesPerSecond, 1);
  int32_t expected = 0;
  int32_t previousGap = 0;  // line index after the last gap (0 at first)
  auto run = [&](int32_t upTo) {
    const int32_t length = upTo - previousGap;
    if (length > count.longest) {
      count.longest = length;
      count.start = previousGap + 1;
      count.end = upTo;
    }
    previousGap = upTo;
  };

  std::vector<char> buffer(1 << 20);
  size_t have = 0;
  bool endOfFile = false;
  int32_t k = 0;
  while (k < lines) {
    if (!endOfFile) {
      if (have == buffer.size()) buffer.resize(buffer.size() * 2);  // a line longer than the buffer
      const ssize_t n = ReadSome(file.fd(), buffer.data() + have, buffer.size() - have);
      if (n < 0) return LossCountStatus::Unreadable;
      if (n == 0) endOfFile = true;
      have += static_cast<size_t>(n);
    }
    const char* const data = buffer.data();
    size_t at = 0;
    while (k < lines) {
      const char* cr = static_cast<const char*>(std::memchr(data + at, '\r', have - at));
      if (!cr) break;
      const size_t lineEnd = static_cast<size_t>(cr - data);
      // Whether an LF follows is known only once the next byte is in.
      if (lineEnd + 1 == have && !endOfFile) break;
      const char* line = data + at;
      const char* first = static_cast<const char*>(std::memchr(line, ';', lineEnd - at));
      if (!first) return LossCountStatus::Unreadable;
      const char* second =
          static_cast<const char*>(std::memchr(first + 1, ';', static_cast<size_t>(cr - first - 1)));
      if (!second) return LossCountStatus::Unreadable;
      const auto counter = ReadCounter(first + 1, second);
      if (!counter) return LossCountStatus::Unreadable;
      const int32_t c = *counter;

      if (k == 0) {
        // The expected counter is a 16-bit value that must take one more step.
        if (c < std::numeric_limits<int16_t>::min() || c >= std::numeric_limits<int16_t>::max())
          return LossCountStatus::Unreadable;
        expected = c;
      }
      if (c != expected) {
        // Counting up from `expected` (wrapping at the end of the second)
        // never meets a counter outside the second.
        if (c < 0 || c >= wrap) return LossCountStatus::TooManyLost;
        const int64_t missing = expected <= c ? int64_t{c} - expected : int64_t{wrap} - expected + c;
        if (count.lost + missing >= kMaxLostSamples) return LossCountStatus::TooManyLost;
        count.lost += static_cast<int32_t>(missing);
        run(k);
        expected = c;
      }
      expected = expected + 1 > wrap - 1 ? 0 : expected + 1;

      ++k;
      at = lineEnd + 1;
      if (at < have && data[at] == '\n') ++at;
    }
    if (k == lines) break;
    if (endOfFile && (at == have || !std::memchr(data + at, '\r', have - at))) break;
    std::memmove(buffer.data(), buffer.data() + at, have - at);
    have -= at;
  }
  if (k < lines) return LossCountStatus::Unreadable;
  run(lines);
  return LossCountStatus::Ok;
}

QString ErrorLogPath(const QString& DataPath, const QString& recordingName) {
  return DataFilePath(DataPath, QStringLiteral("Errorlog ") + recordingName);
}

QString CapturedPercentage(int32_t received, int32_t lost, const QLocale& locale) {
  double captured = static_cast<double>(received) / (static_cast<double>(lost) + received) * 100.0;
  // 8 lost in 16,008 rounds to 100.0: a reader would take the recording for
  // complete. With a loss it reads 99.9 at most.
  if (lost > 0) captured = std::min(captured, 99.9);
  return shared::FormatValue(captured, QStringLiteral("0.0"), locale) + QStringLiteral(" %");
}

ErrorLogResult WriteErrorLog(const ErrorLogInput& input, shared::Dialogs& dialogs, FileFault* fault) {
  const QString recording = DataFilePath(input.DataPath, input.RecordingName);
  QString error;
  const int32_t lines = CountFileLines(recording, &error);
  if (!error.isEmpty()) {
    dialogs.ShowMessage(QStringLiteral("exceeding limits"), CountFailedText(error),
                        shared::MessageIcon::Critical);
    return ErrorLogResult::CountFailed;
  }
  if (lines < 1) return ErrorLogResult::NoRecording;

  BusyPointer busy;
  const double frequency = shared::FrequencyValue(input.Frequency);
  SampleLossCount count;
  const auto perSecond = static_cast<int32_t>(std::lround(shared::SamplesPerSecond(input.Frequency)));
  switch (CountLostSamples(recording, lines, perSecond, count)) {
    case LossCountStatus::Ok:
      break;
    case LossCountStatus::TooManyLost:
      dialogs.ShowMessage(QStringLiteral("Attention"), TooManyLostText(), shared::MessageIcon::Warning);
      return ErrorLogResult::TooManyLost;
    case LossCountStatus::Unreadable:
      return ErrorLogResult::Failed;
  }

  QString sender, receiver, station;
  GetFrameIdentity(input.FrameHead, sender, receiver, station);

  const auto started = shared::RecordStampBefore(input.RecordingName, QStringLiteral(".txt"));
  if (!started) return ErrorLogResult::Failed;

  const QLocale locale;
  const QStringList log{
      Labelled("Error log for file", recording),
      Labelled("Measurement started", shared::GeneralDateTime(*started, locale)),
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
                       count.longest / static_cast<double>(shared::kSamplesPerPeriod) / frequency, locale) +
                   QStringLiteral("s)")),
      Labelled("Count of received full waves", QString::number(count.longest / shared::kSamplesPerPeriod)),
  };
  QByteArray content;
  for (const QString& line : log) content += line.toLatin1() + "\r\n";
  const QString path = ErrorLogPath(input.DataPath, input.RecordingName);
  if (const int error = WriteInPlace(path, content)) {
    if (fault) *fault = {path, error};
    return ErrorLogResult::Failed;
  }
  return ErrorLogResult::Written;
}

}  // namespace kelvora::recorder
