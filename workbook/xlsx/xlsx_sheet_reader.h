// The sheet list of the workbook part and the cells of one worksheet part: the least the cell
// reader needs to open a package until the workbook model's loader takes the sheets over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workbook/xlsx/xlsx_cell_reader.h"

namespace workbook {

// One sheet element of the workbook part.
struct TXlsxSheetEntry {
  std::u16string Name;
  std::u16string State;  // "", "visible", "hidden", "veryHidden"
  std::u16string RelationshipId;
};

struct TXlsxWorkbookInfo {
  std::vector<TXlsxSheetEntry> Sheets;
  bool Dates1904 = false;
};

// Opens the main part and reads its sheet list and date system.
TXlsxWorkbookInfo ReadXlsxWorkbookInfo(TOpenXmlReader& reader);

// Selects the sheet part of the relationship id and reads its cells with the given sheetData reader
// (a missing part is error 88). Other elements of the sheet are passed over.
void ReadXlsxWorksheetCells(TOpenXmlReader& reader, std::u16string_view relationshipId,
                            TXlsxSheetDataReader& cells);

}  // namespace workbook
