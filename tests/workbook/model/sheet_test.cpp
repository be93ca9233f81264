// Sheet sections read from scripted BIFF8 worksheet streams: columns, rows, merged ranges, windows,
// page setup and kept records.
#include "workbook/model/sheet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/workbook/foundations/xls_error_of.h"
#include "tests/workbook/model/record_bytes.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {
namespace {

using test_bytes::Bytes;
using test_bytes::Put16;
using test_bytes::Words;

// Unlike a loader that closes the stream itself, this script ends only where the test writes
// record 0x000A, so a stream without an EOF can be tested too.
struct TSheetScript {
  Bytes Stream;
  void Record(int32_t id, const Bytes& data) {
    Put16(Stream, static_cast<uint32_t>(id));
    Put16(Stream, static_cast<uint32_t>(data.size()));
    Stream.insert(Stream.end(), data.begin(), data.end());
  }
};

// A 16-byte ROW: the height is the fourth word and the flags are at byte 12, where 0x20 hides the
// row.
Bytes Row(uint32_t row, uint32_t height, uint32_t flags) {
  Bytes d = Words({row, 0, 0, height, 0, 0});
  Put16(d, flags);
  Put16(d, 0x000F);
  return d;
}

// The options go to bytes 10 and 11, low byte first; paper size 9 and scale 100 come before them.
// The other bytes, including the header and footer margins, stay 0.
Bytes Setup(uint16_t options) {
  Bytes d(34, 0);
  d[0] = 9;
  d[2] = 100;
  d[10] = static_cast<uint8_t>(options & 0xFF);
  d[11] = static_cast<uint8_t>(options >> 8);
  return d;
}

TSheetScript AcceptanceSheet() {
  TSheetScript s;
  s.Record(0x0055, Words({10}));                               // DEFCOLWIDTH
  s.Record(0x007D, Words({3, 3, 5120, 15, 0x0003, 0}));        // COLINFO column 3, hidden
  s.Record(0x0208, Row(5, 600, 0x20 | 0x40));                  // ROW 5 hidden
  s.Record(0x00E5, Words({1, 1, 3, 1, 3}));                    // MERGEDCELLS B2:D4
  s.Record(0x023E, Words({0x06B6, 0, 0, 64, 0, 0, 0, 0, 0}));  // WINDOW2
  s.Record(0x00A0, Words({3, 2}));                             // SCL 3/2
  s.Record(0x00A1, Setup(0x0000));                             // SETUP: landscape, printer settings
  s.Record(0x0999, Bytes{1, 2, 3});
  s.Record(0x000A, {});
  return s;
}

// The stream reads the script's bytes through a pointer, so the script must outlive the load.
void SheetLoad(TSheet& sheet, const TSheetScript& s) {
  TBiffRecordStream stream(s.Stream.data(), s.Stream.size());
  sheet.LoadFromStream(stream, nullptr);
}

TEST(Sheet, ScriptedWorksheetStream) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  SheetLoad(sheet, AcceptanceSheet());
  // With true, a hidden column or row reads as 0; with false, the stored size comes back, so
  // hiding does not lose it.
  EXPECT_EQ(sheet.GetColWidth(3, true), 0);
  EXPECT_EQ(sheet.GetColWidth(3, false), 5120);
  EXPECT_EQ(sheet.GetDefaultColWidth(), 2925);
  EXPECT_EQ(sheet.GetColWidth(4, false), 2925);
  EXPECT_EQ(sheet.Columns.GetColFormat(3), 15);
  EXPECT_EQ(sheet.GetRowHeight(5, true), 0);
  EXPECT_EQ(sheet.GetRowHeight(5, false), 600);
  EXPECT_TRUE(sheet.GetRowHidden(5));
  EXPECT_EQ(sheet.GetRowHeight(6, false), 255);
  // The cell B2 to D4 range covers row 1, column 2, so the whole range is returned. A cell outside
  // any merge returns just itself.
  EXPECT_EQ(sheet.CellMergedBounds(1, 2), TXlsCellRange::Create(1, 1, 3, 3));
  EXPECT_EQ(sheet.CellMergedBounds(0, 0), TXlsCellRange::Create(0, 0, 0, 0));
  EXPECT_EQ(sheet.WindowCount(), 1);
  EXPECT_EQ(sheet.GetSheetZoom(0), 150);
  // SETUP is present with its portrait bit clear, so the sheet is landscape; without a SETUP it
  // would read as portrait.
  EXPECT_TRUE(sheet.GetPrintLandscape());
  TPrintMargins m = sheet.PageSetup.GetPrintMargins();
  // No margin records were read, so these are the defaults: 19 mm is 0.748 inches and 25 mm is
  // 0.984.
  EXPECT_DOUBLE_EQ(m.Left, 0.7480314960629921);
  EXPECT_DOUBLE_EQ(m.Top, 0.984251968503937);
  EXPECT_DOUBLE_EQ(m.Right, 0.7480314960629921);
  EXPECT_DOUBLE_EQ(m.Bottom, 0.984251968503937);
  ASSERT_EQ(sheet.KeptRecords.size(), 1u);
  EXPECT_EQ(sheet.KeptRecords[0]->Id(), 0x0999);
  EXPECT_EQ(sheet.KeptRecords[0]->Data, (Bytes{1, 2, 3}));
  // The script has no BOF record, yet the sheet must have one of worksheet type after loading.
  ASSERT_NE(sheet.Bof(), nullptr);
  EXPECT_EQ(sheet.Bof()->SubstreamType(), 0x10);
  EXPECT_EQ(sheet.SheetType(), TSheetType::Worksheet);
}

TEST(Sheet, DefaultsWithoutRecordsAndSecondWindow) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  TSheetScript s;
  s.Record(0x023E, Words({0x06B6, 0, 0, 64, 0, 0, 0, 0, 0}));
  // Each WINDOW2 opens another window. These options lack the 0x0200 of the first, so the second
  // window is not selected.
  s.Record(0x023E, Words({0x04B6, 0, 0, 64, 0, 0, 0, 0, 0}));
  s.Record(0x000A, {});
  SheetLoad(sheet, s);
  EXPECT_EQ(sheet.WindowCount(), 2);
  EXPECT_TRUE(sheet.GetSheetSelected(0));
  EXPECT_FALSE(sheet.GetSheetSelected(1));
  EXPECT_EQ(sheet.GetSheetZoom(1), 100);
  EXPECT_TRUE(sheet.SheetGlobals.HasDefaultRowHeight);
  EXPECT_TRUE(sheet.SheetGlobals.HasGuts);
  EXPECT_EQ(sheet.GetDefaultRowHeight(), 255);
  EXPECT_EQ(sheet.GetDefaultColWidth(), 2340);
  EXPECT_FALSE(sheet.GetPrintLandscape());  // no SETUP: no printer settings, a worksheet is portrait
}

TEST(Sheet, DialogSheetAndCalcOptionsOfTheLastSheet) {
  TWorkbookGlobals g;
  TWorkSheet a(&g), b(&g);
  TSheetScript sa, sb;
  sa.Record(0x000D, Words({1}));
  sa.Record(0x0099, Words({3000}));
  sa.Record(0x000A, {});
  sb.Record(0x000D, Words({0}));
  sb.Record(0x0099, Words({3000}));
  // The dialog bit comes after the width record, and the width of 3000 is still not used for this
  // sheet.
  sb.Record(0x0081, Words({0x0010}));
  sb.Record(0x000A, {});
  SheetLoad(a, sa);
  SheetLoad(b, sb);
  // Both sheets write to the same globals, so the calculation mode of the sheet loaded last, 0,
  // replaces the 1 of the first.
  EXPECT_EQ(g.CalcOptions.CalcMode, 0);
  EXPECT_EQ(a.GetDefaultColWidth(), 3000);
  EXPECT_EQ(b.SheetType(), TSheetType::Dialog);
  EXPECT_EQ(b.GetDefaultColWidth(), 2340);  // dialog sheets count DEFCOLWIDTH characters
}

TEST(Sheet, BrokenRecordsEndWithAnError) {
  struct Case {
    int32_t id;
    Bytes data;
  } cases[] = {
      {0x023E, Bytes(7, 0)},  // WINDOW2 of neither 10 nor 18 bytes
      {0x007D, Bytes(3, 0)},  // short COLINFO
  };
  for (const Case& c : cases) {
    TWorkbookGlobals g;
    TWorkSheet sheet(&g);
    TSheetScript s;
    s.Record(c.id, c.data);
    s.Record(0x000A, {});
    EXPECT_EQ(XlsErrorOf([&] { SheetLoad(sheet, s); }), 4) << c.id;
  }
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  TSheetScript s;
  s.Record(0x0055, Words({10}));  // no EOF
  EXPECT_EQ(XlsErrorOf([&] { SheetLoad(sheet, s); }), 4);
  // A merged-range list longer than its record is refused alone: the sheet loads without it.
  TWorkSheet merged(&g);
  TSheetScript m;
  // Five ranges need 42 bytes and the record has 10, so none of it is taken, not even the one
  // complete range. The -1 below means that no error was raised.
  m.Record(0x00E5, Words({5, 1, 1, 1, 2}));  // five ranges, data for one
  m.Record(0x00E5, Words({1, 3, 4, 1, 2}));
  m.Record(0x000A, {});
  EXPECT_EQ(XlsErrorOf([&] { SheetLoad(merged, m); }), -1);
  ASSERT_EQ(merged.MergedCells.Count(), 1);
  // The record lists first row, last row, first column, last column, while Create takes the
  // top-left cell and then the bottom-right: 3, 4, 1, 2 becomes 3, 1, 4, 2.
  EXPECT_EQ(merged.MergedCells.Item(0), TXlsCellRange::Create(3, 1, 4, 2));
}

TEST(ColumnInfo, RangesWidthsAndActions) {
  TColInfoList c(true);
  c.AddColInfo(TColInfo::Create(0, 9, 3000, 1, 0, false));
  // A width inside a range splits it into columns 0 to 2, 3 to 4 and 5 to 9.
  c.SetColWidth(3, 4, 4000);
  EXPECT_EQ(c.Count(), 3);
  EXPECT_EQ(c.GetColWidth(2, false), 3000);
  EXPECT_EQ(c.GetColWidth(4, false), 4000);
  EXPECT_EQ(c.GetColWidth(5, false), 3000);
  c.SetColWidth(3, 4, 3000);  // equal neighbours merge again
  EXPECT_EQ(c.Count(), 1);
  // These columns had no entry, so hiding them creates one with the default width of 2340. The
  // column count is then the last column plus one, 22.
  c.SetColHidden(20, 21, true);
  EXPECT_TRUE(c.GetColHidden(21));
  EXPECT_EQ(c.GetColWidth(21, true), 0);
  EXPECT_EQ(c.GetColWidth(21, false), 2340);
  EXPECT_EQ(c.ColCount(), 22);
  // Width 2340 without the user bit reads as the default width.
  TColInfoList d(true);
  d.StandardWidth = 3000;
  d.AddColInfo(TColInfo{0, 0, 2340, 0, 0});
  EXPECT_EQ(d.GetColWidth(0, false), 3000);
  // A COLINFO reaching column 255 runs to the end of the sheet.
  TColInfoList e;
  e.LoadRecord(TColInfoList::ColInfoId, Words({2, 255, 1000, 0, 0, 0}));
  EXPECT_EQ(e.GetColWidth(16000, false), 1000);
  // A range that runs to the end of the sheet gives widths but does not add to the column count.
  EXPECT_EQ(e.ColCount(), 0);
  struct Case {
    int32_t chars, width;
  } cases[] = {{8, 2340}, {10, 2925}, {1, 399}, {12, 3468}};
  // A DEFCOLWIDTH character count gives the default width, and a width set gives the count back.
  for (const Case& k : cases) {
    // The width is not proportional to the count: 8 characters give 2340, but 1 gives 399. The way
    // back must still land on the exact count.
    TColInfoList f;
    f.LoadRecord(TColInfoList::DefColWidthId, Words({static_cast<uint32_t>(k.chars)}));
    EXPECT_EQ(f.GetDefaultColWidth(), k.width) << k.chars;
    f.SetDefaultColWidth(k.width);
    EXPECT_EQ(f.DefColWidthChars, k.chars);
  }
}

}  // namespace
}  // namespace workbook
