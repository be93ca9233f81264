// The sheet's views, print and protection settings, its sort, filter and custom-view records and the
// autofilter's column blocks.
#include <algorithm>
#include <cstring>

#include "platform/rtl/byte_reader.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/name_records.h"
#include "workbook/formulas/named_range.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/model/full_color_field.h"
#include "workbook/model/kept_record_queries.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {

namespace {

// Ids that go to PivotViews whatever record came before them. LoadViewRecord asks this after
// IsQueryOrPivotRecord, so the ids whose place depends on the preceding record are settled by
// then.
bool IsPivotRecord(int32_t id) {
  switch (id) {
    case Biff8Id::SxView:
    case Biff8Id::Sxvd:
    case Biff8Id::Sxvi:
    case Biff8Id::Sxivd:
    case Biff8Id::Sxli:
    case Biff8Id::Sxpi:
    case Biff8Id::Sxdi:
    case Biff8Id::SxRule:
    case Biff8Id::SxEx:
    case Biff8Id::SxFilt:
    case Biff8Id::SxSelect:
    case Biff8Id::SxPair:
    case Biff8Id::SxFmla:
    case Biff8Id::SxFormat:
    case Biff8Id::SxVdEx:
    case Biff8Id::SxFormula:
    case Biff8Id::SxDbEx:
    case Biff8Id::QsiSxTag:
    case Biff8Id::SxViewEx:
    case Biff8Id::SxViewEx9:
      return true;
    default:
      return false;
  }
}

// The records that belong to a query table when they follow one, and to the pivot tables otherwise: the
// query-table records but QSI (which opens a table) and SORTDATA, and the pivot-cache record 0x0881.
bool IsQueryOrPivotRecord(int32_t id) {
  return id == Biff8Id::SxUnnamed0881 ||
         (TQueryTableList::IsQueryTableId(id) && id != Biff8Id::Qsi && id != Biff8Id::SortData);
}

// Turns a window index into a reference. A negative index or one past the end throws ERangeError;
// the entry itself must not be null, since it is dereferenced without a test.
TWindow& WindowOf(const std::vector<std::unique_ptr<TWindow>>& w, int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= w.size()) throw ERangeError("Range check error");
  return *w[static_cast<size_t>(i)];
}

constexpr uint16_t kFrozen = 0x0008, kFrozenNoSplit = 0x0100, kPageBreakPreview = 0x0800;

}  // namespace

// Offers a record to the parts of the sheet in a fixed order and returns whether one took it. An
// open custom view comes first, then protection, the ids handled in the switch, sort and filter,
// drawing and header pictures, and the query and pivot records last. Where a record is made here,
// data and chain are moved into it, so a caller must not use them after a result of true.
bool TSheet::LoadViewRecord(int32_t id, std::vector<uint8_t>& data, TContinueChain& chain) {
  if (id == TCustomView::UserSViewBeginId) {
    // A record too short for its GUID opens no view; it is kept as it is.
    if (data.size() < 16) return false;
    // The pointer refers to a view that CustomViews holds. It stays set until the end record, so
    // the records in between are offered to that view first.
    currentView_ = &CustomViews.AddView(std::move(data));
    return true;
  }
  if (id == TCustomView::UserSViewEndId) {
    currentView_ = nullptr;
    return true;
  }
  // A record the view declines goes on to the sheet's own parts, as if no view were open.
  if (currentView_ && currentView_->LoadRecord(id, data, chain)) return true;
  if (Protection.LoadRecord(id, data)) return true;
  switch (id) {
    case Biff8Id::HeaderFooter: {
      THeaderAndFooter ext;
      TGuid guid;
      if (TPageSetup::ReadHeaderFooterExt(data, ext, guid)) {
        // A GUID of no custom view: the record is dropped.
        if (TPageSetup* setup = GetPageSetupForView(guid)) setup->ApplyHeaderFooterExt(ext);
      }
      // True also when the extension could not be read, so the caller does not get the record back
      // as an unknown one.
      return true;
    }
    case TAutoFilter::AutoFilter12Id: {
      // A table's filter goes with the table features; any other joins the autofilter its GUID names
      // (all zero: the sheet's own), and is dropped when no custom view has that GUID.
      if (!AutoFilter12IsOutsideTable(data)) {
        Feature11Records.push_back(MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain)));
      } else if (TAutoFilter* filter = GetAutoFilterForView(AutoFilter12ViewGuid(data))) {
        // The GUID is taken from data in the condition above, before data is moved into the
        // record.
        filter->FilterRecords.push_back(MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain)));
      }
      return true;
    }
    case Biff8Id::FeatHdr11:
    case Biff8Id::Feat11:
    case Biff8Id::List12:
    case Biff8Id::Feat12:
      Feature11Records.push_back(MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain)));
      return true;
    case TSortAndFilter::SortDataId:
      // Kind 1 goes with the table features and kind 3 with the query tables. Other kinds leave
      // the switch with data not yet moved, so that SortAndFilter can still take the record below.
      if (TSortAndFilter::SortDataKind(data) == 1) {
        Feature11Records.push_back(MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain)));
        return true;
      }
      if (TSortAndFilter::SortDataKind(data) == 3) {
        QueryTables.Records.push_back(MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain)));
        return true;
      }
      break;
    case TQueryTableList::QsiId:
      QueryTables.Records.push_back(MakeRecord<TQSIRecord>(std::move(data), std::move(chain)));
      // Opens a run: a later query-table record joins the query tables as long as the record
      // before it was a query-table record too.
      queryTableOpen_ = true;
      return true;
    default:
      break;
  }
  if (SortAndFilter.LoadRecord(id, data, chain)) return true;
  if (Drawing.LoadRecord(id, data, chain)) return true;
  if (HeaderImages.LoadRecord(id, data, chain)) return true;
  if (IsQueryOrPivotRecord(id)) {
    // A query record right behind another query record joins the open query table; otherwise it
    // closes the run and is one of the pivot records.
    if (queryTableOpen_ && TQueryTableList::IsQueryTableId(id) &&
        TQueryTableList::IsQueryTableId(LastRecordId)) {
      QueryTables.Records.push_back(MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain)));
      return true;
    }
    // From here on even a query-table record right behind another one goes to PivotViews, until
    // the next QSI opens a run.
    queryTableOpen_ = false;
    PivotViews.Records.push_back(MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain)));
    return true;
  }
  if (IsPivotRecord(id)) {
    queryTableOpen_ = false;
    PivotViews.Records.push_back(MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain)));
    return true;
  }
  return false;
}

// Finds the page setup a GUID stands for: a default-constructed GUID names the sheet itself, any
// other is looked up among the custom views. The result points into the sheet or the view, is not
// owned by the caller, and is null when no view has the GUID.
TPageSetup* TSheet::GetPageSetupForView(const TGuid& guid) {
  if (guid == TGuid()) return &PageSetup;
  TCustomView* view = nullptr;
  return CustomViews.TryGetView(guid, view) ? &view->PageSetup : nullptr;
}

// Same lookup as GetPageSetupForView. The result can be null for the sheet's own filter as well,
// when SortAndFilter holds none, so callers have to test it.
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

// Returns 2 for page break preview, 1 for page layout and 0 for the normal view. The page break
// bit is tested first and wins when the page layout flag is set as well, which is why SetSheetView
// clears that bit for kinds 0 and 1.
int32_t TSheet::GetSheetViewKind(int32_t window) const {
  const TWindow& w = WindowOf(Windows, window);
  if (w.Options() & kPageBreakPreview) return 2;
  if (w.Plv && w.Plv->GetPageLayoutView()) return 1;
  return 0;
}

// Fields whose record is absent keep the defaults of TSheetView: without Plv the whitespace, ruler
// and layout zoom are not filled in, without Window2 the other two zooms are not.
TSheetView TSheet::GetSheetView(int32_t window) const {
  const TWindow& w = WindowOf(Windows, window);
  TSheetView v;
  v.ViewKind = GetSheetViewKind(window);
  if (w.Plv) {
    v.ShowWhitespace = w.Plv->GetShowWhitespace();
    v.ShowRuler = w.Plv->GetShowRuler();
    v.PageLayoutZoom = w.Plv->GetZoom();
  }
  if (w.Window2) {
    v.NormalZoom = w.Window2->NormalZoom;
    v.PageBreakZoom = w.Window2->PageBreakPreviewZoom;
  }
  return v;
}

// Stores all three zooms in their records, then makes the one that belongs to v.ViewKind the
// window's current zoom. A kind outside 0..2 still stores the zooms and flags, but leaves the page
// break bit alone and sets a current zoom (100) only if the window had none.
void TSheet::SetSheetView(const TSheetView& v, int32_t window) {
  TWindow& w = WindowOf(Windows, window);
  if (!w.Plv) w.Plv = TPlvRecord::CreateWith(0, false, true, false);
  w.Plv->SetZoom(v.PageLayoutZoom);
  // Cleared for every kind but 1, so that GetSheetViewKind does not go on reporting page layout
  // after a change to the normal view.
  w.Plv->SetPageLayoutView(v.ViewKind == 1);
  w.Plv->SetShowRuler(v.ShowRuler);
  w.Plv->SetShowWhitespace(v.ShowWhitespace);
  if (!w.Window2) w.EnsureWindow2(static_cast<int32_t>(SheetType()));
  w.Window2->SetNormalZoom(v.NormalZoom);
  w.Window2->SetPageBreakPreviewZoom(v.PageBreakZoom);
  if (!w.HasScl()) w.SetZoom(100);
  switch (v.ViewKind) {
    case 0:
      w.SetOptions(static_cast<uint16_t>(w.Options() & ~kPageBreakPreview));
      // A zoom of 0 stands for no choice: the window then shows 100, while the 0 itself was passed
      // to Window2 above. Page layout also falls back to 100, page break preview to 60.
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

// Sets the current zoom and repeats it in the zoom kept for the view on show, so the two agree.
// The zooms kept for the other kinds are not touched.
void TSheet::SetSheetZoom(int32_t window, int32_t percent) {
  TWindow& w = WindowOf(Windows, window);
  w.SetZoom(percent);
  switch (GetSheetViewKind(window)) {
    case 0:
      if (w.Window2) w.Window2->SetNormalZoom(percent);
      break;
    case 1:
      // Kind 1 is reported only when Plv exists, so the pointer needs no test here.
      w.Plv->SetZoom(percent);
      break;
    default:
      if (w.Window2) w.Window2->SetPageBreakPreviewZoom(percent);
      break;
  }
}

namespace {

// The active pane of a PANE by its splits: 0 both, 2 rows only, 1 columns only, 3 neither.
void SetActivePaneBySplits(TPaneRecord& pane) { pane.ActivePane = pane.BottomRightPane(); }

}  // namespace

// Freezes the given number of rows and columns, or drops the pane when neither is above zero. The
// old state is read first, then the options and the pane change, and the selection moves last,
// because its target pane depends on the new state. For rows 2 and cols 0 the pane gets Y 2 and X
// 0, and the lower left pane, 2, becomes the active one.
void TSheet::FreezePanes(int32_t rows, int32_t cols, int32_t window) {
  TWindow& w = WindowOf(Windows, window);
  const bool frozen = rows > 0 || cols > 0;
  const bool hadPane = w.Pane != nullptr;
  const bool wasFrozen = hadPane && (w.Options() & kFrozen) != 0;
  // Must be read before the options and the pane change, since GetFrozenPaneKind works from both;
  // it is 3 when nothing was frozen.
  const int32_t oldKind = GetFrozenPaneKind(window);
  const uint16_t bits = kFrozen | kFrozenNoSplit;
  w.SetOptions(static_cast<uint16_t>(frozen ? (w.Options() | bits) : (w.Options() & ~bits)));
  EnsurePane(frozen, window);
  if (w.Pane) {
    TPaneRecord& p = *w.Pane;
    p.X = std::max(cols, 0);
    p.Y = std::max(rows, 0);
    // The lower panes cannot start above the frozen rows: with rows 3 a first visible row of 1
    // becomes 3, while one of 10 stays. Columns follow the same rule.
    p.FirstVisibleRow = std::max(p.FirstVisibleRow, std::max(rows, 1));
    p.FirstVisibleCol = std::max(p.FirstVisibleCol, std::max(cols, 1));
    // Needs the frozen bit, X and Y already set: without the bit the answer would be 3 whatever
    // the splits.
    p.ActivePane = GetFrozenPaneKind(window);
  }
  // The selection goes with the cursor: into the pane that holds it while frozen (rows only freeze
  // into the lower left pane, columns only into the upper right one), and back when the panes go.
  if (frozen && !hadPane) {
    // With rows only, the selection goes from pane 3 to 0 here and from 0 to 2 in the next step.
    w.Selection.MovePaneSelection(true);
    w.Selection.MovePane(0, GetFrozenPaneKind(window));
  }
  // A changed freeze can change the pane that holds the cursor: going from rows only to rows and
  // columns moves the selection from 2 to 0.
  if (frozen && wasFrozen) w.Selection.MovePane(oldKind, GetFrozenPaneKind(window));
  if (!frozen && hadPane) {
    // The way back runs through pane 0 too: with rows only frozen, 2 to 0 and then 0 to 3. A
    // window that was split but not frozen needs just the second step.
    if (wasFrozen) w.Selection.MovePane(oldKind, 0);
    w.Selection.MovePaneSelection(false);
  }
}

// Replaces a freeze by a plain split at x and y, and drops the pane when neither is above zero.
// The frozen bits have to go, because GetSplitWindow reports nothing while the window is frozen.
void TSheet::SplitWindow(int32_t x, int32_t y, int32_t window) {
  TWindow& w = WindowOf(Windows, window);
  w.SetOptions(static_cast<uint16_t>(w.Options() & ~(kFrozen | kFrozenNoSplit)));
  EnsurePane(x > 0 || y > 0, window);
  if (!w.Pane) return;
  TPaneRecord& p = *w.Pane;
  p.X = x;
  p.Y = y;
  if (p.FirstVisibleRow <= 0) p.FirstVisibleRow = 1;
  if (p.FirstVisibleCol <= 0) p.FirstVisibleCol = 1;
  // Has to follow the storing of X and Y, from which the active pane is worked out.
  SetActivePaneBySplits(p);
}

// Y holds the frozen rows and X the frozen columns, so they are swapped into row, column order
// here. A window that is only split gives the default position.
TSheetCellPos TSheet::GetFrozenPanes(int32_t window) const {
  const TWindow& w = WindowOf(Windows, window);
  if (!w.Pane || (w.Options() & kFrozen) == 0) return {};
  return {w.Pane->Y, w.Pane->X};
}

// Reads the same two fields as GetFrozenPanes, but only while the frozen bit is clear, and with X
// first.
TSheetPoint TSheet::GetSplitWindow(int32_t window) const {
  const TWindow& w = WindowOf(Windows, window);
  if (!w.Pane || (w.Options() & kFrozen) != 0) return {};
  return {w.Pane->X, w.Pane->Y};
}

int32_t TSheet::GetFrozenPaneKind(int32_t window) const {
  const TWindow& w = WindowOf(Windows, window);
  if (!w.Pane || (w.Options() & kFrozen) == 0) return 3;
  return w.Pane->BottomRightPane();
}

// The four panes share two rows and two columns. Window2 holds the row of the upper panes (1, 3)
// and the column of the left ones (2, 3); Pane holds the row of the lower panes (0, 2) and the
// column of the right ones (0, 1). Scrolling pane 1 therefore sets the row pane 3 also uses and
// the column pane 0 also uses.
void TSheet::SetScrollPosition(int32_t pane, int32_t row, int32_t col, int32_t window) {
  TWindow& w = WindowOf(Windows, window);
  if (w.Window2) {
    // The record holds 16 bits: a later row or column stops at the last it can hold, never wraps.
    if (pane == 1 || pane == 3)
      w.Window2->FirstVisibleRow = static_cast<uint16_t>(std::clamp(row, 0, 0xFFFF));
    if (pane == 2 || pane == 3)
      w.Window2->FirstVisibleCol = static_cast<uint16_t>(std::clamp(col, 0, 0xFFFF));
  }
  if (w.Pane) {
    if (pane == 0 || pane == 2) w.Pane->FirstVisibleRow = row;
    if (pane == 0 || pane == 1) w.Pane->FirstVisibleCol = col;
  }
}

// Uses the same sharing as SetScrollPosition. A coordinate whose record is absent keeps its
// default, as both do for pane 0 of a window without a Pane.
TSheetCellPos TSheet::GetScrollPosition(int32_t pane, int32_t window) const {
  const TWindow& w = WindowOf(Windows, window);
  TSheetCellPos p;
  if (w.Window2) {
    if (pane == 1 || pane == 3) p.Row = w.Window2->FirstVisibleRow;
    if (pane == 2 || pane == 3) p.Col = w.Window2->FirstVisibleCol;
  }
  if (w.Pane) {
    if (pane == 0 || pane == 2) p.Row = w.Pane->FirstVisibleRow;
    if (pane == 0 || pane == 1) p.Col = w.Pane->FirstVisibleCol;
  }
  return p;
}

// A pane that is already there is kept along with its scroll position; a new one still needs its X
// and Y from the caller.
void TSheet::EnsurePane(bool present, int32_t window) {
  TWindow& w = WindowOf(Windows, window);
  if (!present)
    w.Pane.reset();
  else if (!w.Pane)
    w.Pane = TPaneRecord::Create();
}

// Byte 16 holds the palette index, so 17 bytes are the least that name a colour; the full colour
// needs the 40 bytes that SetTabColor lays out.
TExcelColor TSheet::GetTabColor() const {
  if (SheetExt.size() < 17) return TExcelColor::Automatic();
  const int32_t index = SheetExt[16] & 0x7F;
  // The extended colour stands when its index repeats the first one.
  if (SheetExt.size() >= 40 && (SheetExt[20] & 0x7F) == index)
    return TExcelColor::FromFullColorBytes(SheetExt, 24, 32, 28, 28, false, -1);
  return TExcelColor::FromBiffIndex(index);
}

// Builds the whole record body anew: the index at 16 and again at 20, the full colour's kind at
// 24, its value at 28 and its tint at 32. GetTabColor reads these same offsets, so the two must
// change together. The automatic colour empties the body instead, and an empty body is not
// written.
void TSheet::SetTabColor(const TExcelColor& color) {
  if (color.IsAutomatic()) {
    SheetExt.clear();
    return;
  }
  std::vector<uint8_t> d(40, 0);
  auto put32 = [&d](size_t at, uint32_t v) { rtl::StoreLE<uint32_t>(d.data() + at, v); };
  d[0] = 0x62;  // the record type again
  d[1] = 0x08;
  put32(12, 40);
  uint32_t index = 127;
  if (color.ColorType() == TColorType::Indexed) {
    // Index 1 becomes 8 and 56 becomes 63; a colour that lands outside 8..63, or is not indexed,
    // keeps 127.
    const int32_t biff = color.Index() + 7;
    if (biff >= 8 && biff < 64) index = static_cast<uint32_t>(biff);
  }
  const TFullColorField field = FullColorField(color, index, 0);
  put32(16, index);
  // GetTabColor masks the added bit away: index 10 is stored as 0x8A and still compares equal to
  // 10.
  put32(20, index | 0x80);  // conditional formats calculated
  put32(24, field.Kind);
  put32(28, field.Value);
  rtl::StoreLE<double>(d.data() + 32, color.Tint);
  SheetExt = std::move(d);
}

namespace {

// The text of the built-in name FilterDatabase.
const std::u16string kFilterDatabase(1, char16_t(13));

}  // namespace

// The filter's range is not a field of the sheet: it is read back from the formula of the
// FilterDatabase name that SetAutoFilter defines. The result is null without a filter, globals or
// that name, and when the formula is not a single area or cell reference.
TXlsCellRange TSheet::GetAutoFilterRange(int32_t sheetIndex) const {
  if (!HasAutoFilter() || Globals == nullptr) return TXlsCellRange::CreateNull();
  const TNameRecordList& names = Globals->Names;
  const int32_t index = names.FindName(sheetIndex, kFilterDatabase);
  if (index < 0) return TXlsCellRange::CreateNull();
  const TParsedTokenList& tokens = names.GetItem(index)->Tokens();
  if (tokens.Count() != 1) return TXlsCellRange::CreateNull();
  const TBaseParsedToken* t = tokens.GetToken(0);
  const int32_t base = t->GetBaseId();
  // A token of another kind leaves these at -1, which the test below turns into a null range.
  int32_t r1 = -1, c1 = -1, r2 = -1, c2 = -1;
  if (base == ptg::Area3d || base == ptg::Area) {
    const auto* a = static_cast<const TAreaToken*>(t);
    r1 = a->GetRow1(0);
    c1 = a->GetCol1(0);
    r2 = a->GetRow2(0);
    c2 = a->GetCol2(0);
  } else if (base == ptg::Ref3d || base == ptg::Ref) {
    const auto* r = static_cast<const TRefToken*>(t);
    r1 = r2 = r->GetRow(0);
    c1 = c2 = r->GetCol(0);
  }
  if (r1 < 0 || c1 < 0 || r2 < 0 || c2 < 0) return TXlsCellRange::CreateNull();
  return TXlsCellRange::Create(r1, c1, r2, c2);
}

bool TSheet::IsInAutoFilter(int32_t sheetIndex, int32_t row, int32_t col) const {
  const TXlsCellRange r = GetAutoFilterRange(sheetIndex);
  return !r.IsNull() && row >= r.Top && row <= r.Bottom && col >= r.Left && col <= r.Right;
}

// Puts a filter over the range, with row1 as its header row. The steps are the header's column
// blocks, the filter's own state, the drop-downs and then the name, from which later calls learn
// the range.
void TSheet::SetAutoFilter(IFormulaWorkbook& workbook, int32_t sheetIndex, int32_t row1, int32_t col1,
                           int32_t row2, int32_t col2) {
  // A merged header cell makes one block and so gets one button. The list is empty when a single
  // merge that starts left of the range covers all its columns.
  const auto blocks = GetColumnBlocksInRow(row1, std::min(col1, col2), std::max(col1, col2));
  if (blocks.empty()) {
    RemoveAutoFilter();
    return;
  }
  // The children an xlsx file gave the filter describe its columns and sort: a filter over another
  // range has none of them.
  const TXlsCellRange before = GetAutoFilterRange(sheetIndex);
  // The old range was read while the name still held it. RefreshAutoFilter passes the same range
  // again, so a rebuild keeps this storage.
  if (before != TXlsCellRange::Create(std::min(row1, row2), std::min(col1, col2), std::max(row1, row2),
                                      std::max(col1, col2)))
    SortAndFilter.AutoFilter->FutureStorage.reset();
  SortAndFilter.AutoFilter->InfoCount = std::abs(col2 - col1 + 1);
  // One drop-down per block of the header row; a set made before goes first.
  bool made = false;
  if (Globals) {
    try {
      if (!Globals->DrawingGroups) Globals->DrawingGroups = std::make_shared<TWorkbookDrawingGroups>();
      Drawing.AddAutoFilterButtons(Globals->DrawingGroups->Sheets, row1, blocks);
      // Reached only when the call above did not throw; otherwise the fallback below runs.
      made = true;
    } catch (const std::exception& e) {
      // A drawing that cannot take the buttons keeps their places; the filter stands.
      const std::string what = e.what();
      ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
          u"The autofilter buttons cannot be drawn: " + std::u16string(what.begin(), what.end()),
          u"AUTOFILTER"));
    }
  }
  // Removing the old objects first keeps a repeated call from adding a second set for the same
  // columns.
  if (!made) {
    Drawing.RemoveAutoFilterObjects();
    Drawing.AddAutoFilterObjects(row1, blocks);
  }
  // The range as the sheet-local, hidden built-in name FilterDatabase.
  TXlsNamedRange range = TXlsNamedRange::Create(
      kFilterDatabase, sheetIndex, std::min(row1, row2), std::min(col1, col2), std::max(row1, row2),
      std::max(col1, col2), static_cast<int32_t>(name_flags::Hidden));
  range.NameSheetIndex = sheetIndex + 1;
  Globals->Names.SetNamedRange(range, workbook);
}

// Brings the filter up to date after a change to a block of cells. A filter whose name no longer
// gives a range is removed; otherwise it is rebuilt only when asked and when the block touches the
// header row. A filter with header row 5 over columns 2..4 is rebuilt for rows 1..5 and columns
// 4..9, but not for rows 6..9.
void TSheet::RefreshAutoFilter(IFormulaWorkbook& workbook, int32_t sheetIndex, int32_t firstRow,
                               int32_t lastRow, int32_t firstCol, int32_t lastCol, bool rebuild) {
  if (!HasAutoFilter()) return;
  const TXlsCellRange r = GetAutoFilterRange(sheetIndex);
  if (r.IsNull()) {
    RemoveAutoFilter();
    return;
  }
  if (rebuild && r.Top >= firstRow && r.Top <= lastRow && r.Right >= firstCol && r.Left <= lastCol)
    SetAutoFilter(workbook, sheetIndex, r.Top, r.Left, r.Bottom, r.Right);
}

// Empties the filter but keeps the AutoFilter object, so pointers to it stay valid. The
// FilterDatabase name is not touched; GetAutoFilterRange asks HasAutoFilter before it looks the
// name up.
void TSheet::RemoveAutoFilter() {
  SortAndFilter.AutoFilter->Clear();
  SortAndFilter.FilterMode = false;
  SortAndFilter.DropDownObjIds.reset();
  Drawing.RemoveAutoFilterButtons();
}

std::vector<std::pair<int32_t, int32_t>> TSheet::GetColumnBlocksInRow(int32_t row, int32_t firstCol,
                                                                      int32_t lastCol) const {
  std::vector<std::pair<int32_t, int32_t>> blocks;
  int32_t c = firstCol;
  while (c <= lastCol) {
    const TXlsCellRange bounds = CellMergedBounds(row, c);
    if (bounds.Left == c) blocks.emplace_back(bounds.Left, bounds.Right);
    // Taking the larger of the two makes the walk advance even if the bounds end before c.
    c = std::max(bounds.Right, c) + 1;
  }
  return blocks;
}

}  // namespace workbook
