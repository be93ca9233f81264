// The series data of a chart sheet: each SIINDEX record holds the cell records (NUMBER, LABEL, BLANK,
// BOOLERR) that follow it in the chart sheet's stream, one set of cached values per record.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/byte_reader.h"
#include "workbook/cells/base_record.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

class TBiffRecordStream;
class TWbChart;

// One cell of a data set: its 0-based row and column and the cell record as read.
struct TChartDataCell {
  int32_t Row = 0;
  int32_t Col = 0;
  int32_t Id = 0;
  std::vector<uint8_t> Data;  // the whole body: row, column, XF and the value
};

class TChartSIIndexRecord final : public TxBaseRecord {
 public:
  static constexpr int32_t SIIndexId = ChartIds::SIIndex;
  static constexpr int32_t BlankId = Biff8Id::Blank;
  static constexpr int32_t NumberId = Biff8Id::Number;
  static constexpr int32_t LabelId = Biff8Id::Label;
  static constexpr int32_t BoolErrId = Biff8Id::BoolErr;

  // The record of an SIINDEX body (its index is the word at offset 0; a shorter body reads as 0).
  explicit TChartSIIndexRecord(std::vector<uint8_t> data) : TxBaseRecord(SIIndexId, std::move(data)) {}
  // An empty data set with that index.
  static TRecordPtr<TChartSIIndexRecord> Create(int32_t index);

  int32_t Index() const { return rtl::ReadLEOr<uint16_t>(Data, 0); }
  // Reads the cell records that follow in the stream; the first record of another id ends them and is
  // left in the stream. A cell record shorter than its row, column and XF is xls error 4.
  void LoadCells(TBiffRecordStream& stream);
  // Adds the cell by the row and column of its body, replacing a cell at the same place.
  void AddCell(int32_t id, std::vector<uint8_t> data);
  // Removes the cells of the 0-based column; the cells to its right move one column left.
  void DeleteSeriesColumn(int32_t col);
  // The cells by row, then column.
  const std::vector<TChartDataCell>& Cells() const { return cells_; }

  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  // The SIINDEX record, then its cells written with XF 0.
  void SaveToStream(IRecordWriter& writer, TRecordSaveContext* context) const override;
  int64_t TotalSize() const override;
  int64_t TotalSizeNoHeaders() const override;

 private:
  std::vector<TChartDataCell> cells_;
};

// True for the ids of the cell records a data set holds.
bool IsChartDataCellId(int32_t id);
// The data sets of a chart sheet in the order read.
std::vector<TChartSIIndexRecord*> ChartSeriesData(const TWbChart& sheet);

}  // namespace workbook
