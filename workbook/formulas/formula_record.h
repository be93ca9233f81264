// The FORMULA cell record and the sheet's chain of formula records.
//
// The least of these that the cell store needs, for the formula records' owners to complete: the
// record keeps its cached result, its token list and the ARRAY or TABLE record attached to it, and
// links itself into its sheet's formula cache. Reading FORMULA records, token conversion and the
// formula text are not here yet: the cell value carries an empty formula text.
#pragma once

#include <cstdint>

#include "workbook/cells/cell_records.h"

namespace workbook {

class TParsedTokenList;
class TFormulaCache;

// ARRAY record: the range and the token list of an array formula.
class TArrayRecord : public TBaseRecord {
 public:
  TArrayRecord() = default;
  TBaseRecord* CopyTo(TRecordCopyContext*) const override { return NewInstanceCopy(); }
  TBaseRecord* NewInstanceCopy() const override { return new TArrayRecord(); }
  int32_t Id() const override { return 545; }
  void SaveToStream(IRecordWriter&, TRecordSaveContext*) const override {}
  int64_t TotalSize() const override { return TotalSizeNoHeaders() + 4; }
  int64_t TotalSizeNoHeaders() const override { return 0; }
  // Not owned in this form.
  TParsedTokenList* Tokens() const { return tokens_; }
  void SetTokens(TParsedTokenList* tokens) { tokens_ = tokens; }

 private:
  TParsedTokenList* tokens_ = nullptr;
};

// TABLE record: a what-if table.
class TTableRecord : public TBaseRecord {
 public:
  TTableRecord() = default;
  TBaseRecord* CopyTo(TRecordCopyContext*) const override { return NewInstanceCopy(); }
  TBaseRecord* NewInstanceCopy() const override { return new TTableRecord(); }
  int32_t Id() const override { return 566; }
  void SaveToStream(IRecordWriter&, TRecordSaveContext*) const override {}
  int64_t TotalSize() const override { return TotalSizeNoHeaders() + 4; }
  int64_t TotalSizeNoHeaders() const override { return 0; }
};

class TFormulaRecord : public TCellRecord {
 public:
  explicit TFormulaRecord(const TSingleFormulaValue& result = TSingleFormulaValue()) : result_(result) {}
  // Unlinks itself from the cache it is in; frees its ARRAY and TABLE records.
  ~TFormulaRecord() override;

  TBaseRecord* NewInstanceCopy() const override { return new TFormulaRecord(result_); }
  int32_t Id() const override { return CellRecordId::Formula; }
  bool NeedsArrange() const override { return true; }
  int32_t ValueKind() const override { return TValueKind::Formula; }
  // A formula value: the formula text (empty in this form), the cached result and a 1 x 1 span.
  void GetCellValue(TCellValue& value, const ICellList* cells, const TFormulaTextSettings* settings) const override;

  const TSingleFormulaValue& CachedResult() const { return result_; }
  void SetCachedResult(const TSingleFormulaValue& result) { result_ = result; }
  // Not owned in this form.
  TParsedTokenList* Tokens() const { return tokens_; }
  void SetTokens(TParsedTokenList* tokens) { tokens_ = tokens; }

  // The record takes the attached records over (the previous one is freed).
  void AttachArrayRecord(TArrayRecord* record);
  void AttachTableRecord(TTableRecord* record);
  TArrayRecord* ArrayRecord() const { return array_; }
  TTableRecord* TableRecord() const { return table_; }

  TFormulaCache* Cache() const { return cache_; }

 private:
  friend class TFormulaCache;
  TSingleFormulaValue result_;
  TParsedTokenList* tokens_ = nullptr;
  TArrayRecord* array_ = nullptr;
  TTableRecord* table_ = nullptr;
  TFormulaCache* cache_ = nullptr;
  TFormulaRecord* prev_ = nullptr;
  TFormulaRecord* next_ = nullptr;
};

// The sheet's chain of formula records, in the order they were added. It does not own them.
class TFormulaCache {
 public:
  TFormulaCache() = default;
  TFormulaCache(const TFormulaCache&) = delete;
  TFormulaCache& operator=(const TFormulaCache&) = delete;
  // Forgets every record (Clear).
  ~TFormulaCache() { Clear(); }

  // Appends at the tail; a record in another cache is unlinked from it first; a record already in
  // this one stays where it is.
  void Add(TFormulaRecord* record);
  // Unlinks the record when it is in this cache.
  void Remove(TFormulaRecord* record);
  // Forgets every record (they stay alive and know no cache).
  void Clear();
  int32_t Count() const { return count_; }
  TFormulaRecord* First() const { return head_; }
  static TFormulaRecord* Next(const TFormulaRecord* record) { return record->next_; }

 private:
  TFormulaRecord* head_ = nullptr;
  TFormulaRecord* tail_ = nullptr;
  int32_t count_ = 0;
};

}  // namespace workbook
