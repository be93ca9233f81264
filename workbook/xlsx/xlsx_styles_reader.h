// The styles part of an xlsx package read into the workbook's style tables: number formats, fonts,
// fills, borders, the style and cell XF lists, named styles and the indexed colours. Positions of
// the part's lists stay the model's positions, so cells and columns use their "s" values unchanged
// (fonts from the fifth on move one up: font number 4 is never used).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "workbook/cells/base_record.h"
#include "workbook/cells/cell_format.h"

namespace workbook {

class TDXFRecord;
class TDXFRecordList;
class TOpenXmlReader;
class TWorkbookStyles;
class TXlsxTableStyleRecordList;
struct TWbApplyBorders;
struct TWbApplyFillPattern;
struct TWbOutsideBorders;

// Reads the styles part related to the main part; a package without one reads nothing. Extensions
// and other unknown children are passed over.
void LoadXlsxStyles(TOpenXmlReader& reader, TWorkbookStyles& styles, bool allowLongFormats = true);

// The children of the current dxfs element, each dxf appended to the list (its font, number format,
// fill, alignment, border and protection parts with which of them it gives; other children kept as
// their XML). A dxf number format without an id is left out and reported through the error trace.
void LoadXlsxDxfs(TOpenXmlReader& reader, TDXFRecordList& dxfs, bool allowLongFormats = true);
// One dxf element (the reader stands on it; moves past it) as a new differential format.
TRecordPtr<TDXFRecord> ReadXlsxDxf(TOpenXmlReader& reader, bool allowLongFormats = true);
// The current tableStyles element: the default style names and each tableStyle with its elements,
// every DXF index moved by offset; elements without a DXF index or of an unknown type are dropped,
// and of two elements of one type the first stays.
void LoadXlsxTableStyles(TOpenXmlReader& reader, TXlsxTableStyleRecordList& styles, int32_t dxfOffset);

// One fill element; differential fills without a pattern type are solid. given (optional) gets the
// parts the element gives.
TWbFillPattern ReadXlsxFill(TOpenXmlReader& reader, bool differential, TWbApplyFillPattern* given = nullptr);
// One border element. given (optional) gets the sides the element gives; inside (optional) gets the
// inside horizontal and vertical lines of table-style formats (dropped without it).
TWbBorders ReadXlsxBorder(TOpenXmlReader& reader, TWbApplyBorders* given = nullptr,
                          TWbOutsideBorders* inside = nullptr);

// Border line style and fill pattern codes of the attribute texts (0 and 1 for unknown texts).
int32_t XlsxBorderStyleCode(std::u16string_view text);
int32_t XlsxPatternCode(std::u16string_view text);

}  // namespace workbook
