// The two XF lists of a workbook (style XFs and cell XFs) with their value caches, and the map from
// BIFF8 XF numbers to list positions.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "workbook/styles/xf_record.h"

namespace workbook {

class TXFExtRecordList;

// Owns the XFs and finds them by value. The compared fields of a listed record must change through
// UpdateXF; a direct write leaves its cache entry filed under the old hash.
class TXFRecordList {
 public:
  TXFRecordList() = default;
  // Copying is barred because cache_ holds raw pointers to the records in items_.
  TXFRecordList(const TXFRecordList&) = delete;
  TXFRecordList& operator=(const TXFRecordList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // An index outside the list raises EArgumentOutOfRangeException.
  TXFRecord* GetItem(int32_t i) const;
  void Add(TRecordPtr<TXFRecord> xf);
  void Insert(int32_t i, TRecordPtr<TXFRecord> record);
  void Delete(int32_t i);
  void Clear();
  bool FindXF(const TXFRecord& xf, int32_t& index) const;
  void UpdateXF(int32_t i, const std::function<void(TXFRecord&)>& change);
  void AddExt(int32_t i, const TXFExtRecord& ext, TWorkbookStyles& styles);
  void UpdateChangedStyleInCellXF(int32_t styleIndex, const TXFRecord& styleXF, bool removed);
  void EnsureDefaultCellXF(TWorkbookStyles& styles);
  void EnsureDefaultStyleXF(TWorkbookStyles& styles);

 private:
  struct Hash {
    size_t operator()(const TXFRecord* x) const { return x->GetHashCode(); }
  };
  struct Eq {
    bool operator()(const TXFRecord* a, const TXFRecord* b) const { return a->Equals(*b); }
  };
  void ShiftCachedIndexes(int32_t from, int32_t delta);
  void RemoveAndRecache(const TXFRecord* xf, int32_t skip);
  std::vector<TRecordPtr<TXFRecord>> items_;
  // One entry for each distinct value, keyed by one of the records that have it and giving that
  // record's current index. Its duplicates in items_ have no entry of their own.
  std::unordered_map<const TXFRecord*, int32_t, Hash, Eq> cache_;
};

struct TBiff8XFPos {
  int32_t Index = 0;
  TXFRecordList* List = nullptr;
  bool IsStyle = false;
};

class TBiff8XFMap {
 public:
  // Only references are kept, so both lists must outlive the map.
  TBiff8XFMap(TXFRecordList& styleXFs, TXFRecordList& cellXFs) : styleXFs_(styleXFs), cellXFs_(cellXFs) {}
  void AddXF(TRecordPtr<TXFRecord> xf);
  int32_t GetCellXF(int32_t n) const;
  int32_t GetStyleXF(int32_t n) const;
  int32_t GetXF(int32_t n, bool& isStyle) const;
  // Sums the lists as they are now, with records added by other means; PositionCount covers only
  // those that came through AddXF.
  int32_t Count() const { return styleXFs_.Count() + cellXFs_.Count(); }
  int32_t PositionCount() const { return static_cast<int32_t>(positions_.size()); }
  void ApplyXFExtRecords(const TXFExtRecordList& list, TWorkbookStyles& styles);

 private:
  TXFRecordList& styleXFs_;
  TXFRecordList& cellXFs_;
  // Indexed by XF number. Entries are not renumbered when records are inserted into or deleted
  // from a list.
  std::vector<TBiff8XFPos> positions_;
};

}  // namespace workbook
