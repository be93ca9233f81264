#include "xls_compact/records/cell_store.h"

#include <algorithm>
#include <cmath>

namespace xls_compact {

// ---------------------------------------------------------------- rows of record lists

TCellRecordList& TBaseRowColList::EnsureRow(int r) {
  while (Count() <= r) rows_.push_back(nullptr);
  auto& slot = rows_[static_cast<size_t>(r)];
  if (!slot) slot = std::make_unique<TCellRecordList>();
  return *slot;
}

void TBaseRowColList::AddRecord(std::unique_ptr<TCellRecord> record, int row) { EnsureRow(row).Add(std::move(record)); }

void TBaseRowColList::CopyFrom(const TBaseRowColList& other) {
  rows_.clear();
  for (const auto& row : other.rows_) {
    if (!row) {
      rows_.push_back(nullptr);
      continue;
    }
    auto copy = std::make_unique<TCellRecordList>();
    copy->CopyFrom(row.get());
    rows_.push_back(std::move(copy));
  }
}

void TBaseRowColList::ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount,
                                               const TSheetInfo& info) {
  for (auto& row : rows_) {
    if (row) row->ArrangeInsertRowsAndCols(rowPos, rowCount, colPos, colCount, info);
  }
}

void TBaseRowColList::DeleteRows(int aRow, int aCount, const TSheetInfo& info) {
  if (aCount <= 0 || aRow < 0) return;
  const int last = std::min(aRow + aCount, Count());
  if (aRow < last) rows_.erase(rows_.begin() + aRow, rows_.begin() + last);
  ArrangeInsertRowsAndCols(aRow, -aCount, 0x10000, 0, info);
}

void TBaseRowColList::DeleteCols(int aCol, int aCount, const TSheetInfo& info) {
  if (aCount <= 0 || aCol < 0) return;
  for (auto& row : rows_) {
    if (!row) continue;
    for (int i = row->Count() - 1; i >= 0; --i) {
      const TBaseRowColRecord* r = row->RowCol(i);
      if (r && r->Column() >= aCol && r->Column() < aCol + aCount) row->Delete(i);
    }
  }
  ArrangeInsertRowsAndCols(0x10000, 0, aCol, -aCount, info);
}

namespace {
// A deep copy of a row's records (only its formula cells when asked).
std::unique_ptr<TCellRecordList> CopyRow(const TCellRecordList* source, bool onlyFormulas) {
  auto copy = std::make_unique<TCellRecordList>();
  if (!source) return copy;
  for (int i = 0; i < source->Count(); ++i) {
    const TCellRecord* c = source->Cell(i);
    if (!c || (onlyFormulas && !c->IsFormula())) continue;
    copy->Add(c->CopyTo());
  }
  return copy;
}
}  // namespace

void TBaseRowColList::InsertAndCopyRows(int firstRow, int lastRow, int destRow, int aCount, const TSheetInfo& info,
                                        bool onlyFormulas) {
  if (aCount <= 0 || firstRow < 0 || lastRow < firstRow || destRow < 0) return;
  const int block = lastRow - firstRow + 1;
  if (static_cast<int64_t>(destRow) + static_cast<int64_t>(aCount) * block > 65536) {
    RaiseMessage(ErrTooManyEntries, {static_cast<long long>(destRow) + static_cast<long long>(aCount) * block, 65536});
  }
  // The sources as they are before anything moves (a source at or after the destination moves with
  // the rows below it, so its content is the same).
  std::vector<std::unique_ptr<TCellRecordList>> sources;
  for (int s = firstRow; s <= lastRow; ++s) sources.push_back(CopyRow(Row(s), onlyFormulas));
  ArrangeInsertRowsAndCols(destRow, aCount * block, 0x10000, 0, info);
  while (Count() < destRow) rows_.push_back(nullptr);
  int at = destRow;
  for (int k = 0; k < aCount; ++k) {
    for (int s = firstRow; s <= lastRow; ++s) {
      auto row = std::make_unique<TCellRecordList>();
      row->CopyFrom(sources[static_cast<size_t>(s - firstRow)].get());
      row->ArrangeCopyRowsAndCols(at - s, 0);
      rows_.insert(rows_.begin() + at, std::move(row));
      ++at;
    }
  }
}

void TBaseRowColList::InsertAndCopyCols(int firstCol, int lastCol, int destCol, int aCount, const TSheetInfo& info,
                                        bool onlyFormulas) {
  if (aCount <= 0 || firstCol < 0 || lastCol < firstCol || destCol < 0) return;
  const int block = lastCol - firstCol + 1;
  std::vector<std::vector<std::unique_ptr<TBaseRecord>>> sources(rows_.size());
  for (size_t r = 0; r < rows_.size(); ++r) {
    if (!rows_[r]) continue;
    for (int i = 0; i < rows_[r]->Count(); ++i) {
      const TCellRecord* c = rows_[r]->Cell(i);
      if (c && c->Column() >= firstCol && c->Column() <= lastCol && (!onlyFormulas || c->IsFormula())) {
        sources[r].push_back(c->CopyTo());
      }
    }
  }
  ArrangeInsertRowsAndCols(0x10000, 0, destCol, aCount * block, info);
  for (size_t r = 0; r < rows_.size(); ++r) {
    for (int k = 0; k < aCount; ++k) {
      for (const auto& src : sources[r]) {
        auto copy = src->CopyTo();
        auto* cell = static_cast<TCellRecord*>(copy.get());
        const int target = destCol + (cell->Column() - firstCol) + k * block;
        if (target > 255) RaiseMessage(ErrTooManyEntries, {target, 255});
        cell->ArrangeCopyRowsAndCols(0, target - cell->Column());
        int at;
        rows_[r]->Find(target, at);
        rows_[r]->Insert(at, std::move(copy));
      }
    }
  }
}

void TBaseRowColList::SaveToStream(TBiffStream& stream) {
  for (auto& row : rows_) {
    if (row) row->SaveToStream(stream);
  }
}

void TBaseRowColList::SaveRangeToStream(TBiffStream& stream, const TXlsCellRange& range) {
  for (auto& row : rows_) {
    if (row) row->SaveRangeToStream(stream, range);
  }
}

int64_t TBaseRowColList::TotalSize() const {
  int64_t total = 0;
  for (const auto& row : rows_) {
    if (row) total += row->GetTotalSize();
  }
  return total;
}

int64_t TBaseRowColList::TotalRangeSize(const TXlsCellRange& range) const {
  int64_t total = 0;
  for (int r = std::max(range.Top, 0); r <= range.Bottom && r < Count(); ++r) {
    if (Row(r)) total += Row(r)->TotalRangeSize(range, false);
  }
  return total;
}

// ---------------------------------------------------------------- values

void TCellList::CheckRowCol(int row, int col) const {
  if (row < 0 || row > 65535) RaiseMessage(ErrInvalidRow, {row});
  if (col < 0 || col > 255) RaiseMessage(ErrInvalidCol, {col});
}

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

TXlsVariant TCellList::GetValueX2(int row, int col, int& xf, bool& isFormula, TRTFRunList* runs) {
  CheckRowCol(row, col);
  if (runs) runs->clear();
  xf = -1;
  isFormula = false;
  TCellRecordList* list = Row(row);
  int index;
  if (!list || !list->Find(col, index)) return {};
  TCellRecord* cell = list->Cell(index);
  xf = cell->XF();
  isFormula = cell->IsFormula();
  if (auto* label = dynamic_cast<TLabelSSTRecord*>(cell)) {
    TRichString s = label->AsRichString();
    if (runs) *runs = std::move(s.RTFRuns);
    return TXlsVariant::FromText(std::move(s.Value));
  }
  if (auto* rstring = dynamic_cast<TRStringRecord*>(cell)) {
    TRichString s = rstring->AsRichString();
    if (runs) *runs = std::move(s.RTFRuns);
    return TXlsVariant::FromText(std::move(s.Value));
  }
  return cell->GetValue();
}

void TCellList::KeepRowBounds(int row) {
  TCellRecordList* list = Row(row);
  TRowRecord* rowRecord = FRowRecordList->HasRow(row) ? FRowRecordList->GetItems(row) : nullptr;
  if (!rowRecord) return;
  int first = -1, last = -1;
  if (list) {
    for (int i = 0; i < list->Count(); ++i) {
      if (!list->Cell(i)) continue;
      const int c = list->Cell(i)->Column();
      if (first < 0 || c < first) first = c;
      if (c > last) last = c;
    }
  }
  if (first >= 0) {
    rowRecord->SetMinCol(static_cast<uint32_t>(first));
    rowRecord->SetMaxCol(static_cast<uint32_t>(last + 1));
  } else if (rowRecord->IsModified()) {
    rowRecord->SetMinCol(0);
    rowRecord->SetMaxCol(0);
  } else {
    FRowRecordList->SetItems(row, nullptr);
  }
}

void TCellList::TrimEnd(int stopRow) {
  auto rowHasCells = [&](int r) {
    TCellRecordList* list = Row(r);
    if (!list) return false;
    for (int i = 0; i < list->Count(); ++i) {
      if (list->Cell(i)) return true;
    }
    return false;
  };
  int last = std::max(Count(), FRowRecordList->Count()) - 1;
  for (; last >= 0; --last) {
    if (last == stopRow) break;
    if (rowHasCells(last)) break;
    if (FRowRecordList->HasRow(last) && FRowRecordList->GetItems(last)->IsModified()) break;
    if (last < FRowRecordList->Count()) FRowRecordList->Delete(last);
    if (last < Count()) DeleteRowList(last);
  }
}

void TCellList::SetValueX2(int row, int col, const TXlsVariant& value, int xf, const TRTFRunList* runs,
                           bool options1904) {
  CheckRowCol(row, col);
  FRowRecordList->AddRow(row);
  const int d = DefaultFormat(row, col);
  TCellRecordList* list = Row(row);
  int index = -1;
  const bool hasCell = list && list->Find(col, index);
  int f = hasCell ? list->Cell(index)->XF() : d;
  if (xf >= 0) f = xf;

  // The new record, with its value, is complete before the old cell goes.
  std::unique_ptr<TCellRecord> record;
  switch (value.Kind()) {
    case TXlsVarKind::Empty:
    case TXlsVarKind::Null:
      if (f != d) record = TBlankRecord::CreateFromData(row, col, f);
      break;
    case TXlsVarKind::Int64:
    case TXlsVarKind::UInt64:
    case TXlsVarKind::Double:
    case TXlsVarKind::Currency:
    case TXlsVarKind::Date: {
      double number = value.AsDouble();
      if (value.Kind() == TXlsVarKind::Date && options1904) number -= 1462;
      uint32_t rk;
      if (EncodeRK(number, rk)) {
        auto r = TRKRecord::CreateFromData(row, col, f);
        r->SetDW(6, rk);
        record = std::move(r);
      } else {
        auto r = TNumberRecord::CreateFromData(row, col, f);
        r->SetDouble(6, number);
        record = std::move(r);
      }
      break;
    }
    case TXlsVarKind::Text:
      if (value.Text().empty()) {
        if (f != d) record = TBlankRecord::CreateFromData(row, col, f);
      } else {
        auto r = TLabelSSTRecord::CreateFromData(row, col, f, FSST);
        r->SetAsRichString({value.Text(), runs ? *runs : TRTFRunList{}});
        record = std::move(r);
      }
      break;
    case TXlsVarKind::Boolean:
    case TXlsVarKind::Error: {
      auto r = TBoolErrRecord::CreateFromData(row, col, f);
      r->AssignValue(value);
      record = std::move(r);
      break;
    }
  }

  PlaceRecord(row, col, hasCell ? index : -1, std::move(record));
}

void TCellList::PlaceRecord(int row, int col, int oldIndex, std::unique_ptr<TCellRecord> record) {
  TCellRecordList* list = Row(row);
  if (oldIndex >= 0 && list) list->Delete(oldIndex);
  if (!record) KeepRowBounds(row);
  TrimEnd(record ? row : -1);

  if (record) {
    TRowRecord* rowRecord = FRowRecordList->GetItems(row);
    TCellRecordList& cells = EnsureRow(row);
    bool rowHadCells = false;
    for (int i = 0; i < cells.Count(); ++i) rowHadCells |= cells.Cell(i) != nullptr;
    if (!rowHadCells) {
      rowRecord->SetMinCol(static_cast<uint32_t>(col));
      rowRecord->SetMaxCol(static_cast<uint32_t>(col + 1));
    } else {
      if (rowRecord->MaxCol() < col + 1) rowRecord->SetMaxCol(static_cast<uint32_t>(col + 1));
      if (rowRecord->MinCol() > col) rowRecord->SetMinCol(static_cast<uint32_t>(col));
    }
    int at;
    cells.Find(col, at);
    cells.Insert(at, std::move(record));
  }
}

void TCellList::SetFormat(int row, int col, int xf) {
  CheckRowCol(row, col);
  TCellRecordList* list = Row(row);
  int index;
  if (list && list->Find(col, index)) {
    list->Cell(index)->SetXF(static_cast<uint32_t>(xf));
    return;
  }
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
    const int row = cell->Row();
    AddCell(std::move(cell), row);
  }
}

void TCells::FixRows() {
  // Every row that holds cells needs a ROW record, however long the ROW list already is: a save writes
  // the rows from the first ROW record on, so cells of a row without one before it would be lost.
  const bool shorter = FRowList.Count() < FCellList.Count();
  for (int r = 0; r < FCellList.Count(); ++r) {
    TCellRecordList* list = FCellList.Row(r);
    if (!list || list->Count() == 0) continue;
    KeepLastOfEachColumn(*list);
    if (!FRowList.HasRow(r)) {
      FRowList.AddRow(r);
      SetRowBounds(r);
    } else {
      WidenRowBounds(r);
    }
  }
  if (shorter && FCellList.Count() > 0) FRowList.AddRow(FCellList.Count() - 1);
}

void TCells::KeepLastOfEachColumn(TCellRecordList& list) {
  // A position defined twice (a MULBLANK and then a LABELSST over it, say) keeps the record read last,
  // as other readers have it; the sort keeps records of one column in the order they were read.
  list.Sort();
  for (int i = list.Count() - 2; i >= 0; --i) {
    if (list.Cell(i) && list.Cell(i + 1) && list.Cell(i)->Column() == list.Cell(i + 1)->Column()) list.Delete(i);
  }
}

void TCells::WidenRowBounds(int r) {
  // A ROW record's column range as read may miss cells of its row (a last column of 0, say); the
  // saved range always covers them, or the save would leave them out.
  TCellRecordList* list = FCellList.Row(r);
  TRowRecord* row = FRowList.GetItems(r);
  int first = -1, last = -1;
  for (int i = 0; i < list->Count(); ++i) {
    if (!list->Cell(i)) continue;
    const int c = list->Cell(i)->Column();
    if (first < 0 || c < first) first = c;
    last = std::max(last, c);
  }
  if (first < 0) return;
  if (row->MinCol() > first) row->SetMinCol(static_cast<uint32_t>(first));
  if (row->MaxCol() < last + 1) row->SetMaxCol(static_cast<uint32_t>(last + 1));
}

void TCells::SetRowBounds(int r) {
  int first = -1, last = -1;
  if (TCellRecordList* list = FCellList.Row(r)) {
    for (int i = 0; i < list->Count(); ++i) {
      if (!list->Cell(i)) continue;
      const int c = list->Cell(i)->Column();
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
  if (FColInfoList && info.InsSheet == info.FormulaSheet) {
    FColInfoList->ArrangeInsertCols(destCol, aCount * (lastCol - firstCol + 1), info);
    FColInfoList->CopyCols(firstCol, lastCol, destCol, aCount, info);
  }
  RecalcRowBounds();
}

int64_t TCells::SaveOrSize(TBiffStream* stream, const TXlsCellRange* range) {
  int top = 0;
  while (top < FRowList.Count() && !FRowList.HasRow(top)) ++top;
  if (top >= FRowList.Count()) top = 0;
  int bottom = FRowList.Count() - 1;
  int right = 0;
  for (int r = 0; r < FRowList.Count(); ++r) {
    if (FRowList.HasRow(r)) right = std::max(right, FRowList.GetItems(r)->MaxCol() - 1);
  }
  int left = 0;
  if (range) {
    top = std::max(top, range->Top);
    bottom = std::min(bottom, range->Bottom);
    left = range->Left;
    right = std::min(right, range->Right);
  }
  const TXlsCellRange cellRange{left, top, right, bottom};

  if (stream) {
    uint8_t dim[18] = {};
    detail::SetWord(dim, 0x0200);
    detail::SetWord(dim + 2, 14);
    detail::SetDWord(dim + 4, static_cast<uint32_t>(top));
    detail::SetDWord(dim + 8, static_cast<uint32_t>(bottom + 1));
    detail::SetWord(dim + 12, static_cast<uint32_t>(left));
    detail::SetWord(dim + 14, static_cast<uint32_t>(right + 1));
    stream->WriteMem(dim, sizeof dim);
  }
  int64_t total = 18;
  for (int blockStart = top; blockStart <= bottom; blockStart += 32) {
    const int blockEnd = std::min(bottom, blockStart + 31);
    for (int r = blockStart; r <= blockEnd; ++r) {
      if (!FRowList.HasRow(r)) continue;
      TRowRecord* row = FRowList.GetItems(r);
      if (stream) row->SaveRangeToStream(*stream, left, right);
      total += row->TotalSize();
    }
    for (int r = blockStart; r <= blockEnd; ++r) {
      TCellRecordList* list = FCellList.Row(r);
      if (list) total += list->SaveOrSizeRange(stream, cellRange, false);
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

void TRowColSettings::LoadDefaults(const TDefRowHeightRecord* rowHeight, const TStandardWidthRecord* standardWidth,
                                   const TDefColWidthRecord* defColWidth) {
  if (rowHeight) FDefRowHeight = rowHeight->Height();
  if (standardWidth) FDefColWidth = standardWidth->Width();
  else if (defColWidth) FDefColWidth = defColWidth->Width() * 293;
}

TColInfo* TRowColSettings::ColEntry(int aCol) {
  int index;
  return FColInfo->Find(aCol, index) ? &(*FColInfo)[index] : nullptr;
}

TColInfo& TRowColSettings::EnsureColEntry(int aCol, int width, int xf, int options) {
  int index;
  if (!FColInfo->Find(aCol, index)) {
    FColInfo->Insert(index, {static_cast<uint16_t>(aCol), static_cast<uint16_t>(width), static_cast<uint16_t>(xf),
                             static_cast<uint16_t>(options)});
  }
  return (*FColInfo)[index];
}

int TRowColSettings::GetColWidth(int aCol, bool HiddenIsZero) {
  CheckCol(aCol);
  const TColInfo* c = ColEntry(aCol);
  if (!c) return FDefColWidth;
  if (HiddenIsZero && (c->Options & 1)) return 0;
  return c->Width;
}

void TRowColSettings::SetColWidth(int aCol, int Value) {
  CheckCol(aCol);
  if (TColInfo* c = ColEntry(aCol)) c->Width = static_cast<uint16_t>(Value);
  else EnsureColEntry(aCol, Value, 15, 0);
}

bool TRowColSettings::GetColHidden(int aCol) {
  CheckCol(aCol);
  const TColInfo* c = ColEntry(aCol);
  return c && (c->Options & 1);
}

void TRowColSettings::SetColHidden(int aCol, bool Value) {
  CheckCol(aCol);
  TColInfo* c = ColEntry(aCol);
  if (Value) {
    if (c) c->Options |= 1;
    else EnsureColEntry(aCol, FDefColWidth, 15, 1);
    return;
  }
  if (!c) return;
  c->Options &= static_cast<uint16_t>(~1u);
  if (c->Width == 0) c->Width = static_cast<uint16_t>(FDefColWidth);
}

int TRowColSettings::GetColFormat(int aCol) {
  CheckCol(aCol);
  const TColInfo* c = ColEntry(aCol);
  return c ? c->XF : -1;
}

void TRowColSettings::SetColFormat(int aCol, int Value) {
  CheckCol(aCol);
  if (TColInfo* c = ColEntry(aCol)) c->XF = static_cast<uint16_t>(Value);
  else EnsureColEntry(aCol, FDefColWidth, Value, 0);
  TCellList& cells = FCells->CellList();
  for (int r = 0; r < cells.Count(); ++r) {
    TCellRecordList* row = cells.Row(r);
    int index;
    if (row && row->Find(aCol, index)) row->Cell(index)->SetXF(static_cast<uint32_t>(Value));
  }
}

int TRowColSettings::GetColOutlineLevel(int aCol) {
  CheckCol(aCol);
  const TColInfo* c = ColEntry(aCol);
  return c ? c->GetColOutlineLevel() : 0;
}

void TRowColSettings::SetColOulineLevel(int aCol, int Value) {
  CheckCol(aCol);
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
  return rows.HasRow(aRow) && rows.GetItems(aRow)->IsFormatted() ? rows.GetItems(aRow)->XF() : -1;
}

void TRowColSettings::SetRowFormat(int aRow, int Value) {
  CheckRow(aRow);
  FCells->RowList().AddRow(aRow);
  FCells->RowList().GetItems(aRow)->SetXF(static_cast<uint32_t>(Value));
  if (TCellRecordList* row = FCells->CellList().Row(aRow)) {
    for (int i = 0; i < row->Count(); ++i) {
      if (row->Cell(i)) row->Cell(i)->SetXF(static_cast<uint32_t>(Value));
    }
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
  if (adjustment == 1 || adjustment < 0) return value;
  return static_cast<int>(std::nearbyint(value * adjustment));
}
}  // namespace

void TRowColSettings::RecalcRowHeights(TRowHeightCalc& calc, int Row1, int Row2, bool Forced, bool KeepAutoFit,
                                       double Adjustment) {
  TRowRecordList& rows = FCells->RowList();
  TCellList& cells = FCells->CellList();
  for (int r = std::max(Row1, 0); r <= Row2 && r < rows.Count(); ++r) {
    if (!rows.HasRow(r)) continue;
    TRowRecord* row = rows.GetItems(r);
    if (!Forced && !row->IsAutoHeight()) continue;
    const int rowXf = row->XF();
    int height = calc.CalcCellHeight(r + 1, 0, u"", rowXf, 1, 1);
    if (TCellRecordList* list = cells.Row(r)) {
      for (int i = 0; i < list->Count(); ++i) {
        const TCellRecord* c = list->Cell(i);
        if (!c) continue;
        int xf;
        bool formula;
        const std::u16string text = cells.GetValueX2(r, c->Column(), xf, formula).AsText();
        if (xf < 0) xf = rowXf;
        height = std::max(height, calc.CalcCellHeight(r + 1, c->Column() + 1, text, xf, 1, 1));
      }
    }
    height = std::min(Adjusted(height, Adjustment), 32767);
    row->SetHeight(static_cast<uint32_t>(std::max(height, 0)));
    if (!KeepAutoFit) row->ManualHeight();
  }
}

void TRowColSettings::RecalcColWidths(TColWidthCalc& calc, int Col1, int Col2, bool IgnoreStrings, double Adjustment) {
  TCellList& cells = FCells->CellList();
  for (int col = std::max(Col1, 0); col <= Col2 && col <= 255; ++col) {
    int width = 0;
    for (int r = cells.Count() - 1; r >= 0; --r) {
      TCellRecordList* list = cells.Row(r);
      int index;
      if (!list || !list->Find(col, index)) continue;
      if (IgnoreStrings && dynamic_cast<TLabelSSTRecord*>(list->Cell(index))) continue;
      int xf;
      bool formula;
      const std::u16string text = cells.GetValueX2(r, col, xf, formula).AsText();
      width = std::max(width, calc.CalcCellWidth(r + 1, col + 1, text, xf, 1, 1));
    }
    width = std::min(Adjusted(width, Adjustment), 65535);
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
  int at = FFirstRecords->Count();
  for (int i = 0; i < FFirstRecords->Count(); ++i) {
    if (dynamic_cast<TDefRowHeightRecord*>((*FFirstRecords)[i])) {
      at = i;
      break;
    }
  }
  auto guts = std::make_unique<TGutsRecord>(0x0080, TRecordData(8, 0));
  TGutsRecord& ref = *guts;
  FFirstRecords->Insert(at, std::move(guts));
  return ref;
}

void TRowColSettings::FixGuts() {
  TGutsRecord* g = Guts();
  if (!g || !g->RecalcNeeded) return;
  FCells->RowList().CalcGuts(*g);
  FColInfo->CalcGuts(*g);
  g->RecalcNeeded = false;
}

}  // namespace xls_compact
