// The workbook's calculation settings: mode, iteration, reference style and recalculation on save.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

class TCalcOptions : public TVadiDazObject {
 public:
  static constexpr int32_t CalcCountId = Biff8Id::CalcCount;
  static constexpr int32_t CalcModeId = Biff8Id::CalcMode;
  static constexpr int32_t RefModeId = Biff8Id::RefMode;
  static constexpr int32_t DeltaId = Biff8Id::Delta;
  static constexpr int32_t IterationId = Biff8Id::Iteration;
  static constexpr int32_t SaveRecalcId = Biff8Id::SaveRecalc;

  // Files one of the six BIFF8 records (each overwrites the value it holds); false for other ids.
  // Data too short gives 0, false or 0.0.
  bool LoadRecord(int32_t id, const std::vector<uint8_t>& data);
  // The xlsx calcPr attributes this object holds (a missing attribute is an empty view with present false).
  void SetXlsxCalcMode(std::u16string_view value);
  void SetXlsxRefMode(std::u16string_view value) { RefModeA1 = value != u"R1C1"; }
  void SaveToStream(IRecordWriter& writer) const;
  int64_t TotalSize() const { return 42; }

  int32_t CalcMode = 1;  // 0 manual, 1 automatic, 2 automatic except tables
  int32_t CalcCount = 100;
  bool RefModeA1 = true;
  bool Iterate = false;
  double Delta = 0.001;
  bool SaveRecalc = true;
};

}  // namespace workbook
