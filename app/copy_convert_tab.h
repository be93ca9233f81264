// The Copy / Convert tab (copy_convert.cpp, field_map.cpp, copy_routines.cpp, batch_convert.cpp): the
// two copy sides with their table combos and field lists, the match list, the Copy button and its
// routines, the convert tree and the conversion. The main window owns one and reaches it as
// CopyConvert(). The sides' data sets and connections stay the window's with the others, and so do the
// sheet grids the sides read into (View/Edit's GridExl1, Create/Edit's GridExl2) with what they know of
// the sheet they show.
#pragma once

#include <QObject>
#include <QString>
#include <vector>

#include "platform/cds/field_types.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace cds {
class TDataSet;
}

namespace data {
class TTable;
}

namespace app {

class TTesselyn1;

class TCopyConvertTab : public QObject {
 public:
  explicit TCopyConvertTab(TTesselyn1& main);
  ~TCopyConvertTab() override;
  TCopyConvertTab(const TCopyConvertTab&) = delete;
  TCopyConvertTab& operator=(const TCopyConvertTab&) = delete;

  // The toolbar, the column headings, the two sides (table combo, file name, Close, field list), the
  // match list, the convert tree with the target's type, folder and file name, and the match and copy
  // buttons.
  QPushButton *TOpenFrBtn = nullptr, *TQryBtn = nullptr, *TOpenToBtn = nullptr, *TOpnFileCvnBtn = nullptr,
              *TDelFileBtn = nullptr, *TClrCnvBtn = nullptr, *TCpyHelpBtn = nullptr, *CpySelMatBtn = nullptr,
              *CpyCnclBtn = nullptr, *CpyAutoBtn = nullptr, *CpyCopyBtn = nullptr, *ConvertBtn = nullptr;
  QLabel *Label9 = nullptr, *Label10 = nullptr, *Label11 = nullptr, *Label12 = nullptr, *Label13 = nullptr;
  QTreeWidget* TreeView1 = nullptr;
  QListWidget *ListBox1 = nullptr, *ListBox2 = nullptr, *ListBox3 = nullptr;
  QComboBox *CMBCOPYFRTBL = nullptr, *CMBCOPYTOTBL = nullptr, *CMBCNVTOFILE = nullptr;
  QLabel *Label14 = nullptr, *Label15 = nullptr;
  QLineEdit *Edit7 = nullptr, *Edit8 = nullptr;
  QPushButton *TCloseFrBtn = nullptr, *TCloseToBtn = nullptr, *CpyCopyCancelBtn = nullptr;

  // The field arrays of the two copy sides and the field map, sized from the tables.
  std::vector<QString> FRFIELDNAME_ARR, TOFIELDNAME_ARR;
  std::vector<int> FRFIELDSIZE_ARR, TOFIELDSIZE_ARR;
  std::vector<cds::TFieldType> FRFIELDTYPE_ARR, TOFIELDTYPE_ARR;
  std::vector<int> FRFIELDPOS_ARR, TOFIELDPOS_ARR;
  int REC_COUNT = 0;
  // Values and records a copy could not store, and the first reason.
  int SKIPPED_VALUES = 0, SKIPPED_RECORDS = 0;
  QString SKIP_REASON;
  bool COPY_RUNNING = false;

  // The handlers wired to the tab's controls (the controls exist).
  void ConnectCopyTab();
  // The window's tables of the two sides.
  data::TTable* CopyFromTable() const;
  data::TTable* CopyToTable() const;

  void OpenCopyFile(int side);
  void OpenFromFile(const QString& fileName);
  void OpenToFile(const QString& fileName, const QString& tableName);
  void CMBCOPYFRTBLChange();
  void CMBCOPYTOTBLChange();
  void LoadFieldArrays(const QString& side, const QString& ext);
  void TCloseFrBtnClick();
  void TCloseToBtnClick();
  void CpyAutoBtnClick();
  void CpySelMatBtnClick();
  bool MatchListed(const QString& line) const;
  void CpyCnclBtnClick();
  void CpyCopyCancelBtnClick();
  void BuildFieldMap();
  void CpyCopyBtnClick();
  bool CopyCdsToCds();
  bool CopyCdsToTable();
  bool CopyTableToCds();
  bool CopyTableToTable();
  bool CopyExcelToExcel();
  bool CopyExcelToCds();
  bool CopyExcelToTable();
  bool CopyCdsToExcel();
  bool CopyTableToExcel();
  void ShowCopyStatus();
  // Shows the count so far and lets the window repaint, at most every 100 ms.
  void CopyProgress();
  // The From side's query (query_win.cpp): the query window over the From table or client data set.
  void TQryBtnClick();
  // Batch conversion.
  void TClrCnvBtnClick();
  void TOpnFileCvnBtnClick();
  void AddFileToConvert(const QString& fileName);
  void TDelFileBtnClick();
  bool ValidateConvertTarget();
  // The conversion's target: the file-name box's name in the location box's folder; the location
  // dialog's word "FileName", left in the file-name box, takes the first source file's name.
  void NameConvertTargetAfterSource();
  void ConvertBtnClick();
  void ConvertTable(const QString& target, const QString& table);
  void Edit7DblClick();

 private:
  bool CopyDataSets(cds::TDataSet& from, cds::TDataSet& to);

  TTesselyn1& m_;
};

}  // namespace app
