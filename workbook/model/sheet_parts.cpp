#include "workbook/model/sheet_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

int32_t WordOr0(const std::vector<uint8_t>& d, size_t off) {
  return d.size() >= off + 2 ? (d[off] | (d[off + 1] << 8)) : 0;
}

double DoubleOr0(const std::vector<uint8_t>& d) {
  double v = 0;
  if (d.size() >= 8) std::memcpy(&v, d.data(), 8);
  return v;
}

}  // namespace

bool TSheetGlobals::LoadRecord(int32_t id, const std::vector<uint8_t>& data) {
  switch (id) {
    case DefaultRowHeightId:
      HasDefaultRowHeight = true;
      DefaultRowOptions = static_cast<uint16_t>(WordOr0(data, 0));
      DefaultRowHeight = static_cast<uint16_t>(data.size() >= 4 ? WordOr0(data, 2) : 255);
      return true;
    case SyncId:
      Sync.reset(TSyncRecord::CreateFromData(data));
      return true;
    case LprId:
      Lpr.reset(new TLprRecord(id, data));
      return true;
    case HPageBreaksId:
      HPageBreaks.LoadFromBiff8Record(TBiff8HPageBreakRecord(id, data));
      return true;
    case VPageBreaksId:
      VPageBreaks.LoadFromBiff8Record(TBiff8VPageBreakRecord(id, data));
      return true;
    case WsBoolId:
      HasWsBool = true;
      WsBool = static_cast<uint16_t>(WordOr0(data, 0));
      OptionFlags = DecodeWsBool(data);
      return true;
    case GutsId: {
      HasGuts = true;
      TContinueRecord* none = nullptr;
      Guts.reset(new TGutsRecord(id, data, none));
      return true;
    }
    case PrintHeadersId:
      PrintHeaders = WordOr0(data, 0) == 1;
      return true;
    case PrintGridLinesId:
      PrintGridLines = WordOr0(data, 0) == 1;
      return true;
    default:
      return false;
  }
}

void TSheetGlobals::EnsureDefaults() {
  if (!HasGuts) {
    HasGuts = true;
    Guts.reset(TGutsRecord::Create());
  }
  if (!HasDefaultRowHeight) {
    HasDefaultRowHeight = true;
    DefaultRowOptions = 0;
    DefaultRowHeight = 255;
  }
}

void TWindow::SetWindow2(const std::vector<uint8_t>& data, bool isChartSheet) {
  Window2.reset(TWindow2Record::CreateFromData(Window2Id, data));
  Window2->IsChartSheet = isChartSheet;
}

void TWindow::EnsureDefaults(int32_t sheetType) {
  if (HasWindow2()) return;
  const bool chart = sheetType == 1;
  Window2.reset(TWindow2Record::Create(chart));
  Window2->SetOptions(chart ? 0x00B6 : 0x06B6);
}

uint16_t TWindow::Options() const { return Window2 ? Window2->GetOptions() : 0; }

void TWindow::SetOptions(uint16_t options) {
  if (Window2) Window2->SetOptions(options);
}

int32_t TWindow::GetZoom() const { return Scl ? Scl->GetZoom() : 100; }

void TWindow::SetZoom(int32_t percent) {
  if (!Scl)
    Scl.reset(TSCLRecord::CreateZoom(percent));
  else
    Scl->SetZoom(percent);
}

void TWindow::SetScl(const std::vector<uint8_t>& data) {
  TContinueRecord* none = nullptr;
  Scl.reset(new TSCLRecord(SclId, data, none));
}

void TWindow::SetPlv(const std::vector<uint8_t>& data) {
  TContinueRecord* none = nullptr;
  Plv.reset(new TPlvRecord(PlvId, data, none));
}

void TWindow::SetPane(const std::vector<uint8_t>& data) {
  Pane.reset(TPaneRecord::CreateFromData(PaneId, data));
}

int32_t TWindow::Window2Word(size_t offset) const {
  if (!Window2) return 0;
  switch (offset) {
    case 0:
      return Window2->GetOptions();
    case 2:
      return Window2->FirstVisibleRow;
    case 4:
      return Window2->FirstVisibleCol;
    case 10:
      return Window2->PageBreakPreviewZoom;
    case 12:
      return Window2->NormalZoom;
    case 14:
      return Window2->Reserved14;
    default:
      return 0;
  }
}

void TWindow::SetWindow2Word(size_t offset, int32_t value) {
  if (!Window2) return;
  const uint16_t v = static_cast<uint16_t>(value);
  switch (offset) {
    case 0:
      Window2->SetOptions(v);
      break;
    case 2:
      Window2->FirstVisibleRow = v;
      break;
    case 4:
      Window2->FirstVisibleCol = v;
      break;
    case 10:
      Window2->PageBreakPreviewZoom = v;
      break;
    case 12:
      Window2->NormalZoom = v;
      break;
    case 14:
      Window2->Reserved14 = v;
      break;
    default:
      break;
  }
}

void TWindow::SetPageBreakZoom(int32_t percent) {
  if (Window2) Window2->SetPageBreakPreviewZoom(percent);
}

void TWindow::SetNormalZoom(int32_t percent) {
  if (Window2) Window2->SetNormalZoom(percent);
}

void TWindow::SetPlv(int32_t zoom, int32_t flags) {
  if (!Plv) Plv.reset(TPlvRecord::CreateWith(0, false, false, false));
  Plv->SetZoom(zoom);
  Plv->Data[14] = static_cast<uint8_t>(flags & 0xFF);
  Plv->Data[15] = static_cast<uint8_t>((flags >> 8) & 0xFF);
}

int32_t TWindow::PaneWord(size_t offset) const {
  if (!Pane) return 0;
  switch (offset) {
    case 0:
      return Pane->X;
    case 2:
      return Pane->Y;
    case 4:
      return Pane->FirstVisibleRow;
    case 6:
      return Pane->FirstVisibleCol;
    case 8:
      return Pane->ActivePane;
    default:
      return 0;
  }
}

void TWindow::SetPaneWord(size_t offset, int32_t value) {
  if (!Pane) Pane.reset(TPaneRecord::Create());
  const int32_t v = value & 0xFFFF;
  switch (offset) {
    case 0:
      Pane->X = v;
      break;
    case 2:
      Pane->Y = v;
      break;
    case 4:
      Pane->FirstVisibleRow = v;
      break;
    case 6:
      Pane->FirstVisibleCol = v;
      break;
    case 8:
      Pane->ActivePane = v;
      break;
    default:
      break;
  }
}

void TWindow::EnsurePane(bool present) {
  if (!present)
    Pane.reset();
  else if (!Pane)
    Pane.reset(TPaneRecord::Create());
}

void TWindow::UpdateActivePane() {
  if (Pane) Pane->ActivePane = Pane->BottomRightPane();
}

void TWindow::AddSelection(const std::vector<uint8_t>& data) {
  TContinueRecord* none = nullptr;
  TBiff8SelectionRecord record(SelectionId, data, none);
  Selection.LoadFromRecord(record);
}

static const uint8_t NewSetup[34] = {0, 0, 100, 0, 1, 0,    1,    0, 1, 0, 0x04, 0x01, 0, 0,    0,    0, 0,
                                     0, 0, 0,   0, 0, 0xE0, 0x3F, 0, 0, 0, 0,    0,    0, 0xE0, 0x3F, 1, 0};

TSetupRecord::TSetupRecord() : Data(NewSetup, NewSetup + 34) {}

TSetupRecord::TSetupRecord(const std::vector<uint8_t>& data) : Data(NewSetup, NewSetup + 34) {
  std::copy_n(data.begin(), std::min<size_t>(data.size(), 34), Data.begin());
}

void TSetupRecord::SetWord(size_t off, uint16_t v) {
  Data[off] = static_cast<uint8_t>(v & 0xFF);
  Data[off + 1] = static_cast<uint8_t>(v >> 8);
}

double TSetupRecord::Double(size_t off) const {
  double v;
  std::memcpy(&v, Data.data() + off, 8);
  return v;
}

std::u16string TPageSetup::ReadHeaderFooterText(const std::vector<uint8_t>& d) {
  if (d.size() < 3) return {};
  size_t count = static_cast<size_t>(WordOr0(d, 0));
  bool wide = (d[2] & 1) != 0;
  std::u16string s;
  for (size_t k = 0, p = 3; k < count; ++k) {
    if (p + (wide ? 2 : 1) > d.size()) break;
    s.push_back(wide ? static_cast<char16_t>(d[p] | (d[p + 1] << 8)) : static_cast<char16_t>(d[p]));
    p += wide ? 2 : 1;
  }
  return s;
}

bool TPageSetup::LoadRecord(int32_t id, const std::vector<uint8_t>& data) {
  switch (id) {
    case TSetupRecord::SetupId:
      Setup = TSetupRecord(data);
      return true;
    case HeaderId:
      Header = ReadHeaderFooterText(data);
      return true;
    case FooterId:
      Footer = ReadHeaderFooterText(data);
      return true;
    case HCenterId:
      HCenter = WordOr0(data, 0) == 1;
      return true;
    case VCenterId:
      VCenter = WordOr0(data, 0) == 1;
      return true;
    case LeftMarginId:
      LeftMargin = DoubleOr0(data);
      return true;
    case RightMarginId:
      RightMargin = DoubleOr0(data);
      return true;
    case TopMarginId:
      TopMargin = DoubleOr0(data);
      return true;
    case BottomMarginId:
      BottomMargin = DoubleOr0(data);
      return true;
    case PrintSizeId:
      PrintSize = WordOr0(data, 0);
      return true;
    case PlsId:
      Pls = data;
      return true;
    default:
      return false;
  }
}

bool TPageSetup::GetPrintLandscape(bool chartSheet) const {
  if (!Setup.HasPrinterSettings()) return chartSheet;
  return (Setup.Options() & TSetupRecord::Portrait) == 0;
}

TPrintMargins TPageSetup::GetPrintMargins() const {
  const double side = 19 / 25.4, topBottom = 25 / 25.4;
  return TPrintMargins{LeftMargin < 0 ? side : LeftMargin,
                       TopMargin < 0 ? topBottom : TopMargin,
                       RightMargin < 0 ? side : RightMargin,
                       BottomMargin < 0 ? topBottom : BottomMargin,
                       Setup.HeaderMargin(),
                       Setup.FooterMargin()};
}

void TMergedCellList::LoadRecord(const std::vector<uint8_t>& data) {
  size_t count = static_cast<size_t>(WordOr0(data, 0));
  if (data.size() < 2 || 2 + count * 8 > data.size()) RaiseXlsAdapterError(4);
  for (size_t k = 0; k < count; ++k) {
    size_t p = 2 + k * 8;
    int32_t r1 = WordOr0(data, p), r2 = WordOr0(data, p + 2), c1 = WordOr0(data, p + 4),
            c2 = WordOr0(data, p + 6);
    if (r1 > r2 || c1 > c2) continue;  // an inverted range merges nothing
    ranges_.push_back(TXlsCellRange::Create(r1, c1, r2, c2));
  }
}

TXlsCellRange TMergedCellList::CellMergedBounds(int32_t row, int32_t col) const {
  for (const TXlsCellRange& r : ranges_) {
    if (r.HasCell(row, col)) return r;
  }
  return TXlsCellRange::Create(row, col, row, col);
}

std::vector<TXlsCellRange> TMergedCellList::GetMergedRanges(int32_t top, int32_t left, int32_t bottom,
                                                            int32_t right) const {
  std::vector<TXlsCellRange> out;
  for (const TXlsCellRange& r : ranges_) {
    if (r.Top <= bottom && r.Bottom >= top && r.Left <= right && r.Right >= left) out.push_back(r);
  }
  return out;
}

void TMergedCellList::DeletePositions(std::vector<int32_t> positions) {
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  for (auto it = positions.rbegin(); it != positions.rend(); ++it)
    if (*it >= 0 && *it < Count()) ranges_.erase(ranges_.begin() + *it);
}

}  // namespace workbook
