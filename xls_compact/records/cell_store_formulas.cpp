// The formula records of the cell store: a formula cell's record taken and put back, the records of its
// array formula or data table, the shared formulas of a loaded sheet, a copied sheet's references, and
// what formulas ask of the workbook.
#include "platform/rtl/errors.h"
#include "xls_compact/records/cell_store.h"
#include "xls_compact/records/formula_records.h"
#include "xls_compact/vocabulary/xls_message.h"

namespace xls_compact {

// Looks up the row's list, then the column within it. The result is null when the row has no list,
// the column has no cell, or the cell holds another kind of record, so callers must test it. The
// pointer leads to the record inside the list: changes made through it change the stored cell.
TFormulaRecord* TCellList::FormulaRecord(int row, int col) {
  CheckRowCol(row, col);
  TCellRecordList* list = Row(row);
  int index;
  if (!list || !list->Find(col, index)) return nullptr;
  return dynamic_cast<TFormulaRecord*>(list->Record(index));
}

// Null means there is no formula at that place; otherwise the caller owns a separate record, and
// the cell keeps its own.
std::unique_ptr<TCellRecord> TCellList::CopyFormulaRecord(int row, int col) {
  const TFormulaRecord* f = FormulaRecord(row, col);
  if (!f) return nullptr;
  return std::make_unique<TFormulaRecord>(*f);
}

void TCellList::PlaceFormulaRecord(int row, int col, std::unique_ptr<TCellRecord> record) {
  CheckRowCol(row, col);
  // The row is added before its list is fetched, so the lookup works on the state that AddRow
  // leaves.
  FRowRecordList->AddRow(row);
  TCellRecordList* list = Row(row);
  int index = -1;
  const bool hasCell = list && list->Find(col, index);
  // The index counts only when Find succeeded; -1 tells PlaceRecord that the column has no cell
  // yet.
  PlaceRecord(row, col, hasCell ? index : -1, std::move(record));
}

// The bounds are checked here first, so a row at or past Count() raises ErrInvalidRow, not the
// error for a missing formula. The result refers to data held by the cell's array record and must
// not be used once that record is gone.
const TRecordData& TCellList::ArrayFormula(int row, int col) {
  if (row < 0 || row >= Count()) RaiseMessage(ErrInvalidRow, {row});
  if (col < 0 || col > 255) RaiseMessage(ErrInvalidCol, {col});
  TFormulaRecord* f = FormulaRecord(row, col);
  if (!f) RaiseMessage(ErrShrFmlaNotFound);
  if (!f->ArrayRecord()) RaiseMessage(ErrBadFormula, {row, col, 1});
  return f->ArrayRecord()->Data;
}

// Works as ArrayFormula does, with the same checks and the same lifetime of the result, but reads
// the record of the data table.
const TRecordData& TCellList::TableFormula(int row, int col) {
  if (row < 0 || row >= Count()) RaiseMessage(ErrInvalidRow, {row});
  if (col < 0 || col > 255) RaiseMessage(ErrInvalidCol, {col});
  TFormulaRecord* f = FormulaRecord(row, col);
  if (!f) RaiseMessage(ErrShrFmlaNotFound);
  if (!f->TableRecord()) RaiseMessage(ErrBadFormula, {row, col, 1});
  return f->TableRecord()->Data;
}

// Walks the stored cells and gives those formulas that merely point to a shared formula the tokens
// of that formula. IsExp supplies the key; a formula whose key is not in the list is left alone.
void TCellList::FixFormulas(TShrFmlaRecordList& ShrFmlas) {
  if (ShrFmlas.Count() == 0) return;
  for (int r = 0; r < Count(); ++r) {
    TCellRecordList* list = Row(r);
    if (!list) continue;
    for (int i = 0; i < list->Count(); ++i) {
      auto* f = dynamic_cast<TFormulaRecord*>(list->Record(i));
      uint32_t key;
      int at;
      if (!f || !f->IsExp(key) || !ShrFmlas.Find(key, at)) continue;
      const TShrFmlaRecord* s = ShrFmlas.Item(at);
      // The catch sits inside the cell loop, so one failure does not stop the remaining cells.
      try {
        f->MixShared(s->Data.data(), s->Data.size());
      } catch (const rtl::Exception&) {
        // One shared formula that cannot be taken keeps its cell's own tokens and cached value.
      }
    }
  }
}

void TCellList::ArrangeInsertSheet(const TSheetInfo& SheetInfo) {
  for (int r = 0; r < Count(); ++r) {
    TCellRecordList* list = Row(r);
    if (!list) continue;
    for (int i = 0; i < list->Count(); ++i) {
      if (auto* f = dynamic_cast<TFormulaRecord*>(list->Record(i))) f->ArrangeCopySheet(SheetInfo);
    }
  }
}

std::u16string TCellList::GetName(int externSheet, int nameId) {
  if (!FGlobals) RaiseMessage(ErrReferencesNil);
  return FGlobals->GetName(externSheet, nameId);
}

std::u16string TCellList::GetExternName(int externSheet, int nameId) {
  if (!FGlobals) RaiseMessage(ErrReferencesNil);
  return FGlobals->GetExternName(externSheet, nameId);
}

std::u16string TCellList::GetSheetName(int externSheet) {
  if (!FGlobals) RaiseMessage(ErrReferencesNil);
  return FGlobals->GetSheetName(externSheet);
}

bool TCellList::FindSheet(std::u16string_view sheetName, int& sheetIndex) {
  // Set before the test, so the caller has a defined index even when there are no globals. A
  // missing workbook means "not found" here, where the neighbouring lookups raise.
  sheetIndex = -1;
  return FGlobals && FGlobals->FindSheet(sheetName, sheetIndex);
}

int TCellList::AddExternSheet(int firstSheet, int lastSheet) {
  if (!FGlobals) RaiseMessage(ErrReferencesNil);
  return FGlobals->AddExternSheet(firstSheet, lastSheet);
}

int64_t TCellList::FixTotalSize(bool needsRecalc) {
  int64_t total = 0;
  for (int r = 0; r < Count(); ++r) {
    if (TCellRecordList* list = Row(r)) total += list->FixTotalSize(r, needsRecalc);
  }
  return total;
}

}  // namespace xls_compact
