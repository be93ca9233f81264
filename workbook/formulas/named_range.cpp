/*
 * Turns the description of a defined name into formula tokens, translates built-in names between
 * their one-character codes and their texts, and decides which texts may serve as names. A
 * description carries either formula text, which is parsed, or a sheet with cell bounds, which
 * becomes a 3-D reference; the formula text wins when both are set. The name checks share one
 * character test and the same code range, 0 to 13, as the table of built-in texts.
 */
#include "workbook/formulas/named_range.h"

#include <algorithm>
#include <memory>

#include "workbook/cells/cell_address.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/text_to_tokens.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

namespace {
// The position in this table is the code itself, so both translations below depend on the order of
// the entries.
constexpr const char16_t* kBuiltInNames[14] = {
    u"_xlnm.Consolidate_Area", u"_xlnm.Auto_Open",      u"_xlnm.Auto_Close",    u"_xlnm.Extract",
    u"_xlnm.Database",         u"_xlnm.Criteria",       u"_xlnm.Print_Area",    u"_xlnm.Print_Titles",
    u"_xlnm.Recorder",         u"_xlnm.Data_Form",      u"_xlnm.Auto_Activate", u"_xlnm.Auto_Deactivate",
    u"_xlnm.Sheet_Title",      u"_xlnm._FilterDatabase"};
}  // namespace

// NameSheetIndex stays 0, so the name has workbook scope; SheetIndex only tells where the cells
// are.
TXlsNamedRange TXlsNamedRange::Create(std::u16string name, int32_t sheetIndex, int32_t top, int32_t left,
                                      int32_t bottom, int32_t right, int32_t optionFlags,
                                      std::u16string rangeFormula) {
  TXlsNamedRange r;
  r.Name = std::move(name);
  r.SheetIndex = sheetIndex;
  r.Top = top;
  r.Left = left;
  r.Bottom = bottom;
  r.Right = right;
  r.OptionFlags = optionFlags;
  r.RangeFormula = std::move(rangeFormula);
  return r;
}

TXlsNamedRange TXlsNamedRange::CreateForFormula(std::u16string name, int32_t nameSheetIndex,
                                                int32_t optionFlags, std::u16string rangeFormula) {
  TXlsNamedRange r;
  r.Name = std::move(name);
  r.NameSheetIndex = nameSheetIndex;
  r.OptionFlags = optionFlags;
  r.RangeFormula = std::move(rangeFormula);
  return r;
}

// Shifts the four bounds only; SheetIndex and NameSheetIndex keep their values. Unset bounds of 0
// become -1.
TXlsNamedRange TXlsNamedRange::ToZeroBased() const {
  TXlsNamedRange r = *this;
  --r.Top;
  --r.Left;
  --r.Bottom;
  --r.Right;
  return r;
}

std::unique_ptr<TParsedTokenList> TXlsNamedRange::GetTokens(IFormulaWorkbook& workbook,
                                                            int32_t offset) const {
  if (!RangeFormula.empty()) {
    bool blank = true;
    for (char16_t c : RangeFormula)
      if (c > 32) blank = false;
    // Text made only of spaces and control characters gives an empty formula and does not fall
    // back to the cell bounds.
    if (blank) return std::make_unique<TParsedTokenList>(std::vector<TBaseParsedToken*>{}, true);
    // The name's own sheet (NameSheetIndex is 1-based, 0 the workbook) reads its unqualified references.
    const int32_t position = NameSheetIndex > 0 ? NameSheetIndex - 1 : 0;
    // A NameSheetIndex of 3 gives position 2 and so asks for the name of sheet 3; 0 and 1 both ask
    // for sheet 1.
    TFormulaConvertTextToInternal converter(&workbook, workbook.GetActiveSheet(), RangeFormula, true, true,
                                            true, workbook.GetSheetName(position + 1), 1, false);
    converter.Parse();
    return converter.ExtractTokens();
  }
  if (SheetIndex < 0 && Top < 0 && Left < 0 && Bottom < 0 && Right < 0)
    return std::make_unique<TParsedTokenList>(std::vector<TBaseParsedToken*>{}, true);
  // The sheet passed on is 1-based for either offset: SheetIndex 2 with offset 0 and SheetIndex 3
  // with offset 1 both give 3.
  const int32_t externSheet = workbook.AddLocalSheetReference(SheetIndex + 1 - offset);
  // Equal corners make a single-cell reference: with offset 1, row 5 and column 2 are stored as 4
  // and 1.
  if (Top == Bottom && Left == Right)
    return TParsedTokenList::FromToken(
        MakeToken<TRef3dToken>(ptg::Ref3d, externSheet, Top - offset, Left - offset, true, true));
  return TParsedTokenList::FromToken(MakeToken<TArea3dToken>(ptg::Area3d, externSheet, Top - offset,
                                                             Left - offset, true, true, Bottom - offset,
                                                             Right - offset, true, true));
}

std::u16string BuiltInNameToText(const std::u16string& text) {
  if (const int32_t code = StrSingleChar(text); code >= 0 && code < 14) return kBuiltInNames[code];
  return text;
}

// The match is exact, including case. "_xlnm.Criteria" gives the single character 5; other texts
// come back unchanged with isBuiltIn false.
std::u16string BuiltInNameFromText(const std::u16string& text, bool& isBuiltIn) {
  for (char16_t i = 0; i < 14; ++i) {
    if (text == kBuiltInNames[i]) {
      isBuiltIn = true;
      return std::u16string(1, i);
    }
  }
  isBuiltIn = false;
  return text;
}

bool IsInvalidNameChar(char16_t c) {
  if (c <= 64) return !(c == u'.' || (c >= u'0' && c <= u'9') || c == u'?');
  if (c == u'[' || c == u']' || c == u'{' || c == u'}' || c == u'~') return true;
  if (c >= 127 && c <= 191) {
    // Within 127 to 191 just these characters pass, so 187 is refused while 186 and 188 are
    // accepted.
    return !(c == 161 || c == 164 || c == 167 || c == 168 || c == 170 || (c >= 175 && c <= 186) || c >= 188);
  }
  return false;
}

bool ContainsInvalidNameChar(const std::u16string& text) {
  // One test a character: every name of a formula written as text comes here.
  return std::any_of(text.begin(), text.end(), IsInvalidNameChar);
}

bool IsValidDefinedName(const std::u16string& text, bool& isBuiltIn) {
  isBuiltIn = false;
  if (text.empty() || text.size() > 254) return false;
  // Has to precede the character test, which would refuse codes 0 to 13.
  if (const int32_t code = StrSingleChar(text); code >= 0 && code < 14) {
    isBuiltIn = true;
    return true;
  }
  if (ContainsInvalidNameChar(text)) return false;
  // Digits, '.' and '?' pass the character test but may not start a name.
  if (text[0] < 65 || text[0] == 0x061F || CharIsDigit(text[0])) return false;
  // A text that reads as a cell reference would be ambiguous in a formula.
  return !TCellAddress::IsReferenceTextEx(text, false, false);
}

}  // namespace workbook
