// The notes of an xlsx file reach the grid as the comments of their cells, as those of .xls files do.
#include <gtest/gtest.h>

#include <string>

#include "grid_excel/grid_import.h"
#include "platform/rtl/unicode.h"

namespace grid_excel {
namespace {

TEST(XlsxNotesImport, NotesReachTheGridOnTheirCells) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/xlsx_notes/";
  for (const char* file : {"notes.xlsx", "notes-novml.xlsx"}) {
    sheetgrid::TSheetGridData grid;
    TSheetGridExcelImport import(&grid);
    import.Import(rtl::Utf8ToUtf16(dir + file), u"Notes");
    // Sheet cell B3 lands in grid cell (2, 3).
    EXPECT_EQ(grid.Comments(2, 3), u"Hi there") << file;
    EXPECT_EQ(grid.Comments(4, 10), u"line one\nline two\nline three") << file;
    EXPECT_EQ(grid.CommentCount(), 2) << file;
  }
}

}  // namespace
}  // namespace grid_excel
