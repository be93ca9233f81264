// View/Edit: the Open button, opening a file by its extension, the table list, the sign-on retry, the
// dBase converter and its result, and the cell selection of the four data grids.
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <stdexcept>

#include "app/app_windows.h"
#include "app/data_grid.h"
#include "app/db_defaults.h"
#include "app/db_login.h"
#include "app/db_memo.h"
#include "app/excel_grid_panel.h"
#include "app/excel_out.h"
#include "app/options.h"
#include "app/qt_text.h"
#include "app/start_trace.h"
#include "app/tesselyn_m.h"
#include "grid_excel/grid_export.h"
#include "grid_excel/typed_number.h"
#include "platform/data/settings.h"
#include "platform/rtl/abort.h"
#include "platform/ui/exception_box.h"
#include "platform/ui/ui_service.h"
#include "workbook/model/facade/xls_file.h"

namespace app {

namespace {

// The upper-cased extension of a file name: the text from the last "." of its name part.
QString ExtensionOf(const QString& fileName) {
  const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  if (dot < 0 || dot < slash) return QString();
  return fileName.mid(dot).toUpper();
}

bool IsWorkbook(const QString& ext) { return ext == QLatin1String(".XLS") || ext == QLatin1String(".XLSX"); }

// Whether a file begins with the SQLite header: such a file is a SQLite database whatever its name.
bool HasSqliteHeader(const QString& fileName) {
  static const char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                   'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(16);
  return head.size() == 16 && std::equal(head.begin(), head.end(), kHeader);
}

// The road of a file: its extension, except that a SQLite database goes the SQLite road, and an empty
// file named as one of SQLite's usual names does too.
QString RoadOf(const QString& fileName) {
  QString ext = ExtensionOf(fileName);
  if (ext == QLatin1String(".SDB") || ext == QLatin1String(".CDS") || IsWorkbook(ext)) return ext;
  if (HasSqliteHeader(fileName)) return QStringLiteral(".SDB");
  if ((ext == QLatin1String(".SQLITE") || ext == QLatin1String(".SQLITE3")) &&
      QFileInfo(fileName).size() == 0)
    return QStringLiteral(".SDB");
  return ext;
}

// The message of a failure that may already name the file: the file is named once.
QString FailureText(const QString& lead, const QString& fileName, const std::exception& e) {
  QString reason = QString::fromUtf8(e.what());
  if (reason.contains(fileName)) return reason;
  return lead.arg(fileName, reason);
}

bool IsMemoKind(cds::TFieldType t) { return t == cds::ftMemo || t == cds::ftWideMemo; }
bool IsPictureKind(cds::TFieldType t) {
  return t == cds::ftBlob || t == cds::ftGraphic || t == cds::ftTypedBinary;
}

// A grid's cell is being entered: the memo window lets go of its record (writing a pending edit back
// first). Returns the grid's data set when the cell is a memo or picture field, else nullptr.
// The memo window shows beside the grid; a cell that is typed over in place keeps the keys, so one
// click and typing edit it as in any grid (the window is for texts the cell cannot hold).
void KeepKeysInGrid(QTableView* grid, TDataSetModel* model, int col, int row) {
  if (!grid || !(model->flags(model->index(row, col)) & Qt::ItemIsEditable)) return;
  grid->window()->activateWindow();
  grid->setFocus(Qt::OtherFocusReason);
}

cds::TDataSet* LeaveMemoWindow(TDataSetModel* model, int col) {
  if (!DbMemo1) return nullptr;
  DbMemo1->hide();
  DbMemo1->Unbind();
  cds::TDataSet* ds = model->DataSet();
  if (!ds || !ds->Active() || col < 0 || col >= ds->FieldCount()) return nullptr;
  const cds::TFieldType kind = ds->Fields(col).DataType();
  return IsMemoKind(kind) || IsPictureKind(kind) ? ds : nullptr;
}

// A sheet is read into an empty grid the size of its margin: a sheet without cells (a chart sheet)
// does not go on showing the size of the sheet shown before.
void EmptySheetGrid(sheetgrid::TSheetGridData& g) {
  g.Clear();
  g.SetRowCount(g.FixedRows() + 1);
  g.SetColumnCount(g.FixedColumns() + 1);
}

}  // namespace

QString TTesselyn1::DBaseConverterName() { return QStringLiteral("Vantrel"); }

void TTesselyn1::BindGrids() {
  if (!FDConnection1) FDConnection1 = std::make_unique<data::TConnection>();
  if (!FDConnection2) FDConnection2 = std::make_unique<data::TConnection>();
  // Every sign-on goes through the program's own dialog.
  FDConnection1->SetLoginPrompt(false);
  FDConnection2->SetLoginPrompt(false);
  if (!FDTable1) FDTable1 = std::make_unique<data::TTable>(FDConnection1.get());
  if (!FDTable2) FDTable2 = std::make_unique<data::TTable>(FDConnection2.get());
  if (!ClientDataSet1) ClientDataSet1 = std::make_unique<cds::TClientDataSet>();
  if (!ClientDataSet2) ClientDataSet2 = std::make_unique<cds::TClientDataSet>();

  auto flushMemo = [] {
    if (DbMemo1) DbMemo1->PostMemo();
  };
  struct Binding {
    TDataSetModel** model;
    cds::TDataSet* ds;
    QTableView* grid;
    TGridLink** link;
    TBindNavigator* navigator;
    void (TTesselyn1::*select)(int, int, bool&);
  };
  const Binding bindings[] = {
      {&BindSourceDB2, FDTable1.get(), Grid1, &Grid1Link, BindNavigator1, &TTesselyn1::Grid1SelectCell},
      {&BindSourceDB1, ClientDataSet1.get(), Grid2, &Grid2Link, BindNavigator4, &TTesselyn1::Grid2SelectCell},
      {&BindSourceDB3, FDTable2.get(), Grid3, &Grid3Link, BindNavigator3, &TTesselyn1::Grid3SelectCell},
      {&BindSourceDB4, ClientDataSet2.get(), Grid4, &Grid4Link, BindNavigator2, &TTesselyn1::Grid4SelectCell},
  };
  for (const Binding& b : bindings) {
    *b.model = new TDataSetModel(this);
    (*b.model)->BeforeMove = flushMemo;
    (*b.model)->SetDataSet(b.ds);
    auto select = b.select;
    *b.link = new TGridLink(b.grid, *b.model, [this, select](int col, int row) {
      bool canSelect = true;
      (this->*select)(col, row, canSelect);
    });
    if (b.navigator) b.navigator->SetModel(*b.model);
  }
  // Grid1 and Grid2 show whole rows; typing edits the current cell.
  for (QTableView* g : {Grid1, Grid2}) {
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::AllEditTriggers);
    g->horizontalHeader()->setSectionsMovable(true);
  }
  Grid1->setAlternatingRowColors(true);
  // Row heights as designed; the style colours later make every row 30 high.
  for (QTableView* g : {Grid2, Grid3, Grid4}) g->verticalHeader()->setDefaultSectionSize(21);
  for (QTableView* g : {Grid3, Grid4}) {
    g->setEditTriggers(QAbstractItemView::AllEditTriggers);
    g->setAlternatingRowColors(true);
    g->horizontalHeader()->setSectionsMovable(true);
  }
  // The Excel bridges work on the sheet grid's data.
  GridExcelImport1.SetGrid(&GridExl1->GridData());
  GridExcelImport1.OnTextCell = [this](int col, int row) { GridExl1TextCells.Mark(col, row); };
  GridExl1->OnCellEdited = [this](int col, int row) {
    GridExl1TextCells.Unmark(col, row);
    grid_excel::ShowTypedNumberFormatted(GridExl1->GridData(), col, row);
    grid_excel::AlignTypedCell(GridExl1->GridData(), col, row);
  };
  // View/Edit shows a sheet as the spreadsheet shows it: formula cells show their results.
  GridExcelImport1.ImportOptions().Formulas = false;
  SheetGridExcelIO1.SetGrid(&GridExl1->GridData());
  connect(TOpenBtn, &QPushButton::clicked, this, ui::Guard([this] { TOpenBtnClick(); }));
  connect(CMBDATATBL, &QComboBox::currentIndexChanged, this, ui::Guard([this] { CMBDATATBLChange(); }));
}

// ---- Open button ----

void TTesselyn1::TOpenBtnClick() {
  ui::FileDialogRequest request;
  request.title = QStringLiteral("Select File To Open for Edit or View");
  request.filters = {QStringLiteral("DataSnap Files (*.cds)"),
                     QStringLiteral("Access Files (*.mdb)"),
                     QStringLiteral("SQLite Files (*.sdb)"),
                     QStringLiteral("DBase Files (*.dbf)"),
                     QStringLiteral("Excell Files (*.xls)"),
                     QStringLiteral("Firebird Files (*.fdb)"),
                     QStringLiteral("Interbase Files (*.gdb)"),
                     QStringLiteral("All Database Files (*.cds *.mdb *.sdb *.dbf *.xls *.xlsx *.fdb *.gdb)")};
  request.filterIndex = HLDFILE_INDEX;
  const ui::FileDialogResult chosen = ui::Ui().OpenFile(this, request);
  if (!chosen.accepted || chosen.path.isEmpty()) return;
  const QString file = chosen.path;
  if (!KeepOrDropSheetChanges(QStringLiteral("opening %1").arg(file))) return;
  const QString ext = ExtensionOf(file);
  static const std::pair<const char*, int> kIndexes[] = {{".CDS", 1}, {".MDB", 2},  {".SDB", 3}, {".DBF", 4},
                                                         {".XLS", 5}, {".XLSX", 5}, {".FDB", 6}, {".GDB", 7}};
  for (const auto& [e, index] : kIndexes) {
    if (ext == QLatin1String(e)) HLDFILE_INDEX = index;
  }
  if (ext == QLatin1String(".DBF")) {
    // A dBase file is converted into a client data-set file beside it, which is then opened. A file
    // converted before may hold the user's edits: it is replaced only when the user says so.
    const QFileInfo source(file);
    const QString target =
        source.path() + QLatin1Char('/') + source.completeBaseName() + QStringLiteral(".cds");
    if (QFileInfo::exists(target)) {
      const ui::MsgButton answer = ui::AskYesNoCancel(
          this, QStringLiteral("%1 was converted before into %2, which may hold changes made since.\n"
                               "Yes: convert again and replace it. No: open the existing file.")
                    .arg(file, target));
      if (answer == ui::MsgButton::No) {
        OpenAsViewFile(target);
        return;
      }
      if (answer != ui::MsgButton::Yes) return;
    }
    DBASE_FLG = true;
    const bool converted = RunDBaseConverter(file);
    if (converted) OpenConvertedDBaseFile();
    DBASE_FLG = false;
    return;
  }
  OpenAsViewFile(file);
}

bool TTesselyn1::OpenAsViewFile(const QString& fileName) {
  if (!OpenViewFile(fileName)) return false;
  DATABASE_FILE = fileName;
  if (DbMemo1) {
    DbMemo1->ClearContent();
    DbMemo1->FormShow();  // its caption names the open file, also while it stays on screen
  }
  ApplyStyleColors();
  Label1->setText(DATABASE_FILE);
  return true;
}

// ---- Opening a file by its extension ----

bool TTesselyn1::OpenViewFile(const QString& fileName) {
  const QString ext = RoadOf(fileName);
  // A workbook is read before anything closes: a file that cannot be read, or whose load the user
  // cancels, leaves the open file shown.
  std::unique_ptr<TLoadedSheet> book;
  if (IsWorkbook(ext)) {
    book = LoadViewWorkbook(fileName);
    if (!book) return false;
  }
  CloseViewFile(fileName);

  // Workbooks: the sheet that is active in the file is shown in the sheet grid, and the table list
  // holds the sheet names with that sheet chosen.
  if (book) {
    Grid1->hide();
    GridExl1->show();
    ShowLoadedSheet(*book, QString());
    book.reset();
    // The feature panel stays hidden (every open hides it); it is filled for this sheet all the same.
    ReadExcelGridFeatures();
    MarkSheetUnchanged();
    return true;
  }
  if (ext == QLatin1String(".CDS")) {
    OpenViewClientDataSet(fileName);
    return true;
  }
  OpenViewDatabase(fileName, ext);
  return true;
}

std::unique_ptr<TLoadedSheet> TTesselyn1::LoadViewWorkbook(const QString& fileName) {
  try {
    return LoadWorkbookSheet(fileName, QString());
  } catch (const rtl::EAbort&) {
    throw;  // Cancel in the password question: nothing to say, nothing changed
  } catch (const std::exception& e) {
    // The open ends here and the caller keeps the file it had; the error box names this one.
    throw std::runtime_error(
        FailureText(QStringLiteral("The file %1 cannot be opened: %2"), fileName, e).toStdString());
  }
}

void TTesselyn1::CloseViewFile(const QString& nextFileName) {
  if (!FDConnection1) BindGrids();
  // Text still being typed in a grid cell goes into its record first.
  for (TGridLink* link : {Grid1Link, Grid2Link}) {
    if (link) link->CommitEditor();
  }
  if (DbMemo1) {
    DbMemo1->PostMemo();
    DbMemo1->Unbind();
  }
  // 1. Reset.
  PostPendingEdit(FDTable1.get());
  PostPendingEdit(ClientDataSet1.get());
  // An open client data-set file writes its changes as it closes. When that fails the open ends here
  // (the reason reaches the error box) and the file stays open with its changes, rather than the next
  // file's name being given to them.
  if (ClientDataSet1->Active()) ClientDataSet1->Close();
  if (FDTable1->Active()) FDTable1->Close();
  for (QWidget* w : {static_cast<QWidget*>(Grid1), static_cast<QWidget*>(Grid2),
                     static_cast<QWidget*>(GridExl1), static_cast<QWidget*>(Panel3),
                     static_cast<QWidget*>(BindNavigator1), static_cast<QWidget*>(BindNavigator4)}) {
    w->hide();
  }
  ClientDataSet1->SetFiltered(false);
  ClientDataSet1->SetFilter(u"");
  ClientDataSet1->SetIndexFieldNames(u"");
  FDConnection1->Close();
  openedViewFile_ = nextFileName;
  sheetShown_ = false;
  copySource_ = {};
  if (DbMemo1) DbMemo1->FormShow();

  // 2. The table list starts empty.
  SKIP_FLG = true;
  CMBDATATBL->clear();
  SKIP_FLG = false;
}

void TTesselyn1::OpenViewClientDataSet(const QString& fileName) {
  ClientDataSet1->SetFileName(fileName.toStdString());
  try {
    ClientDataSet1->Open();
  } catch (const std::exception& e) {
    // Nothing is shown for a file that did not open: no navigator over an empty grid.
    ui::ShowMessage(this, FailureText(QStringLiteral("The file %1 cannot be opened: %2"), fileName, e));
    return;
  }
  BindNavigator4->show();
  Grid2->show();
}

bool TTesselyn1::AddViewConnectionLines(const QString& fileName, const QString& ext) {
  data::TConnectionParams& params = FDConnection1->Params();
  const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
  const QString folder = slash < 0 ? QString() : fileName.left(slash);
  if (ext == QLatin1String(".DBF")) {
    params.Add(u"DriverID=ODBC");
    params.Add(u"ODBCDriver={Driver do Microsoft dBase (*.dbf)}");
    params.Add(u"DataSource=dBase Files");
    params.Add(U16(QStringLiteral("ODBCAdvanced = CollatingSequence=ASCII;DefaultDir=") + folder +
                   QStringLiteral(";Deleted=0;DriverId=277;MaxBufferSize=2048;MaxScanRows=8;PageTimeout=5;"
                                  "SafeTransactions=0;Statistics=0;Threads=3;UserCommitSync=Yes")));
    params.Add(U16(QStringLiteral("Database=") + folder));
  } else if (ext == QLatin1String(".DB")) {
    params.Add(u"DriverID=ODBC");
    params.Add(U16(
        QStringLiteral("ODBCAdvanced=Provider=MSDASQL.1;Persist Security Info=False;Extended Properties=\""
                       "CollatingSequence=ASCII;DBQ=") +
        folder + QStringLiteral(";DefaultDir=") + folder +
        QStringLiteral(";Driver={Microsoft Paradox Driver (*.db )};DriverId=538;FIL=Paradox 5.X;"
                       "FILEDSN=C:\\Program Files\\Common Files\\ODBC\\Data Sources\\paradox driver.dsn"
                       ";MaxBufferSize=2048;MaxScanRows=8;PageTimeout=5;ParadoxNetPath=C:\\WINDOWS\\system32;"
                       "ParadoxNetStyle=4.x;ParadoxUserName=admin;SafeTransactions=0;Threads=3;UID=admin;"
                       "UserCommitSync=Yes;\"")));
  } else if (ext == QLatin1String(".MDB")) {
    params.Add(u"DriverID=MSAcc");
  } else if (ext == QLatin1String(".SQL")) {
    params.Add(u"DriverID=MySQL");
    params.Add(u"Server=localhost");
    if (!AddMySqlLines()) return false;
  } else if (ext == QLatin1String(".SDB")) {
    params.Add(u"DriverID=SQLite");
  } else if (ext == QLatin1String(".GDB") || ext == QLatin1String(".FDB")) {
    AddFirebirdLines(*FDConnection1, ext == QLatin1String(".FDB"));
  } else if (ext == QLatin1String(".MFD")) {
    params.Add(u"BaseDriverID=MSSQL");
  } else if (ext == QLatin1String(".MYD")) {
    if (!AddMySqlLines()) return false;
  }
  params.Add(U16(QStringLiteral("Database=") + fileName));
  if (ext == QLatin1String(".DB") || ext == QLatin1String(".DBF"))
    params.Add(U16(QStringLiteral("Database=") + folder));
  return true;
}

void TTesselyn1::OpenViewDatabase(const QString& fileName, const QString& ext) {
  // 4. Every other file goes through the connection.
  data::TTable* table = ViewTable();
  table->SetFilter(u"");
  table->SetFiltered(false);
  table->SetIndexFieldNames(u"");
  FDConnection1->Params().Clear();
  const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
  const QString nameOnly = slash < 0 ? fileName : fileName.mid(slash + 1);
  // A file of one table is that table; a database file shows its first.
  const bool oneTable = ext == QLatin1String(".DBF") || ext == QLatin1String(".DB");
  QString tableName = oneTable || ext == QLatin1String(".SQL") ? nameOnly : QString();
  bool noTables = false;
  signOnUser_.clear();
  signOnPassword_.clear();

  // 6. The lines of the extension.
  if (!AddViewConnectionLines(fileName, ext)) return;

  // 7. Connect; a refused connection gets one more try after a sign-on.
  try {
    FDConnection1->Open();
  } catch (const std::exception&) {
    if (!SignOnRetry(fileName, ext)) return;
  }

  // 8. The table list.
  if (!oneTable) {
    const std::vector<std::u16string> names = FDConnection1->GetTableNames();
    if (names.empty()) {
      tableName = nameOnly;
      noTables = true;
    } else {
      tableName = Q(names.front());
      SKIP_FLG = true;
      for (const auto& n : names) CMBDATATBL->addItem(Q(n));
    }
  }

  // 9. The first table.
  table->SetTableName(U16(tableName));
  try {
    table->Open();
  } catch (const std::exception& e) {
    // The list stays usable, so another table can be chosen.
    SKIP_FLG = false;
    if (noTables) {
      ui::ShowMessage(this, QStringLiteral("The database %1 holds no tables.").arg(fileName));
    } else {
      ui::ShowMessage(this, QStringLiteral("The table %1 of %2 cannot be opened: %3")
                                .arg(tableName, fileName, QString::fromUtf8(e.what())));
    }
    return;
  }

  // 10, 11. Show it.
  Grid2->hide();
  Grid1->show();
  BindNavigator1->show();
  SKIP_FLG = false;
  for (int c = 0; c < BindSourceDB2->columnCount(); ++c) {
    Grid1->setColumnHidden(c, false);
    Grid1->setColumnWidth(c, 150);
  }
}

QString TTesselyn1::SysdbaPasswordSetting() const {
  if (qEnvironmentVariableIsSet("TESSELYN_DB_PASSWORD")) return DefaultDbPassword();
  return Q(data::SysdbaPassword(ROOTPATH.toStdString()));
}

void TTesselyn1::AddFirebirdLines(data::TConnection& connection, bool firebird) const {
  const QString library = (firebird ? Options().Edit26 : Options().Edit27)->text();
  if (!library.isEmpty() && QFileInfo(library).isFile()) connection.SetVendorLib(U16(library));
  data::TConnectionParams& params = connection.Params();
  if (firebird) {
    params.Add(u"DriverID=FB");
    params.Add(u"BaseDriverID=IB");
  } else {
    params.Add(u"DriverID=IB");
  }
  params.Add(U16(QStringLiteral("User_Name=") + QLatin1String(kDefaultDbUser)));
  params.Add(U16(QStringLiteral("Password=") + SysdbaPasswordSetting()));
}

bool TTesselyn1::AddMySqlLines() {
  FDConnection1->SetVendorLib(U16(ROOTPATH + FILE_DELIM + QStringLiteral("LibMySql.Dll")));
  data::TConnectionParams& params = FDConnection1->Params();
  params.Add(u"BaseDriverID=MySQL");
  params.Add(u"DriverID=MySQL");
  params.Add(u"Server=127.0.0.1");
  params.Add(u"Port=3306");
  if (!DBLogin1 || !DBLogin1->Execute(true)) return false;  // a cancelled sign-on abandons this open
  signOnUser_ = USER_ID;
  signOnPassword_ = PASSWORD;
  params.Add(U16(QStringLiteral("User_Name=") + USER_ID));
  params.Add(U16(QStringLiteral("Password=") + PASSWORD));
  return true;
}

bool TTesselyn1::SignOnRetry(const QString& fileName, const QString& ext) {
  data::TConnectionParams& params = FDConnection1->Params();
  if (ext == QLatin1String(".MDB")) {
    if (!DBLogin1 || !DBLogin1->Execute(false)) return false;
    signOnUser_ = USER_ID;
    signOnPassword_ = PASSWORD;
    FDConnection1->Close();
    params.Clear();
    params.Add(u"DriverID=MSAcc");
    params.Add(U16(QStringLiteral("Database=") + fileName));
    params.Add(U16(QStringLiteral("Password=") + PASSWORD));
  } else if (ext == QLatin1String(".FDB") || ext == QLatin1String(".GDB")) {
    USER_ID = QLatin1String(kDefaultDbUser);
    PASSWORD = SysdbaPasswordSetting();
    if (!DBLogin1 || !DBLogin1->Execute(true)) return false;
    signOnUser_ = USER_ID;
    signOnPassword_ = PASSWORD;
    params.Clear();
    const bool firebird = ext == QLatin1String(".FDB");
    if (firebird) {
      params.Add(u"DriverID=FB");
      params.Add(u"BaseDriverID=IB");
      params.Add(u"Server=localhost");
    } else {
      params.Add(u"DriverID=IB");
    }
    const QString library = (firebird ? Options().Edit26 : Options().Edit27)->text();
    if (!library.isEmpty() && QFileInfo(library).isFile()) FDConnection1->SetVendorLib(U16(library));
  }
  params.Add(U16(QStringLiteral("Database=") + fileName.trimmed()));
  params.Add(U16(QStringLiteral("Password=") + signOnPassword_));
  params.Add(U16(QStringLiteral("User_Name=") + signOnUser_));
  // A second refusal is the driver's to tell: it reaches the error box and the open ends.
  FDConnection1->Open();
  return true;
}

// ---- Workbooks ----

void TTesselyn1::ShowWorkbook(workbook::TXlsFile& xls, const QString& sheetName) {
  const grid_excel::TWorkbookSheets sheets = grid_excel::SheetsOf(xls);
  GridExl1TextCells.Clear();
  EmptySheetGrid(GridExl1->GridData());
  GridExcelImport1.ImportFrom(xls, U16(sheetName));
  AddGridLines(GridExl1->GridData());
  ShowSheetList(sheets, sheetName);
}

std::unique_ptr<TLoadedSheet> TTesselyn1::LoadWorkbookSheet(const QString& fileName,
                                                            const QString& sheetName) {
  if (load_) throw std::runtime_error("A workbook is being read already.");
  NoteStartTrace("load", false);
  TWorkbookLoad load(GridExl1->GridData(), GridExcelImport1);
  const QString before = Label1->text();
  const QString file = QFileInfo(fileName).fileName();
  load.OnProgress = [this, &load, file](const TLoadProgress& p) {
    if (load.CancelRequested()) return;
    if (p.Sheet.empty() && p.Range == 0) {
      Label1->setText(QStringLiteral("Reading %1...").arg(file));
      LoadProgress->setRange(0, 0);
      return;
    }
    // "of N" is the sheet's row count; a sheet that does not say it while it is read shows the row only.
    QString text = (p.Showing ? QStringLiteral("Showing sheet \"%1\" of %2: row %3")
                              : QStringLiteral("Reading sheet \"%1\" of %2: row %3"))
                       .arg(Q(p.Sheet), file, QString::number(p.Row + 1));
    if (p.LastRow >= 0) text += QStringLiteral(" of %1").arg(p.LastRow + 1);
    Label1->setText(text);
    LoadProgress->setRange(0, std::max(1, p.Range));
    LoadProgress->setValue(p.Value);
  };
  // The first rows read show while the rest is read; whatever the end, the grid then shows again what
  // it showed before, so what follows (the question about its changes, a cancel) sees it as it was.
  struct TShownBefore {
    sheetgrid::TSheetGridData Grid;
    sheetgrid::TSheetGrid::TViewPlace Place;
    bool Grid1Hidden = false, GridExl1Hidden = false, Unchanged = false;
  };
  std::optional<TShownBefore> shownBefore;
  load.FirstScreenRows = GridExl1->Editing() ? 0 : std::max(64, height() / 8);
  load.OnFirstScreen =
      [this, &shownBefore](std::unique_ptr<sheetgrid::TSheetGridData> first) -> sheetgrid::TSheetGridData* {
    if (shownBefore || GridExl1->Editing()) return nullptr;
    TShownBefore& b = shownBefore.emplace();
    b.Place = GridExl1->ViewPlace();
    b.Grid1Hidden = Grid1->isHidden();
    b.GridExl1Hidden = GridExl1->isHidden();
    b.Unchanged = !SheetChanged();
    b.Grid = std::move(*first);
    GridExl1->GridData().SwapContents(b.Grid);
    Grid1->hide();
    GridExl1->show();
    GridExl1->SetCurrent(1, 1);
    return &GridExl1->GridData();
  };
  // The grid rows in sight, from the top of the viewport to its bottom.
  load.VisibleRows = [this]() -> std::pair<int, int> {
    const QRect area = GridExl1->viewport()->rect();
    int col = 0, top = 0, bottom = 0;
    const int x = area.center().x();
    if (!GridExl1->CellAt(QPoint(x, area.top()), col, top)) top = 1;
    if (!GridExl1->CellAt(QPoint(x, area.bottom()), col, bottom))
      bottom = GridExl1->GridData().RowCount() - 1;
    // A screen beyond the bottom too, for the next few scrolls.
    return {top, bottom + (bottom - top)};
  };
  load.DrawShown = [this] { GridExl1->viewport()->update(); };
  // Where the user went in the sheet while it was read: kept when the load ends.
  std::optional<sheetgrid::TSheetGrid::TViewPlace> placeWhileLoading;
  auto restoreShownBefore = [this, &shownBefore, &placeWhileLoading, &load] {
    if (!shownBefore) return;
    if (load.ShownEarly()) placeWhileLoading = GridExl1->ViewPlace();
    TShownBefore& b = *shownBefore;
    GridExl1->GridData().SwapContents(b.Grid);
    GridExl1->RestoreView(b.Place);
    Grid1->setHidden(b.Grid1Hidden);
    GridExl1->setHidden(b.GridExl1Hidden);
    if (b.Unchanged && sheetShown_) shownSheetVersion_ = GridExl1->GridData().Version();
    shownBefore.reset();
  };
  load_ = &load;
  qApp->installEventFilter(this);
  // A load that ends within half a second shows no progress.
  QTimer show;
  show.setSingleShot(true);
  connect(&show, &QTimer::timeout, this, [this] {
    LoadProgress->show();
    LoadCancelBtn->show();
  });
  show.start(500);
  const TWorkbookLoad::TEnd end = load.Run(fileName, sheetName);
  restoreShownBefore();
  show.stop();
  qApp->removeEventFilter(this);
  load_ = nullptr;
  LoadProgress->hide();
  LoadProgress->reset();
  LoadCancelBtn->hide();
  Label1->setText(before);
  if (closeAfterLoad_) {
    closeAfterLoad_ = false;
    QTimer::singleShot(0, this, [this] { close(); });
    return nullptr;
  }
  if (end == TWorkbookLoad::TEnd::Failed) std::rethrow_exception(load.Error());
  if (end == TWorkbookLoad::TEnd::Cancelled) return nullptr;
  auto loaded = std::make_unique<TLoadedSheet>(std::move(load.Result()));
  loaded->PlaceWhileLoading = placeWhileLoading;
  return loaded;
}

void TTesselyn1::ShowLoadedSheet(TLoadedSheet& sheet, const QString& sheetName) {
  sheet.MoveTextCellsTo(GridExl1TextCells);
  GridExl1->GridData().TakeContents(std::move(*sheet.Grid));
  ShowSheetList(sheet.Sheets, sheetName);
  if (sheet.PlaceWhileLoading) GridExl1->RestoreView(*sheet.PlaceWhileLoading);
  // The load ends for the start trace once the grid has drawn the sheet.
  NoteStartTrace("loaded", true);
}

// The sheet list of the workbook just shown, with the named sheet (else the active one) chosen; the
// grid starts at its first cell, unchanged.
void TTesselyn1::ShowSheetList(const grid_excel::TWorkbookSheets& sheets, const QString& sheetName) {
  SKIP_FLG = true;
  CMBDATATBL->clear();
  for (const std::u16string& name : sheets.Names) CMBDATATBL->addItem(Q(name));
  int chosen = sheets.Active - 1;
  if (!sheetName.isEmpty()) chosen = CMBDATATBL->findText(sheetName, Qt::MatchFixedString);
  CMBDATATBL->setCurrentIndex(chosen >= 0 && chosen < CMBDATATBL->count() ? chosen : 0);
  SKIP_FLG = false;
  GridExl1->SetCurrent(1, 1);
  shownSheet_ = CMBDATATBL->currentText();
  ShowChartSheetNote(GridExl1, shownSheet_, sheets.IsChart(shownSheet_.toStdU16String()));
  MarkSheetUnchanged();
}

void TTesselyn1::MarkSheetUnchanged() {
  sheetShown_ = true;
  shownSheetVersion_ = GridExl1->GridData().Version();
}

bool TTesselyn1::SheetChanged() const {
  return sheetShown_ && GridExl1 && GridExl1->GridData().Version() != shownSheetVersion_;
}

bool TTesselyn1::KeepOrDropSheetChanges(const QString& before) {
  if (!GridExl1 || !sheetShown_) return true;
  GridExl1->CommitEdit();
  if (!SheetChanged()) return true;
  const QString file = ViewFile();
  // A workbook of a form this program cannot write is not offered as the place to save: Yes saves
  // the sheet as an Excel 97-2003 workbook under a name the user chooses.
  const bool newer = grid_excel::HasNewerWorkbookExtension(file.toStdU16String());
  const QString yes = newer ? QStringLiteral(
                                  "%1 is an Excel 2007 or later workbook, which this program cannot write.\n"
                                  "Yes: save the sheet as an Excel 97-2003 workbook (.xls) before %2.")
                                  .arg(file, before)
                            : QStringLiteral("Yes: save them into %1 before %2.").arg(file, before);
  const ui::MsgButton answer = ui::AskYesNoCancel(
      this, QStringLiteral("The sheet \"%1\" of %2 has changes that are not saved.\n%3 No: discard them. "
                           "Cancel: stay on the sheet.")
                .arg(shownSheet_, file, yes));
  if (answer == ui::MsgButton::No) {
    sheetShown_ = false;
    return true;
  }
  if (answer != ui::MsgButton::Yes) return false;
  try {
    if (newer) {
      // A cancelled choice of name stays on the sheet, its changes kept.
      if (!SaveGridAsXls(QStringLiteral("Save the Sheet as an Excel 97-2003 Workbook"), shownSheet_))
        return false;
      sheetShown_ = false;
      return true;
    }
    ExportGridToXls(SheetGridExcelIO1, file, shownSheet_, false, &GridExl1TextCells);
  } catch (const std::exception& e) {
    ui::ShowMessage(
        this, QStringLiteral("The sheet \"%1\" could not be saved: %2\nThe changes are still in the grid.")
                  .arg(shownSheet_, QString::fromUtf8(e.what())));
    return false;
  }
  TellFormulasKeptAsValues(this, SheetGridExcelIO1, file);
  sheetShown_ = false;
  return true;
}

// ---- The sheet grid shared with the Copy / Convert From side ----

void TTesselyn1::AskBeforeCopySourceSheet(const QString& fileName) {
  if (!KeepOrDropSheetChanges(QStringLiteral("reading %1 for Copy / Convert").arg(fileName)))
    throw rtl::EAbort("The sheet shown on View/Edit stays.");
}

void TTesselyn1::ShowCopySourceSheet(workbook::TXlsFile& book, const QString& fileName,
                                     const QString& sheetName) {
  AskBeforeCopySourceSheet(fileName);
  // The file shown before closes as another open closes it; until the sheet is in, nothing in the grid
  // belongs to a file.
  CloseViewFile(fileName);
  DATABASE_FILE.clear();
  Grid1->hide();
  Grid2->hide();
  GridExl1->show();
  ShowWorkbook(book, sheetName);
  ReadExcelGridFeatures();
  MarkSheetUnchanged();
  DATABASE_FILE = fileName;
  if (DbMemo1) {
    DbMemo1->ClearContent();
    DbMemo1->FormShow();
  }
  copySource_ = {fileName, shownSheet_};
}

// ---- The table list ----

void TTesselyn1::CMBDATATBLChange() {
  if (SKIP_FLG || ViewFile().isEmpty()) return;
  const QString name = CMBDATATBL->currentText();
  if (name.isEmpty()) return;
  if (IsWorkbook(RoadOf(ViewFile()))) {
    // Changes to the sheet shown are saved or dropped as the user says; Cancel stays on it.
    if (name != shownSheet_ &&
        !KeepOrDropSheetChanges(QStringLiteral("showing the sheet \"%1\"").arg(name))) {
      SKIP_FLG = true;
      CMBDATATBL->setCurrentIndex(CMBDATATBL->findText(shownSheet_, Qt::MatchFixedString));
      SKIP_FLG = false;
      return;
    }
    // Another sheet of the workbook: read it into a grid of its own, which replaces the one shown. A
    // cancelled read leaves the sheet shown and chosen.
    std::unique_ptr<TLoadedSheet> sheet;
    try {
      sheet = LoadWorkbookSheet(ViewFile(), name);
    } catch (const rtl::EAbort&) {
      // Cancel in the password question: as a cancelled read.
    }
    if (!sheet) {
      SKIP_FLG = true;
      CMBDATATBL->setCurrentIndex(CMBDATATBL->findText(shownSheet_, Qt::MatchFixedString));
      SKIP_FLG = false;
      return;
    }
    sheet->MoveTextCellsTo(GridExl1TextCells);
    GridExl1->GridData().TakeContents(std::move(*sheet->Grid));
    copySource_ = {};
    ShowChartSheetNote(GridExl1, name, sheet->Sheets.IsChart(name.toStdU16String()));
    GridExl1->SetCurrent(1, 1);
    if (sheet->PlaceWhileLoading) GridExl1->RestoreView(*sheet->PlaceWhileLoading);
    sheet.reset();
    SKIP_FLG = false;
    ReadExcelGridFeatures();
    shownSheet_ = name;
    MarkSheetUnchanged();
    return;
  }
  if (!FDConnection1 || !FDConnection1->Connected()) return;
  if (DbMemo1) {
    DbMemo1->hide();
    DbMemo1->Unbind();
  }
  data::TTable* table = ViewTable();
  PostPendingEdit(table);
  // The sheet grid shown instead of the table grid holds a copy of the table (Create HTML, Create
  // Excel, Print): the table chosen goes there too.
  const bool copyShown = !GridExl1->isHidden();
  if (BindSourceDB2->rowCount() > 0)
    Grid1->setCurrentIndex(BindSourceDB2->index(Grid1->currentIndex().row(), 0));
  Grid1->hide();
  table->Close();
  table->SetFilter(u"");
  table->SetFiltered(false);
  table->SetIndexFieldNames(u"");
  table->SetTableName(U16(name));
  try {
    table->Open();
  } catch (const std::exception& e) {
    ui::ShowMessage(this, QStringLiteral("The table %1 of %2 cannot be opened: %3")
                              .arg(name, ViewFile(), QString::fromUtf8(e.what())));
    return;
  }
  Grid1->show();
  for (int c = 0; c < table->FieldCount(); ++c) Grid1->setColumnHidden(c, false);
  if (table->RecordCount() >= 1) {
    // Blob and picture columns cannot show anything; the first column always stays.
    for (int c = 1; c < table->FieldCount(); ++c) {
      const cds::TFieldType t = table->Fields(c).DataType();
      if (t == cds::ftBlob || t == cds::ftGraphic) {
        Grid1->setColumnHidden(c, true);
      } else {
        Grid1->setColumnWidth(c, 150);
      }
    }
  }
  if (copyShown) CopyTableToExcelGrid();
}

// ---- The dBase converter ----

bool TTesselyn1::RunDBaseConverter(const QString& fileName) {
  const QString program = ProgramFile(DBaseConverterName());
  if (!QFileInfo(program).isExecutable()) {
    ui::ShowMessage(this, QStringLiteral("The dBase converter %1 is missing.").arg(program));
    return false;
  }
  const QFileInfo before(ProgramFile(QStringLiteral("WkPath.Txt")));
  wkPathBefore_.exists = before.exists();
  wkPathBefore_.size = before.exists() ? before.size() : -1;
  wkPathBefore_.modifiedMs = before.exists() ? before.lastModified().toMSecsSinceEpoch() : -1;
  converterDone_ = false;

  // The file name is one argument of its own: no shell sees it.
  QProcess process;
  process.setProgram(program);
  process.setArguments({fileName});
  process.setWorkingDirectory(ROOTPATH);
  process.start();
  if (!process.waitForStarted()) {
    ui::ShowMessage(
        this, QStringLiteral("The dBase converter could not be started: %1").arg(process.errorString()));
    return false;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  while (!process.waitForFinished(100)) {
    if (process.state() == QProcess::NotRunning) break;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  QApplication::restoreOverrideCursor();
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    QString reason = QString::fromUtf8(process.readAllStandardError()).trimmed();
    if (reason.isEmpty()) reason = QStringLiteral("exit code %1").arg(process.exitCode());
    ui::ShowMessage(this,
                    QStringLiteral("The dBase file %1 could not be converted: %2").arg(fileName, reason));
    return false;
  }
  converterDone_ = true;
  return true;
}

void TTesselyn1::OpenConvertedDBaseFile() {
  // Only a result this run's converter wrote is opened.
  if (!converterDone_) return;
  converterDone_ = false;
  const QString listFile = ProgramFile(QStringLiteral("WkPath.Txt"));
  const QFileInfo info(listFile);
  const bool written = info.exists() && (!wkPathBefore_.exists || info.size() != wkPathBefore_.size ||
                                         info.lastModified().toMSecsSinceEpoch() != wkPathBefore_.modifiedMs);
  if (!written) {
    ui::ShowMessage(this, QStringLiteral("The dBase converter left no result in %1.").arg(listFile));
    return;
  }
  QFile file(listFile);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
  QTextStream in(&file);
  QString last;
  while (!in.atEnd()) last = in.readLine();
  last = last.trimmed();
  if (last.isEmpty()) return;
  if (!QFileInfo(last).isFile()) {
    ui::ShowMessage(this, QStringLiteral("The converted file %1 does not exist.").arg(last));
    return;
  }
  OpenViewFile(last);
  DATABASE_FILE = last;
  if (DbMemo1) DbMemo1->FormShow();
}

// ---- Cell selection ----

cds::TDataSet* TTesselyn1::MemoTargetDataSet() const {
  if (FRMTAB_FLG == QLatin1String("2")) {
    return ExtensionOf(DATABASE_FILE2) == QLatin1String(".CDS")
               ? static_cast<cds::TDataSet*>(ClientDataSet2.get())
               : FDTable2.get();
  }
  return ExtensionOf(ViewFile()) == QLatin1String(".CDS") ? static_cast<cds::TDataSet*>(ClientDataSet1.get())
                                                          : FDTable1.get();
}

void TTesselyn1::Grid1SelectCell(int ACol, int ARow, bool& CanSelect) {
  CanSelect = true;
  SelectTableCell(Grid1, BindSourceDB2, ACol, ARow);
}

void TTesselyn1::Grid3SelectCell(int ACol, int ARow, bool& CanSelect) {
  CanSelect = true;
  SelectTableCell(Grid3, BindSourceDB3, ACol, ARow);
}

void TTesselyn1::Grid2SelectCell(int ACol, int ARow, bool& CanSelect) {
  CanSelect = true;
  SelectClientCell(Grid2, BindSourceDB1, ACol, ARow, false);
}

void TTesselyn1::Grid4SelectCell(int ACol, int ARow, bool& CanSelect) {
  CanSelect = true;
  if (ACol < 0) return;
  SelectClientCell(Grid4, BindSourceDB4, ACol, ARow, true);
}

void TTesselyn1::SelectTableCell(QTableView* grid, TDataSetModel* model, int col, int row) {
  cds::TDataSet* ds = LeaveMemoWindow(model, col);
  if (!ds) return;
  const cds::TFieldType kind = ds->Fields(col).DataType();
  if (SKIP_FLG) return;
  DbMemo1->Memo2->hide();
  DbMemo1->Image6->hide();
  DbMemo1->FillPicture(0xFF483D8B);
  // The record is the one of the selected row (a search by the first field's value could find another).
  SKIP_FLG = true;
  try {
    model->MoveToRow(row);
  } catch (...) {
    SKIP_FLG = false;
    throw;
  }
  SKIP_FLG = false;
  if (ds->RecNo() != row + 1 && ds->State() != cds::dsInsert) return;
  bool showWindow = false;
  // The memo shown is the selected column's when it is a memo, otherwise the record's last memo.
  int memoField = IsMemoKind(kind) ? col : -1;
  if (memoField < 0) {
    for (int i = 0; i < ds->FieldCount(); ++i)
      if (IsMemoKind(ds->Fields(i).DataType())) memoField = i;
  }
  for (int i = 0; i < ds->FieldCount(); ++i) {
    const cds::TFieldType t = ds->Fields(i).DataType();
    if (IsMemoKind(t) && i == memoField) {
      try {
        DbMemo1->LoadMemo(*ds, i, i == col);
      } catch (const std::exception&) {
      }
      DbMemo1->Memo2->show();
      showWindow = true;
      if (DbMemo1->HasPicture()) DbMemo1->Image6->show();
    } else if (IsPictureKind(t)) {
      try {
        if (!ds->Fields(i).IsNull() && DbMemo1->LoadPicture(ds->Fields(i).AsBytes())) {
          DbMemo1->Image6->show();
          showWindow = true;
        }
      } catch (const std::exception&) {
      }
      if (!DbMemo1->Memo2->toPlainText().isEmpty()) DbMemo1->Memo2->show();
    }
  }
  if (IsPictureKind(kind)) {
    DbMemo1->Image6->show();  // an empty picture can be filled by a double-click
    showWindow = true;
  }
  if (showWindow) {
    DbMemo1->show();
    DbMemo1->Panel4->setVisible(true);
    KeepKeysInGrid(grid, model, col, row);
  }
}

void TTesselyn1::SelectClientCell(QTableView* grid, TDataSetModel* model, int col, int row,
                                  bool reportPictureFailure) {
  cds::TDataSet* ds = LeaveMemoWindow(model, col);
  if (!ds) return;
  const cds::TFieldType kind = ds->Fields(col).DataType();
  DbMemo1->Memo2->hide();
  DbMemo1->Image6->hide();
  DbMemo1->FillPicture(0xFFF5F5F5);
  // The window follows the cell being entered.
  model->MoveToRow(row);
  cds::TField& f = ds->Fields(col);
  bool showWindow = false;
  if (IsMemoKind(kind)) {
    DbMemo1->LoadMemo(*ds, col, true);
    DbMemo1->Memo2->show();
    DbMemo1->Image6->show();
    showWindow = true;
  } else {
    try {
      if (!f.IsNull() && !DbMemo1->LoadPicture(f.AsBytes())) {
        throw std::runtime_error("The picture of field " +
                                 QString::fromStdU16String(f.FieldName()).toStdString() + " cannot be shown");
      }
      DbMemo1->Image6->show();
      if (!DbMemo1->Memo2->toPlainText().isEmpty()) DbMemo1->Memo2->show();
      showWindow = true;
    } catch (const std::exception&) {
      // A picture that cannot be read shows nothing; on Create/Edit the reason is shown too.
      if (reportPictureFailure) throw;
    }
  }
  if (showWindow) {
    DbMemo1->show();
    DbMemo1->Panel4->setVisible(true);
    DbMemo1->Panel4->repaint();
    KeepKeysInGrid(grid, model, col, row);
  }
}

}  // namespace app
