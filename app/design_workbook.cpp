// Create/Edit's workbook road: reading a workbook and its sheets into the design sheet grid, saving
// the grid as a sheet of an .xls, and the "Set Excel Grid Features" panel of that grid.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "app/design_file.h"
#include "app/excel_grid_panel.h"
#include "app/tesselyn_m.h"
#include "platform/sheetgrid/sheet_grid_view.h"
#include "platform/ui/exception_box.h"
#include "platform/ui/ui_service.h"

namespace app {

void TTesselyn1::LoadDesignWorkbook(const QString& fileName) {
  ui::ShowMessage(this,
                  QStringLiteral("Excel workbooks cannot be read on Create/Edit yet: %1").arg(fileName));
}

void TTesselyn1::LoadDesignSheet(const QString& fileName, const QString& sheetName) {
  (void)sheetName;
  LoadDesignWorkbook(fileName);
}

void TTesselyn1::SaveDesignToWorkbook() {
  ui::ShowMessage(
      this, QStringLiteral("Excel workbooks cannot be written on Create/Edit yet: %1").arg(DATABASE_FILE2));
  SKIP_FLG = false;
  ADDSHEET_FLG = false;
}

// ---- The feature panel ----

void TTesselyn1::ReadExcelGridFeatures2() { Panel2->ReadFrom(*GridExl2); }

void TTesselyn1::ExlGrdOKBtnClick() {
  if (ListBox7->currentRow() < 0 && ListBox7->count() > 1) ListBox7->setCurrentRow(1);
  // The formatting runs under the style STYLE_NAME names; the chosen style comes back afterwards.
  if (!STYLE_NAME.isEmpty()) ApplyStyleFileIfExists(STYLE_PATH + STYLE_NAME);
  Panel2->ApplyTo(*GridExl2);
  if (QListWidgetItem* item = ListBox7->currentItem()) ApplyStyleFileIfExists(STYLE_PATH + item->text());
}

void TTesselyn1::GridExl2SelectCell(int ACol, int ARow) { Panel2->SelectCell(ACol, ARow); }

void TTesselyn1::GridExl2DblClick() {
  ui::FileDialogRequest request;
  request.filters = {
      QStringLiteral("All Picture Files (*.JPG *.JPE *.JPEG *.J2K *.JP2 *.TIFF *.TIF *.BMP *.ICO "
                     "*.ICNS *.PNG *.PSD *.WMF *.GIF *.TGA)")};
  const ui::FileDialogResult chosen = ui::Ui().OpenFile(this, request);
  if (!chosen.accepted || chosen.path.isEmpty()) return;
  QFile f(chosen.path);
  if (!f.open(QIODevice::ReadOnly)) {
    ui::ShowMessage(this,
                    QStringLiteral("The picture %1 cannot be read: %2").arg(chosen.path, f.errorString()));
    return;
  }
  const QByteArray bytes = f.readAll();
  Panel2->Picture.assign(bytes.begin(), bytes.end());
  const int col = Panel2->ColLabel->text().toInt(), row = Panel2->RowLabel->text().toInt();
  sheetgrid::TSheetGridData& g = GridExl2->GridData();
  if (col < 0 || row < 0 || col >= g.TotalColCount() || row >= g.RowCount()) return;
  const std::pair<int, int> cell{col, row};
  if (std::find(Panel2->PictureCells.begin(), Panel2->PictureCells.end(), cell) == Panel2->PictureCells.end())
    Panel2->PictureCells.push_back(cell);
  // Every cell that shows the panel's picture shows the one loaded last.
  g.BeginUpdate();
  for (const auto& [c, r] : Panel2->PictureCells) {
    if (c < g.TotalColCount() && r < g.RowCount()) g.CreateBitmap(c, r, Panel2->Picture);
  }
  g.EndUpdate();
}

}  // namespace app
