// Limits of the engine's sheets, shared by the cell model and the file readers below it.
#pragma once

#include <cstdint>

namespace workbook {

// Limits of the engine's sheets: those of xlsx for every workbook.
struct WbConsts {
  static constexpr int32_t MaxRowIndex = 1048575;
  static constexpr int32_t MaxRowCount = MaxRowIndex + 1;
  static constexpr int32_t MaxColumnIndex = 16383;
  static constexpr int32_t MaxColumnCount = MaxColumnIndex + 1;
  static constexpr int32_t MaxColumnLetterIndex = 3;
  static constexpr int32_t MaxFormulaLength = 8192;
  static constexpr int32_t MaxFormulaStringLength = 255;
  static constexpr int32_t MaxRowHeight = 8190;
  static constexpr double MinFontSize = 1.0;
  static constexpr double MaxFontSize = 409.0;
  static constexpr int32_t MaxValidationPromptTitleLength = 32;
  static constexpr int32_t MaxValidationPromptLength = 255;
  static constexpr int32_t MaxValidationErrorTitleLength = 32;
  static constexpr int32_t MaxValidationErrorLength = 225;
  static constexpr int32_t MaxNoteAuthorLength = 54;
  // What an .xls file itself can hold.
  static constexpr int32_t XlsMaxRowCount = 65536;
  static constexpr int32_t XlsMaxColumnCount = 256;
};

}  // namespace workbook
