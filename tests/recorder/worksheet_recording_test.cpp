// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "recorder/block_writer.h"
#include "recorder/excel_file.h"
#include "recorder/worksheet_writer.h"
#include "recorder_test_support.h"

namespace kelvora::recorder {
namespace {

using testing::FromHex;
using testing::ReadAll;
using testing::Recording;

class WorksheetRecording : public ::testing::Test {
 protected:
  QTemporaryDir dir_;
};

// Header records of every recorded worksheet, up to the "Ramp" cell.
QByteArray HeaderStart() {
  return FromHex(
      "0900 0400 0200 0A00"  // beginning of file
      "2B00 0200 0000"       // grid lines not printed
      "2800 0800 000000000000F83F"
      "2600 0800 000000000000F83F"  // top, left 1.5"
      "2700 0800 000000000000F83F"
      "2900 0800 000000000000F83F"                  // right, bottom
      "3100 0A00 C800 00 00 05 417269616C"          // font 0 Arial
      "3100 0A00 C800 01 00 05 417269616C"          // font 1 bold
      "3100 0A00 C800 05 00 05 417269616C"          // font 2 bold underlined
      "3100 0C00 F000 02 00 07 436F7572696572"      // font 3 Courier italic
      "2400 0400 00 04 0012"                        // columns 1-5, 18 wide
      "0400 0C00 0000 0000 00 40 01 04 52616D70");  // "Ramp", bold, left
}

TEST_F(WorksheetRecording, HeaderAndNumbersReadBackInSheetJs) {
  if (const auto missing = testing::SheetReaderMissing()) GTEST_SKIP() << missing->toStdString();
  Recording rec(dir_.path(), 2, 50.0f, QStringLiteral("EXCEL"), false);
  rec.settings.DataName[7] = QStringLiteral("Neutral voltage");
  ASSERT_EQ(rec.Start(testing::RecordingStart()), QString());
  for (int block = 0; block < 2; ++block)
    for (int s = 0; s < 2; ++s) rec.Feed(s, kRecordBlockSize);
  // Already after a block a worksheet ends with its end-of-file record.
  EXPECT_TRUE(ReadAll(rec.FilePath(0)).endsWith(FromHex("0A000000")));
  EXPECT_EQ(testing::ReadSheetRows(rec.FilePath(0)).size(), 1 + 2 * kRecordBlockSize);
  rec.Feed(0, 321);
  rec.End();

  EXPECT_EQ(rec.writer.StreamFile(0), QStringLiteral("1_SV record 21.06.2012 10-11-12.xls"));
  EXPECT_EQ(rec.writer.StreamFile(1), QStringLiteral("2_SV record 21.06.2012 10-11-12.xls"));
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    const QByteArray bytes = ReadAll(rec.FilePath(s));
    EXPECT_TRUE(bytes.startsWith(HeaderStart()));
    EXPECT_TRUE(bytes.endsWith(FromHex("0A000000")));

    const QJsonArray rows = testing::ReadSheetRows(rec.FilePath(s));
    ASSERT_EQ(rows.size(), 1 + 2 * kRecordBlockSize + (s == 0 ? 321 : 0));
    const QJsonArray header = rows[0].toArray();
    ASSERT_EQ(header.size(), 9);
    EXPECT_EQ(header[0].toString(), QStringLiteral("Ramp"));
    for (int ch = 0; ch < 8; ++ch)
      EXPECT_EQ(header[ch + 1].toString(), rec.settings.DataName[static_cast<size_t>(ch)]);
    for (int n = 0; n < rows.size() - 1; ++n) {
      const QJsonArray row = rows[n + 1].toArray();
      ASSERT_EQ(row.size(), 9);
      shared::SampleRow expected{};
      int32_t smpCnt = 0;
      rec.Recorded(s, static_cast<uint64_t>(n), expected, smpCnt);
      ASSERT_EQ(row[0].toDouble(), smpCnt) << n;
      for (int ch = 0; ch < 8; ++ch)
        ASSERT_EQ(row[ch + 1].toDouble(), expected[static_cast<size_t>(ch)]) << n;
    }
  }
}

// The worksheet a recording of `rows` samples of a stream makes when every
// cell is its own record written through ExcelFile, block after block with
// the end-of-file record after each: the reference the block writer's
// one-write blocks must match byte for byte. `headerEnd` is where the first
// row begins.
QByteArray CellByCellWorksheet(const Recording& rec, int stream, int64_t rows, const QString& path,
                               int64_t* headerEnd = nullptr) {
  ExcelFile xls;
  EXPECT_EQ(xls.CreateNewFile(path), 0);
  xls.PrintGridLines(false);
  for (const int32_t margin : {kTopMargin, kLeftMargin, kRightMargin, kBottomMargin})
    EXPECT_EQ(xls.SetMargin(margin, 1.5), 0);
  EXPECT_EQ(xls.SetFont(QStringLiteral("Arial"), 10, 0), 0);
  EXPECT_EQ(xls.SetFont(QStringLiteral("Arial"), 10, kFontBold), 0);
  EXPECT_EQ(xls.SetFont(QStringLiteral("Arial"), 10, kFontBold | kFontUnderline), 0);
  EXPECT_EQ(xls.SetFont(QStringLiteral("Courier"), 12, kFontItalic), 0);
  EXPECT_EQ(xls.SetColumnWidth(1, 5, 18), 0);
  EXPECT_EQ(xls.WriteValue(kTextCell, 0x40, 1, 0, 1, 1, QStringLiteral("Ramp")), 0);
  for (int ch = 0; ch < 8; ++ch)
    EXPECT_EQ(
        xls.WriteValue(kTextCell, 0x40, 1, 0, 1, ch + 2, rec.settings.DataName[static_cast<size_t>(ch)]), 0);
  EXPECT_EQ(xls.MarkEnd(), 0);
  if (headerEnd) *headerEnd = xls.ContentEnd();
  for (int64_t n = 0; n < rows; ++n) {
    shared::SampleRow values{};
    int32_t smpCnt = 0;
    rec.Recorded(stream, static_cast<uint64_t>(n), values, smpCnt);
    const auto row = static_cast<int32_t>(n + 2);
    EXPECT_EQ(xls.WriteValue(kNumberCell, 0, 1, 0, row, 1, static_cast<double>(smpCnt)), 0);
    for (int ch = 0; ch < 8; ++ch)
      EXPECT_EQ(xls.WriteValue(kNumberCell, 0, 1, 0, row, ch + 2, values[static_cast<size_t>(ch)]), 0);
    if ((n + 1) % kRecordBlockSize == 0) {
      EXPECT_EQ(xls.MarkEnd(), 0);
    }
  }
  EXPECT_EQ(xls.CloseFile(), 0);
  return ReadAll(path);
}

// Each block is built in memory and written at once; the file is the one
// the cells written one at a time make: blocks, a block in progress at the
// end, and the block that reaches the last row.
TEST_F(WorksheetRecording, BlocksWrittenAtOnceAreTheCellByCellFile) {
  const struct {
    int16_t streams;
    uint64_t fed;      // samples fed to each stream
    int64_t expected;  // rows in each worksheet
  } cases[] = {{2, 2 * kRecordBlockSize + 321, 2 * kRecordBlockSize + 321},
               {1, 10 * kRecordBlockSize, kLastWorksheetRow - 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fed);
    QTemporaryDir dir;
    Recording rec(dir.path(), c.streams, 60.0f, QStringLiteral("EXCEL"));
    rec.scaling.CurrentFactor = 1000.0f;
    ASSERT_EQ(rec.refusal, QString());
    for (int s = 0; s < c.streams; ++s) rec.Feed(s, c.fed);
    // The last row ends the recording by itself.
    if (rec.session.Active()) rec.End();
    for (int s = 0; s < c.streams; ++s) {
      SCOPED_TRACE(s);
      EXPECT_EQ(rec.ending.samples[static_cast<size_t>(s)], c.expected);
      const QByteArray reference =
          CellByCellWorksheet(rec, s, c.expected, dir.path() + QStringLiteral("/reference.xls"));
      QFile::remove(dir.path() + QStringLiteral("/reference.xls"));
      const QByteArray written = ReadAll(rec.FilePath(s));
      ASSERT_EQ(written.size(), reference.size());
      EXPECT_TRUE(written == reference);
    }
  }
}

// A write that fails in the middle of a block leaves whole rows only and
// the end-of-file record after them, in the room the file had: where the
// failure leaves less than that record's four bytes after the last whole
// row, that row goes too.
TEST_F(WorksheetRecording, AFailedBlockKeepsWholeRowsAndTheEnd) {
  constexpr int64_t kRow = 9 * 19;
  const struct {
    int64_t into;  // bytes of the second block that fit
    int64_t rows;  // of the second block that stay
  } cases[] = {{0, 0}, {kRow + 3, 0}, {kRow + 4, 1}, {57 * kRow + 100, 57}, {kRecordBlockSize * kRow, 3999}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.into);
    QTemporaryDir dir;
    Recording rec(dir.path(), 1, 50.0f, QStringLiteral("EXCEL"));
    ASSERT_EQ(rec.refusal, QString());
    int64_t headerEnd = 0;
    const QByteArray reference = CellByCellWorksheet(
        rec, 0, 2 * kRecordBlockSize, dir.path() + QStringLiteral("/reference.xls"), &headerEnd);
    rec.Feed(0, kRecordBlockSize);
    const int64_t firstBlockEnd = headerEnd + kRecordBlockSize * kRow;
    {
      // The first block's end-of-file record is there to be overwritten.
      testing::FileSizeLimit limit(static_cast<rlim_t>(std::max(firstBlockEnd + 4, firstBlockEnd + c.into)));
      rec.Feed(0, kRecordBlockSize);
      ASSERT_EQ(rec.controls.faults.size(), 1u);
      EXPECT_TRUE(rec.controls.faults[0].DiskFull());
    }
    const int64_t rows = kRecordBlockSize + c.rows;
    EXPECT_EQ(rec.ending.samples[0], rows);
    EXPECT_TRUE(ReadAll(rec.FilePath(0)) == reference.left(headerEnd + rows * kRow) + FromHex("0A000000"));
  }
}

// The ninth block fills rows up to 32767 only; the recording stops there
// and that stream's worksheet is closed.
TEST_F(WorksheetRecording, StopsAtTheLastRow) {
  QString unread;  // why SheetJS could not read the worksheets back
  for (const int stream : {0, 1}) {
    SCOPED_TRACE(stream);
    QTemporaryDir dir;
    Recording rec(dir.path(), 2, 50.0f, QStringLiteral("EXCEL"));
    rec.Feed(stream, 8 * kRecordBlockSize);
    rec.controls.calls.clear();
    rec.Feed(stream, 2 * kRecordBlockSize);  // stops within the ninth block

    EXPECT_EQ(rec.controls.calls, (std::vector<std::string>{"end at last row"}));
    EXPECT_FALSE(rec.state.modes.RecordingMode);
    EXPECT_FALSE(rec.session.Active());
    EXPECT_FALSE(rec.writer.FilesOpen(stream));
    EXPECT_EQ(rec.writer.SamplesWritten(stream), kLastWorksheetRow - 1);
    EXPECT_EQ(rec.produced[stream], 9u * kRecordBlockSize);
    const QByteArray bytes = ReadAll(rec.FilePath(stream));
    EXPECT_TRUE(bytes.endsWith(FromHex("0A000000")));
    // The last cell is in row 32767 (index 32766), column 9.
    EXPECT_EQ(bytes.right(4 + 19).left(8), FromHex("0300 0F00 FE7F 0800"));
    // A STOP afterwards finds nothing to end.
    rec.End();
    EXPECT_TRUE(ReadAll(rec.FilePath(stream)) == bytes);

    if (const auto missing = testing::SheetReaderMissing()) {
      unread = *missing;
      continue;
    }
    const QJsonArray rows = testing::ReadSheetRows(rec.FilePath(stream));
    ASSERT_EQ(rows.size(), kLastWorksheetRow);
    EXPECT_EQ(rows.last().toArray()[0].toDouble(), (kLastWorksheetRow - 2) % 4000);
  }
  if (!unread.isEmpty()) GTEST_SKIP() << "worksheets not read back: " << unread.toStdString();
}

}  // namespace
}  // namespace kelvora::recorder
