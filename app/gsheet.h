// The spreadsheet window: rows of a local table sent to the user's cloud spreadsheets and back.
#pragma once

#include <QStringList>
#include <memory>

#include "app/companion_window.h"
#include "platform/cloud/oauth.h"
#include "platform/cloud/sheets.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;
class QTableWidget;
class QWidget;

namespace data {
class TConnection;
class TTable;
}  // namespace data
namespace sheetgrid {
class TSheetGrid;
}  // namespace sheetgrid
namespace grid_excel {
class TSheetGridExcelImport;
class TSheetGridExcelIO;
}  // namespace grid_excel

namespace app {

class TDataSetModel;

// The connection lines the spreadsheet window gives a local database file, by its upper-cased
// extension (".SDB"); `password` is the database password setting, used for the InterBase lines.
QStringList LocalTableConnectionLines(const QString& path, const QString& ext, const QString& password);

// The spreadsheet window (gsheet.cpp): rows of a local table sent to a sheet of the user's cloud
// spreadsheets, and a sheet brought back into Grid2 and saved as a client data-set file.
class TGSheet1 : public TCompanionWindow {
 public:
  explicit TGSheet1(TTesselyn1* main);
  ~TGSheet1() override;

  QPushButton *OpenBtn = nullptr, *TSaveBtn = nullptr, *TClearBtn = nullptr, *TUplodBtn = nullptr,
              *ConnectBtn = nullptr, *TOpnBtn = nullptr, *TCrtWkBook = nullptr, *TAddWkBook = nullptr,
              *TDwnBtn = nullptr, *HelpBtn = nullptr;
  QComboBox *CMBDATATBL = nullptr, *CMBSHEETS = nullptr;
  QSpinBox *SpinBox1 = nullptr, *SpinBox2 = nullptr, *SpinBox3 = nullptr;
  QProgressBar* AniIndicator1 = nullptr;
  QLabel* Label1 = nullptr;
  // The sheet's page address (the program shows it; the user's browser opens it on request).
  QLabel* WebBrowser1 = nullptr;
  // The local table or the downloaded sheet: the field names as column captions, a record per row.
  QTableWidget* Grid2 = nullptr;
  std::unique_ptr<cloud::TOAuthClient> CloudGSheets1;
  cloud::TSheetInfo Sheet;
  int HLDFIELD_INDEX = 0;
  int ROWSELCNTR = 1;
  QString DATABASE_FILE;

  void FormCreate();
  void FormShow();
  // Shows the main window's cloud file name in CMBSHEETS each time the window is activated.
  void FormActivate();
  bool FormCloseQuery();
  void OpenBtnClick();
  void OpenLocalTable(const QString& path);
  void TClearBtnClick();
  void Grid2SelectCell(int row);
  void ConnectBtnClick();
  void CloudGSheets1ReceivedAccessToken();
  void ShowSheetInBrowser();
  void TCrtWkBookClick();
  void TOpnBtnClick();
  void TAddWkBookClick();
  void TUplodBtnClick();
  void TDwnBtnClick();
  void TSaveBtnClick();
  void HelpBtnClick();
  int IndexOfSheetName(const QString& name) const;
  void SaveGridAsCds(const QString& path);
  void SetBusy(bool busy);

  // The local table can also be a database table (Grid1 over FDTable1 on FDConnection1) or a worksheet
  // (GridExl1, rows and columns from 1); one of the three grids shows at a time.
  QTableView* Grid1 = nullptr;
  sheetgrid::TSheetGrid* GridExl1 = nullptr;
  std::unique_ptr<data::TConnection> FDConnection1;
  std::unique_ptr<data::TTable> FDTable1;
  TDataSetModel* BindSourceDB1 = nullptr;
  std::unique_ptr<grid_excel::TSheetGridExcelImport> GridExcelImport1;
  std::unique_ptr<grid_excel::TSheetGridExcelIO> SheetGridExcelIO1;
  void CMBDATATBLChange();
  void Grid1SelectCell(int row);
  void GridExl1SelectCell(int row);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  cloud::TSheetsClient Sheets();
  // A click on a row of the grid shown sets the end, then the start of the row range, in turn.
  void RowClicked(int row);
  // Shows one of the three grids and hides the others.
  void ShowGrid(QWidget* grid);
  bool busy_ = false;
  bool skipTableChange_ = false;
};

}  // namespace app
