// The Excel side of a copy keeps its sheet in a table widget (numbers keep their values there); the
// Create/Edit sheet grid shows it. These copy cell texts between the two.
#pragma once

class QTableWidget;

namespace sheetgrid {
class TSheetGrid;
}

namespace app {

// The grid takes the table's size and cell texts (numbers as the table shows them).
void TableToSheet(const QTableWidget& table, sheetgrid::TSheetGrid& grid);

}  // namespace app
