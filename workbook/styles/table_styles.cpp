/*
 * Holds a workbook's table styles and the mapping between element names and slot numbers. A style
 * record keeps at most one element in each slot. The list owns its styles in styles_, whose order
 * gives the indexes, while names_ points into the same records for lookup without regard to case.
 * Every method that adds, renames, replaces or removes a style has to update both, as a pointer
 * left in names_ would outlive its record.
 */
#include "workbook/styles/table_styles.h"

#include "workbook/foundations/platform_errors.h"

namespace workbook {

namespace {
// The position in this array is the element number used as a slot in elements_ and by the code
// that applies a style, so the order must not change.
const char16_t* const kElementNames[TXlsxTableStyleRecord::ElementSlots] = {u"wholeTable",
                                                                            u"headerRow",
                                                                            u"totalRow",
                                                                            u"firstColumn",
                                                                            u"lastColumn",
                                                                            u"firstRowStripe",
                                                                            u"secondRowStripe",
                                                                            u"firstColumnStripe",
                                                                            u"secondColumnStripe",
                                                                            u"firstHeaderCell",
                                                                            u"lastHeaderCell",
                                                                            u"firstTotalCell",
                                                                            u"lastTotalCell",
                                                                            u"firstSubtotalColumn",
                                                                            u"secondSubtotalColumn",
                                                                            u"thirdSubtotalColumn",
                                                                            u"firstSubtotalRow",
                                                                            u"secondSubtotalRow",
                                                                            u"thirdSubtotalRow",
                                                                            u"blankRow",
                                                                            u"firstColumnSubheading",
                                                                            u"secondColumnSubheading",
                                                                            u"thirdColumnSubheading",
                                                                            u"firstRowSubheading",
                                                                            u"secondRowSubheading",
                                                                            u"thirdRowSubheading",
                                                                            u"pageFieldLabels",
                                                                            u"pageFieldValues"};
}  // namespace

// The comparison is exact, case included, unlike the lookup of style names.
int32_t TableStyleElementType(const std::u16string& name) {
  for (int32_t i = 0; i < TXlsxTableStyleRecord::ElementSlots; ++i)
    if (name == kElementNames[i]) return i;
  return -1;
}

std::u16string TableStyleElementName(int32_t type) {
  return type >= 0 && type < TXlsxTableStyleRecord::ElementSlots ? kElementNames[type] : u"";
}

// The first element set for a slot stays and a repeat is ignored, so count_ equals the number of
// filled slots.
void TXlsxTableStyleRecord::SetElement(int32_t type, int32_t stripeSize, int32_t dxfIndex) {
  if (dxfIndex < 0 || type < 0 || type >= ElementSlots || elements_[static_cast<size_t>(type)]) return;
  elements_[static_cast<size_t>(type)] = std::make_unique<TXlsxTableStyleElementRecord>(
      TXlsxTableStyleElementRecord{type, stripeSize, dxfIndex});
  ++count_;
}

// An empty slot gives null, which callers must check for; only a bad slot number throws.
const TXlsxTableStyleElementRecord* TXlsxTableStyleRecord::GetElement(int32_t index) const {
  if (index < 0 || index >= ElementSlots) throw EArgumentOutOfRangeException("Index out of bounds");
  return elements_[static_cast<size_t>(index)].get();
}

void TXlsxTableStyleRecordList::Add(std::unique_ptr<TXlsxTableStyleRecord> style) {
  // The pointer is taken before the move, which leaves style null. If the name is already known,
  // lookup now finds the new style, while the earlier one keeps its index.
  names_[style->Name] = style.get();
  styles_.push_back(std::move(style));
}

bool TXlsxTableStyleRecordList::TryGetValue(const std::u16string& name,
                                            const TXlsxTableStyleRecord*& style) const {
  auto it = names_.find(name);
  // The output is overwritten on a miss too, so the caller's previous pointer does not survive a
  // failed lookup.
  style = it == names_.end() ? nullptr : it->second;
  return style != nullptr;
}

// The reference outlasts later calls of Add, since a growing vector moves the owning pointers and
// not the records, but it ends when the style is replaced or removed.
const TXlsxTableStyleRecord& TXlsxTableStyleRecordList::GetItem(int32_t i) const {
  if (i < 0 || i >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  return *styles_[static_cast<size_t>(i)];
}

bool TXlsxTableStyleRecordList::Rename(const std::u16string& oldName, const std::u16string& newName) {
  auto it = names_.find(oldName);
  if (it == names_.end()) return false;
  // The map holds pointers to const, so the record to be changed is looked up through its owner.
  for (const auto& style : styles_) {
    if (style.get() != it->second) continue;
    // Erasing comes first because the old and new names may differ only in case: for "Blue" to
    // "BLUE", inserting first would hit the same entry, and the erase would then drop it.
    names_.erase(it);
    style->Name = newName;
    names_[newName] = style.get();
    return true;
  }
  return false;
}

bool TXlsxTableStyleRecordList::Remove(const std::u16string& name) {
  auto it = names_.find(name);
  if (it == names_.end()) return false;
  // Saved before the erase, which makes the iterator invalid.
  const TXlsxTableStyleRecord* style = it->second;
  names_.erase(it);
  for (size_t i = 0; i < styles_.size(); ++i)
    if (styles_[i].get() == style) {
      styles_.erase(styles_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  return true;
}

void TXlsxTableStyleRecordList::Set(std::unique_ptr<TXlsxTableStyleRecord> style) {
  auto it = names_.find(style->Name);
  if (it == names_.end()) {
    Add(std::move(style));
    return;
  }
  const TXlsxTableStyleRecord* old = it->second;
  // The entry is erased and inserted again so that its key takes the new spelling; assigning
  // through the existing entry would keep the old one.
  names_.erase(it);
  names_[style->Name] = style.get();
  for (auto& slot : styles_)
    if (slot.get() == old) {
      // The assignment destroys the old record and puts the new one at the same index, so no other
      // style moves.
      slot = std::move(style);
      return;
    }
}

void TXlsxTableStyleRecordList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  // The name is read from the record, so this must happen before the next line destroys it. Styles
  // after the index then move down by one.
  names_.erase(styles_[static_cast<size_t>(index)]->Name);
  styles_.erase(styles_.begin() + index);
}

}  // namespace workbook
