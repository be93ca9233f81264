#include "app/workbook_load.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <thread>

#include "grid_excel/workbook_password.h"
#include "platform/rtl/unicode.h"
#include "workbook/model/xls_file.h"

namespace app {

namespace {

// The first screen is shown early only when the sheet has this many times its rows: a smaller one is
// read whole about as soon.
constexpr int kFirstScreenShare = 8;

// Thrown from the import's progress event to end a cancelled load.
struct TLoadCancelled {};

// Gives the pages the heap no longer uses back to the system: the file's reading and the rows already
// in the grid leave freed room the grid's larger tables (mapped apart) cannot reuse.
void ReturnFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace

TWorkbookLoad::TWorkbookLoad(const sheetgrid::TSheetGridData& like, grid_excel::TSheetGridExcelImport& import)
    : options_(import.ImportOptions()), location_(import.LocationOptions()), zoom_(import.Zoom()) {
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

void TWorkbookLoad::Work(const std::string& path, const std::u16string& sheet) {
  // At most about a hundred row reports, whatever the sheet's size.
  auto report = [this](TLoadProgress p) {
    post_([this, p = std::move(p)] {
      if (OnProgress) OnProgress(p);
    });
  };
  try {
    report({});
    workbook::TXlsFile book;
    // An encrypted workbook asks its password through the program's request (on the window's thread).
    grid_excel::OpenWorkbook(book, rtl::Utf8ToUtf16(path));
    if (cancel_) throw TLoadCancelled{};
    ReturnFreedMemory();
    const grid_excel::TWorkbookSheets sheets = grid_excel::SheetsOf(book);
    std::u16string shown = sheet;
    if (shown.empty() && sheets.Active >= 1 && sheets.Active <= static_cast<int32_t>(sheets.Names.size()))
      shown = sheets.Names[static_cast<size_t>(sheets.Active - 1)];

    grid_excel::TSheetGridExcelImport import(result_.Grid.get());
    import.ImportOptions() = options_;
    // The workbook is dropped after the import: its rows go as they reach the grid.
    import.ImportOptions().ReleaseRowsRead = true;
    import.LocationOptions() = location_;
    import.SetZoom(zoom_);
    TTextCells& cells = result_.TextCells;
    import.OnTextCell = [&cells](int col, int row) { cells.Mark(col, row);
  };
  import.OnFormulaResult = [&cells](int col, int row, const rtl::Variant& r) {
    cells.SetFormulaResult(col, row, r);
};
int step = 0, next = 0, reports = 0;
bool firstScreen = FirstScreenRows <= 0;
import.OnProgress = [&](void*, const grid_excel::TExportProgressEventArgs& a) {
  if (cancel_) throw TLoadCancelled{};
if (step == 0) step = std::max(1, a.LastRow / 100);
if (!firstScreen && a.Row + 1 >= FirstScreenRows) {
  firstScreen = true;
  if (a.LastRow >= kFirstScreenShare * FirstScreenRows) PostFirstScreen();
}
if (a.Row >= next || a.Row >= a.LastRow) {
  report({shown, a.Row, a.LastRow});
  next = a.Row + step;
  if (++reports % 10 == 0) ReturnFreedMemory();
}
};  // namespace app
    // A sheet of the grid's margin only: the import grows it to the sheet's size.
result_.Grid->SetRowCount(result_.Grid->FixedRows() + 1);
result_.Grid->SetColumnCount(result_.Grid->FixedColumns() + 1);
import.ImportFrom(book, sheet);
if (cancel_) throw TLoadCancelled{};
AddGridLines(*result_.Grid);
result_.Sheets = sheets;
}
catch (const TLoadCancelled&) {
  cancel_ = true;
}
catch (...) {
  error_ = std::current_exception();
}
}

void TWorkbookLoad::PostFirstScreen() {
  // A shared owner, since a posted call is copied; the first (and only) call takes the grid.
  auto copy = std::make_shared<std::unique_ptr<sheetgrid::TSheetGridData>>(
      std::make_unique<sheetgrid::TSheetGridData>(*result_.Grid));
  AddGridLines(**copy);
  post_([this, copy] {
    if (OnFirstScreen && !cancel_ && *copy) OnFirstScreen(std::move(*copy));
  });
}

TWorkbookLoad::TEnd TWorkbookLoad::Run(const QString& fileName, const QString& sheetName) {
  QEventLoop loop;
  // Lives on the caller's thread: what the worker posts runs there, in the order posted.
  QObject receiver;
  bool finished = false;
  post_ = [&receiver](std::function<void()> fn) {
    QMetaObject::invokeMethod(&receiver, std::move(fn), Qt::QueuedConnection);
  };
  running_ = true;
  const std::string path = fileName.toStdString();
  const std::u16string sheet = sheetName.toStdU16String();
  std::thread worker([this, &loop, &finished, path, sheet] {
    Work(path, sheet);
    post_([&loop, &finished] {
      finished = true;
      loop.quit();
    });
  });
  // The loop ends when the worker's last post has run, or earlier when the program quits every loop:
  // then the load stops and the caller goes on quitting.
  loop.exec();
  if (!finished) cancel_ = true;
  worker.join();
  running_ = false;
  // Posts still queued die with the receiver.
  post_ = nullptr;
  if (error_) return TEnd::Failed;
  if (cancel_) {
    result_ = TLoadedSheet();
    return TEnd::Cancelled;
  }
  return TEnd::Done;
}

}  // namespace app
