// The main window: five tabs (View/Edit, Create/Edit, Copy / Convert, Share Files, Options), the
// status bar with its clock, and the shared state the companion windows read and write.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/excel_out.h"
#include "app/workbook_load.h"
#include "grid_excel/grid_export.h"
#include "grid_excel/grid_import.h"
#include "grid_excel/grid_io.h"
#include "platform/cds/client_dataset.h"
#include "platform/cds/field_types.h"
#include "platform/data/connection.h"
#include "platform/data/table.h"
#include "platform/sheetgrid/sheet_grid_view.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTableWidget;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QWidget;
class QFrame;
class QSplitter;

namespace sheetgrid {
class TSheetGrid;
}

namespace workbook {
class TXlsFile;
}

namespace app {

class TBindNavigator;
class TDataSetModel;
class TGridLink;
class TExcelGridPanel;
class TPasswordCheck1;
class TShareCloud;
class TMailPanel;
class TShareLan;
class TOptionsTab;
class TCopyConvertTab;
class TCreateEditTab;

// The state the main window's handlers share and no other window touches: where the Copy / Convert
// sides come from and go to, the file-dialog filters last used, the design grid's limits and rows,
// the options kept between runs. Each member starts with its value for a new window.
struct THandlerState {
  bool SKIP_FLG = false;
  bool DBASE_FLG = false;
  bool FRCDS_FLG = false, TOCDS_FLG = false, FREXL_FLG = false, TOEXL_FLG = false;
  bool FRDBASE_FLG = false, TODBASE_FLG = false;
  bool FRMCONVRT_FLG = false;
  bool ADDSHEET_FLG = false, LOADFRTXT_FLG = false;
  bool USEGMAIL_FLG = false;
  bool USETOEMAIL_FLG = false;
  int HLDFILE_INDEX = 0;
  int HLDFILE_INDEX2 = 1, HLDFILE_INDEX3 = 1, HLDFILE_INDEX4 = 1;
  int NUMTYPES = 16;
  int NUMFIELDS = 150;
  int WKST2ROW = 0;
  int STYLE_INDEX = 0;
  int NUMEMAIL_READ = 10;
  int WKRDBTN = 3;
  quint32 FONT_COLOR = 0xFF000000;
  QString BKUPDNEWDSGN_FILE;
  // Whether the first line of the text file shown on the design grid is a header (not a record).
  bool TEXTHEADER_FLG = false;
  // The base name of the file opened on the Copy / Convert To side.
  QString WKNAMEXL;
};

class TTesselyn1 : public QMainWindow, private THandlerState {
  Q_OBJECT
  // The tabs' parts share the handlers' state.
  friend class TShareCloud;
  friend class TMailPanel;
  friend class TShareLan;
  friend class TOptionsTab;
  friend class TCopyConvertTab;
  friend class TCreateEditTab;

 public:
  // args: the command-line parameters (without the program name). rootPath: the program folder,
  // the current folder when empty.
  explicit TTesselyn1(const QStringList& args, const QString& rootPath = QString(),
                      QWidget* parent = nullptr);
  ~TTesselyn1() override;

  // The handlers' shared state, for the window tests to read. DBASE_FLG stays writable: the tests
  // stand for a dBase conversion still running when the window is activated. FRMCONVRT_FLG too: the
  // copy benchmark ends each conversion it drives as the batch conversion does.
  const THandlerState& HandlerState() const { return *this; }
  using THandlerState::DBASE_FLG;
  using THandlerState::FRMCONVRT_FLG;

  // --- Shared state (read and written by the companion windows) ---
  QString DATABASE_FILE;
  QString DATABASE_FILE2;
  // The Excel bridges of the sheet grids GridExl1 (View/Edit) and GridExl2 (Create/Edit): the import
  // bridge shows a workbook's sheet in its grid, the IO bridge lists sheet names and writes the grid to
  // .xls (bound once the grids exist).
  grid_excel::TSheetGridExcelImport GridExcelImport1;
  grid_excel::TSheetGridExcelIO SheetGridExcelIO1;
  grid_excel::TSheetGridExcelImport GridExcelImport2;
  grid_excel::TSheetGridExcelIO SheetGridExcelIO2;
  // The cells of the two sheet grids that hold texts (of a sheet read into them or of the text fields
  // of a table copied into them): their exports keep these texts as text.
  TTextCells GridExl1TextCells, GridExl2TextCells;
  // Says that a workbook's password is being checked, with a Cancel button (the grid bridges' key
  // progress).
  TPasswordCheck1* PasswordCheck1 = nullptr;
  // The data tab last shown: "1" View/Edit, "2" Create/Edit.
  QString FRMTAB_FLG = QStringLiteral("1");
  QString ROOTPATH;
  QString FILE_DELIM;
  QChar FILE_DELIM2;
  QString TEMP_PATH;
  QString STYLE_PATH;
  QString STYLE_NAME;
  QString BMP_PATH;
  QString HELPPATH;
  QString DWNLD_PATH;
  QString SENDFILE_PATH;
  QString LOCAL_USER;
  QString PARM_FILE;
  QString USER_ID;
  QString PASSWORD;
  // Set when the last sign-on was cancelled; the open that asked for it gives up.
  bool CANCEL_FLG = false;
  bool HELPWIN_FLG = false;
  bool FRMHELPWIN_FLG = false;
  bool FRMGSHEETS_FLG = false;
  bool FRMFORMENT_FLG = false;
  bool FRMPRINT_FLG = false;
  bool FRMGRAPH_FLG = false;
  bool FORMENTRY_FLG = false;
  QVariant MULTPLYFONT = 3;
  QString FROM_EMAIL;
  QString SELECT_EMAILADDR;
  bool EMSETUP_FLG = false;
  bool EMAILADDR_FLG = false;
  std::array<QString, 93> ALPHA_ARR;
  std::array<QString, 93> ALPHCNV_ARR;

  // The field-type table: names (also the items of the design grid's type list) and kinds.
  std::array<QString, 17> DATATYPSTR_ARR;
  std::array<cds::TFieldType, 17> DATATYP_ARR{};

  // --- Data sets (the later tabs open the tables; the four program files are opened here) ---
  std::unique_ptr<cds::TDataSet> FDTable1, FDTable2, FDTable3, FDTable4, FDTable5;
  std::unique_ptr<cds::TClientDataSet> ClientDataSet1, ClientDataSet2, ClientDataSet3, ClientDataSet4;
  std::unique_ptr<cds::TClientDataSet> ClientDataSet5;  // Options.cds
  std::unique_ptr<cds::TClientDataSet> ClientDataSet6;  // EMailCfg.cds
  std::unique_ptr<cds::TClientDataSet> ClientDataSet7;  // History.cds
  std::unique_ptr<cds::TClientDataSet> ClientDataSet8;  // EMailAddr.cds

  // The connections of View/Edit and Create/Edit; FDTable1/FDTable2 are tables of them.
  std::unique_ptr<data::TConnection> FDConnection1, FDConnection2;
  data::TTable* ViewTable() const { return static_cast<data::TTable*>(FDTable1.get()); }
  data::TTable* DesignTable() const { return static_cast<data::TTable*>(FDTable2.get()); }
  // The grids' bindings: Grid2 <- ClientDataSet1, Grid1 <- FDTable1, Grid3 <- FDTable2, Grid4 <-
  // ClientDataSet2.
  TDataSetModel *BindSourceDB1 = nullptr, *BindSourceDB2 = nullptr, *BindSourceDB3 = nullptr,
                *BindSourceDB4 = nullptr;
  TGridLink *Grid1Link = nullptr, *Grid2Link = nullptr, *Grid3Link = nullptr, *Grid4Link = nullptr;
  TBindNavigator *BindNavigator1 = nullptr, *BindNavigator4 = nullptr, *BindNavigator3 = nullptr,
                 *BindNavigator2 = nullptr;

  // --- Controls ---
  QTabWidget* TabControl1 = nullptr;
  QWidget *TabItem1 = nullptr, *TabItem2 = nullptr, *TabItem3 = nullptr, *TabItem4 = nullptr,
          *TabItem5 = nullptr;
  QFrame* StatusBar1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  // A workbook load's progress and its Cancel button, shown in the status bar while a load runs.
  QProgressBar* LoadProgress = nullptr;
  QPushButton* LoadCancelBtn = nullptr;
  QTimer* Timer1 = nullptr;

  // View/Edit
  QPushButton *TOpenBtn, *TPrintBtn, *TCrtHTMLBtn, *TQueryBtn, *TCrtExlBtn, *TCrtTxTBtn, *GDriveBtn,
      *TGraphBtn, *THelpBtn;
  QComboBox* CMBDATATBL = nullptr;
  QTableView *Grid1 = nullptr, *Grid2 = nullptr;
  // The sheet grid of View/Edit: a workbook opened there as the spreadsheet shows it, or a copy of the
  // table on screen.
  sheetgrid::TSheetGrid* GridExl1 = nullptr;
  // View/Edit's "Set Excel Grid Features" panel beside GridExl1.
  TExcelGridPanel* Panel3 = nullptr;
  // Create/Edit (its toolbar, table list, structure grid and field editor are the tab's): the data grids
  // and the sheet grid with its "Set Excel Grid Features" panel.
  QTableView *Grid3 = nullptr, *Grid4 = nullptr;
  sheetgrid::TSheetGrid* GridExl2 = nullptr;
  TExcelGridPanel* Panel2 = nullptr;
  // Share Files (the buttons of the local-network exchange and of the mail panel are theirs); StringGrid4
  // lists the messages of the mail panel, TreeView2 the transfers on the network or the cloud storage.
  QPushButton *TShrDelBtn, *TGSheetsBtn2, *TSHelpBtn;
  QTableWidget* StringGrid4 = nullptr;
  QListWidget* ListBox4 = nullptr;
  QWidget* Panel10 = nullptr;
  QTreeWidget* TreeView2 = nullptr;
  // Options (its edits and buttons are the Options tab's): the style list every window reads.
  QListWidget* ListBox7 = nullptr;

  // --- Lifecycle ---
  void FormCreate();
  void FormShow();
  void FormActivate();
  // Posts pending edits and closes the data sets; false when the user chose to keep the window open.
  bool FormCloseQuery();
  void Timer1Timer();
  void TabControl1Change();

  // --- Handlers and helpers ---
  void THelpBtnClick();
  void TGraphBtnClick();
  void GDriveBtnClick();
  int InStrRev(const QString& WrkString, QChar WrkChar) const;
  void Panel10Resize();
  // View/Edit: opening files and switching tables.
  void TOpenBtnClick();
  // False when the user cancelled the load of a workbook: the file shown before stays shown.
  bool OpenViewFile(const QString& fileName);
  // The Open button's roads: opens the file on View/Edit and makes it the open file, named in the
  // status bar, the memo window emptied and the style's colours applied. False as OpenViewFile. A file
  // named on the command line is only opened (OpenViewFile).
  bool OpenAsViewFile(const QString& fileName);
  // OpenViewFile's steps: the workbook read before anything closes (null when the user cancelled), the
  // open file closed and the view emptied, a client data-set file or a database shown.
  std::unique_ptr<TLoadedSheet> LoadViewWorkbook(const QString& fileName);
  void CloseViewFile(const QString& nextFileName);
  void OpenViewClientDataSet(const QString& fileName);
  void OpenViewDatabase(const QString& fileName, const QString& ext);
  // The connection lines of a database file's extension; false when a sign-on was cancelled.
  bool AddViewConnectionLines(const QString& fileName, const QString& ext);
  void OpenConvertedDBaseFile();
  void CMBDATATBLChange();
  // Shows a sheet of an open workbook in GridExl1 (the sheet active in the file for an empty name) and
  // lists the workbook's sheets in CMBDATATBL with that sheet chosen.
  void ShowWorkbook(workbook::TXlsFile& xls, const QString& sheetName);
  // Reads a sheet of a workbook (the sheet active in the file for an empty name) into a grid of its
  // own while the window goes on answering, with progress in the status bar and its Cancel button.
  // nullptr when the user cancelled; the engine's error when the file or sheet cannot be read.
  std::unique_ptr<TLoadedSheet> LoadWorkbookSheet(const QString& fileName, const QString& sheetName);
  // Puts a sheet read by LoadWorkbookSheet into GridExl1 and lists its workbook's sheets in CMBDATATBL
  // with the sheet chosen (sheetName; the active one when empty).
  void ShowLoadedSheet(TLoadedSheet& sheet, const QString& sheetName);
  void ShowSheetList(const grid_excel::TWorkbookSheets& sheets, const QString& sheetName);
  // The workbook load running, or nullptr.
  TWorkbookLoad* RunningLoad() const { return load_; }
  // Whether the event only scrolls the sheet a load shows while it reads it (let through then).
  bool ScrollsLoadingSheet(QObject* watched, QEvent* event) const;
  // Whether the sheet shown in GridExl1 was changed since it was read (cells, formats or sizes).
  bool SheetChanged() const;
  // Before the shown sheet goes (another sheet, another file, the program closing): a changed sheet
  // asks Save / Discard / Cancel. Save writes the sheet back into its workbook, its other sheets kept;
  // for a workbook of a form this program cannot write, Save asks for an .xls to write it into.
  // True when the caller may go on.
  bool KeepOrDropSheetChanges(const QString& before);
  // The shown sheet as read: nothing to ask about.
  void MarkSheetUnchanged();
  // The Copy / Convert From side reads a sheet of a workbook into GridExl1, View/Edit's sheet grid,
  // where the copy takes it from. What View/Edit shows goes first (a changed sheet asked about as
  // above; Cancel raises rtl::EAbort and nothing changes), and View/Edit then shows that workbook as
  // its open file, with the sheet chosen: the grid's cells are only ever saved into the file they came
  // from.
  void ShowCopySourceSheet(workbook::TXlsFile& book, const QString& fileName, const QString& sheetName);
  // Its first step alone, for a caller that must know before it changes anything of its own.
  void AskBeforeCopySourceSheet(const QString& fileName);
  // Before a copy from a sheet: when GridExl1 no longer holds the From side's sheet (View/Edit showed
  // something else there since), the sheet is read into it again.
  void ReadCopySourceSheetAgainIfGone();
  // Whether Create/Edit's sheet grid GridExl2 was changed since its sheet was read or saved.
  bool DesignSheetChanged() const;
  // Before Create/Edit's sheet goes (another sheet or file there, the Copy / Convert To side reading a
  // workbook into GridExl2, the program closing): a changed sheet asks Save / Discard / Cancel. Save
  // writes it into its sheet of the design file, the workbook's other sheets kept. sheet: the sheet it
  // is saved as (the one the table list names when empty). True when the caller may go on.
  bool KeepOrDropDesignChanges(const QString& before, const QString& sheet = QString());
  // GridExl2's sheet as read or saved: nothing to ask about.
  void MarkDesignUnchanged();
  // The Copy / Convert To side reads a sheet of a workbook into GridExl2, Create/Edit's sheet grid,
  // where the copy appends to it: Create/Edit's open file closes first and that workbook becomes its
  // file, with the sheet chosen, so the grid's cells are only ever saved into the file they came from.
  // The caller has asked about a changed sheet (KeepOrDropDesignChanges).
  void ShowCopyTargetSheet(workbook::TXlsFile& book, const QString& fileName, const QString& sheetName);
  // Before a copy into a sheet: a changed sheet of Create/Edit is asked about (false: Cancel, no copy),
  // and when GridExl2 no longer holds the To side's sheet as its file holds it, the sheet is read into
  // it again.
  bool ReadCopyTargetSheetAgainIfGone();
  // Runs the dBase converter on a file and waits for it; true when it finished without error.
  bool RunDBaseConverter(const QString& fileName);
  // The grids' cell selection: memo and picture fields open the memo window.
  void Grid1SelectCell(int ACol, int ARow, bool& CanSelect);
  void Grid2SelectCell(int ACol, int ARow, bool& CanSelect);
  void Grid3SelectCell(int ACol, int ARow, bool& CanSelect);
  void Grid4SelectCell(int ACol, int ARow, bool& CanSelect);
  // The data set the memo window's picture goes into: the last data tab's table or client data set.
  cds::TDataSet* MemoTargetDataSet() const;
  // The file open on View/Edit: DATABASE_FILE, or the file the last open reached when it is not set
  // (a file named on the command line).
  QString ViewFile() const { return DATABASE_FILE.isEmpty() ? openedViewFile_ : DATABASE_FILE; }
  // The system account's password: the environment's override, else the data-access setting.
  QString SysdbaPasswordSetting() const;
  // The connection lines of a ".FDB" (Firebird) or ".GDB" (InterBase) file: driver, the client library
  // of the Options tab when it names a file, the system account and its password setting.
  void AddFirebirdLines(data::TConnection& connection, bool firebird) const;
  // Name of the dBase converter program in the program folder.
  static QString DBaseConverterName();
  void FillPasswordTables();
  QString ConvertPassword(const QString& text) const;
  QString UnConvertPassword(const QString& text) const;

  // Create/Edit's sheet grid and its feature panel (excel_grid_features.cpp).
  void ReadExcelGridFeatures2();
  void ExlGrdOKBtnClick();
  void GridExl2SelectCell(int ACol, int ARow);
  void GridExl2DblClick();
  // View/Edit's feature panel over GridExl1 (excel_grid_features.cpp).
  void ReadExcelGridFeatures();
  void TApplyGrdExl1BtnClick();
  void GridExl1SelectCell(int ACol, int ARow);
  void GridExl1DblClick();

  // Styles
  void ListBox7ItemClick();
  void ApplyStyleColors();
  void SetStyleFontSizes();
  void ColorTreeItems(quint32 color);
  // Applies the style file of that name in STYLE_PATH when it exists; returns false (the look
  // unchanged) otherwise.
  bool ApplyStyleFileIfExists(const QString& fileName);
  // Every control whose font size follows the style.
  QList<QWidget*> StyleSizedControls() const;

  // The memory one load of a workbook or data set may take (every engine's, the batch roads' as the
  // windows'): a setting kept outside Options.cds (whose layout stored files rely on), key LimitMB of
  // section [Memory] in "Load.ini" in the program folder, in mebibytes; without one, or with 0 or less,
  // rtl::DefaultLoadMemoryLimit (a share of the physical memory, at most 768 MiB). Applied at start.
  void ApplyLoadMemorySetting();

  // The other program files (created empty when missing).
  void OpenEMailConfig();
  void OpenHistory();
  void OpenDataFile8();

  // Where the program keeps one of its files: ROOTPATH + FILE_DELIM + name.
  QString ProgramFile(const QString& name) const { return ROOTPATH + FILE_DELIM + name; }

  // --- Copy / Convert's data sets (its controls and handlers are the tab's, copy_convert_tab.h); the
  // query, output and printing of View/Edit (query_win.cpp, output.cpp, print_table.cpp) ---
  std::unique_ptr<data::TConnection> FDConnection3, FDConnection4, FDConnection5;
  // Query window, output and printing.
  void TQueryBtnClick();
  void QueryTable();
  void QueryClientDataSet();
  void TCrtTxTBtnClick();
  void WriteDelimitedText(const QString& fileName);
  void TCrtHTMLBtnClick();
  void TCrtExlBtnClick();
  // Asks for an .xls name (proposing one beside the open file) and writes the View/Edit sheet grid
  // there as the sheet `sheet`, asking first about an existing file. False when the user declined; a
  // failing write raises its error.
  bool SaveGridAsXls(const QString& title, const QString& sheet);
  void CopyTableToExcelGrid();
  void TPrintBtnClick();
  // Visits every record of a View/Edit data set with its grid let go meanwhile, so the walk neither
  // moves the grid nor is moved by it; the current record is put back afterwards.
  void ForEachViewRecord(cds::TDataSet& ds, const std::function<void()>& fn);

  // --- The Create/Edit tab (create_edit_tab.h) ---
  TCreateEditTab& CreateEdit() const { return *createEdit_; }

  // --- The Copy / Convert tab (copy_convert_tab.h) ---
  TCopyConvertTab& CopyConvert() const { return *copyConvert_; }

  // --- The Options tab (options.h) ---
  TOptionsTab& Options() const { return *options_; }

  // --- The local-network exchange of the Share Files tab and its history (share_lan.h) ---
  TShareLan& Lan() const { return *lan_; }

  // --- The mail panel of the Share Files tab (mail_panel.h) ---
  TMailPanel& Mail() const { return *mail_; }

  // --- The cloud side of the Share Files tab (share_cloud.h) ---
  TShareCloud& Cloud() const { return *cloud_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // While a workbook loads, the user's input reaches only the Cancel button.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWindow();
  QWidget* BuildViewTab();
  QWidget* BuildDesignTab();
  QWidget* BuildCopyTab();
  QWidget* BuildShareTab();
  QWidget* BuildOptionsTab();
  // The Create/Edit tab below its toolbar.
  QWidget* BuildDesignArea();
  // GridExl1's clicks, keys and double-clicks, and Panel3's Apply.
  void ConnectViewSheetGrid();
  // Loads a picture file into a panel and shows it in the panel's selected cell of its grid (and in
  // every other cell that shows the panel's picture).
  void PutPictureInCell(TExcelGridPanel& panel, sheetgrid::TSheetGrid& grid);
  void BindDesignWorkbook();
  void SaveDesignToWorkbook();
  // Writes GridExl2 into the sheet of that name of DATABASE_FILE2 (a sheet of another name is added);
  // with `ask`, replacing a sheet of an existing file is asked first. False when the user said No.
  bool SaveDesignSheet(const QString& name, bool ask);
  // The sheet name the table list gives the design grid ("Sheet1" when it names none).
  QString DesignSheetName() const;
  // Reads a workbook into the design sheet grid and its sheet names into the table list; reads one
  // sheet of it.
  // sheetName: the sheet shown (the one active in the file when empty).
  void LoadDesignWorkbook(const QString& fileName, workbook::TXlsFile* book = nullptr,
                          const QString& sheetName = QString());
  void LoadDesignSheet(const QString& fileName, const QString& sheetName);
  void FillFieldTypeTable();
  // Opens one of the program's client data-set files, creating it with `defs` when missing.
  void OpenProgramFile(cds::TClientDataSet& ds, const QString& name, const cds::TFieldDefs& defs,
                       const QString& indexFields);

  void BindGrids();
  // View/Edit's Query, Create Text, Create HTML, Create Excel and Print buttons.
  void ConnectViewOutputs();
  // Gives the grid exports the window's yes/no question and the shell's open.
  void InstallGridExportServices();
  // The copy side's data sets, created on first use.
  void EnsureCopyDataSets();
  // Connects a copy side's connection by the file's extension and lists its tables into the combo.
  // createLine: a "CreateDatabase=" line for conversion targets (empty for the copy sides).
  QString ConnectCopySide(data::TConnection& c, const QString& fileName, const QString& ext, QComboBox* combo,
                          bool listTables, const QString& createLine = QString());
  // The sign-on retry after a refused connection; false when the sign-on was cancelled.
  bool SignOnRetry(const QString& fileName, const QString& ext);
  // The MySQL lines with their sign-on; false when the sign-on was cancelled.
  bool AddMySqlLines();
  void SelectTableCell(QTableView* grid, TDataSetModel* model, int col, int row);
  void SelectClientCell(QTableView* grid, TDataSetModel* model, int col, int row, bool reportPictureFailure);

  QString openedViewFile_;
  // The workbook and sheet of the Copy / Convert From side that GridExl1 holds; empty once View/Edit
  // put something else there.
  struct {
    QString File, Sheet;
  } copySource_;
  // The sheet GridExl1 shows, and the grid's version right after it was read.
  QString shownSheet_;
  uint64_t shownSheetVersion_ = 0;
  bool sheetShown_ = false;
  // The sheet of DATABASE_FILE2 that GridExl2 shows (on Create/Edit), and the grid's version right
  // after it was read or saved; designShown_ is false while GridExl2 holds no sheet of that file.
  QString designSheet_;
  uint64_t designSheetVersion_ = 0;
  bool designShown_ = false;
  // The workbook and sheet of the Copy / Convert To side that GridExl2 holds; empty once Create/Edit
  // put something else there.
  struct {
    QString File, Sheet;
  } copyTarget_;
  // User name and password of the sign-on shown during the current open (empty when none was shown).
  QString signOnUser_, signOnPassword_;
  // WkPath.Txt as it was before the converter ran, so only a line this run wrote is opened.
  struct FileStamp {
    bool exists = false;
    qint64 size = -1;
    qint64 modifiedMs = -1;
  } wkPathBefore_;
  bool converterDone_ = false;
  bool shown_ = false;
  TWorkbookLoad* load_ = nullptr;
  // The window was closed while a workbook loaded: it closes once the cancelled load has ended.
  bool closeAfterLoad_ = false;
  bool closing_done_ = false;
  QStringList args_;
  QString rootOverride_;
  std::unique_ptr<TOptionsTab> options_;
  std::unique_ptr<TCopyConvertTab> copyConvert_;
  std::unique_ptr<TCreateEditTab> createEdit_;
  std::unique_ptr<TShareLan> lan_;
  std::unique_ptr<TShareCloud> cloud_;
  std::unique_ptr<TMailPanel> mail_;
};

}  // namespace app
