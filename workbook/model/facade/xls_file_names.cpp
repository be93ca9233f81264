// TXlsFile: defined-name edits and the services the formula engine reaches the workbook through
// (names, external references, user-defined functions, the calculation state), and the calculation
// entry points, which check and prepare everything and then report that no calculation engine is
// built into the program.
#include <algorithm>
#include <map>

#include "platform/rtl/scope_exit.h"
#include "workbook/cells/formula_cells.h"
#include "workbook/formulas/name_tokens.h"
#include "workbook/formulas/operator_tokens.h"
#include "workbook/formulas/parsed_token.h"
#include "workbook/formulas/token_list.h"
#include "workbook/formulas/token_operations.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/facade/workspace.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {

namespace {

// Edits defined names, resolves names, links and user-defined functions for formulas, and takes
// the calculation entry points up to where a calculation would start. Callers number names, sheets
// and cells from 1 and the lists behind them from 0, so the methods shift by one on the way in or
// out. Edits mark a recalculation as pending, and RecalcNeeded combines that mark with the mode to
// decide whether Recalc throws ECalculationNotAvailable or just returns. The last method folds
// internal names into the formulas that use them and then deletes them.
constexpr int32_t kErrorNA = 42;

// The list's 0-based form of an interface value: range sheet and bounds one less.
TXlsNamedRange ToListForm(const TXlsNamedRange& range) {
  // NameSheetIndex needs no shift here: SetNamedRange below takes one off it when it looks the
  // name up.
  TXlsNamedRange r = range.ToZeroBased();
  r.SheetIndex = range.SheetIndex - 1;
  return r;
}

bool IsExternalToken(int32_t base) {
  return base == ptg::NameX || base == ptg::Ref3d || base == ptg::Area3d || base == ptg::RefErr3d ||
         base == ptg::AreaErr3d;
}

// A cell's value as a calculation sees it: a formula's cached result, else the value.
TSingleFormulaValue CalcValueOf(const TCellValue& v) {
  return v.IsFormula() ? v.AsFormula().Result : v.ToFormulaValue();
}

}  // namespace

// ---- Defined names.

TXlsNamedRange TXlsFile::GetNamedRangeByName(const std::u16string& name, int32_t sheet) const {
  const TNameRecordList& names = CheckOpen().Globals->Names;
  int32_t found = -1;
  // The filter tests the sheet the range lies on, not the scope of the name, and a sheet of 0 or
  // less accepts any. Returning false passes over a name that does not match.
  names.Cache().ForEachNamed(names, name, [&](int32_t index) {
    if (sheet > 0 && GetNamedRange(index + 1).SheetIndex != sheet) return false;
    found = index;
    return true;
  });
  return found < 0 ? TXlsNamedRange() : GetNamedRange(found + 1);
}

TXlsNamedRange TXlsFile::GetNamedRangeOnSheet(const std::u16string& name, int32_t rangeSheet,
                                              int32_t scopeSheet) const {
  // A scopeSheet of 0 becomes -1 in the lookup. The lookup gives one name, so when its range lies
  // on another sheet than rangeSheet the answer is an empty range, with no further search.
  const int32_t found = CheckOpen().Globals->Names.FindName(scopeSheet - 1, name);
  if (found < 0) return TXlsNamedRange();
  TXlsNamedRange value = GetNamedRange(found + 1);
  if (rangeSheet > 0 && value.SheetIndex != rangeSheet) return TXlsNamedRange();
  return value;
}

int32_t TXlsFile::AddNamedRange(const TXlsNamedRange& range) {
  TWorkbook& book = CheckOpen();
  // Called for its check alone: the edit needs an active sheet as well as an open workbook.
  Active();
  const int32_t index = book.Globals->Names.SetNamedRange(ToListForm(range), book);
  SetRecalcPending(true);
  return index + 1;
}

void TXlsFile::SetNamedRange(int32_t index, const TXlsNamedRange& range) {
  TWorkbook& book = CheckOpen();
  Active();
  TNameRecordList& names = book.Globals->Names;
  names.GetItem(index - 1);  // TXlsAdapterError::PropertyIndexOutOfRange naming "Index"
  TXlsNamedRange named = ToListForm(range);
  bool builtIn = false;
  const bool valid = IsValidDefinedName(named.Name, builtIn);
  // The flag has to be on before CreateFromNamedRange builds the record from these values.
  if (builtIn) named.OptionFlags |= static_cast<int32_t>(name_flags::BuiltIn);
  // A macro name is let through even when its text is not a valid defined name.
  if (!valid && !named.IsMacroName())
    RaiseXlsAdapterError(TXlsAdapterError::InvalidNamedRangeName, {named.Name});
  // The name may find itself, which is no clash. Editing index 3 under its own name finds 2, equal
  // to index - 1, and goes on; finding 4 raises the error with 5 and 3, both 1-based.
  const int32_t existing = names.FindName(named.NameSheetIndex - 1, named.Name);
  if (existing >= 0 && existing != index - 1)
    RaiseXlsAdapterError(TXlsAdapterError::NameAlreadyExists, {named.Name, existing + 1, index});
  names.Replace(index - 1, TNameRecord::CreateFromNamedRange(named, book));
  SetRecalcPending(true);
}

void TXlsFile::DeleteNamedRange(int32_t index) {
  CheckOpen().DeleteName(index - 1);
  SetRecalcPending(true);
}

std::vector<bool> TXlsFile::GetUsedNamedRanges() const {
  TWorkbook& book = CheckOpen();
  TNameRecordList& names = book.Globals->Names;
  TDeletedRanges ranges(names.Count(), &names, &book.Globals->References, &book);
  // Both passes mark into the same ranges object, first from the formulas in cells, then from the
  // name list itself.
  book.WalkCellFormulaNames(ranges);
  names.FlagUsedNames(-1, 0, ranges);
  // The result is 0-based: used[0] tells about the name with index 1.
  std::vector<bool> used(ranges.Used.size());
  for (size_t i = 0; i < used.size(); ++i) used[i] = ranges.Used[i] != 0;
  return used;
}

const TParsedTokenList* TXlsFile::GetNameTokens(int32_t index, std::u16string& text, bool& isFunction,
                                                bool& notFound) const {
  const TNameRecordList& names = CheckOpen().Globals->Names;
  isFunction = false;
  // An index out of range is reported through notFound and a null result, not by an exception.
  notFound = index < 1 || index > names.Count();
  if (notFound) return nullptr;
  const TNameRecord& r = *names.GetItem(index - 1);
  // Both flags must be set; a name with one of them is treated as a plain name, and the caller's
  // text is then left as it was.
  if ((r.OptionFlags & (name_flags::Function | name_flags::Macro)) ==
      (name_flags::Function | name_flags::Macro)) {
    isFunction = true;
    text = r.Name;
  }
  // The tokens still belong to the name record, so the pointer must not be kept across an edit or
  // deletion of that name.
  return &r.Tokens();
}

const TParsedTokenList* TXlsFile::GetExternNameTokens(int32_t externSheet, int32_t nameIndex,
                                                      std::u16string& fileName, std::u16string& text,
                                                      int32_t& number, bool& flag, bool& notFound) const {
  const TReferences& refs = CheckOpen().Globals->References;
  const int32_t count = refs.SheetRefCount();
  // Unlike nameIndex, externSheet is 0-based: with 3 references the valid values are 0 to 2.
  if (externSheet < 0 || externSheet >= count)
    RaiseXlsAdapterError(TXlsAdapterError::PropertyIndexOutOfRange,
                         {externSheet, std::u16string(u"Sheet Reference"), int32_t{0}, count - 1});
  notFound = false;
  // A reference into this workbook is answered by its own name list. On this path fileName, number
  // and flag keep whatever the caller passed in.
  if (refs.IsLocalSheetRef(externSheet)) {
    bool isFunction = false;
    return GetNameTokens(nameIndex, text, isFunction, notFound);
  }
  const TSupBookRecord* book = refs.SupBook(refs.SheetRef(externSheet).SupBook);
  // Set before the name index is checked, so the caller learns whether the book is an add-in even
  // when the name is not found.
  flag = book != nullptr && book->IsAddIn();
  number = 0;
  // A missing book counts as having no names, so any nameIndex ends in notFound.
  const int32_t nameCount = book == nullptr ? 0 : static_cast<int32_t>(book->ExternNames().size());
  if (nameIndex < 1 || nameIndex > nameCount) {
    notFound = true;
    return nullptr;
  }
  // An external name gives no tokens here. The null result with notFound false means that text,
  // fileName and number hold the answer.
  text = refs.GetExternNameInfo(externSheet, nameIndex, fileName, number);
  return nullptr;
}

TNameRecordList& TXlsFile::GetNameListIntf() const { return CheckOpen().Globals->Names; }

TFormulaValue TXlsFile::EvaluateName(int32_t nameIndex, int32_t sheet, TCalcState*) {
  const TNameRecordList& names = CheckOpen().Globals->Names;
  // A missing name or one without tokens gives an error value before the sheet is checked, so a
  // wrong sheet number raises nothing in that case.
  if (nameIndex < 1 || nameIndex > names.Count() || names.GetItem(nameIndex - 1)->Tokens().Count() == 0)
    return TFormulaValue::FromError(kErrorNA);
  CheckSheet(sheet);
  throw ECalculationNotAvailable();
}

int32_t TXlsFile::LookupNameIndex(const std::u16string& name, int32_t scopeSheet, int32_t optionFlags) {
  return CheckOpen().LookupNameIndex(name, scopeSheet, optionFlags);
}

// ---- Calculation state and linked files.

void TXlsFile::ClearCalculatedValues() {
  // Does nothing without a workbook, so callers need no check of their own. It drops the
  // conditional format state of the sheets; the cached results of formulas stay.
  if (workbook_ == nullptr) return;
  for (auto& sheet : workbook_->Sheets) sheet->ConditionalFormatEvaluator.Invalidate();
}

std::u16string TXlsFile::GetLinkedFileName(int32_t index) const {
  CheckIndexRange(index, 1, GetLinkedFileCount(), u"Index");
  const TReferences& refs = CheckOpen().Globals->References;
  int32_t n = 0;
  for (int32_t b = 0; b < refs.SupBookCount(); ++b) {
    if (refs.IsLocalSupBook(b)) continue;
    // The index counts the books that are not local. With a local book first and two linked ones
    // after it, index 2 reaches b = 2, because the local one does not advance n.
    if (++n != index) continue;
    const TSupBookRecord* book = refs.SupBook(b);
    // An add-in or missing book takes up a number in the count but has no file name to give.
    if (book == nullptr || book->IsAddIn()) return {};
    const std::u16string file = book->GetFileName();
    return file.empty() ? book->GetLinkText() : file;
  }
  return {};
}

void TXlsFile::SetLinkedFileName(int32_t index, const std::u16string& fileName) {
  CheckIndexRange(index, 1, GetLinkedFileCount(), u"Index");
  TReferences& refs = CheckOpen().Globals->References;
  int32_t n = 0;
  for (int32_t b = 0; b < refs.SupBookCount(); ++b) {
    if (refs.IsLocalSupBook(b)) continue;
    // Counts in the same way as GetLinkedFileName, so an index means the same book in both; the
    // two loops must stay alike.
    if (++n != index) continue;
    if (TSupBookRecord* book = refs.SupBook(b)) book->SetFileName(fileName);
    return;
  }
}

TXlsFile* TXlsFile::GetLinkedWorkbook(const std::u16string& fileName) {
  if (workspace_ == nullptr) return nullptr;
  // The full name is tried first, then the part after the last slash or backslash, and loading
  // comes last. For data/in.xls the second try is in.xls, so a file already in the workspace is
  // found whatever its folder.
  if (TXlsFile* f = workspace_->GetFile(fileName)) return f;
  const size_t cut = fileName.find_last_of(u"/\\");
  if (cut != std::u16string::npos)
    if (TXlsFile* f = workspace_->GetFile(fileName.substr(cut + 1))) return f;
  return workspace_->LoadLinkedFile(fileName);
}

// ---- User-defined functions.

void TXlsFile::AddUserDefinedFunction(TUserDefinedFunctionScope scope, TUserDefinedFunctionLocation location,
                                      std::unique_ptr<TUserDefinedFunction> function) {
  auto container = std::make_shared<TUserDefinedFunctionContainer>(location, std::move(function));
  if (scope == TUserDefinedFunctionScope::Global) {
    // The global functions are shared between file objects, hence the lock; the local ones are
    // members of this object and are reached without it.
    std::lock_guard<std::mutex> lock(GlobalFunctionLock());
    GlobalFunctions().Add(std::move(container));
  } else if (scope == TUserDefinedFunctionScope::Local) {
    localFunctions_.Add(std::move(container));
  }
}

TUdfContainerRef TXlsFile::FindUserDefinedFunction(const std::u16string& internalName) const {
  // The order decides which function wins: built-in, then local, then global. A local function
  // hides a global one with the same internal name, and FindUserDefinedFunctionByName must keep
  // the same order.
  if (TUdfContainerRef f = BuiltInAddInFunctions().FindByInternalName(internalName)) return f;
  if (TUdfContainerRef f = localFunctions_.FindByInternalName(internalName)) return f;
  std::lock_guard<std::mutex> lock(GlobalFunctionLock());
  return GlobalFunctions().FindByInternalName(internalName);
}

TUdfContainerRef TXlsFile::FindUserDefinedFunctionByName(const std::u16string& name) const {
  if (TUdfContainerRef f = BuiltInAddInFunctions().FindByName(name)) return f;
  if (TUdfContainerRef f = localFunctions_.FindByName(name)) return f;
  std::lock_guard<std::mutex> lock(GlobalFunctionLock());
  return GlobalFunctions().FindByName(name);
}

void TXlsFile::ClearUserDefinedFunctions(TUserDefinedFunctionScope scope) {
  if (scope == TUserDefinedFunctionScope::Global) {
    std::lock_guard<std::mutex> lock(GlobalFunctionLock());
    GlobalFunctions().Clear();
  } else if (scope == TUserDefinedFunctionScope::Local) {
    localFunctions_.Clear();
  }
}

bool TXlsFile::RemoveUserDefinedFunction(int32_t scope, const std::u16string& internalName) {
  if (scope == static_cast<int32_t>(TUserDefinedFunctionScope::Global)) {
    std::lock_guard<std::mutex> lock(GlobalFunctionLock());
    return GlobalFunctions().Remove(internalName);
  }
  // The scope arrives as a plain number; a value that is neither scope removes nothing and gives
  // false.
  if (scope == static_cast<int32_t>(TUserDefinedFunctionScope::Local))
    return localFunctions_.Remove(internalName);
  return false;
}

bool TXlsFile::GetUserDefinedFunctionLocation(const std::u16string& internalName,
                                              TUserDefinedFunctionLocation& location) const {
  const TUdfContainerRef f = FindUserDefinedFunction(internalName);
  // The location is written even when nothing is found, as 0, so the return value has to be looked
  // at first.
  location = f ? f->Location : 0;
  return f != nullptr;
}

TFormulaValue TXlsFile::CallUserDefinedFunction(const std::u16string& internalName,
                                                const std::vector<TFormulaValue>& arguments,
                                                const TUdfEventArgs& context) {
  const TUdfContainerRef f = FindUserDefinedFunction(internalName);
  // An unknown function is an ordinary formula error, returned as a value and not thrown.
  if (f == nullptr) return TFormulaValue::FromError(udf_error::Name);
  TFormulaValue result;
  // The lock on the global functions was released when the lookup returned, so the function does
  // not run under it.
  f->Function->Evaluate(result, context, arguments);
  return result;
}

// ---- External references.

void TXlsFile::ResolveExternName(const std::u16string& name, int32_t& externSheet, int32_t& nameIndex) {
  CheckOpen().ResolveExternName(name, externSheet, nameIndex);
}

int32_t TXlsFile::FindOrAddExternName(int32_t externSheet, const std::u16string& name) {
  return CheckOpen().Globals->References.FindOrAddExternName(externSheet, name);
}

int32_t TXlsFile::AddLocalSheetReference(int32_t sheet) { return CheckOpen().AddLocalSheetReference(sheet); }

int32_t TXlsFile::GetExternSheetIndexByNames(const std::u16string& fileName, const std::u16string& firstSheet,
                                             const std::u16string& lastSheet) {
  TWorkbook& book = CheckOpen();
  TReferences& refs = book.Globals->References;
  // An empty last sheet means a reference to a single sheet: Jan with no last sheet becomes Jan to
  // Jan.
  const std::u16string& last = lastSheet.empty() ? firstSheet : lastSheet;
  // No file name means this workbook, where the sheets must be turned into 0-based indexes; for
  // another file the names themselves are passed on.
  if (fileName.empty()) {
    const int32_t a = book.GetSheetIndex(firstSheet, true);
    const int32_t b = book.GetSheetIndex(last, true);
    return refs.FindOrAddLocalSheetRef(book.Globals->GetBoundSheetCount(), a - 1, b - 1);
  }
  return refs.FindOrAddExternalSheetRef(fileName, firstSheet, last);
}

// ---- Unsupported formulas.

void TXlsFile::AddUnsupportedFormula(TUnsupportedFormulaErrorType kind, const std::u16string& functionName) {
  // Without an attached list nobody is collecting, and the report is dropped.
  if (unsupportedFormulas_ == nullptr) return;
  std::shared_ptr<const std::vector<TCellAddressWithFileName>> chain;
  // The chain is a copy of the trace, since the stack's contents change as the work goes on and
  // the list may outlive it.
  if (kind == TUnsupportedFormulaErrorType::NamesTooDeep && unsupportedTrace_ != nullptr)
    chain = std::make_shared<const std::vector<TCellAddressWithFileName>>(unsupportedTrace_->Items());
  // The cell comes from the list's CurrentCell, so SetUnsupportedFormulaCell has to be called
  // before the formula is reported.
  unsupportedFormulas_->Add(std::make_unique<TUnsupportedFormula>(kind, unsupportedFormulas_->CurrentCell,
                                                                  functionName, fileName_, std::move(chain)));
}

void TXlsFile::SetUnsupportedFormulaList(TUnsupportedFormulaList* list, TCellTraceStack* trace,
                                         bool attachList) {
  // With attachList false the list in use stays attached, but the trace is replaced in either
  // case, also by null.
  if (attachList) unsupportedFormulas_ = list;
  unsupportedTrace_ = trace;
}

void TXlsFile::SetUnsupportedFormulaCell(const TCellAddress& cell) {
  if (unsupportedFormulas_ != nullptr) unsupportedFormulas_->CurrentCell = cell;
}

// ---- Range statistics.

namespace {

// Walks the cells of the ranges that the store holds (rows past the store's last row skipped), in
// range, row and column order.
template <class F>
void ForEachStoredCell(const TCellList& cells, const std::vector<TXlsCellRange>& ranges, F&& visit) {
  for (const TXlsCellRange& range : ranges) {
    if (range.IsNull()) continue;
    // Range rows are 1-based and store rows 0-based. Rows 2 to 10 over a store of 5 rows give r
    // from 1 to min(9, 4) = 4.
    const int32_t lastRow = std::min(range.Bottom - 1, cells.Count() - 1);
    for (int32_t r = std::max(range.Top - 1, 0); r <= lastRow; ++r) {
      const TCellAndRowRecordList* row = cells.CellRow(r);
      if (row == nullptr) continue;
      for (int32_t i = 0; i < row->Count(); ++i) {
        // i is the position in the row's list and not the column, so the column has to be read
        // from the record and compared with the range.
        const int32_t c = row->At(i).Col();
        if (c < range.Left - 1 || c > range.Right - 1) continue;
        TCellValue value;
        int32_t xf = -1;
        cells.GetCellValueAndXF(r, c, i, nullptr, value, xf);
        visit(r, c, CalcValueOf(value));
      }
    }
  }
}

// Equal values give equal keys: numbers by value, texts without regard to case, others by kind.
std::u16string DuplicateKey(const TSingleFormulaValue& v) {
  // The leading letter stands for the kind, so the text 1 and the number 1 get different keys.
  std::u16string key(1, static_cast<char16_t>(u'a' + static_cast<int32_t>(v.Kind)));
  if (v.Kind == TFormulaValueType::StringValue) return key + StrToUpperInvariant(v.Text);
  const double n = v.Number;
  // The 8 bytes of the double are appended as 4 char16_t units, which avoids any rounding from a
  // conversion to text.
  key.append(reinterpret_cast<const char16_t*>(&n), sizeof(double) / sizeof(char16_t));
  return key;
}

}  // namespace

void TXlsFile::SumRangeNumbers(const std::vector<TXlsCellRange>& ranges, std::vector<double>* numbers,
                               std::vector<TCellAddress>* duplicates, double& sum) const {
  const TCellList& cells = Active().Cells;
  sum = 0;
  std::map<std::u16string, std::pair<TCellAddress, int32_t>> seen;
  ForEachStoredCell(cells, ranges, [&](int32_t r, int32_t c, const TSingleFormulaValue& v) {
    if (v.IsEmpty()) return;
    // Dates count as numbers here. Texts and other kinds add nothing to the sum but still take
    // part in the search for duplicates below.
    if (v.Kind == TFormulaValueType::Number || v.Kind == TFormulaValueType::DateTime) {
      if (numbers != nullptr) numbers->push_back(v.Number);
      sum += v.Number;
    }
    if (duplicates == nullptr) return;
    const TCellAddress here = TCellAddress::Create(r + 1, c + 1);
    auto [it, added] = seen.try_emplace(DuplicateKey(v), here, 1);
    if (added) return;
    // The first cell of a group is reported late, when its second one turns up. With 5, 7, 5, 5 in
    // A1 to A4 the list becomes A1, A3, A4.
    if (++it->second.second == 2) duplicates->push_back(it->second.first);
    duplicates->push_back(here);
  });
}

void TXlsFile::GetRangeNumberStats(const std::vector<TXlsCellRange>& ranges, double& minimum, double& maximum,
                                   int64_t& count, double& sum) const {
  const TCellList& cells = Active().Cells;
  minimum = maximum = sum = 0;
  count = 0;
  ForEachStoredCell(cells, ranges, [&](int32_t, int32_t, const TSingleFormulaValue& v) {
    if (v.Kind != TFormulaValueType::Number && v.Kind != TFormulaValueType::DateTime) return;
    // The count of 0 lets the first number set both bounds; otherwise the starting zeros would
    // win, and 5 and 8 would give a minimum of 0. Without numbers the results stay 0.
    if (count == 0 || v.Number < minimum) minimum = v.Number;
    if (count == 0 || v.Number > maximum) maximum = v.Number;
    sum += v.Number;
    ++count;
  });
}

// ---- What-if tables.

std::vector<TCellAddress> TXlsFile::GetWhatIfTables() const { return Active().Cells.GetDataTableCells(); }

TXlsCellRange TXlsFile::GetWhatIfTable(int32_t sheet, int32_t row, int32_t col, TCellAddress& rowInput,
                                       TCellAddress& colInput) const {
  CheckOpen();
  CheckRow(row);
  CheckCol(col);
  // The cell is shifted to 0-based for the lookup; the range and the input cells are returned as
  // the table holds them.
  const TDataTable table = CheckSheet(sheet).Cells.GetDataTable(row - 1, col - 1);
  rowInput = table.RowInput;
  colInput = table.ColInput;
  return table.Range;
}

void TXlsFile::SetWhatIfTable(const TXlsCellRange& range, const TCellAddress& rowInput,
                              const TCellAddress& colInput) {
  TSheet& sheet = Active();
  // Just the range is shifted to 0-based; the two input cells are passed on unchanged.
  sheet.Cells.SetDataTable(
      TXlsCellRange::Create(range.Top - 1, range.Left - 1, range.Bottom - 1, range.Right - 1), rowInput,
      colInput, -1);
  SetRecalcPending(true);
}

// ---- Calculation entry points.

bool TXlsFile::RecalcNeeded() const {
  // Modes 1 and 3 need a recalculation whether or not one is pending, mode 0 when one is pending,
  // and any other mode, such as 2, does not ask for one.
  return recalcMode_ == 1 || recalcMode_ == 3 || (recalcMode_ == 0 && recalcPending_);
}

void TXlsFile::RecalcAllSheets(TUnsupportedFormulaList*, TCellTraceStack*) {
  // Whatever a caller has after this call is not reached, so its cleanup must sit in scope guards.
  throw ECalculationNotAvailable();
}

void TXlsFile::Recalc(bool forced) {
  Active();
  std::lock_guard<std::mutex> lock(*recalcLock_);
  // A file in a workspace is recalculated together with it, and the steps below are then skipped
  // for this object.
  if (workspace_ != nullptr) {
    workspace_->Recalc(forced);
    return;
  }
  calcStates_.Clear();
  recalculating_ = true;
  // "Recalculating now" is released however the recalculation ends.
  const rtl::TScopeExit guard([this] { recalculating_ = false; });
  if (forced || RecalcNeeded()) {
    ClearCalculatedValues();
    RecalcAllSheets(nullptr, nullptr);
  }
  // Reached when no recalculation was needed. When RecalcAllSheets throws, the pending mark stays
  // as it was.
  recalcPending_ = false;
}

void TXlsFile::RecalcInternal(bool forced, TUnsupportedFormulaList* list, TCellTraceStack* trace) {
  if (!forced && !RecalcNeeded()) {
    recalcPending_ = false;
    return;
  }
  // The old pointers are saved before the new ones are set, and the guard puts them back also when
  // RecalcAllSheets throws.
  TUnsupportedFormulaList* oldList = unsupportedFormulas_;
  TCellTraceStack* oldTrace = unsupportedTrace_;
  const rtl::TScopeExit detach([this, oldList, oldTrace] {
    unsupportedFormulas_ = oldList;
    unsupportedTrace_ = oldTrace;
  });
  // A null list keeps the one already attached, while the trace is replaced even by null.
  if (list != nullptr) unsupportedFormulas_ = list;
  unsupportedTrace_ = trace;
  RecalcAllSheets(list, trace);
}

std::unique_ptr<TUnsupportedFormulaList> TXlsFile::RecalcAndVerify() {
  Active();
  // Handed over before the lock is taken, unlike in Recalc, which holds it during the workspace's
  // work.
  if (workspace_ != nullptr) return workspace_->RecalcAndVerify();
  std::lock_guard<std::mutex> lock(*recalcLock_);
  recalculating_ = true;
  // "Recalculating now" is released however the recalculation ends.
  const rtl::TScopeExit guard([this] { recalculating_ = false; });
  auto list = std::make_unique<TUnsupportedFormulaList>();
  TCellTraceStack trace(recalcTraceDepth_);
  // Declared after list and trace, so it runs before they are destroyed. Without it the members
  // would go on pointing at a dead list and stack when the exception leaves.
  const rtl::TScopeExit detach([this] {
    unsupportedFormulas_ = nullptr;
    unsupportedTrace_ = nullptr;
  });
  SetUnsupportedFormulaList(list.get(), &trace, true);
  ClearCalculatedValues();
  RecalcAllSheets(list.get(), &trace);
}

TCellValue TXlsFile::RecalcCell(int32_t sheet, int32_t row, int32_t col, bool forced) {
  Active();
  CheckRow(row);
  CheckCol(col);
  int32_t xf = -1;
  const TCellValue value = GetCellValueOnSheet(sheet, row, col, xf);
  // A cell without a formula has nothing to recalculate and gives an empty value, not its own
  // content.
  if (!value.IsFormula()) return TCellValue();
  if (forced || RecalcNeeded()) {
    // After BeginRecalcCells the clearing has been done once for the whole run of cells and is not
    // repeated for each.
    if (!partialRecalc_) ClearCalculatedValues();
    throw ECalculationNotAvailable();
  }
  // With nothing to recalculate, the result stored with the formula is the answer.
  return TCellValue::FromFormulaValue(value.AsFormula().Result);
}

void TXlsFile::BeginRecalcCells() {
  ClearCalculatedValues();
  partialRecalc_ = true;
}

TFormulaValue TXlsFile::EvaluateFormula(const std::u16string&, bool forced) {
  Active();
  if (forced || RecalcNeeded()) ClearCalculatedValues();
  throw ECalculationNotAvailable();
}

std::vector<TFormulaValue> TXlsFile::EvaluateFormulaList(int32_t sheet, int32_t row, int32_t col,
                                                         const std::u16string&) {
  Active();
  CheckSheet(sheet);
  CheckRow(row);
  CheckCol(col);
  if (RecalcNeeded()) ClearCalculatedValues();
  throw ECalculationNotAvailable();
}

std::u16string TXlsFile::EvaluateFormulaToText(int32_t sheet, int32_t row, int32_t col,
                                               const std::u16string&) {
  Active();
  CheckSheet(sheet);
  CheckRow(row);
  CheckCol(col);
  throw ECalculationNotAvailable();
}

TCellValue TXlsFile::EvaluateFormulaText(int32_t sheet, int32_t row, int32_t col, const std::u16string&) {
  Active();
  CheckSheet(sheet);
  CheckRow(row);
  CheckCol(col);
  throw ECalculationNotAvailable();
}

void TXlsFile::ConvertFormulasToValues(bool only3D, bool recalcFirst) {
  TSheet& sheet = Active();
  // Runs before any cell is touched: when a recalculation is needed the exception leaves the
  // sheet's formulas as they are.
  if (recalcFirst) Recalc(false);
  TCellList& cells = sheet.Cells;
  struct TPending {
    int32_t Row, Col, XF;
    TCellValue Value;
  };
  // The new values are gathered first and written after the walk, because SetCellValue changes the
  // same store that row and i refer to.
  std::vector<TPending> pending;
  for (int32_t r = 0; r < cells.Count(); ++r) {
    const TCellAndRowRecordList* row = cells.CellRow(r);
    if (row == nullptr) continue;
    for (int32_t i = 0; i < row->Count(); ++i) {
      const int32_t c = row->At(i).Col();
      TCellValue value;
      int32_t xf = -1;
      cells.GetCellValueAndXF(r, c, i, nullptr, value, xf);
      if (!value.IsFormula()) continue;
      // Restricts the conversion to formulas whose tokens refer through external sheet references;
      // the others stay formulas.
      if (only3D) {
        const TParsedTokenList* tokens = cells.GetCellFormulaTokens(r, c);
        if (tokens == nullptr || !UsesExternSheets(*tokens, true)) continue;
      }
      pending.push_back({r, c, xf, TCellValue::FromFormulaValue(value.AsFormula().Result)});
    }
  }
  // The format index read with the value is written back with it, so the cell keeps its look.
  for (const TPending& p : pending) cells.SetCellValue(p.Row, p.Col, p.Value, p.XF);
  if (!pending.empty()) sheet.ConditionalFormatEvaluator.Invalidate();
}

void TXlsFile::DeleteExternalNames(bool recalcFirst) {
  Active();
  if (recalcFirst) Recalc(false);
  TWorkbook& book = CheckOpen();
  const TReferences& refs = book.Globals->References;
  TNameRecordList& names = book.Globals->Names;
  // Goes from last to first, so that deleting a name does not move those still to be visited:
  // after index 4 goes, 0 to 3 are where they were.
  for (int32_t i = names.Count() - 1; i >= 0; --i) {
    const TParsedTokenList& tokens = names.GetItem(i)->Tokens();
    bool external = false;
    for (int32_t t = 0; t < tokens.Count() && !external; ++t) {
      const TBaseParsedToken* token = tokens.GetToken(t);
      if (!IsExternalToken(token->GetBaseId())) continue;
      const int32_t e = token->GetExternSheet();
      // One token pointing outside the workbook is enough and ends the scan. A sheet reference out
      // of range does not count as external.
      external = e >= 0 && e < refs.SheetRefCount() && !refs.IsLocalSheetRef(e);
    }
    if (external) DeleteNamedRange(i + 1);
  }
}

// In mode 0 a workbook with FullCalcOnLoad set makes RecalcNeeded true from here on; without a
// workbook the pending mark is cleared.
void TXlsFile::ApplyOpenCalcSettings() {
  // Stored only: an open never calculates, whatever the recalculation mode.
  recalcPending_ = workbook_ != nullptr && workbook_->Globals->FullCalcOnLoad;
  // Mode 2 asks for the formulas' results to be computed afresh: the stored ones are forgotten.
  if (workbook_ != nullptr && recalcMode_ == 2)
    for (int32_t i = 0; i < workbook_->SheetCount(); ++i)
      workbook_->Sheet(i).Cells.FormulaCache().ClearResults();
}

// ---- Internal names of the older formats.

namespace {

// A name of Excel 2 to 4 that stands for a piece of another name's formula: its text begins with
// U+0001.
bool IsInternalName(const TNameRecord& name) { return name.Name.size() >= 2 && name.Name[0] == u'\x0001'; }

}  // namespace

void TWorkbookGlobals::InlineInternalNames(TWorkbook& workbook) {
  const int32_t count = Names.Count();
  // Going backwards lets chains to higher indexes unfold: if name 1 uses internal name 2, which
  // uses internal name 3, name 2 is completed first and name 1 then takes its finished tokens.
  for (int32_t i = count - 1; i >= 0; --i) {
    TNameRecord& name = *Names.GetItem(i);
    const TParsedTokenList& tokens = name.Tokens();
    std::vector<TTokenPtr<>> inlined;
    bool replaced = false;
    for (int32_t t = 0; t < tokens.Count(); ++t) {
      const TBaseParsedToken* token = tokens.GetToken(t);
      const int32_t base = token->GetBaseId();
      const auto* reference = base == ptg::Name ? static_cast<const TNameToken*>(token) : nullptr;
      // NameIndex is 1-based, and 0 stands for a token that is not a name. The test against i
      // below keeps a name from being inlined into itself.
      const int32_t target = reference ? reference->NameIndex : 0;
      if (target >= 1 && target <= Names.Count() && target - 1 != i &&
          IsInternalName(*Names.GetItem(target - 1))) {
        // The internal name's tokens, as they stand, in place of the name token.
        const TParsedTokenList& piece = Names.GetItem(target - 1)->Tokens();
        // Cloned, since the internal name keeps its own tokens and may be used by several names.
        // The tokens are in postfix order, so the parenthesis token follows the piece: $A$1, 1, +,
        // parenthesis, 2, *.
        for (int32_t p = 0; p < piece.Count(); ++p) inlined.push_back(piece.GetToken(p)->Clone());
        // In parentheses, so that the text says what the tokens compute: ($A$1+1)*2, not $A$1+1*2.
        if (piece.Count() > 1 && piece.GetToken(piece.Count() - 1)->GetId() != ptg::Paren)
          inlined.push_back(TParenToken::Instance()->Clone());
        replaced = true;
        continue;
      }
      inlined.push_back(token->Clone());
    }
    // A name without internal references keeps its list, and the clones made for it are freed with
    // inlined.
    if (!replaced) continue;
    std::vector<TBaseParsedToken*> raw;
    // Reserved in advance so that push_back does not allocate after a token has been released,
    // when nothing else owns it.
    raw.reserve(inlined.size());
    for (TTokenPtr<>& t : inlined) raw.push_back(t.release());
    // The old token list is replaced here, so the reference tokens must not be used after this
    // line.
    name.SetTokens(std::make_unique<TParsedTokenList>(std::move(raw), true));
  }
  // Deleted in a second pass, because the first still needs their tokens and unchanged indexes. It
  // goes backwards for the same reason as in DeleteExternalNames.
  for (int32_t i = Names.Count() - 1; i >= 0; --i)
    if (IsInternalName(*Names.GetItem(i))) workbook.DeleteName(i);
}

}  // namespace workbook
