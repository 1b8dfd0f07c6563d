// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/worksheet_writer.h"

#include <cerrno>

namespace kelvora::recorder {

namespace {

// A worksheet row: the smpCnt cell and one cell per channel.
constexpr size_t kWorksheetRowBytes = (1 + shared::kChannelCount) * kNumberCellBytes;

}  // namespace

FileFault WorksheetWriter::Fault() const { return {Path(), xls_.LastErrno() != 0 ? xls_.LastErrno() : EIO}; }

FileFault WorksheetWriter::Claim() {
  const QString path = Path();
  if (xls_.CreateNewFile(path) != excel_error::kOk) {
    const int error = xls_.LastErrno();
    // Only a file this recording made is taken away again.
    if (xls_.IsOpen()) {
      xls_.CloseFile();
      RemoveFile(path);
    }
    return {path, error != 0 ? error : EIO};
  }
  // The header's cells carry no values that could be refused: every
  // failure is the file's.
  bool ok = true;
  auto note = [&ok](int16_t result) { ok = ok && result == excel_error::kOk; };
  xls_.PrintGridLines(false);
  for (const int32_t margin : {kTopMargin, kLeftMargin, kRightMargin, kBottomMargin})
    note(xls_.SetMargin(margin, 1.5));
  note(xls_.SetFont(QStringLiteral("Arial"), 10, 0));
  note(xls_.SetFont(QStringLiteral("Arial"), 10, kFontBold));
  note(xls_.SetFont(QStringLiteral("Arial"), 10, kFontBold | kFontUnderline));
  note(xls_.SetFont(QStringLiteral("Courier"), 12, kFontItalic));
  note(xls_.SetColumnWidth(1, 5, 18));
  note(xls_.WriteValue(kTextCell, 0x40, 1, 0, 1, 1, QStringLiteral("Ramp")));
  for (int ch = 0; ch < shared::kChannelCount; ++ch)
    note(xls_.WriteValue(kTextCell, 0x40, 1, 0, 1, ch + 2,
                         context_.settings.DataName[static_cast<size_t>(ch)]));
  note(xls_.MarkEnd());
  if (!ok) {
    const int error = xls_.LastErrno() != 0 ? xls_.LastErrno() : EIO;
    xls_.CloseFile();
    RemoveFile(path);
    return {path, error};
  }
  return {};
}

FileFault WorksheetWriter::Write(const RecordRows& rows, std::span<char> scratch, size_t& kept) {
  kept = 0;
  // A worksheet whose file has gone (its folder deleted) would take every
  // row into the void and still be called stored.
  const QString path = Path();
  if (const int gone = xls_.IsOpen() ? NotAtItsPlace(xls_.Descriptor(), path) : EBADF) return {path, gone};

  // The block's cells are built in memory and reach the file in one write,
  // ended by the end-of-file record; a failed write leaves whole rows only,
  // and the end-of-file record after them.
  const RecordBuffer& buffer = rows.buffer;
  const int32_t first = static_cast<int32_t>(rows.before) + 2;
  auto* const cells = reinterpret_cast<uint8_t*>(scratch.data());
  uint8_t* out = cells;
  for (size_t i = 0; i < rows.count; ++i) {
    const int32_t row = first + static_cast<int32_t>(i);
    out = PutNumberCell(out, 0, 1, 0, row, 1, static_cast<double>(buffer.RecSmpCnt[i]));
    for (int ch = 0; ch < shared::kChannelCount; ++ch)
      out = PutNumberCell(out, 0, 1, 0, row, ch + 2, buffer.Rec[i][static_cast<size_t>(ch)]);
  }
  if (xls_.AppendRows(cells, kWorksheetRowBytes, rows.count, kept) != excel_error::kOk) return Fault();
  return {};
}

FileFault WorksheetWriter::Complete(int64_t, const SampleLossTracker&) {
  if (!xls_.IsOpen()) return {};
  if (xls_.CloseFile() != excel_error::kOk) return Fault();
  return {};
}

void WorksheetWriter::Remove() {
  xls_.CloseFile();
  RemoveFile(Path());
}

}  // namespace kelvora::recorder
