// Chart records kept as read (a chart sheet's or an embedded chart's substream): the references of their
// series formulas follow rows and columns inserted into or deleted from the sheets they point at.
#pragma once

#include "xls_compact/records/record_lists.h"
#include "xls_compact/vocabulary/sheet_info.h"

namespace xls_compact {

// Moves the references of every BRAI formula of the list (a token the mover does not know raises
// "Error in Chart formula. Token Id: 0x.."). Formulas split over CONTINUE records are left alone.
void ArrangeChartFormulas(TBaseRecordList& records, int rowPos, int rowCount, int colPos, int colCount,
                          const TSheetInfo& info);
// A copied chart: its relative references move by the offsets of the copy.
void ArrangeChartFormulasCopy(TBaseRecordList& records, int rowOffset, int colOffset);
// A chart on a copied sheet: references to the sheet it was copied from (info.FormulaSheet) now name the
// copy (info.InsSheet).
void ArrangeChartFormulasCopySheet(TBaseRecordList& records, const TSheetInfo& info);

}  // namespace xls_compact
