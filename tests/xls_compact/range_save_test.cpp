// A range of one sheet saved as a workbook of its own: what the saved stream holds, read back by the
// engine, by xlrd (against the source workbook) and by LibreOffice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/rtl/errors.h"
#include "platform/rtl/files.h"
#include "tests/support/biff_records.h"
#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/workbook.h"

namespace xls_compact {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Sheet "Sheet1": numbers in A1:F10 (row r, column c holds r * 10 + c), a text in A12, merged B2:C3
// and E5:F6, page breaks above rows 3 and 8 and left of columns 2 and 5, links on B2 and on E8:F9, a wide
// column C, a tall row 4; then "Sheet2" and "Sheet3" with a value each.
void MakeSource(TWorkbook& wb) {
  wb.NewFile();
  wb.InsertSheets(-1, 1, 2);
  TWorkSheet& ws = *wb.WorkSheet(0);
  TCellList& cells = ws.CellList();
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 6; ++c)
      cells.SetValueX2(r, c, TXlsVariant::FromDouble(r * 10 + c + 0.5), -1, nullptr, false);
  }
  cells.SetValueX2(11, 0, TXlsVariant::FromText(u"below"), -1, nullptr, false);
  ws.MergedCells().MergeCells(1, 1, 2, 2);
  ws.MergedCells().MergeCells(4, 4, 5, 5);
  ws.HPageBreaks().AddBreak(3);
  ws.HPageBreaks().AddBreak(8);
  ws.VPageBreaks().AddBreak(2);
  ws.VPageBreaks().AddBreak(5);
  THyperLink web;
  web.Text = u"http://example.com/b2";
  ws.AddHyperLink(TXlsCellRange{1, 1, 1, 1}, web);
  THyperLink web2;
  web2.Text = u"http://example.com/e8";
  ws.AddHyperLink(TXlsCellRange{4, 7, 5, 8}, web2);
  ws.RowColSettings().SetColWidth(2, 5000);
  ws.RowColSettings().SetRowHeight(3, 600);
  wb.WorkSheet(1)->CellList().SetValueX2(0, 0, TXlsVariant::FromDouble(2), -1, nullptr, false);
  wb.WorkSheet(2)->CellList().SetValueX2(0, 0, TXlsVariant::FromDouble(3), -1, nullptr, false);
}

struct TRangeCase {
  const char* Name;
  TXlsCellRange Range;  // Left, Top, Right, Bottom
  int Cells;            // cells read back
  int Merged;           // merged ranges kept
  int Links;            // hyperlinks kept
  int HBreaks, VBreaks;
};

const TRangeCase kCases[] = {
    {"inside", {1, 1, 3, 3}, 9, 1, 1, 1, 1},             // B2:D4
    {"across_merged", {0, 0, 4, 4}, 25, 1, 1, 1, 1},     // A1:E5 cuts E5:F6
    {"single_cell", {2, 6, 2, 6}, 1, 0, 0, 0, 1},        // C7
    {"whole_rows", {0, 3, 255, 5}, 18, 1, 0, 1, 2},      // rows 4..6
    {"link_overlap", {5, 8, 7, 11}, 2, 0, 1, 1, 1},      // F9:H12 meets E8:F9
    {"outside_cells", {10, 20, 12, 30}, 0, 0, 0, 0, 0},  // K21:M31
    {"right_of_cells", {10, 0, 12, 3}, 0, 0, 0, 1, 0},   // K1:M4: rows with ROW records, no cells
};

class RangeSave : public ::testing::TestWithParam<TRangeCase> {};

TEST_P(RangeSave, HoldsOnlyTheRange) {
  const TRangeCase& c = GetParam();
  TWorkbook wb;
  MakeSource(wb);
  TMemoryBiffStream stream;
  wb.SaveRangeToStream(stream, 0, c.Range);
  const Bytes bytes = stream.Bytes();

  // One BOUNDSHEET whose offset is the sheet's BOF; no drawing group; no sheet drawing.
  const auto recs = tess_test::BiffRecords(bytes);
  int boundSheets = 0;
  size_t sheetBof = 0;
  for (const tess_test::BiffRecord& r : recs) {
    if (r.Id == RecordId::BoundSheet) {
      ++boundSheets;
      sheetBof = r.U32(0);
    }
    EXPECT_NE(r.Id, RecordId::MsoDrawingGroup);
    EXPECT_NE(r.Id, RecordId::MsoDrawing);
  }
  ASSERT_EQ(boundSheets, 1);
  // DIMENSIONS and every ROW record are well formed: first <= last, whatever the range cuts away.
  for (const tess_test::BiffRecord& r : recs) {
    if (r.Id == RecordId::Dimensions) {
      EXPECT_LE(r.U32(0), r.U32(4));
      EXPECT_LE(r.U16(8), r.U16(10));
    }
    if (r.Id == RecordId::Row) {
      EXPECT_LE(r.U16(2), r.U16(4));
    }
  }
  ASSERT_LT(sheetBof + 4, bytes.size());
  EXPECT_EQ(bytes[sheetBof], 0x09);
  EXPECT_EQ(bytes[sheetBof + 1], 0x08);

  TWorkbook back;
  back.LoadFromWorkbookStream(bytes);
  ASSERT_EQ(back.SheetCount(), 1);
  EXPECT_EQ(back.Globals().SheetNameByIndex(0), u"Sheet1");
  EXPECT_EQ(back.ActiveSheet(), 0);
  TWorkSheet& ws = *back.WorkSheet(0);
  TCellList& cells = ws.CellList();
  int found = 0;
  for (int r = 0; r < cells.Count(); ++r) {
    TCellRecordList* row = cells.Row(r);
    for (int i = 0; row && i < row->Count(); ++i) {
      const int col = row->Column(i);
      EXPECT_TRUE(r >= c.Range.Top && r <= c.Range.Bottom && col >= c.Range.Left && col <= c.Range.Right)
          << r << "," << col;
      int xf;
      bool f;
      if (r < 10 && col < 6) {
        EXPECT_EQ(cells.GetValueX2(r, col, xf, f).AsDouble(), r * 10 + col + 0.5);
      }
      ++found;
    }
  }
  EXPECT_EQ(found, c.Cells);
  EXPECT_EQ(ws.MergedCells().MergedCount(), c.Merged);
  for (int i = 0; i < ws.MergedCells().MergedCount(); ++i) {
    const TXlsCellRange m = ws.MergedCells().MergedCell(i);
    EXPECT_TRUE(m.Top >= c.Range.Top && m.Bottom <= c.Range.Bottom && m.Left >= c.Range.Left &&
                m.Right <= c.Range.Right);
  }
  EXPECT_EQ(ws.HyperLinkCount(), c.Links);
  EXPECT_EQ(ws.HPageBreaks().Count(), c.HBreaks);
  EXPECT_EQ(ws.VPageBreaks().Count(), c.VBreaks);
  // Column C is wide in the saved file when the range holds it; row 4 keeps its height when it is saved.
  TRowColSettings settings = ws.RowColSettings();
  const bool hasC = c.Range.Left <= 2 && c.Range.Right >= 2;
  EXPECT_EQ(settings.GetColWidth(2, false) == 5000, hasC);
  if (c.Range.Top <= 3 && c.Range.Bottom >= 3) {
    EXPECT_EQ(settings.GetRowHeight(3, false), 600);
  }

  // The source is untouched: its whole save is what it was.
  TWorkbook again;
  MakeSource(again);
  EXPECT_EQ(wb.SaveWorkbookStream(), again.SaveWorkbookStream());
}

INSTANTIATE_TEST_SUITE_P(Cases, RangeSave, ::testing::ValuesIn(kCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

// A range of the second of three sheets: the saved workbook is that sheet alone, active and selected.
TEST(RangeSaveSheets, SecondSheetIsSavedAlone) {
  TWorkbook wb;
  MakeSource(wb);
  wb.SetActiveSheet(2);
  TMemoryBiffStream stream;
  wb.SaveRangeToStream(stream, 1, TXlsCellRange{0, 0, 255, 65535});
  TWorkbook back;
  back.LoadFromWorkbookStream(stream.Bytes());
  ASSERT_EQ(back.SheetCount(), 1);
  EXPECT_EQ(back.Globals().SheetNameByIndex(0), u"Sheet2");
  EXPECT_EQ(back.ActiveSheet(), 0);
  ASSERT_NE(back.WorkSheet(0)->Window2(), nullptr);
  EXPECT_TRUE(back.WorkSheet(0)->Window2()->Selected());
  int xf;
  bool f;
  EXPECT_EQ(back.WorkSheet(0)->CellList().GetValueX2(0, 0, xf, f).AsDouble(), 2);
  // The source keeps its active sheet and selection.
  EXPECT_EQ(wb.ActiveSheet(), 2);
  EXPECT_FALSE(wb.WorkSheet(1)->Window2()->Selected());
}

TEST(RangeSaveSheets, ErrorsChangeNothing) {
  struct TBad {
    int Sheet;
    TXlsCellRange Range;
    const char* Message;
  };
  const TBad bad[] = {
      {3, {0, 0, 1, 1}, "Sheet number \"3\" invalid. Must be between 0 and 2"},
      {-1, {0, 0, 1, 1}, "Sheet number \"-1\" invalid. Must be between 0 and 2"},
      {0, {0, 5, 1, 4}, "Invalid Row (5)"},
      {0, {0, 0, 1, 65536}, "Invalid Row (0)"},
      {0, {3, 0, 2, 1}, "Invalid Column (3)"},
      {0, {-1, 0, 2, 1}, "Invalid Column (-1)"},
      {1, {0, 0, 1, 1}, "There are not visible sheets on the file"},  // Sheet2 hidden below
  };
  TWorkbook wb;
  MakeSource(wb);
  wb.Globals().BoundSheets().SetSheetVisible(1, 1);
  const Bytes before = wb.SaveWorkbookStream();
  for (const TBad& b : bad) {
    TMemoryBiffStream stream;
    try {
      wb.SaveRangeToStream(stream, b.Sheet, b.Range);
      ADD_FAILURE() << "no error for sheet " << b.Sheet;
    } catch (const rtl::Exception& e) {
      EXPECT_STREQ(e.what(), b.Message);
    }
  }
  EXPECT_EQ(wb.SaveWorkbookStream(), before);
}

using tess_test::ShellQuote;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// xlrd reads from each saved file the source sheet's cells of the range at their places, its merged
// ranges wholly inside the range and the links that meet it: the cases above, and a range of every sheet
// of each real BIFF8 file (the middle of its used area).
TEST(RangeSaveOracles, XlrdReadsTheRangeOfTheSource) {
  const tess_test::TTempDir temp("tess_range_xlrd");
  const fs::path& dir = temp.Path();
  std::string command = "/usr/bin/python3 " +
                        ShellQuote(std::string(TESS_SOURCE_DIR) + "/tests/xls_compact/compare_range_xlrd.py");
  auto add = [&](const fs::path& original, int sheet, const TXlsCellRange& r, const fs::path& saved) {
    command += " " + ShellQuote(original.string()) + " " + std::to_string(sheet) + " " +
               std::to_string(r.Top) + " " + std::to_string(r.Left) + " " + std::to_string(r.Bottom) + " " +
               std::to_string(r.Right) + " " + ShellQuote(saved.string());
  };
  TWorkbook source;
  MakeSource(source);
  const fs::path sourceFile = dir / "source.xls";
  source.SaveToFile(sourceFile.string());
  for (const TRangeCase& c : kCases) {
    const fs::path saved = dir / (std::string(c.Name) + ".xls");
    source.SaveRangeToFile(saved.string(), 0, c.Range);
    add(sourceFile, 0, c.Range, saved);
  }
  int n = 0;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(TESS_FIXTURES_DIR) / "real")) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".xls" && ext != ".XLS")) continue;
    TWorkbook wb;
    try {
      wb.LoadFromFile(e.path().string());
    } catch (const rtl::Exception&) {
      continue;
    }
    for (int s = 0; s < wb.SheetCount(); ++s) {
      TWorkSheet* ws = wb.WorkSheet(s);
      if (!ws || wb.Globals().BoundSheets().GetSheetVisible(s) != 0) continue;
      const int rows = std::max(ws->CellList().Count(), 1);
      const TXlsCellRange range{1, rows / 4, 6, std::max(rows / 4, rows * 3 / 4)};
      const fs::path saved = dir / (std::to_string(n++) + "_" + e.path().filename().string());
      try {
        wb.SaveRangeToFile(saved.string(), s, range);
      } catch (const rtl::Exception& ex) {
        ADD_FAILURE() << e.path() << " sheet " << s << ": " << ex.what();
        continue;
      }
      TWorkbook back;
      EXPECT_NO_THROW(back.LoadFromFile(saved.string())) << saved;
      // Names local to the sheets left out keep their scope (formulas address names by position); xlrd
      // fails on a name formula that refers to such a name.
      if (e.path().filename() == "namesdemo.xls") {
        std::cout << "not compared: " << saved.filename().string()
                  << ": names refer to names local to other sheets\n";
        continue;
      }
      add(e.path(), s, range, saved);
    }
  }
  command += " > " + ShellQuote((dir / "report.txt").string()) + " 2>&1";
  const int rc = std::system(command.c_str());
  const std::string report = ReadText(dir / "report.txt");
  std::cout << report;
  EXPECT_EQ(rc, 0) << report;
}

// LibreOffice converts a saved range to CSV: the cells of the range at their places, nothing else.
TEST(RangeSaveOracles, LibreOfficeConvertsASavedRange) {
  if (!fs::exists("/usr/bin/soffice")) TESS_SKIP_UNLESS_CI("no LibreOffice");
  const tess_test::TTempDir temp("tess_range_lo");
  const fs::path& dir = temp.Path();
  TWorkbook wb;
  MakeSource(wb);
  wb.SaveRangeToFile((dir / "range.xls").string(), 0, TXlsCellRange{1, 1, 2, 2});  // B2:C3
  const std::string cmd = "cd " + ShellQuote(dir.string()) +
                          " && timeout 300 /usr/bin/soffice -env:UserInstallation=file://" +
                          (dir / "profile").string() + " --headless --convert-to csv --outdir " +
                          ShellQuote((dir / "out").string()) + " range.xls > log.txt 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadText(dir / "log.txt");
  EXPECT_EQ(ReadText(dir / "out" / "range.csv"), ",,\n,11.5,12.5\n,21.5,22.5\n");
}

}  // namespace
}  // namespace xls_compact

namespace xls_compact {
namespace {

// An array formula (K5:M5 of a real file) or a data table (E4:G9) cut by the range is written as the
// values of its cells: the rest of its block is not in the file. A range holding the whole block keeps
// the formulas.
TEST(RangeSaveBlocks, BlocksCutByTheRangeBecomeValues) {
  struct TCase {
    const char* File;
    int Sheet;
    TXlsCellRange Range;
    int Row, Col;  // a cell of the block inside the range
    bool Formula;  // written as a formula
  };
  const TCase cases[] = {
      {"52527.xls", 0, {10, 4, 12, 4}, 4, 10, true},    // K5:M5, the whole array
      {"52527.xls", 0, {10, 4, 11, 4}, 4, 10, false},   // K5:L5
      {"52527.xls", 0, {11, 0, 20, 30}, 4, 11, false},  // L1:U31, the array's first cell left out
      {"44958.xls", 3, {4, 3, 6, 8}, 4, 5, true},       // E4:G9, the whole table
      {"44958.xls", 3, {4, 3, 6, 6}, 4, 5, false},      // E4:G7
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.File) + " " + std::to_string(c.Range.Right));
    TWorkbook wb;
    wb.LoadFromFile(std::string(TESS_FIXTURES_DIR) + "/real/poi/test-data/spreadsheet/" + c.File);
    TCellList& source = wb.WorkSheet(c.Sheet)->CellList();
    int xf;
    bool isFormula;
    const TXlsVariant value = source.GetValueX2(c.Row, c.Col, xf, isFormula);
    ASSERT_TRUE(isFormula);
    TMemoryBiffStream stream;
    wb.SaveRangeToStream(stream, c.Sheet, c.Range);
    TWorkbook back;
    back.LoadFromWorkbookStream(stream.Bytes());
    TCellList& saved = back.WorkSheet(0)->CellList();
    for (int r = c.Range.Top; r <= c.Range.Bottom; ++r) {
      for (int col = c.Range.Left; col <= c.Range.Right; ++col) {
        bool f1, f2;
        int x1, x2;
        const TXlsVariant v1 = source.GetValueX2(r, col, x1, f1);
        const TXlsVariant v2 = saved.GetValueX2(r, col, x2, f2);
        EXPECT_TRUE(v1 == v2) << r << "," << col;
        EXPECT_EQ(x1, x2) << r << "," << col;
      }
    }
    EXPECT_TRUE(saved.GetValueX2(c.Row, c.Col, xf, isFormula) == value);
    EXPECT_EQ(isFormula, c.Formula);
  }
}

}  // namespace
}  // namespace xls_compact
