/*
 * Gives formula tokens their common behaviour: folding ids between operand classes, comparing and
 * releasing tokens, skipping operands backwards and resolving sheet references. Skipping is a
 * recursion between token and list, in which a token's Flush calls back into the list once per
 * operand. Sheet lookups go through IFormulaWorkbook and may move on to a linked workbook.
 */
#include "workbook/formulas/parsed_token.h"

#include <typeinfo>

#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/token_list.h"

namespace workbook {

int32_t PtgBaseId(int32_t id) {
  if (id < 0) return id;
  // Bit 0x40 marks the value and array forms, and the value form lacks bit 0x20, so it is put
  // back: 0x44 and 0x64 both give 0x24, the id of Ref.
  if (id & 0x40) return (id & 0x3F) | 0x20;
  return id & 0x3F;
}

int32_t PtgWithClass(int32_t referenceClassId, TOperandClass operandClass) {
  const int32_t base = PtgBaseId(referenceClassId);
  // Ids below 0x20, the negative pseudo ids among them, have no operand class and stay as they
  // are. Above that, Ref 0x24 becomes 0x44 as a value and 0x64 as an array.
  if (base < 0x20) return base;
  switch (operandClass) {
    case ocValue:
      return base + 0x20;
    case ocArray:
      return base + 0x40;
    default:
      return base;
  }
}

bool TBaseParsedToken::Flush(TParsedTokenList& list) {
  for (int32_t i = 0; i < ArgCount; ++i)
    if (!list.Flush()) return false;
  return true;
}

bool TBaseParsedToken::SameToken(const TBaseParsedToken* other) const {
  return other != nullptr && typeid(*other) == typeid(*this);
}

void TBaseParsedToken::Release(TBaseParsedToken* token) {
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): every owner of tokens frees them here
  if (token != nullptr && !token->IsShared()) delete token;
}

int32_t TBaseParsedToken::GetSheetRange(IFormulaWorkbook& workbook, std::u16string& fileName,
                                        int32_t& firstSheet, int32_t& lastSheet) const {
  return ExternSheetToSheetRange(workbook, GetExternSheet(), fileName, firstSheet, lastSheet);
}

int32_t ExternSheetToSheetRange(IFormulaWorkbook& workbook, int32_t externSheet, std::u16string& fileName,
                                int32_t& firstSheet, int32_t& lastSheet) {
  // The outputs are reset before the first exit, so a caller never sees values left from an
  // earlier call.
  fileName.clear();
  firstSheet = 0;
  lastSheet = 0;
  if (externSheet < 0 || externSheet == 0xFFFF) return SheetRangeNotAvailable;
  bool outside = false;
  std::u16string file, first, last;
  workbook.GetExternSheetInfo(externSheet, outside, file, first, last);
  IFormulaWorkbook* book = &workbook;
  if (outside) {
    book = workbook.GetLinkedWorkbook(file);
    if (book == nullptr) {
      // A linked workbook that cannot be had is reported and gives -1 for both sheets, while an
      // unusable index above leaves them at 0. fileName stays empty in both cases.
      workbook.AddUnsupportedFormula(4, file);
      firstSheet = -1;
      lastSheet = -1;
      return SheetRangeNotAvailable;
    }
    fileName = file;
  }
  firstSheet = book->GetSheetIndex(first, false);
  lastSheet = first == last ? firstSheet : book->GetSheetIndex(last, false);
  return SheetRangeFound;
}

// An ignored token is no operand itself, so the request passes to the token before it; several in
// a row pass it on in turn.
bool TIgnoreInCalcToken::Flush(TParsedTokenList& list) { return list.PopToken()->Flush(list); }

}  // namespace workbook
