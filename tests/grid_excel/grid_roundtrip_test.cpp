// A grid written by the export and read back by the import into an empty grid keeps what the export
// wrote: values, merged areas, fill, font, row heights, column widths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "grid_excel/grid_export.h"
#include "grid_excel/grid_io.h"
#include "platform/rtl/unicode.h"
#include "tests/grid_excel/grid_test_support.h"

namespace grid_excel {
namespace {

namespace fs = std::filesystem;
using sheetgrid::TSheetGridData;

TEST(GridRoundTrip, ExportThenImportKeepsTheGrid) {
  const fs::path dir = fs::temp_directory_path() / ("tess_grid_roundtrip_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::u16string file = rtl::Utf8ToUtf16((dir / "round.xls").string());

  TSheetGridData g;
  MakeFormattedGrid(g);
  g.SetCells(1, 1, u"plain");
  g.SetCells(4, 4, u"12.5");
  TSheetGridExcelIO out(&g);
  out.XLSExport(file, u"Data");

  TSheetGridData back;
  TSheetGridExcelIO in(&back);
  in.Options().ImportCellProperties = true;
  in.XLSImport(file, u"Data");
  ASSERT_EQ(in.GetSheetNamesCount(), 1);
  EXPECT_EQ(in.GetSheetNames(0), u"Data");

  EXPECT_EQ(back.Cells(1, 1), u"plain");
  EXPECT_EQ(back.Cells(2, 2), u"Merged");
  EXPECT_EQ(back.Cells(4, 4), u"12.5");
  const sheetgrid::TMergeInfo m = back.MergeInfo(3, 3);
  EXPECT_EQ(m.BaseCol, 2);
  EXPECT_EQ(m.BaseRow, 2);
  EXPECT_EQ(m.ColSpan, 3);
  EXPECT_EQ(m.RowSpan, 2);
  EXPECT_EQ(back.Colors(2, 2), 0xFFFF0000u);
  EXPECT_EQ(back.FontNames(2, 2), u"Arial");
  EXPECT_DOUBLE_EQ(back.FontSizes(2, 2), 11.5);
  EXPECT_TRUE(back.FontStyles(2, 2) & sheetgrid::fsBold);
  EXPECT_EQ(back.RowHeights(2), 21);
  EXPECT_EQ(back.RowHeights(1), 18);
  EXPECT_EQ(back.ColWidths(2), 64);
  EXPECT_EQ(back.ColWidths(1), 80);
  // Pictures come back once the workbook engine reads them; the export's picture itself is checked
  // through the compact engine and LibreOffice (grid_export_test).
  if (!back.Pictures().empty()) {
    const sheetgrid::TCellPicture* p = back.Bitmap(2, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Bytes, kRedPng);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace grid_excel
