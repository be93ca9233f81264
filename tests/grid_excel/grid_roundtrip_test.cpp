// A grid written by the export and read back by the import into an empty grid keeps what the export
// wrote: values, merged areas, fill, font, row heights, column widths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "grid_excel/grid_export.h"
#include "grid_excel/grid_io.h"
#include "platform/rtl/unicode.h"

namespace grid_excel {
namespace {

namespace fs = std::filesystem;
using sheetgrid::TSheetGridData;

// 16 x 16 pixels of pure red.
const std::vector<uint8_t> kRedPng = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x91, 0x68,
    0x36, 0x00, 0x00, 0x00, 0x16, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xF8, 0xCF, 0xC0, 0x40,
    0x12, 0x62, 0x18, 0xD5, 0x30, 0xAA, 0x61, 0xF8, 0x6A, 0x00, 0x00, 0x90, 0xF9, 0xFF, 0x01, 0xF2,
    0xEE, 0xE8, 0x57, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

TEST(GridRoundTrip, ExportThenImportKeepsTheGrid) {
  const fs::path dir = fs::temp_directory_path() / ("tess_grid_roundtrip_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::u16string file = rtl::Utf8ToUtf16((dir / "round.xls").string());

  TSheetGridData g;
  g.SetColumnCount(6);
  g.SetRowCount(6);
  g.SetDefaultRowHeight(18);
  g.SetDefaultColumnWidth(80);
  g.SetRowHeights(2, 21);
  g.SetColWidths(2, 64);
  g.SetCells(2, 2, u"Merged");
  g.MergeCells(2, 2, 3, 2);
  g.SetColors(2, 2, 0xFFFF0000);
  g.SetFontNames(2, 2, u"Arial");
  g.SetFontSizes(2, 2, 11.5);
  g.SetFontStyles(2, 2, sheetgrid::fsBold);
  g.CreateBitmap(2, 2, kRedPng);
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
