// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/excel_file.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>
#include <cstring>
#include <functional>

#include "recorder_test_support.h"

namespace kelvora::recorder {
namespace {

using testing::FromHex;
using testing::ReadAll;

// Bytes as space-separated hex text, so a failed comparison shows which bytes differ.
std::string Hex(const QByteArray& bytes) { return bytes.toHex(' ').toStdString(); }

class ExcelFileTest : public ::testing::Test {
 protected:
  // Every file goes into the test's own temporary folder, with "sheet.xls" as the default name.
  QString Path(const char* name = "sheet.xls") const { return dir_.filePath(QString::fromLatin1(name)); }
  QTemporaryDir dir_;
};

// The bytes of a file that holds `body` between the beginning- and end-of-file records.
QByteArray Framed(const QByteArray& body) {
  // The beginning-of-file record is 8 bytes and the end-of-file record 4; the tests below count
  // offsets from these sizes, for example 8 + 4 for the first record's body.
  return FromHex("090004000200 0A00") + body + FromHex("0A000000");
}

// Grid lines off, one font and one text cell: every byte of the file is compared, so any change in
// record layout or order fails here.
TEST_F(ExcelFileTest, SmallestWorksheetIsExactlyTheKnownBytes) {
  ExcelFile xls;
  ASSERT_EQ(xls.CreateFile(Path()), 0);
  xls.PrintGridLines(false);
  EXPECT_EQ(xls.SetFont(QStringLiteral("Arial"), 10, 0), 0);
  EXPECT_EQ(xls.WriteValue(kTextCell, 0, 0, 0, 1, 1, QStringLiteral("Ramp")), 0);
  EXPECT_EQ(xls.CloseFile(), 0);
  EXPECT_EQ(Hex(ReadAll(Path())), Hex(FromHex("09 00 04 00 02 00 0A 00"
                                              "2B 00 02 00 00 00"
                                              "31 00 0A 00 C8 00 00 00 05 41 72 69 61 6C"
                                              "04 00 0C 00 00 00 00 00 00 00 00 04 52 61 6D 70"
                                              "0A 00 00 00")));
}

// One record per operation, written between the file's first and last record.
struct RecordCase {
  // `name` also becomes the test's name through the generator at the end of the instantiation, so
  // it has to be unique and usable as an identifier.
  const char* name;
  // Runs one operation on an open writer and returns its result code, which has to be 0.
  std::function<int16_t(ExcelFile&)> write;
  // Hex of the records expected between the first and last record; an empty string means the
  // operation writes nothing.
  const char* bytes;
};

// Takes Path and the temporary folder from ExcelFileTest and the case from the parameter.
class ExcelRecords : public ExcelFileTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(ExcelRecords, WritesTheRecordBytes) {
  ExcelFile xls;
  ASSERT_EQ(xls.CreateFile(Path()), 0);
  EXPECT_EQ(GetParam().write(xls), 0);
  ASSERT_EQ(xls.CloseFile(), 0);
  EXPECT_EQ(Hex(ReadAll(Path())), Hex(Framed(FromHex(GetParam().bytes))));
}

// Each case names the operation it checks; the integer cases show that rows count from 1, so row
// 32768 is stored as index 32767 and row 65536 as 65535.
INSTANTIATE_TEST_SUITE_P(
    EveryOperation, ExcelRecords,
    ::testing::Values(
        // 1.5 = 0x3FF8000000000000, little-endian.
        RecordCase{"NumberCellRow2Column3",
                   [](ExcelFile& x) { return x.WriteValue(kNumberCell, 0, 1, 0, 2, 3, 1.5); },
                   "0300 0F00 0100 0200 00 00 01 000000000000F83F"},
        RecordCase{"IntegerCellRoundsTiesToEven",
                   [](ExcelFile& x) { return x.WriteValue(kIntegerCell, 0x40, 1, 2, 1, 1, 2.5); },
                   "0200 0900 0000 0000 02 40 01 0200"},
        // Readers take the integer record as unsigned: a negative value goes
        // into a number record so that it reads back as itself.
        RecordCase{"NegativeIntegerCellBecomesANumberCell",
                   [](ExcelFile& x) { return x.WriteValue(kIntegerCell, 0, 0, 0, 1, 1, -2.4); },
                   "0300 0F00 0000 0000 00 00 00 00000000000000C0"},
        RecordCase{"Row32768IsIndex32767",
                   [](ExcelFile& x) { return x.WriteValue(kIntegerCell, 0, 0, 0, 32768, 1, 7.0); },
                   "0200 0900 FF7F 0000 00 00 00 0700"},
        RecordCase{"Row65536IsIndex65535",
                   [](ExcelFile& x) { return x.WriteValue(kIntegerCell, 0, 0, 0, 65536, 9, 7.0); },
                   "0200 0900 FFFF 0800 00 00 00 0700"},
        RecordCase{"NumberCellFromText",
                   [](ExcelFile& x) { return x.WriteValue(kNumberCell, 0, 0, 0, 1, 1, QStringLiteral("2")); },
                   "0300 0F00 0000 0000 00 00 00 0000000000000040"},
        RecordCase{"TextCellFromNumber",
                   [](ExcelFile& x) { return x.WriteValue(kTextCell, 0, 0, 0, 1, 1, 12.0); },
                   "0400 0A00 0000 0000 00 00 00 02 3132"},
        RecordCase{"OtherCellTypeWritesNothing",
                   [](ExcelFile& x) { return x.WriteValue(3, 0, 0, 0, 1, 1, 1.0); }, ""},
        RecordCase{"ColumnWidth", [](ExcelFile& x) { return x.SetColumnWidth(1, 5, 18); },
                   "24 00 04 00 00 04 00 12"},
        RecordCase{"TopMargin", [](ExcelFile& x) { return x.SetMargin(kTopMargin, 1.5); },
                   "2800 0800 000000000000F83F"},
        RecordCase{
            "BoldItalicFont",
            [](ExcelFile& x) { return x.SetFont(QStringLiteral("Courier"), 12, kFontBold | kFontItalic); },
            "3100 0C00 F000 03 00 07 436F7572696572"},
        RecordCase{"Header", [](ExcelFile& x) { return x.SetHeader(QStringLiteral("Kopf")); },
                   "1400 0500 04 4B6F7066"},
        RecordCase{"Footer", [](ExcelFile& x) { return x.SetFooter(QString()); }, "1500 0100 00"},
        RecordCase{"GridLinesPrinted",
                   [](ExcelFile& x) {
                     // PrintGridLines returns nothing, so the lambda returns 0 to fit the result
                     // code the case expects.
                     x.PrintGridLines(true);
                     return int16_t{0};
                   },
                   "2B00 0200 0100"},
        RecordCase{"SheetProtected",
                   [](ExcelFile& x) {
                     x.ProtectSpreadsheet(true);
                     return int16_t{0};
                   },
                   "1200 0200 0100"},
        // The verifier of "abc" as spreadsheet programs compute it.
        RecordCase{"PasswordIsStoredAsVerifierOnly",
                   [](ExcelFile& x) { return x.SetFilePassword(QStringLiteral("abc")); }, "2F00 0200 1ACC"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExcelFileTest, TextCellsUpTo255CharactersFitAndLongerAreRefused) {
  ExcelFile xls;
  ASSERT_EQ(xls.CreateFile(Path()), 0);
  // 256 characters are refused with kOverflow and leave nothing in the file; 255 is the longest
  // text a cell takes.
  EXPECT_EQ(xls.WriteValue(kTextCell, 0, 0, 0, 1, 1, QString(256, QLatin1Char('x'))), excel_error::kOverflow);
  EXPECT_EQ(xls.WriteValue(kTextCell, 0, 0, 0, 1, 1, QString(255, QLatin1Char('y'))), 0);
  ASSERT_EQ(xls.CloseFile(), 0);
  const QByteArray bytes = ReadAll(Path());
  // 8 for the beginning of file, 4 for the record header, 263 for the body (8 bytes before the
  // text plus 255 characters) and 4 for the end of file.
  ASSERT_EQ(bytes.size(), 8 + 4 + 263 + 4);          // nothing from the refused cell
  EXPECT_EQ(bytes.mid(8, 4), FromHex("0400 0701"));  // body length 263
  // The body's byte 7 holds the text length, 255, and the text starts at byte 8.
  EXPECT_EQ(static_cast<uint8_t>(bytes.at(8 + 4 + 7)), 255);
  EXPECT_EQ(bytes.mid(8 + 12, 255), QByteArray(255, 'y'));
}

// The calls run in the order they stand in the initializer, all before any check. Since the closed
// file holds only its first and last record, none of the refused calls wrote anything.
TEST_F(ExcelFileTest, OverflowsAndBadValuesWriteNothing) {
  ExcelFile xls;
  ASSERT_EQ(xls.CreateFile(Path()), 0);
  const QString longText(256, QLatin1Char('n'));
  struct {
    const char* what;
    int16_t result;
    int16_t expected;
  } cases[] = {
      {"integer above 32767", xls.WriteValue(kIntegerCell, 0, 0, 0, 1, 1, 32767.6), excel_error::kOverflow},
      {"integer below -32768", xls.WriteValue(kIntegerCell, 0, 0, 0, 1, 1, -32769.0), excel_error::kOverflow},
      {"integer from a non-number", xls.WriteValue(kIntegerCell, 0, 0, 0, 1, 1, QStringLiteral("abc")),
       excel_error::kTypeMismatch},
      {"number from a non-number", xls.WriteValue(kNumberCell, 0, 0, 0, 1, 1, QStringLiteral("1x")),
       excel_error::kTypeMismatch},
      {"row 0", xls.WriteValue(kNumberCell, 0, 0, 0, 0, 1, 1.0), excel_error::kOverflow},
      {"row 65537", xls.WriteValue(kNumberCell, 0, 0, 0, 65537, 1, 1.0), excel_error::kOverflow},
      {"column 0 of a text cell", xls.WriteValue(kTextCell, 0, 0, 0, 1, 0, QStringLiteral("t")),
       excel_error::kOverflow},
      {"first column 0", xls.SetColumnWidth(0, 5, 10), excel_error::kOverflow},
      {"last column 0", xls.SetColumnWidth(1, 0, 10), excel_error::kOverflow},
      {"width 128", xls.SetColumnWidth(1, 1, 128), excel_error::kOverflow},
      {"width -129", xls.SetColumnWidth(1, 1, -129), excel_error::kOverflow},
      {"font height 1639", xls.SetFont(QStringLiteral("Arial"), 1639, 0), excel_error::kOverflow},
      {"font format 256", xls.SetFont(QStringLiteral("Arial"), 10, 256), excel_error::kOverflow},
      {"font format -1", xls.SetFont(QStringLiteral("Arial"), 10, -1), excel_error::kOverflow},
      {"font name of 256", xls.SetFont(longText, 10, 0), excel_error::kOverflow},
      {"header of 256", xls.SetHeader(longText), excel_error::kOverflow},
      {"footer of 256", xls.SetFooter(longText), excel_error::kOverflow},
      {"margin code 32768", xls.SetMargin(32768, 1.0), excel_error::kOverflow},
  };
  // Only the result codes are checked here; the file comparison below shows that nothing was
  // written.
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  ASSERT_EQ(xls.CloseFile(), 0);
  EXPECT_EQ(ReadAll(Path()), Framed({}));
}

TEST_F(ExcelFileTest, LimitsThatStillFit) {
  ExcelFile xls;
  ASSERT_EQ(xls.CreateFile(Path()), 0);
  // 32767.4 rounds to 32767 and fits an integer record; -32768 fits too, but since it is negative
  // it goes into a number record.
  EXPECT_EQ(xls.WriteValue(kIntegerCell, 0, 0, 0, 1, 1, 32767.4), 0);
  EXPECT_EQ(xls.WriteValue(kIntegerCell, 0, 0, 0, 1, 1, -32768.0), 0);  // as a number
  EXPECT_EQ(xls.SetColumnWidth(255, 255, 127), 0);
  EXPECT_EQ(xls.SetColumnWidth(1, 1, -128), 0);
  // Height 1638 and format 255 are the largest values SetFont takes, one below the refused 1639
  // and 256.
  EXPECT_EQ(xls.SetFont(QStringLiteral("Arial"), 1638, 255), 0);
  ASSERT_EQ(xls.CloseFile(), 0);
  EXPECT_EQ(Hex(ReadAll(Path())), Hex(Framed(FromHex("0200 0900 0000 0000 000000 FF7F"
                                                     "0300 0F00 0000 0000 000000 000000000000E0C0"
                                                     "2400 0400 FE FE 007F"
                                                     "2400 0400 00 00 0080"
                                                     "3100 0A00 F87F FF 00 05 417269616C"))));
}

TEST_F(ExcelFileTest, WithoutAFileEveryOperationFails) {
  // A writer with no file: every call that writes returns kBadFileNumber, and the two switches,
  // which return nothing, do nothing.
  ExcelFile xls;
  EXPECT_EQ(xls.CloseFile(), excel_error::kBadFileNumber);
  EXPECT_EQ(xls.WriteValue(kNumberCell, 0, 0, 0, 1, 1, 1.0), excel_error::kBadFileNumber);
  EXPECT_EQ(xls.WriteValue(kTextCell, 0, 0, 0, 1, 1, QStringLiteral("a")), excel_error::kBadFileNumber);
  EXPECT_EQ(xls.SetMargin(kLeftMargin, 1.0), excel_error::kBadFileNumber);
  EXPECT_EQ(xls.SetColumnWidth(1, 1, 1), excel_error::kBadFileNumber);
  EXPECT_EQ(xls.SetFont(QStringLiteral("Arial"), 10, 0), excel_error::kBadFileNumber);
  EXPECT_EQ(xls.SetHeader(QStringLiteral("h")), excel_error::kBadFileNumber);
  EXPECT_EQ(xls.SetFooter(QStringLiteral("f")), excel_error::kBadFileNumber);
  EXPECT_EQ(xls.SetFilePassword(QStringLiteral("p")), excel_error::kBadFileNumber);
  xls.PrintGridLines(true);  // ignored, must not crash
  xls.ProtectSpreadsheet(true);

  // Closing twice: the second close has no file.
  ASSERT_EQ(xls.CreateFile(Path()), 0);
  // After the first close, the writer has no file again, so a second close fails the same way and
  // leaves the finished file as it was.
  EXPECT_EQ(xls.CloseFile(), 0);
  EXPECT_EQ(xls.CloseFile(), excel_error::kBadFileNumber);
  EXPECT_EQ(ReadAll(Path()), Framed({}));
}

TEST_F(ExcelFileTest, CreateFileInAMissingFolderReportsIt) {
  ExcelFile xls;
  // A folder that does not exist gives kPathNotFound, and the writer stays without a file.
  EXPECT_EQ(xls.CreateFile(dir_.filePath(QStringLiteral("no/such/folder/x.xls"))),
            excel_error::kPathNotFound);
  EXPECT_FALSE(xls.IsOpen());
}

TEST_F(ExcelFileTest, DestroyingAnOpenWriterEndsTheFileOnce) {
  {
    // Closed before it goes out of scope: destroying the writer adds no second end-of-file record.
    ExcelFile xls;
    ASSERT_EQ(xls.CreateFile(Path()), 0);
    ASSERT_EQ(xls.CloseFile(), 0);
  }
  EXPECT_EQ(ReadAll(Path()), Framed({}));
  {
    // Left open: destroying the writer writes the end-of-file record, so the cell's file is
    // complete.
    ExcelFile xls;
    ASSERT_EQ(xls.CreateFile(Path()), 0);
    ASSERT_EQ(xls.WriteValue(kIntegerCell, 0, 0, 0, 1, 1, 1.0), 0);
  }
  EXPECT_EQ(ReadAll(Path()), Framed(FromHex("0200 0900 0000 0000 000000 0100")));
}

TEST_F(ExcelFileTest, CreateFileReplacesAnExistingFile) {
  {
    QFile old(Path());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(1000, 'z'));
  }
  ExcelFile xls;
  // The 1000 bytes already there are dropped: the file holds only its first and last record.
  ASSERT_EQ(xls.CreateFile(Path()), 0);
  ASSERT_EQ(xls.CloseFile(), 0);
  EXPECT_EQ(ReadAll(Path()), Framed({}));

  // The same writer makes a second file; a writer re-created while still open
  // first ends its old file properly.
  ASSERT_EQ(xls.CreateFile(Path("a.xls")), 0);
  // Creating b.xls while a.xls is open first ends a.xls properly, so both come out as whole
  // worksheets.
  ASSERT_EQ(xls.CreateFile(Path("b.xls")), 0);
  ASSERT_EQ(xls.CloseFile(), 0);
  EXPECT_EQ(ReadAll(Path("a.xls")), Framed({}));
  EXPECT_EQ(ReadAll(Path("b.xls")), Framed({}));
}

// A recording's worksheet is its own: never opened over a file that exists.
TEST_F(ExcelFileTest, CreateNewFileNeverOpensAnExistingFile) {
  {
    QFile old(Path());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(10, 'z'));
  }
  ExcelFile xls;
  // An existing file is refused with kFileExists, left byte for byte as it was, and the writer
  // stays without a file.
  EXPECT_EQ(xls.CreateNewFile(Path()), excel_error::kFileExists);
  EXPECT_FALSE(xls.IsOpen());
  EXPECT_EQ(ReadAll(Path()), QByteArray(10, 'z'));
  ASSERT_EQ(xls.CreateNewFile(Path("new.xls")), 0);
  ASSERT_EQ(xls.CloseFile(), 0);
  EXPECT_EQ(ReadAll(Path("new.xls")), Framed({}));
}

// A marked end makes the file a whole worksheet while it stays open; the
// next record takes the end's place, and EndAt takes back what follows a
// record boundary.
TEST_F(ExcelFileTest, AMarkedEndKeepsTheOpenFileWhole) {
  const QByteArray one = FromHex("0300 0F00 0000 0000 000000 000000000000F03F");
  const QByteArray two = FromHex("0300 0F00 0100 0000 000000 0000000000000040");
  ExcelFile xls;
  ASSERT_EQ(xls.CreateFile(Path()), 0);
  ASSERT_EQ(xls.WriteValue(kNumberCell, 0, 0, 0, 1, 1, 1.0), 0);
  // MarkEnd writes the end-of-file record while the file stays open, and ContentEnd is where that
  // record starts: 8 plus the one cell record.
  ASSERT_EQ(xls.MarkEnd(), 0);
  EXPECT_EQ(ReadAll(Path()), Framed(one));
  EXPECT_EQ(xls.ContentEnd(), 8 + one.size());
  // The next record goes where the marked end stood, so until the next mark the file has no
  // end-of-file record.
  ASSERT_EQ(xls.WriteValue(kNumberCell, 0, 0, 0, 2, 1, 2.0), 0);
  EXPECT_EQ(ReadAll(Path()), FromHex("090004000200 0A00") + one + two);
  // EndAt cuts the file back to the given record boundary and writes the end again after it.
  ASSERT_EQ(xls.EndAt(8 + one.size()), 0);
  EXPECT_EQ(ReadAll(Path()), Framed(one));
  // Closing after a marked end adds no second end-of-file record.
  ASSERT_EQ(xls.CloseFile(), 0);
  EXPECT_EQ(ReadAll(Path()), Framed(one));
}

// On a full disk the record that overwrote a marked end is taken back and
// the end stands again: the file stays a whole worksheet.
TEST_F(ExcelFileTest, AFullDiskAfterAMarkedEndLeavesTheEnd) {
  const QByteArray one = FromHex("0300 0F00 0000 0000 000000 000000000000F03F");
  ExcelFile xls;
  ASSERT_EQ(xls.CreateFile(Path()), 0);
  ASSERT_EQ(xls.WriteValue(kNumberCell, 0, 0, 0, 1, 1, 1.0), 0);
  ASSERT_EQ(xls.MarkEnd(), 0);
  {
    // The limit allows 10 bytes past the content end, too few for the 19-byte record, so the write
    // fails.
    testing::FileSizeLimit limit(static_cast<rlim_t>(8 + one.size() + 10));
    EXPECT_EQ(xls.WriteValue(kNumberCell, 0, 0, 0, 2, 1, 2.0), excel_error::kDiskFull);
    // LastErrno keeps the system error of the failed write.
    EXPECT_NE(xls.LastErrno(), 0);
  }
  // The partly written record is gone and the marked end stands again, so the file is still whole
  // before the close.
  EXPECT_EQ(ReadAll(Path()), Framed(one));
  ASSERT_EQ(xls.CloseFile(), 0);
  EXPECT_EQ(ReadAll(Path()), Framed(one));
}

TEST_F(ExcelFileTest, TextCellsFollowTheUserLocaleForNumbers) {
  // Under German locale, 0.5 is written into the text cell as "0,5", and the text "0,25" is read
  // as the number 0.25.
  testing::ScopedLocale german(QLocale(QLocale::German));
  ExcelFile xls;
  ASSERT_EQ(xls.CreateFile(Path()), 0);
  EXPECT_EQ(xls.WriteValue(kTextCell, 0, 0, 0, 1, 1, 0.5), 0);
  EXPECT_EQ(xls.WriteValue(kNumberCell, 0, 0, 0, 1, 2, QStringLiteral("0,25")), 0);
  ASSERT_EQ(xls.CloseFile(), 0);
  EXPECT_EQ(Hex(ReadAll(Path())), Hex(Framed(FromHex("0400 0B00 0000 0000 000000 03 302C35"
                                                     "0300 0F00 0000 0100 000000 000000000000D03F"))));
}

TEST_F(ExcelFileTest, AFullDiskNeverLeavesHalfARecord) {
  ExcelFile xls;
  ASSERT_EQ(xls.CreateFile(Path()), 0);
  {
    // Room for the beginning of file and one number cell plus 10 bytes.
    testing::FileSizeLimit limit(8 + 19 + 10);
    EXPECT_EQ(xls.WriteValue(kNumberCell, 0, 0, 0, 1, 1, 1.0), 0);
    EXPECT_EQ(xls.WriteValue(kNumberCell, 0, 0, 0, 2, 1, 2.0), excel_error::kDiskFull);
    // Only whole records stay on disk: the file is 8 + 19 bytes, with no part of the refused
    // record.
    EXPECT_EQ(ReadAll(Path()).size(), 8 + 19);
  }
  // With room again the file goes on with whole records.
  EXPECT_EQ(xls.WriteValue(kNumberCell, 0, 0, 0, 2, 1, 2.0), 0);
  ASSERT_EQ(xls.CloseFile(), 0);
  EXPECT_EQ(ReadAll(Path()).size(), 8 + 19 + 19 + 4);
}

TEST_F(ExcelFileTest, SheetJsReadsWhatTheWriterWrites) {
  // The check needs an external sheet reader and is skipped, with the reason, where none is
  // available.
  if (const auto missing = testing::SheetReaderMissing()) GTEST_SKIP() << missing->toStdString();
  ExcelFile xls;
  ASSERT_EQ(xls.CreateFile(Path()), 0);
  xls.PrintGridLines(false);
  for (int32_t code : {kTopMargin, kLeftMargin, kRightMargin, kBottomMargin}) xls.SetMargin(code, 1.5);
  xls.SetFont(QStringLiteral("Arial"), 10, 0);
  xls.SetFont(QStringLiteral("Arial"), 10, kFontBold);
  xls.SetColumnWidth(1, 5, 18);
  xls.WriteValue(kTextCell, 0x40, 1, 0, 1, 1, QStringLiteral("Ramp"));
  xls.WriteValue(kTextCell, 0x40, 1, 0, 1, 2, QStringLiteral("Current Sensor A"));
  // The negative integer goes into a number record and still reads back as -123.
  xls.WriteValue(kIntegerCell, 0, 1, 0, 2, 1, -123.0);
  xls.WriteValue(kNumberCell, 0, 1, 0, 2, 2, 0.1);
  xls.WriteValue(kNumberCell, 0, 1, 0, 3, 2, -1.25e-7);
  ASSERT_EQ(xls.CloseFile(), 0);

  const QJsonArray rows = testing::ReadSheetRows(Path());
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("Ramp"));
  EXPECT_EQ(rows[0].toArray()[1].toString(), QStringLiteral("Current Sensor A"));
  EXPECT_EQ(rows[1].toArray()[0].toDouble(), -123.0);
  EXPECT_EQ(rows[1].toArray()[1].toDouble(), 0.1);
  // Row 3 has no cell in column 1, so the reader gives null there.
  EXPECT_TRUE(rows[2].toArray()[0].isNull());
  EXPECT_EQ(rows[2].toArray()[1].toDouble(), -1.25e-7);
}

}  // namespace
}  // namespace kelvora::recorder
