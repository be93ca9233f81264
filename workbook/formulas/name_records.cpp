/*
 * Reads defined names from BIFF8 records or builds them from values, and keeps them in a list that
 * is searched by name and sheet. TNameRecordList owns the records and reports each addition,
 * replacement and deletion to its TNameCache, which holds the same pointers sorted by upper-cased
 * name, then sheet. A record's ListIndex leads from a sorted hit back to its list position and is
 * renumbered only when next needed. Name and SheetIndex must therefore stay unchanged while a
 * record is in the list, or the binary search goes astray.
 */
#include "workbook/formulas/name_records.h"

#include "platform/rtl/byte_reader.h"
#include "workbook/cells/cell_address.h"
#include "workbook/formulas/biff8_formula.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/named_range.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/token_list.h"
#include "workbook/formulas/token_operations.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// count characters with their option byte at pos (a BIFF8 string without its count); pos moves
// past it. Characters past the data are TXlsAdapterError::ErrorReadingRecord.
std::u16string ReadChars(const uint8_t* d, size_t size, size_t& pos, size_t count) {
  // The option byte must be present even for a count of 0.
  if (pos >= size) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  const uint8_t options = d[pos++];
  const bool wide = (options & 0x01) != 0;
  const size_t bytes = count * (wide ? 2 : 1);
  // Compared with what is left rather than as pos + bytes, so the sum cannot wrap; pos is at most
  // size here. Three wide characters need 6 bytes after the option byte.
  if (bytes > size - pos) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  std::u16string s;
  s.reserve(count);
  // Narrow characters are widened byte by byte without a code page: 0xE9 becomes U+00E9.
  for (size_t i = 0; i < count; ++i)
    s += wide ? static_cast<char16_t>(rtl::LoadLE<uint16_t>(d + pos + 2 * i))
              : static_cast<char16_t>(d[pos + i]);
  pos += bytes;
  return s;
}

}  // namespace

// The same range as the Name[0] < 14 tests below, which recognise a built-in name by its single
// code character.
bool IsBuiltinNameCode(int32_t code) { return code >= 0 && code <= 13; }

// NAMECMT

std::unique_ptr<TNameCmtRecord> TNameCmtRecord::Create(const uint8_t* data, size_t size) {
  // The character counts sit at offsets 12 and 14 and the texts start at 16, so a shorter record
  // cannot even give its counts.
  if (size < 16) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  auto r = std::make_unique<TNameCmtRecord>();
  size_t pos = 16;
  const size_t nameCount = rtl::LoadLE<uint16_t>(data + 12), commentCount = rtl::LoadLE<uint16_t>(data + 14);
  r->Name = ReadChars(data, size, pos, nameCount);
  // An empty comment is not read at all, so its option byte may be missing.
  if (commentCount > 0) r->Comment = ReadChars(data, size, pos, commentCount);
  return r;
}

// NAME

std::unique_ptr<TNameRecord> TNameRecord::CreateFromBiff8(IFormulaWorkbook& workbook, const uint8_t* data,
                                                          size_t size) {
  // Ten bytes cover the fields read unconditionally. The text counts at offsets 10 to 13 are read
  // only where pos < size, and pos is at least 14 there.
  if (data == nullptr || size < 10) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  auto r = std::make_unique<TNameRecord>();
  r->OptionFlags = rtl::LoadLE<uint16_t>(data);
  if (data[2] != 0) r->ShortcutKey = std::u16string(1, static_cast<char16_t>(data[2]));
  size_t pos = 14;
  if (data[3] != 0) r->Name = ReadChars(data, size, pos, data[3]);
  const size_t formulaSize = rtl::LoadLE<uint16_t>(data + 4);
  // The file counts sheets from 1 with 0 for the workbook, so a stored 3 becomes 2 and a stored 0
  // becomes -1.
  r->SheetIndex = static_cast<int32_t>(rtl::LoadLE<uint16_t>(data + 8)) - 1;
  if (pos < size) {  // only when the record goes on past its 14-byte header and the name
    if (formulaSize > size - pos) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
    size_t extra = 0;
    if (formulaSize > 0) {
      TBiff8FormulaInput in;
      in.Data = data;
      // The whole record is handed over, not just the formula bytes, because array constants lie
      // after the Length bytes.
      in.DataSize = size;
      in.Start = pos;
      in.Length = formulaSize;
      in.RelativeMode = true;
      // A formula that cannot be converted leaves the name with an empty formula (tolerant
      // loading reports it; otherwise the conversion raises).
      TBiff8FormulaFlags read;
      r->tokens_ = ParseBiff8Formula(workbook, in, &read);
      // Other methods dereference tokens_ without a test, so a failed conversion must still leave
      // a list.
      if (!r->tokens_) r->tokens_ = std::make_unique<TParsedTokenList>();
      // The texts follow the array constants of the expression.
      if (read.End > pos + formulaSize) extra = read.End - pos - formulaSize;
      // Relative parts are offsets in the file's sheet: they wrap there when the name is shown.
      for (int32_t i = 0; i < r->tokens_->Count(); ++i)
        if (auto* ref = dynamic_cast<TBaseRefToken*>(r->tokens_->GetToken(i)); ref && ref->IsRelativeForm())
          ref->WrapKind = 1;
    }
    // For a formula of 7 bytes at 20 whose array constants end at 40, extra is 13 and the texts
    // start at 40.
    pos += formulaSize + extra;
    // The order matches both the counts at bytes 10 to 13 and the order in which the texts follow
    // each other.
    std::u16string* texts[4] = {&r->CustomMenu, &r->Description, &r->HelpTopic, &r->StatusBar};
    for (int i = 0; i < 4; ++i) {
      const uint8_t count = data[10 + i];
      // A zero count has no option byte to skip. A record that ends early leaves the remaining
      // texts empty instead of failing.
      if (count == 0 || pos >= size) continue;
      *texts[i] = ReadChars(data, size, pos, count);
    }
  }
  return r;
}

// Null tokens give an empty formula through SetTokens. ListIndex is not set here; it gets its
// value once the record is in a list.
std::unique_ptr<TNameRecord> TNameRecord::CreateFromValues(
    std::unique_ptr<TParsedTokenList> tokens, uint32_t optionFlags, std::u16string name,
    std::u16string shortcut, int32_t sheetIndex, std::u16string customMenu, std::u16string description,
    std::u16string helpTopic, std::u16string statusBar, std::u16string comment) {
  auto r = std::make_unique<TNameRecord>();
  r->SetTokens(std::move(tokens));
  r->OptionFlags = optionFlags;
  r->Name = std::move(name);
  r->ShortcutKey = std::move(shortcut);
  r->SheetIndex = sheetIndex;
  r->CustomMenu = std::move(customMenu);
  r->Description = std::move(description);
  r->HelpTopic = std::move(helpTopic);
  r->StatusBar = std::move(statusBar);
  r->Comment = std::move(comment);
  return r;
}

std::unique_ptr<TNameRecord> TNameRecord::CreateFromNamedRange(const TXlsNamedRange& range,
                                                               IFormulaWorkbook& workbook) {
  // NameSheetIndex counts from 1 with 0 for the workbook, while records count from 0 with -1.
  auto r = CreateFromValues(range.GetTokens(workbook, 0), static_cast<uint32_t>(range.OptionFlags),
                            range.Name, u"", range.NameSheetIndex - 1);
  r->Comment = range.Comment;
  return r;
}

std::unique_ptr<TNameRecord> TNameRecord::CopyWithoutFormula() const {
  return CreateFromValues(nullptr, OptionFlags, Name, ShortcutKey, SheetIndex, CustomMenu, Description,
                          HelpTopic, StatusBar, Comment);
}

// The formula is cloned separately, so the copy has a token list of its own.
TRecordPtr<TBaseRecord> TNameRecord::NewInstanceCopy() const {
  auto r = CopyWithoutFormula();
  r->SetTokens(tokens_->Clone(false, nullptr));
  return TRecordPtr<TBaseRecord>(r.release());
}

// True as soon as one 3-D reference has a negative sheet index or 0xFFFF; a formula without 3-D
// references gives false.
bool TNameRecord::RefersToNoSheet() const {
  for (int32_t i = 0; i < tokens_->Count(); ++i) {
    const TBaseParsedToken* t = tokens_->GetToken(i);
    const int32_t base = t->GetBaseId();
    if ((base == ptg::Ref3d || base == ptg::Area3d || base == ptg::RefErr3d || base == ptg::AreaErr3d) &&
        (t->GetExternSheet() < 0 || t->GetExternSheet() == 0xFFFF))
      return true;
  }
  return false;
}

// Turns null into an empty list, which keeps tokens_ usable without null tests.
void TNameRecord::SetTokens(std::unique_ptr<TParsedTokenList> tokens) {
  tokens_ = tokens ? std::move(tokens) : std::make_unique<TParsedTokenList>();
}

std::u16string TNameRecord::DisplayName() const {
  // Drops the six-character prefix that BuiltInNameToText puts before a built-in name.
  if (Name.size() == 1 && Name[0] < 14) return BuiltInNameToText(Name).substr(6);
  return Name;
}

// Turns a token failure into an error that says which name's formula holds the token.
void TNameRecord::FlagUsedNames(TDeletedRanges& ranges) {
  try {
    TTokenManipulator::FlagUsedNames(*tokens_, ranges);
  } catch (const TTokenFailure& f) {
    RaiseXlsAdapterError(TXlsAdapterError::ErrorInWorksheetName, {DisplayName(), f.TokenId});
  }
}

// Cache

int32_t TNameCache::Compare(const TNameRecord* item, const std::u16string& upperText, int32_t sheet,
                            bool anySheet) const {
  // Names are ordered by upper-cased text and then by sheet, so a workbook-level name (-1) comes
  // before the sheet-level ones of the same text. With anySheet they all compare equal, which
  // suits a binary search because they are neighbours.
  const std::u16string upperItem = StrToUpperInvariant(item->Name);
  const int32_t c = upperItem.compare(upperText);
  if (c != 0) return c < 0 ? -1 : 1;
  if (anySheet || item->SheetIndex == sheet) return 0;
  return item->SheetIndex < sheet ? -1 : 1;
}

int32_t TNameCache::Search(const std::u16string& text, int32_t sheet, bool anySheet) const {
  const std::u16string upper = StrToUpperInvariant(text);
  int32_t lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int32_t c = Compare(sorted_[static_cast<size_t>(mid)], upper, sheet, anySheet);
    if (c == 0) return mid;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  // A miss encodes the insertion point as a negative number: lo 3 gives -4, and Added gets 3 back
  // from -(-4) - 1. The extra 1 tells a miss at 0 from a hit at 0.
  return -lo - 1;
}

// Answers a position in sorted_, not in the list; RecordIndex converts it.
int32_t TNameCache::IndexOf(const std::u16string& text, int32_t sheet) const {
  const int32_t p = Search(text, sheet, false);
  return p < 0 ? -1 : p;
}

int32_t TNameCache::RecordIndex(const TNameRecordList& list, const TNameRecord* record) const {
  // Many changes in a row cost a single renumbering, done at the first lookup after them.
  if (!indexesValid_) {
    list.Reindex();
    indexesValid_ = true;
  }
  return record->ListIndex;
}

int32_t TNameCache::GetNameIndex(const TNameRecordList& list, const std::u16string& text,
                                 int32_t sheet) const {
  const int32_t p = IndexOf(text, sheet);
  return p < 0 ? -1 : RecordIndex(list, sorted_[static_cast<size_t>(p)]);
}

// The search may land anywhere in a run of equal names, so both sides are walked. With the run at
// sorted positions 2 to 5 and the hit at 4, the visits are 3, 2, 4, 5, which is not list order.
// The callback answers true to stop and must not change the list.
void TNameCache::ForEachNamed(const TNameRecordList& list, const std::u16string& text,
                              const std::function<bool(int32_t)>& callback) const {
  const int32_t p = Search(text, 0, true);
  if (p < 0) return;
  const std::u16string upper = StrToUpperInvariant(text);
  // Lower positions first (nearest first), then the hit and the ones above it.
  int32_t first = p;
  while (first > 0 && Compare(sorted_[static_cast<size_t>(first - 1)], upper, 0, true) == 0) --first;
  for (int32_t i = p - 1; i >= first; --i)
    if (callback(RecordIndex(list, sorted_[static_cast<size_t>(i)]))) return;
  for (int32_t i = p; i < Count() && Compare(sorted_[static_cast<size_t>(i)], upper, 0, true) == 0; ++i)
    if (callback(RecordIndex(list, sorted_[static_cast<size_t>(i)]))) return;
}

// count is the list's length with the new record in it. A duplicate of the same name and sheet is
// inserted in front of the one found.
void TNameCache::Added(TNameRecord* record, int32_t index, int32_t count) {
  int32_t p = Search(record->Name, record->SheetIndex, false);
  if (p < 0) p = -p - 1;
  sorted_.insert(sorted_.begin() + p, record);
  // A record added at the end moves no other, so the numbering stays as good as it was; anywhere
  // else it is marked stale.
  if (index == count - 1)
    record->ListIndex = index;
  else
    indexesValid_ = false;
}

// Looks for the pointer rather than the name, as two records may share name and sheet. count is
// the length before the deletion.
void TNameCache::Deleted(const TNameRecord* record, int32_t index, int32_t count) {
  for (size_t i = 0; i < sorted_.size(); ++i)
    if (sorted_[i] == record) {
      sorted_.erase(sorted_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  if (index != count - 1) indexesValid_ = false;
}

// List

TNameRecord* TNameRecordList::GetItem(int32_t index) const {
  if (index < 0 || index >= Count())
    RaiseXlsAdapterError(TXlsAdapterError::PropertyIndexOutOfRange,
                         {index, std::u16string(u"Index"), int32_t{0}, Count() - 1});
  return records_[static_cast<size_t>(index)].get();
}

int32_t TNameRecordList::Add(std::unique_ptr<TNameRecord> record) {
  TNameRecord* r = record.get();
  records_.emplace_back(record.release());
  // The record is already in records_, so Count() includes it and the cache sees an addition at
  // the end.
  cache_.Added(r, Count() - 1, Count());
  return Count() - 1;
}

void TNameRecordList::Replace(int32_t index, std::unique_ptr<TNameRecord> record) {
  // Called for its range check only.
  GetItem(index);
  // Leaving the cache as if deleted in the middle, then added in the middle: indexes renumber.
  cache_.Deleted(records_[static_cast<size_t>(index)].get(), index, Count() + 1);
  TNameRecord* r = record.get();
  // Frees the old record. The cache has already dropped its pointer, so the search in Added does
  // not read freed memory.
  records_[static_cast<size_t>(index)].reset(record.release());
  cache_.Added(r, index, Count() + 1);
}

void TNameRecordList::Delete(int32_t index) {
  GetItem(index);
  // Must come before the erase, which frees the record and shortens Count().
  cache_.Deleted(records_[static_cast<size_t>(index)].get(), index, Count());
  records_.erase(records_.begin() + index);
}

int32_t TNameRecordList::FindName(int32_t sheetIndex, const std::u16string& text) const {
  return cache_.GetNameIndex(*this, text, sheetIndex);
}

// This overload counts sheets from 1, the other from 0: sheet 2 is looked up as 1, and sheet 0 as
// the workbook level, -1.
int32_t TNameRecordList::FindName(const std::u16string& text, int32_t sheet, bool alsoWorkbookLevel) const {
  const int32_t i = cache_.GetNameIndex(*this, text, sheet - 1);
  if (i >= 0 || !alsoWorkbookLevel) return i;
  return cache_.GetNameIndex(*this, text, -1);
}

void TNameRecordList::Reindex() const {
  for (int32_t i = 0; i < Count(); ++i) records_[static_cast<size_t>(i)]->ListIndex = i;
}

void TNameRecordList::AttachComment(const TNameCmtRecord& comment) {
  if (records_.empty()) return;
  int32_t best = -1;
  // ForEachNamed does not go in list order, so the callback never stops it and keeps the lowest
  // list index still without a comment. With the same name at 3 and 7, a first non-empty comment
  // goes to 3 and the next to 7.
  cache_.ForEachNamed(*this, comment.Name, [&](int32_t index) {
    if (records_[static_cast<size_t>(index)]->Comment.empty() && (best < 0 || index < best)) best = index;
    return false;
  });
  if (best >= 0) records_[static_cast<size_t>(best)]->Comment = comment.Comment;
}

// The copy is made before Replace frees the original, and the name keeps its index.
void TNameRecordList::ClearNameFormula(int32_t index) {
  Replace(index, GetItem(index)->CopyWithoutFormula());
}

void TNameRecordList::FlagUsedNames(int32_t firstSheet, int32_t sheetCount, TDeletedRanges& ranges) {
  for (int32_t i = Count() - 1; i >= 0; --i) {
    TNameRecord* r = records_[static_cast<size_t>(i)].get();
    // Skips names local to the given sheets; workbook-level names, at -1, are not skipped. Sheet 2
    // with a count of 1 leaves out only names of sheet 2, and a count of 0 leaves out none.
    if (r->SheetIndex >= 0 && r->SheetIndex >= firstSheet && r->SheetIndex < firstSheet + sheetCount)
      continue;
    r->FlagUsedNames(ranges);
  }
}

int32_t TNameRecordList::SetNamedRange(const TXlsNamedRange& range, IFormulaWorkbook& workbook) {
  // A copy, because the built-in flag may have to be added to it.
  TXlsNamedRange named = range;
  bool builtIn = false;
  const bool valid = IsValidDefinedName(named.Name, builtIn);
  if (builtIn) named.OptionFlags |= static_cast<int32_t>(name_flags::BuiltIn);
  // An existing name is replaced where it stands and keeps its index; the table-name and validity
  // checks below apply to new names only.
  const int32_t existing = cache_.GetNameIndex(*this, named.Name, named.NameSheetIndex - 1);
  if (existing >= 0) {
    Replace(existing, TNameRecord::CreateFromNamedRange(named, workbook));
    return existing;
  }
  if (workbook.HasTable(named.Name)) RaiseXlsAdapterError(TXlsAdapterError::NameIsTableName, {named.Name});
  if (!valid && !named.IsMacroName())
    RaiseXlsAdapterError(TXlsAdapterError::InvalidNamedRangeName, {named.Name});
  const int32_t index = Add(TNameRecord::CreateFromNamedRange(named, workbook));
  // Tests the flags rather than builtIn, so a caller that set the flag itself is also reported.
  // Replacing a name does not call back.
  if ((named.OptionFlags & static_cast<int32_t>(name_flags::BuiltIn)) != 0 && BuiltInNameAdded)
    BuiltInNameAdded();
  return index;
}

// Works in two walks: the first marks the names in use, the second renumbers references once the
// record is gone. A name in use keeps its place with an empty formula, so no index shifts and the
// second walk is not needed. Without walkFormulas only the formulas of names are looked at.
void TNameRecordList::DeleteName(int32_t index, IFormulaWorkbook* workbook, TReferences* references,
                                 const TFormulaWalk& walkFormulas) {
  GetItem(index);
  // Sized by the count before the deletion, so Used has an entry for index.
  TDeletedRanges ranges(Count(), this, references, workbook);
  // Every formula flags the names it uses, and so does every name's formula, used or not.
  if (walkFormulas) walkFormulas(ranges);
  FlagUsedNames(-1, 0, ranges);
  // From here on the same FlagUsedNames walk adjusts name indexes instead of marking them.
  ranges.Renumbering = true;
  if (ranges.Used[static_cast<size_t>(index)] != 0) {
    ClearNameFormula(index);
    return;
  }
  Delete(index);
  ranges.AddRemovedName(index);
  if (walkFormulas) walkFormulas(ranges);
  for (auto& r : records_) r->FlagUsedNames(ranges);
}

std::u16string TNameRecordList::GetNameText(int32_t index, bool fileForm) const {
  std::u16string text;
  AppendNameText(index, fileForm, text);
  return text;
}

void TNameRecordList::AppendNameText(int32_t index, bool fileForm, std::u16string& out) const {
  if (index < 0 || index >= Count())
    RaiseXlsAdapterError(TXlsAdapterError::PropertyIndexOutOfRange,
                         {index, std::u16string(u"NameIndex"), int32_t{0}, Count() - 1});
  const TNameRecord* r = records_[static_cast<size_t>(index)].get();
  // A name without text stands for a NAME record that could not be read: it resolves to nothing.
  if (r->Name.empty()) {
    out += ErrorCodeToText(ErrorCode::Name);
    return;
  }
  // Built-in names are stored as one control character below 14, so ordinary one-letter names do
  // not match.
  if (r->Name.size() == 1 && r->Name[0] < 14) {
    out += fileForm ? BuiltInNameToText(r->Name) : r->DisplayName();
    return;
  }
  bool builtIn = false;
  // A name that is not a valid identifier, as a file may contain, is written quoted like a sheet
  // name.
  if (IsValidDefinedName(r->Name, builtIn))
    out += r->Name;
  else
    TCellAddress::AppendQuotedSheetName(r->Name, out);
}

// Hands on only the tokens, so the names, their sheets and thus the cache's order are untouched.
void TNameRecordList::ArrangeReferences(const TStructuralEdit& edit, IFormulaWorkbook* workbook) {
  for (auto& r : records_)
    if (r) ArrangeTokens(r->Tokens(), edit, TFormulaPlace{}, workbook);
}

}  // namespace workbook
