// Sheet names inside formula texts that are kept as text (formulas a file stored that could not be
// read, chart and pivot sources, links held as text): a renamed sheet is renamed there too.
#pragma once

#include <string>

namespace workbook {

// The formula text with every sheet prefix that names oldName (compared without regard to case) naming
// newName instead: "Old!A1", "'Old name'!A1" and both ends of a 3-D prefix "Old:Other!A1". Texts in
// double quotes, prefixes of other workbooks ("[1]Old!A1", "'C:\dir\[Book.xls]Old'!A1") and names
// that only begin or end like oldName stay as they are. The new name is quoted when it must be.
std::u16string RenameSheetInFormulaText(const std::u16string& text, const std::u16string& oldName,
                                        const std::u16string& newName);

}  // namespace workbook
