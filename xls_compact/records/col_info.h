// Column information: COLINFO records spread into one entry per column, packed again on save.
#pragma once

#include <vector>

#include "xls_compact/records/record_lists.h"

namespace xls_compact {

// The fields of a COLINFO record in the order they are stored, a 16-bit word each. LastColumn is
// included in the range.
struct TColInfoDat {
  uint16_t FirstColumn = 0;
  uint16_t LastColumn = 0;
  uint16_t Width = 0;
  uint16_t XF = 0;
  uint16_t Options = 0;
  uint16_t Reserved = 0;
};

class TColInfoRecord : public TBaseRecord {
 public:
  TColInfoRecord(uint16_t id, TRecordData data);  // refuses fewer than 10 bytes
  XLS_RECORD_COPY(TColInfoRecord)
  TColInfoDat D() const;
};

// The settings of a single column. Column can be 256, the end marker, as well as 0..255.
struct TColInfo {
  uint16_t Column = 0;
  uint16_t Width = 0;
  uint16_t XF = 0;
  uint16_t Options = 0;
  // The outline level sits in bits 8 to 10, so it ranges from 0 to 7: Options 0x0300 means level
  // 3.
  int GetColOutlineLevel() const { return (Options >> 8) & 7; }
  void SetColOutlineLevel(int level) {
    // Clears the three level bits and sets them anew, leaving the other options as they were. A
    // level above 7 loses its higher bits: 9 is stored as 1.
    Options = static_cast<uint16_t>((Options & ~0x0700u) | ((static_cast<unsigned>(level) & 7) << 8));
  }
  // Column is left out on purpose of the comparison's use: SaveOrSize asks whether different
  // columns can share a record.
  bool IsEqual(const TColInfo& o) const { return Width == o.Width && XF == o.XF && Options == o.Options; }
};

class TColInfoList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TColInfo& operator[](int i) { return items_.at(static_cast<size_t>(i)); }
  const TColInfo& operator[](int i) const { return items_.at(static_cast<size_t>(i)); }
  // True promises that items_ is in column order. Code that changes Column through operator[] must
  // clear it, or Find searches a list that is out of order.
  bool Sorted = false;

  // Appends without looking for an existing entry of that column; the next Find sorts the list.
  void Add(const TColInfo& c) {
    items_.push_back(c);
    Sorted = false;
  }
  // Leaves Sorted as it is, so the index should be the one Find gave for this column. Unlike
  // operator[], neither this nor Delete checks the index.
  void Insert(int index, const TColInfo& c) { items_.insert(items_.begin() + index, c); }
  void Delete(int index) { items_.erase(items_.begin() + index); }
  void Sort();
  bool Find(int column, int& index);
  void AddRecord(std::unique_ptr<TColInfoRecord> record);
  void CopyFrom(const TColInfoList& other) {
    items_ = other.items_;
    Sorted = other.Sorted;
  }
  // Column 256 is the end marker of ranges that reach the last column; whole-sheet saves keep it.
  static constexpr TXlsCellRange kAllColumns{0, 0, 256, 65535};
  void SaveToStream(TBiffStream& stream) { SaveOrSize(&stream, kAllColumns); }
  void SaveRangeToStream(TBiffStream& stream, const TXlsCellRange& range) { SaveOrSize(&stream, range); }
  int64_t TotalSize() { return SaveOrSize(nullptr, kAllColumns); }
  int64_t TotalRangeSize(const TXlsCellRange& range) { return SaveOrSize(nullptr, range); }
  void ArrangeInsertCols(int destCol, int colCount, const TSheetInfo& info);
  void CopyCols(int firstCol, int lastCol, int destCol, int colCount, const TSheetInfo& info);
  void CalcGuts(TGutsRecord& guts) const;

 private:
  int64_t SaveOrSize(TBiffStream* stream, const TXlsCellRange& range);
  std::vector<TColInfo> items_;
};

}  // namespace xls_compact
