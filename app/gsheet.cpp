// The spreadsheet window: a local table (a client data-set file or a downloaded sheet in Grid2, a
// database table in Grid1, a worksheet in GridExl1), rows sent to the first sheet of a spreadsheet of
// the user's cloud account, a sheet brought back whole and saved as a client data-set file. The sign-in is
// the main window's (the user's own Cloud.ini; tokens in the per-user configuration folder).
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTextStream>
#include <QVBoxLayout>

#include "app/app_windows.h"
#include "app/companion_windows.h"
#include "app/data_grid.h"
#include "app/design_file.h"
#include "app/excel_out.h"
#include "app/help_win.h"
#include "app/qt_text.h"
#include "app/share_cloud.h"
#include "app/style_list.h"
#include "app/tesselyn_m.h"
#include "grid_excel/grid_import.h"
#include "grid_excel/grid_io.h"
#include "platform/cds/client_dataset.h"
#include "platform/cloud/cloud_error.h"
#include "platform/cloud/drive.h"
#include "platform/data/connection.h"
#include "platform/data/table.h"
#include "platform/rtl/files.h"
#include "platform/rtl/unicode.h"
#include "platform/sheetgrid/sheet_grid_view.h"
#include "platform/ui/exception_box.h"
#include "platform/ui/ui_service.h"
#include "sharing/cloud_share.h"

namespace app {

namespace {

// Disables the window's buttons while a cloud call runs.
class TSheetBusy {
 public:
  // The constructor and destructor form a pair, so an exception thrown by a cloud call still gives
  // back the cursor and the buttons. Qt keeps override cursors on a stack, so each set needs
  // exactly one restore. SetBusy is a plain on/off switch, not a count: an inner guard that ended
  // first would turn the buttons on while an outer one still ran.
  explicit TSheetBusy(TGSheet1& w) : w_(w) {
    w_.SetBusy(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TSheetBusy() {
    QApplication::restoreOverrideCursor();
    w_.SetBusy(false);
  }
  // A copy would run the destructor a second time and restore one cursor more than was set.
  TSheetBusy(const TSheetBusy&) = delete;
  TSheetBusy& operator=(const TSheetBusy&) = delete;

 private:
  TGSheet1& w_;
};

// Tells the row of the sheet grid's current cell once a click on the grid is over.
class TSheetGridClicks : public QObject {
 public:
  // The grid is the QObject parent, so it deletes the filter with itself and the caller keeps no
  // pointer to it.
  TSheetGridClicks(sheetgrid::TSheetGrid* grid, std::function<void(int row)> clicked)
      : QObject(grid), grid_(grid), clicked_(std::move(clicked)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The row is read from the grid rather than worked out from the mouse position. The callback
    // goes through ui::Guard because Qt does not support exceptions that leave an event handler.
    if (event->type() == QEvent::MouseButtonRelease) ui::Guard([this] { clicked_(grid_->Row()); })();
    // The event is only watched here: the base result is passed on, so the grid still handles the
    // release itself.
    return QObject::eventFilter(watched, event);
  }

 private:
  sheetgrid::TSheetGrid* grid_;
  std::function<void(int)> clicked_;
};

const char* const kConnectPrompt =
    "Press Connect Button to Connect to Google Sheets. Select a WorkSheet from the Combo Box on the Toolbar "
    "and "
    "Click the Open button. Click New to Create a New Sheet.";

}  // namespace

// Builds the "name=value" lines that OpenLocalTable adds one by one to the connection's
// parameters. The extension must be in upper case with its dot, since the comparisons are
// case-sensitive. For example "C:/data/a.sdb" with ".SDB" gives "DriverID=SQLite" and
// "Database=C:/data/a.sdb". An extension not listed gives the Database line alone, with no driver.
QStringList LocalTableConnectionLines(const QString& path, const QString& ext, const QString& password) {
  // Only a forward slash is looked for: "C:/data/cust.dbf" gives the folder "C:/data", and a path
  // with no slash gives an empty folder.
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const QString folder = slash < 0 ? QString() : path.left(slash);
  const QString database = QStringLiteral("Database=") + path;
  // For dBase the folder plays the part of the database and each file in it is a table, hence
  // DefaultDir. OpenLocalTable passes the file's name as the table to match.
  if (ext == QLatin1String(".DBF")) {
    return {QStringLiteral("DriverID=ODBC"),
            QStringLiteral("ODBCDriver={Driver do Microsoft dBase (*.dbf)}"),
            QStringLiteral("DataSource=dBase Files"),
            QStringLiteral("ODBCAdvanced = CollatingSequence=ASCII;DefaultDir=") + folder +
                QStringLiteral(";Deleted=0;DriverId=277;MaxBufferSize=2048;MaxScanRows=8;PageTimeout=5;"
                               "SafeTransactions=0;Statistics=0;Threads=3;UserCommitSync=Yes"),
            QStringLiteral("Database=") + folder,
            database,
            QStringLiteral("Database=") + folder};
  }
  // As with dBase, the folder is the database. The driver's settings are nested inside the quotes
  // of Extended Properties, so anything added to them has to stay before the closing quote.
  if (ext == QLatin1String(".DB")) {
    return {
        QStringLiteral("DriverID=ODBC"),
        QStringLiteral("ODBCAdvanced=Provider=MSDASQL.1;Persist Security Info=False;Extended Properties=\""
                       "CollatingSequence=ASCII;DBQ=") +
            folder + QStringLiteral(";DefaultDir=") + folder +
            QStringLiteral(
                ";Driver={Microsoft Paradox Driver (*.db )};DriverId=538;FIL=Paradox 5.X;"
                "FILEDSN=C:\\Program Files\\Common Files\\ODBC\\Data Sources\\paradox driver.dsn"
                ";MaxBufferSize=2048;MaxScanRows=8;PageTimeout=5;ParadoxNetPath=C:\\WINDOWS\\system32;"
                "ParadoxNetStyle=4.x;ParadoxUserName=admin;SafeTransactions=0;Threads=3;UID=admin;"
                "UserCommitSync=Yes;\""),
        database, QStringLiteral("Database=") + folder};
  }
  if (ext == QLatin1String(".MDB")) return {QStringLiteral("DriverID=MSAcc"), database};
  if (ext == QLatin1String(".SQL"))
    return {QStringLiteral("DriverID=MySQL"), QStringLiteral("Server=localhost"), database};
  if (ext == QLatin1String(".SDB")) return {QStringLiteral("DriverID=SQLite"), database};
  // The InterBase password is the user's database password setting, never one built in.
  if (ext == QLatin1String(".GDB"))
    return {QStringLiteral("DriverID=IBLite"), QStringLiteral("User_Name=sysdba"),
            QStringLiteral("Password=") + password, database};
  // The Firebird client is the system's: no library is loaded from the program's folder.
  if (ext == QLatin1String(".FDB"))
    return {QStringLiteral("DriverID=FB"), QStringLiteral("BaseDriverID=IB"), database};
  return {database};
}

// Builds the toolbar, then the splitter with the three grids stacked on the left and the text
// panel on the right, and connects the signals last, so filling the widgets here calls no handler.
TGSheet1::TGSheet1(TTesselyn1* main)
    : TCompanionWindow(main, QStringLiteral("Share Table with Google Sheets"), 1165, 634) {
  auto* v = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  // The button is taken by reference to its member pointer, so the call both creates the member
  // and places it. The order of the calls is the order on the toolbar.
  auto button = [&](QPushButton*& b, const char* name, const QString& text, const QString& hint) {
    b = new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    bar->addWidget(b);
  };
  auto spin = [&](QSpinBox*& s, const char* name, const QString& hint) {
    s = new QSpinBox;
    s->setObjectName(QLatin1String(name));
    // A QSpinBox stops at 99 by default, which would clip the row numbers that RowClicked puts in.
    // Zero is allowed because the grids' first row can be row 0.
    s->setRange(0, 10000000);
    s->setToolTip(hint);
    bar->addWidget(s);
  };
  button(OpenBtn, "OpenBtn", QStringLiteral("Open"), QStringLiteral("Open Table to select records to send"));
  CMBDATATBL = new QComboBox;
  CMBDATATBL->setToolTip(QStringLiteral("Select table to View or Send"));
  bar->addWidget(CMBDATATBL);
  button(TSaveBtn, "TSaveBtn", QStringLiteral("Save"),
         QStringLiteral("Save Table Downloaded from GSheets as CDS File"));
  button(TClearBtn, "TClearBtn", QStringLiteral("Clear"),
         QStringLiteral("Clear Grid on Left without Saving"));
  spin(SpinBox1, "SpinBox1", QStringLiteral("Start Selection Row Number"));
  spin(SpinBox2, "SpinBox2", QStringLiteral("End Selection Row Number"));
  spin(SpinBox3, "SpinBox3", QStringLiteral("Start Row Number on GSheet Grid to Add Records."));
  SpinBox3->setValue(1);
  button(TUplodBtn, "TUplodBtn", QStringLiteral("Upload"),
         QStringLiteral("Import Grid on Left to GSheets using WorkSheet Title on left."));
  button(ConnectBtn, "ConnectBtn", QStringLiteral("Connect"), QString());
  CMBSHEETS = new QComboBox;
  // Editable, because the text typed here names the spreadsheet to open or create even when it is
  // not in the list.
  CMBSHEETS->setEditable(true);
  CMBSHEETS->setMinimumWidth(180);
  CMBSHEETS->setToolTip(QStringLiteral("WorkSheets or workbook"));
  bar->addWidget(CMBSHEETS);
  button(TOpnBtn, "TOpnBtn", QStringLiteral("Open"), QStringLiteral("Open WorkBook on right"));
  button(TCrtWkBook, "TCrtWkBook", QStringLiteral("New"),
         QStringLiteral("Create New Spread Sheet in Google Sheets with Name on Left"));
  button(TAddWkBook, "TAddWkBook", QStringLiteral("Add"), QStringLiteral("Add Row to Spread Sheet"));
  AniIndicator1 = new QProgressBar;
  // A range of 0 to 0 makes the bar run without showing progress, as the length of a cloud call is
  // not known. SetBusy shows and hides it.
  AniIndicator1->setRange(0, 0);
  AniIndicator1->setMaximumWidth(60);
  AniIndicator1->hide();
  bar->addWidget(AniIndicator1);
  button(TDwnBtn, "TDwnBtn", QStringLiteral("Download"),
         QStringLiteral("Download Spread Sheet and Add to Grid on Left"));
  bar->addStretch(1);
  button(HelpBtn, "HelpBtn", QStringLiteral("Help"), QString());
  v->addLayout(bar);

  auto* split = new QSplitter;
  auto* left = new QWidget;
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  Grid2 = new QTableWidget(0, 0);
  Grid2->setObjectName(QStringLiteral("Grid2"));
  leftLayout->addWidget(Grid2);
  // The connection is made before the table, which is given a pointer to it, and the table before
  // the model that Grid1 shows.
  FDConnection1 = std::make_unique<data::TConnection>();
  FDTable1 = std::make_unique<data::TTable>(FDConnection1.get());
  BindSourceDB1 = new TDataSetModel(this);
  BindSourceDB1->SetDataSet(FDTable1.get());
  Grid1 = new QTableView;
  Grid1->setObjectName(QStringLiteral("Grid1"));
  Grid1->setModel(BindSourceDB1);
  new TGridLink(Grid1, BindSourceDB1, [this](int, int row) { Grid1SelectCell(row); });
  leftLayout->addWidget(Grid1);
  GridExl1 = new sheetgrid::TSheetGrid;
  GridExl1->setObjectName(QStringLiteral("GridExl1"));
  GridExl1->GridData().SetColumnCount(26);
  GridExl1->GridData().SetRowCount(50);
  // The filter sits on the viewport because a scrolling Qt widget receives its mouse events there
  // and not on the widget itself.
  GridExl1->viewport()->installEventFilter(
      new TSheetGridClicks(GridExl1, [this](int row) { GridExl1SelectCell(row); }));
  leftLayout->addWidget(GridExl1);
  // Both helpers keep working on GridExl1's own data: the import fills it, the other one serves to
  // list a workbook's sheets. As members of this class they are destroyed before the base class
  // deletes the grid, so their pointers do not outlive it.
  GridExcelImport1 = std::make_unique<grid_excel::TSheetGridExcelImport>(&GridExl1->GridData());
  SheetGridExcelIO1 = std::make_unique<grid_excel::TSheetGridExcelIO>();
  SheetGridExcelIO1->SetGrid(&GridExl1->GridData());
  // Grid2 alone is left showing at the start. From here on ShowGrid decides which of the three is
  // seen.
  Grid1->hide();
  GridExl1->hide();
  split->addWidget(left);
  WebBrowser1 = new QLabel;
  WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
  WebBrowser1->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  WebBrowser1->setWordWrap(true);
  WebBrowser1->setTextInteractionFlags(Qt::TextSelectableByMouse);
  WebBrowser1->setMinimumWidth(300);
  split->addWidget(WebBrowser1);
  // The right panel gets 573 of the window's 1165 pixels, which leaves 592 for the grids.
  split->setSizes({1165 - 573, 573});
  v->addWidget(split, 1);
  Label1 = new QLabel;
  v->addWidget(Label1);
  // Save stays off until TDwnBtnClick has put downloaded rows in Grid2; no other handler turns it
  // on.
  TSaveBtn->setEnabled(false);

  // A new button needs a line in this table, and a place in the button lists of SetBusy and
  // FormShow as well.
  const std::pair<QPushButton*, void (TGSheet1::*)()> clicks[] = {
      {OpenBtn, &TGSheet1::OpenBtnClick},       {TSaveBtn, &TGSheet1::TSaveBtnClick},
      {TClearBtn, &TGSheet1::TClearBtnClick},   {TUplodBtn, &TGSheet1::TUplodBtnClick},
      {ConnectBtn, &TGSheet1::ConnectBtnClick}, {TOpnBtn, &TGSheet1::TOpnBtnClick},
      {TCrtWkBook, &TGSheet1::TCrtWkBookClick}, {TAddWkBook, &TGSheet1::TAddWkBookClick},
      {TDwnBtn, &TGSheet1::TDwnBtnClick},       {HelpBtn, &TGSheet1::HelpBtnClick},
  };
  for (const auto& [b, handler] : clicks) {
    // The handler is copied into h because C++ before C++20 does not let a lambda capture a
    // structured binding by its name.
    connect(b, &QPushButton::clicked, this, ui::Guard([this, h = handler] { (this->*h)(); }));
  }
  connect(Grid2, &QTableWidget::cellClicked, this, [this](int row, int) { Grid2SelectCell(row); });
  // The signal also fires when code clears or fills the list. skipTableChange_ is raised around
  // those steps, so that only a choice by the user opens another table.
  connect(CMBDATATBL, &QComboBox::currentIndexChanged, this, ui::Guard([this] {
            if (!skipTableChange_) CMBDATATBLChange();
          }));
  FormCreate();
}

TGSheet1::~TGSheet1() {
  // The grid lets go of its table before the table goes; a record being typed is not posted.
  if (BindSourceDB1) BindSourceDB1->SetDataSet(nullptr);
  // Edit and insert are the states with a record still being typed, so only they need a Cancel.
  if (FDTable1 && (FDTable1->State() == cds::dsEdit || FDTable1->State() == cds::dsInsert))
    FDTable1->Cancel();
}

// HLDFIELD_INDEX at 0 stands for no file type remembered yet, since OpenBtnClick stores 1 to 7.
// ROWSELCNTR at 1 makes the first row clicked the end of the selection; see RowClicked.
void TGSheet1::FormCreate() {
  DATABASE_FILE.clear();
  HLDFIELD_INDEX = 0;
  ROWSELCNTR = 1;
  Label1->setText(QStringLiteral("Connect to open or create a sheet by name"));
}

// FormShow runs at every show, not just the first, so it has to cope with a window that already
// holds data. That is why it brings in the main window's table only when no table is shown here.
void TGSheet1::showEvent(QShowEvent* event) {
  TCompanionWindow::showEvent(event);
  ui::Guard([this] { FormShow(); })();
}

// The sheet list is written before the base class handles the close. The result of FormCloseQuery
// is not used, so returning false from it would not keep the window open.
void TGSheet1::closeEvent(QCloseEvent* event) {
  ui::Guard([this] { FormCloseQuery(); })();
  TCompanionWindow::closeEvent(event);
}

// Reloads the list of sheet names, adds the main window's cloud file, brings over its open table
// if there is room for it, and then sets the fonts and the prompt.
void TGSheet1::FormShow() {
  // The toolbar's text follows the size of the style chosen on the main window.
  const QListWidgetItem* style = Main()->ListBox7 ? Main()->ListBox7->currentItem() : nullptr;
  const int fontSize = style ? StyleFontSize(style->text()) : kNormalStyleFontSize;
  const QString list = Main()->ProgramFile(QStringLiteral("GSheetList.Ini"));
  QFile f(list);
  // The list is cleared only once the file is open, so a missing or unreadable file leaves the
  // present entries alone.
  if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    CMBSHEETS->clear();
    QTextStream in(&f);
    while (!in.atEnd()) {
      const QString line = in.readLine();
      if (!line.isEmpty()) CMBSHEETS->addItem(line);
    }
  }
  if (Main()->Cloud().FileName && !Main()->Cloud().FileName->text().isEmpty()) {
    CMBSHEETS->addItem(Main()->Cloud().FileName->text());
    // The name just added is the last entry, so with five entries index 4 becomes current.
    CMBSHEETS->setCurrentIndex(CMBSHEETS->count() - 1);
  }
  // The table open on View/Edit comes along when this window shows none of its own.
  if (!FDTable1->Active() && Grid2->columnCount() == 0 && !Main()->DATABASE_FILE.isEmpty() &&
      ((Main()->FDTable1 && Main()->FDTable1->Active()) ||
       (Main()->ClientDataSet1 && Main()->ClientDataSet1->Active()))) {
    // The failure is shown here rather than passed on, so that the steps below, the fonts and the
    // prompt, are still carried out.
    try {
      OpenLocalTable(Main()->DATABASE_FILE);
    } catch (...) {
      ui::ShowException(std::current_exception());
    }
    // OpenLocalTable hides all three grids before it opens anything, so a failure would leave the
    // left side blank; an empty Grid2 fills it. isVisibleTo is used because it tells whether a
    // grid would show with the window, even while the window itself is not yet on screen.
    if (!Grid1->isVisibleTo(this) && !GridExl1->isVisibleTo(this)) ShowGrid(Grid2);
  }
  for (QPushButton* b : {OpenBtn, TSaveBtn, TClearBtn, TUplodBtn, ConnectBtn, TOpnBtn, TCrtWkBook, TAddWkBook,
                         TDwnBtn, HelpBtn}) {
    QFont font = b->font();
    font.setPixelSize(fontSize);
    b->setFont(font);
  }
  Label1->setText(QLatin1String(kConnectPrompt));
}

void TGSheet1::FormActivate() {
  // The cloud file chosen on the main window is the sheet to work on, each time the window comes up.
  if (Main()->Cloud().FileName && !Main()->Cloud().FileName->text().isEmpty())
    CMBSHEETS->setEditText(Main()->Cloud().FileName->text());
}

// The base class handles the event first and its result is returned unchanged, so the activation
// step adds to Qt's handling without replacing it.
bool TGSheet1::event(QEvent* event) {
  const bool handled = TCompanionWindow::event(event);
  if (event->type() == QEvent::WindowActivate) ui::Guard([this] { FormActivate(); })();
  return handled;
}

// Writes the list entries one per line, the form FormShow reads back: "A" and "B" become "A\nB\n",
// and an empty list gives an empty file. Text typed in the box but never added to the list is not
// saved.
bool TGSheet1::FormCloseQuery() {
  QStringList items;
  for (int i = 0; i < CMBSHEETS->count(); ++i) items << CMBSHEETS->itemText(i);
  const QByteArray text =
      (items.join(QLatin1Char('\n')) + (items.isEmpty() ? QString() : QStringLiteral("\n"))).toUtf8();
  rtl::WriteFileAtomic(S(Main()->ProgramFile(QStringLiteral("GSheetList.Ini"))), text.constData(),
                       static_cast<size_t>(text.size()));
  return true;
}

// TSheetBusy calls this at the start and end of a cloud call. TSaveBtn is switched off but not
// back on here; TDwnBtnClick does that itself after its call has ended.
void TGSheet1::SetBusy(bool busy) {
  busy_ = busy;
  for (QPushButton* b :
       {OpenBtn, TClearBtn, TUplodBtn, ConnectBtn, TOpnBtn, TCrtWkBook, TAddWkBook, TDwnBtn, HelpBtn}) {
    b->setEnabled(!busy);
  }
  if (busy) TSaveBtn->setEnabled(false);
  AniIndicator1->setVisible(busy);
}

void TGSheet1::OpenBtnClick() {
  ui::FileDialogRequest req;
  req.title = QStringLiteral("Open");
  req.filters = QStringList{
      QStringLiteral("DataSnap Files (*.cds)"),
      QStringLiteral("Access Files (*.mdb)"),
      QStringLiteral("SQLite Files (*.sdb)"),
      QStringLiteral("Firebird Files (*.fdb)"),
      QStringLiteral("Excell Files (*.xls)"),
      QStringLiteral("Interbase (*.gdb)"),
      QStringLiteral("dBase Files (*.dbf)"),
      QStringLiteral("All Database Files (*.cds *.mdb *.sdb *.fdb *.xls *.xlsx *.gdb *.dbf *.db)")};
  // The index counts from 1 in the order of the filters above, and the table below has to follow
  // that order. Opening an .mdb file stores 2, so the next dialog starts on the Access filter. A
  // .db file has no entry and leaves the remembered index as it was.
  req.filterIndex = HLDFIELD_INDEX;
  const ui::FileDialogResult r = ui::Ui().OpenFile(this, req);
  if (!r.accepted) return;
  const QString ext = ExtensionOfFile(r.path);
  const std::pair<const char*, int> indexes[] = {{".CDS", 1}, {".MDB", 2},  {".SDB", 3}, {".FDB", 4},
                                                 {".XLS", 5}, {".XLSX", 5}, {".GDB", 6}, {".DBF", 7}};
  for (const auto& [e, index] : indexes) {
    if (ext == QLatin1String(e)) HLDFIELD_INDEX = index;
  }
  OpenLocalTable(r.path);
  // Set only after the table has opened. If OpenLocalTable throws, the path and the label keep
  // their former values. CMBDATATBLChange later relies on this path to tell a workbook from a
  // database.
  DATABASE_FILE = r.path;
  Label1->setText(r.path);
}

// Shows the given grid and hides the other two; a null pointer hides all three. TUplodBtnClick
// finds the rows to send by asking which grid is visible, so the grids should be switched through
// here. The casts give the list a single pointer type.
void TGSheet1::ShowGrid(QWidget* grid) {
  for (QWidget* g :
       {static_cast<QWidget*>(Grid1), static_cast<QWidget*>(Grid2), static_cast<QWidget*>(GridExl1)})
    g->setVisible(g == grid);
}

// Loads a file into one of the three grids, chosen by its extension, and shows that grid as the
// last step of each branch. When something throws on the way, the grids stay hidden.
void TGSheet1::OpenLocalTable(const QString& path) {
  // 1. Nothing of the table shown before stays.
  ShowGrid(nullptr);
  // A record being typed is posted while its table is still open, and the table is closed before
  // its connection. Filter and index are reset because they name fields of the old table, which
  // the next one may not have.
  PostPendingEdit(FDTable1.get());
  if (FDTable1->Active()) FDTable1->Close();
  FDTable1->SetFilter(u"");
  FDTable1->SetFiltered(false);
  FDTable1->SetIndexFieldNames(u"");
  FDConnection1->Close();
  // Clearing a filled list changes its current index, and CMBDATATBLChange would then run in the
  // middle of this switch.
  skipTableChange_ = true;
  CMBDATATBL->clear();
  skipTableChange_ = false;
  const QString ext = ExtensionOfFile(path);
  if (ext != QLatin1String(".CDS")) {
    // QTableWidget's clear() removes the items but keeps the size, so rows and columns are set to
    // 0 separately.
    Grid2->clear();
    Grid2->setRowCount(0);
    Grid2->setColumnCount(0);
    if (IsWorkbookExtension(ext)) {
      // 3. A workbook: its active sheet in GridExl1, its sheets in the table list.
      GridExcelImport1->Import(path.toStdU16String(), u"");
      const QStringList sheets = LoadSheetNameList(*SheetGridExcelIO1, path);
      skipTableChange_ = true;
      CMBDATATBL->addItems(sheets);
      skipTableChange_ = false;
      ShowGrid(GridExl1);
      return;
    }
    // 4. A database file through the connection.
    data::TConnectionParams& params = FDConnection1->Params();
    // Without this, settings of the former driver, such as a password, would stay among those of
    // the new one.
    params.Clear();
    for (const QString& line : LocalTableConnectionLines(path, ext, Main()->SysdbaPasswordSetting()))
      params.Add(line.toStdU16String());
    FDConnection1->Open();
    // For .DB and .DBF the file is itself the table, so its name is used. Other databases open on
    // the first table they list, and the file name remains only when the list is empty.
    QString tableName = QFileInfo(path).fileName();
    if (ext != QLatin1String(".DB") && ext != QLatin1String(".DBF")) {
      const std::vector<std::u16string> names = FDConnection1->GetTableNames();
      if (!names.empty()) tableName = QString::fromStdU16String(names.front());
      // Raised after GetTableNames has returned, so an exception there cannot leave the flag set
      // and the user's later choices ignored.
      skipTableChange_ = true;
      for (const auto& n : names) CMBDATATBL->addItem(QString::fromStdU16String(n));
      skipTableChange_ = false;
    }
    FDTable1->SetTableName(tableName.toStdU16String());
    FDTable1->Open();
    ShowGrid(Grid1);
    for (int c = 0; c < BindSourceDB1->columnCount(); ++c) Grid1->setColumnWidth(c, 150);
    return;
  }
  // 2. A client data-set file in Grid2.
  cds::TClientDataSet ds;
  // The data set lives only within this function. Grid2 receives copies of the texts, so edits in
  // the grid do not reach the file.
  ds.SetFileName(S(path));
  ds.Open();
  CMBDATATBL->clear();
  Grid2->clear();
  Grid2->setColumnCount(ds.FieldCount());
  QStringList captions;
  for (int i = 0; i < ds.FieldCount(); ++i) captions << QString::fromStdU16String(ds.Fields(i).FieldName());
  Grid2->setHorizontalHeaderLabels(captions);
  // The size is set before the items because QTableWidget does not keep an item placed outside its
  // rows and columns.
  Grid2->setRowCount(ds.RecordCount());
  int row = 0;
  for (ds.First(); !ds.Eof(); ds.Next(), ++row) {
    for (int c = 0; c < ds.FieldCount(); ++c)
      Grid2->setItem(row, c, new QTableWidgetItem(QString::fromStdU16String(ds.Fields(c).AsString())));
  }
  // A client data set that has a file name writes itself back to that file when it closes; with
  // the name cleared, opening a file to look at it does not rewrite it.
  ds.SetFileName({});
  ds.Close();
  ShowGrid(Grid2);
}

// Runs when the user picks another table or sheet. The current table is closed first, so with no
// name chosen or no local file known the method ends with Grid1 hidden and nothing open. A
// workbook is imported again for the chosen sheet.
void TGSheet1::CMBDATATBLChange() {
  Grid1->hide();
  PostPendingEdit(FDTable1.get());
  if (FDTable1->Active()) FDTable1->Close();
  FDTable1->SetFilter(u"");
  FDTable1->SetFiltered(false);
  FDTable1->SetIndexFieldNames(u"");
  const QString name = CMBDATATBL->currentText();
  if (name.isEmpty() || DATABASE_FILE.isEmpty()) return;
  if (IsWorkbookExtension(ExtensionOfFile(DATABASE_FILE))) {
    GridExcelImport1->Import(DATABASE_FILE.toStdU16String(), name.toStdU16String());
    ShowGrid(GridExl1);
    return;
  }
  // OpenLocalTable left the connection open, so a new table name is enough to move within the same
  // database.
  FDTable1->SetTableName(name.toStdU16String());
  FDTable1->Open();
  // Blob and picture columns take no room; the first column keeps its width.
  for (int c = 1; c < FDTable1->FieldCount(); ++c) {
    const cds::TFieldType t = FDTable1->Fields(c).DataType();
    Grid1->setColumnWidth(c, t == cds::ftBlob || t == cds::ftGraphic ? 0 : 150);
  }
  ShowGrid(Grid1);
}

// Also the first step of a download. A record being typed is posted here, whereas the destructor
// cancels it.
void TGSheet1::TClearBtnClick() {
  Grid2->clear();
  Grid2->setRowCount(0);
  Grid2->setColumnCount(0);
  PostPendingEdit(FDTable1.get());
  if (FDTable1->Active()) FDTable1->Close();
}

void TGSheet1::Grid1SelectCell(int row) { RowClicked(row); }

void TGSheet1::Grid2SelectCell(int row) { RowClicked(row); }

void TGSheet1::GridExl1SelectCell(int row) { RowClicked(row); }

// Clicks set the end and the start of the selection in turn, and keep start at or below end. From
// a start of 0, a click on row 5 sets the end to 5 and a click on row 2 then sets the start to 2;
// the next click, at row 2 or below it in the grid, sets a new end. A click that would cross the
// other bound, such as row 7 while a start is expected and the end is 5, changes nothing and the
// same bound is still awaited.
void TGSheet1::RowClicked(int row) {
  if (ROWSELCNTR == 1 && SpinBox1->value() <= row) {
    SpinBox2->setValue(row);
    ROWSELCNTR = 0;
  } else if (ROWSELCNTR == 0 && row <= SpinBox2->value()) {
    SpinBox1->setValue(row);
    ROWSELCNTR = 1;
  }
}

// The spreadsheet handlers get their client here. It throws until a sign-in has left tokens, so
// after the call they can use CloudGSheets1 without testing it for null, as TOpnBtnClick does.
cloud::TSheetsClient TGSheet1::Sheets() {
  if (!CloudGSheets1 || !CloudGSheets1->HasTokens())
    throw cloud::ECloudError("Press Connect to sign in to the spreadsheet service first.");
  return cloud::TSheetsClient(*CloudGSheets1, CloudGSheets1->Settings().SheetsUrl);
}

void TGSheet1::ConnectBtnClick() {
  if (busy_) return;
  // The button's text doubles as the connection state. Any text other than "Connect" means this
  // press disconnects: the tokens are dropped, and Sheets() throws until the next sign-in.
  if (ConnectBtn->text() != QLatin1String("Connect")) {
    ConnectBtn->setText(QStringLiteral("Connect"));
    if (CloudGSheets1) CloudGSheets1->ClearTokens();
    return;
  }
  Label1->setText(QStringLiteral("Working..."));
  const cloud::TCloudSettings settings = Main()->Cloud().CloudSettings();
  ConnectBtn->setText(QStringLiteral("Disconnect"));
  if (settings.ClientId.empty()) {
    ui::ShowMessage(this, Main()->Cloud().MissingApplicationIdText(QStringLiteral("client")));
    return;
  }
  std::vector<std::string> scopes;
  // Each ending is appended to ScopeBase as it stands and begins with its own slash.
  for (const char* s :
       {"/auth/drive", "/auth/drive.file", "/auth/userinfo.profile", "/auth/userinfo.email", "/feeds"})
    scopes.push_back(settings.ScopeBase + s);
  // A fresh client is made for each connection, so changed settings of the main window take effect
  // at the next Connect.
  CloudGSheets1 = std::make_unique<cloud::TOAuthClient>(
      settings, scopes, S(Main()->Cloud().CloudTokenFile("google_tokens.json")));
  const TSheetBusy busy(*this);
  if (Main()->Cloud().SignIn(*CloudGSheets1, 8888)) CloudGSheets1ReceivedAccessToken();
}

// Reached only when SignIn succeeds; removes the "Working..." that ConnectBtnClick put up.
void TGSheet1::CloudGSheets1ReceivedAccessToken() { Label1->clear(); }

// Despite the name, no page is loaded: WebBrowser1 is a label that receives the sheet's title, the
// workbook's name and its address as text. It also empties Label1, so a message meant to stay has
// to be set after this call.
void TGSheet1::ShowSheetInBrowser() {
  const std::string base = CloudGSheets1 ? CloudGSheets1->Settings().SheetsUrl : std::string();
  // All four values go into one arg() call, which replaces the markers in a single pass. With
  // chained calls, a title containing "%2" would itself be filled in by the next value.
  WebBrowser1->setText(QStringLiteral("Sheet \"%1\" of \"%2\"\n%3/spreadsheets/d/%4/")
                           .arg(Q(Sheet.Title), CMBSHEETS->currentText(), Q(base), Q(Sheet.SpreadsheetId)));
  WebBrowser1->setEnabled(false);
  Label1->clear();
}

// The match is exact, including case, and -1 means not found. Callers use it to avoid listing a
// name twice.
int TGSheet1::IndexOfSheetName(const QString& name) const {
  for (int i = 0; i < CMBSHEETS->count(); ++i) {
    if (CMBSHEETS->itemText(i) == name) return i;
  }
  return -1;
}

// A name made only of spaces is refused before any call to the service; otherwise the name is used
// just as typed, outer spaces included.
void TGSheet1::TCrtWkBookClick() {
  const QString title = CMBSHEETS->currentText();
  if (title.trimmed().isEmpty()) throw cloud::ECloudError("Type the name of the new spreadsheet first.");
  cloud::TSheetsClient sheets = Sheets();
  const TSheetBusy busy(*this);
  Sheet = sheets.Create(S(title));
  sheets.SetSize(Sheet, 10, 10);
  // Read again after the resize, so that Sheet describes the grid as the service now has it.
  // TAddWkBookClick builds its row number from Sheet.RowCount.
  Sheet = sheets.FirstSheet(Sheet.SpreadsheetId);
  if (IndexOfSheetName(title) < 0) CMBSHEETS->addItem(title);
  ShowSheetInBrowser();
}

void TGSheet1::TOpnBtnClick() {
  Label1->setText(QStringLiteral("Working..."));
  cloud::TSheetsClient sheets = Sheets();
  const TSheetBusy busy(*this);
  const cloud::TCloudSettings& s = CloudGSheets1->Settings();
  // The Sheets service opens a spreadsheet by its id, so the typed name is first looked up in
  // Drive, among files of the spreadsheet type only.
  const std::string id = cloud::TDriveClient(*CloudGSheets1, s.DriveUrl, s.DriveUploadUrl)
                             .FindFile(S(CMBSHEETS->currentText()), cloud::kSpreadsheetType);
  // When nothing is found, Sheet is left alone and still refers to the spreadsheet opened before.
  if (id.empty()) {
    Label1->setText(QStringLiteral("Nothing found..."));
    return;
  }
  Sheet = sheets.FirstSheet(id);
  ShowSheetInBrowser();
  if (IndexOfSheetName(CMBSHEETS->currentText()) == -1) CMBSHEETS->addItem(CMBSHEETS->currentText());
}

void TGSheet1::TAddWkBookClick() {
  Label1->setText(QStringLiteral("Working..."));
  cloud::TSheetsClient sheets = Sheets();
  if (Sheet.SpreadsheetId.empty()) throw cloud::ECloudError("Open or create a spreadsheet first.");
  const TSheetBusy busy(*this);
  // The new row is labelled with the number after the present row count: with RowCount at 10 the
  // cells read "R11 C1" and "R11 C2". Sheet is read again afterwards, so the next click starts
  // from the current count.
  const std::string n = std::to_string(Sheet.RowCount + 1);
  sheets.AppendRow(Sheet, {"R" + n + " C1", "R" + n + " C2"});
  Sheet = sheets.FirstSheet(Sheet.SpreadsheetId);
  ShowSheetInBrowser();
}

void TGSheet1::TUplodBtnClick() {
  cloud::TSheetsClient sheets = Sheets();
  if (Sheet.SpreadsheetId.empty()) throw cloud::ECloudError("Open or create a spreadsheet first.");
  Label1->setText(QStringLiteral("Updating GSheets on GDrive - This may take several minutes."));
  // Painted at once, because the upload that follows keeps this thread from returning to the event
  // loop, where the new text would normally be drawn.
  Label1->repaint();
  const TSheetBusy busy(*this);
  // The rows of the grid shown: a record per row of Grid1, the sheet's rows and columns from 1 in GridExl1.
  sharing::TGridTexts grid{Grid2->columnCount(), Grid2->rowCount(), [this](int c, int r) {
                             // A cell that was never filled has no item, which counts as empty
                             // text. Downloads leave their empty cells like this.
                             const QTableWidgetItem* item = Grid2->item(r, c);
                             return item ? S(item->text()) : std::string();
                           }};
  // Grid2 is the default source and is replaced when one of the other grids is showing. The
  // lambdas read the cells when called and refer to this window's grids, so they must not be kept
  // beyond this method.
  if (Grid1->isVisibleTo(this) && FDTable1->Active()) {
    grid = {BindSourceDB1->columnCount(), BindSourceDB1->rowCount(), [this](int c, int r) {
              return S(BindSourceDB1->data(BindSourceDB1->index(r, c), Qt::DisplayRole).toString());
            }};
  } else if (GridExl1->isVisibleTo(this)) {
    const sheetgrid::TSheetGridData& d = GridExl1->GridData();
    // Column 0 of the sheet grid is skipped: with TotalColCount at 27, the columns 0 to 25 asked
    // for are read from cells 1 to 26.
    grid = {d.TotalColCount() - 1, d.RowCount(),
            [&d](int c, int r) { return rtl::Utf16ToUtf8(d.CellText(c + 1, r)); }};
  }
  const sharing::TUploadResult result = sharing::UploadGridRows(sheets, Sheet, grid, SpinBox1->value(),
                                                                SpinBox2->value(), SpinBox3->value(), "?");
  // Cells that could not be written are counted in the result, so a partly failed upload still
  // finishes and reports the number.
  Label1->setText(result.CellsFailed == 0
                      ? QStringLiteral("Updating GSheets on GDrive Finished.")
                      : QStringLiteral("Updating GSheets on GDrive Finished: %1 cells could not be written.")
                            .arg(result.CellsFailed));
}

void TGSheet1::TDwnBtnClick() {
  Label1->setText(QStringLiteral("Working..."));
  TClearBtnClick();
  cloud::TSheetsClient sheets = Sheets();
  if (Sheet.SpreadsheetId.empty()) return;
  std::vector<std::vector<std::string>> rows;
  {
    // The block ends the busy state as soon as the values have arrived; filling the grid needs no
    // cloud call.
    const TSheetBusy busy(*this);
    rows = sheets.Values(Sheet);
  }
  // The whole used range, whatever its size.
  size_t width = 0;
  // Rows can differ in length, as the service leaves out empty cells at the end of a row. The
  // longest sets the width: rows of 3, 1 and 2 cells give 3 columns.
  for (const auto& r : rows) width = std::max(width, r.size());
  // Painting is held back while the cells are filled, so a large sheet is drawn once at the end.
  Grid2->setUpdatesEnabled(false);
  Grid2->setColumnCount(static_cast<int>(width));
  Grid2->setRowCount(static_cast<int>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      if (!rows[r][c].empty())
        Grid2->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(Q(rows[r][c])));
    }
  }
  Grid2->setUpdatesEnabled(true);
  ShowGrid(Grid2);
  // The rows no longer come from a local file. With the path empty, a choice in CMBDATATBL returns
  // early instead of opening a table of the former file.
  DATABASE_FILE.clear();
  ShowSheetInBrowser();
  TSaveBtn->setEnabled(true);
}

void TGSheet1::TSaveBtnClick() {
  ui::FileDialogRequest req;
  req.title = QStringLiteral("Save");
  req.filters = QStringList{QStringLiteral("DataSnap Files (*.cds)")};
  const ui::FileDialogResult r = ui::Ui().SaveFile(this, req);
  TSaveBtn->setEnabled(false);
  if (!r.accepted) return;
  QString path = r.path;
  // A name typed without an ending gets one: "stock" becomes "stock.cds". OpenLocalTable needs it,
  // since it picks its branch by the extension.
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".cds");
  SaveGridAsCds(path);
}

// Turns the grid into a client data-set file: the first row supplies the field names and each row
// after it becomes a record, so four grid rows give three records. The texts are copied out first
// because OpenLocalTable, called at the end, empties Grid2.
void TGSheet1::SaveGridAsCds(const QString& path) {
  std::vector<std::vector<std::string>> rows(static_cast<size_t>(Grid2->rowCount()));
  for (int r = 0; r < Grid2->rowCount(); ++r) {
    for (int c = 0; c < Grid2->columnCount(); ++c) {
      const QTableWidgetItem* item = Grid2->item(r, c);
      rows[static_cast<size_t>(r)].push_back(item ? S(item->text()) : std::string());
    }
  }
  const sharing::TGridFields fields = sharing::GridFieldNames(rows);
  // Checked before the data set is created, so an empty grid writes no file.
  if (fields.Names.empty()) throw cloud::ECloudError("The grid holds nothing to save.");
  cds::TClientDataSet ds;
  for (size_t i = 0; i < fields.Names.size(); ++i)
    ds.FieldDefs().Add(rtl::Utf8ToUtf16(fields.Names[i]), cds::ftWideString, fields.Sizes[i]);
  // The fields must all be defined by now, as the data set takes its structure from FieldDefs
  // here. Every field is a wide string, since the grid holds only text.
  ds.CreateDataSet();
  for (size_t r = 1; r < rows.size(); ++r) {
    ds.Append();
    for (size_t i = 0; i < fields.Names.size(); ++i) {
      // A row with fewer cells than there are names is filled up with empty texts.
      const std::string text = i < rows[r].size() ? rows[r][i] : std::string();
      // A text longer than its field (the size came from the first data row) keeps every character.
      ds.Fields(static_cast<int>(i)).SetAsString(rtl::Utf8ToUtf16(text));
    }
    ds.Post();
  }
  ds.SaveToFile(S(path));
  ds.Close();
  // The saved file is read back into Grid2, so the field names move from the first row to the
  // column headers. DATABASE_FILE follows only once that has worked.
  OpenLocalTable(path);
  DATABASE_FILE = path;
}

void TGSheet1::HelpBtnClick() {
  // Set before the help window is shown, so code that runs on showing it already finds the flag
  // true. It is set even when there is no help window.
  Main()->FRMGSHEETS_FLG = true;
  if (HelpWin1) {
    HelpWin1->show();
    HelpWin1->raise();
  }
}

}  // namespace app
