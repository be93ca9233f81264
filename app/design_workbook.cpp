// Create/Edit's workbook road: reading a workbook and its sheets into the design sheet grid and saving
// the grid as a sheet of an .xls.
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "app/copy_convert_tab.h"
#include "app/create_edit_tab.h"
#include "app/design_file.h"
#include "app/excel_grid_panel.h"
#include "app/excel_out.h"
#include "app/qt_text.h"
#include "app/tesselyn_m.h"
#include "grid_excel/typed_number.h"
#include "grid_excel/workbook_password.h"
#include "platform/sheetgrid/sheet_grid_view.h"
#include "platform/ui/exception_box.h"
#include "platform/ui/ui_service.h"

namespace app {

void TTesselyn1::BindDesignWorkbook() {
  GridExcelImport2.SetGrid(&GridExl2->GridData());
  GridExcelImport2.OnTextCell = [this](int col, int row) { GridExl2TextCells.Mark(col, row); };
  GridExcelImport2.OnFormulaResult = [this](int col, int row, const rtl::Variant& result) {
    GridExl2TextCells.SetFormulaResult(col, row, result);
  };
  GridExl2->OnCellEdited = [this](int col, int row) {
    GridExl2TextCells.Unmark(col, row);
    grid_excel::ShowTypedNumberFormatted(GridExl2->GridData(), col, row);
    grid_excel::AlignTypedCell(GridExl2->GridData(), col, row);
  };
  SheetGridExcelIO2.SetGrid(&GridExl2->GridData());
  // Cell properties imported, hidden columns exported, an existing file asked about, and every
  // workbook written opened afterwards with the program the desktop associates with it.
  SheetGridExcelIO2.Options().ImportCellProperties = true;
  SheetGridExcelIO2.Options().ExportHiddenColumns = true;
  SheetGridExcelIO2.Options().ExportOverwrite = grid_excel::omWarn;
  SheetGridExcelIO2.Options().ExportShowInExcel = true;
}

void TTesselyn1::LoadDesignWorkbook(const QString& fileName, workbook::TXlsFile* book,
                                    const QString& sheetName) {
  // The workbook is read once (an encrypted one asks its password once).
  std::unique_ptr<workbook::TXlsFile> own;
  if (!book) {
    own = OpenWorkbookFile(fileName);
    book = own.get();
  }
  // The sheet named (else the one active in the file) is shown; the table list names every sheet, that
  // one chosen.
  const grid_excel::TWorkbookSheets sheets = grid_excel::SheetsOf(*book);
  int shown =
      sheets.Active >= 1 && sheets.Active <= static_cast<int>(sheets.Names.size()) ? sheets.Active : 1;
  for (size_t i = 0; i < sheets.Names.size() && !sheetName.isEmpty(); ++i) {
    if (QString::fromStdU16String(sheets.Names[i]).compare(sheetName, Qt::CaseInsensitive) == 0)
      shown = static_cast<int>(i) + 1;
  }
  const QString shownName =
      QString::fromStdU16String(sheets.Names.empty() ? u"" : sheets.Names[static_cast<size_t>(shown - 1)]);
  GridExl2TextCells.Clear();
  GridExcelImport2.ImportFrom(*book, sheetName.isEmpty() ? std::u16string() : U16(shownName));
  AddGridLines(GridExl2->GridData());
  SheetGridExcelIO2.LoadSheetNames(*book);
  ShowChartSheetNote(
      GridExl2, shownName,
      static_cast<size_t>(shown) <= sheets.Charts.size() && sheets.Charts[static_cast<size_t>(shown - 1)]);
  SKIP_FLG = true;
  CreateEdit().CMBDATATBL2->clear();
  for (const std::u16string& name : sheets.Names)
    CreateEdit().CMBDATATBL2->addItem(QString::fromStdU16String(name));
  CreateEdit().CMBDATATBL2->setCurrentIndex(shown - 1 < CreateEdit().CMBDATATBL2->count() ? shown - 1 : 0);
  SKIP_FLG = false;
  GridExl2->SetCurrent(1, 1);
  designSheet_ = CreateEdit().CMBDATATBL2->currentText();
  designShown_ = true;
  MarkDesignUnchanged();
}

void TTesselyn1::LoadDesignSheet(const QString& fileName, const QString& sheetName) {
  const std::unique_ptr<workbook::TXlsFile> book = OpenWorkbookFile(fileName);
  GridExl2TextCells.Clear();
  GridExcelImport2.ImportFrom(*book, U16(sheetName));
  AddGridLines(GridExl2->GridData());
  ShowChartSheetNote(GridExl2, sheetName, grid_excel::SheetsOf(*book).IsChart(U16(sheetName)));
  // The sheet starts at its first cell, not at the cell chosen on the sheet shown before.
  GridExl2->SetCurrent(1, 1);
  designSheet_ = sheetName;
  designShown_ = true;
  copyTarget_ = {};
  MarkDesignUnchanged();
}

QString TTesselyn1::DesignSheetName() const {
  const QString name = CreateEdit().CMBDATATBL2->currentText().trimmed();
  return name.isEmpty() ? QStringLiteral("Sheet1") : name;
}

void TTesselyn1::SaveDesignToWorkbook() { SaveDesignSheet(DesignSheetName(), true); }

bool TTesselyn1::SaveDesignSheet(const QString& name, bool ask) {
  // 1, 2. An existing sheet of that name is rewritten in place, another name adds a sheet after the
  // last.
  SKIP_FLG = true;
  // An encrypted workbook asks its password once: for its sheet names and for its writing.
  const grid_excel::TWorkbookPasswordMemo passwords;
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
  // 3, 4. Only this sheet is written; the workbook's other sheets stay as they are. Replacing a sheet
  // of an existing file is asked first (when the bridge asks about existing files); the write itself
  // goes into the file, never over it, so the other sheets are not lost with a new file.
  grid_excel::TASGIOOptions& o = SheetGridExcelIO2.Options();
  const grid_excel::TOverwriteMode mode = o.ExportOverwrite;
  try {
    if (ask && !ADDSHEET_FLG && mode == grid_excel::omWarn && QFileInfo(DATABASE_FILE2).isFile()) {
      // Only the one sheet is rewritten: the question says which, and that the others stay.
      const auto& confirm = grid_excel::GridExportServices().Confirm;
      if (!confirm || !confirm(U16(SheetReplaceQuestion(DATABASE_FILE2, name, loaded)))) {
        SKIP_FLG = false;
        ADDSHEET_FLG = false;
        return false;
      }
    }
    o.ExportOverwrite = grid_excel::omNever;
    const TWriteAsText asText(SheetGridExcelIO2, &GridExl2TextCells);
    SheetGridExcelIO2.XLSExport(U16(DATABASE_FILE2), U16(name), position, 1, grid_excel::InsertInSheet_Clear);
    o.ExportOverwrite = mode;
    TellFormulasKeptAsValues(this, SheetGridExcelIO2, DATABASE_FILE2);
  } catch (...) {
    o.ExportOverwrite = mode;
    SKIP_FLG = false;
    ADDSHEET_FLG = false;
    throw;
  }
  if (CreateEdit().CMBDATATBL2->findText(name, Qt::MatchExactly) < 0) CreateEdit().CMBDATATBL2->addItem(name);
  CreateEdit().CMBDATATBL2->setCurrentIndex(CreateEdit().CMBDATATBL2->findText(name, Qt::MatchExactly));
  // 5.
  SKIP_FLG = false;
  ADDSHEET_FLG = false;
  Label1->setText(DATABASE_FILE2);
  // The grid is what the file holds now.
  designSheet_ = name;
  designShown_ = true;
  if (copyTarget_.File != DATABASE_FILE2 || copyTarget_.Sheet != name) copyTarget_ = {};
  MarkDesignUnchanged();
  return true;
}

void TTesselyn1::MarkDesignUnchanged() {
  if (GridExl2) designSheetVersion_ = GridExl2->GridData().Version();
}

bool TTesselyn1::DesignSheetChanged() const {
  return designShown_ && GridExl2 && GridExl2->GridData().Version() != designSheetVersion_;
}

bool TTesselyn1::KeepOrDropDesignChanges(const QString& before, const QString& sheet) {
  if (!GridExl2 || !designShown_) return true;
  GridExl2->CommitEdit();
  if (!DesignSheetChanged()) return true;
  const QString name = sheet.isEmpty() ? DesignSheetName() : sheet;
  // The grid is written as an Excel 97-2003 workbook: a file of a newer form is saved beside itself
  // under that form's name, as Save does.
  const QString file = ExcelTargetName(DATABASE_FILE2);
  const ui::MsgButton answer = ui::AskYesNoCancel(
      this, QStringLiteral("The sheet \"%1\" of %2 on Create/Edit has changes that are not saved.\n"
                           "Yes: save them into %3 before %4. No: discard them. Cancel: stay on the sheet.")
                .arg(name, DATABASE_FILE2, file, before));
  if (answer == ui::MsgButton::No) {
    designShown_ = false;
    return true;
  }
  if (answer != ui::MsgButton::Yes) return false;
  try {
    DATABASE_FILE2 = file;
    CreateEdit().Edit3->setText(file);
    SaveDesignSheet(name, false);
  } catch (const std::exception& e) {
    ui::ShowMessage(
        this, QStringLiteral("The sheet \"%1\" could not be saved: %2\nThe changes are still in the grid.")
                  .arg(name, QString::fromUtf8(e.what())));
    return false;
  }
  return true;
}

void TTesselyn1::ShowCopyTargetSheet(workbook::TXlsFile& book, const QString& fileName,
                                     const QString& sheetName) {
  // Create/Edit's open file closes as another open there closes it; the workbook becomes its file.
  CreateEdit().CloseDesignFile();
  HLDFILE_INDEX2 = DesignFilterIndex(fileName, true, HLDFILE_INDEX2);
  DATABASE_FILE2 = fileName;
  CreateEdit().Edit3->setText(fileName);
  ADDSHEET_FLG = false;
  CreateEdit().Panel4->hide();
  Panel2->show();
  GridExl2->show();
  LoadDesignWorkbook(fileName, &book, sheetName);
  ReadExcelGridFeatures2();
  MarkDesignUnchanged();
  if (TabControl1->currentIndex() == 1) Label1->setText(DATABASE_FILE2);
  copyTarget_ = {fileName, designSheet_};
}

bool TTesselyn1::ReadCopyTargetSheetAgainIfGone() {
  if (!TOEXL_FLG) return true;
  const QString file = CopyConvert().Label15->text();
  const QString sheet = CopyConvert().CMBCOPYTOTBL->currentText();
  if (!KeepOrDropDesignChanges(QStringLiteral("copying into %1").arg(file))) return false;
  if (designShown_ && DATABASE_FILE2 == file && designSheet_ == sheet && copyTarget_.File == file &&
      copyTarget_.Sheet == sheet)
    return true;
  const std::unique_ptr<workbook::TXlsFile> book = OpenWorkbookFile(file);
  ShowCopyTargetSheet(*book, file, sheet);
  return true;
}

}  // namespace app
