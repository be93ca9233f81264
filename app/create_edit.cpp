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
#include "app/create_edit_tab.h"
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
  // Passing the tab as QObject parent makes Qt delete the filter together with the tab, so
  // ConnectDesignTab can create it without keeping a pointer.
  DesignEventFilter(TCreateEditTab& tab, TTesselyn1& main) : QObject(&tab), tab_(tab), main_(main) {}

 protected:
  // Qt calls this before the watched widget sees the event. Returning true swallows the event,
  // returning false or the base result lets the widget handle it too.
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
      // An editable combo box receives typing and focus in its inner line edit, so both objects
      // are tested. Entering clears SKIP_FLG and a key press sets it, which decides whether
      // CMBDATATBL2Change acts.
      if (watched == tab_.CMBDATATBL2 || watched == tab_.CMBDATATBL2->lineEdit()) {
        if (event->type() == QEvent::FocusIn) tab_.CMBDATATBL2Enter();
        if (event->type() == QEvent::KeyPress) tab_.CMBDATATBL2KeyDown();
      } else if (main_.GridExl2 && watched == main_.GridExl2->viewport()) {
        // Mouse events of a scrolling view arrive at its viewport, key events at the view itself;
        // hence the two separate branches for GridExl2.
        if (event->type() == QEvent::MouseButtonDblClick) {
          main_.GridExl2DblClick();
          return true;
        }
        // The cell is read on release because a filter runs ahead of the widget: at the press, Col
        // and Row could still be those of the cell left behind.
        if (event->type() == QEvent::MouseButtonRelease)
          main_.GridExl2SelectCell(main_.GridExl2->Col(), main_.GridExl2->Row());
      } else if (main_.GridExl2 && watched == main_.GridExl2 && event->type() == QEvent::KeyRelease) {
        main_.GridExl2SelectCell(main_.GridExl2->Col(), main_.GridExl2->Row());
      } else if (watched == tab_.Edit3 && event->type() == QEvent::MouseButtonDblClick) {
        tab_.Edit3DblClick();
        return true;
      } else if (watched == tab_.Edit5 && event->type() == QEvent::MouseButtonPress) {
        // A click rewrites the size shown into the current field row, which textChanged alone
        // would not do while the text stays the same.
        tab_.Edit5Change();
      }
    } catch (...) {
      // An exception must not travel through Qt's event delivery, so it ends here in the message
      // box and the event counts as handled.
      ui::ShowException(std::current_exception());
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TCreateEditTab& tab_;
  TTesselyn1& main_;
};

QPushButton* EditorButton(QWidget* parent, QLayout* layout, const char* name, const char* text) {
  auto* b = new QPushButton(QLatin1String(text), parent);
  b->setObjectName(QLatin1String(name));
  layout->addWidget(b);
  return b;
}

}  // namespace

// Builds the widgets for both the main window and the tab and returns them in one parentless area
// that the caller has to place. Grid3 and Grid4 must exist already, and ConnectDesignTab can run
// only afterwards, as it uses the editor widgets made here.
QWidget* TTesselyn1::BuildDesignArea() {
  auto* area = new QWidget;
  TCreateEditTab& e = CreateEdit();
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
  // The three grids sit side by side with equal stretch, but a hidden widget takes no room in a
  // layout, so showing one and hiding the others gives it the full width. Adding them to the
  // layout also makes the area their parent.
  for (QWidget* w :
       {static_cast<QWidget*>(Grid3), static_cast<QWidget*>(Grid4), static_cast<QWidget*>(GridExl2)}) {
    h->addWidget(w, 1);
  }
  Grid4->hide();
  GridExl2->hide();

  e.Panel1 = new QWidget;
  e.Panel1->setObjectName(QStringLiteral("Panel1"));
  e.Panel1->setFixedWidth(340);
  auto* pv = new QVBoxLayout(e.Panel1);
  pv->setContentsMargins(0, 0, 0, 0);
  e.Edit6 = new QLineEdit(e.Panel1);
  e.Edit6->setObjectName(QStringLiteral("Edit6"));
  e.Edit6->setPlaceholderText(QStringLiteral("Table Name"));
  pv->addWidget(e.Edit6);

  // Memo1 gets a parent but no place in the layout, and stays hidden.
  e.Memo1 = new QPlainTextEdit(e.Panel1);
  e.Memo1->setObjectName(QStringLiteral("Memo1"));
  e.Memo1->hide();

  e.Splitter1 = new QSplitter(Qt::Vertical, e.Panel1);
  e.Splitter1->setObjectName(QStringLiteral("Splitter1"));
  // Columns 0, 1 and 2 are name, type and size; the methods below address them by these numbers.
  // One row is there from the start, and the delete and clear code keeps at least one.
  e.StringGrid2 = new QTableWidget(1, 3);
  e.StringGrid2->setObjectName(QStringLiteral("StringGrid2"));
  e.StringGrid2->setHorizontalHeaderLabels(
      {QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Size")});
  e.StringGrid2->setColumnWidth(0, 120);
  e.StringGrid2->setColumnWidth(1, 90);
  e.StringGrid2->horizontalHeader()->setStretchLastSection(true);
  e.StringGrid2->verticalHeader()->setDefaultSectionSize(21);
  e.StringGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
  e.StringGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells cannot be edited in place. Changes go through Edit4, CMBFIELDTYP2 and Edit5, whose
  // handlers write to the row numbered WKST2ROW.
  e.StringGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QFont f = e.StringGrid2->font();
  f.setPixelSize(18);
  e.StringGrid2->setFont(f);
  e.Splitter1->addWidget(e.StringGrid2);

  // The lower half holds two alternatives, Panel4 for the fields of a table and Panel2 for
  // workbooks; opening a file shows the one that fits.
  auto* lower = new QWidget;
  auto* lv = new QVBoxLayout(lower);
  lv->setContentsMargins(0, 0, 0, 0);
  e.Panel4 = new QWidget(lower);
  e.Panel4->setObjectName(QStringLiteral("Panel4"));
  auto* ev = new QVBoxLayout(e.Panel4);
  auto labelled = [&](const char* text, QWidget* w) {
    ev->addWidget(new QLabel(QLatin1String(text), e.Panel4));
    ev->addWidget(w);
  };
  e.Edit4 = new QLineEdit(e.Panel4);
  e.Edit4->setObjectName(QStringLiteral("Edit4"));
  e.CMBFIELDTYP2 = new QComboBox(e.Panel4);
  e.CMBFIELDTYP2->setObjectName(QStringLiteral("CMBFIELDTYP2"));
  FillFieldTypeTable();
  // The names go in by array order, so a combo index is also an index into DATATYP_ARR.
  // FieldTypeOfName relies on this; sorting or filtering the list would return wrong types.
  for (const QString& name : DATATYPSTR_ARR) e.CMBFIELDTYP2->addItem(name);
  e.Edit5 = new QLineEdit(e.Panel4);
  e.Edit5->setObjectName(QStringLiteral("Edit5"));
  labelled("Field Name", e.Edit4);
  labelled("Field Type", e.CMBFIELDTYP2);
  labelled("Field Size", e.Edit5);
  auto* buttons1 = new QHBoxLayout;
  auto* buttons2 = new QHBoxLayout;
  e.DBUpBtn = EditorButton(e.Panel4, buttons1, "DBUpBtn", "Up");
  e.DBDwnBtn = EditorButton(e.Panel4, buttons1, "DBDwnBtn", "Down");
  e.DBSaveBtn = EditorButton(e.Panel4, buttons1, "DBSaveBtn", "Save");
  e.DBDeltBtn = EditorButton(e.Panel4, buttons2, "DBDeltBtn", "Delete");
  e.DBAddBtn = EditorButton(e.Panel4, buttons2, "DBAddBtn", "Add");
  e.DBClearBtn = EditorButton(e.Panel4, buttons2, "DBClearBtn", "Clear");
  ev->addLayout(buttons1);
  ev->addLayout(buttons2);
  ev->addStretch(1);
  lv->addWidget(e.Panel4, 1);
  Panel2 = new TExcelGridPanel(QStringLiteral("2"), lower);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->hide();
  lv->addWidget(Panel2, 1);
  e.Splitter1->addWidget(lower);
  e.Splitter1->setSizes({260, 400});
  pv->addWidget(e.Splitter1, 1);
  h->addWidget(e.Panel1);
  return area;
}

TCreateEditTab::TCreateEditTab(TTesselyn1& main) : m_(main) {}

TCreateEditTab::~TCreateEditTab() = default;

// Wires the finished widgets to their handlers. It needs BuildDesignArea to have run, because the
// editor fields, Panel2 and GridExl2 are used without checks.
void TCreateEditTab::ConnectDesignTab() {
  TDsgnOpenBtn->setToolTip(QStringLiteral("Open Database File for Editing"));
  TDsgnFormBtn->setToolTip(QStringLiteral("Create Form of Table to Enter Data"));
  TDsgnNewBtn->setToolTip(QStringLiteral("Create New Table"));
  TDsgnSaveBtn->setToolTip(QStringLiteral("Save current Table"));
  // Making the combo editable is what gives it a line edit, so this has to come before the event
  // filter is installed on that line edit.
  CMBDATATBL2->setEditable(true);
  // Without NoInsert, pressing Enter on a typed name would add it to the list as though the file
  // had such a table or sheet.
  CMBDATATBL2->setInsertPolicy(QComboBox::NoInsert);
  // The starting type is chosen before the signals are connected, so it does not write a type into
  // the field grid.
  CMBFIELDTYP2->setCurrentIndex(10);

  connect(TDsgnOpenBtn, &QPushButton::clicked, this, ui::Guard([this] { TDsgnOpenBtnClick(); }));
  connect(TDsgnNewBtn, &QPushButton::clicked, this, ui::Guard([this] { TDsgnNewBtnClick(); }));
  connect(TDsgnSaveBtn, &QPushButton::clicked, this, ui::Guard([this] { TDsgnSaveBtnClick(); }));
  connect(TDsgnFormBtn, &QPushButton::clicked, this, ui::Guard([this] { TDsgnFormBtnClick(); }));
  connect(TDsgnHelpBtn, &QPushButton::clicked, this, ui::Guard([this] { m_.THelpBtnClick(); }));
  // This signal also fires when code changes the index, not just the user. Code that fills or
  // resets the list therefore sets SKIP_FLG around its changes.
  connect(CMBDATATBL2, &QComboBox::currentIndexChanged, this, ui::Guard([this] { CMBDATATBL2Change(); }));
  connect(StringGrid2, &QTableWidget::itemSelectionChanged, this,
          ui::Guard([this] { StringGrid2SelChanged(); }));
  connect(Edit4, &QLineEdit::textChanged, this, ui::Guard([this] { Edit4Change(); }));
  connect(Edit5, &QLineEdit::textChanged, this, ui::Guard([this] { Edit5Change(); }));
  // activated also fires when the user picks the entry already shown, which currentIndexChanged
  // does not report. When both fire for one pick, the second call writes the same text again.
  connect(CMBFIELDTYP2, &QComboBox::activated, this, ui::Guard([this] { CMBFIELDTYP2Change(); }));
  connect(CMBFIELDTYP2, &QComboBox::currentIndexChanged, this, ui::Guard([this] { CMBFIELDTYP2Change(); }));
  connect(DBAddBtn, &QPushButton::clicked, this, ui::Guard([this] { DBAddBtnClick(); }));
  connect(DBSaveBtn, &QPushButton::clicked, this, ui::Guard([this] { DBSaveBtnClick(); }));
  connect(DBDeltBtn, &QPushButton::clicked, this, ui::Guard([this] { DBDeltBtnClick(); }));
  connect(DBClearBtn, &QPushButton::clicked, this, ui::Guard([this] { DBClearBtnClick(); }));
  connect(DBUpBtn, &QPushButton::clicked, this, ui::Guard([this] { DBUpBtnClick(); }));
  connect(DBDwnBtn, &QPushButton::clicked, this, ui::Guard([this] { DBDwnBtnClick(); }));
  connect(m_.Panel2->ApplyBtn, &QPushButton::clicked, this, ui::Guard([this] { m_.ExlGrdOKBtnClick(); }));
  m_.BindDesignWorkbook();
  auto* filter = new DesignEventFilter(*this, m_);
  CMBDATATBL2->installEventFilter(filter);
  if (CMBDATATBL2->lineEdit()) CMBDATATBL2->lineEdit()->installEventFilter(filter);
  // One filter object serves all these widgets and tells them apart by the watched pointer. The
  // viewport delivers the clicks, the grid the key releases.
  m_.GridExl2->viewport()->installEventFilter(filter);
  m_.GridExl2->installEventFilter(filter);
  Edit3->installEventFilter(filter);
  Edit5->installEventFilter(filter);
}

// ---- Opening a file for design ----

void TCreateEditTab::TDsgnOpenBtnClick() {
  ui::FileDialogRequest request;
  request.title = QStringLiteral("Select File To Open for Edit or View Table Structure");
  request.filters = DesignFileFilters(true);
  request.filterIndex = m_.HLDFILE_INDEX2;
  const ui::FileDialogResult chosen = ui::Ui().OpenFile(&m_, request);
  // Nothing has been changed up to here, and the same holds for the two exits below:
  // DATABASE_FILE2, the filter index and the file shown stay as they were until the user has
  // agreed to everything.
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
  if (!m_.KeepOrDropDesignChanges(QStringLiteral("opening %1").arg(file))) return;
  m_.HLDFILE_INDEX2 = DesignFilterIndex(file, true, m_.HLDFILE_INDEX2);
  m_.DATABASE_FILE2 = file;
  Edit3->setText(file);
  // The workbook already read is only lent; book keeps ownership until this method ends. The
  // pointer is null for other file types and for a workbook that failed to read.
  OpenDesignFile(file, book.get());
  if (DbMemo1) DbMemo1->ClearContent();
  // TDsgnNewBtnClick sets this flag for a new sheet; opening a file ends that state.
  m_.ADDSHEET_FLG = false;
  m_.ApplyStyleColors();
  m_.Label1->setText(m_.DATABASE_FILE2);
}

// Returns true once a file name has been taken, false when the user cancels either question.
// TDsgnNewBtnClick goes on only after true.
bool TCreateEditTab::Edit3DblClick() {
  // Cleared first, so that after a cancel or a failed copy no backup name from an earlier file
  // remains.
  m_.BKUPDNEWDSGN_FILE.clear();
  ui::FileDialogRequest request;
  if (!Edit3->text().trimmed().isEmpty()) request.fileName = Edit3->text();
  request.title = QStringLiteral("Save Database Table - Please include Extension eg. : .cds");
  request.filters = DesignFileFilters(false);
  request.filterIndex = m_.HLDFILE_INDEX2;
  // An existing file is backed up, never replaced unasked: the dialog does not ask again.
  request.confirmOverwrite = false;
  const ui::FileDialogResult chosen = ui::Ui().SaveFile(&m_, request);
  if (!chosen.accepted || chosen.path.isEmpty()) return false;
  // An existing file is opened in place of the one shown: a changed sheet is asked about first.
  if (QFileInfo(chosen.path).isFile() &&
      !m_.KeepOrDropDesignChanges(QStringLiteral("opening %1").arg(chosen.path)))
    return false;
  Edit3->setText(chosen.path);
  // The false matches the filter list built for this dialog. TDsgnNewBtnClick later reads the
  // resulting index to choose between a workbook and a table.
  m_.HLDFILE_INDEX2 = DesignFilterIndex(chosen.path, false, m_.HLDFILE_INDEX2);
  m_.DATABASE_FILE2 = chosen.path;
  if (QFileInfo(m_.DATABASE_FILE2).isFile()) {
    const QString backup = DesignBackupName(m_.DATABASE_FILE2, ExtensionOfFile(m_.DATABASE_FILE2));
    // The copy is made before the file is opened for design. A failed copy does not stop the
    // opening; it only leaves BKUPDNEWDSGN_FILE empty.
    if (MakeDesignBackup(m_.DATABASE_FILE2, backup)) m_.BKUPDNEWDSGN_FILE = backup;
    Edit3->setText(m_.DATABASE_FILE2);
    OpenDesignFile(m_.DATABASE_FILE2);
    if (DbMemo1) DbMemo1->ClearContent();
    m_.ADDSHEET_FLG = false;
    m_.ApplyStyleColors();
    m_.Label1->setText(m_.DATABASE_FILE2);
  } else {
    // A name without a file behind it creates nothing on disk here. Just the field grid is cut to
    // one row; TDsgnNewBtnClick does the rest of the preparation.
    StringGrid2->setRowCount(1);
  }
  return true;
}

// Posts and closes this tab's data sets and connection, then copies the file. A failed copy is
// shown to the user and returned as false, not thrown. What was closed is not reopened here;
// Edit3DblClick follows with OpenDesignFile.
bool TCreateEditTab::MakeDesignBackup(const QString& source, const QString& backup) {
  // Whatever holds the file open lets go of it first, so the copy has everything written.
  PostPendingEdit(m_.ClientDataSet2.get());
  PostPendingEdit(m_.FDTable2.get());
  if (m_.ClientDataSet2 && m_.ClientDataSet2->Active()) m_.ClientDataSet2->Close();
  if (m_.FDTable2 && m_.FDTable2->Active()) m_.FDTable2->Close();
  if (m_.FDConnection2) m_.FDConnection2->Close();
  try {
    CopyFileInProcess(source, backup);
  } catch (const std::exception& e) {
    ui::ShowMessage(&m_, QStringLiteral(" Backup File - ") + backup + QStringLiteral(" Backup failed: ") +
                             QString::fromUtf8(e.what()));
    return false;
  }
  ui::ShowMessage(&m_, QStringLiteral(" Backup File - ") + backup + QStringLiteral(" Backup Successful !"));
  return true;
}

// Takes the tab back to a state without a file. Pending input moves outwards in steps: cell
// editors and memo into the record, the record into the data set, then the data set is closed.
// Reversing the steps would lose what was last typed.
void TCreateEditTab::CloseDesignFile() {
  // The lines below use FDTable2 and ClientDataSet2 without null checks, so they depend on
  // BindGrids having set them up.
  if (!m_.FDConnection2) m_.BindGrids();
  for (TGridLink* link : {m_.Grid3Link, m_.Grid4Link}) {
    if (link) link->CommitEditor();
  }
  // The memo is released only if it shows one of this tab's two data sets; bound to anything else,
  // it is left alone.
  if (DbMemo1 && (DbMemo1->BoundTo(m_.FDTable2.get()) || DbMemo1->BoundTo(m_.ClientDataSet2.get()))) {
    DbMemo1->PostMemo();
    DbMemo1->Unbind();
  }
  // 1. Reset.
  PostPendingEdit(m_.FDTable2.get());
  PostPendingEdit(m_.ClientDataSet2.get());
  if (m_.FDTable2->Active()) m_.FDTable2->Close();
  if (m_.ClientDataSet2->Active()) m_.ClientDataSet2->Close();
  for (QWidget* w : {static_cast<QWidget*>(m_.Panel2), Panel4, static_cast<QWidget*>(m_.Grid3),
                     static_cast<QWidget*>(m_.GridExl2), static_cast<QWidget*>(StringGrid2),
                     static_cast<QWidget*>(m_.BindNavigator2), static_cast<QWidget*>(m_.BindNavigator3)}) {
    w->hide();
  }
  // Clearing the list and resetting its index can fire CMBDATATBL2Change, which would try to load
  // a table or sheet while the file is being closed.
  m_.SKIP_FLG = true;
  CMBDATATBL2->clear();
  CMBDATATBL2->setCurrentIndex(-1);
  CMBDATATBL2->setEditText(QString());
  m_.SKIP_FLG = false;
  // Until a sheet of the next file is in, the sheet grid holds nothing of a file.
  m_.designShown_ = false;
  m_.copyTarget_ = {};
}

// Closes the file shown, then takes one branch by extension; the comparisons expect upper case
// with the dot. book may carry a workbook the caller has already read, otherwise null. Failures to
// open client data sets and workbooks are reported here, while most connection errors go on to the
// caller as exceptions.
void TCreateEditTab::OpenDesignFile(const QString& fileName, workbook::TXlsFile* book) {
  // This releases the memo whatever it is bound to, whereas CloseDesignFile does so only for this
  // tab's data sets.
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
    m_.Grid4->hide();
    Panel4->show();
    m_.LOADFRTXT_FLG = true;
    return;
  }

  // 3. Client data-set files.
  if (ext == QLatin1String(".CDS")) {
    m_.ClientDataSet2->SetFileName(fileName.toStdString());
    try {
      m_.ClientDataSet2->Open();
    } catch (const std::exception& e) {
      // After a failure the tab stays with its editor and field grid hidden, as CloseDesignFile
      // left them, and the method returns normally.
      ui::ShowMessage(
          &m_, QStringLiteral("The file %1 cannot be opened: %2").arg(fileName, QString::fromUtf8(e.what())));
      return;
    }
    m_.Grid3->hide();
    m_.Grid4->show();
    Panel4->show();
    FillStructureGrid(m_.ClientDataSet2->FieldDefs(), false);
    m_.BindNavigator2->show();
    StringGrid2->show();
    Edit6->setText(BaseNameOf(fileName));
    return;
  }

  // 4. Workbooks: the sheet grid with its feature panel.
  if (IsWorkbookExtension(ext)) {
    Panel4->hide();
    m_.Panel2->show();
    m_.Grid3->hide();
    m_.Grid4->hide();
    m_.GridExl2->show();
    try {
      m_.LoadDesignWorkbook(fileName, book);
    } catch (const rtl::EAbort&) {
      return;  // Cancel in the password question: nothing to say
    } catch (const std::exception& e) {
      ui::ShowMessage(
          &m_, QStringLiteral("The file %1 cannot be opened: %2").arg(fileName, QString::fromUtf8(e.what())));
      return;
    }
    m_.ReadExcelGridFeatures2();
    return;
  }

  // 5-7. Databases.
  m_.Grid4->hide();
  // False means the user cancelled the sign-on, so there is nothing to report and the table area
  // stays hidden.
  if (!ConnectDesignFile(fileName, ext)) return;
  QString tableName;
  const std::vector<std::u16string> names = m_.FDConnection2->GetTableNames();
  if (names.empty()) {
    // Without a table list the file name itself serves as the table name: /data/parts.dbf gives
    // "parts.dbf".
    tableName = QFileInfo(fileName).fileName().trimmed();
  } else {
    tableName = Q(names.front());
    for (const auto& n : names) {
      // Adding the first item to an empty combo box makes it current and fires the change signal;
      // the flag keeps that from opening the table before the list is complete.
      m_.SKIP_FLG = true;
      CMBDATATBL2->addItem(Q(n));
      m_.SKIP_FLG = false;
    }
    m_.SKIP_FLG = true;
    // The list now shows the same table, names.front(), that step 8 opens.
    CMBDATATBL2->setCurrentIndex(0);
    m_.SKIP_FLG = false;
  }

  // 8. The structure of the first table.
  StringGrid2->setRowCount(1);
  data::TTable* table = m_.DesignTable();
  table->SetTableName(U16(tableName));
  try {
    table->Open();
  } catch (const std::exception&) {
    // A table that cannot be opened leaves the design area empty (a database without tables too).
    m_.SKIP_FLG = false;
    Edit6->setText(tableName);
    return;
  }
  FillStructureGrid(table->FieldDefs(), false);
  Edit6->setText(tableName);

  // 9. Layout.
  m_.Grid3->show();
  m_.Grid4->hide();
  StringGrid2->show();
  Panel4->show();
  m_.Panel2->hide();
  // Widths are set after the table is open, because the number of columns follows from its fields.
  for (int c = 0; c < m_.BindSourceDB3->columnCount(); ++c) m_.Grid3->setColumnWidth(c, 150);
  m_.BindNavigator3->show();
}

// Points the design table at FDConnection2 and opens the connection with parameters chosen by
// extension. Returns false when a sign-on is cancelled; a refusal that has no second try, or a
// failed second try, leaves as an exception.
bool TCreateEditTab::ConnectDesignFile(const QString& fileName, const QString& ext) {
  data::TTable* table = m_.DesignTable();
  // The table is closed before its name and connection change, and the connection before its
  // parameters are replaced.
  if (table->Active()) table->Close();
  table->SetTableName(u"");
  table->SetConnection(m_.FDConnection2.get());
  m_.FDConnection2->Close();
  data::TConnectionParams& params = m_.FDConnection2->Params();
  // Lines for the previous file, such as its driver or password, must not remain among the new
  // ones.
  params.Clear();
  QString user, password;
  if (ext == QLatin1String(".MDB")) {
    params.Add(u"DriverID=MSAcc");
  } else if (ext == QLatin1String(".SDB")) {
    params.Add(u"DriverID=SQLite");
  } else if (ext == QLatin1String(".GDB") || ext == QLatin1String(".FDB")) {
    m_.AddFirebirdLines(*m_.FDConnection2, ext == QLatin1String(".FDB"));
  } else if (ext == QLatin1String(".MYD") || ext == QLatin1String(".SQL")) {
    params.Add(u"BaseDriverID=MySQL");
    params.Add(u"DriverID=MySQL");
    params.Add(u"Server=127.0.0.1");
    params.Add(u"Port=3306");
    // The sign-on comes before the parameters are completed, since User_Name and Password are
    // taken from USER_ID and PASSWORD right after it.
    if (!DBLogin1 || !DBLogin1->Execute(true)) return false;
    params.Add(U16(QStringLiteral("User_Name=") + m_.USER_ID));
    params.Add(U16(QStringLiteral("Password=") + m_.PASSWORD));
  } else if (ext == QLatin1String(".DBF")) {
    params.Add(u"DriverID=ODBC");
    params.Add(u"ODBCDriver={Driver do Microsoft dBase (*.dbf)}");
    params.Add(U16(QStringLiteral("Database=") + QFileInfo(fileName).absolutePath()));
  }
  params.Add(U16(QStringLiteral("Database=") + fileName));
  // For dBase files the database is the folder and each file in it is a table. For /data/parts.dbf
  // the last Database line is therefore /data, and parts.dbf becomes the table name below.
  if (ext == QLatin1String(".DBF"))
    params.Add(U16(QStringLiteral("Database=") + QFileInfo(fileName).absolutePath()));
  try {
    m_.FDConnection2->Open();
  } catch (const std::exception&) {
    // A Firebird file that refuses the system account gets one more try with the sign-on's values; an
    // Access file one with a password. Other refusals reach the error box.
    if (ext == QLatin1String(".FDB")) {
      m_.USER_ID = QLatin1String(kDefaultDbUser);
      m_.PASSWORD = m_.SysdbaPasswordSetting();
      // Cancelling here returns false in place of the first refusal's exception, so OpenDesignFile
      // stops without a message.
      if (!DBLogin1 || !DBLogin1->Execute(true)) return false;
      params.Add(U16(QStringLiteral("User_Name=") + m_.USER_ID));
      params.Add(U16(QStringLiteral("Password=") + m_.PASSWORD));
    } else if (ext == QLatin1String(".MDB")) {
      if (!DBLogin1 || !DBLogin1->Execute(false)) return false;
      params.Add(U16(QStringLiteral("Password=") + m_.PASSWORD));
    } else {
      throw;
    }
    // This second attempt lies outside the try block, so a new refusal goes to the caller and
    // there is no third attempt.
    m_.FDConnection2->Open();
  }
  if (ext == QLatin1String(".DBF")) {
    m_.DesignTable()->SetTableName(U16(QFileInfo(fileName).fileName()));
  }
  return true;
}

// Shows one field per row and, if asked, an empty row after them. Four fields with addTrailing
// give five rows; no fields without it still give one, by the max.
void TCreateEditTab::FillStructureGrid(const cds::TFieldDefs& defs, bool addTrailing) {
  StringGrid2->setRowCount(std::max(1, defs.Count() + (addTrailing ? 1 : 0)));
  // All cells are blanked first, so a shorter or partly unmatched definition does not leave texts
  // of the table shown before.
  for (int r = 0; r < StringGrid2->rowCount(); ++r)
    for (int c = 0; c < 3; ++c) SetDesignCell(r, c, QString());
  for (int i = 0; i < defs.Count(); ++i) {
    const cds::TFieldDef& d = defs[i];
    SetDesignCell(i, 0, Q(d.Name));
    QString typeName;
    // NUMTYPES is used as the last index, hence the <=, and the array size is a second bound. The
    // first entry with the same type wins; a type not found leaves the cell blank.
    for (int j = 0; j <= m_.NUMTYPES && j < static_cast<int>(m_.DATATYP_ARR.size()); ++j) {
      if (m_.DATATYP_ARR[static_cast<size_t>(j)] == d.DataType) {
        typeName = m_.DATATYPSTR_ARR[static_cast<size_t>(j)];
        break;
      }
    }
    SetDesignCell(i, 1, typeName);
    SetDesignCell(i, 2, QString::number(d.Size));
  }
}

// Rows added by setRowCount have no items yet, so a missing item reads as empty text.
QString TCreateEditTab::DesignCell(int row, int col) const {
  const QTableWidgetItem* it = StringGrid2->item(row, col);
  return it ? it->text() : QString();
}

void TCreateEditTab::SetDesignCell(int row, int col, const QString& text) {
  // WKST2ROW can point past the end after rows were removed, so a write to a row outside the grid
  // is dropped silently.
  if (row < 0 || row >= StringGrid2->rowCount()) return;
  if (QTableWidgetItem* it = StringGrid2->item(row, col)) {
    it->setText(text);
  } else {
    // setItem hands the new item to the table widget, which deletes it.
    StringGrid2->setItem(row, col, new QTableWidgetItem(text));
  }
}

// ---- Switching tables and sheets ----

void TCreateEditTab::CMBDATATBL2Enter() { m_.SKIP_FLG = false; }

// While a name is being typed, matching entries must not load tables. The flag stays set until the
// list is entered again or other code clears it.
void TCreateEditTab::CMBDATATBL2KeyDown() { m_.SKIP_FLG = true; }

void TCreateEditTab::CMBDATATBL2Change() {
  // The open file is DATABASE_FILE2 (the status line may show other texts).
  if (m_.SKIP_FLG || m_.DATABASE_FILE2.isEmpty()) return;
  const QString ext = ExtensionOfFile(m_.DATABASE_FILE2);
  if (IsWorkbookExtension(ext)) {
    if (CMBDATATBL2->currentIndex() < 0) return;
    const QString name = CMBDATATBL2->currentText();
    // Changes to the sheet shown are saved or dropped as the user says; Cancel stays on it.
    if (name != m_.designSheet_ &&
        !m_.KeepOrDropDesignChanges(QStringLiteral("showing the sheet \"%1\"").arg(name), m_.designSheet_)) {
      // After Cancel the list goes back to the sheet still shown. SKIP_FLG keeps this step from
      // calling the same method again; findText gives -1, no selection, if the name is not listed.
      m_.SKIP_FLG = true;
      CMBDATATBL2->setCurrentIndex(CMBDATATBL2->findText(m_.designSheet_, Qt::MatchExactly));
      m_.SKIP_FLG = false;
      return;
    }
    m_.LoadDesignSheet(m_.DATABASE_FILE2, name);
    m_.ReadExcelGridFeatures2();
    // Comes after the loading and the reading of features, so that neither counts as a change by
    // the user.
    m_.MarkDesignUnchanged();
    return;
  }
  if (!m_.FDConnection2 || !m_.FDConnection2->Connected()) return;
  const QString name = CMBDATATBL2->currentText();
  if (name.isEmpty()) return;
  data::TTable* table = m_.DesignTable();
  PostPendingEdit(table);
  // The grid stays hidden while its table is replaced and is shown again only after the open has
  // succeeded.
  m_.Grid3->hide();
  if (table->Active()) table->Close();
  table->SetTableName(U16(name));
  table->Open();
  for (int c = 0; c < table->FieldCount(); ++c) {
    const cds::TFieldType t = table->Fields(c).DataType();
    // Blob and graphic columns are hidden only if there are records. Setting the state for each
    // column, true or false, also brings back columns that the previous table had hidden.
    m_.Grid3->setColumnHidden(c, table->RecordCount() > 0 && (t == cds::ftBlob || t == cds::ftGraphic));
    m_.Grid3->setColumnWidth(c, 150);
  }
  // Unlike the first opening, switching tables leaves an empty row at the end: a table with four
  // fields shows five rows.
  FillStructureGrid(table->FieldDefs(), true);
  Edit6->setText(name);
  m_.Grid3->show();
  StringGrid2->show();
  m_.Panel2->hide();
  Panel4->show();
}

// ---- New ----

void TCreateEditTab::TDsgnNewBtnClick() {
  Edit3->show();
  // A changed sheet of the file shown is saved or dropped as the user says before anything new takes
  // the tab; Cancel keeps it.
  if (!m_.KeepOrDropDesignChanges(QStringLiteral("starting a new table"))) return;
  // For an existing file this call has already made the backup and opened it, so the code below
  // works on its contents.
  if (!Edit3DblClick()) return;
  m_.SKIP_FLG = false;
  // The branch follows the filter index that Edit3DblClick stored for the chosen name; index 5
  // leads to the sheet grid.
  if (m_.HLDFILE_INDEX2 == 5) {
    m_.Grid3->hide();
    m_.Grid4->hide();
    m_.GridExl2->show();
    m_.Panel2->show();
    Panel4->hide();
    StringGrid2->hide();
    m_.BindNavigator2->hide();
    m_.BindNavigator3->hide();
    // A new workbook starts with the sheet "Sheet1"; on an existing one the grid becomes a new sheet.
    if (!QFileInfo(m_.DATABASE_FILE2).isFile()) {
      sheetgrid::TSheetGridData& g = m_.GridExl2->GridData();
      g.Clear();
      m_.GridExl2TextCells.Clear();
      g.SetColumnCount(8);
      g.SetRowCount(20);
    }
    // The flag is still set when this branch returns, so a sheet name can be typed without loading
    // anything; entering the list clears it.
    m_.SKIP_FLG = true;
    if (CMBDATATBL2->findText(QStringLiteral("Sheet1")) < 0) CMBDATATBL2->addItem(QStringLiteral("Sheet1"));
    // Index -1 comes first because it empties the edit text. The name is then shown as text,
    // without a selected entry.
    CMBDATATBL2->setCurrentIndex(-1);
    CMBDATATBL2->setEditText(QStringLiteral("Sheet1"));
    m_.ADDSHEET_FLG = true;
    m_.Label1->setText(m_.DATABASE_FILE2);
    // What is typed into the new sheet from here on is asked about before it could be lost.
    m_.designSheet_ = QStringLiteral("Sheet1");
    m_.designShown_ = true;
    m_.copyTarget_ = {};
    m_.MarkDesignUnchanged();
    return;
  }
  // The sheet grid gives way to the table design.
  m_.designShown_ = false;
  m_.copyTarget_ = {};
  if (Edit6->text().isEmpty()) Edit6->setText(QStringLiteral("Table1"));
  StringGrid2->setRowCount(1);
  for (int c = 0; c < 3; ++c) SetDesignCell(0, c, QString());
  // Must be 0 before Edit5 is filled below, as the size goes to the row this number names.
  m_.WKST2ROW = 0;
  if (!QFileInfo(m_.DATABASE_FILE2).isFile()) {
    // A new file: the records of the file shown before are not the new table's.
    PostPendingEdit(m_.FDTable2.get());
    PostPendingEdit(m_.ClientDataSet2.get());
    if (m_.FDTable2 && m_.FDTable2->Active()) m_.FDTable2->Close();
    if (m_.ClientDataSet2 && m_.ClientDataSet2->Active()) m_.ClientDataSet2->Close();
  }
  // One records grid with its navigator: the client data set's for a .cds file, the table's otherwise.
  const bool clientData = ExtensionOfFile(m_.DATABASE_FILE2) == QLatin1String(".CDS");
  m_.Grid3->setVisible(!clientData);
  m_.Grid4->setVisible(clientData);
  m_.GridExl2->hide();
  m_.BindNavigator2->setVisible(clientData);
  m_.BindNavigator3->setVisible(!clientData);
  m_.Panel2->hide();
  Panel4->show();
  m_.ApplyStyleColors();
  StringGrid2->show();
  // A changed text runs Edit5Change, which writes 25 into row 0. Selecting that row afterwards
  // loads nothing back, because its name is still empty.
  Edit5->setText(QStringLiteral("25"));
  StringGrid2->selectRow(0);
  Edit4->setFocus();
}

// ---- The field list editor ----

void TCreateEditTab::StringGrid2SelChanged() {
  if (StringGrid2->rowCount() < 1) return;
  const QList<QTableWidgetSelectionRange> ranges = StringGrid2->selectedRanges();
  if (ranges.isEmpty()) return;
  const int row = ranges.first().topRow();
  // Set before the editors are filled. Their change handlers write to row WKST2ROW, so with the
  // old number the values of this row would overwrite the row edited before.
  m_.WKST2ROW = row;
  const QString name = DesignCell(row, 0), type = DesignCell(row, 1);
  // A row without name or type leaves the editors untouched, so a new field starts with the type
  // and size last shown.
  if (name.isEmpty() || type.isEmpty()) return;
  const QString size = DesignCell(row, 2);
  Edit4->setText(name);
  const int index = FieldTypeIndexOfName(type);
  // A type name missing from the list leaves the combo as it is, and the grid keeps its own text.
  if (index >= 0) CMBFIELDTYP2->setCurrentIndex(index);
  Edit5->setText(size);
}

void TCreateEditTab::Edit4Change() { SetDesignCell(m_.WKST2ROW, 0, Edit4->text()); }

void TCreateEditTab::Edit5Change() { SetDesignCell(m_.WKST2ROW, 2, Edit5->text()); }

void TCreateEditTab::CMBFIELDTYP2Change() {
  if (CMBFIELDTYP2->currentIndex() < 0) return;
  SetDesignCell(m_.WKST2ROW, 1, CMBFIELDTYP2->currentText());
}

void TCreateEditTab::DBAddBtnClick() {
  // The field being typed keeps the type the editor shows, even when the type was never changed.
  if (CMBFIELDTYP2->currentIndex() >= 0 && m_.WKST2ROW >= 0 && m_.WKST2ROW < StringGrid2->rowCount() &&
      !DesignCell(m_.WKST2ROW, 0).trimmed().isEmpty() && DesignCell(m_.WKST2ROW, 1).trimmed().isEmpty())
    SetDesignCell(m_.WKST2ROW, 1, CMBFIELDTYP2->currentText());
  // A last row without a name is the one to fill: Add appends a row only after a named one.
  int row = StringGrid2->rowCount() - 1;
  if (row < 0 || !DesignCell(row, 0).trimmed().isEmpty()) {
    row = StringGrid2->rowCount();
    // With ID and NAME in rows 0 and 1 the grid grows to three rows and row 2 is the new one. Had
    // row 1 been unnamed, it would be filled and nothing appended.
    StringGrid2->setRowCount(row + 1);
  }
  if (CMBFIELDTYP2->currentIndex() >= 0) SetDesignCell(row, 1, CMBFIELDTYP2->currentText());
  // Set by hand as well, because selectRow sends no signal when the row is already selected.
  m_.WKST2ROW = row;
  StringGrid2->selectRow(row);
  StringGrid2->scrollToItem(StringGrid2->item(row, 1));
  Edit4->setFocus();
}

// Writes the editor's values to the row with the same name, ignoring case, or to a new row at the
// end, and then moves on to the following row.
void TCreateEditTab::DBSaveBtnClick() {
  if (StringGrid2->rowCount() < 1) return;
  int target = FieldRowOfName(Edit4->text().toLower());
  if (target < 0) {
    target = StringGrid2->rowCount();
    Edit4->setFocus();
  }
  const int typeIndex = CMBFIELDTYP2->currentIndex();
  // The size is checked before this method touches the grid, so a refusal adds no row and moves no
  // selection.
  if (typeIndex == 11 || typeIndex == 13) {
    bool whole = false;
    Edit5->text().trimmed().toInt(&whole);
    if (!whole) {
      ui::ShowMessage(&m_, QStringLiteral(" Field Size must be a Number between 1 and 255."));
      Edit5->setFocus();
      return;
    }
  }
  // Copied now because selecting another row later can load that row's values into the editors.
  const QString name = Edit4->text(), type = CMBFIELDTYP2->currentText(), size = Edit5->text();
  if (target >= StringGrid2->rowCount()) StringGrid2->setRowCount(target + 1);
  m_.WKST2ROW = target;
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
  // One more row guarantees that target + 1 exists: with ID alone in row 0 the grid gets two rows
  // and row 1 is selected.
  StringGrid2->setRowCount(StringGrid2->rowCount() + 1);
  m_.WKST2ROW = target + 1;
  StringGrid2->selectRow(target + 1);
  m_.WKST2ROW = target + 1;
  Edit4->setFocus();
}

void TCreateEditTab::DBDeltBtnClick() {
  if (StringGrid2->rowCount() < 1) return;
  const QList<QTableWidgetSelectionRange> ranges = StringGrid2->selectedRanges();
  // Without a selection the row last worked on is taken; DeleteFieldRow ignores a number outside
  // the grid.
  DeleteFieldRow(ranges.isEmpty() ? m_.WKST2ROW : ranges.first().topRow());
}

// Moves the rows below up by one and drops the last: deleting row 1 of A, B, C gives A, C. A
// single row is blanked and kept, so the grid never becomes empty here. WKST2ROW is not adjusted.
void TCreateEditTab::DeleteFieldRow(int row) {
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

// Empties the field list only; the editors keep their texts, and what is typed next goes to row 0.
void TCreateEditTab::DBClearBtnClick() {
  StringGrid2->setRowCount(1);
  for (int c = 0; c < 3; ++c) SetDesignCell(0, c, QString());
  m_.WKST2ROW = 0;
}

// Swaps the current row with the one above, taking the moved row from the editors and not from the
// grid. From row 2, the editor values go to row 1, the old row 1 goes to row 2, and WKST2ROW
// becomes 1.
void TCreateEditTab::DBUpBtnClick() {
  // Any row below the first moves up, the second one too.
  if (StringGrid2->rowCount() < 1 || m_.WKST2ROW < 1 || m_.WKST2ROW >= StringGrid2->rowCount()) return;
  const int row = m_.WKST2ROW;
  // The texts are copied before the row above is overwritten, or the swap would duplicate the
  // moved field.
  const QString above[3] = {DesignCell(row - 1, 0), DesignCell(row - 1, 1), DesignCell(row - 1, 2)};
  SetDesignCell(row - 1, 0, Edit4->text());
  SetDesignCell(row - 1, 1, CMBFIELDTYP2->currentText());
  SetDesignCell(row - 1, 2, Edit5->text());
  for (int c = 0; c < 3; ++c) SetDesignCell(row, c, above[c]);
  m_.WKST2ROW = std::max(0, row - 1);
  // The editors already show the moved field, so the selection follows without
  // StringGrid2SelChanged loading it again. The block lasts until the method ends.
  const QSignalBlocker block(StringGrid2);
  StringGrid2->selectRow(m_.WKST2ROW);
}

// The mirror of DBUpBtnClick. The last row cannot move down: in a grid of three, rows 0 and 1 can.
void TCreateEditTab::DBDwnBtnClick() {
  if (StringGrid2->rowCount() < 1 || m_.WKST2ROW < 0 || m_.WKST2ROW >= StringGrid2->rowCount() - 1) return;
  const int row = m_.WKST2ROW;
  const QString below[3] = {DesignCell(row + 1, 0), DesignCell(row + 1, 1), DesignCell(row + 1, 2)};
  SetDesignCell(row + 1, 0, Edit4->text());
  SetDesignCell(row + 1, 1, CMBFIELDTYP2->currentText());
  SetDesignCell(row + 1, 2, Edit5->text());
  for (int c = 0; c < 3; ++c) SetDesignCell(row, c, below[c]);
  m_.WKST2ROW = row + 1;
  const QSignalBlocker block(StringGrid2);
  StringGrid2->selectRow(m_.WKST2ROW);
}

// ---- Look-ups over the field-type table ----

int TCreateEditTab::FieldRowOfName(const QString& lowerName) const {
  // The argument must already be lower case, since only the cell is converted. The first match is
  // returned; an empty name finds the first unnamed row, which DBSaveBtnClick then fills.
  for (int r = 0; r < StringGrid2->rowCount(); ++r) {
    if (DesignCell(r, 0).toLower() == lowerName) return r;
  }
  return -1;
}

// Finds the type by its position in the combo list, which runs parallel to DATATYP_ARR. Outer
// spaces are ignored but case counts; a name not found gives ftUnknown.
cds::TFieldType TCreateEditTab::FieldTypeOfName(const QString& typeName) const {
  const QString wanted = typeName.trimmed();
  for (int i = 0; i < CMBFIELDTYP2->count() && i < static_cast<int>(m_.DATATYP_ARR.size()); ++i) {
    if (CMBFIELDTYP2->itemText(i).trimmed() == wanted) return m_.DATATYP_ARR[static_cast<size_t>(i)];
  }
  return cds::ftUnknown;
}

// Gives the combo index for a type text from the grid, or -1. In contrast to FieldTypeOfName it
// ignores case but does not trim spaces.
int TCreateEditTab::FieldTypeIndexOfName(const QString& typeName) const {
  for (int i = 0; i < CMBFIELDTYP2->count(); ++i) {
    if (CMBFIELDTYP2->itemText(i).compare(typeName, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

}  // namespace app
