#include "workbook/model/virtual_cells.h"

#include "workbook/cells/cell_records.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

std::u16string Upper(const std::u16string& s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return out;
}

}  // namespace

void TVirtualCellReadEventArgs::SetCell(int32_t sheet, int32_t row, int32_t col, const TCellValue& value,
                                        int32_t xf, int32_t sheetPosition) {
  const int32_t before = Cell.SheetIndex;
  Cell = TVirtualCellValue::Create(sheet, row, col, value, xf);
  StopReadingSheet = false;
  if (sheetPosition + 1 != before)
    NextSheet = sheetPosition >= 0 && sheetPosition < static_cast<int32_t>(SheetNames.size())
                    ? SheetNames[static_cast<size_t>(sheetPosition)]
                    : std::u16string();
}

TVirtualCellReading::~TVirtualCellReading() { DropHeld(); }

void TVirtualCellReading::DropHeld() {
  if (hasHeld_ && heldIsCell_) heldCell_.FreeRecord();
  hasHeld_ = false;
  heldIsCell_ = false;
  heldValue_ = TCellValue();
}

bool TVirtualCellReading::Start(const std::vector<std::u16string>& sheetNames) {
  names_ = sheetNames;
  args_ = TVirtualCellReadEventArgs::CreateEmpty();
  args_.SetSheetNames(names_);
  TVirtualCellStartReadingEventArgs start = TVirtualCellStartReadingEventArgs::Create(names_);
  if (start_) start_(start);
  next_ = start.SheetToRead;
  done_ = next_.empty();
  return !done_;
}

bool TVirtualCellReading::BeginSheet(int32_t sheet, const ICellList* cells) {
  if (done_) return false;
  const std::u16string wanted = Upper(next_);
  int32_t found = -1;
  for (size_t i = 0; i < names_.size() && found < 0; ++i)
    if (Upper(names_[i]) == wanted) found = static_cast<int32_t>(i);
  if (found < 0) RaiseCoreError(TCoreError::SheetDoesNotExist, {next_});
  if (found < sheet) RaiseXlsAdapterError(TXlsAdapterError::SheetAlreadyProcessed, {next_});
  if (found > sheet) return false;
  current_ = sheet;
  cells_ = cells;
  stopped_ = false;
  return true;
}

void TVirtualCellReading::TakeNextSheet() {
  next_ = args_.NextSheet;
  if (args_.StopReadingSheet) stopped_ = true;
  if (next_.empty() && (stopped_ || current_ < 0)) done_ = true;
}

void TVirtualCellReading::ReportHeld(int32_t sheetPosition) {
  TCellValue value;
  if (heldIsCell_)
    heldCell_.GetValue(value, cells_, nullptr);
  else
    value = heldValue_;
  const int32_t col = heldIsCell_ ? heldCell_.Col() : heldCol_;
  const int32_t xf = heldIsCell_ ? heldCell_.XF() : heldXF_;
  const int32_t row = heldRow_;
  DropHeld();
  args_.SetCell(current_ + 1, row, col + 1, value, xf, sheetPosition);
  if (read_) read_(args_);
  TakeNextSheet();
}

void TVirtualCellReading::HandOverCell(const TCell& cell, int32_t /*sheet*/, int32_t row) {
  TOwnedCell owned(cell);  // freed on every road that does not hold it
  if (done_ || stopped_ || current_ < 0) return;
  if (hasHeld_) {
    ReportHeld(current_);
    if (done_ || stopped_) return;
  }
  hasHeld_ = true;
  heldIsCell_ = true;
  heldCell_ = owned.Release();
  heldRow_ = row;
}

void TVirtualCellReading::HandOverValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf) {
  if (done_ || stopped_ || current_ < 0) return;
  if (hasHeld_) {
    ReportHeld(current_);
    if (done_ || stopped_) return;
  }
  hasHeld_ = true;
  heldIsCell_ = false;
  heldValue_ = value;
  heldRow_ = row;
  heldCol_ = col;
  heldXF_ = xf;
}

void TVirtualCellReading::EndSheet() {
  if (done_ || current_ < 0) return;
  if (stopped_) {
    DropHeld();
  } else if (hasHeld_) {
    ReportHeld(current_ + 1);
    DropHeld();
    // The sheet ended: the handler's choice names the next sheet to read.
    next_ = args_.NextSheet;
  } else {
    args_.NextSheet = current_ + 1 < static_cast<int32_t>(names_.size())
                          ? names_[static_cast<size_t>(current_ + 1)]
                          : std::u16string();
    // No event: the sheet of the next cell is the following one.
    args_.Cell.SheetIndex = current_ + 1;
    next_ = args_.NextSheet;
  }
  stopped_ = false;
  if (next_.empty()) done_ = true;
}

}  // namespace workbook
