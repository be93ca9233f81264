/*
 * Holds the records of a workbook in lists that own them, and writes them back in list order. The
 * general list keeps a running total of record sizes as records come and go, and allows empty
 * slots. Lists of cell records add a search by column that sorts on demand. Row records are
 * instead kept as compact entries whose position is the row number, with unusual ones stored whole
 * on the side. A section frames such a list between its BOF and EOF records and has to be loaded
 * before it can be saved.
 */
#include "xls_compact/records/record_lists.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace xls_compact {

// One counter serves all lists, so no two calls get the same stamp, even from different threads.
// Stamps start at 1. Relaxed order is enough because only the number matters, not the order of
// other memory accesses.
uint64_t TBaseRecordList::NextChangeStamp() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

int TBaseRecordList::Add(std::unique_ptr<TBaseRecord> r) {
  Changed();
  // The size is taken while r still owns the record; after the move below it is null. An empty
  // slot adds nothing to the total.
  if (r) FTotalSize += r->TotalSize();
  Added(r.get());
  items_.push_back(std::move(r));
  return Count() - 1;
}

void TBaseRecordList::Insert(int index, std::unique_ptr<TBaseRecord> r) {
  // An index equal to Count() is allowed and appends. The check comes first, so a bad index
  // changes nothing.
  if (index < 0 || index > Count()) throw std::out_of_range("List index out of bounds");
  Changed();
  if (r) FTotalSize += r->TotalSize();
  Added(r.get());
  items_.insert(items_.begin() + index, std::move(r));
}

void TBaseRecordList::Delete(int index) {
  Changed();
  // at() throws on a bad index before the total or the list is touched.
  auto& slot = items_.at(static_cast<size_t>(index));
  if (slot) FTotalSize -= slot->TotalSize();
  items_.erase(items_.begin() + index);
}

std::unique_ptr<TBaseRecord> TBaseRecordList::Extract(int index) {
  Changed();
  auto r = std::move(items_.at(static_cast<size_t>(index)));
  items_.erase(items_.begin() + index);
  return r;
}

// Hands the record to the caller but leaves its slot in place as null, so the indexes of the other
// records stay valid. Loops over the list therefore have to test for null.
std::unique_ptr<TBaseRecord> TBaseRecordList::Release(int index) {
  Changed();
  auto r = std::move(items_.at(static_cast<size_t>(index)));
  if (r) FTotalSize -= r->TotalSize();
  return r;
}

void TBaseRecordList::SetItems(int index, std::unique_ptr<TBaseRecord> r) {
  Changed();
  auto& slot = items_.at(static_cast<size_t>(index));
  // The old record's size must come off before the assignment below destroys it.
  if (slot) FTotalSize -= slot->TotalSize();
  if (r) FTotalSize += r->TotalSize();
  slot = std::move(r);
}

void TBaseRecordList::Clear() {
  Changed();
  items_.clear();
  FTotalSize = 0;
}

void TBaseRecordList::SaveToStream(TBiffStream& stream) {
  for (auto& r : items_) {
    if (r) r->SaveToStream(stream);
  }
}

void TBaseRecordList::CopyFrom(const TBaseRecordList* other) {
  if (!other) return;
  for (int i = 0; i < other->Count(); ++i) {
    const TBaseRecord* r = (*other)[i];
    // Each record is cloned, so the two lists own separate objects; empty slots are copied as
    // empty slots to keep the positions alike.
    Add(r ? r->CopyTo() : nullptr);
  }
}

// ---------------------------------------------------------------- row-and-column lists

void TBaseRowColRecordList::Sort() {
  // Empty slots count as column 0x10000, past any 16-bit column, and so gather at the end. The
  // sort is stable: records of the same column keep their order.
  std::stable_sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) {
    const int ca = a ? static_cast<TBaseRowColRecord*>(a.get())->Column() : 0x10000;
    const int cb = b ? static_cast<TBaseRowColRecord*>(b.get())->Column() : 0x10000;
    return ca < cb;
  });
  Sorted = true;
}

// Sorts first if needed, which can change the indexes a caller got earlier. It then finds the
// first record not left of column; on false, index is where such a record belongs. With columns 2,
// 5, 9, looking for 6 gives index 2 and false.
bool TBaseRowColRecordList::Find(int column, int& index) {
  if (!Sorted) Sort();
  int lo = 0, hi = Count();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const TBaseRowColRecord* r = RowCol(mid);
    // Must rank empty slots just as Sort does, or the halving would go to the wrong side.
    const int c = r ? r->Column() : 0x10000;
    if (c < column)
      lo = mid + 1;
    else
      hi = mid;
  }
  index = lo;
  return lo < Count() && RowCol(lo) && RowCol(lo)->Column() == column;
}

void TBaseRowColRecordList::ArrangeCopyRowsAndCols(int rowOffset, int colOffset) {
  for (int i = 0; i < Count(); ++i) {
    if (RowCol(i)) RowCol(i)->ArrangeCopyRowsAndCols(rowOffset, colOffset);
  }
}

void TBaseRowColRecordList::ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount,
                                                     const TSheetInfo& info) {
  for (int i = 0; i < Count(); ++i) {
    if (RowCol(i)) RowCol(i)->ArrangeInsertRowsAndCols(rowPos, rowCount, colPos, colCount, info);
  }
}

namespace {
bool InRange(const TBaseRowColRecord* r, const TXlsCellRange& range) {
  return r->Row() >= range.Top && r->Row() <= range.Bottom && r->Column() >= range.Left &&
         r->Column() <= range.Right;
}
}  // namespace

void TBaseRowColRecordList::SaveRangeToStream(TBiffStream& stream, const TXlsCellRange& range) {
  for (int i = 0; i < Count(); ++i) {
    if (RowCol(i) && InRange(RowCol(i), range)) RowCol(i)->SaveToStream(stream);
  }
}

int64_t TBaseRowColRecordList::TotalRangeSize(const TXlsCellRange& range, bool needsRecalc) {
  int64_t total = 0;
  for (int i = 0; i < Count(); ++i) {
    // Picks records with the same InRange test as SaveRangeToStream, so the two cover the same
    // cells.
    if (RowCol(i) && InRange(RowCol(i), range)) total += RowCol(i)->FixTotalSize(needsRecalc);
  }
  return total;
}

// ---------------------------------------------------------------- ROW records

void TRowRecordList::EnsureCount(int count) {
  if (Count() < count) entries_.resize(static_cast<size_t>(count));
}

// Stores a row at the position of its number, filling any gap before it with empty entries. A row
// already there is kept and the new record is dropped. The entry's state tells how it is held: 0
// for no row, 1 for a row complete in its own bytes, and from 2 on for a record in odd_ at
// position state minus 2.
int TRowRecordList::AddRecord(std::unique_ptr<TRowRecord> r) {
  const int row = r->Row();
  if (HasRow(row)) return row;
  EnsureCount(row + 1);
  TRowEntry& e = entries_[static_cast<size_t>(row)];
  std::memcpy(e.bytes_.data(), r->Data.data(), kRowRecordSize);
  if (r->DataSize() == kRowRecordSize && !r->Continue) {
    e.state_ = 1;
  } else {
    // A record with extra bytes or a continuation doesn't fit the compact entry, so it is kept
    // whole. The first one makes odd_ one long and gets state 2.
    odd_.push_back(std::move(r));
    e.state_ = static_cast<uint32_t>(odd_.size() + 1);
  }
  return row;
}

TRowEntry* TRowRecordList::GetItems(int row) {
  if (!HasRow(row)) RaiseMessage(ErrMissingRowRecord, {row});
  return &entries_[static_cast<size_t>(row)];
}

const TRowEntry* TRowRecordList::GetItems(int row) const {
  if (!HasRow(row)) RaiseMessage(ErrMissingRowRecord, {row});
  return &entries_[static_cast<size_t>(row)];
}

void TRowRecordList::AddRow(int row) {
  if (!HasRow(row)) AddRecord(TRowRecord::CreateStandard(row));
}

void TRowRecordList::RemoveRecord(int row) {
  // Empties the entry but keeps its place, as removing it would shift every later row to another
  // number.
  if (row >= 0 && row < Count()) entries_[static_cast<size_t>(row)] = TRowEntry();
}

void TRowRecordList::Delete(int row) { entries_.erase(entries_.begin() + row); }

void TRowRecordList::SetRowHeight(int row, int height) {
  // The row has to exist first, since GetItems raises for a missing one.
  AddRow(row);
  GetItems(row)->SetHeight(static_cast<uint32_t>(height));
  GetItems(row)->ManualHeight();
}

void TRowRecordList::AutoRowHeight(int row, bool autoHeight) {
  if (!HasRow(row)) return;
  if (autoHeight)
    GetItems(row)->AutoHeight();
  else
    GetItems(row)->ManualHeight();
}

// The row number moves with inserted or deleted rows of its own sheet; a row leaving the sheet, or a
// first column past the last, raises.
void TRowRecordList::ShiftRow(TRowEntry& e, int from, int count, const TSheetInfo& info) {
  if (e.state_ == 0 || info.InsSheet < 0 || info.FormulaSheet != info.InsSheet) return;
  // Only the number stored in the bytes changes here; the entry's position in the vector is moved
  // by the callers.
  if (e.Row() >= from) BiffIncWordChecked(e.bytes_.data(), 0, count, 65535);
  // Adding 0 leaves the first column as it is; the call is there for its range check.
  BiffIncWordChecked(e.bytes_.data(), 2, 0, 255);
}

void TRowRecordList::DeleteRows(int row, int count, const TSheetInfo& info) {
  // Rows past the end of the list have no entries, so the erase is cut to those that exist. After
  // it, the entries from row on are the ones that followed the deleted block and still need their
  // numbers lowered.
  const int last = std::min(row + count, Count()) - 1;
  if (row <= last) entries_.erase(entries_.begin() + row, entries_.begin() + last + 1);
  for (int r = std::max(row, 0); r < Count(); ++r)
    ShiftRow(entries_[static_cast<size_t>(r)], row, -count, info);
}

// An odd record is cloned and the copy's state points at the clone, so changing one row never
// alters the other. This serves copies within one list as well as from another list.
TRowEntry TRowRecordList::CopyEntry(const TRowEntry& e, const TRowRecord* odd) {
  TRowEntry copy = e;
  if (odd) {
    odd_.push_back(std::make_unique<TRowRecord>(*odd));
    copy.state_ = static_cast<uint32_t>(odd_.size() + 1);
  }
  return copy;
}

void TRowRecordList::InsertAndCopyRows(int firstRow, int lastRow, int destRow, int copyCount,
                                       const TSheetInfo& info) {
  const int block = lastRow - firstRow + 1;
  // Existing rows are renumbered before any entry is inserted; the copies get their own numbers
  // below and must not be shifted again.
  for (int r = std::max(destRow, 0); r < Count(); ++r)
    ShiftRow(entries_[static_cast<size_t>(r)], destRow, copyCount * block, info);
  int insertAt = destRow;
  int shift = 0;
  for (int k = 0; k < copyCount; ++k) {
    for (int s = firstRow; s <= lastRow; ++s) {
      // When the source lies at or below the destination, each inserted entry pushes it one down,
      // and shift makes up for that. Copying rows 5 and 6 to row 2: row 5 is read at 5, then the
      // old row 6 is read at 7.
      const int src = s + shift;
      TRowEntry copy;
      if (HasRow(src)) {
        const TRowEntry& from = entries_[static_cast<size_t>(src)];
        // Taken by value, because growing entries_ below may move its storage and end the
        // reference from.
        copy = CopyEntry(from, Odd(from));
        copy.SetRow(static_cast<uint32_t>(insertAt));
      }
      // Pads the list with empty entries when the destination lies past its end, so that the
      // insert position exists.
      EnsureCount(insertAt);
      entries_.insert(entries_.begin() + insertAt, copy);
      ++insertAt;
      if (firstRow >= destRow) ++shift;
    }
  }
}

void TRowRecordList::CalcGuts(TGutsRecord& guts) const {
  int level = 0;
  for (const TRowEntry& e : entries_) {
    if (e.state_ != 0) level = std::max(level, e.RowOutlineLevel());
  }
  guts.SetRowLevel(level);
}

void TRowRecordList::CopyFrom(const TRowRecordList* other) {
  // Without this test, clearing the entries would wipe the source too.
  if (other == this) return;
  entries_.clear();
  odd_.clear();
  entries_.reserve(other->entries_.size());
  for (const TRowEntry& e : other->entries_) entries_.push_back(CopyEntry(e, other->Odd(e)));
}

void TRowRecordList::SaveRangeToStream(TBiffStream& stream, int row, int firstCol, int lastCol) const {
  const TRowEntry& e = *GetItems(row);
  // The record as it is, its column range cut to the columns written.
  std::array<uint8_t, kRowRecordSize> bytes = e.bytes_;
  int minCol = e.MinCol(), maxCol = e.MaxCol();
  if (minCol < firstCol) minCol = firstCol;
  // The stored last column is one past the last cell, hence the + 1. A row with bounds 2 and 10,
  // saved for columns 4 to 6, is written with 4 and 7.
  if (maxCol > lastCol + 1) maxCol = lastCol + 1;
  if (maxCol < minCol) maxCol = minCol;  // none of the row's cells is in the range: an empty row
  rtl::StoreLE<uint16_t>(&bytes[2], static_cast<uint32_t>(minCol));
  rtl::StoreLE<uint16_t>(&bytes[4], static_cast<uint32_t>(maxCol));
  const TRowRecord* odd = Odd(e);
  if (!odd) {
    WriteRecordHeader(stream, RecordId::Row, static_cast<uint16_t>(kRowRecordSize));
    stream.WriteMem(bytes.data(), kRowRecordSize);
    return;
  }
  // The record as read: these sixteen bytes, then its own bytes past them and its CONTINUE records.
  TRowRecord whole(*odd);
  // Works on a copy, so the narrowed columns reach the stream but not the list.
  std::memcpy(whole.Data.data(), bytes.data(), kRowRecordSize);
  whole.SaveToStream(stream);
}

int64_t TRowRecordList::TotalSize(int row) const {
  const TRowEntry& e = *GetItems(row);
  if (const TRowRecord* odd = Odd(e)) return odd->TotalSize();
  // The 4 is the record header, which the list doesn't store.
  return static_cast<int64_t>(kRowRecordSize) + 4;
}

// ---------------------------------------------------------------- sheets

int TBoundSheetRecordList::GetSheetVisible(int index) const {
  // Only the low two bits hold the visibility; a value of 3 reads as 0, like a visible sheet.
  switch (Sheet(index)->OptionFlags() & 3) {
    case 1:
      return 1;
    case 2:
      return 2;
    default:
      return 0;
  }
}

void TBoundSheetRecordList::SetSheetName(int index, std::u16string_view name) {
  const int64_t before = Sheet(index)->TotalSize();
  Sheet(index)->SetSheetName(name);
  // A new name can change the record's length, so the difference goes into the list's total: a
  // record growing from 14 to 18 bytes adds 4.
  AdaptSize(Sheet(index)->TotalSize() - before);
}

void TBoundSheetRecordList::SetSheetVisible(int index, int visibility) {
  const uint16_t bits = visibility == 1 ? 1 : (visibility == 2 ? 2 : 0);
  // Replaces the two visibility bits and keeps the other options; any visibility but 1 or 2 is
  // stored as 0.
  Sheet(index)->SetOptionFlags(static_cast<uint16_t>((Sheet(index)->OptionFlags() & ~3u) | bits));
}

int64_t TBaseSection::TotalSize() const {
  if (!FBOF || !FEOF) RaiseMessage(ErrSectionNotLoaded);
  return FBOF->TotalSize() + FEOF->TotalSize();
}

// Takes over a BOF record that the caller has already read, then collects records until the EOF
// record, which goes to FEOF and not into the list.
void TRecordSection::LoadFromStream(TBiffStream& stream, TRecordHeader& header,
                                    std::unique_ptr<TBOFRecord> bof) {
  Clear();
  FBOF = std::move(bof);
  while (true) {
    std::unique_ptr<TBaseRecord> r = ReadRecordById(stream, header);
    if (dynamic_cast<TEOFRecord*>(r.get())) {
      // release() gives up ownership just as FEOF takes it, so the record has one owner
      // throughout.
      FEOF.reset(static_cast<TEOFRecord*>(r.release()));
      return;
    }
    if (r->TotalSize() == 0 && dynamic_cast<TIgnoreRecord*>(r.get())) continue;  // never written
    FRecords.Add(std::move(r));
  }
}

void TRecordSection::SaveToStream(TBiffStream& stream) {
  // Checked before the first write, so a section that isn't loaded leaves nothing half written in
  // the stream.
  if (!FBOF || !FEOF) RaiseMessage(ErrSectionNotLoaded);
  FBOF->SaveToStream(stream);
  FRecords.SaveToStream(stream);
  FEOF->SaveToStream(stream);
}

}  // namespace xls_compact
