// The tables of the workbook model: filing the tables a load read, finding them by name or cell, the
// table-style format of a cell and table renames followed through every formula.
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
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/workbook.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/xlsx/builtin_table_styles.h"

namespace workbook {

// Takes ownership of the tables read for one sheet, whose index counts from 0 and is not checked
// here. Each table gets its sheet index before it moves into the sheet's list and is then entered
// in the workbook-wide cache that the lookups by name use.
void TWorkbook::AddLoadedTables(int32_t sheet, std::vector<std::unique_ptr<TXlsxTable>> tables) {
  TSheet& s = *Sheets[static_cast<size_t>(sheet)];
  for (std::unique_ptr<TXlsxTable>& t : tables) {
    t->SheetIndex = sheet;
    s.TableList.Add(std::move(t));
    // The move has left t empty, so the table is reached through the end of the list it now lives
    // in.
    Globals->TableCache.AddTable(s.TableList.Last(), nullptr);
  }
  s.SyncTableStyles();
  ForgetTableDefinitions();
}

// Only reports: no table is changed. A style counts as available when either the workbook's own
// styles or the built-in ones know its name.
void TWorkbook::ReportMissingTableStyles() const {
  for (const auto& sheet : Sheets) {
    for (int32_t i = 0; i < sheet->TableList.Count(); ++i) {
      const TXlsxTable& t = sheet->TableList.GetItem(i);
      // A table without style information, or with an empty style name, asks for no style and so
      // cannot miss one.
      if (!t.StyleInfo || t.StyleInfo->Name.empty()) continue;
      const TXlsxTableStyleRecord* style = nullptr;
      const TDXFRecordList* dxfs = nullptr;
      if (Globals->Styles.TableStyles.TryGetValue(t.StyleInfo->Name, style) ||
          BuiltinTableStyles::TryGetStyle(t.StyleInfo->Name, style, dxfs))
        continue;
      ReportRecoverableError(std::make_unique<TRecoveryMissingTableStyle>(
          u"The table style \"" + t.StyleInfo->Name + u"\" of table \"" + t.DisplayName +
              u"\" is not available: the table's cells show without it.",
          t.DisplayName, t.StyleInfo->Name));
    }
  }
}

// Looks the style up in the workbook first, so a style of the workbook wins over a built-in one
// with the same name. The two cases differ in the format list handed on: the workbook's Dxfs for
// its own style, the list that came with the style for a built-in one. No name, or a name found in
// neither place, gives an empty format.
TWbFormat TSheet::TableStyleFormat(const TWorkbookGlobals& g, const TTableStyleTarget& table, int32_t row,
                                   int32_t col, const TWbFormat& own) {
  if (table.StyleName.empty()) return TWbFormat::CreateEmpty();
  const TExcelColor defaultColor = g.GetCellFormat(0).Font.Color;
  const TXlsxTableStyleRecord* style = nullptr;
  if (g.Styles.TableStyles.TryGetValue(table.StyleName, style) && style)
    return ApplyTableStyle(table, row, col, own, *style, g.Styles.Dxfs, defaultColor);
  const TDXFRecordList* dxfs = nullptr;
  if (BuiltinTableStyles::TryGetStyle(table.StyleName, style, dxfs))
    return ApplyTableStyle(table, row, col, own, *style, *dxfs, defaultColor);
  return TWbFormat::CreateEmpty();
}

bool TWorkbook::HasTable(const std::u16string& name) const { return Globals->TableCache.ContainsTable(name); }

// Returns null for an unknown name. The definition stays owned by tableDefinitions_, so the caller
// must not delete it.
ITableDefinition* TWorkbook::GetTable(const std::u16string& name) {
  const TXlsxTable* t = Globals->TableCache.TryGetTable(name);
  if (!t) return nullptr;
  // The map is keyed by the table's address, and indexing it creates an empty entry the first
  // time. Because d is a reference, the definition made below is stored in the map, and later
  // calls for the same table find it there.
  std::unique_ptr<TTableDefinition>& d = tableDefinitions_[t];
  if (!d) d = std::make_unique<TTableDefinition>(TTableDefinition::FromTable(*t));
  return d.get();
}

int32_t TWorkbook::GetTableSheet(const std::u16string& name) const {
  return Globals->TableCache.GetTableSheetIndex(name) + 1;
}

// Sheet, row and column count from 1: sheet 1, row 5, column 2 asks the first sheet's list for (4,
// 1). A sheet number out of range gives an empty name.
std::u16string TWorkbook::GetTableNameAt(int32_t sheet, int32_t row, int32_t col) const {
  if (sheet < 1 || sheet > SheetCount()) return {};
  return Sheets[static_cast<size_t>(sheet - 1)]->TableList.GetTableNameAt(row - 1, col - 1);
}

// Changes only the references to the table; the table's own name and its entry in the table cache
// are not touched here.
void TWorkbook::RenameTableReferences(const std::u16string& oldName, const std::u16string& newName) {
  for (const auto& sheet : Sheets) {
    TCellList& cells = sheet->Cells;
    for (int32_t r = 0; r < cells.Count(); ++r) {
      TCellAndRowRecordList* row = cells.CellRow(r);
      for (int32_t i = 0; row != nullptr && i < row->Count(); ++i) {
        TFormulaCellRecord* f = row->At(i).FormulaRecord();
        if (f == nullptr) continue;
        // A formula cell can carry tokens of its own, array tokens or both, so each list is tested
        // and renamed separately.
        if (TParsedTokenList* tokens = f->Tokens()) tokens->RenameTable(oldName, newName);
        if (TParsedTokenList* tokens = f->ArrayTokens()) tokens->RenameTable(oldName, newName);
      }
    }
  }
  TNameRecordList& names = Globals->Names;
  for (int32_t i = 0; i < names.Count(); ++i) names.GetItem(i)->Tokens().RenameTable(oldName, newName);
  // The formulas of charts, drawing objects, validations and conditional formats.
  const auto rename = [&](TParsedTokenList& tokens, int32_t) {
    // The callback has to answer whether the formula changed, so it keeps a copy from before the
    // rename and compares the two token lists.
    const std::unique_ptr<TParsedTokenList> before = tokens.Clone(false, nullptr);
    tokens.RenameTable(oldName, newName);
    return !before->SameTokens(&tokens);
  };
  for (int32_t i = 0; i < SheetCount(); ++i) {
    PassObjectFormulas(i, rename);
    PassRuleFormulas(i, rename, true);
    ForEachChart(
        i, [&](TChartDef& chart) { chart.RenameTable(oldName, newName, *this); },
        [&](TXlsxChartSpace& chart) { chart.ArrangeRenameTable(oldName, newName); });
  }
  // Pivot caches whose source is the table.
  for (TXlsxPivotCacheList* list :
       {&XlsxPivotCaches.Main, XlsxPivotCaches.X14.get(), XlsxPivotCaches.X15.get()}) {
    // The X14 and X15 cache lists may be absent; a null list ends the loop at once.
    for (int32_t i = 0; list && i < list->Count(); ++i) {
      TWorksheetSource* source = list->GetItem(i).WorksheetSource();
      if (source && StrEqualsMode(source->Name, oldName, 1)) source->Name = newName;
    }
  }
}

}  // namespace workbook
