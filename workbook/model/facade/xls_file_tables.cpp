// Tables of a workbook: filing the tables a load read, finding them by name or cell, the table-style
// format of a cell, and the table operations of the file object (add, change, rename, delete).
#include "platform/rtl/unicode.h"
#include "workbook/cells/formula_cells.h"
#include "workbook/charts/xlsx_chart_space.h"
#include "workbook/formulas/named_range.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/custom_table_style.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/xlsx/builtin_table_styles.h"

namespace workbook {

namespace {

// Whether the text may name a table: a valid defined name that is no built-in name.
bool IsValidTableName(const std::u16string& name) {
  // IsValidDefinedName fills this flag, and && reads it only after that call, so the order of the
  // conditions in the return matters. A name of the built-in kind is refused here even though it
  // passes as a defined name.
  bool builtIn = false;
  return !name.empty() && IsValidDefinedName(name, builtIn) && !builtIn;
}

// A defined name of the workbook (any scope) with the text counts as a taken table name.
TTableNameChecker DefinedNameChecker(const TWorkbook& book) {
  // The checker keeps a bare pointer to the name list, so it may be used only while the workbook's
  // globals live; the callers here build one for a single AddTable call. Each check walks the
  // whole list and ignores letter case, so a defined name "Sales" also blocks a table called
  // "SALES".
  const TNameRecordList* names = &book.Globals->Names;
  return [names](const std::u16string& text) {
    for (int32_t i = 0; i < names->Count(); ++i)
      if (IgnoreCaseStringComparer().Compare(names->GetItem(i)->DisplayName(), text) == 0) return true;
    return false;
  };
}

// New table-style names: not empty, at most 255 characters.
void CheckTableStyleName(const std::u16string& name) {
  if (name.empty()) RaiseCoreError(TCoreError::TableStyleNameEmpty);
  // The length is counted in UTF-16 units: 255 passes, 256 raises with 255 as the reported limit.
  if (name.size() >= 256) RaiseCoreError(TCoreError::NameTooLong, {255});
}

}  // namespace

// ---------------------------------------------------------------- TXlsFile

std::optional<TTableDefinition> TXlsFile::GetTable(const std::u16string& name) const {
  // The lookup goes through the workbook-wide cache, so the table may stand on any sheet; an
  // unknown name gives nullopt, not an error.
  const TXlsxTable* t = CheckOpen().Globals->TableCache.TryGetTable(name);
  if (!t) return std::nullopt;
  return TTableDefinition::FromTable(*t);
}

int32_t TXlsFile::GetTableSheet(const std::u16string& name) const { return CheckOpen().GetTableSheet(name); }

bool TXlsFile::HasTable(const std::u16string& name) const {
  Active();
  return CheckOpen().HasTable(name);
}

int32_t TXlsFile::GetTableCount() const { return CheckOpen().Globals->TableCache.Count(); }

// Counts the active sheet's own list, whereas GetTableCount counts the cache of the whole
// workbook. GetTableAt takes its index from this count.
int32_t TXlsFile::GetSheetTableCount() const { return Active().TableList.Count(); }

TTableDefinition TXlsFile::GetTableAt(int32_t index) const {
  const TXlsxTableList& list = Active().TableList;
  // The index is 1-based within the active sheet and the list is 0-based. On a sheet without
  // tables no index passes, since the upper limit is then 0.
  if (index < 1 || index > list.Count())
    RaiseCoreError(TCoreError::ParameterOutOfRange, {std::u16string(u"index"), index, 1, list.Count()});
  return TTableDefinition::FromTable(list.GetItem(index - 1));
}

std::u16string TXlsFile::GetTableNameAt(int32_t sheet, int32_t row, int32_t col) const {
  TWorkbook& book = CheckOpen();
  // Sheets are 1-based for the caller, but the error reports them 0-based: sheet 5 of a workbook
  // with 3 sheets raises with 4, 0 and 2.
  if (sheet < 1 || sheet > book.SheetCount())
    RaiseXlsAdapterError(TXlsAdapterError::InvalidSheetNumber, {sheet - 1, 0, book.SheetCount() - 1});
  return book.GetTableNameAt(sheet, row, col);
}

std::optional<TTableDefinition> TXlsFile::GetTableAtCell(int32_t sheet, int32_t row, int32_t col) const {
  // Works in two steps, cell to name and name to table. An empty name means that no table covers
  // the cell; a bad sheet number raises inside GetTableNameAt.
  const std::u16string name = GetTableNameAt(sheet, row, col);
  if (name.empty()) return std::nullopt;
  return GetTable(name);
}

void TXlsFile::AddTable(const TTableDefinition& definition) {
  TWorkbook& book = CheckOpen();
  TSheet& sheet = Active();
  // These checks come before anything is built or filed, so a refused definition leaves the
  // workbook as it was.
  if (!IsValidTableName(definition.Name))
    RaiseXlsAdapterError(TXlsAdapterError::InvalidTableName, {definition.Name});
  if (!definition.Range.Assigned || definition.Range.Top < 1 || definition.Range.Left < 1 ||
      definition.Range.Bottom < definition.Range.Top || definition.Range.Right < definition.Range.Left)
    RaiseCoreError(TCoreError::InvalidRange, {std::u16string(u"nil")});
  // The range must hold exactly one sheet column per table column: columns 2 to 4 need three
  // definitions, because 4 - 2 + 1 = 3.
  if (definition.Range.Right - definition.Range.Left + 1 != definition.GetColumnCount())
    RaiseXlsAdapterError(TXlsAdapterError::TableColumnCountMismatch, {definition.Name});
  auto t = std::make_unique<TXlsxTable>();
  // Definitions use 1-based cells and the stored table 0-based ones, so rows 1 to 10 become 0 to
  // 9.
  t->SetRange(TXlsCellRange::Create(definition.Range.Top - 1, definition.Range.Left - 1,
                                    definition.Range.Bottom - 1, definition.Range.Right - 1));
  t->DisplayName = definition.Name;
  t->Name = definition.Name;
  t->Comment = definition.Comment;
  t->Id = book.Globals->TableCache.NextId();
  t->HeaderRowCount = definition.HasHeaderRow ? 1 : 0;
  t->TotalsRowCount = definition.HasTotalsRow ? 1 : 0;
  // A table without a style name gets no StyleInfo at all, so StyleInfo may be null on a filed
  // table.
  if (!definition.TableStyle.Name.empty()) {
    t->StyleInfo = std::make_unique<TTableStyleInfo>();
    t->StyleInfo->Name = definition.TableStyle.Name;
    t->StyleInfo->ShowColumnStripes = definition.TableStyle.ShowColumnStripes;
    t->StyleInfo->ShowFirstColumn = definition.TableStyle.ShowFirstColumn;
    t->StyleInfo->ShowLastColumn = definition.TableStyle.ShowLastColumn;
    t->StyleInfo->ShowRowStripes = definition.TableStyle.ShowRowStripes;
  }
  if (definition.HasAutoFilter) {
    t->HasAutoFilter = true;
    t->AutoFilterRange = t->GetRange();
  }
  for (int32_t i = 0; i < definition.GetColumnCount(); ++i) {
    auto c = std::make_unique<TXlsxTableColumn>();
    const TTableColumnDefinition d = definition.GetColumn(i);
    c->Name = d.Name;
    // Ids given by the definition are kept; a column without a positive id gets its 1-based
    // position, so the first column becomes 1.
    c->Id = d.Id > 0 ? d.Id : i + 1;
    t->AddColumn(std::move(c));
  }
  // SetTable later uses this 0-based index to find the sheet whose styles it must refresh.
  t->SheetIndex = activeSheet_;
  // The move hands the table to the sheet's list and leaves t null, which is why the next line
  // reaches the table through Last().
  sheet.TableList.Add(std::move(t));
  book.Globals->TableCache.AddTable(sheet.TableList.Last(), DefinedNameChecker(book));
  // The sheet's table styles and the workbook's table definitions both depend on the table lists,
  // so they are brought up to date after the table is filed, not before.
  sheet.SyncTableStyles();
  book.ForgetTableDefinitions();
}

void TXlsFile::SetTable(const TTableDefinition& definition) {
  TWorkbook& book = CheckOpen();
  // The name is the key here, so this method cannot rename a table; RenameTable does that. The
  // table's id and its columns stay as they are.
  TXlsxTable* t = book.Globals->TableCache.TryGetTable(definition.Name);
  if (!t) RaiseCoreError(TCoreError::TableNotFound, {definition.Name});
  t->SetRange(TXlsCellRange::Create(definition.Range.Top - 1, definition.Range.Left - 1,
                                    definition.Range.Bottom - 1, definition.Range.Right - 1));
  t->Comment = definition.Comment;
  t->HeaderRowCount = definition.HasHeaderRow ? 1 : 0;
  t->TotalsRowCount = definition.HasTotalsRow ? 1 : 0;
  if (definition.TableStyle.Name.empty()) {
    t->StyleInfo.reset();
  } else {
    // An existing StyleInfo is reused and overwritten; a new one is made only for a table that had
    // no style so far.
    if (!t->StyleInfo) t->StyleInfo = std::make_unique<TTableStyleInfo>();
    t->StyleInfo->Name = definition.TableStyle.Name;
    t->StyleInfo->ShowColumnStripes = definition.TableStyle.ShowColumnStripes;
    t->StyleInfo->ShowFirstColumn = definition.TableStyle.ShowFirstColumn;
    t->StyleInfo->ShowLastColumn = definition.TableStyle.ShowLastColumn;
    t->StyleInfo->ShowRowStripes = definition.TableStyle.ShowRowStripes;
  }
  t->HasAutoFilter = definition.HasAutoFilter;
  // The filter follows the range set above, so SetRange has to run first; with the filter off, the
  // range is cleared to null.
  t->AutoFilterRange = definition.HasAutoFilter ? t->GetRange() : TXlsCellRange::CreateNull();
  // The table may stand on another sheet than the active one, so its own SheetIndex picks the
  // sheet to refresh.
  book.Sheet(t->SheetIndex).SyncTableStyles();
  book.ForgetTableDefinitions();
}

std::u16string TXlsFile::RenameTable(const std::u16string& oldName, const std::u16string& newName) {
  TWorkbook& book = CheckOpen();
  TXlsxTableCache& cache = book.Globals->TableCache;
  TXlsxTable* t = cache.TryGetTable(oldName);
  if (!t) RaiseCoreError(TCoreError::TableNotFound, {oldName});
  if (oldName == newName) return newName;
  // A change of letter case alone, such as "sales" to "Sales", skips the validity check, as the
  // name is in use already.
  const bool caseOnly = IgnoreCaseStringComparer().Compare(oldName, newName) == 0;
  if (!caseOnly && !IsValidTableName(newName))
    RaiseXlsAdapterError(TXlsAdapterError::InvalidTableName, {newName});
  const std::u16string before = t->DisplayName;
  // The entry must leave the cache under its old name before DisplayName changes; afterwards the
  // table is filed again under the new one.
  cache.Remove(before);
  t->DisplayName = newName;
  try {
    cache.AddTable(*t, DefinedNameChecker(book));
  } catch (...) {
    // If the cache refuses the new name, the table gets its old name back and is filed without a
    // defined-name check, so that the restore is not refused on that ground. The error then goes
    // on to the caller.
    t->DisplayName = before;
    t->Name = before;
    cache.AddTable(*t, nullptr);
    throw;
  }
  book.ForgetTableDefinitions();
  // Formulas are rewritten only once the new name is filed, so a refused rename leaves them
  // untouched. The name is read back from the table, so the references and the caller get the one
  // it really carries.
  book.RenameTableReferences(before, t->DisplayName);
  return t->DisplayName;
}

void TXlsFile::DeleteTable(const std::u16string& name) {
  TWorkbook& book = CheckOpen();
  const int32_t sheet = book.GetTableSheet(name);
  // GetTableSheet gives a 1-based sheet number, and anything below 1 means not found; Sheet()
  // takes a 0-based index.
  if (sheet < 1) RaiseCoreError(TCoreError::TableNotFound, {name});
  TSheet& s = book.Sheet(sheet - 1);
  int32_t at = -1;
  for (int32_t i = 0; i < s.TableList.Count(); ++i)
    if (s.TableList.GetItem(i).DisplayName == name) at = i;
  if (at < 0) RaiseCoreError(TCoreError::TableNotFound, {name});
  // Nothing changes until the table's place in the list is known. The cache entry goes first, so
  // the cache does not keep an entry for a table that has left its sheet.
  book.Globals->TableCache.Remove(name);
  s.TableList.Extract(at);
  s.SyncTableStyles();
  book.ForgetTableDefinitions();
}

void TXlsFile::ClearSheetTables() {
  TSheet& sheet = Active();
  TWorkbook& book = CheckOpen();
  // The names are needed to clear the cache, so this loop has to run before the list is emptied.
  for (int32_t i = 0; i < sheet.TableList.Count(); ++i)
    book.Globals->TableCache.Remove(sheet.TableList.GetItem(i).DisplayName);
  sheet.TableList.Clear();
  sheet.SyncTableStyles();
  book.ForgetTableDefinitions();
}

int32_t TXlsFile::GetPivotTableCount() const {
  const int32_t biff8 = Active().PivotViews.CountPivotTables();
  const auto& xlsx = CheckOpen().XlsxPivotLocations;
  const size_t sheet = static_cast<size_t>(activeSheet_);
  // Pivot tables are kept in two stores, and the count is their sum. The xlsx list may be shorter
  // than the sheet list; a sheet beyond its end adds 0.
  return biff8 + (sheet < xlsx.size() ? static_cast<int32_t>(xlsx[sheet].size()) : 0);
}

bool TXlsFile::HasTableStyle(const std::u16string& name) const {
  Active();
  const TXlsxTableStyleRecord* style = nullptr;
  return Styles().TableStyles.TryGetValue(name, style);
}

void TXlsFile::RenameTableStyle(const std::u16string& oldName, const std::u16string& newName) {
  CheckTableStyleName(newName);
  TXlsxTableStyleRecordList& styles = Styles().TableStyles;
  const TXlsxTableStyleRecord* style = nullptr;
  if (!styles.TryGetValue(oldName, style)) RaiseCoreError(TCoreError::TableStyleNotFound, {oldName});
  // The new name must be free. Renaming a style to the very name it has raises too, because this
  // lookup finds the style itself.
  if (styles.TryGetValue(newName, style)) RaiseCoreError(TCoreError::TableStyleAlreadyExists, {newName});
  styles.Rename(oldName, newName);
}

void TXlsFile::DeleteTableStyle(const std::u16string& name) {
  Active();
  if (!Styles().TableStyles.Remove(name)) RaiseCoreError(TCoreError::TableStyleNotFound, {name});
}

namespace {

void CheckTableStyleIndex(int32_t index, int32_t count) {
  // An empty list has an error of its own, because a range from 1 to 0 would tell the caller
  // nothing.
  if (count == 0) RaiseCoreError(TCoreError::ParameterEmptyList, {std::u16string(u"Index"), index});
  if (index < 1 || index > count)
    RaiseCoreError(TCoreError::ParameterOutOfRange, {std::u16string(u"Index"), index, 1, count});
}

}  // namespace

std::shared_ptr<ICustomTableStyle> TXlsFile::GetTableStyle(const std::u16string& name) const {
  Active();
  const TXlsxTableStyleRecord* style = nullptr;
  // An unknown style gives null, whereas GetTableStyleAt raises for a bad index.
  if (!Styles().TableStyles.TryGetValue(name, style) || !style) return nullptr;
  return TableStyleFromRecord(*style, Styles().Dxfs);
}

std::shared_ptr<ICustomTableStyle> TXlsFile::GetTableStyleAt(int32_t index) const {
  Active();
  const TXlsxTableStyleRecordList& styles = Styles().TableStyles;
  CheckTableStyleIndex(index, styles.Count());
  return TableStyleFromRecord(styles.GetItem(index - 1), Styles().Dxfs);
}

void TXlsFile::SetTableStyle(const ICustomTableStyle& style) {
  Active();
  CheckTableStyleName(style.GetName());
  // The style is turned into a record together with the workbook's Dxfs list, the same list that
  // GetTableStyle hands over when it turns a record back into a style.
  Styles().TableStyles.Set(TableStyleToRecord(style, Styles().Dxfs));
}

void TXlsFile::DeleteTableStyleAt(int32_t index) {
  Active();
  TXlsxTableStyleRecordList& styles = Styles().TableStyles;
  CheckTableStyleIndex(index, styles.Count());
  styles.Delete(index - 1);
}

void TXlsFile::ClearTableStyles() {
  Active();
  Styles().TableStyles.Clear();
}

}  // namespace workbook
