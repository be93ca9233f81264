// Pivot tables of an xlsx sheet part: where each one lies on the sheet. The pivot definitions and
// their caches are kept with the package, not interpreted.
#pragma once

#include <string>
#include <vector>

#include "workbook/cells/cell_range.h"

namespace workbook {

class TOpenXmlReader;

// The 0-based location of each pivot table related to the sheet part, in relationship order. A pivot
// part that is missing or cannot be read is left out with an error-trace entry.
std::vector<TXlsCellRange> ReadXlsxPivotLocations(TOpenXmlReader& reader,
                                                  const std::u16string& sheetPartName);
// The sheet part a relationship id of the main part names; empty when none.
std::u16string XlsxSheetPartName(TOpenXmlReader& reader, const std::u16string& relationshipId);

}  // namespace workbook
