// The workbook's operations on whole sheets: renaming (with everything that names the sheet by its
// text following), inserting, copying and deleting sheets, and the active sheet of a window.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "workbook/formulas/formula_records.h"
#include "workbook/formulas/name_records.h"
#include "workbook/formulas/sheet_name_text.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/model/xlsx_load/xlsx_legacy_info.h"

namespace workbook {

namespace {

// Per-sheet lists of the workbook (those an xlsx load filled) keep one entry per sheet.
template <class T>
void InsertEntries(std::vector<T>& list, int32_t position, int32_t count) {
  // An empty list means the workbook keeps no such entries, so it stays empty instead of growing
  // out of step with the sheets. A position equal to the size appends.
  if (list.empty() || static_cast<size_t>(position) > list.size()) return;
  // Each blank entry goes in at the same position and pushes the earlier ones back: two at
  // position 1 of [a, b] give [a, blank, blank, b].
  for (int32_t k = 0; k < count; ++k) list.insert(list.begin() + position, T{});
}

template <class T>
void EraseEntries(std::vector<T>& list, int32_t first, int32_t count) {
  if (static_cast<size_t>(first) >= list.size()) return;
  // The end is capped at the list's size, since a list may be shorter than the sheets: 3 entries,
  // first 2 and count 4 erase only entry 2.
  const size_t end = std::min(list.size(), static_cast<size_t>(first) + static_cast<size_t>(count));
  list.erase(list.begin() + first, list.begin() + static_cast<std::ptrdiff_t>(end));
}

// The 3-D references (and external names) of the tokens that point at sheet `from` alone point at sheet
// `to` alone.
void RetargetSheet(TParsedTokenList* tokens, TReferences& references, int32_t from, int32_t to,
                   int32_t sheetCount) {
  if (tokens == nullptr) return;
  for (TBaseParsedToken* token : tokens->Tokens()) {
    if (token == nullptr) continue;
    const int32_t externSheet = token->GetExternSheet();
    // The range check must come before SheetRef, which is indexed with this number.
    if (externSheet < 0 || externSheet >= references.SheetRefCount()) continue;
    const TExternRef& r = references.SheetRef(externSheet);
    // Both ends must be the source sheet. A span such as sheets 1 to 3 that merely includes it
    // keeps its meaning, as do references into other workbooks.
    if (!references.IsLocalSupBook(r.SupBook) || r.FirstSheet != from || r.LastSheet != from) continue;
    token->SetExternSheet(references.FindOrAddLocalSheetRef(sheetCount, to, to));
  }
}

// A copy of sheet `from` now at `to`: its formulas that named the sheet they stood on name the copy.
void ArrangeCopySheet(TSheet& copy, TReferences& references, int32_t from, int32_t to, int32_t sheetCount) {
  // Only formula cells matter here. A formula's own tokens and those of its array are separate
  // lists, and either may be nil because RetargetSheet returns at once for nil.
  TCellList& cells = copy.Cells;
  for (int32_t r = 0; r < cells.Count(); ++r) {
    TCellAndRowRecordList* row = cells.CellRow(r);
    for (int32_t i = 0; row != nullptr && i < row->Count(); ++i) {
      TFormulaCellRecord* f = row->At(i).FormulaRecord();
      if (f == nullptr) continue;
      RetargetSheet(f->Tokens(), references, from, to, sheetCount);
      RetargetSheet(f->ArrayTokens(), references, from, to, sheetCount);
    }
  }
}

}  // namespace

void TWorkbook::RenameSheet(int32_t sheet, const std::u16string& newName) {
  // Taken by value, because the next call replaces the stored name and the old text is still
  // needed to find it in formulas.
  const std::u16string oldName = Globals->GetBoundSheetName(sheet);
  Globals->RenameBoundSheet(sheet, newName);
  // Read back rather than taken from newName, so that the formula texts get exactly the name that
  // was stored. If the name did not change, the walk over all sheets is skipped.
  const std::u16string& stored = Globals->GetBoundSheetName(sheet);
  if (stored != oldName) RenameSheetReferences(oldName, stored);
}

void TWorkbook::RenameSheetReferences(const std::u16string& oldName, const std::u16string& newName) {
  for (const std::unique_ptr<TSheet>& sheet : Sheets) sheet->RenameSheetReferences(oldName, newName);
  // Pivot caches name their source sheet by its text.
  RenameSheetInPivotSources(oldName, newName);
}

void TSheet::RenameSheetReferences(const std::u16string& oldName, const std::u16string& newName) {
  for (int32_t r = 0; r < Cells.Count(); ++r) {
    TCellAndRowRecordList* row = Cells.CellRow(r);
    for (int32_t i = 0; row != nullptr && i < row->Count(); ++i) {
      auto* f = dynamic_cast<TFormulaRecord*>(row->At(i).FormulaRecord());
      // Only formulas held as text without tokens are rewritten. Those with tokens reach a sheet
      // through its extern sheet number, not its name, so a rename leaves them valid.
      if (f == nullptr || f->Tokens() != nullptr || f->StoredText() == nullptr) continue;
      f->SetStoredText(RenameSheetInFormulaText(*f->StoredText(), oldName, newName));
    }
  }
}

// A negative source means no copying: the ready-made sheet is inserted, or an empty worksheet
// without one. Arguments are checked before anything changes. The shared lists are then renumbered
// for all the new sheets at once, and only afterwards are the sheets created one by one.
void TWorkbook::InsertSheets(bool copyNames, int32_t source, int32_t position, int32_t count,
                             std::unique_ptr<TSheet> readyMade, TExcelFileFormat version) {
  if (source >= SheetCount())
    RaiseXlsAdapterError(TXlsAdapterError::InvalidSheetNumber, {source, -1, SheetCount() - 1});
  // A position equal to the sheet count is allowed and appends.
  if (position < 0 || position > SheetCount())
    RaiseXlsAdapterError(TXlsAdapterError::InvalidSheetNumber, {position, 0, SheetCount()});
  if (count <= 0) return;
  // Stays valid while the list grows, since the list holds pointers and inserting moves those, not
  // the sheets.
  const TSheet* from = source >= 0 ? &Sheet(source) : nullptr;
  // Read before the bound sheets are inserted, while source is still the right index for them.
  const uint16_t options =
      from != nullptr ? static_cast<uint16_t>(Globals->GetSheetOptions(source)) : uint16_t{0};
  // The source moves with the sheets inserted before it.
  int32_t sourceNow = source;
  // Inserting 3 sheets at 1 moves source 2 to 5; a source before the position keeps its index.
  if (from != nullptr && source >= position) sourceNow += count;

  TWorkbookGlobals& g = *Globals;
  g.InsertBoundSheets(position, options, FormatXlsAdapterMessage(TXlsAdapterError::SheetWord), count);
  const int32_t sheetCount = g.GetBoundSheetCount();
  g.SheetCount = sheetCount;
  g.References.InsertLocalSheets(position, count, sheetCount);
  TNameRecordList& names = g.Names;
  for (int32_t i = 0; i < names.Count(); ++i) {
    TNameRecord* name = names.GetItem(i);
    // Workbook-level names have index -1, which is below every valid position, so they stay as
    // they are.
    if (name->SheetIndex >= position) name->SheetIndex += count;
  }
  names.Reindex();
  for (const std::unique_ptr<TSheet>& sheet : Sheets)
    for (int32_t t = 0; t < sheet->TableList.Count(); ++t) {
      TXlsxTable& table = sheet->TableList.GetItem(t);
      if (table.SheetIndex >= position) table.SheetIndex += count;
    }
  InsertEntries(XlsxPivotLocations, position, count);
  InsertEntries(XlsxPivotTables, position, count);
  InsertEntries(XlsxTimelines, position, count);
  InsertEntries(XlsxSingleCells, position, count);
  InsertEntries(XlsxQueryTables, position, count);
  InsertEntries(XlsxLegacyInfo, position, count);

  const int32_t windows = std::max(g.WindowCount(), 1);
  for (int32_t j = 0; j < count; ++j) {
    const int32_t target = position + j;
    std::unique_ptr<TSheet> sheet;
    if (from != nullptr) {
      TSheetCopyContext context;
      context.DestGlobals = &g;
      context.DestSheetIndex = target;
      sheet = from->CopyTo(context);
    } else if (readyMade) {
      // Only the first inserted sheet can take the ready-made one. The move leaves the pointer
      // nil, so with a count above 1 the others are created empty.
      sheet = std::move(readyMade);
    } else {
      sheet = TWorkSheet::CreateEmpty(&g, 0, version);
    }
    sheet->Globals = &g;
    sheet->SetWindowCount(windows);
    // A copy brings its source's selection along, so it is cleared in each window; the inserted
    // sheets never join the selected tabs.
    for (int32_t w = 0; w < sheet->WindowCount(); ++w) sheet->SetSheetSelected(w, false);
    Sheets.insert(Sheets.begin() + target, std::move(sheet));
    if (from == nullptr) continue;
    // The references were already shifted for the whole insertion, so the source is looked up
    // under its final index, sourceNow.
    ArrangeCopySheet(*Sheets[static_cast<size_t>(target)], g.References, sourceNow, target, sheetCount);
    // The copy's charts and drawing-object formulas read the copy, not the sheet copied.
    ArrangeCopiedSheetObjects(sourceNow, target);
    if (!copyNames) continue;
    // The copied sheet's own names, each with its references to that sheet naming the copy.
    const int32_t present = names.Count();
    // The count is fixed beforehand because the loop adds names to the list it walks.
    for (int32_t i = 0; i < present; ++i) {
      const TNameRecord* name = names.GetItem(i);
      if (name->SheetIndex != sourceNow) continue;
      TRecordPtr<TNameRecord> copy = RecordAs<TNameRecord>(name->NewInstanceCopy());
      copy->SheetIndex = target;
      // Done on the copy, so the source sheet's own name keeps referring to the source.
      RetargetSheet(&copy->Tokens(), g.References, sourceNow, target, sheetCount);
      names.Add(std::unique_ptr<TNameRecord>(copy.release()));
    }
  }
  BindSheets();
}

void TWorkbook::DeleteSheets(int32_t first, int32_t count) {
  if (first < 0 || first >= SheetCount())
    RaiseXlsAdapterError(TXlsAdapterError::InvalidSheetNumber, {first, 0, SheetCount() - 1});
  // A count reaching past the end is cut: with 5 sheets, first 3 and count 10 delete 2.
  count = std::min(count, SheetCount() - first);
  if (count <= 0) return;
  TWorkbookGlobals& g = *Globals;
  g.DeleteSheets(first, count);
  // Both first and last are in the numbering before the deletion, which tables and names still use
  // below until they are shifted.
  const int32_t last = first + count - 1;
  const int32_t sheetCount = g.GetBoundSheetCount();
  g.SheetCount = sheetCount;
  g.References.DeleteLocalSheets(first, count, sheetCount);
  for (int32_t i = first; i <= last; ++i) Sheets[static_cast<size_t>(i)]->ClearContents();
  Sheets.erase(Sheets.begin() + first, Sheets.begin() + last + 1);
  EraseEntries(XlsxPivotLocations, first, count);
  EraseEntries(XlsxPivotTables, first, count);
  EraseEntries(XlsxTimelines, first, count);
  EraseEntries(XlsxSingleCells, first, count);
  EraseEntries(XlsxQueryTables, first, count);
  EraseEntries(XlsxLegacyInfo, first, count);
  BindSheets();
  for (const std::unique_ptr<TSheet>& sheet : Sheets)
    for (int32_t t = 0; t < sheet->TableList.Count(); ++t) {
      TXlsxTable& table = sheet->TableList.GetItem(t);
      if (table.SheetIndex > last) table.SheetIndex -= count;
    }
  ForgetTableDefinitions();

  // The names of the deleted sheets go (one a formula still uses stays, without formula, at the
  // workbook level); the later sheets' names move back.
  TNameRecordList& names = g.Names;
  // Walked from the end, so that removing a name does not shift those still to be visited.
  for (int32_t i = names.Count() - 1; i >= 0; --i) {
    if (names.GetItem(i)->SheetIndex < first || names.GetItem(i)->SheetIndex > last) continue;
    const int32_t before = names.Count();
    DeleteName(i);
    // An unchanged count tells that DeleteName kept the name. Index -1 also keeps it out of the
    // shift below.
    if (names.Count() == before) names.GetItem(i)->SheetIndex = -1;
  }
  // This needs its own pass after the removal. When sheets 1 and 2 go, a name of sheet 3 becomes
  // one of sheet 1, and the loop above would take it for a deleted sheet's name.
  for (int32_t i = 0; i < names.Count(); ++i) {
    TNameRecord* name = names.GetItem(i);
    if (name->SheetIndex > last) name->SheetIndex -= count;
  }
  names.Reindex();

  // Windows keep their tabs within the sheets.
  for (int32_t w = 0; w < g.WindowCount(); ++w) {
    // With 3 sheets left the valid indexes are 0 to 2, so an active sheet 4 becomes 2, while a
    // first visible tab out of range goes back to 0.
    if (g.GetWindowActiveSheet(w) >= sheetCount) g.SetWindowActiveSheet(w, sheetCount - 1);
    if (g.GetWindowFirstVisibleTab(w) >= sheetCount) g.SetWindowFirstVisibleTab(w, 0);
  }
}

void TWorkbook::SetSheetsWindowCount() {
  // At least one window is assumed, as in InsertSheets, so each sheet has a selection entry even
  // when the globals hold no window.
  const int32_t windows = std::max(Globals->WindowCount(), 1);
  for (const std::unique_ptr<TSheet>& sheet : Sheets) sheet->SetWindowCount(windows);
}

void TWorkbook::SetActiveSheet(int32_t window, int32_t sheet) {
  // Clearing the window's selection on all sheets first leaves the chosen one as its only selected
  // tab. Other windows are untouched, and sheets without an entry for this window are skipped.
  for (const std::unique_ptr<TSheet>& s : Sheets)
    if (window < s->WindowCount()) s->SetSheetSelected(window, false);
  Globals->SetWindowActiveSheet(window, sheet);
  TSheet& chosen = Sheet(sheet);
  if (window < chosen.WindowCount()) chosen.SetSheetSelected(window, true);
}

}  // namespace workbook
