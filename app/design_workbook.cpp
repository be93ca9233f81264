// Create/Edit's workbook road: reading a workbook and its sheets into the design sheet grid, saving
// the grid as a sheet of an .xls, and the "Set Excel Grid Features" panel of that grid.
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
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

namespace {

std::u16string U16(const QString& s) { return s.toStdU16String(); }

}  // namespace

void TTesselyn1::BindDesignWorkbook() {
  GridExcelImport2.SetGrid(&GridExl2->GridData());
  SheetGridExcelIO2.SetGrid(&GridExl2->GridData());
  SheetGridExcelIO2.Options().ImportCellProperties = true;
  SheetGridExcelIO2.Options().ExportHiddenColumns = true;
  // A save writes its own sheet into the workbook, which keeps the others; nothing is opened in
  // another program.
  SheetGridExcelIO2.Options().ExportOverwrite = grid_excel::omNever;
  SheetGridExcelIO2.Options().ExportShowInExcel = false;
}

void TTesselyn1::LoadDesignWorkbook(const QString& fileName) {
  // The sheet active in the file is shown; the table list names every sheet, that one chosen.
  const grid_excel::TWorkbookSheets sheets = grid_excel::ReadSheetNames(U16(fileName));
  GridExcelImport2.Import(U16(fileName), u"");
  SheetGridExcelIO2.LoadSheetNames(U16(fileName));
  SKIP_FLG = true;
  CMBDATATBL2->clear();
  for (const std::u16string& name : sheets.Names) CMBDATATBL2->addItem(QString::fromStdU16String(name));
  const int active = sheets.Active - 1;
  CMBDATATBL2->setCurrentIndex(active >= 0 && active < CMBDATATBL2->count() ? active : 0);
  SKIP_FLG = false;
  GridExl2->SetCurrent(1, 1);
}

void TTesselyn1::LoadDesignSheet(const QString& fileName, const QString& sheetName) {
  GridExcelImport2.Import(U16(fileName), U16(sheetName));
}

void TTesselyn1::SaveDesignToWorkbook() {
  // 1, 2. The sheet the combo names (typed or chosen), "Sheet1" when it names none; an existing sheet
  // of that name is rewritten in place, another name adds a sheet after the last.
  QString name = CMBDATATBL2->currentText().trimmed();
  if (name.isEmpty()) name = QStringLiteral("Sheet1");
  SKIP_FLG = true;
  std::vector<std::u16string> loaded;
  if (QFileInfo(DATABASE_FILE2).isFile()) loaded = grid_excel::ReadSheetNames(U16(DATABASE_FILE2)).Names;
  int position = -1;
  for (size_t i = 0; i < loaded.size(); ++i) {
    if (loaded[i] == U16(name)) position = static_cast<int>(i) + 1;
  }
  if (position < 0) {
    ADDSHEET_FLG = true;
    position = static_cast<int>(loaded.size()) + 1;
  }
  // 3, 4. Only this sheet is written; the workbook's other sheets stay as they are.
  try {
    SheetGridExcelIO2.XLSExport(U16(DATABASE_FILE2), U16(name), position, 1, grid_excel::InsertInSheet_Clear);
  } catch (...) {
    SKIP_FLG = false;
    ADDSHEET_FLG = false;
    throw;
  }
  if (CMBDATATBL2->findText(name, Qt::MatchExactly) < 0) CMBDATATBL2->addItem(name);
  CMBDATATBL2->setCurrentIndex(CMBDATATBL2->findText(name, Qt::MatchExactly));
  // 5.
  SKIP_FLG = false;
  ADDSHEET_FLG = false;
  Label1->setText(DATABASE_FILE2);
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
