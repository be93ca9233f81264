// What the readers of the older formats hand to the workbook model: a BIFF8 workbook stream made from
// the old records, and the cell notes of the old file, which have no drawing objects behind them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace workbook {

// One cell note of an old file, its pieces joined: sheet (0-based, in sheet order), row and column
// (0-based) and its text.
struct TOldNote {
  int32_t Sheet = 0;
  int32_t Row = 0;
  int32_t Col = 0;
  std::u16string Text;
};

struct TConvertedWorkbook {
  std::vector<uint8_t> Stream;  // a BIFF8 workbook stream: globals, then one substream per sheet
  std::vector<TOldNote> Notes;  // in the order of the file's records
  // 2, 3 or 4 for an Excel 2-4 worksheet, 5 for an Excel 5/95 workbook (or a plain stream that begins
  // with an Excel 5 worksheet BOF).
  int32_t Version = 0;
  bool PocketExcel = false;  // a Pocket Excel workbook (Version 1 or 2)
  // "xls2", "xls3", "xls4", "xls5" or "pxl".
  const char* FormatName() const;
};

}  // namespace workbook
