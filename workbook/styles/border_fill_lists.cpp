/*
 * Stores the distinct border sets and fills that formats refer to by index, with a use count for
 * each. Three members must stay in step: entries_ and counts_ run parallel by index, and map_
 * leads from a value back to one index. Appending keeps position and allows duplicates,
 * find-or-add shares an equal entry, and reuse moves a reference from a duplicate to the entry the
 * map names.
 */
#include "workbook/styles/border_fill_lists.h"

#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

template <class T, class Hash>
const T& TValueList<T, Hash>::Entry(int32_t i) const {
  if (i < 0 || i >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  return entries_[static_cast<size_t>(i)];
}

template <class T, class Hash>
int32_t TValueList<T, Hash>::FindOrAddValue(const T& v) {
  auto it = map_.find(v);
  if (it != map_.end()) {
    ++counts_[static_cast<size_t>(it->second)];
    return it->second;
  }
  const int32_t i = Count();
  entries_.push_back(v);
  map_.emplace(v, i);
  counts_.push_back(1);
  return i;
}

template <class T, class Hash>
void TValueList<T, Hash>::AppendValue(const T& v) {
  const int32_t i = Count();
  entries_.push_back(v);
  // Assignment lets a later duplicate take over the key, so ReuseValue leads to the last equal
  // entry appended.
  map_[v] = i;
  counts_.push_back(1);
}

// Overwrites entry i only if it has at most one use and neverInPlace is false; otherwise the value
// goes to a shared or new entry. The caller must store the returned index.
template <class T, class Hash>
int32_t TValueList<T, Hash>::ReplaceValue(int32_t i, const T& v, bool neverInPlace, bool alwaysMap) {
  if (i < 0 || i >= static_cast<int32_t>(counts_.size()))
    throw EArgumentOutOfRangeException("Index out of bounds");
  if (counts_[static_cast<size_t>(i)] > 1 || neverInPlace) {
    const int32_t j = FindOrAddValue(v);
    if (j != i && counts_[static_cast<size_t>(i)] > 0) --counts_[static_cast<size_t>(i)];
    return j;
  }
  auto it = map_.find(entries_[static_cast<size_t>(i)]);
  // A duplicate may share its value with the entry the map names, whose key must then survive.
  const bool mappedHere = it != map_.end() && it->second == i;
  if (mappedHere) map_.erase(it);
  if (mappedHere || alwaysMap) map_[v] = i;
  entries_[static_cast<size_t>(i)] = v;
  counts_[static_cast<size_t>(i)] = 1;
  return i;
}

template <class T, class Hash>
int32_t TValueList<T, Hash>::ReuseValue(int32_t i, int32_t first) {
  if (i < first || i >= Count()) return i;
  auto it = map_.find(entries_[static_cast<size_t>(i)]);
  if (it == map_.end() || it->second == i) return i;
  if (counts_[static_cast<size_t>(i)] > 0) --counts_[static_cast<size_t>(i)];
  ++counts_[static_cast<size_t>(it->second)];
  return it->second;
}

template class TValueList<TWbBorders, TWbBordersComparer>;
template class TValueList<TWbFillPattern, TWbFillPatternComparer>;

void TBorderList::Append(const TWbBorders& v) { AppendValue(entries_.empty() ? TWbBorders::Create() : v); }

int32_t TPatternList::FindOrAdd(const TWbFillPattern& v) {
  if (v.Pattern == 40 && !v.Gradient) RaiseXlsAdapterError(TXlsAdapterError::GradientPatternNeedsGradient);
  return FindOrAddValue(v.Clone());
}

// The first two calls fill the reserved positions 0 and 1 and ignore v, so later values start at
// index 2.
void TPatternList::Append(const TWbFillPattern& v) {
  if (entries_.empty()) {
    AppendValue(TWbFillPattern::Create());
  } else if (entries_.size() == 1) {
    TWbFillPattern gray = TWbFillPattern::Create();
    gray.Pattern = 18;
    AppendValue(gray);
  } else {
    AppendValue(v.Clone());
  }
}

// Entries 0 and 1 are reserved, so a replacement for them goes elsewhere.
int32_t TPatternList::Replace(int32_t i, const TWbFillPattern& v) {
  return ReplaceValue(i, v.Clone(), i == 0 || i == 1, true);
}

void TPatternList::EnsureDefaultFills() {
  if (entries_.empty()) AppendValue(TWbFillPattern::Create());
  if (entries_.size() <= 1) {
    TWbFillPattern gray = TWbFillPattern::Create();
    gray.Pattern = 18;
    AppendValue(gray);
  }
}

}  // namespace workbook
