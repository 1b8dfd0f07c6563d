// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writer of a BIFF2 worksheet file (the binary format of Excel 2.x): one
// object writes one file, one record per call, in the order of the calls.
// Operations report failures as error numbers instead of throwing, so that a
// recording never stops because one cell could not be written.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <variant>

namespace kelvora::recorder {

// Error numbers returned by ExcelFile. 0 is success; the others keep the
// numbering of the classic runtime the file format comes from.
namespace excel_error {
constexpr int16_t kOk = 0;
constexpr int16_t kOverflow = 6;        // a value does not fit its field
constexpr int16_t kTypeMismatch = 13;   // a text that is not a number
constexpr int16_t kBadFileNumber = 52;  // no file open
constexpr int16_t kDiskFull = 61;       // no room left for the file
constexpr int16_t kDeviceIo = 57;       // any other write failure
constexpr int16_t kFileExists = 58;     // a new file was asked for, and there is one
constexpr int16_t kFileAccess = 75;     // no permission / read-only
constexpr int16_t kPathNotFound = 76;   // the folder does not exist
}  // namespace excel_error

// Cell kinds of WriteValue's ValueType.
constexpr int32_t kIntegerCell = 0;
constexpr int32_t kNumberCell = 1;
constexpr int32_t kTextCell = 2;

// Margin record codes of SetMargin.
constexpr int32_t kLeftMargin = 0x26;
constexpr int32_t kRightMargin = 0x27;
constexpr int32_t kTopMargin = 0x28;
constexpr int32_t kBottomMargin = 0x29;

// Format flags of SetFont, added together.
constexpr int32_t kFontBold = 1;
constexpr int32_t kFontItalic = 2;
constexpr int32_t kFontUnderline = 4;

// A cell value: a number or a text; each is converted to the cell kind asked for.
using CellValue = std::variant<double, QString>;

// Bytes of a number cell's record.
constexpr size_t kNumberCellBytes = 19;

// Puts at `out` the record that WriteValue(kNumberCell, ...) writes for a
// number, so that a caller can build many records and write them at once
// (AppendRows). Returns the end of the record, or nullptr (nothing put) when
// the row or column is outside 1..65536.
uint8_t* PutNumberCell(uint8_t* out, int32_t CellFontUsed, int32_t Alignment, int32_t HiddenLocked,
                       int32_t lrow, int32_t lcol, double Value);

class ExcelFile {
 public:
  ExcelFile() = default;
  // Closes a file still open, so that it always ends with the end-of-file record.
  ~ExcelFile();
  ExcelFile(const ExcelFile&) = delete;
  ExcelFile& operator=(const ExcelFile&) = delete;

  // Replaces any file of that name with a new worksheet holding only the
  // beginning-of-file record. A file this writer still has open is closed first.
  int16_t CreateFile(const QString& FileName);
  // The same, but never over a file that exists (kFileExists then): the
  // file is the caller's alone.
  int16_t CreateNewFile(const QString& FileName);
  // Writes the end-of-file record and closes the file.
  int16_t CloseFile();

  // Writes the end-of-file record without closing, so that the file as it
  // stands is a complete worksheet; the next record takes its place.
  int16_t MarkEnd();
  // Ends the file at `size` (a record boundary, at most ContentEnd()): the
  // end-of-file record is written there and whatever followed is cut off.
  // Needs no room the file does not already have, so it also succeeds on a
  // full disk.
  int16_t EndAt(int64_t size);
  // Where the next record goes: the end of the file, or the place of the
  // end-of-file record that MarkEnd wrote. -1 without an open file.
  int64_t ContentEnd() const;
  // Writes `rowCount` rows of `rowBytes` bytes each (whole records, as
  // PutNumberCell makes them) where the next record goes, followed by the
  // end-of-file record, in one write: the file as the rows written one record
  // at a time and MarkEnd would leave it. When the write fails part way, the
  // file keeps the rows that reached it whole, fewer by one if the
  // end-of-file record would not fit after them in bytes the file holds,
  // and ends with that record; `rowsKept` says how many rows stayed.
  int16_t AppendRows(const uint8_t* rows, size_t rowBytes, size_t rowCount, size_t& rowsKept);
  // The system's error number of the last failed operation (0 after success).
  int LastErrno() const { return lastErrno_; }

  // One cell at the 1-based row and column. ValueType: kIntegerCell,
  // kNumberCell or kTextCell; any other writes nothing and returns 0. An
  // integer cell takes values -32768 to 32767, rounded half to even; a negative
  // one is stored as a number cell, since readers take integer cells as
  // unsigned. The three
  // attributes are written as bytes as they are (CellFontUsed 0x40 = font 1,
  // Alignment 1 = left).
  int16_t WriteValue(int32_t ValueType, int32_t CellFontUsed, int32_t Alignment, int32_t HiddenLocked,
                     int32_t lrow, int32_t lcol, const CellValue& Value);
  // Margin is the record code (kLeftMargin ... kBottomMargin), MarginValue in inches.
  int16_t SetMargin(int32_t Margin, double MarginValue);
  // Columns 1-based; width in characters.
  int16_t SetColumnWidth(uint8_t FirstColumn, uint8_t LastColumn, int16_t WidthValue);
  // Height in points; FontFormat from the kFont... flags. Fonts are numbered 0,
  // 1, ... in the order they are written.
  int16_t SetFont(const QString& FontName, int16_t FontHeight, int32_t FontFormat);
  int16_t SetHeader(const QString& HeaderText);
  int16_t SetFooter(const QString& FooterText);
  // File protection record holding the password's 16-bit verifier (never the
  // password itself).
  int16_t SetFilePassword(const QString& PasswordText);
  // Write-only settings; their failures are ignored.
  void PrintGridLines(bool newvalue);
  void ProtectSpreadsheet(bool newvalue);

  bool IsOpen() const { return FileNumber >= 0; }
  // The open file's descriptor (-1 when none).
  int Descriptor() const { return FileNumber; }

 private:
  // Appends one whole record; on a failure in the middle the file is cut
  // back to where the record began, so that it stays a sequence of records.
  int16_t WriteRecord(const uint8_t* bytes, size_t length);
  int16_t WriteTextRecord(uint16_t code, const QString& text, size_t maxLength);

  int16_t Open(const QString& FileName, int flags);
  int16_t Fail(int error);

  // The open file's descriptor; -1 while no file is open.
  int FileNumber = -1;
  // Offset of the end-of-file record MarkEnd wrote; -1 when none stands
  // at the end.
  int64_t endMark_ = -1;
  int lastErrno_ = 0;
};

}  // namespace kelvora::recorder
