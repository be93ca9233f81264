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
// The single-cell XML mappings of the current part (its singleXmlCells roots; other roots dropped).
// Each mapping's id raises the cache's MaxId. A cell that is no A1 reference raises core error 26.
void ReadXlsxSingleCells(TOpenXmlReader& reader, TTableSingleCellList& list, TXlsxTableCache& cache);
// The mappings of the part the sheet part's one tableSingleCells relationship names (none when the
// sheet has no such relationship or more than one). A part that cannot be read gives none and an
// error-trace entry.
TTableSingleCellList ReadXlsxSheetSingleCells(TOpenXmlReader& reader, const std::u16string& sheetPartName,
                                              TXlsxTableCache& cache);
// The query tables of every part the sheet part relates to by the queryTable relationship, in
// relationship order, each its part's first root element. A part that is missing or cannot be read
// is left out with an error-trace entry (a missing one raises when missing parts are errors).
TXlsxQueryTableList ReadXlsxSheetQueryTables(TOpenXmlReader& reader, const std::u16string& sheetPartName);

}  // namespace workbook
