/*
 * Reads, edits, copies and writes the four records that describe a sheet window. WINDOW2 and PANE
 * data is unpacked into fields and rebuilt on saving, whereas SCL and PLV keep their bytes and
 * change them in place, so their constructors first make the data long enough for the fixed
 * offsets. NewInstanceCopy keeps the selection of a WINDOW2 record, while its CopyTo drops it.
 */
#include "workbook/model/window_records.h"

#include <algorithm>

#include "platform/rtl/byte_reader.h"
#include "workbook/cells/excel_range.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {
using record_bytes::Put16;

std::vector<uint8_t> PaddedWindowRecord(std::vector<uint8_t> data, size_t size) {
  if (data.size() < size) data.resize(size, 0);
  return data;
}
}  // namespace

// WINDOW2

TRecordPtr<TWindow2Record> TWindow2Record::Create(bool isChartSheet) {
  auto r = MakeRecord<TWindow2Record>();
  r->IsChartSheet = isChartSheet;
  // This length decides whether SaveToStream writes the zoom words and is what TotalSize reports,
  // so it has to stay 10 or 18.
  r->DataLength = isChartSheet ? 10 : 18;
  return r;
}

TRecordPtr<TWindow2Record> TWindow2Record::CreateFromData(int32_t id, const std::vector<uint8_t>& data) {
  if (data.size() != ShortSize && data.size() != LongSize)
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  auto r = MakeRecord<TWindow2Record>();
  r->id_ = id;
  r->options_ = rtl::ReadLEOr<uint16_t>(data, 0);
  r->FirstVisibleRow = rtl::ReadLEOr<uint16_t>(data, 2);
  r->FirstVisibleCol = rtl::ReadLEOr<uint16_t>(data, 4);
  r->gridColorIndex_ = rtl::ReadLEOr<uint16_t>(data, 6);
  // The short form has no zooms, so they keep their initial 0. In both forms the word at offset 8
  // is not kept and is saved as 0.
  if (data.size() == 18) {
    r->PageBreakPreviewZoom = rtl::ReadLEOr<uint16_t>(data, 10);
    r->NormalZoom = rtl::ReadLEOr<uint16_t>(data, 12);
    r->Reserved14 = rtl::ReadLEOr<uint16_t>(data, 14);
  }
  r->DataLength = static_cast<int32_t>(data.size());
  return r;
}

// A chart sheet with 0x06B6 stored gives 0x0210: the selected bit 0x0200 plus ShowZeros. SetFlag
// starts from this result, so setting a flag on a chart sheet also drops the other stored bits.
uint16_t TWindow2Record::GetOptions() const {
  if (IsChartSheet) return static_cast<uint16_t>((options_ & Selected) | ShowZeros);
  return options_;
}

TExcelColor TWindow2Record::GetGridLineColor() const {
  if (options_ & DefaultGridColor) return TExcelColor::Automatic();
  return TExcelColor::FromBiffIndex(gridColorIndex_);
}

void TWindow2Record::SetGridLineColor(const TExcelColor& color) {
  gridColorIndex_ = color.ToBiffIndex(nullptr, 0);
  // The default-colour bit has to go, otherwise GetGridLineColor would still answer automatic and
  // SaveToStream would write 64 instead of this index.
  options_ = static_cast<uint16_t>(options_ & ~DefaultGridColor);
}

uint16_t TWindow2Record::LimitZoom(int32_t z) {
  if (z == 0) return 0;
  // Limiting comes before the narrowing to 16 bits, so 65636 becomes 400 and does not wrap to 100.
  return static_cast<uint16_t>(std::clamp(z, 10, 400));
}

TRecordPtr<TBaseRecord> TWindow2Record::CopyTo(TRecordCopyContext*) const {
  auto r = RecordAs<TWindow2Record>(NewInstanceCopy());
  // The copy must not be selected along with its source: stored options 0x06B6 become 0x00B6.
  r->options_ = static_cast<uint16_t>(r->options_ & ~(Selected | Shown));
  return r;
}

// Fields are copied one by one, so a field added to the class is lost in copies unless it is added
// here too.
TRecordPtr<TBaseRecord> TWindow2Record::NewInstanceCopy() const {
  auto r = MakeRecord<TWindow2Record>();
  r->id_ = id_;
  r->options_ = options_;
  r->gridColorIndex_ = gridColorIndex_;
  r->FirstVisibleRow = FirstVisibleRow;
  r->FirstVisibleCol = FirstVisibleCol;
  r->PageBreakPreviewZoom = PageBreakPreviewZoom;
  r->NormalZoom = NormalZoom;
  r->Reserved14 = Reserved14;
  r->DataLength = DataLength;
  r->IsChartSheet = IsChartSheet;
  return r;
}

void TWindow2Record::SaveToStream(IRecordWriter& writer, TRecordSaveContext*) const {
  std::vector<uint8_t> d;
  Put16(d, options_);
  Put16(d, FirstVisibleRow);
  Put16(d, FirstVisibleCol);
  Put16(d, (options_ & DefaultGridColor) ? 64 : (gridColorIndex_ & 0xFFFF));
  Put16(d, 0);
  // The five words so far make 10 bytes; these four bring the data to 18, in step with TotalSize.
  if (DataLength == 18) {
    Put16(d, PageBreakPreviewZoom);
    Put16(d, NormalZoom);
    Put16(d, Reserved14);
    Put16(d, 0);
  }
  writer.WriteHeader(id_, static_cast<int32_t>(d.size()));
  writer.WriteBytes(d.data(), d.size());
}

void TWindow2Record::SaveToPxl(TPxlStream& stream) const {
  const uint16_t options = GetOptions();
  stream.WriteByte(0x3E);
  stream.WriteWord(FirstVisibleRow);
  stream.WriteByte(static_cast<uint8_t>(FirstVisibleCol));
  stream.WriteWord(static_cast<uint16_t>(options & (FrozenNoSplit | Frozen)));
}

// SCL

TSCLRecord::TSCLRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain)
    : TxBaseRecord(id, PaddedWindowRecord(std::move(data), 4), std::move(chain)) {}

TRecordPtr<TSCLRecord> TSCLRecord::CreateZoom(int32_t zoom) {
  auto r = MakeRecord<TSCLRecord>(SclId, std::vector<uint8_t>(4, 0), nullptr);
  r->SetZoom(zoom);
  return r;
}

int32_t TSCLRecord::GetZoom() const {
  const uint16_t den = GetWord(2);
  if (den == 0) return 100;
  return RoundToInt32(GetWord(0) * 100.0 / den);
}

void TSCLRecord::SetZoom(int32_t zoom) {
  SetWord(0, static_cast<uint16_t>(std::clamp(zoom, 10, 400)));
  SetWord(2, 100);
}

TRecordPtr<TBaseRecord> TSCLRecord::NewInstanceCopy() const {
  return MakeRecord<TSCLRecord>(id_, Data, nullptr);
}

// PLV

TPlvRecord::TPlvRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain)
    : TxBaseRecord(id, PaddedWindowRecord(std::move(data), 16), std::move(chain)) {}

TRecordPtr<TPlvRecord> TPlvRecord::CreateWith(int32_t zoom, bool pageLayoutView, bool showRuler,
                                              bool whitespaceHidden) {
  auto r = MakeRecord<TPlvRecord>(PlvId, std::vector<uint8_t>(16, 0), nullptr);
  r->SetWord(0, PlvId);
  r->SetWord(12, static_cast<uint16_t>(zoom));
  // Page layout view with the ruler gives 3. The bit of value 4 means hidden whitespace, the
  // reverse of what GetShowWhitespace returns.
  r->Data[14] =
      static_cast<uint8_t>((pageLayoutView ? 1 : 0) | (showRuler ? 2 : 0) | (whitespaceHidden ? 4 : 0));
  return r;
}

void TPlvRecord::SetZoom(int32_t z) {
  SetWord(12, z == 0 ? 0 : static_cast<uint16_t>(std::clamp(z, 10, 400)));
}

TRecordPtr<TBaseRecord> TPlvRecord::NewInstanceCopy() const {
  return MakeRecord<TPlvRecord>(id_, Data, nullptr);
}

// PANE

TRecordPtr<TPaneRecord> TPaneRecord::CreateFromData(int32_t id, const std::vector<uint8_t>& data) {
  auto r = MakeRecord<TPaneRecord>();
  r->id_ = id;
  r->X = rtl::ReadLEOr<uint16_t>(data, 0);
  r->Y = rtl::ReadLEOr<uint16_t>(data, 2);
  r->FirstVisibleRow = rtl::ReadLEOr<uint16_t>(data, 4);
  r->FirstVisibleCol = rtl::ReadLEOr<uint16_t>(data, 6);
  r->ActivePane = rtl::ReadLEOr<uint16_t>(data, 8);
  return r;
}

// Replaces a pane that the splits do not provide. With Y = 5 and X = 0, pane 0 becomes 2 and pane
// 1 becomes 3. With both splits nothing changes, and pane 3 exists in every layout, so it is left
// alone.
void TPaneRecord::FixActivePane() {
  const bool x = X > 0, y = Y > 0;
  switch (ActivePane) {
    case 1:
      if (!x) ActivePane = 3;
      break;
    case 2:
      if (!y) ActivePane = 3;
      break;
    case 0:
      if (!x && y)
        ActivePane = 2;
      else if (!x && !y)
        ActivePane = 3;
      else if (x && !y)
        ActivePane = 1;
      break;
    default:
      break;
  }
}

int32_t TPaneRecord::BottomRightPane() const {
  if (X > 0 && Y > 0) return 0;
  if (Y > 0) return 2;
  if (X > 0) return 1;
  return 3;
}

bool TPaneRecord::HasPane(int32_t pane) const {
  const bool x = X > 0, y = Y > 0;
  switch (pane) {
    case 3:
      return true;
    case 1:
      return x;
    case 2:
      return y;
    case 0:
      return x && y;
    default:
      return false;
  }
}

// Only ranges spanning the full sheet width move Y, and only full-height ones move X; a range
// starting at or past the split leaves it. With Y = 3, inserting row 0 twice gives 3 + 1 * 2 = 5.
// Deleting rows 1 to 4 (count -1) gives 3 - 4 = -1, which is raised to the range's top, 1. The
// first visible row or column follows the new split.
void TPaneRecord::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                     bool adjust) {
  if (!adjust) return;
  if (rowCount != 0 && range.Left <= 0 && range.Right >= WbConsts::MaxColumnIndex && range.Top < Y) {
    const int64_t moved = int64_t(Y) + int64_t(range.Bottom - range.Top + 1) * rowCount;
    Y = static_cast<int32_t>(std::max<int64_t>(moved, range.Top));
    FirstVisibleRow = Y;
  }
  if (colCount != 0 && range.Top <= 0 && range.Bottom >= WbConsts::MaxRowIndex && range.Left < X) {
    const int64_t moved = int64_t(X) + int64_t(range.Right - range.Left + 1) * colCount;
    X = static_cast<int32_t>(std::max<int64_t>(moved, range.Left));
    FirstVisibleCol = X;
  }
}

TRecordPtr<TBaseRecord> TPaneRecord::NewInstanceCopy() const {
  auto r = MakeRecord<TPaneRecord>();
  r->id_ = id_;
  r->X = X;
  r->Y = Y;
  r->FirstVisibleRow = FirstVisibleRow;
  r->FirstVisibleCol = FirstVisibleCol;
  r->ActivePane = ActivePane;
  return r;
}

void TPaneRecord::SaveToStream(IRecordWriter& writer, TRecordSaveContext*) const {
  // Both checks come before anything is written, so a position out of range leaves no partial
  // record in the writer.
  CheckBiff8Row(FirstVisibleRow);
  CheckBiff8Col(FirstVisibleCol);
  std::vector<uint8_t> d;
  for (int32_t v : {X, Y, FirstVisibleRow, FirstVisibleCol, ActivePane}) Put16(d, v);
  writer.WriteHeader(id_, 10);
  writer.WriteBytes(d.data(), d.size());
}

void TPaneRecord::SaveToPxl(TPxlStream& stream) const {
  stream.WriteByte(0x41);
  for (int32_t v : {X, Y, FirstVisibleRow, FirstVisibleCol}) stream.WriteWord(static_cast<uint16_t>(v));
  stream.WriteByte(static_cast<uint8_t>(ActivePane));
}

}  // namespace workbook
