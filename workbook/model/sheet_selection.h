// The cells selected in each pane of a sheet window: SELECTION records as read, and the selection
// model they merge into (one pane selection per pane number, 0 lower right .. 3 upper left).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/cells/cell_address.h"
#include "workbook/cells/cell_range.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

class TPaneRecord;
class TWindow2Record;

class TBiff8SelectionRecord final : public TxBaseRecord {
 public:
  static constexpr int32_t SelectionId = Biff8Id::Selection;
  // A body shorter than its 9-byte head is padded with zeros; ranges the data does not hold are
  // not read (the count is limited to the ranges present).
  TBiff8SelectionRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain);
  int32_t GetPane() const { return Data[0]; }
  int32_t GetActiveRow() const { return GetWord(1); }
  int32_t GetActiveCol() const { return GetWord(3); }
  int32_t GetActiveRangeIndex() const { return GetWord(5); }
  std::vector<TXlsCellRange> GetRanges() const;
};

class TPaneSelection {
 public:
  std::unique_ptr<TPaneSelection> Clone() const;
  // The record's active cell and index; its ranges go after those already held.
  void LoadFromRecord(const TBiff8SelectionRecord& record);
  // Nothing for no ranges; a negative active row or column is the first range's.
  void SetSelection(std::vector<TXlsCellRange> ranges, int32_t activeRow, int32_t activeCol,
                    int32_t activeRangeIndex);
  const std::vector<TXlsCellRange>& GetRanges() const { return Ranges; }
  // 1-based.
  TCellAddress GetActiveCell() const;
  // The stored index when it names a range, else 0.
  int32_t GetActiveRangeIndex() const;
  // The size of the SELECTION record (header included) that starts at range index, which moves past
  // the ranges that record carries (at most 1367).
  int64_t NextRecordSize(size_t& index) const;
  // The size of the SELECTION records that save this pane (1367 ranges a record).
  int64_t TotalSize() const;
  void SaveToStream(IRecordWriter& writer, int32_t paneNumber) const;
  // Pocket Excel: nothing unless the active row is at most 16383 and the active column below 256;
  // else 0x1D, the first range when it fits Pocket Excel's sheet (the active cell alone otherwise) as
  // first row (word), first column (byte), last row (word), last column (byte), then the active row
  // (word) and column (byte).
  void SaveToPxl(TPxlStream& stream) const;

  int32_t ActiveRow = 0, ActiveCol = 0, ActiveRangeIndex = 0;
  std::vector<TXlsCellRange> Ranges;
};

class TSheetSelection {
 public:
  static constexpr int32_t MaxRangesPerRecord = 1367;
  std::unique_ptr<TSheetSelection> Clone() const;
  // A pane number above 3 is ignored.
  void LoadFromRecord(const TBiff8SelectionRecord& record);
  void SetPaneSelection(int32_t pane, std::vector<TXlsCellRange> ranges, int32_t activeRow, int32_t activeCol,
                        int32_t activeRangeIndex);
  const TPaneSelection* GetPaneSelection(int32_t pane) const;
  std::vector<TXlsCellRange> GetSelectedRanges(int32_t pane) const;
  // A cleared address when the pane has no selection.
  TCellAddress GetActiveCell(int32_t pane) const;
  int32_t GetActiveRangeIndex(int32_t pane) const;
  // Whether the pane's selection is saved for the window: the panes the splits make, or only the
  // bottom-right one of a frozen window.
  bool IsPaneShown(int32_t pane, const TWindow2Record* window2, const TPaneRecord* paneRecord) const;
  int64_t TotalSize(const TWindow2Record* window2, const TPaneRecord* paneRecord) const;
  void SaveToStream(IRecordWriter& writer, const TWindow2Record* window2,
                    const TPaneRecord* paneRecord) const;
  // Pocket Excel keeps the selection of pane 3 only.
  void SaveToPxl(TPxlStream& stream) const;
  // Frozen: pane 3's selection goes to pane 0; not frozen: pane 0's goes to pane 3.
  void MovePaneSelection(bool toFrozen);
  // The selection of one pane replaces that of another (numbers outside 0..3: nothing).
  void MovePane(int32_t fromPane, int32_t toPane);

 private:
  std::array<std::unique_ptr<TPaneSelection>, 4> panes_;
};

}  // namespace workbook
