/*
 * Maps table attribute words to codes, deep-copies tables, finds them within a sheet and files
 * them by name for the whole workbook. A sheet's list owns its tables, while the name index holds
 * plain pointers to them in a vector sorted without regard to case. Filing a table picks a unique
 * name, writes it back into the table and inserts the entry at its sorted place. The list and the
 * index don't update each other, so a table's entry has to be removed before the table is
 * destroyed.
 */
#include "workbook/xlsx/xlsx_table.h"

#include <array>

#include "platform/rtl/convert.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/xml/more_name_tags.h"

namespace workbook {

namespace {

namespace T = TXlsxTag;

// The totals-row functions in the order of their codes; the reader and the writer share them.
const TWordValues kTotalsFunctions{T::none,  T::sum,       T::min,    T::max, T::average,
                                   T::count, T::countNums, T::stdDev, T::var, T::custom};

// A null formula stays null, and so do tokens that have not been made yet, so the copy keeps the
// difference between text only and text with tokens.
std::unique_ptr<TTableTotalFormula> CopyFormula(const std::unique_ptr<TTableTotalFormula>& f) {
  if (!f) return nullptr;
  auto copy = std::make_unique<TTableTotalFormula>();
  copy->Text = f->Text;
  copy->IsArray = f->IsArray;
  if (f->Formula) copy->Formula = f->Formula->Clone(false, nullptr);
  return copy;
}

}  // namespace

int32_t TableTotalsRowFunctionCode(std::u16string_view text) { return kTotalsFunctions.Value(text, 0); }

// A code whose word comes back empty gets the word of code 0, so the result is still a totals
// function word.
std::u16string TableTotalsRowFunctionText(int32_t code) {
  const std::u16string_view word = kTotalsFunctions.Word(code);
  return std::u16string(word.empty() ? kTotalsFunctions.Word(0) : word);
}

int32_t TableTypeCode(std::u16string_view text) {
  static const TTagSwitch kTypes{T::xml, T::queryTable};
  switch (kTypes(text)) {
    case T::xml:
      return 1;
    case T::queryTable:
      return 2;
    default:
      return 0;
  }
}

// The members are copied by hand because the owned formulas and XML settings rule out a default
// copy. A field added to the struct must be added here too, or clones silently lose it.
std::unique_ptr<TXlsxTableColumn> TXlsxTableColumn::Clone() const {
  auto c = std::make_unique<TXlsxTableColumn>();
  c->DataCellStyle = DataCellStyle;
  c->DataDxfId = DataDxfId;
  c->HeaderRowCellStyle = HeaderRowCellStyle;
  c->HeaderRowDxfId = HeaderRowDxfId;
  c->Id = Id;
  c->Name = Name;
  c->QueryTableFieldId = QueryTableFieldId;
  c->TotalsRowCellStyle = TotalsRowCellStyle;
  c->TotalsRowDxfId = TotalsRowDxfId;
  c->TotalsRowFunction = TotalsRowFunction;
  c->TotalsRowLabel = TotalsRowLabel;
  c->UniqueName = UniqueName;
  c->TotalsRowFormula = CopyFormula(TotalsRowFormula);
  c->CalculatedColumnFormula = CopyFormula(CalculatedColumnFormula);
  c->FutureStorage = FutureStorage;
  if (XmlColumnPr) c->XmlColumnPr = std::make_unique<TTableColumnXmlProp>(*XmlColumnPr);
  return c;
}

TTableStyleTarget TXlsxTable::StyleTarget() const {
  TTableStyleTarget t;
  t.Range = Range;
  t.HeaderRowCount = HeaderRowCount;
  // Totals rows that are switched off count as 0 here, whatever TotalsRowCount says.
  t.TotalsRowCount = ShownTotalsRowCount();
  if (StyleInfo) {
    t.StyleName = StyleInfo->Name;
    t.ShowFirstColumn = StyleInfo->ShowFirstColumn;
    t.ShowLastColumn = StyleInfo->ShowLastColumn;
    t.ShowRowStripes = StyleInfo->ShowRowStripes;
    t.ShowColumnStripes = StyleInfo->ShowColumnStripes;
  }
  return t;
}

// The copy keeps the source's Id and names and is not filed in any index; AddTable would give it a
// new name but leave the Id as it is.
std::unique_ptr<TXlsxTable> TXlsxTable::Clone() const {
  auto t = std::make_unique<TXlsxTable>();
  t->Range = Range;
  t->Comment = Comment;
  t->Id = Id;
  t->DisplayName = DisplayName;
  t->Name = Name;
  t->SourceName = SourceName;
  t->TableType = TableType;
  t->HeaderRowCount = HeaderRowCount;
  t->InsertRow = InsertRow;
  t->InsertRowShift = InsertRowShift;
  t->TotalsRowCount = TotalsRowCount;
  t->TotalsRowShown = TotalsRowShown;
  t->Published = Published;
  t->HeaderRowDxfId = HeaderRowDxfId;
  t->DataDxfId = DataDxfId;
  t->TotalsRowDxfId = TotalsRowDxfId;
  t->HeaderRowBorderDxfId = HeaderRowBorderDxfId;
  t->TableBorderDxfId = TableBorderDxfId;
  t->TotalsRowBorderDxfId = TotalsRowBorderDxfId;
  t->HeaderRowCellStyle = HeaderRowCellStyle;
  t->DataCellStyle = DataCellStyle;
  t->TotalsRowCellStyle = TotalsRowCellStyle;
  t->ConnectionId = ConnectionId;
  t->FutureStorage = FutureStorage;
  for (const auto& c : Columns) t->Columns.push_back(c->Clone());
  if (StyleInfo) t->StyleInfo = std::make_unique<TTableStyleInfo>(*StyleInfo);
  t->HasAutoFilter = HasAutoFilter;
  t->AutoFilterRange = AutoFilterRange;
  t->AutoFilterKept = AutoFilterKept;
  t->QueryTable = QueryTable;
  t->SheetIndex = SheetIndex;
  return t;
}

// ---------------------------------------------------------------- table list

TXlsxTable& TXlsxTableList::GetItem(int32_t index) const {
  // On an empty list Last() asks for index -1, which also ends up here.
  if (index < 0 || index >= Count())
    RaiseCoreError(TCoreError::ParameterOutOfRange, {std::u16string(u"index"), index, 0, Count() - 1});
  return *items_[static_cast<size_t>(index)];
}

TXlsxTable* TXlsxTableList::TableAt(int32_t row, int32_t col) const {
  for (const auto& t : items_)
    if (t->Range.Contains(row, col)) return t.get();
  return nullptr;
}

std::u16string TXlsxTableList::GetTableNameAt(int32_t row, int32_t col) const {
  const TXlsxTable* t = TableAt(row, col);
  return t ? t->Name : std::u16string();
}

int32_t TXlsxTableList::IndexOfName(std::u16string_view name) const {
  const TWbIStringComparer& cmp = IgnoreCaseStringComparer();
  for (size_t i = 0; i < items_.size(); ++i)
    if (cmp.Compare(items_[i]->DisplayName, name) == 0) return static_cast<int32_t>(i);
  return -1;
}

std::unique_ptr<TXlsxTable> TXlsxTableList::Extract(int32_t index) {
  // Called only for its range check, before the index is used on the vector.
  GetItem(index);
  // Ownership passes to the caller. The table's address doesn't change, so an index entry pointing
  // to it holds as long as the caller keeps the table.
  std::unique_ptr<TXlsxTable> t = std::move(items_[static_cast<size_t>(index)]);
  items_.erase(items_.begin() + index);
  return t;
}

// ---------------------------------------------------------------- name index

std::pair<std::u16string, int64_t> SplitTrailingNumber(const std::u16string& text) {
  if (text.empty()) return {std::u16string(), 0};
  size_t start = text.size();
  while (start > 0 && text[start - 1] >= u'0' && text[start - 1] <= u'9') --start;
  // Up to 18 digits always fit in an int64_t. Leading zeros are not kept: "Table007" gives
  // ("Table", 7).
  if (start == text.size() || text.size() - start > 18) return {text, 1};
  return {text.substr(0, start), rtl::ReadDigits(text, start).Value};
}

// Binary search, which relies on every insert using this same comparer's order.
int32_t TXlsxTableCache::IndexOf(std::u16string_view name) const {
  const TWbIStringComparer& cmp = IgnoreCaseStringComparer();
  int32_t lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int32_t c = cmp.Compare(items_[static_cast<size_t>(mid)].first, name);
    if (c == 0) return mid;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  // The complement is negative even for position 0 (~0 is -1), so callers can test the sign alone.
  // A name that sorts after three entries gives ~3, or -4.
  return ~lo;
}

TXlsxTable* TXlsxTableCache::TryGetTable(std::u16string_view name) const {
  const int32_t i = IndexOf(name);
  return i >= 0 ? items_[static_cast<size_t>(i)].second : nullptr;
}

int32_t TXlsxTableCache::GetTableSheetIndex(const std::u16string& name) const {
  const TXlsxTable* t = TryGetTable(name);
  if (!t) RaiseCoreError(TCoreError::TableNotFound, {name});
  return t->SheetIndex;
}

// MaxId stays as it is, so the id of a removed table is not handed out again by NextId.
void TXlsxTableCache::Remove(std::u16string_view name) {
  const int32_t i = IndexOf(name);
  if (i < 0) throw EArgumentOutOfRangeException("Index out of bounds");
  items_.erase(items_.begin() + i);
}

std::u16string TXlsxTableCache::GetUniqueName(const std::u16string& name,
                                              const TTableNameChecker& checker) const {
  const auto taken = [&](const std::u16string& n) { return checker && checker(n); };
  // Returns the number before the first one the checker leaves free, so callers add 1. It asks the
  // checker only, not the index.
  const auto firstFree = [&](const std::u16string& base, int64_t start) {
    int64_t n = start;
    // Bounded: each step tries a new name, and a checker can hold only so many.
    for (int32_t guard = 0; guard < 1000000 && taken(base + rtl::Utf8ToUtf16(std::to_string(n + 1))); ++guard)
      ++n;
    return n;
  };
  std::u16string candidate = name;
  for (int32_t round = 0; round < 4; ++round) {
    const int32_t i = IndexOf(candidate);
    if (i < 0) {
      if (!taken(candidate)) return candidate;
      // The name is not filed but the checker holds it, so a number is appended: "Sales" becomes
      // "Sales1" if that is free. The next round looks the new candidate up in the index.
      candidate = name + rtl::Utf8ToUtf16(std::to_string(firstFree(name, 0) + 1));
      continue;
    }
    // The name is filed, so the highest number among its neighbours with the same base is sought.
    // With "Table1" to "Table3" filed, "Table1" becomes "Table4"; a lone "Sales" counts as number
    // 1 and becomes "Sales2".
    auto [base, max] = SplitTrailingNumber(candidate);
    for (int32_t k = i + 1; k < Count(); ++k) {
      const auto [b, n] = SplitTrailingNumber(items_[static_cast<size_t>(k)].first);
      // Bases are compared with case, unlike the index: with "Table1" and "table2" filed, the walk
      // from "Table1" stops at once with 1. The loop below then finds "Table2" filed and moves on
      // to "Table3".
      if (b != base) break;
      if (n > max) max = n;
    }
    for (int32_t k = i - 1; k >= 0; --k) {
      const auto [b, n] = SplitTrailingNumber(items_[static_cast<size_t>(k)].first);
      if (b != base) break;
      if (n > max) max = n;
    }
    int64_t n = firstFree(base, max);
    // The walks stop at the first other base, so the result may still be filed: count on until free.
    std::u16string result = base + rtl::Utf8ToUtf16(std::to_string(n + 1));
    for (int32_t guard = 0; guard <= Count() + 1 && (ContainsTable(result) || taken(result)); ++guard)
      result = base + rtl::Utf8ToUtf16(std::to_string(++n + 1));
    return result;
  }
  return candidate;
}

void TXlsxTableCache::AddTable(TXlsxTable& table, const TTableNameChecker& checker) {
  const std::u16string unique = GetUniqueName(table.DisplayName, checker);
  table.DisplayName = unique;
  table.Name = unique;
  const int32_t i = IndexOf(unique);
  if (i >= 0) throw EArgumentOutOfRangeException("Index out of bounds");
  // The key is a copy of the name, so changing DisplayName later does not refile the table.
  items_.insert(items_.begin() + ~i, {unique, &table});
  // Keeps NextId above ids that came with the tables: filing id 7 when MaxId is 3 makes the next
  // id 8.
  RaiseMaxId(table.Id);
}

}  // namespace workbook
