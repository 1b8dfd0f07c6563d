// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/block_writer.h"

#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>

#include "recorder/error_log.h"
#include "recorder/record_number.h"
#include "shared/date_text.h"
#include "shared/sample_rate.h"

namespace kelvora::recorder {

namespace {

// A worksheet row: the smpCnt cell and one cell per channel.
constexpr size_t kWorksheetRowBytes = (1 + shared::kChannelCount) * kNumberCellBytes;

// Two integers, eight numbers, their separators and the line end; at least
// a worksheet row, which is built in the same room.
constexpr size_t kLineRoom =
    std::max<size_t>(2 * 24 + shared::kChannelCount * (kMaxRecordNumberText + 1) + 4, kWorksheetRowBytes);

const char* const kChannelNames[shared::kChannelCount] = {"Current1", "Current2", "Current3", "CurrentN",
                                                          "Voltage1", "Voltage2", "Voltage3", "VoltageN"};

QByteArray General(double value) {
  char text[kMaxRecordNumberText];
  return QByteArray(text, static_cast<qsizetype>(AppendGeneralNumber(text, value) - text));
}

QByteArray ThreeDecimals(double value) {
  char text[kMaxRecordNumberText];
  return QByteArray(text, static_cast<qsizetype>(AppendThreeDecimals(text, value) - text));
}

// A text that becomes one field of a configuration line: a comma or a line
// break inside it would start another field or line, so each becomes "_".
QByteArray ConfigField(QByteArray text) {
  for (char& c : text) {
    if (c == ',' || c == '\r' || c == '\n') c = '_';
  }
  return text;
}

// Units of the values stream 1 carries: the Setup units its decoder scaled to.
const char* CurrentUnit(float factor) { return factor == 1000.0f ? "mA" : "A"; }
const char* VoltageUnit(float factor) {
  if (factor == 1000.0f) return "V";
  if (factor == 1000000.0f) return "mV";
  return "kV";
}

// COMTRADE time stamps are whole multiples of the time multiplier; with a
// multiplier of 1 they are microseconds, exact at 50 Hz (250 per sample)
// and within half a microsecond at 60 Hz.
constexpr const char* kTimeMultiplier = "1";
constexpr double kStampsPerSecond = 1e6;

// Numbers the finished configuration may hold where a new one holds "0":
// the sixteen range limits and the sample count.
constexpr int64_t kConfigGrowth = 2 * shared::kChannelCount * kMaxRecordNumberText + 24;

}  // namespace

QString DiskFullTitle() { return QStringLiteral("Attention"); }

// Lines are joined with CR LF like every message of the program; the dialogs
// turn them into the platform's line breaks.
QString DiskFullText() {
  return QStringLiteral(
      "Disk full.\r\n"
      "Please check the disk path, if you can free some disk space.\r\n"
      "Recording ist stopped.");
}

QString WriteFailureText(const FileFault& fault) {
  const QString head = fault.DiskFull() ? DiskFullText()
                                        : QStringLiteral(
                                              "The recording could not be written.\r\n"
                                              "Recording ist stopped.");
  return head + QStringLiteral("\r\n\r\n") + fault.Text();
}

BlockWriter::BlockWriter(RecordBuffers& buffers, shared::AcquisitionState& state,
                         const shared::IniSettings& settings, const shared::MeasurementScaling& scaling,
                         const QString& RecordFileName, RecordingControls& controls, QString recordingDevice)
    : buffers_(buffers),
      state_(state),
      settings_(settings),
      scaling_(scaling),
      recordFileName_(RecordFileName),
      controls_(controls),
      recordingDevice_(std::move(recordingDevice)),
      // Made once here, so that not even the first block allocates in the
      // frame handler.
      lines_(kRecordBlockSize * kLineRoom) {}

int BlockWriter::Streams() const { return state_.StreamCount == 2 ? 2 : 1; }

QString BlockWriter::StreamFile(int stream) const {
  return StreamFileName(stream, state_.StreamCount, recordFileName_);
}

QString BlockWriter::StreamPath(int stream) const {
  return DataFilePath(settings_.DataPath, StreamFile(stream));
}

QString BlockWriter::ConfigPath(int stream) const {
  return DataFilePath(settings_.DataPath, ConfigFileName(StreamFile(stream)));
}

int64_t BlockWriter::ErrorLogRoom() const {
  // Fifteen lines of labels and numbers, the recording's path and the filter.
  int64_t room =
      2048 + 2 * (settings_.DataPath.size() + recordFileName_.size()) + settings_.Filterstring.size();
  for (const auto& slot : state_.streams) room += static_cast<int64_t>(slot.FilterContentString.size()) * 2;
  return room;
}

FileFault BlockWriter::Claim() {
  format_ = RecordFormatOf(settings_.FileFormat);
  streams_ = 0;
  for (StreamFiles& files : files_) {
    files.ExcelRow = 2;
    files.samples = 0;
    files.range = {};
    files.losses.Reset(shared::SamplesPerSecond(settings_.Frequency));
  }
  lastRowReached_ = false;
  fault_ = {};
  for (int stream = 0; stream < Streams(); ++stream) {
    if (const FileFault fault = ClaimStream(stream)) {
      // The streams claimed before go again; the failing one has taken back
      // what it made itself, and never touches a file it did not make.
      for (int made = 0; made < stream; ++made) RemoveFiles(made);
      return fault;
    }
  }
  streams_ = Streams();
  return {};
}

FileFault BlockWriter::ClaimStream(int stream) {
  StreamFiles& files = files_[static_cast<size_t>(stream)];
  const QString data = StreamPath(stream);
  if (format_ == RecordFormat::Txt) {
    if (const int error = files.data.Create(data)) return {data, error};
    const QString log = ErrorLogPath(settings_.DataPath, StreamFile(stream));
    if (const int error = files.log.Create(log, {}, ErrorLogRoom())) {
      files.data.Remove();
      return {log, error};
    }
  } else if (format_ == RecordFormat::Excel) {
    return StartWorksheet(stream);
  } else if (format_ == RecordFormat::Comtrade) {
    if (const int error = files.data.Create(data)) return {data, error};
    const QByteArray config = ComtradeConfig(stream);
    if (const int error = files.config.Create(ConfigPath(stream), config, config.size() + kConfigGrowth)) {
      files.data.Remove();
      return {ConfigPath(stream), error};
    }
  }
  return {};
}

FileFault BlockWriter::StartWorksheet(int stream) {
  ExcelFile& xls = Worksheet(stream);
  const QString path = StreamPath(stream);
  if (xls.CreateNewFile(path) != excel_error::kOk) {
    const int error = xls.LastErrno();
    // Only a file this recording made is taken away again.
    if (xls.IsOpen()) {
      xls.CloseFile();
      RemoveFile(path);
    }
    return {path, error != 0 ? error : EIO};
  }
  // The header's cells carry no values that could be refused: every
  // failure is the file's.
  bool ok = true;
  auto note = [&ok](int16_t result) { ok = ok && result == excel_error::kOk; };
  xls.PrintGridLines(false);
  for (const int32_t margin : {kTopMargin, kLeftMargin, kRightMargin, kBottomMargin})
    note(xls.SetMargin(margin, 1.5));
  note(xls.SetFont(QStringLiteral("Arial"), 10, 0));
  note(xls.SetFont(QStringLiteral("Arial"), 10, kFontBold));
  note(xls.SetFont(QStringLiteral("Arial"), 10, kFontBold | kFontUnderline));
  note(xls.SetFont(QStringLiteral("Courier"), 12, kFontItalic));
  note(xls.SetColumnWidth(1, 5, 18));
  note(xls.WriteValue(kTextCell, 0x40, 1, 0, 1, 1, QStringLiteral("Ramp")));
  for (int ch = 0; ch < shared::kChannelCount; ++ch)
    note(xls.WriteValue(kTextCell, 0x40, 1, 0, 1, ch + 2, settings_.DataName[static_cast<size_t>(ch)]));
  note(xls.MarkEnd());
  if (!ok) {
    const int error = xls.LastErrno() != 0 ? xls.LastErrno() : EIO;
    xls.CloseFile();
    RemoveFile(path);
    return {path, error};
  }
  return {};
}

void BlockWriter::WriteRecordBlock(int stream) {
  if (stream < 0 || stream >= streams_ || fault_) return;
  if (const FileFault fault = Write(stream, kRecordBlockSize)) {
    controls_.EndAfterWriteError(fault);
    return;
  }
  if (lastRowReached_) {
    controls_.EndAtLastRow();
    return;
  }
  controls_.ShowRunStopButton();
}

FileFault BlockWriter::WriteBlockInProgress(int stream, int count) {
  if (stream < 0 || stream >= streams_ || fault_ || count <= 0) return {};
  return Write(stream, std::min(count, static_cast<int>(kRecordBlockSize)));
}

FileFault BlockWriter::Write(int stream, int count) {
  const int64_t before = files_[static_cast<size_t>(stream)].samples;
  FileFault fault;
  if (format_ == RecordFormat::Txt)
    fault = WriteText(stream, count);
  else if (format_ == RecordFormat::Excel)
    fault = WriteWorksheet(stream, count);
  else if (format_ == RecordFormat::Comtrade)
    fault = WriteComtrade(stream, count);
  // Whatever part of the block reached the file is counted.
  CountWritten(stream, static_cast<int>(files_[static_cast<size_t>(stream)].samples - before));
  if (fault && !fault_) fault_ = fault;
  return fault;
}

FileFault BlockWriter::WriteText(int stream, int count) {
  const RecordBuffer& buffer = buffers_[static_cast<size_t>(stream)];
  int64_t& samples = files_[static_cast<size_t>(stream)].samples;

  char* p = lines_.data();
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    p = AppendInteger(p, samples + static_cast<int64_t>(i));
    *p++ = ';';
    p = AppendInteger(p, buffer.RecSmpCnt[i]);
    for (const double value : buffer.Rec[i]) {
      *p++ = ';';
      p = AppendGeneralNumber(p, value);
    }
    *p++ = '\r';
    *p++ = '\n';
  }
  RecordFile& file = files_[static_cast<size_t>(stream)].data;
  const AppendResult result = file.AppendWholeLines(lines_.data(), static_cast<size_t>(p - lines_.data()));
  samples += static_cast<int64_t>(result.lines);
  if (result.status == WriteStatus::Ok) return {};
  return {file.Path(), result.error};
}

void BlockWriter::CountWritten(int stream, int count) {
  const RecordBuffer& buffer = buffers_[static_cast<size_t>(stream)];
  SampleLossTracker& losses = files_[static_cast<size_t>(stream)].losses;
  for (size_t i = 0; i < static_cast<size_t>(count); ++i)
    losses.Add(buffer.RecSmpCnt[i], buffer.RecTimeUs[i]);
}

FileFault BlockWriter::WriteWorksheet(int stream, int count) {
  StreamFiles& files = files_[static_cast<size_t>(stream)];
  ExcelFile& xls = files.XlsFile;
  int32_t& nextRow = files.ExcelRow;
  int64_t& samples = files.samples;
  const RecordBuffer& buffer = buffers_[static_cast<size_t>(stream)];

  // A worksheet whose file has gone (its folder deleted) would take every
  // row into the void and still be called stored.
  if (const int gone = xls.IsOpen() ? NotAtItsPlace(xls.Descriptor(), StreamPath(stream)) : EBADF)
    return {StreamPath(stream), gone};

  // A full worksheet takes no further sample: the recording ends with its
  // last row.
  const int rows = std::clamp(kLastWorksheetRow - nextRow + 1, 0, count);
  // The block's cells are built in memory and reach the file in one write,
  // ended by the end-of-file record; a failed write leaves whole rows only,
  // and the end-of-file record after them.
  auto* const cells = reinterpret_cast<uint8_t*>(lines_.data());
  uint8_t* out = cells;
  for (int i = 0; i < rows; ++i) {
    const auto index = static_cast<size_t>(i);
    const int32_t row = nextRow + i;
    out = PutNumberCell(out, 0, 1, 0, row, 1, static_cast<double>(buffer.RecSmpCnt[index]));
    for (int ch = 0; ch < shared::kChannelCount; ++ch)
      out = PutNumberCell(out, 0, 1, 0, row, ch + 2, buffer.Rec[index][static_cast<size_t>(ch)]);
  }
  size_t kept = 0;
  const int16_t result = xls.AppendRows(cells, kWorksheetRowBytes, static_cast<size_t>(rows), kept);
  nextRow += static_cast<int32_t>(kept);
  samples += static_cast<int64_t>(kept);
  if (nextRow > kLastWorksheetRow) lastRowReached_ = true;
  if (result != excel_error::kOk) return {StreamPath(stream), xls.LastErrno() != 0 ? xls.LastErrno() : EIO};
  return {};
}

QByteArray BlockWriter::ComtradeConfig(int stream) const {
  const StreamFiles& files = files_[static_cast<size_t>(stream)];
  const Range& range = files.range;
  // The slot's ID: with the second ID shown, slot 0 (the "1_" files) holds it.
  const QByteArray station =
      ConfigField(QByteArray::fromStdString(state_.streams[static_cast<size_t>(stream)].FilterContentString));
  // Only the shown stream is decoded in the Setup units; the other is always
  // in A and kV.
  const bool scaled = stream == shared::kShownStream;
  QByteArray cfg;
  cfg += station + ',' + ConfigField(recordingDevice_.toLatin1()) + ",1999\r\n";
  cfg += "8,8A,0D\r\n";
  for (int ch = 0; ch < shared::kChannelCount; ++ch) {
    const auto n = static_cast<size_t>(ch);
    const char* unit = ch < 4 ? (scaled ? CurrentUnit(scaling_.CurrentFactor) : "A")
                              : (scaled ? VoltageUnit(scaling_.VoltageFactor) : "kV");
    // Stream 1's values are written with three decimals; the range is given
    // the same way so that it holds every written value.
    const double low = range.known ? range.min[n] : 0.0;
    const double high = range.known ? range.max[n] : 0.0;
    const QByteArray min = scaled ? ThreeDecimals(low) : General(low);
    const QByteArray max = scaled ? ThreeDecimals(high) : General(high);
    cfg += QByteArray::number(ch + 1) + ',' + station + ':' + ConfigField(settings_.DataName[n].toLatin1()) +
           ",Ar," + kChannelNames[ch] + ',' + unit + ",1,0,0," + min + ',' + max + ",1,1,P\r\n";
  }
  cfg += General(shared::FrequencyValue(settings_.Frequency)) + "\r\n";
  // The last sample's number is the count: samples are numbered from 1.
  // With samples lost the rate is not steady: no rate is given, so that a
  // reader places each sample by its stamp and shows the gaps.
  const QByteArray count = QByteArray::number(static_cast<qlonglong>(files.samples));
  if (files.losses.Lost() > 0)
    cfg += "0\r\n0," + count + "\r\n";
  else
    cfg += "1\r\n" + General(shared::SamplesPerSecond(settings_.Frequency)) + ',' + count + "\r\n";
  const auto start = shared::RecordStampBefore(recordFileName_, QStringLiteral(".dat"));
  const QByteArray time =
      start ? shared::ComtradeTime(*start).toLatin1() : QByteArray("01/01/1970,00:00:00.000000");
  cfg += time + "\r\n";
  cfg += time + "\r\n";
  cfg += "ASCII\r\n";
  cfg += QByteArray(kTimeMultiplier) + "\r\n";
  return cfg;
}

FileFault BlockWriter::WriteComtrade(int stream, int count) {
  StreamFiles& files = files_[static_cast<size_t>(stream)];
  Range& range = files.range;
  int64_t& samples = files.samples;
  const auto& rows = buffers_[static_cast<size_t>(stream)].Rec;
  // The shown stream's data lines have three decimals, the other stream's
  // the general form.
  const bool threeDecimals = stream == shared::kShownStream;

  const double perSecond = shared::SamplesPerSecond(settings_.Frequency);
  const RecordBuffer& buffer = buffers_[static_cast<size_t>(stream)];
  // Each sample is stamped where it was taken: after an outage the stamps
  // jump by its length, so that a reader shows the hole. The count itself
  // follows only the lines that reach the file.
  SampleLossTracker places = files.losses;
  char* p = lines_.data();
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    const int64_t n = samples + static_cast<int64_t>(i);  // 0-based
    const int64_t place = places.Add(buffer.RecSmpCnt[i], buffer.RecTimeUs[i]);
    p = AppendInteger(p, n + 1);
    *p++ = ',';
    p = AppendInteger(p, std::llround(static_cast<double>(place) * kStampsPerSecond / perSecond));
    for (const double value : rows[i]) {
      *p++ = ',';
      p = threeDecimals ? AppendThreeDecimals(p, value) : AppendGeneralNumber(p, value);
    }
    *p++ = '\r';
    *p++ = '\n';
  }
  const AppendResult result =
      files.data.AppendWholeLines(lines_.data(), static_cast<size_t>(p - lines_.data()));
  // The range covers the samples that reached the file.
  for (size_t i = 0; i < result.lines; ++i) {
    const auto& row = rows[i];
    if (!range.known) {
      range.min = row;
      range.max = row;
      range.known = true;
    }
    for (size_t ch = 0; ch < row.size(); ++ch) {
      range.min[ch] = std::min(range.min[ch], row[ch]);
      range.max[ch] = std::max(range.max[ch], row[ch]);
    }
  }
  samples += static_cast<int64_t>(result.lines);
  if (result.status != WriteStatus::Ok) return {files.data.Path(), result.error};
  // Whatever ends the program from now on, the pair read together holds
  // every sample written so far.
  return UpdateComtradeConfig(stream);
}

FileFault BlockWriter::UpdateComtradeConfig(int stream) {
  if (!shared::RecordStampBefore(recordFileName_, QStringLiteral(".dat"))) return {};
  // Written into the room set aside when the file was made: this needs no
  // more of the disk.
  RecordFile& config = files_[static_cast<size_t>(stream)].config;
  if (const int error = config.WriteInPlace(ComtradeConfig(stream))) return {config.Path(), error};
  return {};
}

FileFault BlockWriter::FinishComtradeConfig() {
  if (format_ != RecordFormat::Comtrade) return {};
  FileFault first;
  for (int stream = 0; stream < streams_; ++stream) {
    if (const FileFault fault = UpdateComtradeConfig(stream); fault && !first) first = fault;
  }
  return first;
}

FileFault BlockWriter::CloseWorksheets() {
  FileFault first;
  for (int stream = 0; stream < shared::kStreamCount; ++stream) {
    ExcelFile& xls = Worksheet(stream);
    if (!xls.IsOpen()) continue;
    if (xls.CloseFile() != excel_error::kOk && !first)
      first = {StreamPath(stream), xls.LastErrno() != 0 ? xls.LastErrno() : EIO};
  }
  return first;
}

void BlockWriter::RemoveFiles(int stream) {
  StreamFiles& files = files_[static_cast<size_t>(stream)];
  files.data.Remove();
  files.config.Remove();
  files.log.Remove();
  if (format_ == RecordFormat::Excel) {
    Worksheet(stream).CloseFile();
    RemoveFile(StreamPath(stream));
  }
}

FileFault BlockWriter::CloseFiles() {
  FileFault first;
  for (StreamFiles& files : files_) {
    for (RecordFile* file : {&files.data, &files.config}) {
      const QString path = file->Path();
      if (const int error = file->Close(); error != 0 && !first) first = {path, error};
    }
  }
  return first;
}

}  // namespace kelvora::recorder
