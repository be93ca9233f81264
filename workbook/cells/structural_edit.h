// A structural edit of one sheet (rows or columns inserted or deleted, a range moved) and where it
// puts a cell or a rectangle of cells of that sheet. Formula references, merged ranges and the cell
// store all follow an edit by these rules. Rows and columns are 0-based.
#pragma once

#include <cstdint>

#include "workbook/cells/cell_range.h"

namespace workbook {

struct TStructuralEdit {
  enum class TKind { Rows, Cols, Move };
  TKind Kind = TKind::Rows;
  // The edited sheet, 0-based.
  int32_t Sheet = -1;
  // Rows and Cols: Count lines inserted before line At (a negative count deletes -Count lines from At
  // on). Only cells whose coordinate on the other axis lies within CrossFirst..CrossLast move: a
  // block of cells shifted down (or right) rather than whole rows (columns).
  int32_t At = 0, Count = 0;
  int32_t CrossFirst = 0, CrossLast = 0;
  // Move: the cells of Range move by the offsets; the cells they land on are overwritten.
  TXlsCellRange Range;
  int32_t RowOffset = 0, ColOffset = 0;

  static TStructuralEdit Rows(int32_t sheet, int32_t at, int32_t count, int32_t firstCol, int32_t lastCol);
  static TStructuralEdit Cols(int32_t sheet, int32_t at, int32_t count, int32_t firstRow, int32_t lastRow);
  static TStructuralEdit Move(int32_t sheet, const TXlsCellRange& range, int32_t newRow, int32_t newCol);
  bool IsEmpty() const;
};

enum class TEditResult { Unchanged, Moved, Deleted };

// A cell (or a one-cell reference): at or after an insertion it moves on; inside a deletion it is
// Deleted, after it it moves back; inside a moved range it moves with it; a cell a move lands on (and
// did not move itself) is Deleted. Pushed past the sheet's last row or column: Deleted.
TEditResult ArrangeCell(const TStructuralEdit& edit, int32_t& row, int32_t& col);

// A rectangle (an area reference, a merged range): an insertion inside it makes it grow; a deletion
// that covers all of it Deletes it, one that covers a part cuts it; a move takes it along when it lies
// wholly inside the moved range and Deletes it when it lies wholly inside the cells landed on.
// Rectangles that reach past the shifted block on the other axis, and those spanning the whole axis
// of the edit (A:A for rows), stay. Pushed past the sheet's end it is cut there; when its first line
// is pushed past the end it is Deleted.
TEditResult ArrangeArea(const TStructuralEdit& edit, int32_t& r1, int32_t& c1, int32_t& r2, int32_t& c2);

}  // namespace workbook
