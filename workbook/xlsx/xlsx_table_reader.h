// Table parts: the tableParts element of a sheet part, each tablePart's table read into a table
// model. A table part the package lacks is passed over (reported through the error trace unless
// missing parts are errors).
#pragma once

#include <memory>
#include <vector>

#include "workbook/xlsx/xlsx_table.h"

namespace workbook {

class TOpenXmlReader;

// The reader stands on tableParts inside the sheet part; moves past it.
void ReadXlsxTableParts(TOpenXmlReader& reader, std::vector<std::unique_ptr<TXlsxTable>>& tables);
// Every table root of the current part (a part whose root is no table adds none).
void ReadXlsxTablePart(TOpenXmlReader& reader, std::vector<std::unique_ptr<TXlsxTable>>& tables);
// The reader stands on a table element; moves past it.
std::unique_ptr<TXlsxTable> ReadXlsxTable(TOpenXmlReader& reader);

}  // namespace workbook
