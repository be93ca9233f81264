// Merged cells, page breaks, sheet names, the active sheet, sheets copied, and rows and columns deleted or
// copied in a workbook.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/errors.h"
#include "tests/support/biff_records.h"
#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "xls_compact/formulas/cell_formulas.h"
#include "xls_compact/records/merged_cells.h"
#include "xls_compact/records/page_breaks.h"
#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/workbook.h"

namespace xls_compact {
namespace {

std::string SheetOperationsMessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const rtl::Exception& e) {
    return e.what();
  }
  return "(no error)";
}

std::string Ranges(const TMergedCells& m) {
  std::string s;
  for (int i = 0; i < m.MergedCount(); ++i) {
    const TXlsCellRange r = m.MergedCell(i);
    s += "R" + std::to_string(r.Top) + "C" + std::to_string(r.Left) + ":R" + std::to_string(r.Bottom) + "C" +
         std::to_string(r.Right) + " ";
  }
  return s;
}

TEST(MergedCells, MergingGrowsOverOverlapsAndIgnoresSingleCells) {
  TMergedCells m;
  m.MergeCells(1, 1, 1, 1);
  EXPECT_EQ(m.MergedCount(), 0);
  m.MergeCells(1, 1, 2, 2);  // B2:C3
  m.MergeCells(2, 2, 4, 3);  // C3:D5 overlaps
  EXPECT_EQ(Ranges(m), "R1C1:R4C3 ");
  m.MergeCells(5, 0, 6, 1);  // touches below, does not overlap
  EXPECT_EQ(m.MergedCount(), 2);
  TXlsCellRange r;
  EXPECT_TRUE(m.CheckCell(3, 2, r));
  EXPECT_EQ(r, (TXlsCellRange{1, 1, 3, 4}));
  EXPECT_FALSE(m.CheckCell(0, 0, r));
  m.UnMergeCells(5, 0, 6, 1);
  EXPECT_EQ(m.MergedCount(), 1);
}

TEST(MergedCells, RowsInsertedDeletedAndCopied) {
  struct Case {
    int r1, r2, c1, c2;
    const char* op;
    const char* after;
  };
  const Case cases[] = {
      {12, 13, 0, 1, "insert 3 at 10", "R15C0:R16C1 "},
      {2, 5, 0, 1, "insert 3 at 10", "R2C0:R5C1 "},
      {8, 12, 0, 1, "insert 3 at 10", "R8C0:R15C1 "},
      {2, 4, 0, 1, "delete 2..4", ""},
      {2, 5, 0, 0, "delete 2..4", ""},  // one column wide: would become one cell
      {2, 5, 0, 1, "delete 2..4", "R2C0:R2C1 "},
      {2, 3, 0, 1, "copy 2..3 twice to 10", "R2C0:R3C1 R10C0:R11C1 R12C0:R13C1 "},
      // Copies above their source: the source moves down with the inserted rows, the copies go above it.
      {10, 11, 0, 1, "copy 10..11 to 2", "R12C0:R13C1 R2C0:R3C1 "},
      {10, 11, 0, 1, "copy 10..11 twice to 2", "R14C0:R15C1 R4C0:R5C1 R2C0:R3C1 "},
      {0, 1, 10, 11, "copy columns 10..11 to 2", "R0C12:R1C13 R0C2:R1C3 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    TMergedCells m;
    m.MergeCells(c.r1, c.c1, c.r2, c.c2);
    const std::string op = c.op;
    if (op == "insert 3 at 10")
      m.ArrangeInsertRowsAndCols(10, 3, 0x10000, 0);
    else if (op == "delete 2..4")
      m.DeleteRowsOrCols(2, 3, false);
    else if (op == "copy 10..11 to 2")
      m.InsertAndCopyRowsOrCols(10, 11, 2, 1, false);
    else if (op == "copy 10..11 twice to 2")
      m.InsertAndCopyRowsOrCols(10, 11, 2, 2, false);
    else if (op == "copy columns 10..11 to 2")
      m.InsertAndCopyRowsOrCols(10, 11, 2, 1, true);
    else
      m.InsertAndCopyRowsOrCols(2, 3, 10, 2, false);
    EXPECT_EQ(Ranges(m), c.after);
  }
}

TEST(MergedCells, ManyRangesSplitIntoRecordsOf513) {
  TMergedCells m;
  for (int i = 0; i < 514; ++i) m.MergeCells(2 * i, 0, 2 * i, 1);
  TMemoryBiffStream out;
  m.SaveToStream(out);
  const auto& b = out.Bytes();
  EXPECT_EQ(m.TotalSize(), 6 * 2 + 8 * 514);
  ASSERT_EQ(static_cast<int64_t>(b.size()), m.TotalSize());
  EXPECT_EQ(b[2] | (b[3] << 8), 4106);
  const size_t second = 4 + 4106;
  EXPECT_EQ(b[second] | (b[second + 1] << 8), 0x00E5);
  EXPECT_EQ(b[second + 2] | (b[second + 3] << 8), 10);
}

TEST(PageBreaks, AddedMovedAndWritten) {
  TPageBreakList h(true);
  h.AddBreak(10);
  h.AddBreak(10);
  ASSERT_EQ(h.Count(), 1);
  TMemoryBiffStream one;
  h.SaveToStream(one);
  EXPECT_EQ(one.Bytes(), (std::vector<uint8_t>{0x1B, 0, 8, 0, 1, 0, 10, 0, 0, 0, 255, 0}));
  h.AddBreak(5);
  h.AddBreak(20);
  h.DeleteRows(8, 6);  // the break at 10 goes, 20 moves to 14
  EXPECT_TRUE(h.HasPageBreak(5) && h.HasPageBreak(14) && !h.HasPageBreak(10));
  h.InsertRows(5, 3);
  EXPECT_TRUE(h.HasPageBreak(8) && h.HasPageBreak(17));
  EXPECT_EQ(SheetOperationsMessageOf([&] { h.InsertRows(0, 65530); }),
            "Too many entries for this kind of record (65538 out of a maximum of 65535)");

  TPageBreakList full(true);
  for (int i = 0; i < 1026; ++i) full.AddBreak(i);
  EXPECT_EQ(full.TotalSize(), 6 + 6 * 1026);
  EXPECT_EQ(SheetOperationsMessageOf([&] { full.AddBreak(2000); }),
            "Too many manual Page breaks for this sheet");

  // A loaded record keeps every break, one per row (the limit is for breaks added here).
  TRecordData d(2 + 6 * 1400);
  d[0] = static_cast<uint8_t>(1400 & 0xFF);
  d[1] = static_cast<uint8_t>(1400 >> 8);
  for (int i = 0; i < 1400; ++i) {
    const int row = i < 2 ? 7 : i;  // row 7 twice
    d[static_cast<size_t>(2 + 6 * i)] = static_cast<uint8_t>(row);
    d[static_cast<size_t>(3 + 6 * i)] = static_cast<uint8_t>(row >> 8);
  }
  TPageBreakList loaded(true);
  loaded.LoadFromRecord(TBaseRecord(0x001B, d));
  EXPECT_EQ(loaded.Count(), 1398);  // rows 2..1399, row 7 once
  EXPECT_TRUE(loaded.HasPageBreak(7));
  EXPECT_TRUE(loaded.HasPageBreak(2));
}

// Deleting rows removes the breaks above the deleted rows (first to first + count - 1) and moves the
// ones below up; the break above the first deleted row and the one just below the band stay.
TEST(PageBreaks, DeletedRowsAtTheEdgesOfTheBand) {
  struct Case {
    int key;
    int after;  // -1: removed
  };
  // Rows 10..12 deleted (first 10, count 3).
  for (const Case& c : {Case{9, 9}, Case{10, -1}, Case{12, -1}, Case{13, 10}}) {
    SCOPED_TRACE(c.key);
    TPageBreakList h(true);
    h.AddBreak(c.key);
    h.DeleteRows(10, 3);
    if (c.after < 0) {
      EXPECT_EQ(h.Count(), 0);
    } else {
      ASSERT_EQ(h.Count(), 1);
      EXPECT_EQ(h.Key(0), c.after);
    }
  }
}

// n breaks above the rows 1, 3, 5, ... read from HORIZONTALPAGEBREAKS records of up to 5000 breaks each.
void LoadBreaks(TPageBreakList& list, int n) {
  for (int done = 0; done < n;) {
    const int m = std::min(n - done, 5000);
    TRecordData d(2 + 6 * static_cast<size_t>(m));
    rtl::StoreLE<uint16_t>(d.data(), static_cast<uint32_t>(m));
    for (int i = 0; i < m; ++i) {
      rtl::StoreLE<uint16_t>(&d[2 + 6 * static_cast<size_t>(i)], 2 * (done + i) + 1);
      rtl::StoreLE<uint16_t>(&d[6 + 6 * static_cast<size_t>(i)], 255);
    }
    list.LoadFromRecord(TBaseRecord(0x001B, d));
    done += m;
  }
}

// A sheet read with more breaks than Excel allows (1026 a sheet) writes the first 1026: one record of
// 6158 data bytes, never one past BIFF8's 8224 bytes or one whose length word wraps.
TEST(PageBreaks, ASaveWritesTheBreaksExcelKeeps) {
  for (const int n : {1400, 11000}) {
    SCOPED_TRACE(n);
    TPageBreakList h(true);
    LoadBreaks(h, n);
    EXPECT_EQ(h.Count(), n);
    TMemoryBiffStream out;
    h.SaveToStream(out);
    const auto& b = out.Bytes();
    ASSERT_EQ(static_cast<int64_t>(b.size()), h.TotalSize());
    ASSERT_EQ(b.size(), 4u + 6158u);
    EXPECT_EQ(rtl::LoadLE<uint16_t>(&b[2]), 6158);
    EXPECT_EQ(rtl::LoadLE<uint16_t>(&b[4]), 1026);
    EXPECT_EQ(rtl::LoadLE<uint16_t>(&b[6]), 1);                // the first break
    EXPECT_EQ(rtl::LoadLE<uint16_t>(&b[6 + 6 * 1025]), 2051);  // the 1026th
    // A range save keeps to the same count.
    TMemoryBiffStream range;
    h.SaveRangeToStream(range, TXlsCellRange{0, 100, 255, 65535});
    EXPECT_EQ(static_cast<int64_t>(range.Bytes().size()),
              h.TotalRangeSize(TXlsCellRange{0, 100, 255, 65535}));
    EXPECT_EQ(rtl::LoadLE<uint16_t>(&range.Bytes()[4]), 1026);
    EXPECT_EQ(rtl::LoadLE<uint16_t>(&range.Bytes()[6]), 101);
  }
}

// A sheet loaded with 11,000 breaks above rows saves a file that xlrd opens and LibreOffice converts,
// both with the 1026 breaks written.
TEST(PageBreaksOracles, ManyLoadedBreaksSaveAFileOthersRead) {
  if (!std::filesystem::exists("/usr/bin/soffice")) TESS_SKIP_UNLESS_CI("no LibreOffice");
  namespace fs = std::filesystem;
  using tess_test::ShellQuote;
  const fs::path dir = fs::temp_directory_path() / ("tess_breaks_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  TWorkbook wb;
  wb.NewFile();
  LoadBreaks(wb.WorkSheet(0)->HPageBreaks(), 11000);
  wb.WorkSheet(0)->CellList().SetValueX2(0, 0, TXlsVariant::FromDouble(1), -1, nullptr, false);
  const std::string saved = (dir / "breaks.xls").string();
  wb.SaveToFile(saved);
  int code = -1;
  const std::string xlrd = tess_test::RunPython(
      "import sys, xlrd; b = xlrd.open_workbook(sys.argv[1], formatting_info=True); "
      "h = b.sheet_by_index(0).horizontal_page_breaks; print(len(h), h[0][0], h[-1][0])",
      {saved}, &code);
  EXPECT_EQ(code, 0) << xlrd;
  EXPECT_EQ(xlrd, "1026 1 2051\n");
  const std::string office =
      "cd " + ShellQuote(dir.string()) + " && timeout 300 /usr/bin/soffice -env:UserInstallation=file://" +
      (dir / "profile").string() + " --headless --convert-to xlsx breaks.xls > log.txt 2>&1";
  ASSERT_EQ(std::system(office.c_str()), 0) << tess_test::ReadText((dir / "log.txt").string());
  const std::string count = tess_test::RunAndRead("unzip -p " + ShellQuote((dir / "breaks.xlsx").string()) +
                                                  " xl/worksheets/sheet1.xml | grep -o '<brk ' | wc -l");
  EXPECT_EQ(count, "1026\n");
  fs::remove_all(dir);
}

TEST(WorkbookOperations, CopiesThatWouldLeaveTheSheetFail) {
  TWorkbook wb;
  wb.NewFile();
  TCellList& cells = wb.WorkSheet(0)->CellList();
  cells.SetValueX2(0, 250, TXlsVariant::FromDouble(1), -1, nullptr, false);
  TCellFormulas(cells).SetFormula(1, 250, u"=1");
  EXPECT_EQ(SheetOperationsMessageOf([&] { cells.Row(0)->ArrangeCopyRowsAndCols(0, 10); }),
            "Too many entries for this kind of record (260 out of a maximum of 255)");
  EXPECT_EQ(SheetOperationsMessageOf([&] { cells.Row(1)->ArrangeCopyRowsAndCols(65535, 0); }),
            "Too many entries for this kind of record (65536 out of a maximum of 65535)");
}

TEST(WorkbookOperations, MacroWorkbooksGiveEverySheetAValidCodeName) {
  TWorkbook wb;
  wb.NewFile();
  wb.SetSheetName(0, u"Sheet1 (2)");
  wb.InsertSheets(-1, 1, 2);  // Sheet1, Sheet2
  wb.SetSheetName(2, u"Data");
  wb.WorkSheet(1)->SetCodeName(u"Data");
  // Without macros nothing is named.
  TWorkbook plain;
  plain.LoadFromBytes(wb.SaveToBytes());
  EXPECT_EQ(plain.WorkSheet(0)->CodeName(), u"");
  wb.Globals().AddRecord(std::make_unique<TObProjRecord>(0x00D3, TRecordData{}));
  TWorkbook again;
  again.LoadFromBytes(wb.SaveToBytes());
  EXPECT_EQ(again.WorkSheet(0)->CodeName(), u"Sheet12");  // an identifier, not "Sheet1 (2)"
  EXPECT_EQ(again.WorkSheet(1)->CodeName(), u"Data");
  EXPECT_EQ(again.WorkSheet(2)->CodeName(), u"Data1");
}

TEST(WorkbookOperations, HyperLinksWrittenReadAndMoved) {
  TWorkbook wb;
  wb.NewFile();
  TWorkSheet& ws = *wb.WorkSheet(0);
  THyperLink url{hl_URL, u"Home", u"", u"", u"http://example.org/a", u"tip"};
  THyperLink file{hl_LocalFile, u"", u"", u"", u"..\\docs\\r\u00e9sum\u00e9.txt", u""};
  THyperLink file16{hl_LocalFile, u"", u"", u"", u"\u6587\u4ef6.txt", u""};
  THyperLink unc{hl_UNC, u"", u"_blank", u"", u"\\\\server\\share\\x.xls", u""};
  THyperLink here{hl_CurrentWorkbook, u"", u"", u"Sheet1!A1", u"", u""};
  ws.AddHyperLink({0, 0, 0, 0}, url);
  ws.AddHyperLink({1, 5, 2, 6}, file);
  ws.AddHyperLink({0, 7, 0, 7}, file16);
  ws.AddHyperLink({0, 8, 0, 8}, unc);
  ws.AddHyperLink({0, 20, 0, 20}, here);
  TWorkbook again;
  again.LoadFromBytes(wb.SaveToBytes());
  TWorkSheet& w2 = *again.WorkSheet(0);
  ASSERT_EQ(w2.HyperLinkCount(), 5);
  EXPECT_EQ(w2.GetHyperLink(0), url);
  EXPECT_EQ(w2.GetHyperLink(1), file);
  EXPECT_EQ(w2.GetHyperLink(2), file16);
  EXPECT_EQ(w2.GetHyperLink(3), unc);
  EXPECT_EQ(w2.GetHyperLink(4), here);
  EXPECT_EQ(w2.GetHyperLinkCellRange(1), (TXlsCellRange{1, 5, 2, 6}));

  again.DeleteRowsAndCols(0, 5, 2, 0, 0);  // rows 6..7: the link on row 8 moves up, the one on 6..7 goes
  ASSERT_EQ(w2.HyperLinkCount(), 4);
  EXPECT_EQ(w2.GetHyperLinkCellRange(1), (TXlsCellRange{0, 5, 0, 5}));
  EXPECT_EQ(w2.GetHyperLinkCellRange(2), (TXlsCellRange{0, 6, 0, 6}));
  again.InsertAndCopyRowsAndCols(0, 0, 0, 0, 1, 0, 0, 0, 0, false);  // row 0 copied above itself
  EXPECT_EQ(w2.GetHyperLinkCellRange(0), (TXlsCellRange{0, 1, 0, 1}));
  EXPECT_EQ(w2.GetHyperLinkCellRange(4), (TXlsCellRange{0, 0, 0, 0}));  // the link of the copied row
  w2.DeleteHyperLink(0);
  EXPECT_EQ(w2.HyperLinkCount(), 4);
}

TEST(WorkbookOperations, MergesSurviveASave) {
  TWorkbook wb;
  wb.NewFile();
  wb.WorkSheet(0)->MergedCells().MergeCells(1, 1, 3, 2);
  TWorkbook again;
  again.LoadFromBytes(wb.SaveToBytes());
  EXPECT_EQ(Ranges(again.WorkSheet(0)->MergedCells()), "R1C1:R3C2 ");
  EXPECT_EQ(again.SaveWorkbookStream(), wb.SaveWorkbookStream());
}

TEST(WorkbookOperations, DeletedRowsMoveCellsFormulasAndMerges) {
  TWorkbook wb;
  wb.NewFile();
  TCellList& cells = wb.WorkSheet(0)->CellList();
  for (int r = 0; r < 10; ++r) cells.SetValueX2(r, 0, TXlsVariant::FromDouble(r), -1, nullptr, false);
  TCellFormulas(cells).SetFormula(0, 1, u"=SUM(A2:A10)");
  TCellFormulas(cells).SetFormula(9, 1, u"=A10");
  wb.WorkSheet(0)->MergedCells().MergeCells(7, 2, 8, 3);
  wb.DeleteRowsAndCols(0, 3, 3, 0, 0);  // rows 4..6
  int xf;
  bool isFormula;
  EXPECT_EQ(cells.GetValueX2(3, 0, xf, isFormula).AsDouble(), 6);
  EXPECT_EQ(TCellFormulas(cells).GetFormula(0, 1), u"=SUM(A2:A7)");
  EXPECT_EQ(TCellFormulas(cells).GetFormula(6, 1), u"=A7");
  EXPECT_EQ(Ranges(wb.WorkSheet(0)->MergedCells()), "R4C2:R5C3 ");

  wb.InsertAndCopyRowsAndCols(0, 0, 0, 2, 1, 0, 0, 0, 0, false);  // row 1 copied once to row 3
  EXPECT_EQ(cells.GetValueX2(2, 0, xf, isFormula).AsDouble(), 0);
  EXPECT_EQ(TCellFormulas(cells).GetFormula(0, 1), u"=SUM(A2:A8)");
  EXPECT_EQ(TCellFormulas(cells).GetFormula(2, 1),
            u"=SUM(A4:A9)");  // the copy's relative references moved with it

  EXPECT_EQ(SheetOperationsMessageOf([&] { wb.InsertAndCopyRowsAndCols(0, 5, 9, 7, 1, 0, 0, 0, 0, false); }),
            "Ivalid arguments to call InsertAndCopyRows");
  EXPECT_EQ(
      SheetOperationsMessageOf([&] { wb.InsertAndCopyRowsAndCols(0, 0, 0, 0, 0, 0, 9, 246, 1, false); }),
      "Ivalid arguments to call InsertAndCopyRows");
  EXPECT_EQ(SheetOperationsMessageOf([&] { wb.DeleteRowsAndCols(3, 0, 1, 0, 0); }),
            "Sheet number \"3\" invalid. Must be between 0 and 0");
}

// Merged rows copied above themselves: the copied merge covers the copied cells, in the engine and as
// xlrd reads the saved file.
TEST(WorkbookOperations, MergedRowsCopiedAboveKeepTheirCells) {
  TWorkbook wb;
  wb.NewFile();
  TWorkSheet& ws = *wb.WorkSheet(0);
  ws.CellList().SetValueX2(10, 0, TXlsVariant::FromText(u"merged"), -1, nullptr, false);
  ws.MergedCells().MergeCells(10, 0, 11, 1);                        // A11:B12
  wb.InsertAndCopyRowsAndCols(0, 10, 11, 2, 1, 0, 0, 0, 0, false);  // to row 3
  int xf;
  bool isFormula;
  EXPECT_EQ(ws.CellList().GetValueX2(2, 0, xf, isFormula).Text(), u"merged");
  TXlsCellRange bounds;
  ASSERT_TRUE(ws.MergedCells().CheckCell(2, 0, bounds));
  EXPECT_EQ(bounds, (TXlsCellRange{0, 2, 1, 3}));  // A3:B4
  ASSERT_TRUE(ws.MergedCells().CheckCell(12, 0, bounds));
  EXPECT_EQ(bounds, (TXlsCellRange{0, 12, 1, 13}));  // the source, moved to A13:B14
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("tess_merged_" + std::to_string(::getpid()) + ".xls");
  wb.SaveToFile(file.string());
  int code = -1;
  const std::string xlrd = tess_test::RunPython(
      "import sys, xlrd; s = xlrd.open_workbook(sys.argv[1], formatting_info=True).sheet_by_index(0); "
      "print(sorted(s.merged_cells), s.cell_value(2, 0))",
      {file.string()}, &code);
  EXPECT_EQ(code, 0) << xlrd;
  EXPECT_EQ(xlrd, "[(2, 4, 0, 2), (12, 14, 0, 2)] merged\n");  // rows and columns end exclusive
  std::filesystem::remove(file);
}

TEST(WorkbookOperations, SheetNamesAreUniqueWithoutRegardToCase) {
  TWorkbook wb;
  wb.NewFile();
  wb.SetSheetName(0, u"Data");
  EXPECT_EQ(wb.Globals().SheetNameByIndex(0), u"Data");
  wb.SetSheetName(0, u"DATA");  // the same sheet may change the case of its own name
  EXPECT_EQ(SheetOperationsMessageOf([&] { wb.SetSheetName(0, u""); }), "Invalid sheet name: \"\"");
  EXPECT_EQ(SheetOperationsMessageOf([&] { wb.SetSheetName(0, u"a/b"); }), "Invalid sheet name: \"a/b\"");
  EXPECT_EQ(SheetOperationsMessageOf([&] { wb.SetSheetName(0, u"'quoted'"); }),
            "Invalid sheet name: \"'quoted'\"");
  EXPECT_EQ(SheetOperationsMessageOf([&] { wb.SetSheetName(0, std::u16string(32, u'x')); }),
            "Invalid sheet name: \"" + std::string(32, 'x') + "\"");
  int index;
  EXPECT_TRUE(wb.Globals().FindSheet(u"data", index));
  EXPECT_EQ(index, 0);
  TWorkbook again;
  again.LoadFromBytes(wb.SaveToBytes());
  EXPECT_EQ(again.Globals().SheetNameByIndex(0), u"DATA");
}

TEST(WorkbookOperations, ASaveNeedsAVisibleSheet) {
  TWorkbook wb;
  wb.NewFile();
  EXPECT_EQ(wb.ActiveSheet(), 0);
  wb.Globals().BoundSheets().SetSheetVisible(0, 1);
  EXPECT_EQ(SheetOperationsMessageOf([&] { wb.SaveWorkbookStream(); }),
            "To save this file, you must select a visible sheet");
  wb.WorkSheet(0)->Window2()->SetSelected(false);
  EXPECT_EQ(SheetOperationsMessageOf([&] { wb.SaveWorkbookStream(); }),
            "There are not visible sheets on the file");
}

TEST(WorkbookOperations, SheetsInsertedCopiedAndDeleted) {
  TWorkbook wb;
  wb.NewFile();
  TCellList& first = wb.WorkSheet(0)->CellList();
  first.SetValueX2(0, 0, TXlsVariant::FromDouble(5), -1, nullptr, false);
  TCellFormulas(first).SetFormula(1, 0, u"=Sheet1!A1+1");
  wb.InsertSheets(-1, 1, 2);  // two empty sheets after Sheet1
  ASSERT_EQ(wb.SheetCount(), 3);
  EXPECT_EQ(wb.Globals().SheetNameByIndex(1), u"Sheet2");
  EXPECT_EQ(wb.Globals().SheetNameByIndex(2), u"Sheet3");
  TCellFormulas(wb.WorkSheet(2)->CellList()).SetFormula(0, 0, u"=Sheet1!A1*2");

  wb.InsertSheets(0, 0, 1);  // a copy of Sheet1 in front of it
  ASSERT_EQ(wb.SheetCount(), 4);
  EXPECT_EQ(wb.Globals().SheetNameByIndex(0), u"Sheet4");
  int xf;
  bool isFormula;
  EXPECT_EQ(wb.WorkSheet(0)->CellList().GetValueX2(0, 0, xf, isFormula).AsDouble(), 5);
  EXPECT_EQ(TCellFormulas(wb.WorkSheet(0)->CellList()).GetFormula(1, 0),
            u"='Sheet4'!A1+1");  // the copy points at itself
  EXPECT_EQ(TCellFormulas(wb.WorkSheet(1)->CellList()).GetFormula(1, 0), u"='Sheet1'!A1+1");
  EXPECT_EQ(TCellFormulas(wb.WorkSheet(3)->CellList()).GetFormula(0, 0),
            u"='Sheet1'!A1*2");  // moved with its sheet

  TWorkbook again;
  again.LoadFromBytes(wb.SaveToBytes());
  ASSERT_EQ(again.SheetCount(), 4);
  EXPECT_EQ(TCellFormulas(again.WorkSheet(3)->CellList()).GetFormula(0, 0), u"='Sheet1'!A1*2");

  wb.DeleteSheets(1, 1);  // Sheet1 goes: references to it break
  ASSERT_EQ(wb.SheetCount(), 3);
  EXPECT_EQ(wb.Globals().SheetNameByIndex(1), u"Sheet2");
  EXPECT_EQ(TCellFormulas(wb.WorkSheet(2)->CellList()).GetFormula(0, 0), u"=#REF!A1*2");
  EXPECT_EQ(SheetOperationsMessageOf([&] { wb.DeleteSheets(5, 1); }),
            "Sheet number \"5\" invalid. Must be between 0 and 3");
  EXPECT_EQ(SheetOperationsMessageOf([&] { wb.InsertSheets(7, 0, 1); }),
            "Sheet number \"7\" invalid. Must be between -1 and 2");
  TWorkbook last;
  last.LoadFromBytes(wb.SaveToBytes());
  EXPECT_EQ(last.SheetCount(), 3);
}

}  // namespace
}  // namespace xls_compact

namespace xls_compact {
namespace {

// The cells of every link, in the sheet's order: "R5C1:R5C1 ...".
std::string LinkRanges(TWorkSheet& ws) {
  std::string s;
  for (int i = 0; i < ws.HyperLinkCount(); ++i) {
    const TXlsCellRange r = ws.GetHyperLinkCellRange(i);
    s += "R" + std::to_string(r.Top) + "C" + std::to_string(r.Left) + ":R" + std::to_string(r.Bottom) + "C" +
         std::to_string(r.Right) + " ";
  }
  return s;
}

// Links are written in the order of their cells; copied rows and columns copy the links that lie wholly
// inside them and move the others out of the way.
TEST(WorkbookOperations, HyperLinksSortedAndCopiedWithTheirCells) {
  struct Case {
    const char* what;
    std::vector<TXlsCellRange> links;  // added in this order
    std::function<void(TWorkbook&)> change;
    std::string expected;
  };
  const THyperLink url{hl_URL, u"", u"", u"", u"http://example.org", u""};
  const std::vector<Case> cases = {
      {"added B5, A2, A1",
       {{1, 4, 1, 4}, {0, 1, 0, 1}, {0, 0, 0, 0}},
       nullptr,
       "R0C0:R0C0 R1C0:R1C0 R4C1:R4C1 "},
      {"row 5 copied twice to row 10",
       {{0, 12, 0, 12}, {0, 8, 0, 8}, {2, 5, 2, 5}, {0, 5, 0, 6}},
       [](TWorkbook& wb) { wb.InsertAndCopyRowsAndCols(0, 5, 5, 10, 2, 0, 0, 0, 0, false); },
       "R5C0:R6C0 R5C2:R5C2 R8C0:R8C0 R10C2:R10C2 R11C2:R11C2 R14C0:R14C0 "},
      {"rows 6..7 copied above themselves",
       {{0, 6, 0, 7}, {3, 7, 3, 7}},
       [](TWorkbook& wb) { wb.InsertAndCopyRowsAndCols(0, 6, 7, 2, 1, 0, 0, 0, 0, false); },
       "R2C0:R3C0 R3C3:R3C3 R8C0:R9C0 R9C3:R9C3 "},
      {"rows 4..6 deleted",
       {{0, 5, 0, 5}, {0, 9, 0, 9}, {0, 2, 0, 2}, {1, 3, 1, 8}},
       [](TWorkbook& wb) { wb.DeleteRowsAndCols(0, 4, 3, 0, 0); },
       "R2C0:R2C0 R3C1:R5C1 R6C0:R6C0 "},
      {"rows 1..5 deleted over the start of a link",
       {{0, 3, 0, 8}},
       [](TWorkbook& wb) { wb.DeleteRowsAndCols(0, 1, 5, 0, 0); },
       "R1C0:R3C0 "},
      {"column B copied to column E",
       {{1, 0, 1, 3}, {5, 0, 5, 0}, {1, 2, 2, 2}},
       [](TWorkbook& wb) { wb.InsertAndCopyRowsAndCols(0, 0, 0, 0, 0, 1, 1, 4, 1, false); },
       "R0C1:R3C1 R0C4:R3C4 R0C6:R0C6 R2C1:R2C2 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TWorkbook wb;
    wb.NewFile();
    for (const TXlsCellRange& r : c.links) wb.WorkSheet(0)->AddHyperLink(r, url);
    if (c.change) c.change(wb);
    TWorkbook again;
    again.LoadFromBytes(wb.SaveToBytes());
    EXPECT_EQ(LinkRanges(*again.WorkSheet(0)), c.expected);
  }
}

// A link's screen tip names the link's cells wherever the link has moved to.
TEST(WorkbookOperations, ScreenTipsFollowTheirLinks) {
  TWorkbook wb;
  wb.NewFile();
  wb.WorkSheet(0)->AddHyperLink({2, 4, 3, 5}, {hl_URL, u"", u"", u"", u"http://example.org", u"tip"});
  wb.InsertAndCopyRowsAndCols(0, 0, 0, 1, 3, 0, 0, 0, 0, false);
  const std::vector<uint8_t> s = wb.SaveWorkbookStream();
  std::vector<uint16_t> range;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(s)) {
    if (r.Id != RecordId::HLinkTooltip) continue;
    for (size_t k = 0; k < 4; ++k) range.push_back(r.U16(2 + 2 * k));
  }
  EXPECT_EQ(range, (std::vector<uint16_t>{7, 8, 2, 3}));
}

}  // namespace
}  // namespace xls_compact

namespace xls_compact {
namespace {

// A deleted sheet's references are marked deleted in the extern-sheet list (0xFFFF), those to later
// sheets move down and the workbook's own SUPBOOK counts one sheet less.
TEST(WorkbookOperations, DeletedSheetsLeaveDeletedReferences) {
  TWorkbook wb;
  wb.NewFile();
  wb.InsertSheets(-1, 1, 2);
  TCellList& cells = wb.WorkSheet(0)->CellList();
  TCellFormulas(cells).SetFormula(0, 0, u"=Sheet2!A1");
  TCellFormulas(cells).SetFormula(1, 0, u"=Sheet3!A1");
  wb.DeleteSheets(1, 1);
  EXPECT_EQ(TCellFormulas(cells).GetFormula(0, 0), u"=#REF!A1");
  EXPECT_EQ(TCellFormulas(cells).GetFormula(1, 0), u"='Sheet3'!A1");
  const std::vector<uint8_t> s = wb.SaveWorkbookStream();
  std::vector<uint16_t> entries;
  int supBookSheets = -1;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(s)) {
    if (r.Id == RecordId::Eof) break;
    if (r.Id == RecordId::SupBook) supBookSheets = r.U16(0);
    if (r.Id != RecordId::ExternSheet) continue;
    for (size_t k = 0; k < 3u * r.U16(0); ++k) entries.push_back(r.U16(2 + 2 * k));
  }
  EXPECT_EQ(supBookSheets, 2);
  EXPECT_EQ(entries, (std::vector<uint16_t>{0, 0xFFFF, 0xFFFF, 0, 1, 1}));
}

}  // namespace
}  // namespace xls_compact

// Sheets of every kind copied within a workbook: chart sheets and the sheets kept as records (macro
// sheets) as well as worksheets, read back by the engine, by the workbook engine (the dump tool), by
// xlrd and by LibreOffice.
namespace xls_compact {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Sheets "auto_1" (a worksheet) and "Graph2" (a chart sheet of two series over auto_1), made by Excel.
const std::string kChart =
    std::string(TESS_FIXTURES_DIR) + "/real/poi/test-data/spreadsheet/44010-SingleChart.xls";

// The records of each section of a workbook stream (the globals first), as id and body.
using TSection = std::vector<std::pair<uint16_t, Bytes>>;
std::vector<TSection> Sections(const Bytes& stream) {
  std::vector<TSection> out;
  int depth = 0;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(stream)) {
    if (r.Id == RecordId::Bof && depth++ == 0) out.emplace_back();
    if (!out.empty()) out.back().emplace_back(r.Id, Bytes(r.Body.begin(), r.Body.end()));
    if (r.Id == RecordId::Eof) --depth;
  }
  return out;
}

// A workbook of two worksheets whose second is turned into a macro sheet (its BOF type and its
// BOUNDSHEET's sheet type): the engine keeps it as records.
void LoadWithMacroSheet(TWorkbook& wb) {
  TWorkbook made;
  made.NewFile();
  made.InsertSheets(-1, 1, 1);
  made.WorkSheet(1)->CellList().SetValueX2(0, 0, TXlsVariant::FromDouble(7), -1, nullptr, false);
  Bytes stream = made.SaveWorkbookStream();
  int bofs = 0, sheets = 0;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(stream)) {
    if (r.Id == RecordId::Bof && bofs++ == 2) stream[r.Offset + 6] = 0x40;
    if (r.Id == RecordId::BoundSheet && sheets++ == 1) stream[r.Offset + 4 + 5] = 0x01;
  }
  wb.LoadFromWorkbookStream(std::move(stream));
}

// A chart sheet or a macro sheet copied twice after itself: the copies are of its kind, carry its
// records (less its code name; their windows are not selected) and are written as their own sections.
TEST(SheetCopies, ChartAndMacroSheetsAreCopiedWithTheirRecords) {
  struct TCase {
    const char* What;
    std::function<void(TWorkbook&)> Load;
    int Source;
    uint8_t Kind;          // the BOUNDSHEET's sheet type
    const char16_t* Name;  // the first copy's
  };
  const TCase cases[] = {
      {"a chart sheet", [](TWorkbook& wb) { wb.LoadFromFile(kChart); }, 1, 0x02, u"Sheet1"},
      {"a macro sheet", LoadWithMacroSheet, 1, 0x01, u"Sheet3"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TWorkbook wb;
    c.Load(wb);
    ASSERT_EQ(wb.WorkSheet(c.Source), nullptr);
    wb.Sheet(c.Source).SetCodeName(u"Kept");
    wb.InsertSheets(c.Source, c.Source + 1, 2);
    ASSERT_EQ(wb.SheetCount(), 4);
    for (int copy = c.Source + 1; copy <= c.Source + 2; ++copy) {
      EXPECT_EQ(wb.WorkSheet(copy), nullptr);
      EXPECT_TRUE(wb.Sheet(copy).CodeName().empty());
      EXPECT_EQ(wb.Globals().BoundSheets().Sheet(copy)->OptionFlags() >> 8, c.Kind);
    }
    // (A save gives the copies code names of their own where the workbook has a macro project.)
    const Bytes stream = wb.SaveWorkbookStream();
    std::vector<TSection> sections = Sections(stream);
    ASSERT_EQ(sections.size(), 5u);
    for (TSection& section : sections)
      std::erase_if(section, [](const auto& r) { return r.first == RecordId::CodeName; });
    const TSection& source = sections[1 + static_cast<size_t>(c.Source)];
    for (int copy = c.Source + 1; copy <= c.Source + 2; ++copy) {
      SCOPED_TRACE(copy);
      const TSection& section = sections[1 + static_cast<size_t>(copy)];
      ASSERT_EQ(section.size(), source.size());
      for (size_t i = 0; i < section.size(); ++i) {
        Bytes want = source[i].second;
        if (source[i].first == RecordId::Window2) want[1] &= ~0x06;  // not selected, not shown
        EXPECT_EQ(section[i].first, source[i].first) << i;
        EXPECT_EQ(section[i].second, want) << i;
      }
    }
    // Read again, the copies are sheets of the same kind.
    TWorkbook back;
    back.LoadFromWorkbookStream(stream);
    ASSERT_EQ(back.SheetCount(), 4);
    EXPECT_EQ(back.WorkSheet(c.Source + 2), nullptr);
    EXPECT_EQ(back.Globals().SheetNameByIndex(c.Source + 1), c.Name);
  }
}

// A chart or macro sheet keeps the DIMENSIONS values it was loaded with apart, and is written back
// without the record (a copy keeps them too); the worksheets keep theirs.
TEST(SheetCopies, ChartAndMacroSheetsAreWrittenWithoutDimensions) {
  const std::pair<const char*, std::function<void(TWorkbook&)>> cases[] = {
      {"a chart sheet", [](TWorkbook& wb) { wb.LoadFromFile(kChart); }},
      {"a macro sheet", LoadWithMacroSheet},
  };
  for (const auto& [what, load] : cases) {
    SCOPED_TRACE(what);
    TWorkbook wb;
    load(wb);
    auto* other = dynamic_cast<TOtherSheet*>(&wb.Sheet(1));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->OriginalDimensions.has_value());
    wb.InsertSheets(1, 2, 1);
    auto* copy = dynamic_cast<TOtherSheet*>(&wb.Sheet(2));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->OriginalDimensions.has_value());
    EXPECT_EQ(copy->OriginalDimensions->LastRow, other->OriginalDimensions->LastRow);
    EXPECT_EQ(copy->OriginalDimensions->LastCol, other->OriginalDimensions->LastCol);
    const std::vector<TSection> sections = Sections(wb.SaveWorkbookStream());
    ASSERT_EQ(sections.size(), 4u);
    auto dimensions = [](const TSection& section) {
      // Only the sheet's own records: a chart's inner substream is not counted.
      int depth = 0, n = 0;
      for (const auto& [id, body] : section) {
        if (id == RecordId::Bof) ++depth;
        if (id == RecordId::Dimensions && depth == 1) ++n;
        if (id == RecordId::Eof) --depth;
      }
      return n;
    };
    EXPECT_EQ(dimensions(sections[1]), 1);  // the worksheet
    EXPECT_EQ(dimensions(sections[2]), 0);
    EXPECT_EQ(dimensions(sections[3]), 0);
  }
}

// A sheet number past the last sheet is refused with the range of numbers that may be copied; every
// sheet in that range may be.
TEST(SheetCopies, OnlySheetsPastTheLastAreRefused) {
  TWorkbook wb;
  wb.LoadFromFile(kChart);
  EXPECT_EQ(SheetOperationsMessageOf([&] { wb.InsertSheets(2, 0, 1); }),
            "Sheet number \"2\" invalid. Must be between -1 and 1");
  EXPECT_EQ(SheetOperationsMessageOf([&] { wb.InsertSheets(1, 0, 1); }), "(no error)");
  EXPECT_EQ(wb.WorkSheet(0), nullptr);
  EXPECT_EQ(wb.Globals().SheetNameByIndex(2), u"Graph2");
}

// In a workbook with a macro project (the chart file has one), a copied chart sheet gets a code name of
// its own on save.
TEST(SheetCopies, CopiesGetFreeCodeNamesInAMacroWorkbook) {
  TWorkbook wb;
  wb.LoadFromFile(kChart);
  wb.Sheet(0).SetCodeName(u"Sheet1");
  wb.Sheet(1).SetCodeName(u"Chart1");
  wb.InsertSheets(1, 2, 1);
  (void)wb.SaveWorkbookStream();
  EXPECT_EQ(wb.Sheet(1).CodeName(), u"Chart1");
  EXPECT_EQ(wb.Sheet(2).CodeName(), u"Sheet2");  // its name is "Sheet1", whose code name is taken
}

// The workbook engine (the dump tool) reads the copied chart sheet with the series of its source;
// xlrd opens the file; LibreOffice converts it with a chart on each chart sheet.
TEST(SheetCopiesOracles, ACopiedChartSheetIsReadByOthers) {
  const fs::path dump = fs::path(TESS_BINARY_DIR) / "tests" / "tools" / "tesselyn-dump";
  if (!fs::exists(dump)) TESS_SKIP_UNLESS_CI("tesselyn-dump is not built");
  if (!fs::exists("/usr/bin/soffice")) TESS_SKIP_UNLESS_CI("no LibreOffice");
  const fs::path dir = fs::temp_directory_path() / ("tess_sheet_copies_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  TWorkbook wb;
  wb.LoadFromFile(kChart);
  wb.InsertSheets(1, 2, 1);
  const std::string saved = (dir / "copied.xls").string();
  wb.SaveToFile(saved);

  int code = -1;
  const std::string lines = tess_test::RunAndRead(
      tess_test::ShellQuote(dump.string()) + " --parts series " + tess_test::ShellQuote(saved), &code);
  EXPECT_EQ(code, 0);
  for (const char* want : {"sheet\t2\tGraph2\tchart\tvisible\n", "sheet\t3\tSheet1\tchart\tvisible\n",
                           "series\t3\t1\t0\tauto_1!$C$1\t\tauto_1!$C$2:$C$10\n",
                           "series\t3\t1\t1\tauto_1!$D$1\t\tauto_1!$D$2:$D$10\n"}) {
    EXPECT_NE(lines.find(want), std::string::npos) << want << lines;
  }
  const std::string xlrd = tess_test::RunPython(
      "import sys, xlrd; b = xlrd.open_workbook(sys.argv[1]); print(b.nsheets, b.sheet_by_index(0).nrows)",
      {saved}, &code);
  EXPECT_EQ(code, 0) << xlrd;
  EXPECT_EQ(xlrd, "1 10\n");  // xlrd lists the worksheet only
  const std::string office = "cd " + tess_test::ShellQuote(dir.string()) +
                             " && timeout 300 /usr/bin/soffice -env:UserInstallation=file://" +
                             (dir / "profile").string() +
                             " --headless --convert-to xlsx copied.xls > log.txt 2>&1";
  ASSERT_EQ(std::system(office.c_str()), 0) << tess_test::ReadText((dir / "log.txt").string());
  const std::string parts =
      tess_test::RunAndRead("unzip -l " + tess_test::ShellQuote((dir / "copied.xlsx").string()));
  for (const char* part : {"xl/worksheets/sheet3.xml", "xl/charts/chart1.xml", "xl/charts/chart2.xml"})
    EXPECT_NE(parts.find(part), std::string::npos) << part << parts;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace xls_compact
