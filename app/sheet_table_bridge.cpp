/*
 * Replaces a sheet grid's contents with a table widget's size and non-empty cell texts, all
 * between BeginUpdate and EndUpdate.
 */
#include "app/sheet_table_bridge.h"

#include <QTableWidget>

#include "platform/sheetgrid/sheet_grid_view.h"

namespace app {

void TableToSheet(const QTableWidget& table, sheetgrid::TSheetGrid& grid) {
  sheetgrid::TSheetGridData& g = grid.GridData();
  g.BeginUpdate();
  g.Clear();
  g.SetColumnCount(table.columnCount());
  g.SetRowCount(table.rowCount());
  for (int r = 0; r < table.rowCount(); ++r) {
    for (int c = 0; c < table.columnCount(); ++c) {
      // A position without an item gives null; the table addresses cells row first, SetCells
      // column first.
      if (const QTableWidgetItem* item = table.item(r, c); item && !item->text().isEmpty())
        g.SetCells(c, r, item->text().toStdU16String());
    }
  }
  g.EndUpdate();
}

}  // namespace app
