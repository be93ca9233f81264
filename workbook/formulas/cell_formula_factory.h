// The formula records that writing cells makes: table and array pointers, formulas parsed from text,
// and formula copies moved to another cell.
#pragma once

#include <cstdint>

#include "workbook/cells/cell_list.h"

namespace workbook {

class IFormulaWorkbook;

// Bound to one workbook and sheet at a time. The binding matters for ParseFormula, AttachArray,
// CopyFromOtherWorkbook, ArrangeFormula and R1C1References; the methods that only build from ready
// tokens or shift positions run without it.
class TCellFormulaFactory final : public ICellFormulaFactory {
 public:
  // Texts are parsed against the workbook and sheet (1-based, as the workbook counts its sheets);
  // without a workbook parsing is TCoreError::InternalError.
  explicit TCellFormulaFactory(IFormulaWorkbook* workbook = nullptr, int32_t sheetIndex = 0)
      : workbook_(workbook), sheetIndex_(sheetIndex) {}
  // Affects later calls only: records made earlier keep their tokens as they are.
  void SetWorkbook(IFormulaWorkbook* workbook, int32_t sheetIndex) {
    workbook_ = workbook;
    sheetIndex_ = sheetIndex;
  }
  IFormulaWorkbook* Workbook() const { return workbook_; }

  // The new record's formula is a single token holding (tableRow, tableCol). The table's own data
  // goes into a host record through AttachTable.
  TRecordPtr<TFormulaCellRecord> NewTablePointer(int32_t row, int32_t col, int32_t tableRow,
                                                 int32_t tableCol) override;
  TRecordPtr<TFormulaCellRecord> NewArrayPointer(int32_t row, int32_t col, int32_t hostRow,
                                                 int32_t hostCol) override;
  void AttachTable(TFormulaCellRecord& host, const TDataTableInfo& table) override;
  bool GetTable(const TFormulaCellRecord& host, TDataTableInfo& table) const override;
  TRecordPtr<TFormulaCellRecord> ParseFormula(std::u16string_view text, int32_t row, int32_t col,
                                              const TSingleFormulaValue& result) override;
  // The text comes without its "=", as for ParseFormula. The host keeps its own tokens; the range
  // and the parsed text go into a separate array record.
  void AttachArray(TFormulaCellRecord& host, const TXlsCellRange& range, std::u16string_view text) override;
  TRecordPtr<TFormulaCellRecord> FormulaFromTokens(int32_t row, int32_t col,
                                                   const TParsedTokenList& tokens) override;
  void AttachArrayTokens(TFormulaCellRecord& host, const TXlsCellRange& range,
                         const TParsedTokenList& tokens) override;
  // Returns a new record and leaves source unchanged; source must be a TFormulaRecord.
  TRecordPtr<TFormulaCellRecord> CopyMoved(const TFormulaCellRecord& source, int32_t rowOffset,
                                           int32_t colOffset) override;
  TRecordPtr<TFormulaCellRecord> CopyFromOtherWorkbook(const TFormulaCellRecord& source,
                                                       const ICellFormulaFactory& sourceFactory,
                                                       int32_t rowOffset, int32_t colOffset,
                                                       bool sheetCopied) override;
  // Changes the record in place. A negative formulaSheet leaves its position and its table and
  // array ranges alone and adjusts only the tokens.
  void ArrangeFormula(TFormulaCellRecord& record, const TStructuralEdit& edit, int32_t formulaSheet) override;
  int32_t FormulaRow(const TFormulaCellRecord& record) const override;
  int32_t FormulaCol(const TFormulaCellRecord& record) const override;
  // Sets the record's own row and column and nothing else: tokens, table and array ranges stay
  // where they were, unlike in CopyMoved.
  void SetFormulaPosition(TFormulaCellRecord& record, int32_t row, int32_t col) override;
  // False without a workbook.
  bool R1C1References() const override;

 private:
  std::unique_ptr<TParsedTokenList> Parse(std::u16string_view text, int32_t row, int32_t col) const;
  // Held as a plain pointer and not owned: the workbook must live as long as the factory uses it.
  // May be nullptr.
  IFormulaWorkbook* workbook_;
  int32_t sheetIndex_;
};

}  // namespace workbook
