// The sheet kinds besides the worksheet: chart sheets (their chart records kept as a tree of BEGIN …
// END blocks), Excel 4 macro sheets and the sheets the model keeps without reading them; and the
// choice of kind by the substream type of a BOF.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/model/sheet.h"

namespace workbook {

// The chart records of a chart: the CHART record and everything up to the END that closes it, with
// the depth of the BEGIN … END nesting.
class TChartDef {
 public:
  static constexpr int32_t ChartId = 0x1002;
  static constexpr int32_t BeginId = 0x1033;
  static constexpr int32_t EndId = 0x1034;
  static constexpr int32_t AIId = 0x1051;

  // Reads the records after a CHART record (given) up to the END that brings the depth back to 0. A
  // BEGIN after a record that cannot hold children (an AI record, or a record outside the chart
  // record range) is TXlsAdapterError::InvalidChart; an END without BEGIN
  // TXlsAdapterError::ErrorReadingRecords; the stream's end TXlsAdapterError::ErrorReadingRecords.
  void LoadChartRecords(TBiffRecordStream& stream, std::vector<uint8_t> chartData);
  bool Empty() const { return Records.empty(); }

  std::vector<TRecordPtr<TxBaseRecord>> Records;
  int32_t MaxDepth = 0;
};

class TWbChart : public TSheet {
 public:
  explicit TWbChart(TWorkbookGlobals* globals) : TSheet(globals, false) {}
  TSheetType SheetType() const override { return TSheetType::Chart; }
  bool IsChartSheet() const override { return true; }
  void LoadFromStream(TBiffRecordStream& stream, TBOFRecord* bof) override;
  void EnsureDefaults() override;
  TChartDef ChartDef;
  // How many of the kept records came before the chart definition (they are written before it).
  size_t KeptBeforeChart = 0;
};

class TMacroSheet : public TSheet {
 public:
  static constexpr int32_t IntlId = 0x0061;
  explicit TMacroSheet(TWorkbookGlobals* globals) : TSheet(globals, true) {
    Columns.UsesStandardWidth = true;
  }
  TSheetType SheetType() const override { return TSheetType::Macro; }
  void LoadRecord(int32_t id, std::vector<uint8_t> data, TContinueRecord*& chain) override;
  bool International = false;
};

// Keeps its substream unread: every record after the BOF up to and with the EOF that closes it
// (nested BOF … EOF pairs included).
class TWbUnsupportedSheet : public TSheet {
 public:
  explicit TWbUnsupportedSheet(TWorkbookGlobals* globals) : TSheet(globals, false) {}
  TSheetType SheetType() const override { return TSheetType::Other; }
  void LoadFromStream(TBiffRecordStream& stream, TBOFRecord* bof) override;
};

// The sheet for a substream type: 0x0010 worksheet or dialog sheet, 0x0020 chart, 0x0040 macro
// sheet, any other type an unsupported sheet.
std::unique_ptr<TSheet> CreateSheetForSubstream(TWorkbookGlobals* globals, int32_t substreamType);

}  // namespace workbook
