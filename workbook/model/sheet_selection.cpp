/*
 * Keeps up to four pane selections of a sheet window and turns them into SELECTION records and
 * back. Records read for the same pane are merged into one range list, which saving splits again
 * into records of limited length. Sizing and saving both ask IsPaneShown which panes count, so
 * their totals agree only while they use the same test and the same splitting.
 */
#include "workbook/model/sheet_selection.h"

#include <algorithm>
#include <limits>

#include "workbook/cells/excel_range.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/model/window_records.h"

namespace workbook {

namespace {
// The fixed head is 9 bytes: the pane, then words for active row, active column, active range
// index and range count. Padding a short body with zeros lets the getters read the head freely and
// keeps Data.size() - 9 from wrapping below zero.
std::vector<uint8_t> PaddedHead(std::vector<uint8_t> data) {
  if (data.size() < 9) data.resize(9, 0);
  return data;
}

using record_bytes::Put16;
}  // namespace

TBiff8SelectionRecord::TBiff8SelectionRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain)
    : TxBaseRecord(id, PaddedHead(std::move(data)), std::move(chain)) {}

std::vector<TXlsCellRange> TBiff8SelectionRecord::GetRanges() const {
  // The stored count is trusted only as far as the data reaches. A 25-byte body holds (25 - 9) / 6
  // = 2 whole ranges, so a count of 5 still gives 2 and the last 4 bytes are ignored.
  const size_t present = (Data.size() - 9) / 6;
  const size_t n = std::min<size_t>(GetWord(7), present);
  std::vector<TXlsCellRange> ranges;
  ranges.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t p = 9 + 6 * i;
    // The record stores top, bottom, left, right, with one byte for each column, while Create
    // takes top, left, bottom, right.
    ranges.push_back(TXlsCellRange::Create(GetWord(static_cast<int64_t>(p)), Data[p + 4],
                                           GetWord(static_cast<int64_t>(p + 2)), Data[p + 5]));
  }
  return ranges;
}

// Pane selection

std::unique_ptr<TPaneSelection> TPaneSelection::Clone() const {
  return std::make_unique<TPaneSelection>(*this);
}

// Ranges are appended because a long selection spans several records. The active cell and index
// are overwritten each time, so the last record read decides them.
void TPaneSelection::LoadFromRecord(const TBiff8SelectionRecord& record) {
  ActiveRow = record.GetActiveRow();
  ActiveCol = record.GetActiveCol();
  std::vector<TXlsCellRange> more = record.GetRanges();
  Ranges.insert(Ranges.end(), more.begin(), more.end());
  ActiveRangeIndex = record.GetActiveRangeIndex();
}

// An empty list changes nothing, not even the active cell. A negative active row or column falls
// back to the first range's top or left, which is why the ranges are moved in last.
void TPaneSelection::SetSelection(std::vector<TXlsCellRange> ranges, int32_t activeRow, int32_t activeCol,
                                  int32_t activeRangeIndex) {
  if (ranges.empty()) return;
  ActiveRow = activeRow < 0 ? ranges[0].Top : activeRow;
  ActiveCol = activeCol < 0 ? ranges[0].Left : activeCol;
  ActiveRangeIndex = activeRangeIndex;
  Ranges = std::move(ranges);
}

// Rows and columns are held from 0 and the address counts from 1; the check stops the addition
// from overflowing.
TCellAddress TPaneSelection::GetActiveCell() const {
  if (ActiveRow == std::numeric_limits<int32_t>::max() || ActiveCol == std::numeric_limits<int32_t>::max())
    throw EIntOverflow("Integer overflow");
  return TCellAddress::Create(ActiveRow + 1, ActiveCol + 1);
}

// An index that points at no range reads as 0, also when there are no ranges. The stored field
// keeps its value.
int32_t TPaneSelection::GetActiveRangeIndex() const {
  return ActiveRangeIndex >= 0 && ActiveRangeIndex < static_cast<int32_t>(Ranges.size()) ? ActiveRangeIndex
                                                                                         : 0;
}

// Gives the size of the record that starts at index and moves index past its ranges. The 13 bytes
// are a 4-byte record header and the 9-byte head, so a record of 3 ranges takes 13 + 18 = 31. The
// inner min keeps the unsigned subtraction from wrapping.
int64_t TPaneSelection::NextRecordSize(size_t& index) const {
  const size_t n =
      std::min<size_t>(TSheetSelection::MaxRangesPerRecord, Ranges.size() - std::min(index, Ranges.size()));
  index += n;
  return 13 + 6 * static_cast<int64_t>(n);
}

int64_t TPaneSelection::TotalSize() const {
  int64_t size = 0;
  // The loop has no step of its own because NextRecordSize advances i. Without ranges the size is
  // 0, just as SaveToStream then writes nothing.
  for (size_t i = 0; i < Ranges.size();) size += NextRecordSize(i);
  return size;
}

void TPaneSelection::SaveToStream(IRecordWriter& writer, int32_t paneNumber) const {
  // Every record repeats the pane, active cell and active index, so LoadFromRecord can join the
  // pieces again.
  for (size_t i = 0; i < Ranges.size(); i += TSheetSelection::MaxRangesPerRecord) {
    const size_t n = std::min<size_t>(TSheetSelection::MaxRangesPerRecord, Ranges.size() - i);
    std::vector<uint8_t> d;
    d.push_back(static_cast<uint8_t>(paneNumber));
    Put16(d, ActiveRow);
    Put16(d, ActiveCol);
    Put16(d, ActiveRangeIndex);
    Put16(d, static_cast<int32_t>(n));
    for (size_t k = i; k < i + n; ++k) {
      const TXlsCellRange& r = Ranges[k];
      CheckBiff8Row(r.Top);
      CheckBiff8Col(r.Left);
      Put16(d, r.Top);
      // The bottom and right are written as the shrink helpers return them, while the top and left
      // are checked and written unchanged.
      Put16(d, ShrinkToBiff8Row(r.Bottom));
      d.push_back(static_cast<uint8_t>(r.Left));
      d.push_back(static_cast<uint8_t>(ShrinkToBiff8Col(r.Right)));
    }
    writer.WriteHeader(TBiff8SelectionRecord::SelectionId, static_cast<int32_t>(d.size()));
    writer.WriteBytes(d.data(), d.size());
  }
}

void TPaneSelection::SaveToPxl(TPxlStream& stream) const {
  // This format is written with rows up to 16383 and columns up to 255; an active cell outside
  // them writes nothing at all.
  if (ActiveRow < 0 || ActiveRow > 16383 || ActiveCol < 0 || ActiveCol >= 256) return;
  // The active cell alone serves as the range unless the first range is ordered and within the
  // limits. Further ranges are not written.
  TXlsCellRange r = TXlsCellRange::Create(ActiveRow, ActiveCol, ActiveRow, ActiveCol);
  if (!Ranges.empty()) {
    const TXlsCellRange& f = Ranges[0];
    if (f.Left >= 0 && f.Right < 256 && f.Right >= f.Left && f.Top >= 0 && f.Bottom < 16384 &&
        f.Bottom >= f.Top)
      r = f;
  }
  stream.WriteByte(0x1D);
  stream.WriteWord(static_cast<uint16_t>(r.Top));
  stream.WriteByte(static_cast<uint8_t>(r.Left));
  stream.WriteWord(static_cast<uint16_t>(r.Bottom));
  stream.WriteByte(static_cast<uint8_t>(r.Right));
  stream.WriteWord(static_cast<uint16_t>(ActiveRow));
  stream.WriteByte(static_cast<uint8_t>(ActiveCol));
}

// Sheet selection

std::unique_ptr<TSheetSelection> TSheetSelection::Clone() const {
  auto copy = std::make_unique<TSheetSelection>();
  for (size_t i = 0; i < 4; ++i)
    if (panes_[i]) copy->panes_[i] = panes_[i]->Clone();
  return copy;
}

void TSheetSelection::LoadFromRecord(const TBiff8SelectionRecord& record) {
  const int32_t pane = record.GetPane();
  if (pane < 0 || pane > 3) return;
  auto& p = panes_[static_cast<size_t>(pane)];
  // A pane is made on its first record; later records for it add to the same object.
  if (!p) p = std::make_unique<TPaneSelection>();
  p->LoadFromRecord(record);
}

void TSheetSelection::SetPaneSelection(int32_t pane, std::vector<TXlsCellRange> ranges, int32_t activeRow,
                                       int32_t activeCol, int32_t activeRangeIndex) {
  if (pane < 0 || pane > 3) return;
  auto& p = panes_[static_cast<size_t>(pane)];
  if (!p) p = std::make_unique<TPaneSelection>();
  // With empty ranges a missing pane has still been created above, but keeps its default values.
  p->SetSelection(std::move(ranges), activeRow, activeCol, activeRangeIndex);
}

// The pointer stays owned by this object and may dangle once a pane is moved or replaced. Null
// stands for both a bad pane number and a pane without a selection, and the getters below rely on
// that.
const TPaneSelection* TSheetSelection::GetPaneSelection(int32_t pane) const {
  if (pane < 0 || pane > 3) return nullptr;
  return panes_[static_cast<size_t>(pane)].get();
}

std::vector<TXlsCellRange> TSheetSelection::GetSelectedRanges(int32_t pane) const {
  const TPaneSelection* p = GetPaneSelection(pane);
  return p ? p->Ranges : std::vector<TXlsCellRange>();
}

TCellAddress TSheetSelection::GetActiveCell(int32_t pane) const {
  const TPaneSelection* p = GetPaneSelection(pane);
  return p ? p->GetActiveCell() : TCellAddress::Clear();
}

int32_t TSheetSelection::GetActiveRangeIndex(int32_t pane) const {
  const TPaneSelection* p = GetPaneSelection(pane);
  return p ? p->GetActiveRangeIndex() : 0;
}

// An unfrozen window shows the panes its PANE record has, or only pane 3 without one. A frozen
// window shows just the bottom right pane, and nothing when PANE is missing. A true result also
// guarantees that the pane's selection exists, so callers use it without a null check.
bool TSheetSelection::IsPaneShown(int32_t pane, const TWindow2Record* window2,
                                  const TPaneRecord* paneRecord) const {
  if (!GetPaneSelection(pane) || !window2) return false;
  if (!window2->GetFrozen()) return paneRecord ? paneRecord->HasPane(pane) : pane == 3;
  return paneRecord && pane == paneRecord->BottomRightPane();
}

int64_t TSheetSelection::TotalSize(const TWindow2Record* window2, const TPaneRecord* paneRecord) const {
  int64_t size = 0;
  for (int32_t pane : {3, 1, 2, 0})
    if (IsPaneShown(pane, window2, paneRecord)) size += panes_[static_cast<size_t>(pane)]->TotalSize();
  return size;
}

void TSheetSelection::SaveToStream(IRecordWriter& writer, const TWindow2Record* window2,
                                   const TPaneRecord* paneRecord) const {
  // The order of this list is the order of the records in the stream: pane 3 first and pane 0
  // last.
  for (int32_t pane : {3, 1, 2, 0})
    if (IsPaneShown(pane, window2, paneRecord)) panes_[static_cast<size_t>(pane)]->SaveToStream(writer, pane);
}

void TSheetSelection::SaveToPxl(TPxlStream& stream) const {
  if (panes_[3]) panes_[3]->SaveToPxl(stream);
}

// The target's former selection is replaced and the source is left empty. An empty source leaves
// the target as it was.
void TSheetSelection::MovePane(int32_t fromPane, int32_t toPane) {
  if (fromPane < 0 || fromPane > 3 || toPane < 0 || toPane > 3 || fromPane == toPane) return;
  if (!panes_[static_cast<size_t>(fromPane)]) return;
  panes_[static_cast<size_t>(toPane)] = std::move(panes_[static_cast<size_t>(fromPane)]);
}

// Unlike MovePane, this does not test the source: when it is empty, the target pane loses its
// selection too.
void TSheetSelection::MovePaneSelection(bool toFrozen) {
  if (toFrozen)
    panes_[0] = std::move(panes_[3]);
  else
    panes_[3] = std::move(panes_[0]);
}

}  // namespace workbook
