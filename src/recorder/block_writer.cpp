// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/block_writer.h"

#include <QByteArray>
#include <algorithm>
#include <utility>

#include "recorder/record_files.h"
#include "recorder/record_number.h"
#include "shared/date_text.h"

namespace kelvora::recorder {

namespace {

// Two integers, eight numbers, their separators and the line end.
constexpr size_t kLineRoom = 2 * 24 + shared::kChannelCount * (kMaxRecordNumberText + 1) + 4;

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

// Units of the values stream 1 carries: the Setup units its decoder scaled to.
const char* CurrentUnit(float factor) { return factor == 1000.0f ? "mA" : "A"; }
const char* VoltageUnit(float factor) {
  if (factor == 1000.0f) return "V";
  if (factor == 1000000.0f) return "mV";
  return "kV";
}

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

BlockWriter::BlockWriter(RecordBuffers& buffers, shared::AcquisitionState& state,
                         const shared::IniSettings& settings, const shared::MeasurementScaling& scaling,
                         const QString& RecordFileName, RecordingControls& controls, shared::Dialogs& dialogs,
                         QString recordingDevice)
    : buffers_(buffers),
      state_(state),
      settings_(settings),
      scaling_(scaling),
      recordFileName_(RecordFileName),
      controls_(controls),
      dialogs_(dialogs),
      recordingDevice_(std::move(recordingDevice)),
      // Made once here, so that not even the first block allocates in the
      // frame handler.
      lines_(kRecordBlockSize * kLineRoom) {}

void BlockWriter::BeginRecording() {
  TxtBlocks = 0;
  TxtBlocks2 = 0;
  XlsCreated1 = false;
  XlsCreated2 = false;
  ExcelRow1 = 2;
  ExcelRow2 = 2;
  Comtrade = {};
  diskFullShown_ = false;
}

QString BlockWriter::StreamFile(int stream) const {
  return StreamFileName(stream, state_.StreamCount, recordFileName_);
}

void BlockWriter::WriteRecordBlock(int16_t Stream) {
  if (Stream == kResetTextBlocks) {
    TxtBlocks = 0;
    TxtBlocks2 = 0;
    return;
  }
  bool written = true;
  if (Stream == kWriteStream1 || Stream == kWriteStream2) {
    const QString& format = settings_.FileFormat;
    if (format == kFormatTxt)
      written = WriteText(Stream);
    else if (format == kFormatExcel)
      written = WriteWorksheet(Stream);
    else if (format == kFormatComtrade)
      written = WriteComtrade(Stream);
  }
  if (written) controls_.ShowRunStopButton();
}

bool BlockWriter::WriteText(int stream) {
  const auto& rows = stream == 0 ? buffers_.Rec1 : buffers_.Rec2;
  int32_t& blocks = stream == 0 ? TxtBlocks : TxtBlocks2;
  const int64_t first = static_cast<int64_t>(kRecordBlockSize) * blocks;

  char* p = lines_.data();
  for (size_t i = 0; i < kRecordBlockSize; ++i) {
    p = AppendInteger(p, first + static_cast<int64_t>(i));
    *p++ = ';';
    p = AppendInteger(p, stream == 0 ? buffers_.RecSmpCnt1[i] : buffers_.RecSmpCnt2[i]);
    for (const double value : rows[i]) {
      *p++ = ';';
      p = AppendGeneralNumber(p, value);
    }
    *p++ = '\r';
    *p++ = '\n';
  }
  const AppendResult result = AppendWholeLines(DataFilePath(settings_.DataPath, StreamFile(stream)),
                                               lines_.data(), static_cast<size_t>(p - lines_.data()));
  if (result.status == WriteStatus::Ok) {
    ++blocks;
    return true;
  }
  if (result.status == WriteStatus::DiskFull) HandleDiskFull();
  return false;
}

bool BlockWriter::WriteWorksheet(int stream) {
  ExcelFile& xls = stream == 0 ? XlsFile1 : XlsFile2;
  bool& created = stream == 0 ? XlsCreated1 : XlsCreated2;
  int32_t& nextRow = stream == 0 ? ExcelRow1 : ExcelRow2;
  const auto& rows = stream == 0 ? buffers_.Rec1 : buffers_.Rec2;

  // A full disk ends the recording; the rest of the cells' failures only
  // leave those cells out.
  bool full = false;
  auto note = [&full](int16_t result) { full = full || result == excel_error::kDiskFull; };
  auto stopFull = [&]() {
    xls.CloseFile();
    HandleDiskFull();
    return false;
  };

  if (!created) {
    created = true;
    note(xls.CreateFile(DataFilePath(settings_.DataPath, StreamFile(stream))));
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
    nextRow = 2;
    if (full) return stopFull();
  }

  for (int i = 0; i < kRecordBlockSize; ++i) {
    const int32_t row = nextRow + i;
    if (row > kLastWorksheetRow) {
      if (stream == 0)
        EndExcelRecording();
      else
        EndExcelRecording2();
      break;
    }
    const int64_t rowStart = xls.Size();
    const auto index = static_cast<size_t>(i);
    note(xls.WriteValue(
        kNumberCell, 0, 1, 0, row, 1,
        static_cast<double>(stream == 0 ? buffers_.RecSmpCnt1[index] : buffers_.RecSmpCnt2[index])));
    for (int ch = 0; ch < shared::kChannelCount; ++ch)
      note(xls.WriteValue(kNumberCell, 0, 1, 0, row, ch + 2, rows[index][static_cast<size_t>(ch)]));
    if (full) {
      // Take back the row's cells that did fit: no row is left half written.
      if (rowStart >= 0) xls.CutBack(rowStart);
      return stopFull();
    }
  }
  nextRow += kRecordBlockSize;
  return true;
}

QByteArray BlockWriter::ComtradeHead(int stream) const {
  const ComtradeStream& c = Comtrade[static_cast<size_t>(stream)];
  // The slot's ID: with the second ID shown, slot 0 (the "1_" files) holds it.
  const QByteArray station = QByteArray::fromStdString(state_.streams[static_cast<size_t>(stream)].FilterContentString);
  const bool scaled = stream == 0;  // stream 2 is always in A and kV
  QByteArray head;
  head += station + ',' + recordingDevice_.toLatin1() + ",1999\r\n";
  head += "8,8A,0D\r\n";
  for (int ch = 0; ch < shared::kChannelCount; ++ch) {
    const auto n = static_cast<size_t>(ch);
    const char* unit = ch < 4 ? (scaled ? CurrentUnit(scaling_.CurrentFactor) : "A")
                              : (scaled ? VoltageUnit(scaling_.VoltageFactor) : "kV");
    // Stream 1's values are written with three decimals; the range is given
    // the same way so that it holds every written value.
    const QByteArray min = scaled ? ThreeDecimals(c.Min[n]) : General(c.Min[n]);
    const QByteArray max = scaled ? ThreeDecimals(c.Max[n]) : General(c.Max[n]);
    head += QByteArray::number(ch + 1) + ',' + station + ':' + settings_.DataName[n].toLatin1() + ",Ar," +
            kChannelNames[ch] + ',' + unit + ",1,0,0," + min + ',' + max + ",1,1,P\r\n";
  }
  head += General(FrequencyValue(settings_.Frequency)) + "\r\n";
  head += "1\r\n";
  return head;
}

bool BlockWriter::WriteComtrade(int stream) {
  ComtradeStream& c = Comtrade[static_cast<size_t>(stream)];
  const auto& rows = stream == 0 ? buffers_.Rec1 : buffers_.Rec2;
  const bool threeDecimals = stream == 0;

  if (!c.HeadWritten) {
    c.Min = rows[0];
    c.Max = rows[0];
  }
  for (const auto& row : rows) {
    for (size_t ch = 0; ch < row.size(); ++ch) {
      c.Min[ch] = std::min(c.Min[ch], row[ch]);
      c.Max[ch] = std::max(c.Max[ch], row[ch]);
    }
  }

  if (!c.HeadWritten) {
    const WriteStatus status =
        ReplaceFile(DataFilePath(settings_.DataPath, ConfigFileName(StreamFile(stream))), ComtradeHead(stream));
    if (status == WriteStatus::DiskFull) HandleDiskFull();
    if (status != WriteStatus::Ok) return false;
    c.HeadWritten = true;
  }

  const double samplesPerSecond = SamplesPerSecond(settings_.Frequency);
  char* p = lines_.data();
  for (size_t i = 0; i < kRecordBlockSize; ++i) {
    const int64_t n = c.Samples + static_cast<int64_t>(i);
    p = AppendInteger(p, n);
    *p++ = ',';
    // At 50 Hz every stamp is an exact multiple of 0.25.
    p = AppendGeneralNumber(p, static_cast<double>(n) * 1000.0 / samplesPerSecond);
    for (const double value : rows[i]) {
      *p++ = ',';
      p = threeDecimals ? AppendThreeDecimals(p, value) : AppendGeneralNumber(p, value);
    }
    *p++ = '\r';
    *p++ = '\n';
  }
  const AppendResult result = AppendWholeLines(DataFilePath(settings_.DataPath, StreamFile(stream)),
                                               lines_.data(), static_cast<size_t>(p - lines_.data()));
  c.Samples += static_cast<int64_t>(result.lines);
  if (result.status == WriteStatus::Ok) return true;
  if (result.status == WriteStatus::DiskFull) HandleDiskFull();
  return false;
}

bool BlockWriter::FinishComtradeConfig() {
  const auto start = shared::RecordStampBefore(recordFileName_, QStringLiteral(".dat"));
  if (!start) return false;
  const QByteArray time = shared::ComtradeTime(*start).toLatin1();
  bool ok = true;
  const int streams = state_.StreamCount == 2 ? 2 : 1;
  for (int stream = 0; stream < streams; ++stream) {
    const ComtradeStream& c = Comtrade[static_cast<size_t>(stream)];
    QByteArray tail;
    tail += General(SamplesPerSecond(settings_.Frequency)) + ',' + QByteArray::number(c.Samples) + "\r\n";
    tail += time + "\r\n";
    tail += time + "\r\n";
    tail += "ASCII\r\n";
    tail += "1000\r\n";
    const QString path = DataFilePath(settings_.DataPath, ConfigFileName(StreamFile(stream)));
    if (c.HeadWritten) {
      // The head is written again with the range of all values now known.
      ok = ReplaceFile(path, ComtradeHead(stream) + tail) == WriteStatus::Ok && ok;
    } else {
      ok = AppendWholeLines(path, tail.constData(), static_cast<size_t>(tail.size())).status ==
               WriteStatus::Ok &&
           ok;
    }
  }
  return ok;
}

void BlockWriter::EndExcelRecording() { EndAtLastRow(XlsFile1); }

void BlockWriter::EndExcelRecording2() { EndAtLastRow(XlsFile2); }

void BlockWriter::EndAtLastRow(ExcelFile& full) {
  // Switching the button off runs the STOP steps, which close both
  // worksheets; closing again here only returns an error code.
  controls_.SwitchRunStopOff();
  controls_.StopCapture();
  state_.modes.LookingForRecording = false;
  if (settings_.FileFormat == kFormatExcel) full.CloseFile();
}

void BlockWriter::CloseWorksheets() {
  XlsFile1.CloseFile();
  XlsFile2.CloseFile();
}

void BlockWriter::HandleDiskFull() {
  controls_.StopCapture();
  state_.modes.LookingForRecording = false;
  controls_.DisableWatchdog();
  if (!diskFullShown_) {
    diskFullShown_ = true;
    dialogs_.ShowMessage(DiskFullTitle(), DiskFullText(), shared::MessageIcon::Information);
  }
  controls_.SwitchRunStopOff();
  controls_.EnableRunStopButton();
}

}  // namespace kelvora::recorder
