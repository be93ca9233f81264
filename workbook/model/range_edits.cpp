// Structural edits of the workbook container: rows and columns inserted (with copies of a range),
// deleted or moved on one sheet, and the formulas of the whole workbook following them.
#include <algorithm>

#include "workbook/cells/formula_cells.h"
#include "workbook/cells/structural_edit.h"
#include "workbook/formulas/token_operations.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/xls_file.h"

namespace workbook {

namespace {

bool SpansAllColumns(const TXlsCellRange& r) { return r.Left <= 0 && r.Right >= WbConsts::MaxColumnIndex; }
bool SpansAllRows(const TXlsCellRange& r) { return r.Top <= 0 && r.Bottom >= WbConsts::MaxRowIndex; }

TStructuralEdit RowEdit(int32_t sheet, const TXlsCellRange& block, int32_t count) {
  const bool whole = SpansAllColumns(block);
  return TStructuralEdit::Rows(sheet, block.Top, count, whole ? 0 : block.Left,
                               whole ? WbConsts::MaxColumnIndex : block.Right);
}

TStructuralEdit ColEdit(int32_t sheet, const TXlsCellRange& block, int32_t count) {
  const bool whole = SpansAllRows(block);
  return TStructuralEdit::Cols(sheet, block.Left, count, whole ? 0 : block.Top,
                               whole ? WbConsts::MaxRowIndex : block.Bottom);
}

// The parts of a sheet bound to cell ranges follow an edit of the sheet: merged ranges, hyperlinks and
// data validations.
void ArrangeRangeParts(TSheet& s, const TStructuralEdit& edit) {
  s.MergedCells.Arrange(edit);
  s.HLinks.Arrange(edit);
  s.DataValidations.Arrange(edit);
}

void ArrangeSheetParts(TSheet& s, const TStructuralEdit& edit, const TXlsCellRange& block) {
  ArrangeRangeParts(s, edit);
  if (edit.Kind == TStructuralEdit::TKind::Rows && SpansAllColumns(block)) {
    if (edit.Count > 0)
      s.SheetGlobals.HPageBreaks.InsertRowsOrColumns(edit.At, edit.Count);
    else
      s.SheetGlobals.HPageBreaks.DeleteRowsOrColumns(edit.At, -edit.Count);
  } else if (edit.Kind == TStructuralEdit::TKind::Cols && SpansAllRows(block)) {
    if (edit.Count > 0) {
      s.SheetGlobals.VPageBreaks.InsertRowsOrColumns(edit.At, edit.Count);
      s.Columns.ArrangeInsertCols(edit.At, edit.Count);
    } else {
      s.SheetGlobals.VPageBreaks.DeleteRowsOrColumns(edit.At, -edit.Count);
      s.Columns.ArrangeDeleteCols(edit.At, -edit.Count);
    }
  }
}

}  // namespace

void TWorkbook::WalkCellFormulaNames(TDeletedRanges& ranges) {
  for (int32_t i = 0; i < SheetCount(); ++i) {
    TSheet& sheet = *Sheets[static_cast<size_t>(i)];
    for (TFormulaCellRecord* f = sheet.Cells.FormulaCache().First(); f; f = TFormulaCache::Next(f)) {
      try {
        if (TParsedTokenList* tokens = f->Tokens()) TTokenManipulator::FlagUsedNames(*tokens, ranges);
        if (TParsedTokenList* tokens = f->ArrayTokens()) TTokenManipulator::FlagUsedNames(*tokens, ranges);
      } catch (const TTokenFailure& failure) {
        RaiseXlsAdapterError(TXlsAdapterError::ErrorInWorksheetName, {GetSheetName(i + 1), failure.TokenId});
      }
    }
  }
}

void TWorkbook::DeleteName(int32_t index) {
  Globals->Names.DeleteName(index, this, &Globals->References,
                            [this](TDeletedRanges& ranges) { WalkCellFormulaNames(ranges); });
}

void TWorkbook::CheckSheetIndex(int32_t sheet) const {
  if (sheet < 0 || sheet >= SheetCount())
    RaiseXlsAdapterError(TXlsAdapterError::InvalidSheetNumber, {sheet, 0, SheetCount() - 1});
}

void TWorkbook::ArrangeOtherReferences(const TStructuralEdit& edit, int32_t edited) {
  if (edit.IsEmpty()) return;
  for (int32_t i = 0; i < SheetCount(); ++i)
    if (i != edited) Sheets[static_cast<size_t>(i)]->Cells.ArrangeReferences(edit, i);
  Globals->Names.ArrangeReferences(edit, this);
}

void TWorkbook::InsertAndCopyRange(int32_t sheet, const TXlsCellRange& range, int32_t destRow,
                                   int32_t destCol, int32_t rowCount, int32_t colCount, int32_t copyMode) {
  const int32_t maxRow = WbConsts::MaxRowIndex, maxCol = WbConsts::MaxColumnIndex;
  const int64_t h = static_cast<int64_t>(range.Bottom) - range.Top + 1;
  const int64_t w = static_cast<int64_t>(range.Right) - range.Left + 1;
  if (range.IsNull() || range.Top < 0 || h < 1 || destRow < 0 || destRow > maxRow ||
      destRow + std::max(rowCount, 0) * h - 1 > maxRow ||
      (copyMode != 2 && rowCount > 0 && destRow > range.Top && destRow <= range.Bottom))
    RaiseXlsAdapterError(TXlsAdapterError::InvalidRowCount, {maxRow + 1});
  if (range.Left < 0 || w < 1 || destCol < 0 || destCol > maxCol ||
      destCol + std::max(colCount, 0) * w - 1 > maxCol ||
      (copyMode != 2 && colCount > 0 && destCol > range.Left && destCol <= range.Right))
    RaiseXlsAdapterError(TXlsAdapterError::InvalidColumnCount, {maxCol + 1});
  CheckSheetIndex(sheet);

  TSheet& s = *Sheets[static_cast<size_t>(sheet)];
  const TSheetInfo info{sheet, sheet, sheet};
  const TXlsCellRange dest = TXlsCellRange::Create(destRow, destCol, static_cast<int32_t>(destRow + h - 1),
                                                   static_cast<int32_t>(destCol + w - 1));
  // Column settings or page breaks pushed off the sheet stop the edit before anything moves.
  const bool wholeCols = colCount > 0 && SpansAllRows(dest);
  if (wholeCols) {
    s.Columns.CheckInsertCols(destCol, static_cast<int32_t>(colCount * w));
    s.SheetGlobals.VPageBreaks.CheckInsert(destCol, static_cast<int32_t>(colCount * w));
  }
  if (rowCount > 0 && SpansAllColumns(dest))
    s.SheetGlobals.HPageBreaks.CheckInsert(destRow, static_cast<int32_t>(rowCount * h));
  s.Cells.InsertAndCopyRange(range, destRow, destCol, rowCount, colCount, copyMode, info);
  // Comments make room like the cells; they are not copied.
  s.Notes.InsertAndCopyRange(range, destRow, destCol, rowCount, colCount, 2, info);
  s.ConditionalFormatEvaluator.Invalidate();
  // The same edits the cell store made, in its order: columns first, then rows.
  if (colCount > 0) {
    const TStructuralEdit e = ColEdit(sheet, dest, static_cast<int32_t>(colCount * w));
    ArrangeSheetParts(s, e, dest);
    ArrangeOtherReferences(e, sheet);
  }
  if (wholeCols && copyMode != 2 && SpansAllRows(range)) {
    // Copies of whole columns take the source columns' settings (the source moved right when the
    // columns went in at or left of it).
    const int32_t source =
        destCol <= range.Left ? static_cast<int32_t>(range.Left + colCount * w) : range.Left;
    for (int32_t i = 0; i < colCount; ++i)
      s.Columns.ArrangeCopyCols(source, static_cast<int32_t>(source + w - 1),
                                static_cast<int32_t>(destCol + i * w));
  }
  if (rowCount > 0) {
    const TStructuralEdit e = RowEdit(sheet, dest, static_cast<int32_t>(rowCount * h));
    ArrangeSheetParts(s, e, dest);
    ArrangeOtherReferences(e, sheet);
  }
}

void TWorkbook::DeleteRange(int32_t sheet, const TXlsCellRange& range, int32_t shiftMode) {
  CheckSheetIndex(sheet);
  if (range.IsNull() || range.Bottom < range.Top || range.Right < range.Left) return;
  TSheet& s = *Sheets[static_cast<size_t>(sheet)];
  s.ConditionalFormatEvaluator.Invalidate();
  if (shiftMode == 0 || shiftMode == 1) {
    s.Cells.DeleteCellsInRange(range);
    return;
  }
  const bool rows = shiftMode == 2 || shiftMode == 4;
  const TSheetInfo info{sheet, sheet, sheet};
  s.Cells.DeleteRange(range, rows ? 1 : 0, rows ? 0 : 1, info);
  s.Notes.DeleteRange(range, rows ? 1 : 0, rows ? 0 : 1, info);
  const TStructuralEdit e =
      rows ? RowEdit(sheet, range, -range.RowCount()) : ColEdit(sheet, range, -range.ColCount());
  ArrangeSheetParts(s, e, range);
  ArrangeOtherReferences(e, sheet);
}

void TWorkbook::MoveRange(int32_t sheet, const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                          bool moveReferences) {
  if (range.IsNull() || range.Top < 0 || range.Left < 0 || range.Bottom < range.Top ||
      range.Right < range.Left || newRow < 0 || newCol < 0 ||
      static_cast<int64_t>(newRow) + range.Bottom - range.Top > WbConsts::MaxRowIndex ||
      static_cast<int64_t>(newCol) + range.Right - range.Left > WbConsts::MaxColumnIndex)
    RaiseXlsAdapterError(TXlsAdapterError::InvalidMoveRangeArguments);
  CheckSheetIndex(sheet);
  TSheet& s = *Sheets[static_cast<size_t>(sheet)];
  const TSheetInfo info{sheet, sheet, sheet};
  s.Cells.MoveRange(range, newRow, newCol, info, moveReferences);
  s.Notes.MoveRange(range, newRow, newCol, info, false);
  s.ConditionalFormatEvaluator.Invalidate();
  const TStructuralEdit e = TStructuralEdit::Move(sheet, range, newRow, newCol);
  ArrangeRangeParts(s, e);
  if (SpansAllRows(range) && newRow == range.Top) s.Columns.ArrangeMoveCols(range.Left, range.Right, newCol);
  if (moveReferences) ArrangeOtherReferences(e, sheet);
}

}  // namespace workbook
