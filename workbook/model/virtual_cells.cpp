/*
 * Passes the cells of a workbook to a handler one at a time while the file is being read. Each
 * cell is held back until the next one arrives or the sheet ends, because only then is it known
 * whether array or table records follow its formula and which sheet comes next. After each event
 * the handler's answer decides whether the sheet goes on and which sheet is read afterwards.
 * Formula records that later cells depend on stay in a per-sheet list that frees them when it is
 * cleared. The calls run Start, then BeginSheet, the cells and EndSheet for a sheet.
 */
#include "workbook/model/virtual_cells.h"

#include "workbook/cells/cell_records.h"
#include "workbook/cells/formula_cells.h"
#include "workbook/formulas/formula_records.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// Only a to z are changed, so other letters in a sheet name must match exactly.
std::u16string Upper(const std::u16string& s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return out;
}

}  // namespace

void TVirtualCellReadEventArgs::SetCell(int32_t sheet, int32_t row, int32_t col, const TCellValue& value,
                                        int32_t xf, int32_t sheetPosition) {
  // Read before Cell is replaced. While it equals sheetPosition + 1, NextSheet keeps what the
  // handler left there; otherwise it is set afresh. With three names, position 2 gives the third
  // name and position 3 an empty one.
  const int32_t before = Cell.SheetIndex;
  Cell = TVirtualCellValue::Create(sheet, row, col, value, xf);
  StopReadingSheet = false;
  if (sheetPosition + 1 != before)
    NextSheet = sheetPosition >= 0 && sheetPosition < static_cast<int32_t>(SheetNames.size())
                    ? SheetNames[static_cast<size_t>(sheetPosition)]
                    : std::u16string();
}

void TVirtualCellList::AddFormulaWithData(int32_t row, int32_t col, TFormulaCellRecord* formula) {
  if (!formula) return;
  if (!withData_.try_emplace({row, col}, formula).second) {
    // Registering the same record again changes nothing. A different record for the cell is freed
    // before the error, since the list has not taken it over.
    if (withData_[{row, col}] == formula) return;
    TBaseRecord::FreeRecord(formula);
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  }
  owned_.insert(formula);
}

void TVirtualCellList::AddTableFormula(int32_t row, int32_t col, TFormulaCellRecord* formula) {
  // Only a pointer is kept: the record does not enter owned_, and a later one for the same cell
  // replaces it.
  if (formula) tables_[{row, col}] = formula;
}

bool TVirtualCellList::Contains(int32_t row, int32_t col) const {
  return withData_.count({row, col}) != 0 || tables_.count({row, col}) != 0;
}

bool TVirtualCellList::Owns(const TFormulaCellRecord* formula) const { return owned_.count(formula) != 0; }

void TVirtualCellList::Clear() {
  // Records are freed through withData_ alone, so one that is also in tables_ is freed once.
  // Pointers handed out earlier end here.
  tables_.clear();
  for (auto& [key, f] : withData_) TBaseRecord::FreeRecord(f);
  withData_.clear();
  owned_.clear();
}

TFormulaCellRecord* TVirtualCellList::Find(int32_t row, int32_t col) const {
  auto it = withData_.find({row, col});
  return it == withData_.end() ? nullptr : it->second;
}

bool TVirtualCellList::TryGetArrayRecord(int32_t row, int32_t col, TArrayRecord*& record) const {
  TFormulaCellRecord* f = Find(row, col);
  record = f ? f->ArrayRecord() : nullptr;
  return record != nullptr;
}

bool TVirtualCellList::TryGetTableRecord(int32_t row, int32_t col, TTableRecord*& record) const {
  auto it = tables_.find({row, col});
  // An entry in tables_ goes first; if its formula has no table record the answer is false,
  // without a look at withData_.
  TFormulaCellRecord* f = it == tables_.end() ? Find(row, col) : it->second;
  record = f ? f->TableRecord() : nullptr;
  return record != nullptr;
}

TParsedTokenList* TVirtualCellList::GetArrayTokens(int32_t row, int32_t col) const {
  TFormulaCellRecord* f = Find(row, col);
  // No formula kept for the cell and a formula without array data are told apart by different
  // errors.
  if (!f) RaiseXlsAdapterError(TXlsAdapterError::SharedFormulaNotFound);
  if (!f->ArrayRecord()) RaiseXlsAdapterError(TXlsAdapterError::FormulaNotSupported, {row, col, 1});
  return f->ArrayTokens();
}

TTableRecord* TVirtualCellList::GetTableRecord(int32_t row, int32_t col) const {
  TTableRecord* record = nullptr;
  if (!TryGetTableRecord(row, col, record)) {
    if (!Find(row, col)) RaiseXlsAdapterError(TXlsAdapterError::SharedFormulaNotFound);
    RaiseXlsAdapterError(TXlsAdapterError::FormulaNotSupported, {row, col, 1});
  }
  return record;
}

void T2dCellList::AddRange(const TXlsCellRange& range, TFormulaCellRecord* formula) {
  // One entry per cell: a range is bounded by the sheet, but a whole-sheet array would be 17 billion
  // cells; such a range is refused like an overlap.
  const int64_t cells = static_cast<int64_t>(range.Bottom - range.Top + 1) * (range.Right - range.Left + 1);
  // 1000 rows by 1000 columns is exactly 1000000 and still passes.
  if (cells <= 0 || cells > 1000000) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  for (int32_t r = range.Top; r <= range.Bottom; ++r)
    for (int32_t c = range.Left; c <= range.Right; ++c) {
      // The first cell carries the formula itself, so a range of 2 by 2 cells makes three entries
      // and Find gives null for its top left cell.
      if (r == range.Top && c == range.Left) continue;
      if (!cells_.try_emplace({r, c}, formula).second)
        RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    }
}

TFormulaCellRecord* T2dCellList::Find(int32_t row, int32_t col) const {
  auto it = cells_.find({row, col});
  return it == cells_.end() ? nullptr : it->second;
}

TFormulaCellRecord* TVirtualCellReading::SharedFormulaCopy(int32_t row, int32_t col) {
  // The covering formula's tokens (the pointer to the block's first cell) and options, at this cell;
  // the block's own array data stays with its first cell.
  const auto* covering = dynamic_cast<const TFormulaRecord*>(covered_.Find(row, col));
  // Null tells the caller that no usable formula covers this cell.
  if (!covering || !covering->Tokens()) return nullptr;
  std::unique_ptr<TFormulaRecord> copy =
      TFormulaRecord::CreateFromTokens(row, col, {}, covering->Tokens()->Clone(false, nullptr), nullptr,
                                       TSingleFormulaValue(), covering->Options, 0, false);
  copy->Flags = covering->Flags;
  copy->ClearCachedResult();
  return copy.release();  // the caller takes it over
}

void TVirtualCellReading::RegisterFormulaHost(int32_t row, int32_t col, TFormulaCellRecord* record) {
  // Outside a sheet being read the record is not taken over and stays with the caller.
  if (done_ || stopped_ || current_ < 0) return;
  formulaCells_.AddFormulaWithData(row, col, record);
}

void TVirtualCellReading::RegisterTableHost(int32_t row, int32_t col, TFormulaCellRecord* record) {
  if (done_ || stopped_ || current_ < 0) return;
  formulaCells_.AddTableFormula(row, col, record);
}

// A reading abandoned midway may still hold a cell whose record has to be freed.
TVirtualCellReading::~TVirtualCellReading() { DropHeld(); }

void TVirtualCellReading::KeepHeldHost() {
  // A host of an array formula or what-if table stays for the cells after it (and for its own value):
  // the records that make it one (ARRAY, TABLE) come after its FORMULA record, so it is known only now.
  if (!hasHeld_ || !heldIsCell_ || current_ < 0 || stopped_) return;
  TFormulaCellRecord* f = heldCell_.FormulaRecord();
  if (!f || !(f->ArrayRecord() || f->TableRecord())) return;
  // heldRow_ counts from 1 and the list from 0, so a cell held at row 5 is stored under row 4; the
  // column already counts from 0.
  if (!formulaCells_.Owns(f)) formulaCells_.AddFormulaWithData(heldRow_ - 1, heldCell_.Col(), f);
  if (f->TableRecord()) formulaCells_.AddTableFormula(heldRow_ - 1, heldCell_.Col(), f);
}

void TVirtualCellReading::DropHeld() {
  if (hasHeld_ && heldIsCell_) {
    const TFormulaCellRecord* f = heldCell_.FormulaRecord();
    // A record owned by formulaCells_ must outlive the held cell, as later cells may need it;
    // Clear frees it.
    if (!f || !formulaCells_.Owns(f)) heldCell_.FreeRecord();
  }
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
  // Read after the handler has run, since it may change the choice. An empty name ends the reading
  // before any sheet.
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
  // Sheets pass once, in order: at sheet 2 a wanted sheet 0 is an error, while a wanted sheet 4
  // returns false and this one is skipped.
  if (found < sheet) RaiseXlsAdapterError(TXlsAdapterError::SheetAlreadyProcessed, {next_});
  if (found > sheet) return false;
  current_ = sheet;
  cells_ = cells;
  // Frees the formulas of the sheet before, so no cell of that sheet may still be held; EndSheet
  // sees to that.
  formulaCells_.Clear();
  formulaCells_.SetSheetCells(cells);
  covered_.Clear();
  stopped_ = false;
  return true;
}

void TVirtualCellReading::TakeNextSheet() {
  next_ = args_.NextSheet;
  if (args_.StopReadingSheet) stopped_ = true;
  // An empty name together with a stop ends all reading; without a stop the current sheet still
  // runs to its end.
  if (next_.empty() && (stopped_ || current_ < 0)) done_ = true;
}

void TVirtualCellReading::ReportHeld(int32_t sheetPosition) {
  // Must come before GetValue, which is given formulaCells_ to work out the value of an array or
  // table host.
  KeepHeldHost();
  TCellValue value;
  if (heldIsCell_)
    heldCell_.GetValue(value, &formulaCells_, nullptr);
  else
    value = heldValue_;
  // Column, format and row are copied first because DropHeld frees the record and resets
  // heldIsCell_.
  const int32_t col = heldIsCell_ ? heldCell_.Col() : heldCol_;
  const int32_t xf = heldIsCell_ ? heldCell_.XF() : heldXF_;
  const int32_t row = heldRow_;
  DropHeld();
  args_.SetCell(current_ + 1, row, col + 1, value, xf, sheetPosition);
  if (read_) read_(args_);
  TakeNextSheet();
}

void TVirtualCellReading::HandOverCell(const TCell& cell, int32_t /*sheet*/, int32_t row) {
  // Freed on every road that does not hold it, unless the formula cells keep the record.
  const TFormulaCellRecord* f = cell.FormulaRecord();
  const bool kept = f && formulaCells_.Owns(f);
  TOwnedCell owned(kept ? TCell::Null() : cell);
  if (done_ || stopped_ || current_ < 0) return;
  if (hasHeld_) {
    // The arrival of this cell reports the one before it, with the current sheet as the place of
    // the next cell. If the handler stops here, the new cell is not held.
    ReportHeld(current_);
    if (done_ || stopped_) return;
  }
  hasHeld_ = true;
  heldIsCell_ = true;
  heldCell_ = kept ? cell : owned.Release();
  heldRow_ = row;
}

void TVirtualCellReading::HandOverValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf) {
  if (done_ || stopped_ || current_ < 0) return;
  if (hasHeld_) {
    ReportHeld(current_);
    if (done_ || stopped_) return;
  }
  hasHeld_ = true;
  // A bare value has no record, so its column and format are held beside it and nothing needs
  // freeing.
  heldIsCell_ = false;
  heldValue_ = value;
  heldRow_ = row;
  heldCol_ = col;
  heldXF_ = xf;
}

void TVirtualCellReading::EndSheet() {
  if (done_ || current_ < 0) return;
  if (stopped_) {
    // After a stop the held cell goes unreported, and next_ keeps the handler's last choice.
    DropHeld();
  } else if (hasHeld_) {
    // The last cell gets the following sheet as its next position, so the handler sees that name
    // in NextSheet and may replace it.
    ReportHeld(current_ + 1);
    DropHeld();
    // The sheet ended: the handler's choice names the next sheet to read.
    next_ = args_.NextSheet;
  } else {
    // Reached when the sheet handed over no cells. With three names, sheet 1 leads to the third
    // name, and sheet 2 leads to an empty one, which ends the reading.
    args_.NextSheet = current_ + 1 < static_cast<int32_t>(names_.size())
                          ? names_[static_cast<size_t>(current_) + 1]
                          : std::u16string();
    // No event: the sheet of the next cell is the following one.
    args_.Cell.SheetIndex = current_ + 1;
    next_ = args_.NextSheet;
  }
  // A stop counts for one sheet only.
  stopped_ = false;
  if (next_.empty()) done_ = true;
}

}  // namespace workbook
