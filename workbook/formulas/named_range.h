// Defined names: the record that describes one (text, scope, options, a range or a formula), the
// texts of the fourteen built-in names and their one-character form, and the rule for valid names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace workbook {

class IFormulaWorkbook;
class TParsedTokenList;

struct TXlsNamedRange {
  std::u16string Name;
  int32_t SheetIndex = 0;
  int32_t NameSheetIndex = 0;
  int32_t OptionFlags = 0;
  int32_t Top = 0, Left = 0, Bottom = 0, Right = 0;
  std::u16string RangeFormula;
  std::u16string Comment;

  static TXlsNamedRange Create(std::u16string name, int32_t sheetIndex, int32_t top, int32_t left,
                               int32_t bottom, int32_t right, int32_t optionFlags,
                               std::u16string rangeFormula = {});
  static TXlsNamedRange CreateForFormula(std::u16string name, int32_t nameSheetIndex, int32_t optionFlags,
                                         std::u16string rangeFormula);
  void Clear() { *this = TXlsNamedRange(); }
  bool IsEmpty() const {
    return Top == 0 && Left == 0 && Bottom == 0 && Right == 0 && OptionFlags == 0 && Name.empty();
  }
  bool HasData() const { return !IsEmpty(); }
  bool IsMacroName() const { return (OptionFlags & 0x08) != 0; }
  bool IsBuiltIn() const { return (OptionFlags & 0x20) != 0; }
  TXlsNamedRange ToZeroBased() const;
  // The name's formula as tokens (offset 0 for 0-based records, 1 for 1-based ones). New list.
  std::unique_ptr<TParsedTokenList> GetTokens(IFormulaWorkbook& workbook, int32_t offset) const;
};

// "_xlnm.Print_Area" for the one-character name 6; other texts unchanged.
std::u16string BuiltInNameToText(const std::u16string& text);
std::u16string BuiltInNameFromText(const std::u16string& text, bool& isBuiltIn);
bool IsInvalidNameChar(char16_t c);
bool ContainsInvalidNameChar(const std::u16string& text);
bool IsValidDefinedName(const std::u16string& text, bool& isBuiltIn);

}  // namespace workbook
