/*
 * Builds the formula records that cells hold, copies them, and adjusts them when a sheet's
 * structure is edited. Records made from tokens go through FromTokens, whether the tokens are a
 * lone pointer, a clone or the result of Parse; a table or array record is then attached to an
 * existing host record. CopyFromOtherWorkbook starts from CopyMoved, which shifts positions, and
 * afterwards maps the tokens to the target workbook. ArrangeFormula works in place and needs the
 * record's position from before the edit. Parsing and copies between workbooks need workbook_ to
 * be set.
 */
#include "workbook/formulas/cell_formula_factory.h"

#include "workbook/formulas/formula_records.h"
#include "workbook/formulas/formula_transfer.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/table_tokens.h"
#include "workbook/formulas/text_to_tokens.h"
#include "workbook/formulas/token_operations.h"
#include "workbook/foundations/invariants.h"
#include "workbook/foundations/messages.h"

namespace workbook {

namespace {

// The cast goes through a pointer: a record of another class gives nullptr and raises the broken
// invariant, where a cast of the reference itself would throw std::bad_cast.
TFormulaRecord& AsFormula(TFormulaCellRecord& r) {
  auto* f = dynamic_cast<TFormulaRecord*>(&r);
  if (!f) RaiseBrokenInvariant();
  return *f;
}

const TFormulaRecord& AsFormula(const TFormulaCellRecord& r) {
  auto* f = dynamic_cast<const TFormulaRecord*>(&r);
  if (!f) RaiseBrokenInvariant();
  return *f;
}

// Passing on release() moves the record from the derived pointer type to the base one: the new
// TRecordPtr becomes its owner and the record is not copied.
TRecordPtr<TFormulaCellRecord> FromTokens(int32_t row, int32_t col, std::unique_ptr<TParsedTokenList> tokens,
                                          const TSingleFormulaValue& result) {
  return TRecordPtr<TFormulaCellRecord>(TFormulaRecord::CreateFromTokens(row, col, TXlsCellRange(),
                                                                         std::move(tokens), nullptr, result,
                                                                         0, 0, false)
                                            .release());
}

}  // namespace

TRecordPtr<TFormulaCellRecord> TCellFormulaFactory::NewTablePointer(int32_t row, int32_t col,
                                                                    int32_t tableRow, int32_t tableCol) {
  return FromTokens(row, col, TParsedTokenList::FromToken(MakeToken<TTableToken>(tableRow, tableCol)),
                    TSingleFormulaValue());
}

TRecordPtr<TFormulaCellRecord> TCellFormulaFactory::NewArrayPointer(int32_t row, int32_t col, int32_t hostRow,
                                                                    int32_t hostCol) {
  return FromTokens(row, col, TParsedTokenList::FromToken(MakeToken<TExp_Token>(hostRow, hostCol)),
                    TSingleFormulaValue());
}

void TCellFormulaFactory::AttachTable(TFormulaCellRecord& host, const TDataTableInfo& t) {
  auto table = MakeRecord<TTableRecord>();
  table->FirstRow = t.FirstRow;
  table->LastRow = t.LastRow;
  table->FirstCol = t.FirstCol;
  table->LastCol = t.LastCol;
  table->Options = t.Options;
  table->RowInput1 = t.RowInput1;
  table->ColInput1 = t.ColInput1;
  table->RowInput2 = t.RowInput2;
  table->ColInput2 = t.ColInput2;
  AsFormula(host).AttachTableRecord(std::move(table));
}

// When the host has no table, t keeps what it held, so a caller must look at the result before
// reading it.
bool TCellFormulaFactory::GetTable(const TFormulaCellRecord& host, TDataTableInfo& t) const {
  const TTableRecord* table = host.TableRecord();
  if (!table) return false;
  t.FirstRow = table->FirstRow;
  t.LastRow = table->LastRow;
  t.FirstCol = table->FirstCol;
  t.LastCol = table->LastCol;
  t.Options = table->Options;
  t.RowInput1 = table->RowInput1;
  t.ColInput1 = table->ColInput1;
  t.RowInput2 = table->RowInput2;
  t.ColInput2 = table->ColInput2;
  return true;
}

std::unique_ptr<TParsedTokenList> TCellFormulaFactory::Parse(std::u16string_view text, int32_t row,
                                                             int32_t col) const {
  if (!workbook_) RaiseCoreError(TCoreError::InternalError);
  // The cell store hands the text without its "=": the parser reads it with one.
  auto parser = TFormulaConvertTextToInternal::Create(workbook_, sheetIndex_,
                                                      GetFormulaSymbol(3) + std::u16string(text), true);
  // The cell must be set before Parse: the parser needs it for relative R1C1 references and to
  // find the table around the cell.
  parser->SetCellRowCol(row, col);
  parser->Parse();
  return parser->ExtractTokens();
}

TRecordPtr<TFormulaCellRecord> TCellFormulaFactory::ParseFormula(std::u16string_view text, int32_t row,
                                                                 int32_t col,
                                                                 const TSingleFormulaValue& result) {
  return FromTokens(row, col, Parse(text, row, col), result);
}

void TCellFormulaFactory::AttachArray(TFormulaCellRecord& host, const TXlsCellRange& range,
                                      std::u16string_view text) {
  // The text is parsed as if it stood in the top left cell of the range, whatever cell the host is
  // in. ArrangeFormula uses the same cell as the base of these tokens.
  AsFormula(host).AttachArrayRecord(MakeRecord<TArrayRecord>(range, Parse(text, range.Top, range.Left), 0));
}

TRecordPtr<TFormulaCellRecord> TCellFormulaFactory::FormulaFromTokens(int32_t row, int32_t col,
                                                                      const TParsedTokenList& tokens) {
  // Cloned, because the new record owns its list while the caller keeps its own.
  return FromTokens(row, col, tokens.Clone(false, nullptr), TSingleFormulaValue());
}

void TCellFormulaFactory::AttachArrayTokens(TFormulaCellRecord& host, const TXlsCellRange& range,
                                            const TParsedTokenList& tokens) {
  AsFormula(host).AttachArrayRecord(MakeRecord<TArrayRecord>(range, tokens.Clone(false, nullptr), 0));
}

TRecordPtr<TFormulaCellRecord> TCellFormulaFactory::CopyMoved(const TFormulaCellRecord& source,
                                                              int32_t rowOffset, int32_t colOffset) {
  // Everything below changes the copy, so source stays as it was. With source in row 5 and a
  // rowOffset of 3 the copy stands in row 8, and a table over rows 5 to 9 then covers rows 8 to
  // 12.
  auto copy = RecordAs<TFormulaRecord>(AsFormula(source).NewInstanceCopy());
  copy->Row += rowOffset;
  copy->Col += colOffset;
  if (TParsedTokenList* tokens = copy->Tokens()) ArrangeCopiedTokens(*tokens, rowOffset, colOffset);
  if (TParsedTokenList* tokens = copy->ArrayTokens()) ArrangeCopiedTokens(*tokens, rowOffset, colOffset);
  if (TTableRecord* table = copy->TableRecord()) {
    table->FirstRow += rowOffset;
    table->LastRow += rowOffset;
    table->FirstCol += colOffset;
    table->LastCol += colOffset;
  }
  if (TArrayRecord* array = copy->ArrayRecord()) {
    array->Range = TXlsCellRange::Create(array->Range.Top + rowOffset, array->Range.Left + colOffset,
                                         array->Range.Bottom + rowOffset, array->Range.Right + colOffset);
  }
  return copy;
}

TRecordPtr<TFormulaCellRecord> TCellFormulaFactory::CopyFromOtherWorkbook(
    const TFormulaCellRecord& source, const ICellFormulaFactory& sourceFactory, int32_t rowOffset,
    int32_t colOffset, bool sheetCopied) {
  // The workbook and sheet of the source are private to the concrete factory, hence the cast. A
  // factory of another class, or a missing workbook on either side, raises before anything is
  // copied.
  const auto* from = dynamic_cast<const TCellFormulaFactory*>(&sourceFactory);
  if (from == nullptr || from->workbook_ == nullptr || workbook_ == nullptr)
    RaiseCoreError(TCoreError::InternalError);
  TRecordPtr<TFormulaCellRecord> copy = CopyMoved(source, rowOffset, colOffset);
  const TFormulaTransfer transfer{from->workbook_, workbook_, from->sheetIndex_, sheetIndex_, sheetCopied};
  if (TParsedTokenList* tokens = copy->Tokens()) TransferTokens(*tokens, transfer);
  if (TParsedTokenList* tokens = copy->ArrayTokens()) TransferTokens(*tokens, transfer);
  return copy;
}

void TCellFormulaFactory::ArrangeFormula(TFormulaCellRecord& record, const TStructuralEdit& edit,
                                         int32_t formulaSheet) {
  TFormulaRecord& f = AsFormula(record);
  // Positions and ranges move only when the edit is on the formula's own sheet. The token lists go
  // to ArrangeTokens in either case, since a formula can refer to cells of another sheet. A
  // negative formulaSheet matches no edit, even one whose Sheet is negative too.
  const bool onSheet = formulaSheet >= 0 && formulaSheet == edit.Sheet;
  if (TParsedTokenList* tokens = f.Tokens())
    ArrangeTokens(*tokens, edit, {formulaSheet, f.Row, f.Col}, workbook_);
  if (TArrayRecord* array = f.ArrayRecord()) {
    const TXlsCellRange& r = array->Range;
    if (TParsedTokenList* tokens = array->Tokens())
      ArrangeTokens(*tokens, edit, {formulaSheet, r.Top, r.Left}, workbook_);
    // The range is worked on in copies and written back only for Moved; with another result the
    // array keeps its old range. The tokens come first because they are arranged against the top
    // left cell from before the edit.
    int32_t r1 = r.Top, c1 = r.Left, r2 = r.Bottom, c2 = r.Right;
    if (onSheet && ArrangeArea(edit, r1, c1, r2, c2) == TEditResult::Moved)
      array->Range = TXlsCellRange::Create(r1, c1, r2, c2);
  }
  if (TTableRecord* table = f.TableRecord(); table && onSheet) {
    int32_t r1 = table->FirstRow, c1 = table->FirstCol, r2 = table->LastRow, c2 = table->LastCol;
    if (ArrangeArea(edit, r1, c1, r2, c2) == TEditResult::Moved) {
      table->FirstRow = r1;
      table->FirstCol = c1;
      table->LastRow = r2;
      table->LastCol = c2;
    }
    // Input cells: a deleted one is flagged and loses its column.
    auto input = [&](int32_t& row, int32_t& col, int32_t deletedFlag) {
      // A negative column or a flag already set marks an input cell as gone, and later edits pass
      // it by. For a cell that is still there, ArrangeCell works on the table's own fields, as row
      // and col are references.
      if (col < 0 || (table->Options & deletedFlag) != 0) return;
      if (ArrangeCell(edit, row, col) == TEditResult::Deleted) {
        table->Options |= deletedFlag;
        col = -1;
      }
    };
    input(table->RowInput1, table->ColInput1, 0x10);
    if ((table->Options & 0x08) != 0) input(table->RowInput2, table->ColInput2, 0x20);
  }
  if (onSheet) {
    // Done last: ArrangeTokens above takes f.Row and f.Col as the place before the edit, and
    // moving them first would give it the new one. A Deleted result leaves the position alone.
    int32_t row = f.Row, col = f.Col;
    if (ArrangeCell(edit, row, col) == TEditResult::Moved) {
      f.Row = row;
      f.Col = col;
    }
  }
}

int32_t TCellFormulaFactory::FormulaRow(const TFormulaCellRecord& r) const { return AsFormula(r).Row; }
int32_t TCellFormulaFactory::FormulaCol(const TFormulaCellRecord& r) const { return AsFormula(r).Col; }

void TCellFormulaFactory::SetFormulaPosition(TFormulaCellRecord& r, int32_t row, int32_t col) {
  TFormulaRecord& f = AsFormula(r);
  f.Row = row;
  f.Col = col;
}

bool TCellFormulaFactory::R1C1References() const {
  return workbook_ != nullptr && workbook_->R1C1References();
}

}  // namespace workbook
