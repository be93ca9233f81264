// Structural edits of the workbook container: rows and columns inserted (with copies of a range),
// deleted or moved on one sheet, and the formulas of the whole workbook following them.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "workbook/cells/formula_cells.h"
#include "workbook/cells/structural_edit.h"
#include "workbook/charts/xlsx_chart_space.h"
#include "workbook/formulas/token_operations.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/workbook.h"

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

// A row or column of an anchor after count lines went in before `at` (a negative count: -count lines
// deleted from `at` on, a line among them going to `at`); false when it did not change.
bool FollowLine(int32_t& line, int32_t& offset, int32_t at, int32_t count, int32_t last) {
  if (line < at) return false;
  if (count > 0) {
    line = static_cast<int32_t>(std::min<int64_t>(int64_t{line} + count, last));
    return true;
  }
  const int32_t n = -count;
  if (line >= at + n) {
    line -= n;
  } else {
    line = at;
    offset = 0;
  }
  return true;
}

// How an anchor follows its cells, from the two low bits of its option word (other bits may be set):
// 0 and 1 move and size with the cells, 2 moves only, 3 neither moves nor sizes.
TWbAnchorType FollowKind(TWbAnchorType flags) {
  const auto bits = static_cast<int32_t>(flags);
  if ((bits & 2) == 0) return TWbAnchorType::MoveAndResize;
  return (bits & 1) ? TWbAnchorType::DontMoveDontResize : TWbAnchorType::MoveDontResize;
}

// The sheet's drawing objects follow the edit by their anchor kind: objects that neither move nor
// size stay; the others move with their cells (those that keep their size move as a block with their
// first cell). Objects reaching past the block of shifted cells stay, as do objects only partly
// inside a moved range. Comment boxes follow their notes instead (TCommentBoxPlaces).
void ArrangeAnchors(TSheet& s, const TStructuralEdit& edit) {
  if (!s.DrawingObjects) return;
  for (int32_t i = 0; i < s.DrawingObjects->ObjectCount(); ++i) {
    IDrawingShape* shape = s.DrawingObjects->Object(i);
    if (!shape || shape->IsCommentBox()) continue;
    TClientAnchor a = shape->Anchor();
    const TWbAnchorType kind = FollowKind(a.AnchorType);
    if (a.IsNull() || a.InChartCoordinates || kind == TWbAnchorType::DontMoveDontResize) continue;
    const bool keepSize = kind == TWbAnchorType::MoveDontResize;
    bool changed = false;
    if (edit.Kind == TStructuralEdit::TKind::Move) {
      if (!edit.Range.HasCell(a.Row1, a.Col1) || !edit.Range.HasCell(a.Row2, a.Col2)) continue;
      a.Row1 += edit.RowOffset;
      a.Row2 += edit.RowOffset;
      a.Col1 += edit.ColOffset;
      a.Col2 += edit.ColOffset;
      changed = true;
    } else {
      const bool rows = edit.Kind == TStructuralEdit::TKind::Rows;
      int32_t& c1 = rows ? a.Col1 : a.Row1;
      int32_t& c2 = rows ? a.Col2 : a.Row2;
      if (c1 < edit.CrossFirst || c2 > edit.CrossLast) continue;
      int32_t& l1 = rows ? a.Row1 : a.Col1;
      int32_t& l2 = rows ? a.Row2 : a.Col2;
      int32_t& o1 = rows ? a.Dy1 : a.Dx1;
      int32_t& o2 = rows ? a.Dy2 : a.Dx2;
      const int32_t last = rows ? WbConsts::MaxRowIndex : WbConsts::MaxColumnIndex;
      const int32_t span = l2 - l1;
      changed = FollowLine(l1, o1, edit.At, edit.Count, last);
      if (keepSize) {
        if (changed) l2 = std::min(l1 + span, last);
      } else {
        changed = FollowLine(l2, o2, edit.At, edit.Count, last) || changed;
      }
    }
    if (!changed) continue;
    try {
      shape->SetAnchor(a);
    } catch (const EVadiDazException& e) {
      // A drawing that cannot change its objects keeps them where they were; the edit goes on.
      ReportRecoverableError(std::make_unique<TVadiDazErrorInfo>(
          0, u"The drawing objects did not follow the edit: " + e.Message()));
      return;
    }
  }
}

// The comment boxes of a sheet keep their place beside their notes' cells through an edit: each box's
// rectangle relative to its cell is taken before the notes move and put back at the cell each note
// stands on afterwards (a note the edit removed takes its box with it).
class TCommentBoxPlaces {
 public:
  explicit TCommentBoxPlaces(TSheet& s) : sheet_(s) {
    ISheetDrawing* drawing = s.DrawingObjects.get();
    if (!drawing) return;
    VisitNotes([&](TEscherClientDataRecord* box, int32_t row, int32_t col) {
      TAbsoluteAnchorRect rect;
      if (drawing->GetCommentBoxPlace(box, row, col, rect)) places_.emplace_back(box, rect);
    });
  }
  void Restore() {
    ISheetDrawing* drawing = sheet_.DrawingObjects.get();
    if (!drawing || places_.empty()) return;
    VisitNotes([&](TEscherClientDataRecord* box, int32_t row, int32_t col) {
      for (const auto& [b, rect] : places_)
        if (b == box) {
          drawing->SetCommentBoxPlace(box, rect, row, col);
          return;
        }
    });
  }

 private:
  template <class F>
  void VisitNotes(F&& f) {
    for (int32_t row = 0; row < sheet_.Notes.Count(); ++row)
      for (int32_t i = 0; i < sheet_.Notes.CountInRow(row); ++i) {
        int32_t col = 0;
        TNoteRecord* note = sheet_.Notes.NoteAt(row, i, col);
        if (note && note->ClientData()) f(note->ClientData(), row, col);
      }
  }
  TSheet& sheet_;
  std::vector<std::pair<TEscherClientDataRecord*, TAbsoluteAnchorRect>> places_;
};

// The hyperlinks lying inside the source of copies made within the sheet, copied into each copy. The
// source is taken where it stands once the room is made: moved on only when it lies at or after the
// insertion and in the band of cells that shifted (the whole sheet for whole rows or columns), as the
// cells read it.
void CopyLinksIntoRoom(THLinkList& links, const TXlsCellRange& range, int32_t destRow, int32_t destCol,
                       int32_t rowCount, int32_t colCount) {
  const int64_t h = int64_t{range.Bottom} - range.Top + 1, w = int64_t{range.Right} - range.Left + 1;
  int64_t top = range.Top, left = range.Left;
  if (rowCount > 0 && range.Top >= destRow &&
      (SpansAllColumns(range) || (range.Left <= destCol + w - 1 && range.Right >= destCol)))
    top += rowCount * h;
  if (colCount > 0 && range.Left >= destCol &&
      (SpansAllRows(range) || (range.Top <= destRow + h - 1 && range.Bottom >= destRow)))
    left += colCount * w;
  const TXlsCellRange source =
      TXlsCellRange::Create(static_cast<int32_t>(top), static_cast<int32_t>(left),
                            static_cast<int32_t>(top + h - 1), static_cast<int32_t>(left + w - 1));
  std::vector<TSheetHyperLink> inside;
  links.Visit(source, true, [&](const TSheetHyperLink& l) { inside.push_back(l); });
  const auto add = [&](const TSheetHyperLink& l, int64_t rowOffset, int64_t colOffset) {
    links.Add(TXlsCellRange::Create(static_cast<int32_t>(l.Range.Top + rowOffset),
                                    static_cast<int32_t>(l.Range.Left + colOffset),
                                    static_cast<int32_t>(l.Range.Bottom + rowOffset),
                                    static_cast<int32_t>(l.Range.Right + colOffset)),
              l.Link);
  };
  for (const TSheetHyperLink& l : inside) {
    for (int32_t j = 0; j < rowCount; ++j) add(l, destRow + j * h - top, destCol - left);
    for (int32_t j = 0; j < colCount; ++j) add(l, destRow - top, destCol + j * w - left);
  }
}

// The parts of a sheet bound to cell ranges follow an edit of the sheet, in this order: merged ranges,
// conditional formats, data validations (unless the caller moves them itself), the drawing objects'
// anchors and hyperlinks.
void ArrangeRangeParts(TSheet& s, const TStructuralEdit& edit, IFormulaWorkbook* workbook,
                       bool formulas = true, bool validations = true) {
  s.MergedCells.Arrange(edit);
  s.ConditionalFormats.Arrange(edit, workbook, formulas);
  if (validations) s.DataValidations.Arrange(edit);
  ArrangeAnchors(s, edit);
  s.HLinks.Arrange(edit);
}

// Frozen panes follow whole rows or columns inserted above or left of the split (deleted ones bring
// it back, never above the first deleted line); split windows keep their positions.
void ArrangePanes(TSheet& s, const TStructuralEdit& edit) {
  const int32_t n = std::abs(edit.Count);
  const int32_t sign = edit.Count > 0 ? 1 : -1;
  const bool rows = edit.Kind == TStructuralEdit::TKind::Rows;
  const TXlsCellRange lines =
      rows ? TXlsCellRange::Create(edit.At, 0, edit.At + n - 1, WbConsts::MaxColumnIndex)
           : TXlsCellRange::Create(0, edit.At, WbConsts::MaxRowIndex, edit.At + n - 1);
  for (const std::unique_ptr<TWindow>& w : s.Windows)
    if (w && w->Pane) w->Pane->ArrangeInsertRange(lines, rows ? sign : 0, rows ? 0 : sign, w->GetFrozen());
}

void ArrangeSheetParts(TSheet& s, const TStructuralEdit& edit, const TXlsCellRange& block,
                       IFormulaWorkbook* workbook, bool validations = true) {
  const bool wholeRows = edit.Kind == TStructuralEdit::TKind::Rows && SpansAllColumns(block);
  const bool wholeCols = edit.Kind == TStructuralEdit::TKind::Cols && SpansAllRows(block);
  // Column settings first: the anchors the parts below set measure the sheet as it stands after the edit.
  if (wholeCols) {
    if (edit.Count > 0)
      s.Columns.ArrangeInsertCols(edit.At, edit.Count);
    else
      s.Columns.ArrangeDeleteCols(edit.At, -edit.Count);
  }
  ArrangeRangeParts(s, edit, workbook, true, validations);
  if (wholeRows) {
    ArrangePanes(s, edit);
    if (edit.Count > 0)
      s.SheetGlobals.HPageBreaks.InsertRowsOrColumns(edit.At, edit.Count);
    else
      s.SheetGlobals.HPageBreaks.DeleteRowsOrColumns(edit.At, -edit.Count);
  } else if (wholeCols) {
    ArrangePanes(s, edit);
    if (edit.Count > 0)
      s.SheetGlobals.VPageBreaks.InsertRowsOrColumns(edit.At, edit.Count);
    else
      s.SheetGlobals.VPageBreaks.DeleteRowsOrColumns(edit.At, -edit.Count);
  }
  // Whole rows or columns change which sizes lie where: objects that keep their size (or their size
  // and place) find their cells again.
  if ((wholeRows || wholeCols) && s.DrawingObjects) s.DrawingObjects->UpdateAnchors();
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
  WalkRuleFormulaNames(ranges);
  WalkObjectFormulaNames(ranges);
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
  const bool move = edit.Kind == TStructuralEdit::TKind::Move;
  for (int32_t i = 0; i < SheetCount(); ++i) {
    if (i != edited) Sheets[static_cast<size_t>(i)]->Cells.ArrangeReferences(edit, i);
    // The formulas of charts and drawing objects: plain references belong to their own sheet.
    PassObjectFormulas(i, [&](TParsedTokenList& tokens, int32_t sheet) {
      return ArrangeTokens(tokens, edit, {sheet}, this);
    });
    ForEachChart(
        i,
        [&](TChartDef& chart) {
          move ? chart.ArrangeReferencesToMove(edit, i, *this)
               : chart.ArrangeReferencesToInsert(edit, i, *this);
        },
        [&](TXlsxChartSpace& chart) {
          move ? chart.ArrangeMoveRange(edit, this) : chart.ArrangeInsertRange(edit, this);
        });
  }
  ArrangePivotSources(edit);
  Globals->Names.ArrangeReferences(edit, this);
}

void TWorkbook::ArrangeCopiedSheetObjects(int32_t fromSheet, int32_t toSheet) {
  CheckSheetIndex(fromSheet);
  CheckSheetIndex(toSheet);
  PassObjectFormulas(toSheet, [&](TParsedTokenList& tokens, int32_t) {
    return ArrangeCopiedSheetTokens(tokens, fromSheet, toSheet, this);
  });
  ForEachChart(
      toSheet, [&](TChartDef& chart) { chart.ArrangeCopySheet(fromSheet, toSheet, *this); },
      [&](TXlsxChartSpace& chart) {
        chart.SheetNumber = toSheet + 1;
        chart.ArrangeCopySheet(fromSheet, toSheet, this);
      });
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
  // So do cells and notes pushed or copied off the sheet.
  s.Cells.CheckInsertAndCopyRange(range, destRow, destCol, rowCount, colCount, copyMode, info);
  s.Notes.CheckInsertAndCopyRange(range, destRow, destCol, rowCount, colCount, 2, info);
  TCommentBoxPlaces boxes(s);
  s.Cells.InsertAndCopyRange(range, destRow, destCol, rowCount, colCount, copyMode, info);
  // Comments make room like the cells; they are not copied.
  s.Notes.InsertAndCopyRange(range, destRow, destCol, rowCount, colCount, 2, info);
  s.ConditionalFormatEvaluator.Invalidate();
  // The same edits the cell store made, in its order: columns first, then rows.
  // Data validations make room and take the copies through their own ranges, below.
  if (colCount > 0) {
    const TStructuralEdit e = ColEdit(sheet, dest, static_cast<int32_t>(colCount * w));
    ArrangeTablesAndPivots(sheet, e);
    ArrangeSheetParts(s, e, dest, this, false);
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
    ArrangeTablesAndPivots(sheet, e);
    ArrangeSheetParts(s, e, dest, this, false);
    ArrangeOtherReferences(e, sheet);
  }
  // The validations and conditional formats reaching into the source cover its copies (those next to
  // the copies grow over them). Whole rows or columns are copied in place across the sheet.
  const int32_t ruleRow = SpansAllRows(range) ? range.Top : destRow;
  const int32_t ruleCol = SpansAllColumns(range) ? range.Left : destCol;
  if (rowCount > 0)
    s.DataValidations.InsertAndCopyRange(range, ruleRow, ruleCol, rowCount, 0, copyMode,
                                         SpansAllColumns(range) ? 2 : 4);
  if (colCount > 0)
    s.DataValidations.InsertAndCopyRange(range, ruleRow, ruleCol, 0, colCount, copyMode,
                                         SpansAllRows(range) ? 3 : 5);
  if (copyMode != 2) s.ConditionalFormats.ArrangeCopyRange(range, ruleRow, ruleCol, rowCount, colCount);
  // So do the merged ranges and hyperlinks inside the source.
  if (copyMode != 2) {
    s.MergedCells.CopyIntoRoom(range, ruleRow, ruleCol, rowCount, colCount);
    CopyLinksIntoRoom(s.HLinks, range, ruleRow, ruleCol, rowCount, colCount);
  }
  boxes.Restore();
  CopyObjectsOfInsertedCopies(s, range, destRow, destCol, rowCount, colCount, copyMode);
}

// The copies of a range made within its own sheet take the drawing objects lying in the range, as a copy
// from another sheet does (copy mode 2 copies nothing, 3 no objects; 4 every object whose first cell lies
// in the range). The objects are taken where they stand once the room is made: those that move with
// their cells moved on with the range when the room opened at or before it.
void TWorkbook::CopyObjectsOfInsertedCopies(TSheet& s, const TXlsCellRange& range, int32_t destRow,
                                            int32_t destCol, int32_t rowCount, int32_t colCount,
                                            int32_t copyMode) {
  if (copyMode == 2 || copyMode == 3 || !s.DrawingObjects || s.SheetType() != TSheetType::Worksheet) return;
  const int64_t h = int64_t{range.Bottom} - range.Top + 1, w = int64_t{range.Right} - range.Left + 1;
  const bool all = copyMode == 4;
  if (rowCount > 0) {
    const int64_t moved = destRow <= range.Top ? rowCount * h : 0;
    const TXlsCellRange from = TXlsCellRange::Create(static_cast<int32_t>(range.Top + moved), range.Left,
                                                     static_cast<int32_t>(range.Bottom + moved), range.Right);
    const int32_t colOffset = SpansAllColumns(range) ? 0 : destCol - range.Left;
    for (int64_t k = 0; k < rowCount; ++k)
      s.CopyObjectsFrom(s, from, static_cast<int32_t>(destRow + k * h - from.Top), colOffset, all);
  }
  if (colCount > 0) {
    const int64_t moved = destCol <= range.Left ? colCount * w : 0;
    const TXlsCellRange from = TXlsCellRange::Create(range.Top, static_cast<int32_t>(range.Left + moved),
                                                     range.Bottom, static_cast<int32_t>(range.Right + moved));
    const int32_t rowOffset = SpansAllRows(range) ? 0 : destRow - range.Top;
    for (int64_t k = 0; k < colCount; ++k)
      s.CopyObjectsFrom(s, from, rowOffset, static_cast<int32_t>(destCol + k * w - from.Left), all);
  }
}

std::vector<int32_t> TWorkbook::ObjectsInRange(int32_t sheet, const TXlsCellRange& range) const {
  CheckSheetIndex(sheet);
  std::vector<int32_t> inside;
  ISheetDrawing* drawing = Sheets[static_cast<size_t>(sheet)]->DrawingObjects.get();
  for (int32_t i = 0; drawing && i < drawing->ObjectCount(); ++i) {
    IDrawingShape* shape = drawing->Object(i);
    if (!shape || shape->IsCommentBox()) continue;
    const TClientAnchor a = shape->Anchor();
    if (a.HasValue() && !a.InChartCoordinates && range.HasCell(a.Row1, a.Col1) &&
        range.HasCell(a.Row2, a.Col2))
      inside.push_back(i);
  }
  return inside;
}

void TWorkbook::DeleteObjects(int32_t sheet, const std::vector<int32_t>& positions) {
  CheckSheetIndex(sheet);
  ISheetDrawing* drawing = Sheets[static_cast<size_t>(sheet)]->DrawingObjects.get();
  if (!drawing) return;
  // The shapes are found first: a deletion may renumber the objects after it.
  std::vector<IDrawingShape*> shapes;
  for (const int32_t i : positions)
    if (i >= 0 && i < drawing->ObjectCount()) shapes.push_back(drawing->Object(i));
  for (IDrawingShape* shape : shapes)
    if (shape) drawing->DeleteObject(shape);
}

void TWorkbook::ArrangeSetRange(int32_t sheet, const TXlsCellRange& range, bool objects) {
  CheckSheetIndex(sheet);
  TSheet& s = *Sheets[static_cast<size_t>(sheet)];
  s.Cells.DeleteCellsInRange(range);
  s.Notes.DeleteCellsInRange(range);
  if (objects) DeleteObjects(sheet, ObjectsInRange(sheet, range));
  for (int32_t i = s.HLinks.Count() - 1; i >= 0; --i) {
    const TXlsCellRange& r = s.HLinks.Item(i).Range;
    if (range.HasCell(r.Top, r.Left) && range.HasCell(r.Bottom, r.Right)) s.HLinks.Delete(i);
  }
  s.ConditionalFormatEvaluator.Invalidate();
}

void TWorkbook::DeleteRange(int32_t sheet, const TXlsCellRange& range, int32_t shiftMode, bool clearOnly) {
  CheckSheetIndex(sheet);
  if (range.IsNull() || range.Bottom < range.Top || range.Right < range.Left) return;
  TSheet& s = *Sheets[static_cast<size_t>(sheet)];
  s.ConditionalFormatEvaluator.Invalidate();
  if (shiftMode == 0 || shiftMode == 1) {
    if (clearOnly)
      ArrangeSetRange(sheet, range);
    else
      s.Cells.DeleteCellsInRange(range);
    return;
  }
  const bool rows = shiftMode == 2 || shiftMode == 4;
  const TSheetInfo info{sheet, sheet, sheet};
  TCommentBoxPlaces boxes(s);
  s.Cells.DeleteRange(range, rows ? 1 : 0, rows ? 0 : 1, info);
  s.Notes.DeleteRange(range, rows ? 1 : 0, rows ? 0 : 1, info);
  const TStructuralEdit e =
      rows ? RowEdit(sheet, range, -range.RowCount()) : ColEdit(sheet, range, -range.ColCount());
  ArrangeTablesAndPivots(sheet, e);
  ArrangeSheetParts(s, e, range, this);
  ArrangeOtherReferences(e, sheet);
  boxes.Restore();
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
  TCommentBoxPlaces boxes(s);
  s.Cells.MoveRange(range, newRow, newCol, info, moveReferences);
  s.Notes.MoveRange(range, newRow, newCol, info, false);
  s.ConditionalFormatEvaluator.Invalidate();
  const TStructuralEdit e = TStructuralEdit::Move(sheet, range, newRow, newCol);
  ArrangeTablesAndPivots(sheet, e);
  ArrangeRangeParts(s, e, this, moveReferences);
  if (SpansAllRows(range) && newRow == range.Top) s.Columns.ArrangeMoveCols(range.Left, range.Right, newCol);
  if (moveReferences) ArrangeOtherReferences(e, sheet);
  boxes.Restore();
}

}  // namespace workbook
