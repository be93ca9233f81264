// The BIFF8 form of a sheet's data validations: the DVAL record's body and one DV body per validation
// and run of at most 432 areas, as the interface holds them (edits included).
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/cells/range_values_list.h"
#include "workbook/model/data_validation.h"

namespace workbook {

struct TDataValidationRecords {
  std::vector<uint8_t> DVal;
  std::vector<std::vector<uint8_t>> DV;
};

// Nothing when the list holds no validation with an area inside the range (a null range: the whole
// sheet). A formula with no BIFF8 form raises TXlsAdapterError::BadConditionalFormatToken with the
// token's id.
TDataValidationRecords Biff8DataValidationRecords(const TDataValidationList& list,
                                                  const TXlsCellRange* range);

// One validation's areas as a range entry: kept with the options of a validation's DV records (at most
// 432 areas a record, single cells kept, the old format's last row and column widened on read and
// clamped on write, touching areas joined, copies collected), copied with the cells of a range inserted
// within the sheet, and written as DV records over as many records as the areas need. The rule is
// copied in; Areas gives the areas back.
class TDataValidationAreas final : public TRangeEntry {
 public:
  static constexpr int32_t MaxRangesPerRecord = 432;
  explicit TDataValidationAreas(const TDataValidation& validation);
  // The areas as they stand (0-based), in list order.
  std::vector<TXlsCellRange> Areas() const { return Ranges->ToCellRanges(false); }

  std::unique_ptr<TRangeEntry> Clone() const override;
  // The range list that follows the DV body of a record (read across its CONTINUE records); the rule
  // is read against the workbook by ReadBiff8DataValidation. A body that runs short raises
  // TXlsAdapterError::ErrorReadingRecord.
  void LoadFromRecord(TxBaseRecord* record) override;
  // One DV record per record the areas need, each with the body written for the first area; nothing
  // without areas. A formula with no BIFF8 form raises TXlsAdapterError::BadConditionalFormatToken.
  void SaveToStream(IRecordWriter& stream, TRecordSaveContext* context) const override;
  // The same over the areas lying wholly inside the area (0-based).
  void SaveRangeToStream(IRecordWriter& stream, TRecordSaveContext* context,
                         const TXlsCellRange& area) const override;
  int64_t TotalSize() const override;
  int64_t TotalRangeSize(const TXlsCellRange& area) const override;
  // The room made at the destination moved there by the insert mode, then (unless copyMode is 2) the
  // copies of the source area (0-based, as it stood before the insertion) in the cells inserted.
  void InsertAndCopyRange(const TXlsCellRange& sourceArea, int32_t destRow, int32_t destCol, int32_t rowCount,
                          int32_t colCount, int32_t copyMode, int32_t insertMode,
                          const TSheetInfo* sheetInfo) override;

 private:
  // The DV body before its range list, the formulas written for the cell (0-based).
  std::vector<uint8_t> Body(int32_t row, int32_t col) const;
  TDataValidationRule rule_;
};

}  // namespace workbook
