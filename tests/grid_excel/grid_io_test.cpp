/*
 * Checks the state TSheetGridExcelIO and its options hold without reading or writing a workbook:
 * what the setters store, what Assign carries over, and what remains once the grid is gone.
 */
#include "grid_excel/grid_io.h"

#include <gtest/gtest.h>

namespace grid_excel {
namespace {

TEST(GridIO, SettersClampLikeTheComponent) {
  TSheetGridExcelIO io;
  struct Case {
    void (TSheetGridExcelIO::*set)(int);
    int (TSheetGridExcelIO::*get)() const;
    // An out-of-range start falls back to 1, not to the nearest bound: grid row 0 is kept, yet -3
    // is stored as 1. Zoom is clamped at both ends, so 5 gives 10 and 1000 gives 400.
    int value, stored;
  } cases[] = {
      {&TSheetGridExcelIO::SetXlsStartRow, &TSheetGridExcelIO::XlsStartRow, 0, 1},
      {&TSheetGridExcelIO::SetXlsStartCol, &TSheetGridExcelIO::XlsStartCol, -2, 1},
      {&TSheetGridExcelIO::SetXlsStartRow, &TSheetGridExcelIO::XlsStartRow, 7, 7},
      {&TSheetGridExcelIO::SetGridStartRow, &TSheetGridExcelIO::GridStartRow, 0, 0},
      {&TSheetGridExcelIO::SetGridStartRow, &TSheetGridExcelIO::GridStartRow, -3, 1},
      {&TSheetGridExcelIO::SetGridStartCol, &TSheetGridExcelIO::GridStartCol, 0, 0},
      {&TSheetGridExcelIO::SetZoom, &TSheetGridExcelIO::Zoom, 5, 10},
      {&TSheetGridExcelIO::SetZoom, &TSheetGridExcelIO::Zoom, 1000, 400},
      {&TSheetGridExcelIO::SetZoom, &TSheetGridExcelIO::Zoom, 150, 150},
  };
  for (const Case& c : cases) {
    (io.*c.set)(c.value);
    EXPECT_EQ((io.*c.get)(), c.stored) << c.value;
  }
  // Setting the version has no effect; the getter still reports the built-in one.
  io.SetVersion(u"9");
  EXPECT_EQ(io.Version(), u"3.6.2");
  EXPECT_EQ(TSheetGridExcelIO::GetVersionNumber(3, 6, 2, 0), u"3.6.2.0");
}

TEST(GridIO, AssignCopiesOnlyTheImportSwitches) {
  TASGIOOptions source, target;
  source.ExportOverwrite = omWarn;
  source.ImportCellProperties = true;
  source.ImportImages = false;
  source.ExportImages = false;
  target.Assign(source);
  // The export fields differ in source, so these values show that target kept its own.
  EXPECT_EQ(target.ExportOverwrite, omNever);
  EXPECT_TRUE(target.ExportImages);
  EXPECT_TRUE(target.ImportCellProperties);
  EXPECT_FALSE(target.ImportImages);
}

TEST(GridIO, RemovingTheGridClearsTheReference) {
  sheetgrid::TSheetGridData grid;
  TSheetGridExcelIO io(&grid);
  EXPECT_EQ(io.Grid(), &grid);
  // The grid is still alive here, so it is this call that drops the pointer.
  io.Notification(&grid);
  EXPECT_EQ(io.Grid(), nullptr);
  EXPECT_EQ(io.GetSheetNamesCount(), 0);
  EXPECT_THROW(io.GetSheetNames(0), std::exception);
}

}  // namespace
}  // namespace grid_excel
