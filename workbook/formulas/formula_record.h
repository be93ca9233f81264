// The FORMULA cell record with its ARRAY and TABLE records.
//
// The least of these that the cell store needs, to be completed with the formula records: the record
// keeps its cached result, its token list and the ARRAY or TABLE record attached to it. Reading
// FORMULA records, token conversion and the formula text are not here yet: the cell value carries an
// empty formula text.
#pragma once

#include <cstdint>

#include "workbook/cells/formula_cells.h"

namespace workbook {

class TParsedTokenList;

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

class TFormulaRecord : public TFormulaCellRecord {
 public:
  explicit TFormulaRecord(const TSingleFormulaValue& result = TSingleFormulaValue()) : result_(result) {}
  // Frees its ARRAY and TABLE records.
  ~TFormulaRecord() override;

  TBaseRecord* NewInstanceCopy() const override { return new TFormulaRecord(result_); }
  // A formula value: the formula text (empty in this form), the cached result and a 1 x 1 span.
  void GetCellValue(TCellValue& value, const ICellList* cells, const TFormulaTextSettings* settings) const override;

  const TSingleFormulaValue& CachedResult() const override { return result_; }
  void SetCachedResult(const TSingleFormulaValue& result) override { result_ = result; }
  // Not owned in this form.
  TParsedTokenList* Tokens() const override { return tokens_; }
  void SetTokens(TParsedTokenList* tokens) { tokens_ = tokens; }

  // The record takes the attached records over (the previous one is freed).
  void AttachArrayRecord(TArrayRecord* record);
  void AttachTableRecord(TTableRecord* record);
  TArrayRecord* ArrayRecord() const override { return array_; }
  TTableRecord* TableRecord() const override { return table_; }
  TParsedTokenList* ArrayTokens() const override { return array_ ? array_->Tokens() : nullptr; }

 private:
  TSingleFormulaValue result_;
  TParsedTokenList* tokens_ = nullptr;
  TArrayRecord* array_ = nullptr;
  TTableRecord* table_ = nullptr;
};

}  // namespace workbook
