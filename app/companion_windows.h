// Companion windows whose content is built with their own features; each exists from start-up with
// its caption and size.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/cloud/oauth.h"
#include "platform/cloud/sheets.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTableWidget;

namespace cds {
class TClientDataSet;
class TDataSet;
}  // namespace cds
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

class TTesselyn1;
class TDataSetModel;

// The connection lines the spreadsheet window gives a local database file, by its upper-cased
// extension (".SDB"); `password` is the database password setting, used for the InterBase lines.
QStringList LocalTableConnectionLines(const QString& path, const QString& ext, const QString& password);

// A companion window: caption, client size, and whether the border is fixed.
class TCompanionWindow : public QDialog {
 public:
  TCompanionWindow(TTesselyn1* main, const QString& caption, int width, int height, bool fixedBorder = false);
  TTesselyn1* Main() const { return main_; }

 private:
  TTesselyn1* main_;
};

// The mail account editor over EMailCfg.cds (email_setup.cpp). Passwords are shown and typed here but
// kept by the secret store, never in the file.
class TEMailSet1 : public TCompanionWindow {
 public:
  explicit TEMailSet1(TTesselyn1* main);
  ~TEMailSet1() override;

  QTabWidget* TabControl1 = nullptr;
  QLineEdit *Email = nullptr, *AccountName = nullptr, *POPServer = nullptr, *POPPort = nullptr,
            *POPAccount = nullptr, *POPPassword = nullptr;
  QLineEdit *SMTPServer = nullptr, *SMTPPort = nullptr, *SMTPAccount = nullptr, *SMTPPassword = nullptr;
  QCheckBox* CHKSECURE = nullptr;
  // "Allow plain text log-in": the account's log-ins may go unencrypted when a server offers no TLS.
  QCheckBox* CHKPLAIN = nullptr;
  QComboBox* cboAuthType = nullptr;
  QPushButton *AddBtn, *EditBtn, *SaveBtn, *DeleteBtn, *SendBtn, *NextBtn, *PriorBtn, *OKBtn, *CancelBtn,
      *HelpBtn, *GoBtn, *EMailBtn, *PasswordBtn, *PasswordBtn2;
  // The account list sent to a peer.
  QPlainTextEdit* Memo1 = nullptr;
  std::unique_ptr<cds::TClientDataSet> ClientDataSet10;
  // Sends the account list to the peer the user chose and paired with; false when there is none. Set
  // by the local-network exchange; nothing is sent while it is unset.
  std::function<bool(const QStringList& lines)> SendToPeer;

  void OpenDataSet10();
  void FormShow();
  void FormClose();
  void AddBtnClick();
  void EditBtnClick();
  void SaveBtnClick();
  void DeleteBtnClick();
  void NextBtnClick();
  void PriorBtnClick();
  void OKBtnClick();
  void CancelBtnClick();
  void HelpBtnClick();
  void GoBtnClick();
  void SendBtnClick();
  void EMailBtnClick();
  void EmailChange();
  void POPServerExit();
  void POPPasswordExit();
  void PasswordBtnClick();
  void PasswordBtn2Click();
  void CHKSECUREChange();
  void ClientDataSet10BeforePost();
  void ClientDataSet10NewRecord();
  void SyncSecureBox();
  bool CheckAccountFields();
  void SendAccountList();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  // The bound edits from the current record, and back.
  void ShowRecord();
  void WriteBoundFields();
  void EnsureEditing();
  // Whether the edits show something the current record does not hold (a typed change).
  bool ShowsChanges();
  // Before the record is left: a typed change is posted (it reaches the file), an untouched edit or
  // new record is cancelled (true when a new record was dropped: the move ends on the record shown
  // before it).
  bool LeaveRecord();
  bool loading_ = false;
};

// The address book window over the main window's EMailAddr.cds (email_addr.cpp).
class TEMailAddr1 : public TCompanionWindow {
 public:
  explicit TEMailAddr1(TTesselyn1* main);

  QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
  QTableWidget* Grid1 = nullptr;
  QPushButton *SelectBtn, *AddBtn, *SaveBtn, *DelBtn, *CancelBtn, *HelpBtn;

  void FormShow();
  void AddBtnClick();
  void SaveBtnClick();
  void DelBtnClick();
  void SelectBtnClick();
  void CancelBtnClick();
  void HelpBtnClick();
  void Grid1CellClick(int row);
  // The grid from the address book, the current record selected.
  void FillGrid();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  cds::TDataSet* Book() const;
  void ShowRecord();
  // Writes the two edits into the current entry and posts it (the file has it at once).
  void PostEntry();
  // Before the entry is left: typed changes are posted, an untouched entry's edit is cancelled.
  void LeaveEntry();
};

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

// The memo and picture window, the query window and the graphs window are companion windows too.
#include "app/db_memo.h"    // IWYU pragma: export
#include "app/graph_win.h"  // IWYU pragma: export
#include "app/query_win.h"  // IWYU pragma: export
