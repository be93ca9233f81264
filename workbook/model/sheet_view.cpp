// The sheet's views, print and protection settings, its sort, filter and custom-view records and the
// autofilter's column blocks.
#include <algorithm>

#include "workbook/foundations/platform_errors.h"
#include "workbook/model/sheet.h"

namespace workbook {

namespace {

enum : int32_t {
  kHeaderFooter = 0x089C,
  kFeatHdr11 = 0x0871,
  kFeat11 = 0x0872,
  kList12 = 0x0877,
  kFeat12 = 0x0878,
  kSheetExtTab = 0x0862,
};

bool IsPivotRecord(int32_t id) {
  switch (id) {
    case 0x00B0:  // SXVIEW
    case 0x00B1:  // SXVD
    case 0x00B2:  // SXVI
    case 0x00B4:  // SXIVD
    case 0x00B5:  // SXLI
    case 0x00B6:  // SXPI
    case 0x00C5:  // SXDI
    case 0x00F0:  // SXRULE
    case 0x00F1:  // SXEX
    case 0x00F2:  // SXFILT
    case 0x00F7:  // SXSELECT
    case 0x00F8:  // SXPAIR
    case 0x00F9:  // SXFMLA
    case 0x00FB:  // SXFORMAT
    case 0x0100:  // SXVDEX
    case 0x0103:  // SXFORMULA
    case 0x0122:  // SXDBEX
    case 0x0802:  // QSISXTAG
    case 0x080C:  // SXVIEWEX9
    case 0x0810:  // SXADDL
      return true;
    default:
      return false;
  }
}

TWindow& WindowOf(const std::vector<std::unique_ptr<TWindow>>& w, int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= w.size()) throw ERangeError("Range check error");
  return *w[static_cast<size_t>(i)];
}

constexpr uint16_t kFrozen = 0x0008, kFrozenNoSplit = 0x0100, kPageBreakPreview = 0x0800;

TGuid GuidAt(const std::vector<uint8_t>& d, size_t off) {
  TGuid g;
  if (d.size() < off + 16) return g;
  g.Data1 = static_cast<uint32_t>(d[off] | (d[off + 1] << 8) | (d[off + 2] << 16)) |
            (static_cast<uint32_t>(d[off + 3]) << 24);
  g.Data2 = static_cast<uint16_t>(d[off + 4] | (d[off + 5] << 8));
  g.Data3 = static_cast<uint16_t>(d[off + 6] | (d[off + 7] << 8));
  std::copy(d.begin() + static_cast<std::ptrdiff_t>(off + 8),
            d.begin() + static_cast<std::ptrdiff_t>(off + 16), g.Data4.begin());
  return g;
}

}  // namespace

bool TSheet::LoadViewRecord(int32_t id, std::vector<uint8_t>& data, TContinueRecord*& chain) {
  if (id == TCustomView::UserSViewBeginId) {
    currentView_ = &CustomViews.AddView(std::move(data));
    return true;
  }
  if (id == TCustomView::UserSViewEndId) {
    currentView_ = nullptr;
    return true;
  }
  if (currentView_ && currentView_->LoadRecord(id, data, chain)) return true;
  if (Protection.LoadRecord(id, data)) return true;
  switch (id) {
    case kHeaderFooter: {
      THeaderAndFooter ext;
      TGuid guid;
      if (TPageSetup::ReadHeaderFooterExt(data, ext, guid)) {
        // A GUID of no custom view: the record is dropped.
        if (TPageSetup* setup = GetPageSetupForView(guid)) setup->ApplyHeaderFooterExt(ext);
      }
      return true;
    }
    case TAutoFilter::AutoFilter12Id: {
      const TGuid guid = GuidAt(data, 44);
      if (guid == TGuid()) {
        Feature11Records.emplace_back(new TxBaseRecord(id, std::move(data), chain));
      } else if (TAutoFilter* filter = GetAutoFilterForView(guid)) {
        filter->FilterRecords.emplace_back(new TxBaseRecord(id, std::move(data), chain));
      }
      return true;
    }
    case kFeatHdr11:
    case kFeat11:
    case kList12:
    case kFeat12:
      Feature11Records.emplace_back(new TxBaseRecord(id, std::move(data), chain));
      return true;
    case TSortAndFilter::SortDataId:
      if (TSortAndFilter::SortDataKind(data) == 1) {
        Feature11Records.emplace_back(new TxBaseRecord(id, std::move(data), chain));
        return true;
      }
      break;
    default:
      break;
  }
  if (SortAndFilter.LoadRecord(id, data, chain)) return true;
  if (Drawing.LoadRecord(id, data, chain)) return true;
  if (HeaderImages.LoadRecord(id, data, chain)) return true;
  if (IsPivotRecord(id)) {
    PivotViews.Records.emplace_back(new TxBaseRecord(id, std::move(data), chain));
    return true;
  }
  return false;
}

TPageSetup* TSheet::GetPageSetupForView(const TGuid& guid) {
  if (guid == TGuid()) return &PageSetup;
  TCustomView* view = nullptr;
  return CustomViews.TryGetView(guid, view) ? &view->PageSetup : nullptr;
}

TAutoFilter* TSheet::GetAutoFilterForView(const TGuid& guid) {
  if (guid == TGuid()) return SortAndFilter.AutoFilter.get();
  TCustomView* view = nullptr;
  return CustomViews.TryGetView(guid, view) ? &view->AutoFilter : nullptr;
}

void TSheet::PrepareXlsxPageSetup() {
  PageSetup.HeaderAndFooter.AlignMargins = true;
  PageSetup.Setup.SetWord(0, 1);
  PageSetup.Setup.SetWord(12, 600);
  PageSetup.Setup.SetWord(14, 600);
}

int32_t TSheet::GetSheetViewKind(int32_t window) const {
  const TWindow& w = WindowOf(Windows, window);
  if (w.Options() & kPageBreakPreview) return 2;
  if (w.HasPlv() && (w.PlvFlags() & 1)) return 1;
  return 0;
}

TSheetView TSheet::GetSheetView(int32_t window) const {
  const TWindow& w = WindowOf(Windows, window);
  TSheetView v;
  v.ViewKind = GetSheetViewKind(window);
  if (w.HasPlv()) {
    v.ShowWhitespace = (w.PlvFlags() & 4) == 0;
    v.ShowRuler = (w.PlvFlags() & 2) != 0;
    v.PageLayoutZoom = w.PlvZoom();
  }
  v.NormalZoom = w.NormalZoom();
  v.PageBreakZoom = w.PageBreakZoom();
  return v;
}

void TSheet::SetSheetView(const TSheetView& v, int32_t window) {
  TWindow& w = WindowOf(Windows, window);
  w.SetPlv(v.PageLayoutZoom, (v.ViewKind == 1 ? 1 : 0) | (v.ShowRuler ? 2 : 0) | (v.ShowWhitespace ? 0 : 4));
  w.SetNormalZoom(v.NormalZoom);
  w.SetPageBreakZoom(v.PageBreakZoom);
  if (!w.HasScl()) w.SetZoom(100);
  switch (v.ViewKind) {
    case 0:
      w.SetOptions(static_cast<uint16_t>(w.Options() & ~kPageBreakPreview));
      w.SetZoom(v.NormalZoom == 0 ? 100 : v.NormalZoom);
      break;
    case 1:
      w.SetOptions(static_cast<uint16_t>(w.Options() & ~kPageBreakPreview));
      w.SetZoom(v.PageLayoutZoom == 0 ? 100 : v.PageLayoutZoom);
      break;
    case 2:
      w.SetOptions(static_cast<uint16_t>(w.Options() | kPageBreakPreview));
      w.SetZoom(v.PageBreakZoom == 0 ? 60 : v.PageBreakZoom);
      break;
    default:
      break;
  }
}

void TSheet::SetSheetZoom(int32_t window, int32_t percent) {
  TWindow& w = WindowOf(Windows, window);
  w.SetZoom(percent);
  switch (GetSheetViewKind(window)) {
    case 0:
      w.SetNormalZoom(percent);
      break;
    case 1:
      w.SetPlv(percent, w.PlvFlags());
      break;
    default:
      w.SetPageBreakZoom(percent);
      break;
  }
}

void TSheet::FreezePanes(int32_t rows, int32_t cols, int32_t window) {
  TWindow& w = WindowOf(Windows, window);
  const bool frozen = rows > 0 || cols > 0;
  const uint16_t bits = kFrozen | kFrozenNoSplit;
  w.SetOptions(static_cast<uint16_t>(frozen ? (w.Options() | bits) : (w.Options() & ~bits)));
  if (frozen && !w.HasPane()) w.MoveSelections(3, 0);
  if (!frozen && w.HasPane()) w.MoveSelections(0, 3);
  w.EnsurePane(frozen);
  if (!w.HasPane()) return;
  w.SetPaneWord(0, std::max(cols, 0));
  w.SetPaneWord(2, std::max(rows, 0));
  w.SetPaneWord(4, std::max(w.PaneWord(4), std::max(rows, 1)));
  w.SetPaneWord(6, std::max(w.PaneWord(6), std::max(cols, 1)));
  w.UpdateActivePane();
}

void TSheet::SplitWindow(int32_t x, int32_t y, int32_t window) {
  TWindow& w = WindowOf(Windows, window);
  w.SetOptions(static_cast<uint16_t>(w.Options() & ~(kFrozen | kFrozenNoSplit)));
  w.EnsurePane(x > 0 || y > 0);
  if (!w.HasPane()) return;
  w.SetPaneWord(0, x);
  w.SetPaneWord(2, y);
  if (w.PaneWord(4) <= 0) w.SetPaneWord(4, 1);
  if (w.PaneWord(6) <= 0) w.SetPaneWord(6, 1);
  w.UpdateActivePane();
}

TSheetCellPos TSheet::GetFrozenPanes(int32_t window) const {
  const TWindow& w = WindowOf(Windows, window);
  if (!w.HasPane() || (w.Options() & kFrozen) == 0) return {};
  return {w.PaneWord(2), w.PaneWord(0)};
}

TSheetPoint TSheet::GetSplitWindow(int32_t window) const {
  const TWindow& w = WindowOf(Windows, window);
  if (!w.HasPane() || (w.Options() & kFrozen) != 0) return {};
  return {w.PaneWord(0), w.PaneWord(2)};
}

int32_t TSheet::GetFrozenPaneKind(int32_t window) const {
  const TWindow& w = WindowOf(Windows, window);
  if (!w.HasPane() || (w.Options() & kFrozen) == 0) return 3;
  const bool cols = w.PaneWord(0) > 0, rows = w.PaneWord(2) > 0;
  return rows && cols ? 0 : rows ? 2 : cols ? 1 : 3;
}

void TSheet::SetScrollPosition(int32_t pane, int32_t row, int32_t col, int32_t window) {
  TWindow& w = WindowOf(Windows, window);
  if (pane == 1 || pane == 3) w.SetWindow2Word(2, row);
  if (pane == 2 || pane == 3) w.SetWindow2Word(4, col);
  if (w.HasPane()) {
    if (pane == 0 || pane == 2) w.SetPaneWord(4, row);
    if (pane == 0 || pane == 1) w.SetPaneWord(6, col);
  }
}

TSheetCellPos TSheet::GetScrollPosition(int32_t pane, int32_t window) const {
  const TWindow& w = WindowOf(Windows, window);
  TSheetCellPos p;
  if (pane == 1 || pane == 3) p.Row = w.FirstVisibleRow();
  if (pane == 2 || pane == 3) p.Col = w.FirstVisibleCol();
  if (w.HasPane()) {
    if (pane == 0 || pane == 2) p.Row = w.PaneWord(4);
    if (pane == 0 || pane == 1) p.Col = w.PaneWord(6);
  }
  return p;
}

void TSheet::EnsurePane(bool present, int32_t window) { WindowOf(Windows, window).EnsurePane(present); }

TExcelColor TSheet::GetTabColor() const {
  if (SheetExt.size() < 17) return TExcelColor::Automatic();
  const int32_t index = SheetExt[16] & 0x7F;
  if (index == 0x7F) return TExcelColor::Automatic();
  return TExcelColor::FromIndex(index);
}

void TSheet::RemoveAutoFilter() {
  SortAndFilter.AutoFilter->Clear();
  SortAndFilter.FilterMode = false;
  SortAndFilter.DropDownObjIds.reset();
}

std::vector<std::pair<int32_t, int32_t>> TSheet::GetColumnBlocksInRow(int32_t row, int32_t firstCol,
                                                                      int32_t lastCol) const {
  std::vector<std::pair<int32_t, int32_t>> blocks;
  int32_t c = firstCol;
  while (c <= lastCol) {
    const TXlsCellRange bounds = CellMergedBounds(row, c);
    if (bounds.Left == c) blocks.emplace_back(bounds.Left, bounds.Right);
    c = std::max(bounds.Right, c) + 1;
  }
  return blocks;
}

}  // namespace workbook
