// Pivot tables on the cells of a sheet. A sheet's view records (SXVIEW) hold where each of its pivot
// tables lies: its range, the first row of its header, the first row and column of its data. A pivot
// cache's source range in the globals (DCONREF) holds the cells its table is made of, on a sheet named
// in the record. Both follow the cells when rows or columns of their sheet are inserted or deleted; a
// change that would cut into a table, or delete every cell of a source, is refused before anything moves.
#pragma once

#include <string>

#include "xls_compact/records/base_record.h"

namespace xls_compact {

// One direction of a change: the rows (or columns) from Pos on move by Count; a Count below 0 deletes
// the rows Pos .. Pos - Count - 1. Limit is the last row or column of a sheet.
struct TLineShift {
  int Pos = 0, Count = 0;
  bool Columns = false;
  int Limit() const { return Columns ? 255 : 65535; }
};

// A pivot table's view record on a sheet named sheetName: raises "Rows or columns can't be inserted or
// deleted inside the pivot table at ..." when the change falls inside the table, and "Too many entries
// ..." when it would push the table off the sheet.
void CheckPivotViewShift(const TBaseRecord& view, const TLineShift& shift, std::u16string_view sheetName);
// Moves the view with its cells (after CheckPivotViewShift let the change pass).
void ShiftPivotView(TBaseRecord& view, const TLineShift& shift);

// The sheet of a pivot cache's source range when that range lies in this workbook; empty for a source in
// another workbook.
std::u16string PivotSourceSheet(const TBaseRecord& source);
// The source range: raises "The cells a pivot table is made of (...) can't be deleted" when the change
// deletes all of them, "Too many entries ..." when it would push them off the sheet.
void CheckPivotSourceShift(const TBaseRecord& source, const TLineShift& shift);
// The source range follows its cells: it moves with rows inserted or deleted before it, grows with rows
// inserted inside it and shrinks with rows deleted from it. One over every row (or column) keeps its span.
void ShiftPivotSource(TBaseRecord& source, const TLineShift& shift);

}  // namespace xls_compact
