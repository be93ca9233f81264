// An .xls sheet's comments and pictures reach the grid: each comment's text in its cell, each picture
// in the cell its anchor starts in, with the bytes of the file inserted.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "grid_excel/grid_import.h"
#include "platform/rtl/unicode.h"

namespace grid_excel {
namespace {

std::vector<uint8_t> XlsDrawingImportFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(XlsDrawingImport, CommentsAndPicturesReachTheGrid) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/";
  sheetgrid::TSheetGridData grid;
  TSheetGridExcelImport import(&grid);
  import.Import(rtl::Utf8ToUtf16(dir + "drawing.xls"), u"");
  // Sheet cell A1 lands in grid cell (1, 1).
  EXPECT_EQ(grid.Comments(1, 1), u"alpha");
  EXPECT_EQ(grid.Comments(3, 3), u"beta");
  EXPECT_EQ(grid.CommentCount(), 2);
  const sheetgrid::TCellPicture* red = grid.Bitmap(2, 2);
  const sheetgrid::TCellPicture* blue = grid.Bitmap(5, 10);
  ASSERT_NE(red, nullptr);
  ASSERT_NE(blue, nullptr);
  EXPECT_EQ(red->Bytes, XlsDrawingImportFileBytes(dir + "drawing_red.png"));
  EXPECT_EQ(blue->Bytes, XlsDrawingImportFileBytes(dir + "drawing_blue.jpg"));
  EXPECT_NE(grid.Bitmap(8, 2), nullptr);
  // The group's two pictures both start in its first cell: the grid keeps one picture per cell.
  EXPECT_NE(grid.Bitmap(2, 20), nullptr);
}

}  // namespace
}  // namespace grid_excel
