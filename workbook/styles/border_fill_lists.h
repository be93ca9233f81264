// The workbook-wide lists of border sets and fills that XF records point into, with use counts.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "workbook/cells/cell_format.h"

namespace workbook {

// The locked and hidden settings of a format; as the apply flags of a differential format, which of
// the two settings the format gives. A plain-constructed value is locked (the cell default);
// Create and CreateEmpty give both flags false.
struct TWbProtection {
  bool Locked = true;
  bool Hidden = false;
  static TWbProtection Create() { return TWbProtection{false, false}; }
  static TWbProtection CreateEmpty() { return Create(); }
  bool Equals(const TWbProtection& o) const { return Locked == o.Locked && Hidden == o.Hidden; }
  bool NotEquals(const TWbProtection& o) const { return !Equals(o); }
  static bool Equals(const TWbProtection& a, const TWbProtection& b) { return a.Equals(b); }
  static bool NotEquals(const TWbProtection& a, const TWbProtection& b) { return !a.Equals(b); }
  // HashOfValues over Locked and Hidden, 1 or 0 each.
  size_t GetHashCode() const;
  static size_t GetHashCode(const TWbProtection& a) { return a.GetHashCode(); }
};

template <class T, class Hash>
class TValueList {
 public:
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  int32_t UseCount(int32_t i) const { return static_cast<int32_t>(counts_.at(static_cast<size_t>(i))); }

 protected:
  struct Eq {
    bool operator()(const T& a, const T& b) const { return a.Equals(b); }
  };
  const T& Entry(int32_t i) const;
  int32_t FindOrAddValue(const T& v);
  void AppendValue(const T& v);
  int32_t ReplaceValue(int32_t i, const T& v, bool neverInPlace, bool alwaysMap);
  int32_t ReuseValue(int32_t i, int32_t first);
  std::vector<uint32_t> counts_;
  std::vector<T> entries_;
  std::unordered_map<T, int32_t, Hash, Eq> map_;
};

class TBorderList : public TValueList<TWbBorders, TWbBordersComparer> {
 public:
  // A copy of entry i; an index outside the entries raises EArgumentOutOfRangeException.
  TWbBorders GetBorders(int32_t i) const { return Entry(i); }
  int32_t FindOrAdd(const TWbBorders& v) { return FindOrAddValue(v); }
  void Append(const TWbBorders& v);
  int32_t Replace(int32_t i, const TWbBorders& v) { return ReplaceValue(i, v, false, false); }
  int32_t Reuse(int32_t i) { return ReuseValue(i, 1); }
};

class TPatternList : public TValueList<TWbFillPattern, TWbFillPatternComparer> {
 public:
  TWbFillPattern GetFill(int32_t i) const { return Entry(i).Clone(); }
  // A gradient fill without a gradient raises TXlsAdapterError::GradientPatternNeedsGradient.
  int32_t FindOrAdd(const TWbFillPattern& v);
  void Append(const TWbFillPattern& v);
  int32_t Replace(int32_t i, const TWbFillPattern& v);
  int32_t Reuse(int32_t i) { return ReuseValue(i, 2); }
  void EnsureDefaultFills();
};

}  // namespace workbook
