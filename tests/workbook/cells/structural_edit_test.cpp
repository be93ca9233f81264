// Where structural edits put cells and rectangles: inserted, deleted and moved rows and columns.
#include "workbook/cells/structural_edit.h"

#include <gtest/gtest.h>

namespace workbook {
namespace {

// Zero-based last indices of a sheet with 1048576 rows and 16384 columns.
constexpr int32_t kLastRow = 1048575, kLastCol = 16383;

// Zero-based corners, both ends included: {4, 0, 6, 1} covers rows 4 to 6 and columns 0 to 1. The
// defaulted comparison lets EXPECT_EQ check the four corners at once.
struct TBox {
  int32_t R1, C1, R2, C2;
  bool operator==(const TBox&) const = default;
};

struct TAreaCase {
  const char* What;
  TStructuralEdit Edit;
  TBox Before;
  TEditResult Result;
  TBox After;  // as Before when unchanged or deleted
};

TEST(StructuralEdit, Areas) {
  // Rows and Cols take the first index, then a count that is negative for a deletion, then the
  // span across. Rows(0, 3, -2, ...) removes rows 3 and 4, so of rows 4 to 6 the last two survive
  // and close up to 3 to 4. An insertion at row 10 of 5 rows would take an end of 1048573 to
  // 1048578, which is cut to 1048575. A move shifts by the distance between the range's corner and
  // its target: from row 3 to row 20, row 4 becomes 21.
  const TAreaCase cases[] = {
      {"rows inserted above",
       TStructuralEdit::Rows(0, 2, 3, 0, kLastCol),
       {4, 0, 6, 1},
       TEditResult::Moved,
       {7, 0, 9, 1}},
      {"rows inserted inside: grows",
       TStructuralEdit::Rows(0, 5, 3, 0, kLastCol),
       {4, 0, 6, 1},
       TEditResult::Moved,
       {4, 0, 9, 1}},
      {"rows inserted just below",
       TStructuralEdit::Rows(0, 7, 3, 0, kLastCol),
       {4, 0, 6, 1},
       TEditResult::Unchanged,
       {4, 0, 6, 1}},
      {"rows deleted over the top part",
       TStructuralEdit::Rows(0, 3, -2, 0, kLastCol),
       {4, 0, 6, 1},
       TEditResult::Moved,
       {3, 0, 4, 1}},
      {"rows deleted over the bottom part",
       TStructuralEdit::Rows(0, 6, -5, 0, kLastCol),
       {4, 0, 6, 1},
       TEditResult::Moved,
       {4, 0, 5, 1}},
      {"rows deleted over all of it",
       TStructuralEdit::Rows(0, 4, -3, 0, kLastCol),
       {4, 0, 6, 1},
       TEditResult::Deleted,
       {4, 0, 6, 1}},
      {"cells shifted down in other columns",
       TStructuralEdit::Rows(0, 2, 3, 2, 5),
       {4, 0, 6, 1},
       TEditResult::Unchanged,
       {4, 0, 6, 1}},
      {"cells shifted down in a part of its columns",
       TStructuralEdit::Rows(0, 2, 3, 1, 5),
       {4, 0, 6, 1},
       TEditResult::Unchanged,
       {4, 0, 6, 1}},
      {"whole column A:A stays",
       TStructuralEdit::Rows(0, 2, 3, 0, kLastCol),
       {0, 0, kLastRow, 0},
       TEditResult::Unchanged,
       {0, 0, kLastRow, 0}},
      {"pushed past the last row: cut",
       TStructuralEdit::Rows(0, 10, 5, 0, kLastCol),
       {5, 0, kLastRow - 2, 0},
       TEditResult::Moved,
       {5, 0, kLastRow, 0}},
      {"first row pushed past the end",
       TStructuralEdit::Rows(0, 10, 5, 0, kLastCol),
       {kLastRow - 2, 0, kLastRow - 1, 0},
       TEditResult::Deleted,
       {kLastRow - 2, 0, kLastRow - 1, 0}},
      {"columns inserted",
       TStructuralEdit::Cols(0, 1, 2, 0, kLastRow),
       {4, 0, 6, 1},
       TEditResult::Moved,
       {4, 0, 6, 3}},
      {"moved with its range",
       TStructuralEdit::Move(0, TXlsCellRange::Create(3, 0, 8, 2), 20, 5),
       {4, 0, 6, 1},
       TEditResult::Moved,
       {21, 5, 23, 6}},
      {"partly inside a moved range",
       TStructuralEdit::Move(0, TXlsCellRange::Create(5, 0, 8, 2), 20, 5),
       {4, 0, 6, 1},
       TEditResult::Unchanged,
       {4, 0, 6, 1}},
      {"landed on",
       TStructuralEdit::Move(0, TXlsCellRange::Create(20, 0, 25, 3), 4, 0),
       {4, 0, 6, 1},
       TEditResult::Deleted,
       {4, 0, 6, 1}},
  };
  for (const TAreaCase& c : cases) {
    // ArrangeArea rewrites the corners it is given, so it works on a copy and the case keeps its
    // starting box.
    TBox b = c.Before;
    EXPECT_EQ(ArrangeArea(c.Edit, b.R1, b.C1, b.R2, b.C2), c.Result) << c.What;
    // The corners are compared just for a moved area; for the other results the return value alone
    // is checked.
    if (c.Result == TEditResult::Moved) {
      EXPECT_EQ(b, c.After) << c.What;
    }
  }
}

// The calls share r and c, so a step starts from the position the earlier ones left, and
// reordering them changes what is tested.
TEST(StructuralEdit, Cells) {
  int32_t r = 5, c = 2;
  EXPECT_EQ(ArrangeCell(TStructuralEdit::Rows(0, 5, 1, 0, kLastCol), r, c), TEditResult::Moved);
  EXPECT_EQ(r, 6);
  // Row 6 is where the insertion above has just put the cell, so deleting that row deletes the
  // cell.
  EXPECT_EQ(ArrangeCell(TStructuralEdit::Rows(0, 6, -1, 0, kLastCol), r, c), TEditResult::Deleted);
  // Removes columns 0 and 1. The column is still 2 after the deletion above and becomes 0.
  EXPECT_EQ(ArrangeCell(TStructuralEdit::Cols(0, 0, -2, 0, kLastRow), r, c), TEditResult::Moved);
  EXPECT_EQ(c, 0);
  // One row inserted at the top would push a cell in the last row off the sheet.
  r = kLastRow;
  EXPECT_EQ(ArrangeCell(TStructuralEdit::Rows(0, 0, 1, 0, kLastCol), r, c), TEditResult::Deleted);
  // A moved cell lands; the cell it lands on goes; an edit that moves nothing changes nothing.
  r = 1;
  c = 1;
  const TStructuralEdit move = TStructuralEdit::Move(0, TXlsCellRange::Create(1, 1, 1, 1), 3, 3);
  EXPECT_EQ(ArrangeCell(move, r, c), TEditResult::Moved);
  // The same edit again: r and c are now 3, 3, the target of the move, so the cell stands where
  // another one lands.
  EXPECT_EQ(ArrangeCell(move, r, c), TEditResult::Deleted);
  EXPECT_EQ(ArrangeCell(TStructuralEdit::Rows(0, 0, 0, 0, kLastCol), r, c), TEditResult::Unchanged);
}

}  // namespace
}  // namespace workbook
