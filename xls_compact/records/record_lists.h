// Owning record lists that know the size of their records on the stream, the typed lists of rows,
// cells and sheets, and the section base of the globals and the sheets.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "xls_compact/records/base_record.h"
#include "xls_compact/records/structure_records.h"
#include "xls_compact/vocabulary/xls_types.h"

namespace xls_compact {

// The whole sheet as a cell range (0-based, inclusive).
inline constexpr TXlsCellRange kWholeSheet{0, 0, 255, 65535};

// An owning list of records; empty entries are allowed.
template <class T>
class TOwningList {
 public:
  virtual ~TOwningList() = default;
  int Count() const { return static_cast<int>(items_.size()); }
  T* operator[](int i) const { return items_.at(static_cast<size_t>(i)).get(); }
  T* GetItems(int i) const { return (*this)[i]; }

 protected:
  std::vector<std::unique_ptr<T>> items_;
};

class TBaseRecordList : public TOwningList<TBaseRecord> {
 public:
  int Add(std::unique_ptr<TBaseRecord> r);
  void Insert(int index, std::unique_ptr<TBaseRecord> r);
  void Delete(int index);
  std::unique_ptr<TBaseRecord> Extract(int index);
  // Takes the record out and leaves its place empty.
  std::unique_ptr<TBaseRecord> Release(int index);
  void SetItems(int index, std::unique_ptr<TBaseRecord> r);
  void Clear();
  void AdaptSize(int64_t delta) { FTotalSize += delta; }
  virtual int64_t GetTotalSize() const { return FTotalSize; }
  int64_t TotalSize() const { return GetTotalSize(); }
  virtual void SaveToStream(TBiffStream& stream);
  void CopyFrom(const TBaseRecordList* other);
  // Takes a new value whenever an entry is added, taken out or replaced (not when the entries are only
  // put in another order); no two lists of the process ever show the same value.
  uint64_t ChangeStamp() const { return changeStamp_; }

 protected:
  virtual void Added(TBaseRecord*) {}
  void Changed() { changeStamp_ = NextChangeStamp(); }
  int64_t FTotalSize = 0;

 private:
  static uint64_t NextChangeStamp();
  uint64_t changeStamp_ = NextChangeStamp();
};

class TBaseRowColRecordList : public TBaseRecordList {
 public:
  bool Sorted = false;
  int Add(std::unique_ptr<TBaseRecord> r) {
    Sorted = false;
    return TBaseRecordList::Add(std::move(r));
  }
  TBaseRowColRecord* RowCol(int i) const { return static_cast<TBaseRowColRecord*>((*this)[i]); }
  void Sort();
  bool Find(int column, int& index);
  void ArrangeCopyRowsAndCols(int rowOffset, int colOffset);
  void ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount, const TSheetInfo& info);
  virtual void SaveRangeToStream(TBiffStream& stream, const TXlsCellRange& range);
  virtual int64_t TotalRangeSize(const TXlsCellRange& range, bool needsRecalc);
};

// A sheet's ROW record held in place: its sixteen bytes and whether the row has one. A record the
// file gave more (longer data, CONTINUE records) keeps the record as read beside the list.
class TRowEntry : public TRowFields<TRowEntry> {
 public:
  uint16_t Row() const { return rtl::LoadLE<uint16_t>(bytes_.data()); }
  void SetRow(uint32_t v) { rtl::StoreLE<uint16_t>(bytes_.data(), v); }
  const uint8_t* RowBytes() const { return bytes_.data(); }
  uint8_t* RowBytes() { return bytes_.data(); }

 private:
  friend class TRowRecordList;
  std::array<uint8_t, kRowRecordSize> bytes_{};
  // 0: the row has no record; 1: its record is the sixteen bytes; k + 2: the record as read is odd_[k].
  uint32_t state_ = 0;
};

// The ROW records of a sheet, one entry per row up to the last row with a record.
class TRowRecordList {
 public:
  int Count() const { return static_cast<int>(entries_.size()); }
  // Takes a loaded or built record; a row that has one already keeps it.
  int AddRecord(std::unique_ptr<TRowRecord> r);
  // The record of a row; raises for a row without one.
  TRowEntry* GetItems(int row);
  const TRowEntry* GetItems(int row) const;
  bool HasRow(int row) const {
    return row >= 0 && row < Count() && entries_[static_cast<size_t>(row)].state_ != 0;
  }
  void AddRow(int row);
  // The row keeps its entry without a record; Delete takes the entry out (the rows below move up).
  void RemoveRecord(int row);
  void Delete(int row);
  int RowHeight(int row) const { return HasRow(row) ? GetItems(row)->Height() : 0; }
  void SetRowHeight(int row, int height);
  void AutoRowHeight(int row, bool autoHeight);
  bool IsAutoRowHeight(int row) const { return HasRow(row) ? GetItems(row)->IsAutoHeight() : true; }
  void DeleteRows(int row, int count, const TSheetInfo& info);
  void InsertAndCopyRows(int firstRow, int lastRow, int destRow, int copyCount, const TSheetInfo& info);
  void CalcGuts(TGutsRecord& guts) const;
  // Grows the list with entries without a record up to count.
  void EnsureCount(int count);
  void CopyFrom(const TRowRecordList* other);
  void Reserve(size_t rows) { entries_.reserve(rows); }
  // After a load: no room kept beyond the entries.
  void ShrinkToFit() { entries_.shrink_to_fit(); }
  // Writes the row's record with its column range cut to the given columns (the record keeps its own).
  void SaveRangeToStream(TBiffStream& stream, int row, int firstCol, int lastCol) const;
  int64_t TotalSize(int row) const;

 private:
  const TRowRecord* Odd(const TRowEntry& e) const {
    return e.state_ >= 2 ? odd_[e.state_ - 2].get() : nullptr;
  }
  static void ShiftRow(TRowEntry& e, int from, int count, const TSheetInfo& info);
  // The entry for this list; an odd record (of this list or another) gets a copy of its own here.
  TRowEntry CopyEntry(const TRowEntry& e, const TRowRecord* odd);
  std::vector<TRowEntry> entries_;
  std::vector<std::unique_ptr<TRowRecord>> odd_;
};

class TNameRecord;

// The defined names of the workbook, in file order.
class TNameRecordList : public TBaseRecordList {
 public:
  TNameRecord* Name(int i) const;  // none for an entry that is not a NAME record
  void ArrangeInsertRowsAndCols(int aRowPos, int aRowCount, int aColPos, int aColCount,
                                const TSheetInfo& SheetInfo);
  // Names local to deleted sheets go; the others are told the sheets went away.
  void DeleteSheets(int SheetIndex, int SheetCount);
  // Names of the copied sheet are copied for each new sheet; every name is told of the new sheets.
  void InsertSheets(int CopyFrom, int BeforeSheet, int SheetCount, const TSheetInfo& SheetInfo);
};

class TBoundSheetRecordList : public TBaseRecordList {
 public:
  TBoundSheetRecord* Sheet(int i) const { return static_cast<TBoundSheetRecord*>((*this)[i]); }
  std::u16string GetSheetName(int index) const { return Sheet(index)->SheetName(); }
  int GetSheetVisible(int index) const;  // 0 visible, 1 hidden, 2 very hidden
  void SetSheetName(int index, std::u16string_view name);
  void SetSheetVisible(int index, int visibility);
};

// The base of the workbook globals and of every sheet: the BOF and EOF around the section's records.
class TBaseSection {
 public:
  virtual ~TBaseSection() = default;
  virtual void Clear() {
    FBOF.reset();
    FEOF.reset();
  }
  virtual int64_t TotalSize() const;

  std::unique_ptr<TBOFRecord> FBOF;
  std::unique_ptr<TEOFRecord> FEOF;
};

// A section kept as its records: loads up to its EOF (records a save leaves out are freed as they are
// read) and writes BOF, the records and EOF back.
class TRecordSection : public TBaseSection {
 public:
  void Clear() override {
    TBaseSection::Clear();
    FRecords.Clear();
  }
  int64_t TotalSize() const override { return TBaseSection::TotalSize() + FRecords.TotalSize(); }
  // Reads records after the given BOF until an EOF; the header of the record after the EOF stays pending.
  void LoadFromStream(TBiffStream& stream, TRecordHeader& header, std::unique_ptr<TBOFRecord> bof);
  void SaveToStream(TBiffStream& stream);
  TBaseRecordList& Records() { return FRecords; }

 private:
  TBaseRecordList FRecords;
};

}  // namespace xls_compact
