// Laying a table style over a cell's format: the style's elements (whole table, stripes, first and
// last column, header and totals rows and their corner cells) in order, each merged only where the
// cell's own format leaves the part open (no fill, no border on a side, the default font colour).
#pragma once

#include <cstdint>
#include <string>

#include "workbook/cells/cell_format.h"
#include "workbook/styles/quad_tree.h"

namespace workbook {

class TDXFRecordList;
class TXlsxTableStyleRecord;
class TXlsxTableStyleRecordList;

// What a table style needs of a table: its cells (0-based, header and totals rows included), how
// many header and totals rows it shows, its style's name and the style options.
struct TTableStyleTarget {
  TExcelRange Range;
  int32_t HeaderRowCount = 1;
  int32_t TotalsRowCount = 0;
  std::u16string StyleName;
  bool ShowFirstColumn = false;
  bool ShowLastColumn = false;
  bool ShowRowStripes = true;
  bool ShowColumnStripes = false;
};

// The cell's own format with the style's parts merged in, or the unassigned empty format when nothing
// of the style applies. The style is looked up (without regard to case) among the workbook's own
// table styles, whose elements name the workbook's DXFs; a name not found gives no style.
// defaultFontColor: the colour of the font of cell format 0.
TWbFormat GetTableStyleFormat(const TTableStyleTarget& table, int32_t row, int32_t col, const TWbFormat& own,
                              const TXlsxTableStyleRecordList& styles, const TDXFRecordList& dxfs,
                              const TExcelColor& defaultFontColor);
// The same with the style record given.
TWbFormat ApplyTableStyle(const TTableStyleTarget& table, int32_t row, int32_t col, const TWbFormat& own,
                          const TXlsxTableStyleRecord& style, const TDXFRecordList& dxfs,
                          const TExcelColor& defaultFontColor);

}  // namespace workbook
