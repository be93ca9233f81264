// The sheet option flags of a WSBOOL record, and the writers of the small sheet records WSBOOL,
// PRINTHEADERS, PRINTGRIDLINES and the chart UNITS record.
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

struct TSheetOptionFlags {
  bool ShowAutoBreaks = true;
  bool DialogSheet = false;
  bool ApplyStyles = false;
  bool RowSumsBelow = true;
  bool ColSumsRight = true;
  bool FitToPage = false;
  bool OutlineSymbols = true;
  bool SyncHoriz = false;
  bool SyncVert = false;
  bool AltExprEval = false;
  bool AltFormulaEntry = false;
  bool operator==(const TSheetOptionFlags&) const = default;
};

// The flags of a WSBOOL body; bytes the body does not hold count as 0.
TSheetOptionFlags DecodeWsBool(const std::vector<uint8_t>& data);
// The 16-bit WSBOOL value of the flags (the outline symbols at bit 10 only).
uint16_t EncodeWsBool(const TSheetOptionFlags& flags);

inline constexpr int32_t WsBoolSize = 6;
void WriteWsBool(IRecordWriter& writer, const TSheetOptionFlags& flags);
void WritePrintHeaders(IRecordWriter& writer, bool value);
void WritePrintGridLines(IRecordWriter& writer, bool value);
void WriteChartUnits(IRecordWriter& writer, uint16_t value);

// FRTINFO: kept as read.
class TFrtInfoRecord final : public TxBaseRecord {
 public:
  static constexpr int32_t FrtInfoId = Biff8Id::FrtInfo;
  using TxBaseRecord::TxBaseRecord;
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override { return MakeRecord<TFrtInfoRecord>(id_, Data); }
};

}  // namespace workbook
