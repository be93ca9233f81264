/*
 * Keeps XFs in index order beside a cache that finds a record's index by its value, and turns
 * BIFF8 XF numbers into positions in the style and cell lists. Inserts, deletes and updates adjust
 * list and cache together: the cache is keyed by the records themselves, so an entry has to leave
 * before its record's value changes or the record goes away. The map appends each loaded XF to one
 * of the lists, and later sends extension records through AddExt and UpdateXF so that the cache
 * follows.
 */
#include "workbook/styles/xf_list.h"

#include <string>

#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/trace_text.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/styles/style_record.h"
#include "workbook/styles/workbook_styles.h"

namespace workbook {

TXFRecord* TXFRecordList::GetItem(int32_t i) const {
  if (i < 0 || i >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  return items_[static_cast<size_t>(i)].get();
}

void TXFRecordList::Add(TRecordPtr<TXFRecord> xf) { Insert(Count(), std::move(xf)); }

void TXFRecordList::Insert(int32_t i, TRecordPtr<TXFRecord> record) {
  if (i < 0 || i > Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  TXFRecord* xf = record.get();
  items_.insert(items_.begin() + i, std::move(record));
  // Entries at or after i move up before the new one is filed; otherwise the new entry would be
  // shifted too.
  if (i != Count() - 1) ShiftCachedIndexes(i, 1);
  // emplace does nothing when an equal key exists, so that entry goes first. Among duplicates the
  // one inserted last is found.
  cache_.erase(xf);
  cache_.emplace(xf, i);
}

void TXFRecordList::Delete(int32_t i) {
  TXFRecord* xf = GetItem(i);
  auto it = cache_.find(xf);
  const bool recache = it != cache_.end() && (it->first == xf || it->second == i);
  ShiftCachedIndexes(i + 1, -1);
  if (recache) {
    cache_.erase(it);
    for (int32_t j = 0; j < Count(); ++j) {
      const TXFRecord* other = items_[static_cast<size_t>(j)].get();
      if (j != i && other->Equals(*xf)) {
        // The index is stored as it will be after the erase below: deleting 2 with an equal record
        // at 5 caches 4.
        cache_.emplace(other, j > i ? j - 1 : j);
        break;
      }
    }
  }
  // Comes last, because the search above still compares against xf.
  items_.erase(items_.begin() + i);
}

void TXFRecordList::Clear() {
  cache_.clear();
  items_.clear();
}

bool TXFRecordList::FindXF(const TXFRecord& xf, int32_t& index) const {
  auto it = cache_.find(&xf);
  index = it == cache_.end() ? -1 : it->second;
  return index >= 0;
}

void TXFRecordList::ShiftCachedIndexes(int32_t from, int32_t delta) {
  for (auto& entry : cache_)
    if (entry.second >= from) entry.second += delta;
}

// Must run while xf still has its old value, since the lookup hashes it. The first equal record
// other than skip takes over the entry.
void TXFRecordList::RemoveAndRecache(const TXFRecord* xf, int32_t skip) {
  auto it = cache_.find(xf);
  if (it != cache_.end()) cache_.erase(it);
  for (int32_t j = 0; j < Count(); ++j) {
    const TXFRecord* other = items_[static_cast<size_t>(j)].get();
    if (j != skip && other->Equals(*xf)) {
      cache_.emplace(other, j);
      return;
    }
  }
}

void TXFRecordList::UpdateXF(int32_t i, const std::function<void(TXFRecord&)>& change) {
  TXFRecord* xf = GetItem(i);
  auto it = cache_.find(xf);
  // An entry with another index belongs to an equal record and stays.
  if (it != cache_.end() && it->second == i) RemoveAndRecache(xf, i);
  xf->ClearHashCache();
  change(*xf);
  // Drops any hash computed while change ran, so the record is filed under its final value.
  xf->ClearHashCache();
  cache_.erase(xf);
  cache_.emplace(xf, i);
}

void TXFRecordList::AddExt(int32_t i, const TXFExtRecord& ext, TWorkbookStyles& styles) {
  UpdateXF(i, [&](TXFRecord& xf) { xf.ApplyXFExt(ext, styles); });
}

void TXFRecordList::UpdateChangedStyleInCellXF(int32_t styleIndex, const TXFRecord& styleXF, bool removed) {
  // Going down lets the lowest index win when records become equal: 7 is filed first, then 3
  // replaces it.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    if (items_[static_cast<size_t>(i)]->Parent != styleIndex) continue;
    UpdateXF(i, [&](TXFRecord& xf) {
      if (removed)
        xf.Parent = 0;
      else
        xf.CopyLinkedFromStyle(styleXF);
    });
  }
}

void TXFRecordList::EnsureDefaultCellXF(TWorkbookStyles& styles) {
  if (Count() > 0) return;
  Add(TXFRecord::CreateFromWbFormat(TWbFormat::CreateStandard(), true, styles, true));
}

void TXFRecordList::EnsureDefaultStyleXF(TWorkbookStyles& styles) {
  if (Count() == 0) {
    TWbFormat f = TWbFormat::CreateStandard();
    // The default path of CreateFromWbFormat writes this font back to entry 0, so a font already
    // there is kept.
    if (styles.Fonts.Count() > 0) f.Font = styles.Fonts.GetItem(0)->GetWbFont();
    f.IsStyle = true;
    Add(TXFRecord::CreateFromWbFormat(f, true, styles, false));
  }
  if (!styles.Styles.HasStyle(BuiltinStyleName(0, 0))) styles.Styles.SetStyle(BuiltinStyleName(0, 0), 0);
}

// Loading style, style, cell makes numbers 0 and 1 style positions 0 and 1, and number 2 cell
// position 0.
void TBiff8XFMap::AddXF(TRecordPtr<TXFRecord> xf) {
  TBiff8XFPos pos;
  pos.IsStyle = xf->IsStyle;
  pos.List = xf->IsStyle ? &styleXFs_ : &cellXFs_;
  pos.Index = pos.List->Count();
  pos.List->Add(std::move(xf));
  positions_.push_back(pos);
}

int32_t TBiff8XFMap::GetCellXF(int32_t n) const {
  // A style's number or one out of range falls back to cell XF 0.
  if (n <= 0 || n >= PositionCount() || positions_[static_cast<size_t>(n)].IsStyle) return 0;
  return positions_[static_cast<size_t>(n)].Index;
}

int32_t TBiff8XFMap::GetStyleXF(int32_t n) const {
  if (n < 0 || n >= PositionCount() || !positions_[static_cast<size_t>(n)].IsStyle) return 0;
  return positions_[static_cast<size_t>(n)].Index;
}

int32_t TBiff8XFMap::GetXF(int32_t n, bool& isStyle) const {
  if (n < 0 || n >= PositionCount()) {
    isStyle = false;
    return 0;
  }
  isStyle = positions_[static_cast<size_t>(n)].IsStyle;
  return positions_[static_cast<size_t>(n)].Index;
}

void TBiff8XFMap::ApplyXFExtRecords(const TXFExtRecordList& list, TWorkbookStyles& styles) {
  for (const auto& ext : list) {
    // One extension that cannot be read, its XF number included, is left out whole; its XF keeps its
    // plain values.
    int32_t n = -1;
    try {
      n = ext->XFIndex();
      if (n < 0 || n >= PositionCount()) continue;
      TXFRecord::CheckXFExt(*ext);
    } catch (const std::exception& e) {
      if (IsErrorTraceActive()) {
        const std::string of = n < 0 ? "without its XF number" : "of XF " + std::to_string(n);
        const std::string why = "XFEXT " + of + " left out: " + e.what();
        ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
            XlsAdapterMessageWithDetail(TXlsAdapterError::ErrorReadingRecords,
                                        std::u16string(why.begin(), why.end())),
            u"XFEXT"));
      }
      continue;
    }
    const TBiff8XFPos& pos = positions_[static_cast<size_t>(n)];
    pos.List->AddExt(pos.Index, *ext, styles);
  }
}

}  // namespace workbook
