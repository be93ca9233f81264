// Formula text to BIFF8 formula tokens in reverse Polish order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xls_compact/formulas/formula_vocabulary.h"
#include "xls_compact/vocabulary/xls_types.h"

namespace xls_compact {

class TCellList;
class TNameRecord;

class TParseString {
 public:
  TParseString(std::u16string_view aw, TCellList* aCellList, TFmReturnType ReturnType);
  // Every reference without a sheet becomes an absolute 3-D reference to aDefault3DExternSheet.
  static TParseString CreateExt(std::u16string_view aw, TCellList* aCellList, bool aForce3D,
                                std::u16string_view aDefault3DExternSheet, TFmReturnType ReturnType);

  // Parses the whole text; raises the engine's formula messages.
  void Parse();
  // 2 + token bytes + array-data bytes.
  size_t TotalSize() const { return 2 + FParsedData.size() + FParsedArrayData.size(); }
  // The length word at aPos, then the tokens and the array data (the buffer must hold TotalSize bytes).
  void CopyToPtr(uint8_t* Ptr, size_t aPos) const;
  void CopyToPtrNoLen(uint8_t* Ptr, size_t destIndex) const;
  const std::vector<uint8_t>& ParsedData() const { return FParsedData; }

 private:
  bool PeekChar(char16_t& c) const;
  bool PeekSecondChar(char16_t& c) const;
  bool PeekCharSkipBlanks(char16_t& c) const;
  void NextChar();
  void SkipWhiteSpace();
  void AddWhiteSpace();
  void DiscardWhiteSpace();
  void WriteWhiteSpace(const TWhiteSpace& w);
  void Undo(int position);
  void AddParsed(std::initializer_list<uint8_t> bytes, bool flush = true);
  void AddParsed(const std::vector<uint8_t>& bytes, bool flush = true);
  void SetLastTokenClass(TFmReturnType wanted);

  void Expression();
  void ConcatTerm();
  void AddTerm();
  void MulTerm();
  void PowerTerm();
  void PercentTerm();
  void SignTerm();
  void RefTerm();
  void Factor();

  struct RefParts {
    int Row = 0, Col = 0;
    bool AbsRow = false, AbsCol = false, NoCol = true, NoRow = true;
  };
  RefParts ReadRefParts();
  bool TryCellReference();
  bool TryArea(const RefParts& first, bool hasSheet, int externSheet);
  void WriteCell(const RefParts& p, bool hasSheet, int externSheet);
  void WriteArea(const RefParts& a, const RefParts& b, bool hasSheet, int externSheet);
  int ExternSheetOf(const std::u16string& sheetName);
  void StringConstant();
  void ErrorConstant();
  // Passes over the cell or area reference right after a #REF! constant, leaving no token of it.
  void SkipReferenceAfterRefError();
  void NumberConstant();
  void Identifier();
  void QuotedSheetName();
  void SheetReference(const std::u16string& sheetName);
  void FunctionCall(const std::u16string& name);
  void Arguments(const TCellFuncData& func);
  [[noreturn]] void RaiseUnexpectedChar(char16_t c) const;

  std::u16string Fw;
  int ParsePos = 1;
  std::vector<uint8_t> FParsedData;
  std::vector<uint8_t> FParsedArrayData;
  int MaxErrorLen = 7;
  std::u16string DirectlyInFormula;
  int LastRefOp = -1;
  TCellList* FCellList = nullptr;
  TWhiteSpaceStack StackWs;
  std::u16string Default3DExternSheet;
  bool Force3d = false;
  TFmReturnType InitialRefMode = TFmReturnType::fmValue;
};

// A new NAME record of the range; references without a sheet point to defaultSheetName. A name whose
// reference text is empty gets its name and an empty formula.
std::unique_ptr<TNameRecord> CreateNameRecord(const TXlsNamedRange& Range,
                                              std::u16string_view defaultSheetName, TCellList* CellList);

}  // namespace xls_compact
