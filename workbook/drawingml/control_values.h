// The values a form control hands out and takes: the spin data of spinners, scroll bars and lists, the
// settings of list and combo boxes, and the check state of check boxes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace workbook {

// 0 unchecked, 1 checked, 2 mixed.
enum class TCheckboxState : int32_t { Unchecked = 0, Checked = 1, Mixed = 2 };

// 0 one item, 1 several items, 2 ranges of items with the shift key.
enum class TListBoxSelectionType : int32_t { Single = 0, Multi = 1, Extend = 2 };

struct TSpinProperties {
  int32_t Min = 0;
  int32_t Max = 0;
  int32_t Increment = 0;
  int32_t Page = 0;
  bool Horizontal = false;
  int32_t Width = 16;
  // The control's current value: set by the readers, taken by no constructor.
  int32_t Value = 0;

  // The settings of a new spinner or scroll bar.
  static TSpinProperties CreateDefault() { return {0, 100, 1, 1, false, 16}; }
  static TSpinProperties CreateEmpty() { return {0, 0, 0, 0, false, 0}; }
  // Empty when minimum, maximum, increment, page and width are all 0.
  bool IsEmpty() const { return Min == 0 && Max == 0 && Increment == 0 && Page == 0 && Width == 0; }
  bool IsSet() const { return !IsEmpty(); }
  // The range settings and the orientation; the value starts at 0.
  TSpinProperties Copy() const { return {Min, Max, Increment, Page, Horizontal, Width, 0}; }
  bool operator==(const TSpinProperties&) const = default;
};

struct TComboBoxProperties {
  int32_t DropLines = 8;
  int32_t Selection = 0;
  int32_t SelectionType = 0;
  std::vector<bool> SelectedItems;
  // The formula text of the range that fills the list.
  std::u16string ListFillRange;

  std::unique_ptr<TComboBoxProperties> Clone() const { return std::make_unique<TComboBoxProperties>(*this); }
};

}  // namespace workbook
