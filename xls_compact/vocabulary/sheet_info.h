// The context passed to formula adjustment when rows, columns or sheets are inserted, copied or deleted.
#pragma once

#include <cstdint>
#include <functional>

namespace xls_compact {

class TNameRecordList;  // the workbook's defined names (record layer)

// Maps an external-sheet reference of a formula to a sheet index, or back.
using TGetSheet = std::function<int32_t(uint16_t aSheetRef)>;

struct TSheetInfo {
  int32_t InsSheet = -1;      // the sheet being inserted, copied or edited; -1 for none
  int32_t FormulaSheet = -1;  // the sheet holding the formula being adjusted
  TGetSheet GetSheet;
  TGetSheet SetSheet;
  TNameRecordList* Names = nullptr;  // not owned; none when not needed
};

}  // namespace xls_compact
