// Formula text to tokens: the parser's emits become parsed tokens collected in a builder, with the
// operand class each position needs, relative forms for formulas stored relative to their cell,
// sheets, books and names resolved through the workbook, and structured references recorded for
// completion once the workbook's tables are loaded.
//
// Use: construct, set options, Parse, ExtractTokens, free (also after an error).
#pragma once

#include <memory>
#include <string>

#include "workbook/formulas/formula_parser.h"
#include "workbook/formulas/function_tokens.h"
#include "workbook/formulas/token_list.h"

namespace workbook {

class TPendingStructRefList;

class TFormulaConvertTextToInternal : public TBaseFormulaParser {
 public:
  // The full form: every option. The short forms below fix the usual ones.
  TFormulaConvertTextToInternal(IFormulaWorkbook* workbook, int32_t sheetIndex, std::u16string formulaText,
                                bool raiseOnUnsupported, bool relativeMode, bool force3D,
                                std::u16string default3DSheet, int32_t resultClass, bool absoluteByDefault);
  static std::unique_ptr<TFormulaConvertTextToInternal> Create(IFormulaWorkbook* workbook, int32_t sheetIndex,
                                                               std::u16string formulaText,
                                                               bool raiseOnUnsupported);
  static std::unique_ptr<TFormulaConvertTextToInternal> CreateForReader(IFormulaWorkbook* workbook,
                                                                        int32_t sheetIndex,
                                                                        std::u16string formulaText,
                                                                        bool raiseOnUnsupported,
                                                                        bool relativeMode);

  void SetCellRowCol(int32_t row, int32_t col) {
    CellRow = row;
    CellCol = col;
  }
  // Reading mode on (A1 notation), with the list that deferred table references go to (may be nil).
  void SetPendingStructRefs(TPendingStructRefList* list);
  void SetNamesAsExternal() { NamesAsExternal = true; }
  void UseExternalFileNames() { ExternalFileNames = true; }
  void SetMacroSheetMode() { MacroSheetMode = true; }

  // Parses the text. On failure the partial tokens are released and the table references this parse
  // recorded are withdrawn from the pending list.
  virtual void Parse();
  // The last result (the caller owns it), or nil.
  std::unique_ptr<TParsedTokenList> ExtractTokens() { return std::move(result_); }
  bool HasUnsupported() const { return hasUnsupported_; }

 protected:
  void AddInt(int32_t value) override;
  void AddNumber(double value) override;
  void AddString(const std::u16string& text) override;
  void AddBoolean(bool value) override;
  void AddError(int32_t code) override;
  void AddName(int32_t nameIndex) override;
  void AddNameX(int32_t externSheet, int32_t nameIndex) override;
  void AddQualifiedName(const std::u16string& qualifier, const std::u16string& name) override;
  void AddRef(int32_t row, int32_t col, bool rowAbsolute, bool colAbsolute) override;
  void AddRefError() override;
  void AddArea(int32_t row1, int32_t row2, int32_t col1, int32_t col2, bool row1Absolute, bool row2Absolute,
               bool col1Absolute, bool col2Absolute) override;
  void AddRef3d(const std::u16string& sheet, int32_t row, int32_t col, bool rowAbsolute,
                bool colAbsolute) override;
  void AddRef3dError(const std::u16string& sheet) override;
  void AddArea3d(const std::u16string& sheet, int32_t row1, int32_t row2, int32_t col1, int32_t col2,
                 bool row1Absolute, bool row2Absolute, bool col1Absolute, bool col2Absolute) override;
  void AddStructRef(int32_t externSheet, const std::u16string& tableName,
                    const std::u16string& specifier) override;
  void AddWhitespace(uint8_t count, int32_t kind) override;
  void AddParen() override;
  void AddRefOperator(uint8_t id) override;
  void AddOperator(int32_t id) override;
  void AddFunction(const TCellFunctionData* function, int32_t argCount) override;
  void AddMissingArg() override;
  void AddArray(const TFormulaValueArrayRef& values) override;
  void AddLambdaParamRef(const std::u16string& name) override;
  void AddLambdaParamDef(const std::u16string& name, bool optional) override;
  void SetArgumentClass(int32_t requiredClass, const TParseState& state, bool keepArray) override;
  bool IsLastOperandReference() override;
  void MakeLastFunctionReference() override;
  const TCellFunctionData* FindFunction(const std::u16string& name) override;

 private:
  void AddToken(TBaseParsedToken* token);
  void AddTokenWithWhitespace(TBaseParsedToken* token);
  void AddTokenWithWhitespace(TTokenPtr<> token) { AddTokenWithWhitespace(token.release()); }
  void AddUnsupported();
  int32_t LastOperandClass(int32_t kindId) const;
  int32_t ExternSheetOf(const std::u16string& sheet);

  std::u16string MessageText;
  bool RaiseOnUnsupported;
  int32_t LastOperandIndex = -1;
  bool Force3D;
  bool RelativeMode;
  std::u16string Default3DSheet;
  bool hasUnsupported_ = false;
  TFunctionCache* FunctionCache;
  std::unique_ptr<TFunctionCache> ownCache_;  // without a workbook
  TPendingStructRefList* PendingStructRefs = nullptr;
  std::unique_ptr<TParsedTokenListBuilder> Builder;
  std::unique_ptr<TParsedTokenList> result_;
};

// The id of a reference-class id in an operand class (1 keeps it, 2 adds 0x40, others 0x20).
int32_t TokenIdWithClass(int32_t baseId, int32_t operandClass);

}  // namespace workbook

namespace workbook {

// The xlsx reader's conversion of a cell formula: one leading "=" of the stored text is replaced by
// the reader's own, the text is read in reading mode (relative for a shared-formula master) with the
// loader's pending table references. A text that cannot be read raises when the workbook does not
// tolerate load errors; otherwise it gives nil (the cell keeps its cached value and its stored text)
// and an error-trace entry naming sheet, cell and message.
std::unique_ptr<TParsedTokenList> ConvertXlsxCellFormula(IFormulaWorkbook& workbook, int32_t sheet,
                                                         const std::u16string& storedText, int32_t row,
                                                         int32_t col, bool sharedMaster,
                                                         TPendingStructRefList* pending);

}  // namespace workbook
