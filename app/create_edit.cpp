// Create/Edit: the tab's layout below its toolbar, opening a file for design by its extension,
// switching tables and sheets, New, choosing the design file (with its backup copy), and the field
// list editor with the look-ups over the field-type table.
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/app_windows.h"
#include "app/data_grid.h"
#include "app/db_defaults.h"
#include "app/db_login.h"
#include "app/db_memo.h"
#include "app/design_file.h"
#include "app/excel_grid_panel.h"
#include "app/excel_out.h"
#include "app/qt_text.h"
#include "app/tesselyn_m.h"
#include "platform/rtl/abort.h"
#include "platform/rtl/files.h"
#include "platform/sheetgrid/sheet_grid_view.h"
#include "platform/ui/exception_box.h"
#include "platform/ui/ui_service.h"

namespace app {

namespace {

// Calls back on the events the Create/Edit tab watches: entering and typing in the table list, the
// sheet grid's clicks, keys and double-clicks.
class DesignEventFilter : public QObject {
 public:
  DesignEventFilter(TTesselyn1* main) : QObject(main), main_(main) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only these events concern the tab; the main window is not touched for others (some arrive while
    // the windows are being taken down).
    switch (event->type()) {
      case QEvent::FocusIn:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        break;
      default:
        return QObject::eventFilter(watched, event);
    }
    try {
      if (watched == main_->CMBDATATBL2 || watched == main_->CMBDATATBL2->lineEdit()) {
        if (event->type() == QEvent::FocusIn) main_->CMBDATATBL2Enter();
        if (event->type() == QEvent::KeyPress) main_->CMBDATATBL2KeyDown();
      } else if (main_->GridExl2 && watched == main_->GridExl2->viewport()) {
        if (event->type() == QEvent::MouseButtonDblClick) {
          main_->GridExl2DblClick();
          return true;
        }
        if (event->type() == QEvent::MouseButtonRelease)
          main_->GridExl2SelectCell(main_->GridExl2->Col(), main_->GridExl2->Row());
      } else if (main_->GridExl2 && watched == main_->GridExl2 && event->type() == QEvent::KeyRelease) {
        main_->GridExl2SelectCell(main_->GridExl2->Col(), main_->GridExl2->Row());
      } else if (watched == main_->Edit3 && event->type() == QEvent::MouseButtonDblClick) {
        main_->Edit3DblClick();
        return true;
      } else if (watched == main_->Edit5 && event->type() == QEvent::MouseButtonPress) {
        main_->Edit5Change();
      }
    } catch (...) {
      ui::ShowException(std::current_exception());
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TTesselyn1* main_;
};

QPushButton* EditorButton(QWidget* parent, QLayout* layout, const char* name, const char* text) {
  auto* b = new QPushButton(QLatin1String(text), parent);
  b->setObjectName(QLatin1String(name));
  layout->addWidget(b);
  return b;
}

}  // namespace

QWidget* TTesselyn1::BuildDesignArea() {
  auto* area = new QWidget;
  auto* h = new QHBoxLayout(area);
  h->setContentsMargins(0, 0, 0, 0);
  GridExl2 = new sheetgrid::TSheetGrid;
  GridExl2->setObjectName(QStringLiteral("GridExl2"));
  GridExl2->ShowHeadings = true;  // column letters and row numbers, as on View/Edit
  sheetgrid::TSheetGridData& g = GridExl2->GridData();
  g.SetColumnCount(8);
  g.SetRowCount(20);
  g.SetDefaultRowHeight(25);
  g.SetDefaultColumnWidth(100);
  for (QWidget* w :
       {static_cast<QWidget*>(Grid3), static_cast<QWidget*>(Grid4), static_cast<QWidget*>(GridExl2)}) {
    h->addWidget(w, 1);
  }
  Grid4->hide();
  GridExl2->hide();

  Panel1 = new QWidget;
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedWidth(340);
  auto* pv = new QVBoxLayout(Panel1);
  pv->setContentsMargins(0, 0, 0, 0);
  Edit6 = new QLineEdit(Panel1);
  Edit6->setObjectName(QStringLiteral("Edit6"));
  Edit6->setPlaceholderText(QStringLiteral("Table Name"));
  pv->addWidget(Edit6);

  Memo1 = new QPlainTextEdit(Panel1);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->hide();

  Splitter1 = new QSplitter(Qt::Vertical, Panel1);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  StringGrid2 = new QTableWidget(1, 3);
  StringGrid2->setObjectName(QStringLiteral("StringGrid2"));
  StringGrid2->setHorizontalHeaderLabels(
      {QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Size")});
  StringGrid2->setColumnWidth(0, 120);
  StringGrid2->setColumnWidth(1, 90);
  StringGrid2->horizontalHeader()->setStretchLastSection(true);
  StringGrid2->verticalHeader()->setDefaultSectionSize(21);
  StringGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QFont f = StringGrid2->font();
  f.setPixelSize(18);
  StringGrid2->setFont(f);
  Splitter1->addWidget(StringGrid2);

  auto* lower = new QWidget;
  auto* lv = new QVBoxLayout(lower);
  lv->setContentsMargins(0, 0, 0, 0);
  Panel4 = new QWidget(lower);
  Panel4->setObjectName(QStringLiteral("Panel4"));
  auto* ev = new QVBoxLayout(Panel4);
  auto labelled = [&](const char* text, QWidget* w) {
    ev->addWidget(new QLabel(QLatin1String(text), Panel4));
    ev->addWidget(w);
  };
  Edit4 = new QLineEdit(Panel4);
  Edit4->setObjectName(QStringLiteral("Edit4"));
  CMBFIELDTYP2 = new QComboBox(Panel4);
  CMBFIELDTYP2->setObjectName(QStringLiteral("CMBFIELDTYP2"));
  FillFieldTypeTable();
  for (const QString& name : DATATYPSTR_ARR) CMBFIELDTYP2->addItem(name);
  Edit5 = new QLineEdit(Panel4);
  Edit5->setObjectName(QStringLiteral("Edit5"));
  labelled("Field Name", Edit4);
  labelled("Field Type", CMBFIELDTYP2);
  labelled("Field Size", Edit5);
  auto* buttons1 = new QHBoxLayout;
  auto* buttons2 = new QHBoxLayout;
  DBUpBtn = EditorButton(Panel4, buttons1, "DBUpBtn", "Up");
  DBDwnBtn = EditorButton(Panel4, buttons1, "DBDwnBtn", "Down");
  DBSaveBtn = EditorButton(Panel4, buttons1, "DBSaveBtn", "Save");
  DBDeltBtn = EditorButton(Panel4, buttons2, "DBDeltBtn", "Delete");
  DBAddBtn = EditorButton(Panel4, buttons2, "DBAddBtn", "Add");
  DBClearBtn = EditorButton(Panel4, buttons2, "DBClearBtn", "Clear");
  ev->addLayout(buttons1);
  ev->addLayout(buttons2);
  ev->addStretch(1);
  lv->addWidget(Panel4, 1);
  Panel2 = new TExcelGridPanel(QStringLiteral("2"), lower);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->hide();
  lv->addWidget(Panel2, 1);
  Splitter1->addWidget(lower);
  Splitter1->setSizes({260, 400});
  pv->addWidget(Splitter1, 1);
  h->addWidget(Panel1);
  return area;
}

void TTesselyn1::ConnectDesignTab() {
  TDsgnOpenBtn->setToolTip(QStringLiteral("Open Database File for Editing"));
  TDsgnFormBtn->setToolTip(QStringLiteral("Create Form of Table to Enter Data"));
  TDsgnNewBtn->setToolTip(QStringLiteral("Create New Table"));
  TDsgnSaveBtn->setToolTip(QStringLiteral("Save current Table"));
  CMBDATATBL2->setEditable(true);
  CMBDATATBL2->setInsertPolicy(QComboBox::NoInsert);
  CMBFIELDTYP2->setCurrentIndex(10);

  connect(TDsgnOpenBtn, &QPushButton::clicked, this, ui::Guard([this] { TDsgnOpenBtnClick(); }));
  connect(TDsgnNewBtn, &QPushButton::clicked, this, ui::Guard([this] { TDsgnNewBtnClick(); }));
  connect(TDsgnSaveBtn, &QPushButton::clicked, this, ui::Guard([this] { TDsgnSaveBtnClick(); }));
  connect(TDsgnFormBtn, &QPushButton::clicked, this, ui::Guard([this] { TDsgnFormBtnClick(); }));
  connect(CMBDATATBL2, &QComboBox::currentIndexChanged, this, ui::Guard([this] { CMBDATATBL2Change(); }));
  connect(StringGrid2, &QTableWidget::itemSelectionChanged, this,
          ui::Guard([this] { StringGrid2SelChanged(); }));
  connect(Edit4, &QLineEdit::textChanged, this, ui::Guard([this] { Edit4Change(); }));
  connect(Edit5, &QLineEdit::textChanged, this, ui::Guard([this] { Edit5Change(); }));
  connect(CMBFIELDTYP2, &QComboBox::activated, this, ui::Guard([this] { CMBFIELDTYP2Change(); }));
  connect(CMBFIELDTYP2, &QComboBox::currentIndexChanged, this, ui::Guard([this] { CMBFIELDTYP2Change(); }));
  connect(DBAddBtn, &QPushButton::clicked, this, ui::Guard([this] { DBAddBtnClick(); }));
  connect(DBSaveBtn, &QPushButton::clicked, this, ui::Guard([this] { DBSaveBtnClick(); }));
  connect(DBDeltBtn, &QPushButton::clicked, this, ui::Guard([this] { DBDeltBtnClick(); }));
  connect(DBClearBtn, &QPushButton::clicked, this, ui::Guard([this] { DBClearBtnClick(); }));
  connect(DBUpBtn, &QPushButton::clicked, this, ui::Guard([this] { DBUpBtnClick(); }));
  connect(DBDwnBtn, &QPushButton::clicked, this, ui::Guard([this] { DBDwnBtnClick(); }));
  connect(Panel2->ApplyBtn, &QPushButton::clicked, this, ui::Guard([this] { ExlGrdOKBtnClick(); }));
  BindDesignWorkbook();
  auto* filter = new DesignEventFilter(this);
  CMBDATATBL2->installEventFilter(filter);
  if (CMBDATATBL2->lineEdit()) CMBDATATBL2->lineEdit()->installEventFilter(filter);
  GridExl2->viewport()->installEventFilter(filter);
  GridExl2->installEventFilter(filter);
  Edit3->installEventFilter(filter);
  Edit5->installEventFilter(filter);
}

// ---- Opening a file for design ----

void TTesselyn1::TDsgnOpenBtnClick() {
  ui::FileDialogRequest request;
  request.title = QStringLiteral("Select File To Open for Edit or View Table Structure");
  request.filters = DesignFileFilters(true);
  request.filterIndex = HLDFILE_INDEX2;
  const ui::FileDialogResult chosen = ui::Ui().OpenFile(this, request);
  if (!chosen.accepted || chosen.path.isEmpty()) return;
  const QString file = chosen.path;
  // A workbook is read first: Cancel in its password question keeps the file shown. A workbook that
  // cannot be read is left to the open below, which says why.
  std::unique_ptr<workbook::TXlsFile> book;
  if (IsWorkbookExtension(ExtensionOfFile(file))) {
    try {
      book = OpenWorkbookFile(file);
    } catch (const rtl::EAbort&) {
      throw;
    } catch (const std::exception&) {
    }
  }
  // A changed sheet of the file shown is saved or dropped as the user says; Cancel keeps it.
  if (!KeepOrDropDesignChanges(QStringLiteral("opening %1").arg(file))) return;
  HLDFILE_INDEX2 = DesignFilterIndex(file, true, HLDFILE_INDEX2);
  DATABASE_FILE2 = file;
  Edit3->setText(file);
  OpenDesignFile(file, book.get());
  if (DbMemo1) DbMemo1->ClearContent();
  ADDSHEET_FLG = false;
  ApplyStyleColors();
  Label1->setText(DATABASE_FILE2);
}

bool TTesselyn1::Edit3DblClick() {
  BKUPDNEWDSGN_FILE.clear();
  ui::FileDialogRequest request;
  if (!Edit3->text().trimmed().isEmpty()) request.fileName = Edit3->text();
  request.title = QStringLiteral("Save Database Table - Please include Extension eg. : .cds");
  request.filters = DesignFileFilters(false);
  request.filterIndex = HLDFILE_INDEX2;
  // An existing file is backed up, never replaced unasked: the dialog does not ask again.
  request.confirmOverwrite = false;
  const ui::FileDialogResult chosen = ui::Ui().SaveFile(this, request);
  if (!chosen.accepted || chosen.path.isEmpty()) return false;
  // An existing file is opened in place of the one shown: a changed sheet is asked about first.
  if (QFileInfo(chosen.path).isFile() &&
      !KeepOrDropDesignChanges(QStringLiteral("opening %1").arg(chosen.path)))
    return false;
  Edit3->setText(chosen.path);
  HLDFILE_INDEX2 = DesignFilterIndex(chosen.path, false, HLDFILE_INDEX2);
  DATABASE_FILE2 = chosen.path;
  if (QFileInfo(DATABASE_FILE2).isFile()) {
    const QString backup = DesignBackupName(DATABASE_FILE2, ExtensionOfFile(DATABASE_FILE2));
    if (MakeDesignBackup(DATABASE_FILE2, backup)) BKUPDNEWDSGN_FILE = backup;
    Edit3->setText(DATABASE_FILE2);
    OpenDesignFile(DATABASE_FILE2);
    if (DbMemo1) DbMemo1->ClearContent();
    ADDSHEET_FLG = false;
    ApplyStyleColors();
    Label1->setText(DATABASE_FILE2);
  } else {
    StringGrid2->setRowCount(1);
  }
  return true;
}

bool TTesselyn1::MakeDesignBackup(const QString& source, const QString& backup) {
  // Whatever holds the file open lets go of it first, so the copy has everything written.
  PostPendingEdit(ClientDataSet2.get());
  PostPendingEdit(FDTable2.get());
  if (ClientDataSet2 && ClientDataSet2->Active()) ClientDataSet2->Close();
  if (FDTable2 && FDTable2->Active()) FDTable2->Close();
  if (FDConnection2) FDConnection2->Close();
  try {
    CopyFileInProcess(source, backup);
  } catch (const std::exception& e) {
    ui::ShowMessage(this, QStringLiteral(" Backup File - ") + backup + QStringLiteral(" Backup failed: ") +
                              QString::fromUtf8(e.what()));
    return false;
  }
  ui::ShowMessage(this, QStringLiteral(" Backup File - ") + backup + QStringLiteral(" Backup Successful !"));
  return true;
}

void TTesselyn1::CloseDesignFile() {
  if (!FDConnection2) BindGrids();
  for (TGridLink* link : {Grid3Link, Grid4Link}) {
    if (link) link->CommitEditor();
  }
  if (DbMemo1 && (DbMemo1->BoundTo(FDTable2.get()) || DbMemo1->BoundTo(ClientDataSet2.get()))) {
    DbMemo1->PostMemo();
    DbMemo1->Unbind();
  }
  // 1. Reset.
  PostPendingEdit(FDTable2.get());
  PostPendingEdit(ClientDataSet2.get());
  if (FDTable2->Active()) FDTable2->Close();
  if (ClientDataSet2->Active()) ClientDataSet2->Close();
  for (QWidget* w : {static_cast<QWidget*>(Panel2), Panel4, static_cast<QWidget*>(Grid3),
                     static_cast<QWidget*>(GridExl2), static_cast<QWidget*>(StringGrid2),
                     static_cast<QWidget*>(BindNavigator2), static_cast<QWidget*>(BindNavigator3)}) {
    w->hide();
  }
  SKIP_FLG = true;
  CMBDATATBL2->clear();
  CMBDATATBL2->setCurrentIndex(-1);
  CMBDATATBL2->setEditText(QString());
  SKIP_FLG = false;
  // Until a sheet of the next file is in, the sheet grid holds nothing of a file.
  designShown_ = false;
  copyTarget_ = {};
}

void TTesselyn1::OpenDesignFile(const QString& fileName, workbook::TXlsFile* book) {
  if (DbMemo1) {
    DbMemo1->PostMemo();
    DbMemo1->Unbind();
  }
  CloseDesignFile();
  const QString ext = ExtensionOfFile(fileName);

  // 2. Text files.
  if (ext == QLatin1String(".TXT") || ext == QLatin1String(".CSV")) {
    LoadTextIntoDesignGrid(fileName);
    StringGrid2->show();
    Grid4->hide();
    Panel4->show();
    LOADFRTXT_FLG = true;
    return;
  }

  // 3. Client data-set files.
  if (ext == QLatin1String(".CDS")) {
    ClientDataSet2->SetFileName(fileName.toStdString());
    try {
      ClientDataSet2->Open();
    } catch (const std::exception& e) {
      ui::ShowMessage(
          this,
          QStringLiteral("The file %1 cannot be opened: %2").arg(fileName, QString::fromUtf8(e.what())));
      return;
    }
    Grid3->hide();
    Grid4->show();
    Panel4->show();
    FillStructureGrid(ClientDataSet2->FieldDefs(), false);
    BindNavigator2->show();
    StringGrid2->show();
    Edit6->setText(BaseNameOf(fileName));
    return;
  }

  // 4. Workbooks: the sheet grid with its feature panel.
  if (IsWorkbookExtension(ext)) {
    Panel4->hide();
    Panel2->show();
    Grid3->hide();
    Grid4->hide();
    GridExl2->show();
    try {
      LoadDesignWorkbook(fileName, book);
    } catch (const rtl::EAbort&) {
      return;  // Cancel in the password question: nothing to say
    } catch (const std::exception& e) {
      ui::ShowMessage(
          this,
          QStringLiteral("The file %1 cannot be opened: %2").arg(fileName, QString::fromUtf8(e.what())));
      return;
    }
    ReadExcelGridFeatures2();
    return;
  }

  // 5-7. Databases.
  Grid4->hide();
  if (!ConnectDesignFile(fileName, ext)) return;
  QString tableName;
  const std::vector<std::u16string> names = FDConnection2->GetTableNames();
  if (names.empty()) {
    tableName = QFileInfo(fileName).fileName().trimmed();
  } else {
    tableName = Q(names.front());
    for (const auto& n : names) {
      SKIP_FLG = true;
      CMBDATATBL2->addItem(Q(n));
      SKIP_FLG = false;
    }
    SKIP_FLG = true;
    CMBDATATBL2->setCurrentIndex(0);
    SKIP_FLG = false;
  }

  // 8. The structure of the first table.
  StringGrid2->setRowCount(1);
  data::TTable* table = DesignTable();
  table->SetTableName(U16(tableName));
  try {
    table->Open();
  } catch (const std::exception&) {
    // A table that cannot be opened leaves the design area empty (a database without tables too).
    SKIP_FLG = false;
    Edit6->setText(tableName);
    return;
  }
  FillStructureGrid(table->FieldDefs(), false);
  Edit6->setText(tableName);

  // 9. Layout.
  Grid3->show();
  Grid4->hide();
  StringGrid2->show();
  Panel4->show();
  Panel2->hide();
  for (int c = 0; c < BindSourceDB3->columnCount(); ++c) Grid3->setColumnWidth(c, 150);
  BindNavigator3->show();
}

bool TTesselyn1::ConnectDesignFile(const QString& fileName, const QString& ext) {
  data::TTable* table = DesignTable();
  if (table->Active()) table->Close();
  table->SetTableName(u"");
  table->SetConnection(FDConnection2.get());
  FDConnection2->Close();
  data::TConnectionParams& params = FDConnection2->Params();
  params.Clear();
  QString user, password;
  if (ext == QLatin1String(".MDB")) {
    params.Add(u"DriverID=MSAcc");
  } else if (ext == QLatin1String(".SDB")) {
    params.Add(u"DriverID=SQLite");
  } else if (ext == QLatin1String(".GDB") || ext == QLatin1String(".FDB")) {
    AddFirebirdLines(*FDConnection2, ext == QLatin1String(".FDB"));
  } else if (ext == QLatin1String(".MYD") || ext == QLatin1String(".SQL")) {
    params.Add(u"BaseDriverID=MySQL");
    params.Add(u"DriverID=MySQL");
    params.Add(u"Server=127.0.0.1");
    params.Add(u"Port=3306");
    if (!DBLogin1 || !DBLogin1->Execute(true)) return false;
    params.Add(U16(QStringLiteral("User_Name=") + USER_ID));
    params.Add(U16(QStringLiteral("Password=") + PASSWORD));
  } else if (ext == QLatin1String(".DBF")) {
    params.Add(u"DriverID=ODBC");
    params.Add(u"ODBCDriver={Driver do Microsoft dBase (*.dbf)}");
    params.Add(U16(QStringLiteral("Database=") + QFileInfo(fileName).absolutePath()));
  }
  params.Add(U16(QStringLiteral("Database=") + fileName));
  if (ext == QLatin1String(".DBF"))
    params.Add(U16(QStringLiteral("Database=") + QFileInfo(fileName).absolutePath()));
  try {
    FDConnection2->Open();
  } catch (const std::exception&) {
    // A Firebird file that refuses the system account gets one more try with the sign-on's values; an
    // Access file one with a password. Other refusals reach the error box.
    if (ext == QLatin1String(".FDB")) {
      USER_ID = QLatin1String(kDefaultDbUser);
      PASSWORD = SysdbaPasswordSetting();
      if (!DBLogin1 || !DBLogin1->Execute(true)) return false;
      params.Add(U16(QStringLiteral("User_Name=") + USER_ID));
      params.Add(U16(QStringLiteral("Password=") + PASSWORD));
    } else if (ext == QLatin1String(".MDB")) {
      if (!DBLogin1 || !DBLogin1->Execute(false)) return false;
      params.Add(U16(QStringLiteral("Password=") + PASSWORD));
    } else {
      throw;
    }
    FDConnection2->Open();
  }
  if (ext == QLatin1String(".DBF")) {
    DesignTable()->SetTableName(U16(QFileInfo(fileName).fileName()));
  }
  return true;
}

void TTesselyn1::FillStructureGrid(const cds::TFieldDefs& defs, bool addTrailing) {
  StringGrid2->setRowCount(std::max(1, defs.Count() + (addTrailing ? 1 : 0)));
  for (int r = 0; r < StringGrid2->rowCount(); ++r)
    for (int c = 0; c < 3; ++c) SetDesignCell(r, c, QString());
  for (int i = 0; i < defs.Count(); ++i) {
    const cds::TFieldDef& d = defs[i];
    SetDesignCell(i, 0, Q(d.Name));
    QString typeName;
    for (int j = 0; j <= NUMTYPES && j < static_cast<int>(DATATYP_ARR.size()); ++j) {
      if (DATATYP_ARR[static_cast<size_t>(j)] == d.DataType) {
        typeName = DATATYPSTR_ARR[static_cast<size_t>(j)];
        break;
      }
    }
    SetDesignCell(i, 1, typeName);
    SetDesignCell(i, 2, QString::number(d.Size));
  }
}

QString TTesselyn1::DesignCell(int row, int col) const {
  const QTableWidgetItem* it = StringGrid2->item(row, col);
  return it ? it->text() : QString();
}

void TTesselyn1::SetDesignCell(int row, int col, const QString& text) {
  if (row < 0 || row >= StringGrid2->rowCount()) return;
  if (QTableWidgetItem* it = StringGrid2->item(row, col)) {
    it->setText(text);
  } else {
    StringGrid2->setItem(row, col, new QTableWidgetItem(text));
  }
}

// ---- Switching tables and sheets ----

void TTesselyn1::CMBDATATBL2Enter() { SKIP_FLG = false; }

void TTesselyn1::CMBDATATBL2KeyDown() { SKIP_FLG = true; }

void TTesselyn1::CMBDATATBL2Change() {
  // The open file is DATABASE_FILE2 (the status line may show other texts).
  if (SKIP_FLG || DATABASE_FILE2.isEmpty()) return;
  const QString ext = ExtensionOfFile(DATABASE_FILE2);
  if (IsWorkbookExtension(ext)) {
    if (CMBDATATBL2->currentIndex() < 0) return;
    const QString name = CMBDATATBL2->currentText();
    // Changes to the sheet shown are saved or dropped as the user says; Cancel stays on it.
    if (name != designSheet_ &&
        !KeepOrDropDesignChanges(QStringLiteral("showing the sheet \"%1\"").arg(name), designSheet_)) {
      SKIP_FLG = true;
      CMBDATATBL2->setCurrentIndex(CMBDATATBL2->findText(designSheet_, Qt::MatchExactly));
      SKIP_FLG = false;
      return;
    }
    LoadDesignSheet(DATABASE_FILE2, name);
    ReadExcelGridFeatures2();
    MarkDesignUnchanged();
    return;
  }
  if (!FDConnection2 || !FDConnection2->Connected()) return;
  const QString name = CMBDATATBL2->currentText();
  if (name.isEmpty()) return;
  data::TTable* table = DesignTable();
  PostPendingEdit(table);
  Grid3->hide();
  if (table->Active()) table->Close();
  table->SetTableName(U16(name));
  table->Open();
  for (int c = 0; c < table->FieldCount(); ++c) {
    const cds::TFieldType t = table->Fields(c).DataType();
    Grid3->setColumnHidden(c, table->RecordCount() > 0 && (t == cds::ftBlob || t == cds::ftGraphic));
    Grid3->setColumnWidth(c, 150);
  }
  FillStructureGrid(table->FieldDefs(), true);
  Edit6->setText(name);
  Grid3->show();
  StringGrid2->show();
  Panel2->hide();
  Panel4->show();
}

// ---- New ----

void TTesselyn1::TDsgnNewBtnClick() {
  Edit3->show();
  // A changed sheet of the file shown is saved or dropped as the user says before anything new takes
  // the tab; Cancel keeps it.
  if (!KeepOrDropDesignChanges(QStringLiteral("starting a new table"))) return;
  if (!Edit3DblClick()) return;
  SKIP_FLG = false;
  if (HLDFILE_INDEX2 == 5) {
    Grid3->hide();
    Grid4->hide();
    GridExl2->show();
    Panel2->show();
    Panel4->hide();
    StringGrid2->hide();
    BindNavigator2->hide();
    BindNavigator3->hide();
    // A new workbook starts with the sheet "Sheet1"; on an existing one the grid becomes a new sheet.
    if (!QFileInfo(DATABASE_FILE2).isFile()) {
      sheetgrid::TSheetGridData& g = GridExl2->GridData();
      g.Clear();
      GridExl2TextCells.Clear();
      g.SetColumnCount(8);
      g.SetRowCount(20);
    }
    SKIP_FLG = true;
    if (CMBDATATBL2->findText(QStringLiteral("Sheet1")) < 0) CMBDATATBL2->addItem(QStringLiteral("Sheet1"));
    CMBDATATBL2->setCurrentIndex(-1);
    CMBDATATBL2->setEditText(QStringLiteral("Sheet1"));
    ADDSHEET_FLG = true;
    Label1->setText(DATABASE_FILE2);
    // What is typed into the new sheet from here on is asked about before it could be lost.
    designSheet_ = QStringLiteral("Sheet1");
    designShown_ = true;
    copyTarget_ = {};
    MarkDesignUnchanged();
    return;
  }
  // The sheet grid gives way to the table design.
  designShown_ = false;
  copyTarget_ = {};
  if (Edit6->text().isEmpty()) Edit6->setText(QStringLiteral("Table1"));
  StringGrid2->setRowCount(1);
  for (int c = 0; c < 3; ++c) SetDesignCell(0, c, QString());
  WKST2ROW = 0;
  if (!QFileInfo(DATABASE_FILE2).isFile()) {
    // A new file: the records of the file shown before are not the new table's.
    PostPendingEdit(FDTable2.get());
    PostPendingEdit(ClientDataSet2.get());
    if (FDTable2 && FDTable2->Active()) FDTable2->Close();
    if (ClientDataSet2 && ClientDataSet2->Active()) ClientDataSet2->Close();
  }
  // One records grid with its navigator: the client data set's for a .cds file, the table's otherwise.
  const bool clientData = ExtensionOfFile(DATABASE_FILE2) == QLatin1String(".CDS");
  Grid3->setVisible(!clientData);
  Grid4->setVisible(clientData);
  GridExl2->hide();
  BindNavigator2->setVisible(clientData);
  BindNavigator3->setVisible(!clientData);
  Panel2->hide();
  Panel4->show();
  ApplyStyleColors();
  StringGrid2->show();
  Edit5->setText(QStringLiteral("25"));
  StringGrid2->selectRow(0);
  Edit4->setFocus();
}

// ---- The field list editor ----

void TTesselyn1::StringGrid2SelChanged() {
  if (StringGrid2->rowCount() < 1) return;
  const QList<QTableWidgetSelectionRange> ranges = StringGrid2->selectedRanges();
  if (ranges.isEmpty()) return;
  const int row = ranges.first().topRow();
  WKST2ROW = row;
  const QString name = DesignCell(row, 0), type = DesignCell(row, 1);
  if (name.isEmpty() || type.isEmpty()) return;
  const QString size = DesignCell(row, 2);
  Edit4->setText(name);
  const int index = FieldTypeIndexOfName(type);
  if (index >= 0) CMBFIELDTYP2->setCurrentIndex(index);
  Edit5->setText(size);
}

void TTesselyn1::Edit4Change() { SetDesignCell(WKST2ROW, 0, Edit4->text()); }

void TTesselyn1::Edit5Change() { SetDesignCell(WKST2ROW, 2, Edit5->text()); }

void TTesselyn1::CMBFIELDTYP2Change() {
  if (CMBFIELDTYP2->currentIndex() < 0) return;
  SetDesignCell(WKST2ROW, 1, CMBFIELDTYP2->currentText());
}

void TTesselyn1::DBAddBtnClick() {
  // The field being typed keeps the type the editor shows, even when the type was never changed.
  if (CMBFIELDTYP2->currentIndex() >= 0 && WKST2ROW >= 0 && WKST2ROW < StringGrid2->rowCount() &&
      !DesignCell(WKST2ROW, 0).trimmed().isEmpty() && DesignCell(WKST2ROW, 1).trimmed().isEmpty())
    SetDesignCell(WKST2ROW, 1, CMBFIELDTYP2->currentText());
  // A last row without a name is the one to fill: Add appends a row only after a named one.
  int row = StringGrid2->rowCount() - 1;
  if (row < 0 || !DesignCell(row, 0).trimmed().isEmpty()) {
    row = StringGrid2->rowCount();
    StringGrid2->setRowCount(row + 1);
  }
  if (CMBFIELDTYP2->currentIndex() >= 0) SetDesignCell(row, 1, CMBFIELDTYP2->currentText());
  WKST2ROW = row;
  StringGrid2->selectRow(row);
  StringGrid2->scrollToItem(StringGrid2->item(row, 1));
  Edit4->setFocus();
}

void TTesselyn1::DBSaveBtnClick() {
  if (StringGrid2->rowCount() < 1) return;
  int target = FieldRowOfName(Edit4->text().toLower());
  if (target < 0) {
    target = StringGrid2->rowCount();
    Edit4->setFocus();
  }
  const int typeIndex = CMBFIELDTYP2->currentIndex();
  if (typeIndex == 11 || typeIndex == 13) {
    bool whole = false;
    Edit5->text().trimmed().toInt(&whole);
    if (!whole) {
      ui::ShowMessage(this, QStringLiteral(" Field Size must be a Number between 1 and 255."));
      Edit5->setFocus();
      return;
    }
  }
  const QString name = Edit4->text(), type = CMBFIELDTYP2->currentText(), size = Edit5->text();
  if (target >= StringGrid2->rowCount()) StringGrid2->setRowCount(target + 1);
  WKST2ROW = target;
  {
    // The editor keeps what was typed: selecting the row does not load it.
    const QSignalBlocker block(StringGrid2);
    StringGrid2->selectRow(target);
  }
  SetDesignCell(target, 0, name);
  SetDesignCell(target, 1, type);
  SetDesignCell(target, 2, size);
  if (StringGrid2->rowCount() > 1 && DesignCell(0, 0).isEmpty() && DesignCell(0, 1).isEmpty()) {
    // The grid's one empty row gives way to the first field.
    DeleteFieldRow(0);
    target = FieldRowOfName(name.toLower());
  }
  StringGrid2->setRowCount(StringGrid2->rowCount() + 1);
  WKST2ROW = target + 1;
  StringGrid2->selectRow(target + 1);
  WKST2ROW = target + 1;
  Edit4->setFocus();
}

void TTesselyn1::DBDeltBtnClick() {
  if (StringGrid2->rowCount() < 1) return;
  const QList<QTableWidgetSelectionRange> ranges = StringGrid2->selectedRanges();
  DeleteFieldRow(ranges.isEmpty() ? WKST2ROW : ranges.first().topRow());
}

void TTesselyn1::DeleteFieldRow(int row) {
  const int count = StringGrid2->rowCount();
  if (row < 0 || row >= count) return;
  for (int r = row; r + 1 < count; ++r)
    for (int c = 0; c < 3; ++c) SetDesignCell(r, c, DesignCell(r + 1, c));
  if (count > 1) {
    StringGrid2->setRowCount(count - 1);
  } else {
    for (int c = 0; c < 3; ++c) SetDesignCell(0, c, QString());
  }
}

void TTesselyn1::DBClearBtnClick() {
  StringGrid2->setRowCount(1);
  for (int c = 0; c < 3; ++c) SetDesignCell(0, c, QString());
  WKST2ROW = 0;
}

void TTesselyn1::DBUpBtnClick() {
  // Any row below the first moves up, the second one too.
  if (StringGrid2->rowCount() < 1 || WKST2ROW < 1 || WKST2ROW >= StringGrid2->rowCount()) return;
  const int row = WKST2ROW;
  const QString above[3] = {DesignCell(row - 1, 0), DesignCell(row - 1, 1), DesignCell(row - 1, 2)};
  SetDesignCell(row - 1, 0, Edit4->text());
  SetDesignCell(row - 1, 1, CMBFIELDTYP2->currentText());
  SetDesignCell(row - 1, 2, Edit5->text());
  for (int c = 0; c < 3; ++c) SetDesignCell(row, c, above[c]);
  WKST2ROW = std::max(0, row - 1);
  const QSignalBlocker block(StringGrid2);
  StringGrid2->selectRow(WKST2ROW);
}

void TTesselyn1::DBDwnBtnClick() {
  if (StringGrid2->rowCount() < 1 || WKST2ROW < 0 || WKST2ROW >= StringGrid2->rowCount() - 1) return;
  const int row = WKST2ROW;
  const QString below[3] = {DesignCell(row + 1, 0), DesignCell(row + 1, 1), DesignCell(row + 1, 2)};
  SetDesignCell(row + 1, 0, Edit4->text());
  SetDesignCell(row + 1, 1, CMBFIELDTYP2->currentText());
  SetDesignCell(row + 1, 2, Edit5->text());
  for (int c = 0; c < 3; ++c) SetDesignCell(row, c, below[c]);
  WKST2ROW = row + 1;
  const QSignalBlocker block(StringGrid2);
  StringGrid2->selectRow(WKST2ROW);
}

// ---- Look-ups over the field-type table ----

int TTesselyn1::FieldRowOfName(const QString& lowerName) const {
  for (int r = 0; r < StringGrid2->rowCount(); ++r) {
    if (DesignCell(r, 0).toLower() == lowerName) return r;
  }
  return -1;
}

cds::TFieldType TTesselyn1::FieldTypeOfName(const QString& typeName) const {
  const QString wanted = typeName.trimmed();
  for (int i = 0; i < CMBFIELDTYP2->count() && i < static_cast<int>(DATATYP_ARR.size()); ++i) {
    if (CMBFIELDTYP2->itemText(i).trimmed() == wanted) return DATATYP_ARR[static_cast<size_t>(i)];
  }
  return cds::ftUnknown;
}

int TTesselyn1::FieldTypeIndexOfName(const QString& typeName) const {
  for (int i = 0; i < CMBFIELDTYP2->count(); ++i) {
    if (CMBFIELDTYP2->itemText(i).compare(typeName, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

}  // namespace app
