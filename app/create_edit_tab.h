// The Create/Edit tab (create_edit.cpp, table_design_save.cpp, design_text.cpp, data_entry_form.cpp):
// its toolbar, the table list, the design file's name, the structure grid with its field editor, and
// the handlers that open a file for design, design a new table, save it and make its data-entry form.
// The main window owns one and reaches it as CreateEdit(). The tab's data grids and sheet grid
// (Grid3, Grid4, GridExl2 with its panel Panel2) stay the window's, since Copy / Convert, the graphs
// and the printout read them too, and so do the design's data sets, what the window knows of the sheet
// GridExl2 shows, and the field-type table.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "platform/cds/dataset.h"
#include "platform/cds/field_types.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTableWidget;
class QWidget;

namespace cds {
class TDataSet;
}

namespace workbook {
class TXlsFile;
}

namespace app {

class TTesselyn1;

class TCreateEditTab : public QObject {
 public:
  explicit TCreateEditTab(TTesselyn1& main);
  ~TCreateEditTab() override;
  TCreateEditTab(const TCreateEditTab&) = delete;
  TCreateEditTab& operator=(const TCreateEditTab&) = delete;

  QPushButton *TDsgnOpenBtn = nullptr, *TDsgnFormBtn = nullptr, *TDsgnNewBtn = nullptr,
              *TSendFileBtn = nullptr, *TDsgnSaveBtn = nullptr, *TDsgnHelpBtn = nullptr;
  QComboBox* CMBDATATBL2 = nullptr;
  QTableWidget* StringGrid2 = nullptr;
  // Hidden: holds the lines of a text file while it is loaded into the design grid.
  QPlainTextEdit* Memo1 = nullptr;
  // The right-hand panel: table name, structure grid, field editor, Excel grid features.
  QWidget *Panel1 = nullptr, *Panel4 = nullptr;
  QSplitter* Splitter1 = nullptr;
  QLineEdit *Edit3 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr, *Edit6 = nullptr;
  QComboBox* CMBFIELDTYP2 = nullptr;
  QPushButton *DBUpBtn = nullptr, *DBDwnBtn = nullptr, *DBSaveBtn = nullptr, *DBDeltBtn = nullptr,
              *DBAddBtn = nullptr, *DBClearBtn = nullptr;
  // Told after a save that re-created a backed-up design (backup, new file): Copy / Convert takes them
  // as the source and target of a copy.
  std::function<void(const QString&, const QString&)> OnDesignBackupSaved;

  // The handlers wired to the tab's controls and to the sheet grid's events (the controls exist).
  void ConnectDesignTab();

  void TDsgnOpenBtnClick();
  void TDsgnNewBtnClick();
  bool Edit3DblClick();  // false when the dialog was cancelled
  // book: the workbook fileName names, already read (a workbook is read before the tab changes, so
  // that a Cancel in its password question leaves the tab as it was); read here when none is given.
  void OpenDesignFile(const QString& fileName, workbook::TXlsFile* book = nullptr);
  void CMBDATATBL2Change();
  void CMBDATATBL2Enter();
  void CMBDATATBL2KeyDown();
  void StringGrid2SelChanged();
  void Edit4Change();
  void Edit5Change();
  void CMBFIELDTYP2Change();
  void DBAddBtnClick();
  void DBSaveBtnClick();
  void DBDeltBtnClick();
  void DBClearBtnClick();
  void DBUpBtnClick();
  void DBDwnBtnClick();
  void DeleteFieldRow(int row);
  int FieldRowOfName(const QString& lowerName) const;
  cds::TFieldType FieldTypeOfName(const QString& typeName) const;
  int FieldTypeIndexOfName(const QString& typeName) const;
  void TDsgnSaveBtnClick();
  void LoadTextIntoDesignGrid(const QString& fileName);
  void TDsgnFormBtnClick();
  // The backup copy of a design file, made in-process before the file is touched: false (and the
  // reason shown) when it could not be made completely.
  bool MakeDesignBackup(const QString& source, const QString& backup);
  // The structure grid's cell texts (empty for a missing cell).
  QString DesignCell(int row, int col) const;
  void SetDesignCell(int row, int col, const QString& text);
  // Fills the structure grid from field definitions; a row follows the last field when addTrailing.
  void FillStructureGrid(const cds::TFieldDefs& defs, bool addTrailing);
  cds::TFieldDefs DesignFieldDefs() const;
  // What OpenDesignFile does first: pending edits posted, the data sets closed, the design area hidden
  // and the table list emptied.
  void CloseDesignFile();

 private:
  // Connects the Create/Edit connection with the lines of a design file's extension; false when
  // the open was abandoned (sign-on cancelled).
  bool ConnectDesignFile(const QString& fileName, const QString& ext);
  // Whether a design backup holds a table to copy records from (false for a copy of an empty database).
  bool BackupHoldsTables(const QString& backup, const QString& ext);
  void SaveDesignAsClientDataSet(const cds::TFieldDefs& defs);
  void SaveDesignToDatabase(const QString& ext, const cds::TFieldDefs& defs);
  void StoreTextRows(cds::TDataSet& target);

  TTesselyn1& m_;
};

}  // namespace app
