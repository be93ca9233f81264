#include "workbook/model/sheet_kinds.h"

#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {
constexpr int32_t kEof = 0x000A;

// Chart records that cannot hold a BEGIN … END block of their own.
bool CanHoldChildren(int32_t id) {
  return id >= 0x1000 && id <= 0x10FF && id != TChartDef::AIId && id != TChartDef::EndId;
}
}  // namespace

void TChartDef::LoadChartRecords(TBiffRecordStream& stream, std::vector<uint8_t> chartData) {
  Records.emplace_back(new TxBaseRecord(ChartId, std::move(chartData)));
  int32_t depth = 0;
  int32_t lastId = ChartId;
  for (;;) {
    std::vector<uint8_t> data;
    TContinueRecord* chain = nullptr;
    int32_t id = stream.Next(data, chain);
    TRecordPtr<TxBaseRecord> rec(new TxBaseRecord(id, std::move(data), chain));
    if (id == BeginId) {
      if (!CanHoldChildren(lastId)) RaiseXlsAdapterError(TXlsAdapterError::InvalidChart);
      ++depth;
      if (depth > MaxDepth) MaxDepth = depth;
    } else if (id == EndId) {
      --depth;
      if (depth < 0) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    }
    Records.push_back(std::move(rec));
    lastId = id;
    if (id == EndId && depth <= 0) return;
  }
}

void TWbChart::LoadFromStream(TBiffRecordStream& stream, TBOFRecord* bof) {
  TRecordPtr<TBOFRecord> keptBof(bof);
  while (!Eof()) {
    std::vector<uint8_t> data;
    TContinueRecord* chain = nullptr;
    int32_t id = stream.Next(data, chain);
    if (id == TChartDef::ChartId) {
      TBaseRecord::FreeRecord(chain);
      if (ChartDef.Empty()) KeptBeforeChart = KeptRecords.size();
      ChartDef.LoadChartRecords(stream, std::move(data));
      continue;
    }
    if (id == TBOFRecord::BofId) {
      // A substream inside the chart sheet: kept to its matching EOF.
      TBaseRecord::FreeRecord(chain);
      KeptRecords.emplace_back(new TxBaseRecord(id, std::move(data)));
      int32_t nesting = 1;
      while (nesting > 0) {
        int32_t inner = stream.Next(data, chain);
        KeptRecords.emplace_back(new TxBaseRecord(inner, std::move(data), chain));
        if (inner == TBOFRecord::BofId) ++nesting;
        if (inner == kEof) --nesting;
      }
      continue;
    }
    LoadRecord(id, std::move(data), chain);
  }
  EnsureDefaults();
  if (keptBof) SetBof(keptBof.release());
}

void TWbChart::EnsureDefaults() {
  TSheet::EnsureDefaults();
  if (PageSetup.PrintSize < 0) PageSetup.PrintSize = 3;
}

void TMacroSheet::LoadRecord(int32_t id, std::vector<uint8_t> data, TContinueRecord*& chain) {
  if (id == IntlId) {
    International = true;
    TBaseRecord::FreeRecord(chain);
    chain = nullptr;
    return;
  }
  TSheet::LoadRecord(id, std::move(data), chain);
}

void TWbUnsupportedSheet::LoadFromStream(TBiffRecordStream& stream, TBOFRecord* bof) {
  TRecordPtr<TBOFRecord> keptBof(bof);
  int32_t nesting = 1;
  while (nesting > 0) {
    std::vector<uint8_t> data;
    TContinueRecord* chain = nullptr;
    int32_t id = stream.Next(data, chain);
    KeptRecords.emplace_back(new TxBaseRecord(id, std::move(data), chain));
    if (id == TBOFRecord::BofId) ++nesting;
    if (id == kEof) --nesting;
  }
  EnsureDefaults();
  if (keptBof) SetBof(keptBof.release());
}

std::unique_ptr<TSheet> CreateSheetForSubstream(TWorkbookGlobals* globals, int32_t substreamType) {
  switch (substreamType) {
    case 0x0010:
      return std::make_unique<TWorkSheet>(globals);
    case 0x0020:
      return std::make_unique<TWbChart>(globals);
    case 0x0040:
      return std::make_unique<TMacroSheet>(globals);
    default:
      return std::make_unique<TWbUnsupportedSheet>(globals);
  }
}

}  // namespace workbook
