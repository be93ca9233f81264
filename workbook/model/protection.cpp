/*
 * Maps sheet protection options to and from xlsx attributes, checks and stores allow-edit ranges,
 * and hands the opening password and password request to the encryption code through a small
 * adapter. One attribute table drives both FromXlsx and ToXlsx, so the two directions agree on
 * names, defaults and negation. Ranges enter TProtectedRangeList through Add, which Clone also
 * uses, and leave through GetRange as copies, so editing a returned range cannot break the list's
 * name rules.
 */
#include "workbook/model/protection.h"

#include "platform/rtl/convert.h"
#include "workbook/formulas/named_range.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

// Writes through a volatile pointer, since plain stores to a buffer about to be freed could be
// optimised away.
TProtection::~TProtection() {
  volatile char16_t* p = OpenPassword.data();
  for (size_t k = 0; k < OpenPassword.size(); ++k) p[k] = 0;
}

namespace {
// Holds a reference, not copies, so a password or handler set after creation is still seen.
class TProtectionPasswordSource final : public TEncryptionProtection {
 public:
  explicit TProtectionPasswordSource(TProtection& p) : p_(p) {}
  std::u16string OpenPassword() const override { return p_.OpenPassword; }
  bool HasOnPassword() const override { return p_.HasPasswordHandler(); }
  void OnPassword(TOnPasswordEventArgs& args) override { p_.AskPassword(args); }
  TExcelFile* OwnerFile() const override { return p_.File; }

 private:
  TProtection& p_;
};
}  // namespace

std::unique_ptr<TEncryptionProtection> TProtection::CreateEncryptionProtection() {
  return std::make_unique<TProtectionPasswordSource>(*this);
}

const std::vector<TSheetProtectionOptions::TAttribute>& TSheetProtectionOptions::XlsxAttributes() {
  using T = TSheetProtectionOptions;
  // Built once, on first use; the order of the rows is the order in which ToXlsx emits attributes.
  static const std::vector<TAttribute> list = {
      {u"sheet", false, false, &T::Contents},
      {u"objects", false, false, &T::Objects},
      {u"scenarios", false, false, &T::Scenarios},
      {u"formatCells", true, true, &T::CellFormatting},
      {u"formatColumns", true, true, &T::ColumnFormatting},
      {u"formatRows", true, true, &T::RowFormatting},
      {u"insertColumns", true, true, &T::InsertColumns},
      {u"insertRows", true, true, &T::InsertRows},
      {u"insertHyperlinks", true, true, &T::InsertHyperlinks},
      {u"deleteColumns", true, true, &T::DeleteColumns},
      {u"deleteRows", true, true, &T::DeleteRows},
      {u"selectLockedCells", true, false, &T::SelectLockedCells},
      {u"sort", true, true, &T::SortCellRange},
      {u"autoFilter", true, true, &T::EditAutoFilters},
      {u"pivotTables", true, true, &T::EditPivotTables},
      {u"selectUnlockedCells", true, false, &T::SelectUnlockedCells},
  };
  return list;
}

TSheetProtectionOptions TSheetProtectionOptions::FromXlsx(
    const std::function<std::optional<bool>(std::u16string_view)>& attribute) {
  TSheetProtectionOptions o;
  for (const TAttribute& a : XlsxAttributes()) {
    // A missing attribute takes its default before the negation: without formatCells, v is true
    // and CellFormatting becomes false.
    bool v = attribute(a.Name).value_or(a.Default);
    o.*(a.Field) = a.Inverted ? !v : v;
  }
  return o;
}

std::vector<std::pair<std::u16string, bool>> TSheetProtectionOptions::ToXlsx() const {
  std::vector<std::pair<std::u16string, bool>> out;
  if (!Contents) return out;
  for (const TAttribute& a : XlsxAttributes()) {
    bool v = this->*(a.Field);
    bool attr = a.Inverted ? !v : v;
    // Defaults are left out because FromXlsx restores them. CellFormatting true gives attr false,
    // which differs from the default true and is written.
    if (attr != a.Default) out.emplace_back(a.Name, attr);
  }
  return out;
}

void TProtectedRange::SetRanges(const std::vector<TXlsCellRange>& ranges) {
  if (ranges.empty()) RaiseCoreError(TCoreError::ParameterNull, {std::u16string(u"aRanges")});
  Ranges.clear();
  for (size_t i = 0; i < ranges.size(); ++i) {
    if (ranges[i].IsNull()) {
      RaiseCoreError(TCoreError::ParameterNull,
                     {u"aRanges[" + rtl::IntToStr(static_cast<int64_t>(i)) + u"]"});
    }
    Ranges.push_back(ranges[i]);
  }
}

TProtectedRange TProtectedRange::Copy() const {
  TProtectedRange r = *this;
  // SetRanges refuses an empty list, so a range without cells is copied by the assignment alone.
  if (!Ranges.empty()) r.SetRanges(Ranges);
  return r;
}

// Areas must match in order, and names in case, unlike in HasName.
bool TProtectedRange::Equals(const TProtectedRange& o) const {
  return Title == o.Title && Ranges == o.Ranges && Name == o.Name && Password == o.Password &&
         Comment == o.Comment && SecurityDescriptor == o.SecurityDescriptor &&
         SecurityDescriptorBytes == o.SecurityDescriptorBytes;
}

bool IsValidRangeName(const std::u16string& name) {
  if (name.empty()) return false;
  const char16_t first = name[0];
  // Code 64 is '@', so 'A' (65) is the lowest code that can pass; "1st" fails here.
  if (IsInvalidNameChar(first) || first <= 64 || CharIsDigit(first) || CharIsWhiteSpace(first)) return false;
  for (size_t k = 1; k < name.size(); ++k) {
    if (!CharIsWhiteSpace(name[k]) && IsInvalidNameChar(name[k])) return false;
  }
  return true;
}

bool TProtectedRangeList::HasName(const std::u16string& name) const {
  for (const TProtectedRange& r : ranges_)
    if (IgnoreCaseStringComparer()(r.Name, name)) return true;
  return false;
}

void TProtectedRangeList::Add(const TProtectedRange& range) {
  // Tested first because IsValidRangeName also rejects an empty name, which would then raise
  // InvalidRangeName instead.
  if (range.Name.empty()) RaiseCoreError(TCoreError::ParameterNull, {std::u16string(u"range.Name")});
  if (!IsValidRangeName(range.Name)) RaiseCoreError(TCoreError::InvalidRangeName, {range.Name});
  if (HasName(range.Name)) RaiseCoreError(TCoreError::RangeNameExists, {range.Name});
  ranges_.push_back(range.Copy());
}

// Later ranges move down one index, so several deletions by index must run from the highest down.
void TProtectedRangeList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) RaisePlain("Index out of bounds");
  ranges_.erase(ranges_.begin() + index);
}

TProtectedRange TProtectedRangeList::GetRange(int32_t index) const {
  if (index < 0 || index >= Count()) RaisePlain("Index out of bounds");
  return ranges_[static_cast<size_t>(index)].Copy();
}

TProtectedRangeList TProtectedRangeList::Clone() const {
  TProtectedRangeList list;
  for (const TProtectedRange& r : ranges_) list.Add(r);
  return list;
}

}  // namespace workbook
