/*
 * Keeps the cached cell records of chart series ordered by row, then column. Loading peeks at each
 * record id and passes the body of a data cell to AddCell, which takes the position from the bytes
 * and finds the slot by binary search. The position is then held twice, in the fields and in the
 * body, so an edit has to change both.
 */
#include "workbook/model/chart_series_data.h"

#include <algorithm>

#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/record_stream.h"
#include "workbook/model/sheet_kinds.h"

namespace workbook {

bool IsChartDataCellId(int32_t id) {
  return id == TChartSIIndexRecord::BlankId || id == TChartSIIndexRecord::NumberId ||
         id == TChartSIIndexRecord::LabelId || id == TChartSIIndexRecord::BoolErrId;
}

TRecordPtr<TChartSIIndexRecord> TChartSIIndexRecord::Create(int32_t index) {
  return MakeRecord<TChartSIIndexRecord>(
      std::vector<uint8_t>{static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8)});
}

void TChartSIIndexRecord::LoadCells(TBiffRecordStream& stream) {
  while (IsChartDataCellId(stream.PeekId())) {
    std::vector<uint8_t> data;
    TContinueChain chain;
    const int32_t id = stream.Next(data, chain);  // the chain of a data cell is dropped
    AddCell(id, std::move(data));
  }
}

void TChartSIIndexRecord::AddCell(int32_t id, std::vector<uint8_t> data) {
  // Six bytes hold the row, column and XF, and later fixed-offset writes to bytes 2 to 5 rely on
  // this check.
  if (data.size() < 6) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  const int32_t row = rtl::LoadLE<uint16_t>(data.data());
  const int32_t col = rtl::LoadLE<uint16_t>(data.data() + 2);
  TChartDataCell cell{row, col, id, std::move(data)};
  auto at = std::lower_bound(cells_.begin(), cells_.end(), cell,
                             [](const TChartDataCell& a, const TChartDataCell& b) {
                               return a.Row != b.Row ? a.Row < b.Row : a.Col < b.Col;
                             });
  if (at != cells_.end() && at->Row == cell.Row && at->Col == cell.Col)
    *at = std::move(cell);
  else
    cells_.insert(at, std::move(cell));
}

void TChartSIIndexRecord::DeleteSeriesColumn(int32_t col) {
  std::erase_if(cells_, [col](const TChartDataCell& c) { return c.Col == col; });
  // Column col is empty by now, so the shift makes no two cells collide and keeps the order:
  // deleting column 1 turns columns 0, 2, 3 into 0, 1, 2.
  for (TChartDataCell& c : cells_) {
    if (c.Col <= col) continue;
    --c.Col;
    c.Data[2] = static_cast<uint8_t>(c.Col);
    c.Data[3] = static_cast<uint8_t>(c.Col >> 8);
  }
}

TRecordPtr<TBaseRecord> TChartSIIndexRecord::NewInstanceCopy() const {
  auto copy = MakeRecord<TChartSIIndexRecord>(Data);
  copy->cells_ = cells_;
  return copy;
}

void TChartSIIndexRecord::SaveToStream(IRecordWriter& writer, TRecordSaveContext*) const {
  WriteRecord(writer);
  for (const TChartDataCell& c : cells_) {
    // The XF is zeroed in a copy, so the cell in memory keeps the one it was read with.
    std::vector<uint8_t> body = c.Data;
    body[4] = 0;
    body[5] = 0;
    writer.WriteHeader(c.Id, static_cast<int32_t>(body.size()));
    writer.WriteBytes(body.data(), body.size());
  }
}

int64_t TChartSIIndexRecord::TotalSizeNoHeaders() const {
  int64_t total = DataSize();
  for (const TChartDataCell& c : cells_) total += static_cast<int64_t>(c.Data.size());
  return total;
}

int64_t TChartSIIndexRecord::TotalSize() const {
  // One header for the SIINDEX record and one per cell, as SaveToStream writes them: three cells
  // add four headers.
  return TotalSizeNoHeaders() + TRecordHeader::ByteSize * (1 + static_cast<int64_t>(cells_.size()));
}

std::vector<TChartSIIndexRecord*> ChartSeriesData(const TWbChart& sheet) {
  std::vector<TChartSIIndexRecord*> sets;
  for (const auto& r : sheet.KeptRecords)
    if (auto* s = dynamic_cast<TChartSIIndexRecord*>(r.get())) sets.push_back(s);
  return sets;
}

}  // namespace workbook
