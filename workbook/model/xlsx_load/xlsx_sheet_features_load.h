// The sheet features an xlsx sheet part gives (page setup, validations, hyperlinks, protection,
// controls) put into the sheet model.
#pragma once

#include "workbook/xlsx/xlsx_sheet_features.h"

namespace workbook {

class TSheet;

// A value the model refuses (a page-setup value out of range, a protected range without cells or with
// a name the list refuses) is left out with an error-trace entry; the rest is applied.
void ApplyXlsxPageSetup(TSheet& sheet, const TXlsxPageSetup& page);
void ApplyXlsxProtection(TSheet& sheet, const TXlsxSheetProtection& protection);
void ApplyXlsxSheetFeatures(TSheet& sheet, const TXlsxSheetFeatures& features);

}  // namespace workbook
