// The styles part of an xlsx package read into the workbook's style tables: number formats, fonts,
// fills, borders, the style and cell XF lists, named styles and the indexed colours. Positions of
// the part's lists stay the model's positions, so cells and columns use their "s" values unchanged
// (fonts from the fifth on move one up: font number 4 is never used).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/cells/cell_format.h"

namespace workbook {

class TOpenXmlReader;
class TWorkbookStyles;

// Reads the styles part related to the main part; a package without one reads nothing. Differential
// formats, table styles and other children are passed over.
void LoadXlsxStyles(TOpenXmlReader& reader, TWorkbookStyles& styles, bool allowLongFormats = true);

// One fill element; differential fills without a pattern type are solid.
TWbFillPattern ReadXlsxFill(TOpenXmlReader& reader, bool differential);
// One border element.
TWbBorders ReadXlsxBorder(TOpenXmlReader& reader);

// Border line style and fill pattern codes of the attribute texts (0 and 1 for unknown texts).
int32_t XlsxBorderStyleCode(std::u16string_view text);
int32_t XlsxPatternCode(std::u16string_view text);

}  // namespace workbook
