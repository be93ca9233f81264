// The formula side of the cell store.
#include "platform/rtl/errors.h"
#include "xls_compact/formulas/formula_parser.h"
#include "xls_compact/formulas/formula_text.h"
#include "xls_compact/records/cell_store.h"
#include "xls_compact/records/formula_records.h"
#include "xls_compact/records/token_arrange.h"
#include "xls_compact/vocabulary/record_ids.h"

namespace xls_compact {

namespace {
TFormulaRecord* FormulaAt(TCellList& cells, int row, int col) {
  TCellRecordList* list = cells.Row(row);
  int index;
  if (!list || !list->Find(col, index)) return nullptr;
  return dynamic_cast<TFormulaRecord*>(list->Record(index));
}
}  // namespace

std::u16string TCellList::GetFormula(int row, int col) {
  CheckRowCol(row, col);
  TFormulaRecord* f = FormulaAt(*this, row, col);
  if (!f) return {};
  f->TokenEnd();
  return TokensToFormulaText(f->Data.data(), f->Data.size(), 22, this);
}

void TCellList::SetFormula(int row, int col, std::u16string_view formula, int xf) {
  AssignFormulaX(row, col, formula, TXlsVariant(), xf, false);
}

void TCellList::AssignFormulaX(int row, int col, std::u16string_view formula, const TXlsVariant& value,
                               int xf, bool options1904) {
  CheckRowCol(row, col);
  FRowRecordList->AddRow(row);
  const int d = DefaultFormat(row, col);
  TCellRecordList* list = Row(row);
  int index = -1;
  const bool hasCell = list && list->Find(col, index);
  int f = hasCell ? list->XF(index) : d;
  if (xf >= 0) f = xf;
  std::unique_ptr<TCellRecord> record;
  if (!formula.empty()) {
    TParseString p(formula, this, TFmReturnType::fmValue);
    p.Parse();
    auto r = TFormulaRecord::CreateFromData(RecordId::Formula, static_cast<uint16_t>(p.TotalSize() + 20), row,
                                            col, f, value, options1904);
    p.CopyToPtr(r->Data.data(), 20);
    record = std::move(r);
  }
  PlaceRecord(row, col, hasCell ? index : -1, std::move(record));
}

std::unique_ptr<TCellRecord> TCellList::CopyFormulaRecord(int row, int col) {
  CheckRowCol(row, col);
  const TFormulaRecord* f = FormulaAt(*this, row, col);
  if (!f) return nullptr;
  return std::make_unique<TFormulaRecord>(*f);
}

void TCellList::PlaceFormulaRecord(int row, int col, std::unique_ptr<TCellRecord> record) {
  CheckRowCol(row, col);
  if (!record) return;
  FRowRecordList->AddRow(row);
  TCellRecordList* list = Row(row);
  int index = -1;
  const bool hasCell = list && list->Find(col, index);
  PlaceRecord(row, col, hasCell ? index : -1, std::move(record));
}

const TRecordData& TCellList::ArrayFormula(int row, int col) {
  if (row < 0 || row >= Count()) RaiseMessage(ErrInvalidRow, {row});
  if (col < 0 || col > 255) RaiseMessage(ErrInvalidCol, {col});
  TFormulaRecord* f = FormulaAt(*this, row, col);
  if (!f) RaiseMessage(ErrShrFmlaNotFound);
  if (!f->ArrayRecord()) RaiseMessage(ErrBadFormula, {row, col, 1});
  return f->ArrayRecord()->Data;
}

const TRecordData& TCellList::TableFormula(int row, int col) {
  if (row < 0 || row >= Count()) RaiseMessage(ErrInvalidRow, {row});
  if (col < 0 || col > 255) RaiseMessage(ErrInvalidCol, {col});
  TFormulaRecord* f = FormulaAt(*this, row, col);
  if (!f) RaiseMessage(ErrShrFmlaNotFound);
  if (!f->TableRecord()) RaiseMessage(ErrBadFormula, {row, col, 1});
  return f->TableRecord()->Data;
}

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

std::u16string TCellList::GetSheetName(int externSheet) {
  if (!FGlobals) RaiseMessage(ErrReferencesNil);
  return FGlobals->GetSheetName(externSheet);
}

bool TCellList::FindSheet(std::u16string_view sheetName, int& sheetIndex) {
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

std::unique_ptr<TNameRecord> CreateNameRecord(const TXlsNamedRange& Range,
                                              std::u16string_view defaultSheetName, TCellList* CellList) {
  std::u16string text = Range.RangeFormula;
  while (!text.empty() && text.front() == u' ') text.erase(text.begin());
  while (!text.empty() && text.back() == u' ') text.pop_back();
  std::vector<uint8_t> formula;
  if (!text.empty()) {
    TParseString p = TParseString::CreateExt(text, CellList, true, defaultSheetName, TFmReturnType::fmRef);
    p.Parse();
    formula.resize(p.TotalSize() - 2);
    p.CopyToPtrNoLen(formula.data(), 0);
  }
  return TNameRecord::CreateFromTokens(Range, formula);
}

}  // namespace xls_compact
