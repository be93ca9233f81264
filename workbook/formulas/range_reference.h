// One cell range given as text ("A1:B2", "Sheet2!$A$1", "'My Sheet'!A:C", "Sheet1:Sheet3!A1",
// "[Book2.xlsx]Sheet1!A1"): the workbook, file name, sheets and 1-based bounds. No operators.
#pragma once

#include <cstdint>
#include <string>

namespace workbook {

class IFormulaWorkbook;

struct TRangeReference {
  IFormulaWorkbook* Workbook = nullptr;
  std::u16string FileName;
  int32_t FirstSheet = 0, LastSheet = 0;
  int32_t FirstRow = 0, FirstCol = 0, LastRow = 0, LastCol = 0;
};

// A1 notation; false when the text is not one range.
bool TryParseRangeReference(IFormulaWorkbook* workbook, const std::u16string& text, int32_t currentSheet,
                            TRangeReference& result);
// R1C1 relative to a 1-based base cell when r1c1 is set.
bool TryParseRangeReferenceEx(IFormulaWorkbook* workbook, const std::u16string& text, int32_t currentSheet,
                              bool r1c1, int32_t baseRow, int32_t baseCol, TRangeReference& result);
// TCoreError::InvalidCell "Invalid Cell" for a text that is not one range.
TRangeReference ParseRangeReference(IFormulaWorkbook* workbook, const std::u16string& text,
                                    int32_t currentSheet);

}  // namespace workbook
