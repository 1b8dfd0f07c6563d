// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/excel_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "shared/number_text.h"

namespace kelvora::recorder {

namespace {

constexpr uint16_t kBofRecord = 0x0009;
constexpr uint16_t kEofRecord = 0x000A;
constexpr uint16_t kIntegerRecord = 0x0002;
constexpr uint16_t kNumberRecord = 0x0003;
constexpr uint16_t kTextRecord = 0x0004;
constexpr uint16_t kColumnWidthRecord = 0x0024;
constexpr uint16_t kFontRecord = 0x0031;
constexpr uint16_t kHeaderRecord = 0x0014;
constexpr uint16_t kFooterRecord = 0x0015;
constexpr uint16_t kFilePasswordRecord = 0x002F;
constexpr uint16_t kPrintGridLinesRecord = 0x002B;
constexpr uint16_t kProtectRecord = 0x0012;

// BIFF2 beginning of file: version 2, document type 0x000A. The type is kept
// as the program has always written it; common readers accept it.
constexpr uint16_t kBiffVersion = 2;
constexpr uint16_t kDocumentType = 0x000A;

// Little-endian record image built on the stack.
class Record {
 public:
  Record(uint16_t code, uint16_t length) {
    Put16(code);
    Put16(length);
  }
  void Put8(uint8_t v) { bytes_[size_++] = v; }
  void Put16(uint16_t v) {
    Put8(static_cast<uint8_t>(v & 0xFF));
    Put8(static_cast<uint8_t>(v >> 8));
  }
  void PutDouble(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) Put8(static_cast<uint8_t>(bits >> (8 * i)));
  }
  void PutBytes(const QByteArray& text) {
    std::memcpy(bytes_.data() + size_, text.constData(), static_cast<size_t>(text.size()));
    size_ += static_cast<size_t>(text.size());
  }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return size_; }

 private:
  // Largest record: a text cell of 255 characters (4 + 8 + 255 bytes).
  std::array<uint8_t, 4 + 8 + 255> bytes_{};
  size_t size_ = 0;
};

int16_t ErrorFromErrno(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return excel_error::kDiskFull;
    case EBADF:
      return excel_error::kBadFileNumber;
    case ENOENT:
    case ENOTDIR:
      return excel_error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return excel_error::kFileAccess;
    default:
      return excel_error::kDeviceIo;
  }
}

// Texts are stored one byte per character in the 8-bit code page.
QByteArray EightBit(const QString& text) { return text.toLatin1(); }

// The 1-based interface index as the 0-based 16-bit index of the file;
// nothing when it is outside 1..65536.
bool ZeroBasedIndex(int32_t oneBased, uint16_t& index) {
  if (oneBased < 1 || oneBased > 65536) return false;
  index = static_cast<uint16_t>(oneBased - 1);
  return true;
}

// A cell value as a number, converted the way a user would type it.
bool ToNumber(const CellValue& value, double& number) {
  if (const double* d = std::get_if<double>(&value)) {
    number = *d;
    return true;
  }
  const auto read = shared::ReadLocaleNumber(std::get<QString>(value));
  if (!read) return false;
  number = *read;
  return true;
}

QString ToText(const CellValue& value) {
  if (const QString* s = std::get_if<QString>(&value)) return *s;
  return shared::GeneralNumber(std::get<double>(value));
}

void PutLittle16(uint8_t* out, uint16_t v) {
  out[0] = static_cast<uint8_t>(v & 0xFF);
  out[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

uint8_t* PutNumberCell(uint8_t* out, int32_t CellFontUsed, int32_t Alignment, int32_t HiddenLocked,
                       int32_t lrow, int32_t lcol, double Value) {
  uint16_t row = 0;
  uint16_t column = 0;
  if (!ZeroBasedIndex(lrow, row) || !ZeroBasedIndex(lcol, column)) return nullptr;
  PutLittle16(out, kNumberRecord);
  PutLittle16(out + 2, static_cast<uint16_t>(kNumberCellBytes - 4));
  PutLittle16(out + 4, row);
  PutLittle16(out + 6, column);
  out[8] = static_cast<uint8_t>(HiddenLocked);
  out[9] = static_cast<uint8_t>(CellFontUsed);
  out[10] = static_cast<uint8_t>(Alignment);
  uint64_t bits;
  std::memcpy(&bits, &Value, sizeof bits);
  for (int i = 0; i < 8; ++i) out[11 + i] = static_cast<uint8_t>(bits >> (8 * i));
  return out + kNumberCellBytes;
}

ExcelFile::~ExcelFile() {
  if (IsOpen()) CloseFile();
}

int16_t ExcelFile::Fail(int error) {
  lastErrno_ = error;
  return ErrorFromErrno(error);
}

int16_t ExcelFile::WriteRecord(const uint8_t* bytes, size_t length) {
  if (!IsOpen()) return excel_error::kBadFileNumber;
  const bool overEnd = endMark_ >= 0;
  // Seeking to the end also puts the file position there; only a record
  // over a marked end needs a second seek.
  const off_t start =
      ::lseek(FileNumber, overEnd ? static_cast<off_t>(endMark_) : 0, overEnd ? SEEK_SET : SEEK_END);
  if (start < 0) return Fail(errno);
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(FileNumber, bytes + done, length - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      // A half record would make everything after it unreadable: the file
      // goes back to how it ended before.
      if (done > 0) {
        if (overEnd)
          EndAt(start);
        else if (::ftruncate(FileNumber, start) == 0)
          ::lseek(FileNumber, start, SEEK_SET);
      }
      return Fail(error);
    }
    done += static_cast<size_t>(n);
  }
  endMark_ = -1;
  lastErrno_ = 0;
  return excel_error::kOk;
}

int16_t ExcelFile::AppendRows(const uint8_t* rows, size_t rowBytes, size_t rowCount, size_t& rowsKept) {
  rowsKept = 0;
  if (!IsOpen()) return excel_error::kBadFileNumber;
  const int64_t start = ContentEnd();
  if (start < 0) return Fail(errno);
  // Bytes the file holds from `start` on before this write: a marked end's record.
  const size_t held = endMark_ >= 0 ? 4 : 0;
  const Record eof(kEofRecord, 0);
  const size_t body = rowBytes * rowCount;
  const size_t total = body + eof.size();
  size_t done = 0;
  int error = 0;
  while (done < total) {
    iovec parts[2];
    int n = 0;
    if (done < body) parts[n++] = {const_cast<uint8_t*>(rows) + done, body - done};
    const size_t eofDone = done > body ? done - body : 0;
    parts[n++] = {const_cast<uint8_t*>(eof.data()) + eofDone, eof.size() - eofDone};
    const ssize_t written =
        ::pwritev(FileNumber, parts, n, static_cast<off_t>(start + static_cast<int64_t>(done)));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = written < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(written);
  }
  if (done == total) {
    endMark_ = start + static_cast<int64_t>(body);
    lastErrno_ = 0;
    rowsKept = rowCount;
    return excel_error::kOk;
  }
  // The end-of-file record goes where it needs no room the file does not
  // already hold: a disk that just ran full has none to give.
  const size_t room = std::max(done, held);
  size_t kept = rowBytes > 0 ? std::min(rowCount, done / rowBytes) : 0;
  while (kept > 0 && kept * rowBytes + eof.size() > room) --kept;
  if (kept * rowBytes + eof.size() <= room) {
    EndAt(start + static_cast<int64_t>(kept * rowBytes));
  } else {
    // No end stood here before and none fits now: the file goes back to
    // how it ended. The write's failure is the one reported.
    [[maybe_unused]] const int cut = ::ftruncate(FileNumber, static_cast<off_t>(start));
  }
  rowsKept = kept;
  return Fail(error);
}

int64_t ExcelFile::ContentEnd() const {
  if (!IsOpen()) return -1;
  if (endMark_ >= 0) return endMark_;
  return static_cast<int64_t>(::lseek(FileNumber, 0, SEEK_END));
}

int16_t ExcelFile::MarkEnd() {
  const int64_t at = ContentEnd();
  const Record eof(kEofRecord, 0);
  const int16_t result = WriteRecord(eof.data(), eof.size());
  if (result == excel_error::kOk) endMark_ = at;
  return result;
}

int16_t ExcelFile::EndAt(int64_t size) {
  if (!IsOpen()) return excel_error::kBadFileNumber;
  if (size < 0) return excel_error::kOverflow;
  // The record is written over bytes the file holds, and only then is the
  // rest cut off: the end-of-file record never needs new room.
  const Record eof(kEofRecord, 0);
  if (::pwrite(FileNumber, eof.data(), eof.size(), static_cast<off_t>(size)) !=
      static_cast<ssize_t>(eof.size()))
    return Fail(errno);
  if (::ftruncate(FileNumber, static_cast<off_t>(size) + static_cast<off_t>(eof.size())) != 0)
    return Fail(errno);
  endMark_ = size;
  lastErrno_ = 0;
  return excel_error::kOk;
}

int16_t ExcelFile::Open(const QString& FileName, int flags) {
  if (IsOpen()) CloseFile();
  const QByteArray path = QFile::encodeName(FileName);
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
  if (fd < 0) return errno == EEXIST ? (lastErrno_ = EEXIST, excel_error::kFileExists) : Fail(errno);
  FileNumber = fd;
  endMark_ = -1;
  Record bof(kBofRecord, 4);
  bof.Put16(kBiffVersion);
  bof.Put16(kDocumentType);
  return WriteRecord(bof.data(), bof.size());
}

int16_t ExcelFile::CreateFile(const QString& FileName) {
  if (IsOpen()) CloseFile();
  if (::unlink(QFile::encodeName(FileName).constData()) != 0 && errno != ENOENT) return Fail(errno);
  return Open(FileName, O_TRUNC);
}

int16_t ExcelFile::CreateNewFile(const QString& FileName) { return Open(FileName, O_EXCL); }

int16_t ExcelFile::CloseFile() {
  if (!IsOpen()) return excel_error::kBadFileNumber;
  int16_t result = excel_error::kOk;
  // An end-of-file record that MarkEnd left at the end already ends the file.
  if (endMark_ < 0) {
    const Record eof(kEofRecord, 0);
    result = WriteRecord(eof.data(), eof.size());
  }
  if (::close(FileNumber) != 0 && result == excel_error::kOk) result = Fail(errno);
  FileNumber = -1;
  endMark_ = -1;
  return result;
}

int16_t ExcelFile::WriteValue(int32_t ValueType, int32_t CellFontUsed, int32_t Alignment,
                              int32_t HiddenLocked, int32_t lrow, int32_t lcol, const CellValue& Value) {
  uint16_t row = 0;
  uint16_t column = 0;
  if (!ZeroBasedIndex(lrow, row) || !ZeroBasedIndex(lcol, column)) return excel_error::kOverflow;

  auto head = [&](Record& r) {
    r.Put16(row);
    r.Put16(column);
    r.Put8(static_cast<uint8_t>(HiddenLocked));
    r.Put8(static_cast<uint8_t>(CellFontUsed));
    r.Put8(static_cast<uint8_t>(Alignment));
  };
  // The number record is the one the recorder's blocks are made of.
  auto numberCell = [&](double number) {
    uint8_t cell[kNumberCellBytes];
    PutNumberCell(cell, CellFontUsed, Alignment, HiddenLocked, lrow, lcol, number);
    return WriteRecord(cell, sizeof cell);
  };

  switch (ValueType) {
    case kIntegerCell: {
      double number = 0;
      if (!ToNumber(Value, number)) return excel_error::kTypeMismatch;
      const double rounded = shared::RoundHalfEven(number);
      if (!(rounded >= std::numeric_limits<int16_t>::min() && rounded <= std::numeric_limits<int16_t>::max()))
        return excel_error::kOverflow;
      if (rounded < 0) {
        // The integer record holds an unsigned value for every reader; a
        // negative one would read back as 65536 more.
        return numberCell(rounded);
      }
      Record r(kIntegerRecord, 9);
      head(r);
      r.Put16(static_cast<uint16_t>(rounded));
      return WriteRecord(r.data(), r.size());
    }
    case kNumberCell: {
      double number = 0;
      if (!ToNumber(Value, number)) return excel_error::kTypeMismatch;
      return numberCell(number);
    }
    case kTextCell: {
      const QByteArray text = EightBit(ToText(Value));
      if (text.size() > 255) return excel_error::kOverflow;
      Record r(kTextRecord, static_cast<uint16_t>(8 + text.size()));
      head(r);
      r.Put8(static_cast<uint8_t>(text.size()));
      r.PutBytes(text);
      return WriteRecord(r.data(), r.size());
    }
    default:
      return excel_error::kOk;
  }
}

int16_t ExcelFile::SetMargin(int32_t Margin, double MarginValue) {
  if (Margin < std::numeric_limits<int16_t>::min() || Margin > std::numeric_limits<int16_t>::max())
    return excel_error::kOverflow;
  Record r(static_cast<uint16_t>(static_cast<int16_t>(Margin)), 8);
  r.PutDouble(MarginValue);
  return WriteRecord(r.data(), r.size());
}

int16_t ExcelFile::SetColumnWidth(uint8_t FirstColumn, uint8_t LastColumn, int16_t WidthValue) {
  if (FirstColumn == 0 || LastColumn == 0) return excel_error::kOverflow;
  const int32_t width = static_cast<int32_t>(WidthValue) * 256;
  if (width < std::numeric_limits<int16_t>::min() || width > std::numeric_limits<int16_t>::max())
    return excel_error::kOverflow;
  Record r(kColumnWidthRecord, 4);
  r.Put8(static_cast<uint8_t>(FirstColumn - 1));
  r.Put8(static_cast<uint8_t>(LastColumn - 1));
  r.Put16(static_cast<uint16_t>(static_cast<int16_t>(width)));
  return WriteRecord(r.data(), r.size());
}

int16_t ExcelFile::SetFont(const QString& FontName, int16_t FontHeight, int32_t FontFormat) {
  const int32_t height = static_cast<int32_t>(FontHeight) * 20;
  if (height < std::numeric_limits<int16_t>::min() || height > std::numeric_limits<int16_t>::max())
    return excel_error::kOverflow;
  if (FontFormat < 0 || FontFormat > 255) return excel_error::kOverflow;
  const QByteArray name = EightBit(FontName);
  if (name.size() > 255) return excel_error::kOverflow;
  Record r(kFontRecord, static_cast<uint16_t>(5 + name.size()));
  r.Put16(static_cast<uint16_t>(static_cast<int16_t>(height)));
  r.Put8(static_cast<uint8_t>(FontFormat));
  r.Put8(0);
  r.Put8(static_cast<uint8_t>(name.size()));
  r.PutBytes(name);
  return WriteRecord(r.data(), r.size());
}

int16_t ExcelFile::WriteTextRecord(uint16_t code, const QString& text, size_t maxLength) {
  const QByteArray bytes = EightBit(text);
  if (static_cast<size_t>(bytes.size()) > maxLength) return excel_error::kOverflow;
  Record r(code, static_cast<uint16_t>(1 + bytes.size()));
  r.Put8(static_cast<uint8_t>(bytes.size()));
  r.PutBytes(bytes);
  return WriteRecord(r.data(), r.size());
}

int16_t ExcelFile::SetHeader(const QString& HeaderText) {
  return WriteTextRecord(kHeaderRecord, HeaderText, 255);
}

int16_t ExcelFile::SetFooter(const QString& FooterText) {
  return WriteTextRecord(kFooterRecord, FooterText, 255);
}

int16_t ExcelFile::SetFilePassword(const QString& PasswordText) {
  // A password is never stored in clear: the record carries the 16-bit
  // verifier that spreadsheet programs compute from it.
  const QByteArray bytes = EightBit(PasswordText);
  if (bytes.size() > 255) return excel_error::kOverflow;
  uint16_t verifier = 0;
  for (auto it = bytes.crbegin(); it != bytes.crend(); ++it) {
    verifier = static_cast<uint16_t>((((verifier >> 14) & 0x01) | ((verifier << 1) & 0x7FFF)) ^
                                     static_cast<uint8_t>(*it));
  }
  verifier = static_cast<uint16_t>((((verifier >> 14) & 0x01) | ((verifier << 1) & 0x7FFF)) ^
                                   static_cast<uint16_t>(bytes.size()));
  verifier ^= 0xCE4B;
  Record r(kFilePasswordRecord, 2);
  r.Put16(verifier);
  return WriteRecord(r.data(), r.size());
}

void ExcelFile::PrintGridLines(bool newvalue) {
  Record r(kPrintGridLinesRecord, 2);
  r.Put16(newvalue ? 1 : 0);
  WriteRecord(r.data(), r.size());
}

void ExcelFile::ProtectSpreadsheet(bool newvalue) {
  Record r(kProtectRecord, 2);
  r.Put16(newvalue ? 1 : 0);
  WriteRecord(r.data(), r.size());
}

}  // namespace kelvora::recorder
