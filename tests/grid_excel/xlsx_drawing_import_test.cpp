// An .xlsx sheet's pictures reach the grid: each picture in the cell its anchor starts in, with the
// bytes of the file inserted (two-cell, one-cell and absolute anchors, as written and re-saved).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "grid_excel/grid_import.h"
#include "platform/rtl/unicode.h"

namespace grid_excel {
namespace {

std::string Dir() { return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/drawingml/"; }

std::vector<uint8_t> XlsxDrawingImportFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct TGridPicture {
  const char* Inserted;
  int Col, Row;  // grid cell: sheet cell A1 is grid cell (1, 1)
};

TEST(XlsxDrawingImport, PicturesReachTheGrid) {
  const struct {
    const char* File;
    std::vector<TGridPicture> Pictures;
  } cases[] = {
      {"pictures-a.xlsx", {{"pictures_red.png", 2, 2}}},
      {"pictures-a-lo.xlsx", {{"pictures_red.png", 2, 2}}},
      {"pictures-b.xlsx", {{"pictures_blue.jpg", 6, 3}, {"pictures_green.gif", 1, 10}}},
      {"pictures-b-lo.xlsx", {{"pictures_blue.jpg", 6, 3}, {"pictures_green.gif", 1, 10}}},
  };
  for (const auto& c : cases) {
    sheetgrid::TSheetGridData grid;
    TSheetGridExcelImport import(&grid);
    import.Import(rtl::Utf8ToUtf16(Dir() + c.File), u"");
    for (const TGridPicture& p : c.Pictures) {
      const sheetgrid::TCellPicture* got = grid.Bitmap(p.Col, p.Row);
      ASSERT_NE(got, nullptr) << c.File << " " << p.Inserted;
      EXPECT_EQ(got->Bytes, XlsxDrawingImportFileBytes(Dir() + p.Inserted)) << c.File << " " << p.Inserted;
    }
  }
}

}  // namespace
}  // namespace grid_excel
