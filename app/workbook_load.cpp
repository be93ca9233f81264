#include "app/workbook_load.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "grid_excel/workbook_password.h"
#include "platform/rtl/unicode.h"
#include "workbook/model/facade/xls_file.h"

namespace app {

namespace {

// The rows are shown early only when the sheet has this many times the first screen's rows: a smaller
// one is read whole about as soon.
constexpr int kFirstScreenShare = 8;

// Gives the pages the heap no longer uses back to the system: the file's reading and the rows already
// in the grid leave freed room the grid's larger tables (mapped apart) cannot reuse.
void ReturnFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace

TLoadedSheet& TLoadedSheet::operator=(TLoadedSheet&& other) noexcept {
  if (&other == this) return *this;
  Grid = std::move(other.Grid);
  Sheets = std::move(other.Sheets);
  TextCells = std::move(other.TextCells);
  TextCellsAt = std::move(other.TextCellsAt);
  if (TextCellsAt && *TextCellsAt == &other.TextCells) *TextCellsAt = &TextCells;
  PlaceWhileLoading = other.PlaceWhileLoading;
  return *this;
}

void TLoadedSheet::MoveTextCellsTo(TTextCells& into) {
  into = std::move(TextCells);
  if (TextCellsAt) *TextCellsAt = &into;
}

TWorkbookLoad::TWorkbookLoad(const sheetgrid::TSheetGridData& like,
                             grid_excel::TSheetGridExcelImport& gridImport)
    : options_(gridImport.ImportOptions()),
      location_(gridImport.LocationOptions()),
      zoom_(gridImport.Zoom()) {
  auto grid = std::make_unique<sheetgrid::TSheetGridData>();
  grid->SetFixedRows(like.FixedRows());
  grid->SetFixedColumns(like.FixedColumns());
  grid->SetFixedFooterRows(like.FixedFooterRows());
  grid->SetFixedRightColumns(like.FixedRightColumns());
  grid->SetCellBorders(like.CellBorders());
  grid->SetDefaultRowHeight(like.DefaultRowHeight());
  grid->SetDefaultColumnWidth(like.DefaultColumnWidth());
  result_.Grid = std::move(grid);
}

TWorkbookLoad::~TWorkbookLoad() = default;

void TWorkbookLoad::Pump() {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastPump_ >= PumpInterval) {
    lastPump_ = now;
    if (live_ && DrawShown && LiveRowsInView()) DrawShown();
    QCoreApplication::processEvents();
  }
  if (cancel_) throw TCancelled{};
}

bool TWorkbookLoad::LiveRowsInView() {
  // The rows copied since the last look, (drawnRows_, liveRows_]: drawn again only when some are in
  // sight. Rows copied out of sight need no drawing: scrolling to them draws them.
  if (liveRows_ <= drawnRows_) return false;
  const int64_t before = std::exchange(drawnRows_, liveRows_);
  if (!VisibleRows) return true;
  const auto [firstShown, lastShown] = VisibleRows();
  return liveRows_ >= firstShown && before < lastShown;
}

void TWorkbookLoad::Report(const TLoadProgress& p) {
  // The bar only moves on; a report that would not move it is left out, the first and the last aside.
  const bool first = p.Sheet.empty() && p.Range == 0;
  const bool last = p.Range > 0 && p.Value >= p.Range;
  if (!first && !last && p.Value <= lastValue_) return;
  if (!first) lastValue_ = p.Value;
  if (OnProgress) OnProgress(p);
}

void TWorkbookLoad::CopyRows(workbook::TXlsFile& book, sheetgrid::TSheetGridData& grid, int32_t first,
                             int32_t last) {
  grid_excel::TSheetGridExcelImport gridImport(&grid);
  gridImport.ImportOptions() = options_;
  gridImport.LocationOptions() = location_;
  gridImport.SetZoom(zoom_);
  // With the grid lines the whole sheet gets at the end (AddGridLines).
  gridImport.ImportRows(book, first, last, 1);
  const size_t upTo = static_cast<size_t>(last) + 1;
  if (copied_.size() < upTo) copied_.resize(upTo, false);
  for (int32_t r = std::max(first, 1); r <= last; ++r) copied_[static_cast<size_t>(r)] = true;
}

void TWorkbookLoad::ShowRowsInView(workbook::TXlsFile& book, int32_t rows) {
  sheetgrid::TSheetGridData& grid = *shown_;
  // The grid reaches the rows read so far, so the view can go there; it grows by doubling, as each change
  // of its size draws it again.
  const int rowOffset = location_.GridStartRow() - location_.XlsStartRow();
  const int64_t wantRows = int64_t(rows) + rowOffset + 1;
  if (grid.RowCount() < wantRows) {
    const int64_t rowCount = std::max(wantRows, 2 * int64_t(grid.RowCount()));
    grid.SetRowCount(static_cast<int>(std::min<int64_t>(rowCount, sheetgrid::TSheetGridData::kMaxRows)));
  }
  if (!VisibleRows) return;
  const auto [firstShown, lastShown] = VisibleRows();
  const int32_t first = std::max({firstShown - rowOffset, location_.XlsStartRow(), 1});
  const int32_t last = std::min(lastShown - rowOffset, rows);
  int32_t r = first;
  while (r <= last) {
    if (static_cast<size_t>(r) < copied_.size() && copied_[static_cast<size_t>(r)]) {
      ++r;
      continue;
    }
    int32_t end = r;
    while (end < last &&
           !(static_cast<size_t>(end) + 1 < copied_.size() && copied_[static_cast<size_t>(end) + 1]))
      ++end;
    CopyRows(book, grid, r, end);
    r = end + 1;
  }
}

void TWorkbookLoad::RowsRead(workbook::TXlsFile& book, int32_t sheet, int32_t rows, int32_t expectedRows,
                             int32_t fileActiveSheet) {
  // A part other than a sheet's cells is being read: the window answers, and a cancel ends the load.
  if (sheet <= 0) {
    Pump();
    return;
  }
  if (target_ == 0) {
    if (wanted_.empty()) {
      target_ = fileActiveSheet;
    } else {
      target_ = book.GetSheetIndex(wanted_, false);  // -1 when no sheet has that name
    }
  }
  if (sheet == target_ && rows > 0) {
    rowsRead_ = rows;
    expectedRows_ = expectedRows;
    if (shownName_.empty()) shownName_ = book.GetSheetName(sheet);
    const bool big = expectedRows == 0 || expectedRows >= kFirstScreenShare * FirstScreenRows;
    if (!shown_ && FirstScreenRows > 0 && OnFirstScreen && rows >= FirstScreenRows && big) {
      auto grid = std::make_unique<sheetgrid::TSheetGridData>(*result_.Grid);
      CopyRows(book, *grid, location_.XlsStartRow(), location_.XlsStartRow() + FirstScreenRows - 1);
      auto offer = std::exchange(OnFirstScreen, nullptr);  // offered once
      shown_ = offer(std::move(grid));
      if (!shown_) copied_.clear();
    }
    if (shown_) {
      ShowRowsInView(book, rows);
      // The rows the file says the sheet has, while the rows read do not go past them.
      const int lastRow = expectedRows >= rows ? expectedRows - location_.XlsStartRow() : -1;
      const int row = rows - location_.XlsStartRow();
      const int range = std::max(expectedRows, rows) - location_.XlsStartRow();
      Report({shownName_, row, lastRow, false, std::max(1, row / 2), std::max(1, range)});
    }
  }
  Pump();
}

void TWorkbookLoad::Load(const std::string& path, const std::u16string& sheet) {
  wanted_ = sheet;
  Report({});
  // The grid keeps the workbook to fill its rows' cells as they are first asked for.
  const auto kept = std::make_shared<workbook::TXlsFile>();
  workbook::TXlsFile& book = *kept;
  book.OnRowsRead = [this, &book](const workbook::TXlsFile::TRowsRead& e) {
    RowsRead(book, e.Sheet, e.Rows, e.ExpectedRows, e.FileActiveSheet);
  };
  // An encrypted workbook asks its password through the program's request.
  grid_excel::OpenWorkbook(book, rtl::Utf8ToUtf16(path));
  book.OnRowsRead = nullptr;
  if (cancel_) throw TCancelled{};
  ReturnFreedMemory();
  const grid_excel::TWorkbookSheets sheets = grid_excel::SheetsOf(book);
  std::u16string shown = sheet;
  if (shown.empty() && sheets.Active >= 1 && sheets.Active <= static_cast<int32_t>(sheets.Names.size()))
    shown = sheets.Names[static_cast<size_t>(sheets.Active - 1)];

  // The rows go into the grid on screen when it shows the sheet already and the import starts it
  // afresh (cleared and sized to the sheet), else into the grid of the result.
  const bool live = shown_ && options_.ClearCells && options_.ResizeGrid;
  live_ = live;
  sheetgrid::TSheetGridData& target = live ? *shown_ : *result_.Grid;
  grid_excel::TSheetGridExcelImport gridImport(&target);
  gridImport.ImportOptions() = options_;
  gridImport.LocationOptions() = location_;
  gridImport.SetZoom(zoom_);
  // Rows filled after the load mark their cells wherever the text cells are kept by then.
  result_.TextCellsAt = std::make_shared<TTextCells*>(&result_.TextCells);
  gridImport.OnTextCell = [at = result_.TextCellsAt](int col, int row) { (*at)->Mark(col, row); };
  gridImport.OnFormulaResult = [at = result_.TextCellsAt](int col, int row, const rtl::Variant& r) {
    (*at)->SetFormulaResult(col, row, r);
  };
  int step = 0, next = 0, reports = 0;
  liveRows_ = drawnRows_ = 0;
  gridImport.OnProgress = [&](void*, const grid_excel::TExportProgressEventArgs& a) {
    liveRows_ = int64_t(a.Row) + location_.GridStartRow();
    if (step == 0) step = std::max(1, a.LastRow / 100);
    if (a.Row >= next || a.Row >= a.LastRow) {
      next = a.Row + step;
      const int lastRow = std::max(1, a.LastRow);
      const int value = a.Row >= a.LastRow ? lastRow : std::max(1, (lastRow + a.Row) / 2);
      Report({shown, a.Row, a.LastRow, true, value, lastRow});
      if (++reports % 10 == 0) ReturnFreedMemory();
    }
    Pump();
  };
  // A sheet of the grid's margin only: the import grows it to the sheet's size.
  target.SetRowCount(target.FixedRows() + 1);
  target.SetColumnCount(target.FixedColumns() + 1);
  gridImport.ImportFrom(kept, sheet);
  if (cancel_) throw TCancelled{};
  live_ = false;
  if (live) shown_->SwapContents(*result_.Grid);
  AddGridLines(*result_.Grid);
  result_.Sheets = sheets;
}

TWorkbookLoad::TEnd TWorkbookLoad::Run(const QString& fileName, const QString& sheetName) {
  running_ = true;
  lastPump_ = std::chrono::steady_clock::now();
  try {
    Load(fileName.toStdString(), sheetName.toStdU16String());
  } catch (const TCancelled&) {
    cancel_ = true;
  } catch (...) {
    error_ = std::current_exception();
  }
  running_ = false;
  if (error_) return TEnd::Failed;
  if (cancel_) {
    result_ = TLoadedSheet();
    return TEnd::Cancelled;
  }
  return TEnd::Done;
}

}  // namespace app
