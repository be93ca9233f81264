/*
 * Keeps a worksheet's cells row by row beside their ROW records, and moves, copies, measures and
 * saves the two together. While loading, cells are appended as they are read; FixRows must run
 * afterwards, because a save takes its rows and column limits from the ROW records. Later value
 * edits build the new cell first, then MakePlace removes the old one, corrects the row's bounds
 * and trims the end of the sheet. Copies take their sources before positions shift. The row and
 * column settings change these same records, and outline changes raise a flag that FixGuts settles
 * before a save.
 */
#include "xls_compact/records/cell_store.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "xls_compact/records/formula_records.h"
#include "xls_compact/vocabulary/record_ids.h"

namespace xls_compact {

// ---------------------------------------------------------------- rows of cells

TCellRecordList& TBaseRowColList::EnsureRow(int r) {
  while (Count() <= r) rows_.emplace_back(FRowSST);
  // The reference points into rows_, so it must not be kept across a call that adds, inserts or
  // deletes rows.
  return rows_[static_cast<size_t>(r)];
}

void TBaseRowColList::AddRecord(std::unique_ptr<TCellRecord> record, int row) {
  EnsureRow(row).AddRecord(std::move(record));
}

// The rows are cleared before they are copied, so other must be a different list. FRowSST is not
// taken over: rows added later still use this list's own strings.
void TBaseRowColList::CopyFrom(const TBaseRowColList& other) {
  rows_.clear();
  rows_.reserve(other.rows_.size());
  for (const TCellRecordList& row : other.rows_) rows_.emplace_back(row);
}

void TBaseRowColList::ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount,
                                               const TSheetInfo& info) {
  for (TCellRecordList& row : rows_) row.ArrangeInsertRowsAndCols(rowPos, rowCount, colPos, colCount, info);
}

// The end is clipped to the rows that exist: deleting 5 rows from row 10 in a list of 12 erases
// rows 10 and 11. The adjustment below still runs when nothing is erased, since remaining rows may
// need it even if the deleted ones held no cells.
void TBaseRowColList::DeleteRows(int aRow, int aCount, const TSheetInfo& info) {
  if (aCount <= 0 || aRow < 0) return;
  const int last = std::min(aRow + aCount, Count());
  if (aRow < last) rows_.erase(rows_.begin() + aRow, rows_.begin() + last);
  // A negative count means removal. Column position 0x10000 lies past the last column and its
  // count is 0, so only the row direction changes; DeleteCols uses the same device the other way
  // round.
  ArrangeInsertRowsAndCols(aRow, -aCount, 0x10000, 0, info);
}

void TBaseRowColList::DeleteCols(int aCol, int aCount, const TSheetInfo& info) {
  if (aCount <= 0 || aCol < 0) return;
  for (TCellRecordList& row : rows_) {
    // Runs backwards because Delete moves the later cells down by one index, which a forward loop
    // would then skip.
    for (int i = row.Count() - 1; i >= 0; --i) {
      if (row.Column(i) >= aCol && row.Column(i) < aCol + aCount) row.Delete(i);
    }
  }
  ArrangeInsertRowsAndCols(0x10000, 0, aCol, -aCount, info);
}

namespace {
// A cell holding a value (an empty value or text: a blank) at a column with an XF; dates less 1462 in
// 1904 mode. An error text that names no error code raises "Invalid error code".
TPackedCell ValueCell(int col, int xf, const TXlsVariant& value, TSST* sst, bool options1904) {
  switch (value.Kind()) {
    case TXlsVarKind::Int64:
    case TXlsVarKind::UInt64:
    case TXlsVarKind::Double:
    case TXlsVarKind::Currency:
    case TXlsVarKind::Date: {
      double number = value.AsDouble();
      // The 1904 date system starts 1462 days after the 1900 one, so a serial of 40000 is stored
      // as 38538. Only values of kind Date are shifted; a plain number goes in as it is.
      if (value.Kind() == TXlsVarKind::Date && options1904) number -= 1462;
      uint32_t rk;
      // A number that EncodeRK can express takes the compact RK form; any other number is kept as
      // a full double.
      return EncodeRK(number, rk) ? TCellRecordList::MakeRK(col, xf, rk)
                                  : TCellRecordList::MakeNumber(col, xf, number);
    }
    case TXlsVarKind::Text: {
      if (value.Text().empty()) return TCellRecordList::MakeBlank(col, xf);
      // Text cells refer to an entry of the shared string table, so a text cannot be stored
      // without one. The empty text has already left as a blank and needs no table.
      if (!sst) RaiseMessage(ErrWrongExcelRecords);
      return TCellRecordList::MakeText(col, xf, sst->Item(sst->AddString(value.Text(), {})));
    }
    case TXlsVarKind::Boolean:
      return TCellRecordList::MakeBoolErr(col, xf, value.AsBoolean() ? 1 : 0, false);
    case TXlsVarKind::Error: {
      const int code = ErrorTextToCode(value.Text());
      if (code < 0) RaiseMessage(ErrInvalidErrorCode, {value.Text()});
      return TCellRecordList::MakeBoolErr(col, xf, static_cast<uint8_t>(code), true);
    }
    default:
      return TCellRecordList::MakeBlank(col, xf);
  }
}

// A deep copy of a row's cells (only its formula cells when asked). The cells of an array formula or
// data table that the copied band cuts are copied as their values: their block is not copied whole.
std::unique_ptr<TCellRecordList> CopyRow(const TCellRecordList* source, bool onlyFormulas, TSST* sst,
                                         const std::function<bool(const TCellRecord&)>& cut) {
  auto copy = std::make_unique<TCellRecordList>(sst);
  // A missing row gives an empty list rather than null, so the copied rows keep their place in the
  // caller's vector, which is indexed by distance from the first source row.
  if (!source) return copy;
  for (int i = 0; i < source->Count(); ++i) {
    const TCellRecord* record = source->Record(i);
    if (record && cut(*record)) {
      // A cut cell would become a plain value, so a copy of formulas alone leaves it out. The
      // false passed for the 1904 option writes the stored value back without subtracting 1462
      // again.
      if (!onlyFormulas)
        copy->Append(ValueCell(source->Column(i), source->XF(i), source->Value(i), sst, false));
      continue;
    }
    if (onlyFormulas && !source->IsFormula(i)) continue;
    copy->Append(source->CopyCell(i, source->Column(i)));
  }
  return copy;
}
}  // namespace

// Goes from the cell to the first cell of its block, whose record holds the block with its range.
// Formulas outside any block, and cells without a formula, are never cut. A block over rows 2 to 5
// is cut by a band of rows 3 to 9, even for its cells in rows 3 to 5. A missing first cell, a
// missing block or one with fewer than 6 bytes counts as cut; the size is tested before Inside is
// asked.
bool TBaseRowColList::CutBlockCell(const TCellRecord& cell, const TXlsCellRange& band) const {
  const auto* f = dynamic_cast<const TFormulaRecord*>(&cell);
  int firstRow, firstCol;
  if (!f || !f->BlockCell(firstRow, firstCol)) return false;
  TCellRecordList* list = Row(firstRow);
  int index;
  if (!list || !list->Find(firstCol, index)) return true;
  const auto* first = dynamic_cast<const TFormulaRecord*>(list->Record(index));
  const TCellBlockRecord* block = first ? first->Block() : nullptr;
  return !block || block->DataSize() < 6 || !block->Inside(band.Top, band.Bottom, band.Left, band.Right);
}

// Copies the source rows aCount times in a run starting at destRow. Rows 2 to 3 copied twice to
// row 5 insert four rows: 5 and 6 are copies of 2 and 3 with an offset of 3, and 7 and 8 are
// copies with an offset of 5.
void TBaseRowColList::InsertAndCopyRows(int firstRow, int lastRow, int destRow, int aCount,
                                        const TSheetInfo& info, bool onlyFormulas) {
  if (aCount <= 0 || firstRow < 0 || lastRow < firstRow || destRow < 0) return;
  const int block = lastRow - firstRow + 1;
  // The end is worked out in 64 bits, since aCount times the block size could overflow an int, and
  // it is tested before this list changes.
  if (static_cast<int64_t>(destRow) + static_cast<int64_t>(aCount) * block > 65536) {
    RaiseMessage(ErrTooManyEntries,
                 {static_cast<long long>(destRow) + static_cast<long long>(aCount) * block, 65536});
  }
  // The sources as they are before anything moves (a source at or after the destination moves with
  // the rows below it, so its content is the same).
  const TXlsCellRange band{0, firstRow, 255, lastRow};
  const auto cut = [&](const TCellRecord& cell) { return CutBlockCell(cell, band); };
  std::vector<std::unique_ptr<TCellRecordList>> sources;
  for (int s = firstRow; s <= lastRow; ++s) sources.push_back(CopyRow(Row(s), onlyFormulas, FRowSST, cut));
  // Adjusts the existing rows while they still stand at their old indices; the inserts below then
  // move them physically. The sources were copied beforehand, so this shift does not reach them
  // and they get only their own copy offset.
  ArrangeInsertRowsAndCols(destRow, aCount * block, 0x10000, 0, info);
  while (Count() < destRow) rows_.emplace_back(FRowSST);
  // The list has been padded with empty rows up to destRow, so the insert position is valid even
  // when the destination lies past the last stored row.
  int at = destRow;
  for (int k = 0; k < aCount; ++k) {
    for (int s = firstRow; s <= lastRow; ++s) {
      // Each repetition starts from a fresh copy of the source, because the offset is measured
      // from the original row and would add up if one list were adjusted repeatedly.
      TCellRecordList row(*sources[static_cast<size_t>(s - firstRow)]);
      row.ArrangeCopyRowsAndCols(at - s, 0);
      rows_.insert(rows_.begin() + at, std::move(row));
      ++at;
    }
  }
}

// Works like InsertAndCopyRows, but within each row: the source cells are set aside, the cells are
// shifted to make room, and the copies then go in at their target columns. The number of rows
// stays the same.
void TBaseRowColList::InsertAndCopyCols(int firstCol, int lastCol, int destCol, int aCount,
                                        const TSheetInfo& info, bool onlyFormulas) {
  if (aCount <= 0 || firstCol < 0 || lastCol < firstCol || destCol < 0) return;
  const int block = lastCol - firstCol + 1;
  const TXlsCellRange band{firstCol, 0, lastCol, 65535};
  std::vector<std::unique_ptr<TCellRecordList>> sources(rows_.size());
  for (size_t r = 0; r < rows_.size(); ++r) {
    const TCellRecordList& row = rows_[r];
    // Rows without cells keep a null source and are passed over in the second loop. A row with
    // cells but none in the copied columns gets an empty list instead.
    if (row.Count() == 0) continue;
    sources[r] = std::make_unique<TCellRecordList>(FRowSST);
    for (int i = 0; i < row.Count(); ++i) {
      const int c = row.Column(i);
      if (c < firstCol || c > lastCol) continue;
      // A block the copied columns cut is copied as the values of its cells.
      if (row.Record(i) && CutBlockCell(*row.Record(i), band)) {
        if (!onlyFormulas) sources[r]->Append(ValueCell(c, row.XF(i), row.Value(i), FRowSST, false));
      } else if (!onlyFormulas || row.IsFormula(i)) {
        sources[r]->Append(row.CopyCell(i, c));
      }
    }
  }
  ArrangeInsertRowsAndCols(0x10000, 0, destCol, aCount * block, info);
  for (size_t r = 0; r < rows_.size(); ++r) {
    if (!sources[r]) continue;
    for (int k = 0; k < aCount; ++k) {
      for (int i = 0; i < sources[r]->Count(); ++i) {
        // Copying columns 1 to 2 twice to column 4 gives a block of 2, so the second copy of
        // column 2 goes to 4 + (2 - 1) + 1 * 2 = 7.
        const int target = destCol + (sources[r]->Column(i) - firstCol) + k * block;
        if (target > 255) RaiseMessage(ErrTooManyEntries, {target, 255});
        int at;
        // Find is used for the insert position it sets when the column is not there, which keeps
        // the row in column order.
        rows_[r].Find(target, at);
        rows_[r].Insert(at, sources[r]->CopyCell(i, target));
      }
    }
  }
}

void TBaseRowColList::SaveToStream(TBiffStream& stream) { SaveRangeToStream(stream, kWholeSheet); }

void TBaseRowColList::SaveRangeToStream(TBiffStream& stream, const TXlsCellRange& range) {
  for (int r = 0; r < Count(); ++r) rows_[static_cast<size_t>(r)].SaveOrSizeRange(&stream, r, range, false);
}

int64_t TBaseRowColList::TotalSize() const {
  int64_t total = 0;
  for (int r = 0; r < Count(); ++r) total += Row(r)->FixTotalSize(r, false);
  return total;
}

int64_t TBaseRowColList::TotalRangeSize(const TXlsCellRange& range) const {
  int64_t total = 0;
  for (int r = std::max(range.Top, 0); r <= range.Bottom && r < Count(); ++r) {
    // With a null stream, SaveOrSizeRange only counts the bytes it would write.
    if (Row(r)) total += Row(r)->SaveOrSizeRange(nullptr, r, range, false);
  }
  return total;
}

// ---------------------------------------------------------------- values

void TCellList::CheckRowCol(int row, int col) const {
  if (row < 0 || row > 65535) RaiseMessage(ErrInvalidRow, {row});
  if (col < 0 || col > 255) RaiseMessage(ErrInvalidCol, {col});
}

// The row's format wins over the column's, and 15 is the answer when neither sets one. SetValueX2
// compares a blank with this result to decide whether it must be stored, so a change in the order
// changes which blanks are kept.
int TCellList::DefaultFormat(int row, int col) const {
  if (FRowRecordList->HasRow(row) && FRowRecordList->GetItems(row)->IsFormatted()) {
    return FRowRecordList->GetItems(row)->XF();
  }
  if (FColInfoList) {
    int index;
    if (FColInfoList->Find(col, index)) return (*FColInfoList)[index].XF;
  }
  return 15;
}

void TCellList::FixFormats(int xfCount, int defaultXF) {
  for (TCellRecordList& row : rows_) {
    for (int i = 0; i < row.Count(); ++i) {
      if (row.XF(i) >= xfCount) row.SetXF(i, defaultXF);
    }
  }
}

TXlsVariant TCellList::GetValueX2(int row, int col, int& xf, bool& isFormula, TRTFRunList* runs) {
  CheckRowCol(row, col);
  // The runs are cleared before the lookup, so runs from an earlier call do not survive when there
  // is no cell.
  if (runs) runs->clear();
  xf = -1;
  isFormula = false;
  TCellRecordList* list = Row(row);
  int index;
  if (!list || !list->Find(col, index)) return {};
  xf = list->XF(index);
  isFormula = list->IsFormula(index);
  return list->Value(index, runs);
}

// Brings the ROW record in line with the cells left in the row. The maximum is one past the last
// column: cells in columns 3 and 7 give 3 and 8. An emptied row keeps its ROW record with bounds 0
// and 0 if the record was modified, since it still carries settings; otherwise the record is
// removed.
void TCellList::KeepRowBounds(int row) {
  TCellRecordList* list = Row(row);
  TRowEntry* rowRecord = FRowRecordList->HasRow(row) ? FRowRecordList->GetItems(row) : nullptr;
  if (!rowRecord) return;
  if (list && list->Count() > 0) {
    int first = 255, last = 0;
    for (int i = 0; i < list->Count(); ++i) {
      first = std::min(first, list->Column(i));
      last = std::max(last, list->Column(i));
    }
    rowRecord->SetMinCol(static_cast<uint32_t>(first));
    rowRecord->SetMaxCol(static_cast<uint32_t>(last + 1));
  } else if (rowRecord->IsModified()) {
    rowRecord->SetMinCol(0);
    rowRecord->SetMaxCol(0);
  } else {
    FRowRecordList->RemoveRecord(row);
  }
}

// Removes rows from the end until it meets one with cells, one with a modified ROW record, or
// stopRow. MakePlace passes the row about to receive a cell as stopRow, as that row may be empty
// at that moment; -1 protects no row.
void TCellList::TrimEnd(int stopRow) {
  auto rowHasCells = [&](int r) {
    TCellRecordList* list = Row(r);
    return list && list->Count() > 0;
  };
  // The two lists may differ in length, so the scan starts at the end of the longer one and tests
  // each before deleting. With 5 cell rows and 8 ROW entries, rows 7 to 5 are removed from the ROW
  // list alone.
  int last = std::max(Count(), FRowRecordList->Count()) - 1;
  for (; last >= 0; --last) {
    if (last == stopRow) break;
    if (rowHasCells(last)) break;
    if (FRowRecordList->HasRow(last) && FRowRecordList->GetItems(last)->IsModified()) break;
    if (last < FRowRecordList->Count()) FRowRecordList->Delete(last);
    if (last < Count()) DeleteRowList(last);
  }
}

int TCellList::NewCellFormat(int row, int col, int xf) {
  CheckRowCol(row, col);
  if (xf >= 0) return xf;
  TCellRecordList* list = Row(row);
  int index = -1;
  return list && list->Find(col, index) ? list->XF(index) : DefaultFormat(row, col);
}

void TCellList::SetValueX2(int row, int col, const TXlsVariant& value, int xf, const TRTFRunList* runs,
                           bool options1904) {
  CheckRowCol(row, col);
  // The ROW record must exist before MakePlace reads it. If the value turns out to leave no cell,
  // KeepRowBounds and TrimEnd can remove the record again.
  FRowRecordList->AddRow(row);
  const int d = DefaultFormat(row, col);
  TCellRecordList* list = Row(row);
  int index = -1;
  const bool hasCell = list && list->Find(col, index);
  // An XF given by the caller comes first, then that of the cell already there, then the
  // position's default.
  int f = hasCell ? list->XF(index) : d;
  if (xf >= 0) f = xf;

  // The new cell, with its value, is complete before the old cell goes. A blank in the position's own
  // format is no cell at all.
  const bool blank = value.Kind() == TXlsVarKind::Empty || value.Kind() == TXlsVarKind::Null ||
                     (value.Kind() == TXlsVarKind::Text && value.Text().empty());
  TPackedCell cell;
  // Formatted text is added to the string table here because ValueCell adds its texts without
  // runs.
  if (value.Kind() == TXlsVarKind::Text && !blank && runs && !runs->empty()) {
    if (!FSST) RaiseMessage(ErrWrongExcelRecords);
    cell = TCellRecordList::MakeText(col, f, FSST->Item(FSST->AddString(value.Text(), *runs)));
  } else {
    cell = ValueCell(col, f, value, FSST, options1904);
  }
  // With a default format of 15, writing an empty value with XF 20 stores a blank that carries the
  // 20, while the same write with XF 15 removes the cell.
  PlaceCell(row, col, hasCell ? index : -1, blank && f == d ? nullptr : &cell);
}

void TCellList::PlaceRecord(int row, int col, int oldIndex, std::unique_ptr<TCellRecord> record) {
  int at = 0;
  if (TCellRecordList* cells = MakePlace(row, col, oldIndex, record != nullptr, at))
    cells->InsertRecord(at, std::move(record));
}

// The caller's cell is moved from, so it must not be used afterwards; a null pointer empties the
// position.
void TCellList::PlaceCell(int row, int col, int oldIndex, TPackedCell* cell) {
  int at = 0;
  if (TCellRecordList* cells = MakePlace(row, col, oldIndex, cell != nullptr, at))
    cells->Insert(at, std::move(*cell));
}

// Prepares a row for a new cell in a fixed order: remove the old cell, tidy the end of the sheet,
// then fetch the row and find the position. The index found before the removal is not reused, and
// the row is fetched again because trimming may change the list of rows.
TCellRecordList* TCellList::MakePlace(int row, int col, int oldIndex, bool placing, int& at) {
  TCellRecordList* list = Row(row);
  if (oldIndex >= 0 && list) list->Delete(oldIndex);
  // Done only when the position stays empty. While a cell is being replaced, its row may be empty
  // for a moment, and KeepRowBounds could then remove the ROW record that is read below.
  if (!placing) KeepRowBounds(row);
  TrimEnd(placing ? row : -1);
  if (!placing) return nullptr;

  TRowEntry* rowRecord = FRowRecordList->GetItems(row);
  TCellRecordList& cells = EnsureRow(row);
  // The first cell of a row sets both bounds, so column 4 gives 4 and 5. Later cells only widen
  // them: bounds 2 and 6 become 2 and 10 for a cell in column 9.
  if (cells.Count() == 0) {
    rowRecord->SetMinCol(static_cast<uint32_t>(col));
    rowRecord->SetMaxCol(static_cast<uint32_t>(col + 1));
  } else {
    if (rowRecord->MaxCol() < col + 1) rowRecord->SetMaxCol(static_cast<uint32_t>(col + 1));
    if (rowRecord->MinCol() > col) rowRecord->SetMinCol(static_cast<uint32_t>(col));
  }
  cells.Find(col, at);
  return &cells;
}

void TCellList::SetFormat(int row, int col, int xf) {
  CheckRowCol(row, col);
  TCellRecordList* list = Row(row);
  int index;
  if (list && list->Find(col, index)) {
    list->SetXF(index, xf);
    return;
  }
  // With no cell to change, the format is carried by a new blank. SetValueX2 stores none if the
  // position already has this format by default.
  SetValueX2(row, col, TXlsVariant::Null(), xf, nullptr, false);
}

// ---------------------------------------------------------------- TCells

void TCells::AddCell(std::unique_ptr<TCellRecord> record, int row) {
  if (record->Column() > 255) RaiseMessage(ErrInvalidCol, {static_cast<int>(record->Column())});
  FCellList.AddRecord(std::move(record), row);
}

void TCells::AddMultipleCells(TMultipleValueRecord& record) {
  while (!record.Eof()) {
    auto cell = record.ExtractOneRecord();
    // The row is read before the call, because the order in which arguments are evaluated is not
    // fixed and the record might already have been moved away.
    const int row = cell->Row();
    AddCell(std::move(cell), row);
  }
}

// A column past the last is refused before its row is made.
void TCells::AddPacked(int row, TPackedCell&& cell) {
  if (cell.Col > 255) RaiseMessage(ErrInvalidCol, {static_cast<int>(cell.Col)});
  TCellRecordList& list = FCellList.EnsureRow(row);
  // A row read after its ROW record gets the room its column range asks for at once.
  if (list.Capacity() == 0) {
    if (const TRowEntry* r = FRowList.HasRow(row) ? FRowList.GetItems(row) : nullptr;
        r && r->MaxCol() > r->MinCol())
      list.Reserve(std::min<size_t>(256, static_cast<size_t>(r->MaxCol() - r->MinCol())));
  }
  // Cells go in as they are read, without a search for an earlier one in the same column; FixRows
  // settles such duplicates once loading is done.
  list.Append(std::move(cell));
}

void TCells::FixRows() {
  // Every row that holds cells needs a ROW record, however long the ROW list already is: a save writes
  // the rows from the first ROW record on, so cells of a row without one before it would be lost.
  const bool shorter = FRowList.Count() < FCellList.Count();
  for (int r = 0; r < FCellList.Count(); ++r) {
    TCellRecordList* list = FCellList.Row(r);
    if (!list || list->Count() == 0) continue;
    // A position defined twice (a MULBLANK and then a LABELSST over it, say) keeps the cell read last.
    list->KeepLastOfEachColumn();
    list->ShrinkToFit();
    if (!FRowList.HasRow(r)) {
      FRowList.AddRow(r);
      SetRowBounds(r);
    } else {
      WidenRowBounds(r);
    }
  }
  // The flag was taken before the loop, since AddRow lengthens the ROW list. The last row of the
  // cell list gets a ROW record even if it is empty, so the ROW list reaches as far as the cells.
  if (shorter && FCellList.Count() > 0) FRowList.AddRow(FCellList.Count() - 1);
  FRowList.ShrinkToFit();
  FCellList.ShrinkToFit();
}

void TCells::WidenRowBounds(int r) {
  // A ROW record's column range as read may miss cells of its row (a last column of 0, say); the saved
  // range always covers them, or the save would leave them out.
  TCellRecordList* list = FCellList.Row(r);
  if (!list || list->Count() == 0) return;
  TRowEntry* row = FRowList.GetItems(r);
  // Relies on the cells being in column order, which holds once KeepLastOfEachColumn has run;
  // SetRowBounds scans every cell instead.
  const int first = list->Column(0), last = list->Column(list->Count() - 1);
  if (row->MinCol() > first) row->SetMinCol(static_cast<uint32_t>(first));
  if (row->MaxCol() < last + 1) row->SetMaxCol(static_cast<uint32_t>(last + 1));
}

// Sets the bounds exactly, so they can shrink as well as grow, which is needed after columns are
// deleted. A row without cells gets 0 and 0.
void TCells::SetRowBounds(int r) {
  int first = -1, last = -1;
  if (TCellRecordList* list = FCellList.Row(r)) {
    for (int i = 0; i < list->Count(); ++i) {
      const int c = list->Column(i);
      if (first < 0 || c < first) first = c;
      last = std::max(last, c);
    }
  }
  FRowList.GetItems(r)->SetMinCol(first < 0 ? 0u : static_cast<uint32_t>(first));
  FRowList.GetItems(r)->SetMaxCol(first < 0 ? 0u : static_cast<uint32_t>(last + 1));
}

void TCells::RecalcRowBounds() {
  for (int r = 0; r < FRowList.Count(); ++r) {
    if (FRowList.HasRow(r)) SetRowBounds(r);
  }
}

void TCells::DeleteRows(int aRow, int aCount, const TSheetInfo& info) {
  FRowList.DeleteRows(aRow, aCount, info);
  FCellList.DeleteRows(aRow, aCount, info);
}

void TCells::InsertAndCopyRows(int firstRow, int lastRow, int destRow, int aCount, const TSheetInfo& info,
                               bool onlyFormulas) {
  if (aCount <= 0 || firstRow < 0 || lastRow < firstRow || destRow < 0) return;
  FRowList.InsertAndCopyRows(firstRow, lastRow, destRow, aCount, info);
  FCellList.InsertAndCopyRows(firstRow, lastRow, destRow, aCount, info, onlyFormulas);
}

void TCells::DeleteCols(int aCol, int aCount, const TSheetInfo& info) {
  FCellList.DeleteCols(aCol, aCount, info);
  RecalcRowBounds();
}

void TCells::InsertAndCopyCols(int firstCol, int lastCol, int destCol, int aCount, const TSheetInfo& info,
                               bool onlyFormulas) {
  FCellList.InsertAndCopyCols(firstCol, lastCol, destCol, aCount, info, onlyFormulas);
  // The column settings move only when the columns are inserted in the very sheet whose formulas
  // are being adjusted.
  if (FColInfoList && info.InsSheet == info.FormulaSheet) {
    const int inserted = aCount * (lastCol - firstCol + 1);
    FColInfoList->ArrangeInsertCols(destCol, inserted, info);
    // Source columns at or right of the destination moved with the inserted columns.
    const int moved = firstCol >= destCol ? inserted : 0;
    FColInfoList->CopyCols(firstCol + moved, lastCol + moved, destCol, aCount, info);
  }
  RecalcRowBounds();
}

// Writing and measuring share this one path, so both take the same rows and limits; without a
// stream it only adds up sizes. The limits come from the ROW records, not from the cells, so the
// bounds of these records must be right before the call.
int64_t TCells::SaveOrSize(TBiffStream* stream, const TXlsCellRange* range) {
  int top = 0;
  while (top < FRowList.Count() && !FRowList.HasRow(top)) ++top;
  // Without any ROW record the search runs off the end, and top goes back to 0.
  if (top >= FRowList.Count()) top = 0;
  int bottom = FRowList.Count() - 1;
  int right = 0;
  for (int r = 0; r < FRowList.Count(); ++r) {
    // MaxCol is one past the last column, while right is the last column itself.
    if (FRowList.HasRow(r)) right = std::max(right, FRowList.GetItems(r)->MaxCol() - 1);
  }
  int left = 0;
  if (range) {
    // A requested range can only narrow the rows and the right side. If it misses the sheet, top
    // ends up past bottom or left past right.
    top = std::max(top, range->Top);
    bottom = std::min(bottom, range->Bottom);
    left = range->Left;
    right = std::min(right, range->Right);
  }
  const TXlsCellRange cellRange{left, top, right, bottom};

  if (stream) {
    uint8_t dim[18] = {};
    rtl::StoreLE<uint16_t>(dim, RecordId::Dimensions);
    rtl::StoreLE<uint16_t>(dim + 2, 14);
    // A range that holds none of the sheet's rows or columns has empty dimensions.
    if (!range || (top <= bottom && left <= right)) {
      // The first row and column are stored as they are, the last ones plus one: rows 2 to 9 and
      // columns 0 to 4 are written as 2, 10, 0 and 5.
      rtl::StoreLE<uint32_t>(dim + 4, static_cast<uint32_t>(top));
      rtl::StoreLE<uint32_t>(dim + 8, static_cast<uint32_t>(bottom + 1));
      rtl::StoreLE<uint16_t>(dim + 12, static_cast<uint32_t>(left));
      rtl::StoreLE<uint16_t>(dim + 14, static_cast<uint32_t>(right + 1));
    }
    stream->WriteMem(dim, sizeof dim);
  }
  // In a range, an array formula or a table whose block is not wholly inside the range is written as
  // the values of its cells: the cells of the block outside the range are not in the file.
  const TCellRecordList::TValueOnlyTest cutBlock = [&](const TCellRecord& cell) {
    // Reads range without a test, which holds because the test is handed on only when there is a
    // range.
    return FCellList.CutBlockCell(cell, *range);
  };
  const TCellRecordList::TValueOnlyTest* valueOnly = range ? &cutBlock : nullptr;
  // The DIMENSIONS record counts 4 bytes of header and 14 of data, whether or not it is written.
  int64_t total = 18;
  // Rows are saved in blocks of 32, with the ROW records of a block ahead of its cells. Rows 0 to
  // 40 give a block of 0 to 31 and one of 32 to 40.
  for (int blockStart = top; blockStart <= bottom; blockStart += 32) {
    const int blockEnd = std::min(bottom, blockStart + 31);
    for (int r = blockStart; r <= blockEnd; ++r) {
      if (!FRowList.HasRow(r)) continue;
      if (stream) FRowList.SaveRangeToStream(*stream, r, left, right);
      total += FRowList.TotalSize(r);
    }
    for (int r = blockStart; r <= blockEnd; ++r) {
      TCellRecordList* list = FCellList.Row(r);
      if (list) total += list->SaveOrSizeRange(stream, r, cellRange, false, valueOnly);
    }
  }
  return total;
}

}  // namespace xls_compact

namespace xls_compact {

// ---------------------------------------------------------------- column and row settings

void TRowColSettings::CheckCol(int aCol) {
  if (aCol < 0 || aCol > 255) RaiseMessage(ErrInvalidCol, {aCol});
}

void TRowColSettings::CheckRow(int aRow) {
  if (aRow < 0 || aRow > 65535) RaiseMessage(ErrInvalidRow, {aRow});
}

void TRowColSettings::LoadDefaults(const TDefRowHeightRecord* rowHeight,
                                   const TStandardWidthRecord* standardWidth,
                                   const TDefColWidthRecord* defColWidth) {
  // A default without its record stays as it was. A DEFCOLWIDTH of 10 gives 2930 even beside a
  // STANDARDWIDTH; one of 8 gives way to STANDARDWIDTH, and gives 2344 when there is none.
  if (rowHeight) FDefRowHeight = rowHeight->Height();
  // STANDARDWIDTH decides unless DEFCOLWIDTH gives a width other than the usual 8 characters.
  if (defColWidth && (defColWidth->Width() != 8 || !standardWidth))
    FDefColWidth = defColWidth->Width() * 293;
  else if (standardWidth)
    FDefColWidth = standardWidth->Width();
}

TColInfo* TRowColSettings::ColEntry(int aCol) {
  int index;
  return FColInfo->Find(aCol, index) ? &(*FColInfo)[index] : nullptr;
}

// The width, XF and options serve only to make a new entry; an existing entry is returned
// unchanged, so callers must set their value on it themselves.
TColInfo& TRowColSettings::EnsureColEntry(int aCol, int width, int xf, int options) {
  int index;
  if (!FColInfo->Find(aCol, index)) {
    FColInfo->Insert(index, {static_cast<uint16_t>(aCol), static_cast<uint16_t>(width),
                             static_cast<uint16_t>(xf), static_cast<uint16_t>(options)});
  }
  return (*FColInfo)[index];
}

int TRowColSettings::GetColWidth(int aCol, bool HiddenIsZero) {
  CheckCol(aCol);
  const TColInfo* c = ColEntry(aCol);
  if (!c) return FDefColWidth;
  // Bit 0 of the options marks a hidden column. Its width stays stored, so the caller chooses
  // between that width and 0.
  if (HiddenIsZero && (c->Options & 1)) return 0;
  return c->Width;
}

void TRowColSettings::SetColWidth(int aCol, int Value) {
  CheckCol(aCol);
  if (TColInfo* c = ColEntry(aCol))
    c->Width = static_cast<uint16_t>(Value);
  else
    EnsureColEntry(aCol, Value, 15, 0);
}

bool TRowColSettings::GetColHidden(int aCol) {
  CheckCol(aCol);
  const TColInfo* c = ColEntry(aCol);
  return c && (c->Options & 1);
}

void TRowColSettings::SetColHidden(int aCol, bool Value) {
  CheckCol(aCol);
  TColInfo* c = ColEntry(aCol);
  // Hiding sets the flag and leaves the width alone, so that showing the column brings the old
  // width back. A column without an entry gets one with the default width for the same reason.
  if (Value) {
    if (c)
      c->Options |= 1;
    else
      EnsureColEntry(aCol, FDefColWidth, 15, 1);
    return;
  }
  if (!c) return;
  c->Options &= static_cast<uint16_t>(~1u);
  // A column of width 0 would stay invisible after the flag is cleared, so it takes the default
  // width.
  if (c->Width == 0) c->Width = static_cast<uint16_t>(FDefColWidth);
}

int TRowColSettings::GetColFormat(int aCol) {
  CheckCol(aCol);
  const TColInfo* c = ColEntry(aCol);
  return c ? c->XF : -1;
}

void TRowColSettings::SetColFormat(int aCol, int Value) {
  CheckCol(aCol);
  if (TColInfo* c = ColEntry(aCol))
    c->XF = static_cast<uint16_t>(Value);
  else
    EnsureColEntry(aCol, FDefColWidth, Value, 0);
  // A cell's own XF decides over the column's, so the cells already in the column are changed too.
  // Empty positions in a row with its own format still take the row's, as DefaultFormat asks the
  // row first.
  TCellList& cells = FCells->CellList();
  for (int r = 0; r < cells.Count(); ++r) {
    TCellRecordList* row = cells.Row(r);
    int index;
    if (row && row->Find(aCol, index)) row->SetXF(index, Value);
  }
}

int TRowColSettings::GetColOutlineLevel(int aCol) {
  CheckCol(aCol);
  const TColInfo* c = ColEntry(aCol);
  return c ? c->GetColOutlineLevel() : 0;
}

void TRowColSettings::SetColOulineLevel(int aCol, int Value) {
  CheckCol(aCol);
  // The flag makes FixGuts work out the GUTS record again before a save; the setter does not
  // compute the levels itself.
  EnsureGuts().RecalcNeeded = true;
  TColInfo* c = ColEntry(aCol);
  if (!c) c = &EnsureColEntry(aCol, FDefColWidth, 15, 0);
  c->SetColOutlineLevel(Value);
}

int TRowColSettings::GetRowHeight(int aRow, bool HiddenIsZero) {
  CheckRow(aRow);
  TRowRecordList& rows = FCells->RowList();
  if (!rows.HasRow(aRow)) return FDefRowHeight;
  if (HiddenIsZero && rows.GetItems(aRow)->IsHidden()) return 0;
  return rows.GetItems(aRow)->Height();
}

void TRowColSettings::SetRowHeight(int aRow, int Value) {
  CheckRow(aRow);
  FCells->RowList().SetRowHeight(aRow, Value);
}

bool TRowColSettings::GetRowHidden(int aRow) {
  CheckRow(aRow);
  return FCells->RowList().HasRow(aRow) && FCells->RowList().GetItems(aRow)->IsHidden();
}

void TRowColSettings::SetRowHidden(int aRow, bool Value) {
  CheckRow(aRow);
  FCells->RowList().AddRow(aRow);
  FCells->RowList().GetItems(aRow)->Hide(Value);
}

int TRowColSettings::GetRowFormat(int aRow) {
  CheckRow(aRow);
  TRowRecordList& rows = FCells->RowList();
  // A ROW record may exist just for a height or for its cells, so its XF counts only when the row
  // is marked as formatted; otherwise the answer is -1.
  return rows.HasRow(aRow) && rows.GetItems(aRow)->IsFormatted() ? rows.GetItems(aRow)->XF() : -1;
}

void TRowColSettings::SetRowFormat(int aRow, int Value) {
  CheckRow(aRow);
  FCells->RowList().AddRow(aRow);
  FCells->RowList().GetItems(aRow)->SetXF(static_cast<uint32_t>(Value));
  // As with columns, the cells present take the new XF, since their own would otherwise hide the
  // row's.
  if (TCellRecordList* row = FCells->CellList().Row(aRow)) {
    for (int i = 0; i < row->Count(); ++i) row->SetXF(i, Value);
  }
}

int TRowColSettings::GetRowOutlineLevel(int aRow) {
  CheckRow(aRow);
  TRowRecordList& rows = FCells->RowList();
  return rows.HasRow(aRow) ? rows.GetItems(aRow)->RowOutlineLevel() : 0;
}

void TRowColSettings::SetRowOulineLevel(int aRow, int Value) {
  CheckRow(aRow);
  EnsureGuts().RecalcNeeded = true;
  FCells->RowList().AddRow(aRow);
  FCells->RowList().GetItems(aRow)->SetRowOutlineLevel(Value);
}

namespace {
int Adjusted(int value, double adjustment) {
  // A factor of 1 or any negative factor leaves the value as it is. Other results are rounded,
  // halves to even in the default rounding mode: 255 * 1.5 = 382.5 gives 382.
  if (adjustment == 1 || adjustment < 0) return value;
  return static_cast<int>(std::nearbyint(value * adjustment));
}
}  // namespace

void TRowColSettings::RecalcRowHeights(TRowHeightCalc& calc, int Row1, int Row2, bool Forced,
                                       bool KeepAutoFit, double Adjustment) {
  TRowRecordList& rows = FCells->RowList();
  TCellList& cells = FCells->CellList();
  for (int r = std::max(Row1, 0); r <= Row2 && r < rows.Count(); ++r) {
    if (!rows.HasRow(r)) continue;
    TRowEntry* row = rows.GetItems(r);
    if (!Forced && !row->IsAutoHeight()) continue;
    const int rowXf = row->XF();
    // The row itself is measured first, as column 0 with an empty text in the row's format, so a
    // row without cells still gets a height. Cells can only raise it.
    int height = calc.CalcCellHeight(r + 1, 0, u"", rowXf, 1, 1);
    if (TCellRecordList* list = cells.Row(r)) {
      for (int i = 0; i < list->Count(); ++i) {
        const int col = list->Column(i);
        int xf;
        bool formula;
        const std::u16string text = cells.GetValueX2(r, col, xf, formula).AsText();
        if (xf < 0) xf = rowXf;
        height = std::max(height, calc.CalcCellHeight(r + 1, col + 1, text, xf, 1, 1));
      }
    }
    // The adjusted height is held between 0 and 32767 before it is stored.
    height = std::min(Adjusted(height, Adjustment), 32767);
    row->SetHeight(static_cast<uint32_t>(std::max(height, 0)));
    // Unless automatic fitting is to be kept, the row becomes one of manual height, and later
    // calls without Forced pass it over.
    if (!KeepAutoFit) row->ManualHeight();
  }
}

void TRowColSettings::RecalcColWidths(TColWidthCalc& calc, int Col1, int Col2, bool IgnoreStrings,
                                      double Adjustment) {
  TCellList& cells = FCells->CellList();
  for (int col = std::max(Col1, 0); col <= Col2 && col <= 255; ++col) {
    int width = 0;
    for (int r = cells.Count() - 1; r >= 0; --r) {
      TCellRecordList* list = cells.Row(r);
      int index;
      if (!list || !list->Find(col, index)) continue;
      if (IgnoreStrings && list->Kind(index) == TCellKind::Text) continue;
      int xf;
      bool formula;
      const std::u16string text = cells.GetValueX2(r, col, xf, formula).AsText();
      width = std::max(width, calc.CalcCellWidth(r + 1, col + 1, text, xf, 1, 1));
    }
    width = std::min(Adjusted(width, Adjustment), 65535);
    // A width of 0 means that no cell was measured or that the measure gave nothing; the column
    // then keeps its present width instead of collapsing.
    if (width > 0) SetColWidth(col, width);
  }
}

TGutsRecord* TRowColSettings::Guts() {
  for (int i = 0; i < FFirstRecords->Count(); ++i) {
    if (auto* g = dynamic_cast<TGutsRecord*>((*FFirstRecords)[i])) return g;
  }
  return nullptr;
}

TGutsRecord& TRowColSettings::EnsureGuts() {
  if (TGutsRecord* g = Guts()) return *g;
  // A new GUTS record goes directly before DEFAULTROWHEIGHT, or to the end when the list has no
  // such record.
  int at = FFirstRecords->Count();
  for (int i = 0; i < FFirstRecords->Count(); ++i) {
    if (dynamic_cast<TDefRowHeightRecord*>((*FFirstRecords)[i])) {
      at = i;
      break;
    }
  }
  auto guts = std::make_unique<TGutsRecord>(RecordId::Guts, TRecordData(8, 0));
  // The reference is taken before ownership moves to the list; the record itself stays where it is
  // in memory, so it remains valid.
  TGutsRecord& ref = *guts;
  FFirstRecords->Insert(at, std::move(guts));
  return ref;
}

void TRowColSettings::FixGuts() {
  TGutsRecord* g = Guts();
  // Without the flag a loaded GUTS record is saved as it was read. Clearing the flag at the end
  // makes a second call do nothing until another outline level is set.
  if (!g || !g->RecalcNeeded) return;
  FCells->RowList().CalcGuts(*g);
  FColInfo->CalcGuts(*g);
  g->RecalcNeeded = false;
}

}  // namespace xls_compact
