// A number the user types into a cell read from a workbook shows through the cell's number format, as
// the numbers read with the cell do: "2500.5" typed into a currency cell shows as the currency amount.
// The cell's source becomes that number with the text it is shown with, so a save writes the number
// with the cell's format and the cell still counts as a number of the workbook.
#pragma once

#include "platform/sheetgrid/sheet_grid.h"

namespace grid_excel {

// Call after the cell's text was changed by typing. Returns true when the cell now shows the typed
// number formatted; false (the cell left as typed) when the cell has no source, its format is General
// or text, or its text is not a plain number.
bool ShowTypedNumberFormatted(sheetgrid::TSheetGridData& grid, int col, int row);

// Call after ShowTypedNumberFormatted. A cell the workbook aligns by its content (the General
// alignment), still aligned as it was read, is aligned as its new content: a number on the right,
// anything else on the left (text typed over a number no longer shows right-aligned). A save still
// writes the General alignment.
void AlignTypedCell(sheetgrid::TSheetGridData& grid, int col, int row);

}  // namespace grid_excel
