// What the cells of a sheet grid read from a workbook hold, for the copies that take them elsewhere: the
// stored value rather than the text the grid shows of it (a date under dd/mm/yyyy, a number rounded by
// its format, a formula's result), and the copy of a cell with its value, look and formula into another
// grid.
#pragma once

#include <string>

#include "platform/sheetgrid/sheet_grid.h"

namespace grid_excel {

struct TStoredValue {
  enum TKind : uint8_t { svEmpty, svNumber, svDate, svBoolean, svText, svError };
  TKind Kind = svEmpty;
  // A number; a date as days since 1899-12-30 with the time of day as the fraction; a boolean as 0 or 1.
  double Number = 0;
  // A text or an error's text ("#DIV/0!").
  std::u16string Text;
};

// The value of grid cell (col, row). A cell read from a workbook that still shows the text it was read
// with gives the value the sheet holds (a formula its cached result; a number under a date or time
// format a date); any other cell gives its text, or nothing when it has none.
TStoredValue StoredValue(const sheetgrid::TSheetGridData& grid, int col, int row);

// The value as a text field takes it: a text as it is, a number in the shortest form that reads back as
// the same double ("0.3333333333333333"), a date as "2008-04-07" (with " 12:30:00" when it has a time
// of day), TRUE or FALSE, an error's text.
std::u16string StoredText(const TStoredValue& value);

// Copies cell (fromCol, fromRow) of `from` to (toCol, toRow) of `to` (which must have that cell): its
// text, look, comment, hyperlink, picture and what the workbook held for it, so that writing `to` writes
// the stored value with its number format. A formula goes with it only when the cell keeps its place;
// moved, it would read other cells, so it arrives as the result it had. A cell with neither text nor
// source leaves the target cell's text and look as they were (its picture, comment or hyperlink still
// goes).
void CopyGridCell(const sheetgrid::TSheetGridData& from, int fromCol, int fromRow,
                  sheetgrid::TSheetGridData& to, int toCol, int toRow);

}  // namespace grid_excel
