// Three holders of a sheet's records that the engine keeps without interpreting them: the scenario
// manager with its scenarios, the query tables, and the data consolidation settings. Each keeps its
// records in file order and writes them back at its place in the sheet.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/foundations/core_types.h"
#include "workbook/model/sort_and_filter.h"

namespace workbook {

// The opaque record classes the holders keep: a record's id, body and CONTINUE records.
template <int32_t RecordId>
class TKeptSheetRecord final : public TxBaseRecord {
 public:
  static constexpr int32_t Id_ = RecordId;
  TKeptSheetRecord(std::vector<uint8_t> data, TContinueChain chain)
      : TxBaseRecord(RecordId, std::move(data), std::move(chain)) {}
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override {
    return MakeRecord<TKeptSheetRecord>(Data, nullptr);
  }
};
using TScenManRecord = TKeptSheetRecord<0x00AE>;
using TScenarioRecord = TKeptSheetRecord<0x00AF>;
using TQSIRecord = TKeptSheetRecord<0x01AD>;
using TDConRecord = TKeptSheetRecord<0x0050>;
using TDConRefRecord = TKeptSheetRecord<0x0051>;
using TDConNameRecord = TKeptSheetRecord<0x0052>;
using TDConBinRecord = TKeptSheetRecord<0x01B5>;

// SCENMAN and the SCENARIO records of a sheet.
class TScenarios : public TVadiDazObject {
 public:
  static constexpr int32_t ScenManId = TScenManRecord::Id_;
  static constexpr int32_t ScenarioId = TScenarioRecord::Id_;

  // A copy of each record with its CONTINUE records (no manager stays none).
  std::unique_ptr<TScenarios> Clone() const;
  // SCENMAN when present, then the scenarios.
  void SaveToStream(IRecordWriter& writer) const;
  int64_t TotalSize() const;

  TRecordPtr<TxBaseRecord> ScenarioManager;
  TMiscRecordList ScenarioRecords;
};

// The query-table records of a sheet: each QSI with the query records that follow it, and the
// SORTDATA records of the query-table kind, in file order.
class TQueryTableList : public TVadiDazObject {
 public:
  static constexpr int32_t QsiId = TQSIRecord::Id_;

  // The ids of the records that make up a query table.
  static bool IsQueryTableId(int32_t id);
  std::unique_ptr<TQueryTableList> Clone() const;
  void SaveToStream(IRecordWriter& writer) const;
  int64_t TotalSize() const;

  TMiscRecordList Records;
};

// DCON with its DCONREF, DCONNAME and DCONBIN records: the sheet's data consolidation settings.
class TDConn : public TVadiDazObject {
 public:
  static constexpr int32_t DConId = TDConRecord::Id_;
  static constexpr int32_t DConRefId = TDConRefRecord::Id_;
  static constexpr int32_t DConNameId = TDConNameRecord::Id_;
  static constexpr int32_t DConBinId = TDConBinRecord::Id_;

  std::unique_ptr<TDConn> Clone() const;
  // Nothing without DCON; otherwise DCON, then the source records.
  void SaveToStream(IRecordWriter& writer) const;
  // 0 without DCON.
  int64_t TotalSize() const;

  TRecordPtr<TxBaseRecord> ConsolidationRecord;
  TMiscRecordList SourceRecords;
};

}  // namespace workbook
