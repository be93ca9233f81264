/*
 * Stores the cells of a sheet as a list of rows, each with its cells and an optional row record,
 * and keeps a formula cache in step with the formula records in those rows. Loading runs through
 * AddCellWithSST, which either passes a cell on to a reader or places it in its row, whose room
 * comes from an arena. Lookups find the row, then the column, and answer a missing cell with null
 * or -1 without creating anything. Row settings live in the row record, so setters that need one
 * call EnsureRowRecord first, while getters fall back to a default. Slots in the row list can be
 * null and are checked before use.
 */
#include "workbook/cells/cell_list.h"

#include <algorithm>

#include "workbook/cells/cell_address.h"
#include "workbook/cells/formula_cells.h"
#include "workbook/cells/formula_values.h"
#include "workbook/cells/note_record.h"
#include "workbook/cells/sst.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

// ---- row list ----

TCellAndRowRecordList::~TCellAndRowRecordList() { TBaseRecord::FreeRecord(rowRecord_); }

void TCellAndRowRecordList::SetRowRecord(TRowRecord* record) {
  // Setting the record already held must do nothing, since the next line would free it. Otherwise
  // the list takes ownership, and null simply drops the old record.
  if (record == rowRecord_) return;
  TBaseRecord::FreeRecord(rowRecord_);
  rowRecord_ = record;
}

void TCellAndRowRecordList::MoveRowData(TBaseRowColRecordList& other) {
  auto* o = dynamic_cast<TCellAndRowRecordList*>(&other);
  if (!o || o == this) return;
  SetRowRecord(o->rowRecord_);
  // Without this both lists would own the record and free it twice.
  o->rowRecord_ = nullptr;
}

void TCellAndRowRecordList::OnAddEntry(const TCell& cell, int32_t) {
  // OnDeleteEntry tests the same conditions; if they drifted apart, the cache would keep records
  // that have left the row.
  if (cache_ && !cell.IsInline())
    if (TFormulaCellRecord* f = cell.FormulaRecord()) cache_->Add(f);
}

void TCellAndRowRecordList::OnDeleteEntry(const TCell& cell, int32_t) {
  if (cache_ && !cell.IsInline())
    if (TFormulaCellRecord* f = cell.FormulaRecord()) cache_->Remove(f);
}

void TCellAndRowRecordList::RebindCache(TFormulaCache* cache) {
  if (cache == cache_) return;
  for (int32_t i = 0; i < Count(); ++i) {
    if (TFormulaCellRecord* f = At(i).FormulaRecord()) {
      // The old cache is still needed for each formula, so cache_ changes only after the loop. A
      // null cache just detaches the formulas.
      if (cache_) cache_->Remove(f);
      if (cache) cache->Add(f);
    }
  }
  cache_ = cache;
}

// ---- store ----

TCellList::TCellList(IWorkbookGlobals* globals, const IColumnFormats* colInfos,
                     const ISheetDefaults* sheetGlobals, bool macroSheet)
    : globals_(globals),
      colInfos_(colInfos),
      sheetGlobals_(sheetGlobals),
      cache_(std::make_unique<TFormulaCache>()),
      macroSheet_(macroSheet) {}

TCellList::~TCellList() {
  // Rows hold a plain pointer to the cache and do not own it. It is freed before them, so code
  // that runs while a row is destroyed must not use it.
  cache_.reset();
  rows_.clear();
}

std::unique_ptr<TBaseRowColRecordList> TCellList::CreateRowList(int32_t capacity) {
  auto row = std::make_unique<TCellAndRowRecordList>(cache_.get(), 0);
  if (capacity > 0) row->ReserveIn(arena_, capacity);
  return row;
}

void TCellList::Clear() {
  cache_->Clear();
  rows_.clear();
  // A stale index would make the next load trim an unrelated row and take its width as a hint.
  lastLoadedRow_ = -1;
}

int32_t TCellList::DefaultXF(int32_t row, int32_t col) const {
  int32_t xf = 0;
  // The column's format wins over the row's: with 12 on the column and 7 on the row the result is
  // 12. XF 0 is the answer when neither has one.
  if (colInfos_ && colInfos_->GetColXF(col, xf)) return xf;
  if (TCellAndRowRecordList* r = CellRow(row))
    if (TRowRecord* rr = r->RowRecord(); rr && rr->GetHasFormat()) return rr->GetFormatXF();
  return 0;
}

std::unique_ptr<TBaseRowColRecordList> TCellList::NewLoadingRow() {
  // The row object itself is built in the arena, unlike in CreateRowList. Both end up in the same
  // pointer type, so deleting a row has to work for either origin.
  return std::unique_ptr<TBaseRowColRecordList>(new (arena_) TCellAndRowRecordList(cache_.get(), 0));
}

TCellAndRowRecordList& TCellList::RowForLoading(int32_t row) {
  // Rows take their room when their first cell comes.
  while (Count() <= row) rows_.push_back(NewLoadingRow());
  TBaseRowColRecordList* r = rows_[static_cast<size_t>(row)].get();
  // The loop above only extends the list; a slot inside it may still be null and is filled here.
  if (!r) {
    rows_[static_cast<size_t>(row)] = NewLoadingRow();
    r = rows_[static_cast<size_t>(row)].get();
  }
  // The cast relies on every row being made by CreateRowList or NewLoadingRow, which both build
  // this type.
  return *static_cast<TCellAndRowRecordList*>(r);
}

void TCellList::AddCellWithSST(const TCell& incoming, int32_t row, bool mergeIntoFormulas,
                               TVirtualReader* reader, TSST* sst) {
  // The method takes over the cell's record: each path below stores it, hands it on or frees it.
  TCell cell = incoming;
  if (row < 0 || row > WbConsts::MaxRowIndex) {
    // Raising leaves the method, so the record has to be freed first.
    cell.FreeRecord();
    RaiseXlsAdapterError(TXlsAdapterError::InvalidRow, {row});
  }
  // With a reader nothing is stored in this list; the cell goes to the reader and the method
  // returns.
  if (reader) {
    if (mergeIntoFormulas && cell.HasRecordOrValue()) {
      // When the reader has a shared formula for this position, the incoming value becomes its
      // cached result. The value is read before the old record is freed, and the new cell keeps
      // the column and XF.
      if (TFormulaCellRecord* f = reader->SharedFormulaCopy(row, cell.Col())) {
        TCellValue value;
        cell.GetValue(value, this, nullptr);
        f->SetCachedResult(value.ToFormulaValue());
        cell.FreeRecord();
        cell = TCell::Create(cell.Col(), cell.XF(), f);
      }
    }
    if (!cell.IsNull()) {
      if (TFormulaCellRecord* f = cell.FormulaRecord()) {
        // Formulas with a table record are registered twice, as formula host and as table host.
        if (f->ArrayRecord() || f->TableRecord()) reader->RegisterFormulaHost(row, cell.Col(), f);
        if (f->TableRecord()) reader->RegisterTableHost(row, cell.Col(), f);
      }
      // Rows count from 0 here, and the reader gets them counted from 1.
      reader->HandOverCell(cell, globals_ ? globals_->GetSheetCount() : 0, row + 1);
    }
    return;
  }

  // A new row: the row loaded last is complete and gives back the room it did not fill (in place,
  // before this one takes room after it).
  int32_t lastWidth = 0;
  if (row != lastLoadedRow_ && lastLoadedRow_ >= 0 && lastLoadedRow_ < Count()) {
    if (TBaseRowColRecordList* last = rows_[static_cast<size_t>(lastLoadedRow_)].get()) {
      last->TrimExcess();
      lastWidth = last->Count();
    }
  }
  TCellAndRowRecordList& list = RowForLoading(row);
  if (list.Count() == list.Capacity()) {
    // The row grows in the store's arena. A row without room yet starts as wide as the row loaded
    // last: rows of a sheet tend to hold as many cells, and the row is then filled without growing.
    const int32_t capacity = list.GrownCapacity();
    // If the last row held 50 cells and GrownCapacity gives 4, a row without room starts at 50; a
    // row that already has room grows by GrownCapacity alone.
    list.ReserveIn(arena_, list.Capacity() == 0 ? std::max(capacity, lastWidth) : capacity);
  }
  // Set only now, because the test above needs the previous value to notice a change of row.
  lastLoadedRow_ = row;
  int32_t index;
  // A value arriving for a stored formula updates its cached result and XF and leaves the formula
  // in place. Over any other stored cell it replaces the cell.
  if (mergeIntoFormulas && cell.HasRecordOrValue() && list.FindCol(cell.Col(), index)) {
    TCell stored = list.At(index);
    if (TFormulaCellRecord* f = stored.FormulaRecord()) {
      TCellValue value;
      cell.GetValue(value, this, nullptr);
      f->SetCachedResult(value.ToFormulaValue());
      if (stored.XF() != cell.XF()) list.SetXF(index, cell.XF());
      // Its value has been copied into the formula, so nothing will own this record any more.
      cell.FreeRecord();
    } else {
      list.ReplaceAt(index, cell);
    }
  } else if (sst && cell.IsLabelRecord()) {
    // Declared outside the inner block because the text must outlive the label cell, which is
    // given up when the block ends.
    TCellValue value;
    {
      const TOwnedCell label(cell);  // the label record gives way to a shared string
      label.Get().GetValue(value, this, nullptr);
    }
    TSSTEntry* entry = sst->AddString(TRichString::FromString(CellValueToString(value)), nullptr);
    list.AddOrReplace(TCell::Create(cell.Col(), cell.XF(), entry));
  } else {
    list.AddOrReplace(cell);
  }
}

void TCellList::AddMultipleCells(TMultipleValueRecord& record, int32_t row, TVirtualReader* reader) {
  while (record.HasMore()) {
    // Checked before each cell, so cancelling keeps the cells already added and leaves the rest of
    // the record unread.
    if (reader && reader->IsReadingCancelled()) break;
    AddCell(record.NextCell(), row, reader);
  }
}

void TCellList::SetRowRecord(int32_t row, TRecordPtr<TRowRecord> record) {
  if (row < 0 || row > WbConsts::MaxRowIndex) RaiseXlsAdapterError(TXlsAdapterError::InvalidRow, {row});
  if (row < Count()) {
    TCellAndRowRecordList& list = RowForLoading(row);
    // The first record wins. A later one is not released from its pointer and is freed on return.
    if (!list.HasRowRecord()) list.SetRowRecord(record.release());
    return;
  }
  while (Count() < row) rows_.push_back(NewLoadingRow());
  // The loop above pads up to the row before this one: with 2 rows and row 5 it adds 2, 3 and 4,
  // and this list becomes 5.
  std::unique_ptr<TBaseRowColRecordList> list = NewLoadingRow();
  static_cast<TCellAndRowRecordList*>(list.get())->SetRowRecord(record.release());
  rows_.push_back(std::move(list));
}

TRecordPtr<TRowRecord> TCellList::NewDefaultRowRecord() const {
  int32_t height = 255, options = 0;
  bool automatic = false;
  // Bit 0 of the options switches automatic height off. Without sheet defaults the height stays
  // 255 and automatic stays false.
  if (sheetGlobals_ && sheetGlobals_->GetDefaultRowHeight(options, height)) automatic = (options & 1) == 0;
  return MakeRecord<TRowRecord>(height, automatic);
}

void TCellList::FixRows(int32_t defaultHeight, int32_t defaultOptions, const TNoteList* notes) {
  const bool defaultHidden = (defaultOptions & 2) != 0;
  // Runs from the bottom so that removing the last row makes the one above it the last. With 10
  // rows, if 9 and 8 are both empty with default records, 9 goes first and then 8 can go too.
  for (int32_t row = Count() - 1; row >= 0; --row) {
    TCellAndRowRecordList* list = CellRow(row);
    if (!list) continue;
    if (list->Count() > 0) {
      // Rows with cells must have a row record; one that is missing gets the default height passed
      // in.
      if (!list->HasRowRecord()) {
        TRecordPtr<TRowRecord> r = NewDefaultRowRecord();
        r->SetHeight(defaultHeight);
        list->SetRowRecord(r.release());
      }
      continue;
    }
    TRowRecord* rr = list->RowRecord();
    if (!rr || rr->DiffersFromDefault(defaultHeight, defaultHidden)) continue;
    // An empty row that carries notes keeps its record even if it matches the defaults.
    if (notes && notes->HasNotesInRow(row)) continue;
    // Only the last row can be removed without shifting others; a row in the middle just loses its
    // record.
    if (row == Count() - 1)
      rows_.pop_back();
    else
      list->SetRowRecord(nullptr);
  }
}

void TCellList::TakeRowsFrom(TCellList& other) {
  // Taking rows from itself would append to the list being walked.
  if (&other == this) return;
  for (int32_t i = 0; i < other.Count(); ++i) {
    std::unique_ptr<TBaseRowColRecordList> r = other.DetachRow(i);
    // A null row becomes an empty one so that the rows after it keep their distance: with 10 rows
    // here, the other list's row 3 becomes row 13.
    if (!r) r = CreateRowList(0);
    if (Count() > WbConsts::MaxRowIndex)
      RaiseXlsAdapterError(TXlsAdapterError::TooManyRows, {Count() + 1, WbConsts::MaxRowCount});
    // The rows' formula records leave the other store's cache (freed with the other workbook) for ours.
    static_cast<TCellAndRowRecordList*>(r.get())->RebindCache(cache_.get());
    rows_.push_back(std::move(r));
  }
}

void TCellList::GetCellValueAndXF(int32_t row, int32_t col, int32_t index,
                                  const TFormulaTextSettings* settings, TCellValue& value,
                                  int32_t& xf) const {
  if (row < 0 || row > WbConsts::MaxRowIndex) RaiseXlsAdapterError(TXlsAdapterError::InvalidRow, {row});
  // A negative index means "look the column up". An index of 0 or more is a position within the
  // row, and col then serves only the error text.
  if (index < 0) {
    if (col < 0 || col > WbConsts::MaxColumnIndex)
      RaiseXlsAdapterError(TXlsAdapterError::InvalidColumn, {col});
  } else {
    const TBaseRowColRecordList& r = GetRow(row);
    if (index >= r.Count()) RaiseXlsAdapterError(TXlsAdapterError::InvalidColumn, {col});
  }
  // Set before the lookup, so a missing row or cell reports a cleared value and XF -1 instead of
  // raising an error.
  value.Clear();
  xf = -1;
  const TBaseRowColRecordList* r = RowOrNull(row);
  if (!r) return;
  if (index < 0 && !r->FindCol(col, index)) return;
  const TCell& cell = r->At(index);
  xf = cell.XF();
  cell.GetValue(value, this, settings);
}

int32_t TCellList::GetCellXF(int32_t row, int32_t col, int32_t index) const {
  if (row < 0 || row > WbConsts::MaxRowIndex) RaiseXlsAdapterError(TXlsAdapterError::InvalidRow, {row});
  if (index < 0) {
    if (col < 0 || col > WbConsts::MaxColumnIndex)
      RaiseXlsAdapterError(TXlsAdapterError::InvalidColumn, {col});
  } else {
    const TBaseRowColRecordList& r = GetRow(row);
    if (index >= r.Count()) RaiseXlsAdapterError(TXlsAdapterError::InvalidColumn, {col});
  }
  // -1 means there is no cell, which keeps it apart from a cell with XF 0.
  const TBaseRowColRecordList* r = RowOrNull(row);
  if (!r) return -1;
  if (index < 0 && !r->FindCol(col, index)) return -1;
  return r->At(index).XF();
}

TCell TCellList::GetCell(int32_t row, int32_t col) const {
  const TBaseRowColRecordList* r = RowOrNull(row);
  int32_t index;
  if (!r || !r->FindCol(col, index)) return TCell::Null();
  return r->At(index);
}

TFormulaCellRecord* TCellList::FormulaAt(int32_t row, int32_t col) const {
  const TBaseRowColRecordList* r = RowOrNull(row);
  int32_t index;
  // Null covers both a missing cell and, below, a cell without a formula.
  if (!r || !r->FindCol(col, index)) return nullptr;
  return r->At(index).FormulaRecord();
}

TParsedTokenList* TCellList::GetCellFormulaTokens(int32_t row, int32_t col) const {
  TFormulaCellRecord* f = FormulaAt(row, col);
  return f ? f->Tokens() : nullptr;
}

int32_t TCellList::ColCount() const {
  int32_t result = 0;
  // Reads just the last cell of each row, which relies on cells being sorted by column. A last
  // cell in column 4 gives 5, and a sheet without cells gives 0.
  for (const auto& r : rows_)
    if (r && r->Count() > 0) result = std::max(result, r->At(r->Count() - 1).Col() + 1);
  return result;
}

TExcelFile* TCellList::Workbook() const { return globals_ ? globals_->GetWorkbook() : nullptr; }
bool TCellList::Dates1904() const { return globals_ && globals_->GetDates1904(); }

bool TCellList::HasRowRecord(int32_t row) const {
  TCellAndRowRecordList* r = CellRow(row);
  return r && r->HasRowRecord();
}

void TCellList::EnsureRowRecord(int32_t row) {
  // An existing record is left as it is. Setters call this first because they then use the record
  // without a null check.
  if (!HasRowRecord(row)) SetRowRecord(row, NewDefaultRowRecord());
}

int32_t TCellList::GetRowOptions(int32_t row) const {
  TCellAndRowRecordList* r = CellRow(row);
  // The added 0x100 tells a record with no flags, which gives 256, from a row without a record,
  // which gives 0.
  return r && r->RowRecord() ? (r->RowRecord()->Flags | 0x100) : 0;
}

void TCellList::SetRowOptions(int32_t row, int32_t options) {
  EnsureRowRecord(row);
  // Keeps the low 8 bits, so the 0x100 added by GetRowOptions is dropped again: 0x141 is stored as
  // 0x41.
  CellRow(row)->RowRecord()->Flags = static_cast<uint8_t>(options & 0xFF);
}

int32_t TCellList::GetRowHeight(int32_t row, bool hiddenIsZero) const {
  TCellAndRowRecordList* r = CellRow(row);
  // -1 means the row has no height of its own; 0 is returned for a hidden row if the caller asks
  // for that.
  if (!r || !r->RowRecord()) return -1;
  if (hiddenIsZero && r->RowRecord()->GetHidden()) return 0;
  return r->RowRecord()->Height();
}

void TCellList::SetRowHeight(int32_t row, int32_t height) {
  EnsureRowRecord(row);
  TRowRecord* rr = CellRow(row)->RowRecord();
  rr->SetHeight(height);
  // Bit 0x40 marks a height set explicitly, so IsAutoRowHeight is false from now on.
  rr->Flags |= 0x40;
}

void TCellList::SetAutoRowHeight(int32_t row, bool automatic) {
  // A row without a record already counts as automatic, so none is created for it.
  if (automatic && !HasRowRecord(row)) return;
  EnsureRowRecord(row);
  TRowRecord* rr = CellRow(row)->RowRecord();
  if (automatic)
    rr->Flags &= ~0x40;
  else
    rr->Flags |= 0x40;
}

bool TCellList::IsAutoRowHeight(int32_t row) const {
  TCellAndRowRecordList* r = CellRow(row);
  return !r || !r->RowRecord() || (r->RowRecord()->Flags & 0x40) == 0;
}

void TCellList::SetRowAutofitInfo(int32_t row, bool flag, double adjustment, int32_t adjustmentConstant,
                                  int32_t minHeight, int32_t maxHeight, bool alternative) {
  TCellAndRowRecordList* r = CellRow(row);
  // Does not create a record: settings for a row without one are ignored.
  if (!r || !r->RowRecord()) return;
  TRowAutofitInfo& info = r->RowRecord()->Autofit;
  info.HasSettings = true;
  // The flag goes to one of the two fields and the other is cleared: with flag and alternative
  // both true, Flag is false and AlternativeFlag true.
  info.Flag = !alternative && flag;
  info.AlternativeFlag = alternative && flag;
  info.Adjustment = adjustment;
  info.AdjustmentConstant = adjustmentConstant;
  info.MinHeight = minHeight;
  info.MaxHeight = maxHeight;
}

bool TCellList::GetRowAutofitFlag(int32_t row) const { return GetRowAutofitInfo(row).Flag; }

TRowAutofitInfo TCellList::GetRowAutofitInfo(int32_t row) const {
  TCellAndRowRecordList* r = CellRow(row);
  return r && r->RowRecord() ? r->RowRecord()->Autofit : TRowAutofitInfo{};
}

void TCellList::SetKeepTogether(int32_t firstRow, int32_t endRow, int32_t level, bool replace) {
  // Level 0 clears, and rows past the end have nothing to clear: clearing rows 0 to 1000 on a
  // 20-row sheet visits 20. Other levels create the rows they need. endRow itself is not included.
  if (level == 0) endRow = std::min(endRow, Count());
  for (int32_t row = std::max(firstRow, 0); row < endRow; ++row) {
    if (!HasRowRecord(row)) {
      if (level == 0) continue;
      EnsureRowRecord(row);
    }
    TRowRecord* rr = CellRow(row)->RowRecord();
    // Without replace a level can only rise: a stored 3 stays 3 when 2 is passed.
    if (replace || rr->KeepTogether < level) rr->KeepTogether = level;
  }
}

int32_t TCellList::GetKeepTogether(int32_t row) const {
  TCellAndRowRecordList* r = CellRow(row);
  return r && r->RowRecord() ? r->RowRecord()->KeepTogether : 0;
}

bool TCellList::HasKeepTogether() const {
  for (int32_t row = 0; row < Count(); ++row)
    if (GetKeepTogether(row) != 0) return true;
  return false;
}

bool TCellList::TryGetArrayRecord(int32_t row, int32_t col, TArrayRecord*& record) const {
  // Cleared first so that the record is null whenever the result is false. Positions out of range
  // return false here, whereas GetArrayTokens raises an error for them.
  record = nullptr;
  if (row < 0 || row >= Count() || col < 0 || col > WbConsts::MaxColumnIndex) return false;
  TFormulaCellRecord* f = FormulaAt(row, col);
  record = f ? f->ArrayRecord() : nullptr;
  return record != nullptr;
}

bool TCellList::TryGetTableRecord(int32_t row, int32_t col, TTableRecord*& record) const {
  record = nullptr;
  if (row < 0 || row >= Count() || col < 0 || col > WbConsts::MaxColumnIndex) return false;
  TFormulaCellRecord* f = FormulaAt(row, col);
  record = f ? f->TableRecord() : nullptr;
  return record != nullptr;
}

TParsedTokenList* TCellList::GetArrayTokens(int32_t row, int32_t col) const {
  if (row < 0 || row >= Count()) RaiseXlsAdapterError(TXlsAdapterError::InvalidRow, {row});
  if (col < 0 || col > WbConsts::MaxColumnIndex) RaiseXlsAdapterError(TXlsAdapterError::InvalidColumn, {col});
  TFormulaCellRecord* f = FormulaAt(row, col);
  // Two different errors: this one for a cell without a formula, the next for a formula that has
  // no array record.
  if (!f) RaiseXlsAdapterError(TXlsAdapterError::SharedFormulaNotFound);
  if (!f->ArrayRecord()) RaiseXlsAdapterError(TXlsAdapterError::FormulaNotSupported, {row, col, 1});
  return f->ArrayTokens();
}

TTableRecord* TCellList::GetTableRecord(int32_t row, int32_t col) const {
  if (row < 0 || row >= Count()) RaiseXlsAdapterError(TXlsAdapterError::InvalidRow, {row});
  if (col < 0 || col > WbConsts::MaxColumnIndex) RaiseXlsAdapterError(TXlsAdapterError::InvalidColumn, {col});
  TFormulaCellRecord* f = FormulaAt(row, col);
  if (!f) RaiseXlsAdapterError(TXlsAdapterError::SharedFormulaNotFound);
  // Past this check the returned record is not null, so callers need no test of their own.
  if (!f->TableRecord()) RaiseXlsAdapterError(TXlsAdapterError::FormulaNotSupported, {row, col, 1});
  return f->TableRecord();
}

}  // namespace workbook
