// Writing and copying cells of the cell store: values, formulas, array formulas and data tables,
// formats, and cells copied within a workbook or from another one.
#include <algorithm>

#include "workbook/cells/cell_list.h"
#include "workbook/cells/date_serial.h"
#include "workbook/cells/formula_cells.h"
#include "workbook/cells/sst.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// Positions count from 0 here, so the last valid index is one less than the sheet's size.
void CheckPosition(int32_t row, int32_t col) {
  if (row < 0 || row > WbConsts::MaxRowIndex) RaiseXlsAdapterError(TXlsAdapterError::InvalidRow, {row});
  if (col < 0 || col > WbConsts::MaxColumnIndex) RaiseXlsAdapterError(TXlsAdapterError::InvalidColumn, {col});
}

// A store may lack a formula factory as long as it handles plain values; the first step that needs
// one raises an error here instead of following a null pointer.
ICellFormulaFactory& Factory(ICellFormulaFactory* f) {
  if (!f) RaiseCoreError(TCoreError::InternalError);
  return *f;
}

// Changes only a to z, so the comparison with the TABLE prefix does not depend on the locale.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

std::u16string_view TrimEntry(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

// Row and column count from 0, while TryParseFull wants them from 1. Blank text, text that is no
// reference and a reference lacking its row or column part all give an address without a value.
TCellAddress ReadInputCell(std::u16string_view text, TReferenceStyle style, int32_t row, int32_t col) {
  TCellAddress a;
  text = TrimEntry(text);
  bool noColumn = false, noRow = false, trailingEmpty = false;
  if (text.empty() || !a.TryParseFull(text, style, row + 1, col + 1, false, noColumn, noRow, trailingEmpty) ||
      noColumn || noRow)
    return TCellAddress();
  return a;
}

}  // namespace

// The format a cell takes when it has none of its own: the row's if the row has one, else the
// column's, else 0. StoreValue compares with it to decide whether an empty cell must be kept at
// all.
int32_t TCellList::WritingDefaultXF(int32_t row, int32_t col) const {
  if (TCellAndRowRecordList* r = CellRow(row))
    if (TRowRecord* rr = r->RowRecord(); rr && rr->GetHasFormat()) return rr->GetFormatXF();
  int32_t xf = 0;
  if (colInfos_ && colInfos_->GetColXF(col, xf)) return xf;
  return 0;
}

// A negative xf asks for the present format to stay. An existing cell answers with its own; an
// empty place answers with what it would inherit.
int32_t TCellList::KeptXF(int32_t row, int32_t col) const {
  int32_t index;
  if (TBaseRowColRecordList* r = RowOrNull(row); r && r->FindCol(col, index)) return r->At(index).XF();
  return WritingDefaultXF(row, col);
}

// Splits "{=TABLE(A1,)}" into the text between prefix and ")}", here "A1,", and reads each side of
// its single comma: the row input is A1 and the column input has no value. An input without a
// value does not stop the text from counting as a data table; a missing or second comma does.
bool TCellList::IsDataTableFormula(std::u16string_view text, TCellAddress& rowInput, TCellAddress& colInput,
                                   TReferenceStyle style, int32_t row, int32_t col) {
  static constexpr std::u16string_view prefix = u"{=TABLE(";
  // This length keeps the prefix loop inside the text and the subtraction for the inner part from
  // going below zero.
  if (text.size() < prefix.size() + 2) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Upper(text[i]) != prefix[i]) return false;
  }
  if (text.substr(text.size() - 2) != u")}") return false;
  std::u16string_view inner = text.substr(prefix.size(), text.size() - prefix.size() - 2);
  const size_t comma = inner.find(u',');
  if (comma == std::u16string_view::npos || inner.find(u',', comma + 1) != std::u16string_view::npos)
    return false;
  rowInput = ReadInputCell(inner.substr(0, comma), style, row, col);
  colInput = ReadInputCell(inner.substr(comma + 1), style, row, col);
  return true;
}

// Sorts formulas by their text before storing: data tables first, since they also begin with a
// brace, then array formulas, then everything else through StoreValue. For both block kinds the
// top left cell writes the whole span, so its other cells, when they are set in turn, change only
// their format and leave the block's formulas alone.
void TCellList::SetCellValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf) {
  if (value.IsFormula()) {
    const TFormula f = value.AsFormula();
    TCellAddress rowInput, colInput;
    const TReferenceStyle style =
        formulaFactory_ && formulaFactory_->R1C1References() ? TReferenceStyle::R1C1 : TReferenceStyle::A1;
    if (IsDataTableFormula(f.Text, rowInput, colInput, style, row, col)) {
      if (f.Span.IsTopLeft()) {
        // The end is inclusive: row 4 with a row span of 3 covers rows 4 to 6.
        SetDataTable(
            TXlsCellRange::Create(row, col, row + f.Span.GetRowSpan() - 1, col + f.Span.GetColSpan() - 1),
            rowInput, colInput, xf);
      } else {
        SetCellXF(row, col, xf);
      }
      return;
    }
    if (f.Text.size() >= 2 && f.Text[0] == u'{') {
      if (f.Span.IsTopLeft())
        SetArrayFormula(row, col, f, xf);
      else
        SetCellXF(row, col, xf);
      return;
    }
  }
  StoreValue(row, col, value, xf);
}

// Stores one cell in three steps: settle the format, make the entry, then change the row. A
// negative xf keeps the existing cell's format or takes the inherited one. When tokens are given,
// they make the formula and value is not looked at.
void TCellList::StoreValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf,
                           const TParsedTokenList* tokens) {
  CheckPosition(row, col);
  // The record is made before the row changes: a formula that cannot be read leaves the cell as it was.
  const int32_t defaultXF = WritingDefaultXF(row, col);
  int32_t index = -1;
  bool exists = false;
  if (TBaseRowColRecordList* r = RowOrNull(row)) exists = r->FindCol(col, index);
  if (xf < 0) xf = exists ? GetRow(row).At(index).XF() : defaultXF;

  TCell cell;
  bool hasCell = true;
  if (tokens) {
    cell = TCell::Create(col, xf, Factory(formulaFactory_).FormulaFromTokens(row, col, *tokens));
  } else {
    switch (value.Kind()) {
      case TCellValueType::Empty:
        // An empty value needs an entry only to hold a format that differs from the inherited one.
        // With an inherited format of 7, writing empty with 7 removes the cell, while writing it
        // with 3 leaves a blank.
        hasCell = xf != defaultXF;
        if (hasCell) cell = TCell::CreateBlank(col, xf);
        break;
      case TCellValueType::Number:
        cell = TCell::CreateNumber(col, xf, value.AsNumber());
        break;
      case TCellValueType::DateTime: {
        double serial = 0;
        // A date that cannot be turned into a serial number of the workbook's date system is
        // stored as its raw number.
        if (!WbDateTime::TryToSerial(value.AsDateTime(), Dates1904(), serial)) serial = value.AsDateTime();
        cell = TCell::CreateNumber(col, xf, serial);
        break;
      }
      case TCellValueType::StringValue:
        // Empty texts are kept only when the workbook says so; else they write as an empty value.
        if (value.RawText().Text().empty() && !(globals_ && globals_->GetStoreEmptyStrings())) {
          hasCell = xf != defaultXF;
          if (hasCell) cell = TCell::CreateBlank(col, xf);
        } else {
          // Texts live in the workbook's shared string table, so a store without workbook globals
          // cannot take them.
          if (!globals_) RaiseCoreError(TCoreError::InternalError);
          cell = TCell::Create(col, xf, globals_->GetSST().AddValue(value, globals_->GetFonts()));
        }
        break;
      case TCellValueType::Boolean:
        cell = TCell::Create(col, xf, TBoolErrRecord::CreateBoolean(value.AsBoolean()));
        break;
      case TCellValueType::Error:
        cell = TCell::Create(col, xf, TBoolErrRecord::CreateError(value.AsError()));
        break;
      case TCellValueType::Formula: {
        const TFormula f = value.AsFormula();
        std::u16string_view text = f.Text;
        // The parser is given the text without its equals sign; the result held by the value goes
        // along with it.
        if (!text.empty() && text[0] == u'=') text.remove_prefix(1);
        cell = TCell::Create(col, xf, Factory(formulaFactory_).ParseFormula(text, row, col, f.Result));
        break;
      }
    }
  }

  EnsureRowRecord(row);
  TBaseRowColRecordList& r = GetRow(row);
  // Looked up again because the row may not have existed before, in which case index is still -1.
  // When the column is not found, index is the place to insert at.
  exists = r.FindCol(col, index);
  if (hasCell) {
    if (exists)
      r.ReplaceAt(index, cell);
    else
      r.InsertEntry(index, cell);
  } else if (exists) {
    r.Delete(index);
  }
}

// An existing cell in a row with a record keeps its content and changes only its format, a
// negative xf counting as 0. Where there is no cell, a negative xf does nothing, and any other
// goes through StoreValue as an empty value, which makes a blank only if the format differs from
// the inherited one.
void TCellList::SetCellXF(int32_t row, int32_t col, int32_t xf) {
  CheckPosition(row, col);
  TBaseRowColRecordList* r = RowOrNull(row);
  int32_t index;
  if (r && HasRowRecord(row) && r->FindCol(col, index)) {
    r->SetXF(index, std::max(xf, 0));
    return;
  }
  if (xf >= 0) StoreValue(row, col, TCellValue::Empty(), xf);
}

void TCellList::DeleteCell(int32_t row, int32_t col) {
  TBaseRowColRecordList* r = RowOrNull(row);
  int32_t index;
  if (r && r->FindCol(col, index)) r->Delete(index);
}

// Blanks exist only for their format, so they are removed; cells with content go back to the
// default format of their place.
void TCellList::ClearFormats(const TXlsCellRange& range) {
  const int32_t last = std::min(range.Bottom, Count() - 1);
  for (int32_t row = std::max(range.Top, 0); row <= last; ++row) {
    TBaseRowColRecordList* r = RowOrNull(row);
    if (!r) continue;
    // Running backwards keeps the indexes still to be visited valid when an entry is deleted.
    for (int32_t i = r->Count() - 1; i >= 0; --i) {
      const TCell& c = r->At(i);
      if (c.Col() < range.Left || c.Col() > range.Right) continue;
      if (c.IsBlank())
        r->Delete(i);
      else
        r->SetXF(i, DefaultXF(row, c.Col()));
    }
  }
}

// Fills the span with formula cells that each point at its top left cell, and returns the span as
// a range counted from 0. The formula itself is attached afterwards by the caller, to the record
// in the top left cell.
TXlsCellRange TCellList::WriteArrayPointers(int32_t row, int32_t col, const TFormulaSpan& span, int32_t xf) {
  ICellFormulaFactory& factory = Factory(formulaFactory_);
  const int32_t lastRow = row + span.GetRowSpan() - 1, lastCol = col + span.GetColSpan() - 1;
  CheckPosition(row, col);
  // Both corners are checked before the first cell is written, so a span that runs off the sheet
  // changes nothing.
  CheckPosition(lastRow, lastCol);
  for (int32_t r = lastRow; r >= row; --r) {
    for (int32_t c = lastCol; c >= col; --c) {
      EnsureRowRecord(r);
      // Read for each cell before it is replaced, so a block laid over formatted cells keeps their
      // different formats.
      const int32_t cellXF = xf < 0 ? KeptXF(r, c) : xf;
      GetRow(r).AddOrReplace(TCell::Create(c, cellXF, factory.NewArrayPointer(r, c, row, col)));
    }
  }
  return TXlsCellRange::Create(row, col, lastRow, lastCol);
}

void TCellList::SetArrayFormula(int32_t row, int32_t col, const TFormula& formula, int32_t xf) {
  // The pointers must come first: AttachArray needs the formula record they put in the top left
  // cell.
  const TXlsCellRange range = WriteArrayPointers(row, col, formula.Span, xf);
  std::u16string_view text = formula.Text;
  // Takes off the braces and the equals sign, each only if present: "{=A1:A3*2}" becomes
  // "A1:A3*2".
  if (!text.empty() && text.front() == u'{') text.remove_prefix(1);
  if (!text.empty() && text.back() == u'}') text.remove_suffix(1);
  if (!text.empty() && text.front() == u'=') text.remove_prefix(1);
  Factory(formulaFactory_).AttachArray(*GetCell(row, col).FormulaRecord(), range, text);
}

void TCellList::SetArrayFormulaTokens(int32_t row, int32_t col, const TParsedTokenList& tokens,
                                      const TFormulaSpan& span, int32_t xf) {
  const TXlsCellRange range = WriteArrayPointers(row, col, span, xf);
  Factory(formulaFactory_).AttachArrayTokens(*GetCell(row, col).FormulaRecord(), range, tokens);
}

// Writes pointer cells over the range, then attaches the table's description to the top left one.
// The range counts from 0, but the input cells count from 1, which is why 1 is taken off them
// below. A range whose end lies before its start is ignored.
void TCellList::SetDataTable(const TXlsCellRange& range, const TCellAddress& rowInput,
                             const TCellAddress& colInput, int32_t xf) {
  if (range.Bottom < range.Top || range.Right < range.Left) return;
  ICellFormulaFactory& factory = Factory(formulaFactory_);
  CheckPosition(range.Top, range.Left);
  CheckPosition(range.Bottom, range.Right);
  for (int32_t r = range.Bottom; r >= range.Top; --r) {
    for (int32_t c = range.Right; c >= range.Left; --c) {
      EnsureRowRecord(r);
      const int32_t cellXF = xf < 0 ? KeptXF(r, c) : xf;
      GetRow(r).AddOrReplace(TCell::Create(c, cellXF, factory.NewTablePointer(r, c, range.Top, range.Left)));
    }
  }
  TDataTableInfo t;
  t.FirstRow = range.Top;
  t.LastRow = range.Bottom;
  t.FirstCol = range.Left;
  t.LastCol = range.Right;
  const bool hasRow = rowInput.HasValue(), hasCol = colInput.HasValue();
  // Options tells GetDataTable which inputs are present: 0x08 for both, 0x04 for a row input
  // alone, neither bit for a column input alone. Row input B1 alone gives Options 0x04, RowInput1
  // 0 and ColInput1 1.
  if (!hasCol)
    t.Options = 0x04;
  else if (hasRow)
    t.Options = 0x08;
  if (!hasRow && !hasCol) {
    t.Options |= 0x30;
    // With no input at all, -1 stands in both fields, and GetDataTable turns the negative column
    // back into an address without a value.
    t.RowInput1 = t.ColInput1 = -1;
  } else {
    // A single input goes in the first pair, whichever kind it is. With two, the row input takes
    // the first pair and the column input the second.
    const TCellAddress& first = hasRow ? rowInput : colInput;
    t.RowInput1 = first.Row - 1;
    t.ColInput1 = first.Col - 1;
  }
  if (hasRow && hasCol) {
    t.RowInput2 = colInput.Row - 1;
    t.ColInput2 = colInput.Col - 1;
  }
  factory.AttachTable(*GetCell(range.Top, range.Left).FormulaRecord(), t);
}

// The reverse of SetDataTable, except that the range it returns counts from 1: FirstRow 2 comes
// back as Top 3. A cell without a data table gives a default result.
TDataTable TCellList::GetDataTable(int32_t row, int32_t col) const {
  TDataTable result;
  TFormulaCellRecord* f = FormulaAt(row, col);
  TDataTableInfo t;
  if (!f || !formulaFactory_ || !formulaFactory_->GetTable(*f, t)) return result;
  result.Range = TXlsCellRange::Create(t.FirstRow + 1, t.FirstCol + 1, t.LastRow + 1, t.LastCol + 1);
  auto input = [](int32_t r, int32_t c) {
    return c < 0 ? TCellAddress() : TCellAddress::Create(r + 1, c + 1);
  };
  // The bit for two inputs is tested first, because it decides how the first pair is to be read.
  if (t.Options & 0x08) {
    result.RowInput = input(t.RowInput1, t.ColInput1);
    result.ColInput = input(t.RowInput2, t.ColInput2);
  } else if (t.Options & 0x04) {
    result.RowInput = input(t.RowInput1, t.ColInput1);
  } else {
    result.ColInput = input(t.RowInput1, t.ColInput1);
  }
  return result;
}

// Walks the store's formula cache rather than its rows, so the order is the cache's. Addresses
// count from 1.
std::vector<TCellAddress> TCellList::GetDataTableCells() const {
  std::vector<TCellAddress> cells;
  if (!formulaFactory_) return cells;
  TDataTableInfo t;
  for (TFormulaCellRecord* f = cache_->First(); f; f = TFormulaCache::Next(f)) {
    if (formulaFactory_->GetTable(*f, t))
      cells.push_back(
          TCellAddress::Create(formulaFactory_->FormulaRow(*f) + 1, formulaFactory_->FormulaCol(*f) + 1));
  }
  return cells;
}

int32_t TCellList::MapXF(const TCellList& source, int32_t xf) const {
  // Within one workbook an XF is the same everywhere; between workbooks the destination finds or adds
  // the format that looks the same.
  if (source.globals_ == nullptr || globals_ == nullptr || source.globals_ == globals_) return xf;
  return globals_->ImportCellXF(*source.globals_, xf);
}

// Copies the format alone and leaves the content of an existing destination cell as it is. A
// source without a cell counts as format 0, even if its row or column has a format.
void TCellList::CopyCellFormat(const TCellList& source, int32_t sourceRow, int32_t sourceCol, int32_t destRow,
                               int32_t destCol) {
  const TCell s = source.GetCell(sourceRow, sourceCol);
  int32_t xf = s.IsNull() ? 0 : s.XF();
  // Format 0 is taken as the same in both workbooks and is not mapped.
  if (xf != 0 && source.globals_ != globals_) xf = MapXF(source, xf);
  CheckPosition(destRow, destCol);
  TBaseRowColRecordList* r = RowOrNull(destRow);
  int32_t index;
  if (!r || !r->FindCol(destCol, index)) {
    EnsureRowRecord(destRow);
    // The blank is written even for format 0, so the destination shows the copied format and not
    // that of its row or column.
    GetRow(destRow).AddOrReplace(TCell::CreateBlank(destCol, xf));
    return;
  }
  if (r->At(index).XF() != xf) r->SetXF(index, xf);
}

// Modes 2 and 5 copy the format only, 0 and 4 the whole cell, and any other mode only cells that
// hold a formula. For a whole copy, a missing source cell removes the destination cell.
void TCellList::CopyCell(const TCellList& source, int32_t sourceRow, int32_t sourceCol, int32_t destRow,
                         int32_t destCol, int32_t mode, bool sheetCopied) {
  if (mode == 2 || mode == 5) {
    CopyCellFormat(source, sourceRow, sourceCol, destRow, destCol);
    return;
  }
  CheckPosition(destRow, destCol);
  const TCell s = source.GetCell(sourceRow, sourceCol);
  if (mode != 0 && mode != 4 && (s.IsNull() || s.IsInline() || !s.FormulaRecord())) return;
  if (s.IsNull()) {
    DeleteCell(destRow, destCol);
    return;
  }
  int32_t xf = s.XF();
  if (source.globals_ != globals_) xf = MapXF(source, xf);

  // The copy is made before the destination goes: the source may be the destination itself.
  TCell copy;
  // An inline cell has its value in the entry itself, so a new column and format are enough.
  if (s.IsInline()) {
    copy = s.WithCol(destCol).WithXF(xf);
  } else if (s.SSTEntry()) {
    if (!globals_) RaiseCoreError(TCoreError::InternalError);
    // The text is read out and added to this workbook's string table, as the source's entry may
    // belong to another table.
    TCellValue value;
    s.GetValue(value, &source, nullptr);
    copy = TCell::Create(destCol, xf, globals_->GetSST().AddValue(value, globals_->GetFonts()));
  } else if (TFormulaCellRecord* f = s.FormulaRecord()) {
    // Tokens of another workbook name its sheets, names and function cache: they are said again here.
    ICellFormulaFactory& factory = Factory(formulaFactory_);
    // The offsets say how far the formula moves: from row 2 to row 5 is 3.
    const int32_t rowOffset = destRow - sourceRow, colOffset = destCol - sourceCol;
    copy = TCell::Create(destCol, xf,
                         source.globals_ == globals_
                             ? factory.CopyMoved(*f, rowOffset, colOffset)
                             : factory.CopyFromOtherWorkbook(*f, Factory(source.formulaFactory_), rowOffset,
                                                             colOffset, sheetCopied));
  } else {
    copy = s.Clone(nullptr).WithCol(destCol).WithXF(xf);
    // A blank in format 0 is not stored. The clone has not been handed to a row yet, so its record
    // must be freed here.
    if (copy.IsBlank() && xf == 0) {
      copy.FreeRecord();
      DeleteCell(destRow, destCol);
      return;
    }
  }
  EnsureRowRecord(destRow);
  GetRow(destRow).AddOrReplace(copy);
}

}  // namespace workbook

namespace workbook {

// Formulas are copied with their move, so that the copy fits its new place; other entries, and all
// entries in a store without a formula factory, are copied by the base class.
TCell TCellList::CopyEntry(const TCell& cell, int32_t newCol, int32_t rowOffset, int32_t colOffset) {
  if (!cell.IsInline() && formulaFactory_) {
    if (TFormulaCellRecord* f = cell.FormulaRecord())
      return TCell::Create(newCol, cell.XF(), formulaFactory_->CopyMoved(*f, rowOffset, colOffset));
  }
  return TBaseRowColList::CopyEntry(cell, newCol, rowOffset, colOffset);
}

// Formula records are told their own row and column, which go stale when rows or entries shift.
// The range edits below therefore end with this call, which visits every cell of the store.
void TCellList::SyncFormulaPositions() {
  if (!formulaFactory_) return;
  for (int32_t row = 0; row < Count(); ++row) {
    TBaseRowColRecordList* r = RowOrNull(row);
    if (!r) continue;
    for (int32_t i = 0; i < r->Count(); ++i) {
      const TCell& c = r->At(i);
      if (c.IsInline()) continue;
      if (TFormulaCellRecord* f = c.FormulaRecord()) formulaFactory_->SetFormulaPosition(*f, row, c.Col());
    }
  }
}

void TCellList::ArrangeReferences(const TStructuralEdit& edit, int32_t ownSheet) {
  if (!formulaFactory_ || edit.IsEmpty()) return;
  for (TFormulaCellRecord* f = cache_->First(); f; f = TFormulaCache::Next(f))
    formulaFactory_->ArrangeFormula(*f, edit, ownSheet);
}

// Adjusts the formulas for the coming shift, rows before columns, then lets the base class do its
// part, which happens for a null or empty range as well.
void TCellList::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                   const TSheetInfo& info) {
  if (!range.IsNull() && range.Bottom >= range.Top && range.Right >= range.Left) {
    // Cells that cannot move stop the edit before the formulas follow it.
    CheckShiftRight(range, colCount, info);
    const int32_t sheet = info.DestSheet, own = info.OwnSheet();
    if (rowCount != 0) {
      // The shift is the count times the range's size: rows 2 to 3 inserted twice move what
      // follows by 4. A range over all columns is widened to the full column span, so the edit
      // counts as one of whole rows.
      const bool whole = SpansAllColumns(range);
      ArrangeReferences(
          TStructuralEdit::Rows(sheet, range.Top, rowCount * range.RowCount(), whole ? 0 : range.Left,
                                whole ? WbConsts::MaxColumnIndex : range.Right),
          own);
    }
    if (colCount != 0) {
      const bool whole = SpansAllRows(range);
      ArrangeReferences(
          TStructuralEdit::Cols(sheet, range.Left, colCount * range.ColCount(), whole ? 0 : range.Top,
                                whole ? WbConsts::MaxRowIndex : range.Bottom),
          own);
    }
  }
  TBaseRowColList::ArrangeInsertRange(range, rowCount, colCount, info);
}

void TCellList::ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                                 const TSheetInfo& info) {
  if (range.IsNull() || range.Bottom < range.Top || range.Right < range.Left) return;
  ArrangeReferences(TStructuralEdit::Move(info.DestSheet, range, newRow, newCol), info.OwnSheet());
}

// Shifted cells can land in rows that have no row record yet; each row that holds cells is given
// one.
void TCellList::EnsureRowRecordsFrom(int32_t row) {
  for (int32_t r = std::max(row, 0); r < Count(); ++r) {
    TBaseRowColRecordList* list = RowOrNull(r);
    if (list && list->Count() > 0 && !HasRowRecord(r)) EnsureRowRecord(r);
  }
}

void TCellList::InsertAndCopyRange(const TXlsCellRange& source, int32_t destRow, int32_t destCol,
                                   int32_t rowCopies, int32_t colCopies, int32_t copyMode,
                                   const TSheetInfo& info) {
  TBaseRowColList::InsertAndCopyRange(source, destRow, destCol, rowCopies, colCopies, copyMode, info);
  // Both repairs need the final layout, so they follow the base class's move of the cells.
  EnsureRowRecordsFrom(destRow);
  SyncFormulaPositions();
}

void TCellList::DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                            const TSheetInfo& info) {
  TBaseRowColList::DeleteRange(range, rowCount, colCount, info);
  if (rowCount > 0 || colCount > 0) EnsureRowRecordsFrom(range.Top);
  SyncFormulaPositions();
}

void TCellList::MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, const TSheetInfo& info,
                          bool arrange) {
  TBaseRowColList::MoveRange(range, newRow, newCol, info, arrange);
  // Starting at newRow is enough, since the moved cells land there and below.
  EnsureRowRecordsFrom(newRow);
  SyncFormulaPositions();
}

// Lowers the keep-together level of the row above to the smallest level among the rows about to
// go, so it must run while they still exist. With 3 above and 2 and 5 deleted, the row above gets
// 2. A row without a record counts as 0, and the level is never raised.
void TCellList::BeforeDeleteRows(int32_t first, int32_t count) {
  const int32_t above = first - 1;
  if (above < 0 || !HasRowRecord(above)) return;
  const int32_t start = GetKeepTogether(above);
  if (start <= 0) return;
  int32_t level = start;
  for (int32_t row = first; row < first + count; ++row) {
    if (!HasRowRecord(row)) {
      level = 0;
      break;
    }
    level = std::min(level, GetKeepTogether(row));
    if (level <= 0) break;
  }
  if (level < start) CellRow(above)->RowRecord()->KeepTogether = level;
}

}  // namespace workbook
