/*
 * Keeps a sheet's formula records in a doubly linked list whose links and owner pointer live in
 * the records themselves, so adding and removing take constant time and allocate nothing.
 */
#include "workbook/cells/formula_cells.h"

namespace workbook {

TFormulaCellRecord::~TFormulaCellRecord() {
  if (cache_) cache_->Remove(this);
}

void TFormulaCache::Add(TFormulaCellRecord* record) {
  // A record has a single pair of links, so it must leave its old list before it is linked into
  // this one.
  if (!record || record->cache_ == this) return;
  if (record->cache_) record->cache_->Remove(record);
  record->cache_ = this;
  record->prev_ = tail_;
  record->next_ = nullptr;
  if (tail_)
    tail_->next_ = record;
  else
    head_ = record;
  tail_ = record;
  ++count_;
}

void TFormulaCache::Remove(TFormulaCellRecord* record) {
  if (!record || record->cache_ != this) return;
  if (record->prev_)
    record->prev_->next_ = record->next_;
  else
    head_ = record->next_;
  if (record->next_)
    record->next_->prev_ = record->prev_;
  else
    tail_ = record->prev_;
  record->prev_ = record->next_ = nullptr;
  record->cache_ = nullptr;
  --count_;
}

void TFormulaCache::Clear() {
  TFormulaCellRecord* r = head_;
  while (r) {
    TFormulaCellRecord* next = r->next_;
    r->prev_ = r->next_ = nullptr;
    r->cache_ = nullptr;
    r = next;
  }
  head_ = tail_ = nullptr;
  count_ = 0;
}

void TFormulaCache::ClearResults() {
  // The next link is read after the call, so an override of ClearCachedResult must leave the
  // record linked.
  for (TFormulaCellRecord* r = head_; r; r = r->next_) r->ClearCachedResult();
}

}  // namespace workbook
