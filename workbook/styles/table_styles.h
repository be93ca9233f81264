// Custom table styles of a workbook: each element names a table region and a DXF index.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "workbook/foundations/text_utils.h"

namespace workbook {

// 0 "wholeTable" .. 27 "pageFieldValues"; another name gives -1.
int32_t TableStyleElementType(const std::u16string& name);
std::u16string TableStyleElementName(int32_t type);

struct TXlsxTableStyleElementRecord {
  int32_t ElementType = 0;
  int32_t StripeSize = 1;
  int32_t DxfIndex = 0;
};

class TXlsxTableStyleRecord {
 public:
  static constexpr int32_t ElementSlots = 28;
  TXlsxTableStyleRecord(std::u16string name, bool pivot, bool table)
      : Name(std::move(name)), Pivot(pivot), Table(table) {}
  // Stored only for a DXF index of 0 or more, a type in 0..27 and a slot still empty.
  void SetElement(int32_t type, int32_t stripeSize, int32_t dxfIndex);
  // A slot outside 0..27 raises EArgumentOutOfRangeException.
  const TXlsxTableStyleElementRecord* GetElement(int32_t index) const;
  int32_t ElementCount() const { return count_; }

  std::u16string Name;
  bool Pivot = true;
  bool Table = true;

 private:
  std::array<std::unique_ptr<TXlsxTableStyleElementRecord>, ElementSlots> elements_;
  int32_t count_ = 0;
};

class TXlsxTableStyleRecordList {
 public:
  void Add(std::unique_ptr<TXlsxTableStyleRecord> style);
  bool TryGetValue(const std::u16string& name, const TXlsxTableStyleRecord*& style) const;
  int32_t Count() const { return static_cast<int32_t>(styles_.size()); }
  const TXlsxTableStyleRecord& GetItem(int32_t i) const;
  // The style keeps its place under the new name; false when no style has the old name.
  bool Rename(const std::u16string& oldName, const std::u16string& newName);
  // False when no style has the name.
  bool Remove(const std::u16string& name);
  // Replaces the style of the same name (ignoring case) in its place, or appends it.
  void Set(std::unique_ptr<TXlsxTableStyleRecord> style);
  // An index outside the list raises EArgumentOutOfRangeException.
  void Delete(int32_t index);
  void Clear() {
    styles_.clear();
    names_.clear();
  }

  std::u16string DefaultTableStyle;
  std::u16string DefaultPivotStyle;

 private:
  std::vector<std::unique_ptr<TXlsxTableStyleRecord>> styles_;
  std::unordered_map<std::u16string, const TXlsxTableStyleRecord*, TWbIStringComparer, TWbIStringComparer>
      names_;
};

}  // namespace workbook
