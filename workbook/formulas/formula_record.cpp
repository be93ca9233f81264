#include "workbook/formulas/formula_record.h"

namespace workbook {

TFormulaRecord::~TFormulaRecord() {
  if (cache_) cache_->Remove(this);
  delete array_;
  delete table_;
}

void TFormulaRecord::GetCellValue(TCellValue& value, const ICellList*, const TFormulaTextSettings*) const {
  value = TCellValue::FromFormula(TFormula::Create(u"", result_, TFormulaSpan::CreateSingleCell()));
}

void TFormulaRecord::AttachArrayRecord(TArrayRecord* record) {
  if (record == array_) return;
  delete array_;
  array_ = record;
}

void TFormulaRecord::AttachTableRecord(TTableRecord* record) {
  if (record == table_) return;
  delete table_;
  table_ = record;
}

void TFormulaCache::Add(TFormulaRecord* record) {
  if (!record || record->cache_ == this) return;
  if (record->cache_) record->cache_->Remove(record);
  record->cache_ = this;
  record->prev_ = tail_;
  record->next_ = nullptr;
  if (tail_) tail_->next_ = record; else head_ = record;
  tail_ = record;
  ++count_;
}

void TFormulaCache::Remove(TFormulaRecord* record) {
  if (!record || record->cache_ != this) return;
  if (record->prev_) record->prev_->next_ = record->next_; else head_ = record->next_;
  if (record->next_) record->next_->prev_ = record->prev_; else tail_ = record->prev_;
  record->prev_ = record->next_ = nullptr;
  record->cache_ = nullptr;
  --count_;
}

void TFormulaCache::Clear() {
  TFormulaRecord* r = head_;
  while (r) {
    TFormulaRecord* next = r->next_;
    r->prev_ = r->next_ = nullptr;
    r->cache_ = nullptr;
    r = next;
  }
  head_ = tail_ = nullptr;
  count_ = 0;
}

}  // namespace workbook
