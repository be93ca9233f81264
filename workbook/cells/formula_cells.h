// What the cell store knows of formula cells: the base of the FORMULA cell record (its cached result,
// token list and attached ARRAY or TABLE record, answered by the formula model's record) and the
// sheet's chain of formula records that the store's rows report to.
#pragma once

#include <cstdint>

#include "workbook/cells/cell_records.h"

namespace workbook {

class TArrayRecord;
class TTableRecord;
class TParsedTokenList;
class TFormulaCache;

class TFormulaCellRecord : public TCellRecord {
 public:
  // Unlinks itself from the cache it is in.
  ~TFormulaCellRecord() override;
  int32_t Id() const override { return CellRecordId::Formula; }
  bool NeedsArrange() const override { return true; }
  int32_t ValueKind() const override { return TValueKind::Formula; }
  TFormulaCellRecord* AsFormulaCell() final { return this; }

  virtual const TSingleFormulaValue& CachedResult() const = 0;
  virtual void SetCachedResult(const TSingleFormulaValue& result) = 0;
  // Leaves the formula without a cached result (not even the 0 an empty stored result reads as).
  virtual void ClearCachedResult() { SetCachedResult(TSingleFormulaValue()); }
  virtual TParsedTokenList* Tokens() const = 0;
  virtual TArrayRecord* ArrayRecord() const = 0;
  virtual TTableRecord* TableRecord() const = 0;
  // The token list of the attached ARRAY record (nil without one).
  virtual TParsedTokenList* ArrayTokens() const = 0;

  TFormulaCache* Cache() const { return cache_; }

 private:
  friend class TFormulaCache;
  TFormulaCache* cache_ = nullptr;
  TFormulaCellRecord* prev_ = nullptr;
  TFormulaCellRecord* next_ = nullptr;
};

// The sheet's chain of its formula records, in the order they were added. It does not own them.
class TFormulaCache {
 public:
  TFormulaCache() = default;
  TFormulaCache(const TFormulaCache&) = delete;
  TFormulaCache& operator=(const TFormulaCache&) = delete;
  ~TFormulaCache() { Clear(); }

  // Appends at the tail; a record in another cache leaves that one first; a record already in this
  // one stays where it is.
  void Add(TFormulaCellRecord* record);
  // Unlinks the record when it is in this cache.
  void Remove(TFormulaCellRecord* record);
  // Forgets every record (they stay alive and know no cache).
  void Clear();
  // Every formula of the chain drops its cached result (the workbook asks for it when results are
  // to be recomputed after opening).
  void ClearResults();
  int32_t Count() const { return count_; }
  TFormulaCellRecord* First() const { return head_; }
  static TFormulaCellRecord* Next(const TFormulaCellRecord* record) { return record->next_; }

 private:
  TFormulaCellRecord* head_ = nullptr;
  TFormulaCellRecord* tail_ = nullptr;
  int32_t count_ = 0;
};

}  // namespace workbook
