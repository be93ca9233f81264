// The sheet reader shared by the workbook import bridge and the grid IO component: what to copy and
// where to put it. Internal to the bridges.
#pragma once

#include <functional>

#include "platform/rtl/variant.h"
#include "platform/sheetgrid/sheet_grid.h"

namespace workbook {
class TXlsFile;
}

namespace grid_excel {

struct TReadPlan {
  // The grid IO component's rules: row heights and column widths one pixel larger, 15 twips and 256/7
  // width units a pixel, any fill pattern but "none" shows its colour, the footer rows and right
  // columns of the grid kept when it grows, every visited cell gets a text.
  bool Io = false;
  int GridStartRow = 1, GridStartCol = 1, XlsStartRow = 1, XlsStartCol = 1;
  int Zoom = 0;  // percent; 0: the sheet's own
  bool Clear = true, Print = true, Resize = true, Sizes = true, Formatting = true, Locked = false,
       Formulas = true, Html = false, Comments = true, Outlines = true, Images = true;
  // Each cell read keeps its source (sheetgrid::TCellSource): value, formula, number format, borders.
  bool Sources = true;
  // The workbook's rows are freed as they are read (the workbook is read only to be shown and then
  // dropped); kept when the sheet has formulas.
  bool ReleaseRows = false;
  // Texts trimmed and their line breaks made CR LF.
  bool CellFormats = true;
  // Only sheet rows FirstRow..LastRow are read (cells, heights, and the widths of the columns they
  // reach): the grid grows to hold them and keeps the rest as it is. Merged areas, comments, pictures,
  // the outline and the page settings are left out.
  bool RowsOnly = false;
  int FirstRow = 1, LastRow = 0;
  // Pixels added to every row height and column width that is not 0, and to the default ones, for
  // the lines drawn between the cells.
  int LinePixels = 0;
  // After each sheet row: the row and the last row, both counted from XlsStartRow.
  std::function<void(int, int)> Progress;
  // For each cell the grid shows as a text of the sheet (a string value, or the text result of a
  // formula shown as its result): its grid column and row.
  std::function<void(int, int)> TextCell;
  // For each formula the grid shows as its formula text: its grid column and row and the result the
  // file holds for it (empty when the result is an error or none).
  std::function<void(int, int, const rtl::Variant&)> FormulaResult;
};

// Reads the workbook's active sheet into the grid.
void ReadSheetIntoGrid(workbook::TXlsFile& xls, sheetgrid::TSheetGridData& grid, const TReadPlan& plan);

}  // namespace grid_excel
