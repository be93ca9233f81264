// The records of formula cells: FORMULA (TFormulaRecord, a cell record owning its tokens and the
// cached result), ARRAY (the array formula of a block of cells) and TABLE (a what-if data table).
// A formula cell answers the value query with the formula text and the cached result; the text of a
// formula that cannot be written never fails the query.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/cells/cell_arena.h"
#include "workbook/cells/cell_range.h"
#include "workbook/cells/formula_cells.h"
#include "workbook/formulas/biff8_formula.h"
#include "workbook/formulas/token_list.h"

namespace workbook {

class IFormulaWorkbook;
class IFormulaCells;
struct TFormulaTextOptions;

// What a value query passes for formula texts: the notation, the switch that leaves texts out,
// and the workbook the names and sheets are read from.
struct TFormulaTextSettings {
  bool R1C1 = false;
  bool SuppressText = false;
  IFormulaWorkbook* Workbook = nullptr;
};

class TArrayRecord : public TBaseRecord {
 public:
  // Takes the tokens over.
  TArrayRecord(const TXlsCellRange& range, std::unique_ptr<TParsedTokenList> tokens, int32_t options)
      : Range(range), Options(options), tokens_(std::move(tokens)) {}
  // ARRAY record data: range (rows 16-bit, columns 8-bit), options, expression from offset 14.
  static TRecordPtr<TArrayRecord> CreateFromBiff8(IFormulaWorkbook& workbook, const uint8_t* data,
                                                  size_t size);
  TRecordPtr<TBaseRecord> CopyTo(TRecordCopyContext*) const override { return NewInstanceCopy(); }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  int32_t Id() const override { return 0x221; }
  void SaveToStream(IRecordWriter&, TRecordSaveContext*) const override {}
  int64_t TotalSize() const override { return TotalSizeNoHeaders() + 4; }
  int64_t TotalSizeNoHeaders() const override { return 14; }
  TParsedTokenList* Tokens() const { return tokens_.get(); }

  TXlsCellRange Range;  // 0-based, inclusive
  int32_t Options;

 private:
  std::unique_ptr<TParsedTokenList> tokens_;
};

class TTableRecord : public TBaseRecord {
 public:
  TTableRecord() = default;
  // TABLE record data: range, options, first and second input cells. The calculate-on-open bit is
  // not kept; an input cell past column 255 (or already flagged) counts as deleted.
  static TRecordPtr<TTableRecord> CreateFromBiff8(const uint8_t* data, size_t size);
  // The ten values as given (a deleted input cell is -1, -1).
  static TRecordPtr<TTableRecord> CreateFromValues(int32_t options, int32_t firstRow, int32_t firstCol,
                                                   int32_t lastRow, int32_t lastCol, int32_t input1Row,
                                                   int32_t input1Col, int32_t input2Row, int32_t input2Col);
  TRecordPtr<TBaseRecord> CopyTo(TRecordCopyContext*) const override { return NewInstanceCopy(); }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  int32_t Id() const override { return 0x236; }
  void SaveToStream(IRecordWriter&, TRecordSaveContext*) const override {}
  int64_t TotalSize() const override { return TotalSizeNoHeaders() + 4; }
  int64_t TotalSizeNoHeaders() const override { return 16; }

  bool IsInput1Deleted() const { return ColInput1 < 0; }
  bool IsInput2Deleted() const { return ColInput2 < 0; }
  bool IsTwoInputTable() const { return (Options & 0x08) != 0; }
  bool IsRowInput() const { return (Options & 0x04) != 0; }

  int32_t FirstRow = 0, LastRow = 0, FirstCol = 0, LastCol = 0;
  // 0x01 always calculate, 0x04 row input, 0x08 two inputs, 0x10 / 0x20 first / second input deleted
  int32_t Options = 0;
  int32_t RowInput1 = 0, ColInput1 = 0, RowInput2 = 0, ColInput2 = 0;
};

// A formula record lives on the heap or, read from a file, in the room of the sheet's cell arena.
class TFormulaRecord : public TFormulaCellRecord, public TArenaObject {
 public:
  // FORMULA record data: a cell that cannot be converted keeps its cached result with no tokens
  // (tolerant loading) or raises TXlsAdapterError::FormulaNotSupported. With an arena the record is
  // made in its room. A self-contained expression (biff8_formula.h) is kept as its bytes, after the
  // record in its room: its tokens are made when they are asked for (Tokens), and its text is written
  // from the bytes without a token list, so that reading a file costs no token and no heap block per
  // formula cell.
  static std::unique_ptr<TFormulaRecord> CreateFromBiff8(IFormulaWorkbook& workbook, const uint8_t* data,
                                                         size_t size, TCellArena* arena = nullptr);
  // The same without the expression (no tokens): for a cell of a shared formula read before, whose
  // expression only points at it and which takes its tokens (ApplySharedTokensAt).
  static std::unique_ptr<TFormulaRecord> CreateFromBiff8Result(const uint8_t* data, size_t size,
                                                               TCellArena* arena = nullptr);
  // Takes the token lists over; with array tokens an ARRAY record over the range is attached.
  static std::unique_ptr<TFormulaRecord> CreateFromTokens(int32_t row, int32_t col,
                                                          const TXlsCellRange& arrayRange,
                                                          std::unique_ptr<TParsedTokenList> tokens,
                                                          std::unique_ptr<TParsedTokenList> arrayTokens,
                                                          const TSingleFormulaValue& cachedResult,
                                                          int32_t options, int32_t arrayOptions, bool bx);
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;

  const TSingleFormulaValue& CachedResult() const override;
  void SetCachedResult(const TSingleFormulaValue& result) override;
  // A text result as a file stores it after the formula: kept in the arena's room (on the heap without
  // one) until the result is asked for as a value of its own.
  void SetStringResult(std::u16string_view text, TCellArena* arena = nullptr);
  // A formula a file stored without a result (xlsx): it shows nothing until it is calculated.
  void ClearCachedResult() override {
    resultText_.reset();
    cachedResult_ = TSingleFormulaValue();
  }
  // The cell's own tokens: a cell of a shared formula gets its own copy here, first time asked.
  TParsedTokenList* Tokens() const override;
  TArrayRecord* ArrayRecord() const override { return array_.get(); }
  TTableRecord* TableRecord() const override { return table_.get(); }
  TParsedTokenList* ArrayTokens() const override { return array_ ? array_->Tokens() : nullptr; }
  void AttachArrayRecord(TRecordPtr<TArrayRecord> record) { array_ = std::move(record); }
  void AttachTableRecord(TRecordPtr<TTableRecord> record) { table_ = std::move(record); }

  // The text a file stored for a formula it could not turn into tokens: the cell shows it (with
  // its "=") as its formula text while it has no tokens.
  void SetStoredText(std::u16string text) { storedText_ = std::make_unique<std::u16string>(std::move(text)); }
  // That text; nil when the file stored none.
  const std::u16string* StoredText() const { return storedText_.get(); }

  // True when the formula is one pointer to a shared or array formula; the key is row << 32 | col.
  bool GetExpKey(int64_t& key) const;
  // Makes the cell a member of a shared formula: it keeps the shared tokens as they are (relative
  // references from the cell) and gets a copy of its own, the references anchored at the cell, only
  // when its tokens are asked for (Tokens).
  void ApplySharedTokensAt(std::shared_ptr<const TParsedTokenList> shared, int32_t row, int32_t col,
                           int32_t kind);
  // Whether the cell holds the shared tokens still, with no copy of its own.
  bool SharesTokens() const { return shared_ != nullptr; }
  // Whether the cell keeps the bytes of its expression still, its tokens not made yet.
  bool KeepsExpression() const { return expressionBook_ != nullptr; }

  // The formula kind: the text (or "=#N/A" when it cannot be written, with an error-trace entry),
  // the cached result and the span of the array or table the cell belongs to.
  void GetCellValue(TCellValue& value, const ICellList* cells,
                    const TFormulaTextSettings* settings) const override;
  TFormulaSpan GetFormulaSpan(const ICellList* cells) const;

  int32_t Row = 0, Col = 0;
  int32_t Options = 0;
  uint8_t Flags = 0;  // 1 SUBTOTAL, 2 AGGREGATE, 4 bx

 private:
  void ScanSpecialFunctions(const TParsedTokenList& tokens);
  // The shared tokens with their relative references anchored at the cell.
  std::unique_ptr<TParsedTokenList> AnchoredSharedTokens() const;
  // The tokens a reading looks at: the cell's own, else the shared ones (relative).
  const TParsedTokenList* ReadTokens() const { return tokens_ ? tokens_.get() : shared_.get(); }
  // The kept expression: its bytes lie right after the record.
  TBiff8FormulaInput KeptExpression() const;
  // The cell's tokens made from the kept expression, which it keeps no more.
  void ConvertKeptExpression() const;
  // The text written from the kept expression; false when it must be written from a token list.
  bool KeptExpressionText(std::u16string& text, IFormulaWorkbook* workbook, const IFormulaCells* cells,
                          const TFormulaTextOptions& options) const;
  // A record with room for trailing bytes after it, its cell and cached result read from FORMULA data.
  static std::unique_ptr<TFormulaRecord> NewFromBiff8Result(const uint8_t* data, size_t size,
                                                            TCellArena* arena, size_t trailing);

  // The cell's own tokens, or none while it holds the shared ones.
  mutable std::unique_ptr<TParsedTokenList> tokens_;
  mutable std::shared_ptr<const TParsedTokenList> shared_;
  int32_t sharedRow_ = 0, sharedCol_ = 0, sharedKind_ = 0;  // where and how they are anchored
  // A copy of the cached result, made from the kept text for a text result while one is kept.
  TSingleFormulaValue ResultCopy() const;

  mutable TSingleFormulaValue cachedResult_;
  // The characters of a text result while they are kept apart (cachedResult_ a text result with no
  // characters then).
  mutable std::unique_ptr<TArenaText> resultText_;
  TRecordPtr<TArrayRecord> array_;
  TRecordPtr<TTableRecord> table_;
  std::unique_ptr<std::u16string> storedText_;
  // The workbook the kept expression's tokens are made for, and its length; nil while none is kept.
  mutable IFormulaWorkbook* expressionBook_ = nullptr;
  uint16_t expressionSize_ = 0;
};
static_assert(alignof(TFormulaRecord) <= TArenaObject::kAlignment);

}  // namespace workbook
