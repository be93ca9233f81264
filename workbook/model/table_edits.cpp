// Tables, single-cell mappings and pivot tables following the structural edits of their sheet: their
// ranges move, grow and shrink with the cells (a table whose cells all go goes with them, its name
// leaving the workbook's registry); columns inserted or deleted inside a table add or remove table
// columns; pivot caches whose source is a range of the edited sheet follow it too.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/convert.h"
#include "workbook/cells/structural_edit.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {

namespace {

// A column name the table does not have yet: "Column" and the lowest free number.
std::u16string FreeColumnName(const TXlsxTable& table) {
  for (int32_t n = 1;; ++n) {
    std::u16string name = u"Column" + rtl::IntToStr(n);
    const bool taken = std::any_of(table.Columns.begin(), table.Columns.end(),
                                   [&](const auto& c) { return c && StrEqualsMode(c->Name, name, 1); });
    if (!taken) return name;
  }
}

// Columns inserted or deleted inside the table (every row of it shifted) add or remove its columns;
// columns inserted before or at its first column only move it.
void ArrangeTableColumns(TXlsxTable& table, const TStructuralEdit& edit, TCellList& cells) {
  if (edit.Kind != TStructuralEdit::TKind::Cols) return;
  const TExcelRange r = table.Range;
  if (r.FirstRow < edit.CrossFirst || r.LastRow > edit.CrossLast) return;
  if (edit.Count > 0) {
    if (edit.At <= r.FirstCol || edit.At > r.LastCol) return;
    int32_t maxId = 0;
    for (const auto& c : table.Columns)
      if (c) maxId = std::max(maxId, c->Id);
    const auto at = static_cast<size_t>(std::min<int64_t>(edit.At - r.FirstCol, table.Columns.size()));
    for (int32_t i = 0; i < edit.Count; ++i) {
      auto column = std::make_unique<TXlsxTableColumn>();
      column->Id = ++maxId;
      column->Name = FreeColumnName(table);
      // The header cell names the new column.
      if (table.HeaderRowCount > 0)
        cells.SetCellValue(r.FirstRow, edit.At + i, TCellValue::FromString(column->Name), -1);
      table.Columns.insert(table.Columns.begin() + static_cast<std::ptrdiff_t>(at) + i, std::move(column));
    }
    return;
  }
  const int64_t first = std::max<int64_t>(edit.At, r.FirstCol);
  const int64_t last = std::min<int64_t>(int64_t{edit.At} - edit.Count - 1, r.LastCol);
  if (last < first) return;
  const auto from = static_cast<size_t>(first - r.FirstCol);
  const auto to = static_cast<size_t>(std::min<int64_t>(last - r.FirstCol + 1, table.Columns.size()));
  if (from < to)
    table.Columns.erase(table.Columns.begin() + static_cast<std::ptrdiff_t>(from),
                        table.Columns.begin() + static_cast<std::ptrdiff_t>(to));
}

// A 0-based range following the edit; false when its cells are gone.
bool ArrangeRange(const TStructuralEdit& edit, TXlsCellRange& range) {
  if (range.IsNull()) return true;
  int32_t r1 = range.Top, c1 = range.Left, r2 = range.Bottom, c2 = range.Right;
  if (ArrangeArea(edit, r1, c1, r2, c2) == TEditResult::Deleted) return false;
  range = TXlsCellRange::Create(r1, c1, r2, c2);
  return true;
}

}  // namespace

void TWorkbook::ArrangeTablesAndPivots(int32_t sheetIndex, const TStructuralEdit& edit) {
  if (edit.IsEmpty()) return;
  TSheet& sheet = *Sheets.at(static_cast<size_t>(sheetIndex));
  // Tables, each with its autofilter.
  bool tablesChanged = false;
  for (int32_t i = sheet.TableList.Count() - 1; i >= 0; --i) {
    TXlsxTable& table = sheet.TableList.GetItem(i);
    const TXlsCellRange before = table.GetRange();
    TXlsCellRange range = before;
    if (!ArrangeRange(edit, range)) {
      Globals->TableCache.Remove(table.DisplayName);
      sheet.TableList.Extract(i);
      tablesChanged = true;
      continue;
    }
    ArrangeTableColumns(table, edit, sheet.Cells);
    table.SetRange(range);
    if (table.HasAutoFilter && !table.AutoFilterRange.IsNull() && !ArrangeRange(edit, table.AutoFilterRange))
      table.HasAutoFilter = false;
    tablesChanged = tablesChanged || !(range == before);
  }
  if (tablesChanged) {
    sheet.SyncTableStyles();
    ForgetTableDefinitions();
  }
  // Single-cell mappings: a cell the edit removes takes its mapping with it.
  if (static_cast<size_t>(sheetIndex) < XlsxSingleCells.size()) {
    std::vector<TTableSingleCell>& cells = XlsxSingleCells[static_cast<size_t>(sheetIndex)].Items;
    for (size_t i = cells.size(); i-- > 0;) {
      TCellAddress& a = cells[i].Cell;
      if (a.Row < 1 || a.Col < 1) continue;
      int32_t row = a.Row - 1, col = a.Col - 1;
      if (ArrangeCell(edit, row, col) == TEditResult::Deleted) {
        cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      a.Row = row + 1;
      a.Col = col + 1;
    }
  }
  // Pivot tables: their locations (a pivot table whose cells all go keeps its last place).
  if (static_cast<size_t>(sheetIndex) < XlsxPivotTables.size()) {
    std::vector<TXlsCellRange> locations;
    for (const std::unique_ptr<TXlsxPivotTable>& pivot :
         XlsxPivotTables[static_cast<size_t>(sheetIndex)].Items) {
      TXlsxPivotLocationRecord* location = pivot ? pivot->Location() : nullptr;
      if (!location) continue;
      ArrangeRange(edit, location->Ref);
      locations.push_back(location->Ref);
    }
    if (static_cast<size_t>(sheetIndex) < XlsxPivotLocations.size())
      XlsxPivotLocations[static_cast<size_t>(sheetIndex)] = std::move(locations);
  }
}

void TWorkbook::ArrangePivotSources(const TStructuralEdit& edit) {
  if (edit.IsEmpty() || edit.Sheet < 0 || edit.Sheet >= SheetCount()) return;
  const std::u16string name = GetSheetName(edit.Sheet + 1);
  for (TXlsxPivotCacheList* list :
       {&XlsxPivotCaches.Main, XlsxPivotCaches.X14.get(), XlsxPivotCaches.X15.get()}) {
    if (!list) continue;
    for (int32_t i = 0; i < list->Count(); ++i) {
      TWorksheetSource* source = list->GetItem(i).WorksheetSource();
      // A source by defined name or table follows through that name.
      if (!source || source->Ref.IsNull() || !source->Name.empty() || !StrEqualsMode(source->Sheet, name, 1))
        continue;
      ArrangeRange(edit, source->Ref);
    }
  }
}

void TWorkbook::RenameSheetInPivotSources(const std::u16string& oldName, const std::u16string& newName) {
  for (TXlsxPivotCacheList* list :
       {&XlsxPivotCaches.Main, XlsxPivotCaches.X14.get(), XlsxPivotCaches.X15.get()}) {
    for (int32_t i = 0; list && i < list->Count(); ++i) {
      TWorksheetSource* source = list->GetItem(i).WorksheetSource();
      if (source && StrEqualsMode(source->Sheet, oldName, 1)) source->Sheet = newName;
    }
  }
}

}  // namespace workbook
