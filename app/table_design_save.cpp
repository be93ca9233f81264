// Create/Edit's Save button: the design shown on the tab becomes a client data-set file, a table of a
// database, or a sheet of a workbook. An existing file is copied to its backup first (in-process, and
// the save stops when the copy fails); a re-creation that fails puts the backup back, so the designed
// table is never lost.
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <stdexcept>

#include "app/app_windows.h"
#include "app/copy_convert_tab.h"
#include "app/create_edit_tab.h"
#include "app/data_grid.h"
#include "app/db_defaults.h"
#include "app/db_login.h"
#include "app/design_file.h"
#include "app/options.h"
#include "app/qt_text.h"
#include "app/tesselyn_m.h"
#include "platform/cds/edit_scope.h"
#include "platform/data/connection.h"
#include "platform/rtl/scope_exit.h"
#include "platform/sheetgrid/sheet_grid_view.h"
#include "platform/ui/exception_box.h"
#include "platform/ui/ui_service.h"

namespace app {

namespace {

bool Accepted(const QString& ext) {
  for (const char* e : {".CDS", ".MDB", ".XLS", ".XLSX", ".SDB", ".GDB", ".FDB", ".MYD"}) {
    if (ext == QLatin1String(e)) return true;
  }
  return false;
}

// The whole-number value of a size text: its leading digits, 0 when there are none.
int LeadingNumber(const QString& text) {
  const QString t = text.trimmed();
  int n = 0;
  for (const QChar c : t) {
    if (!c.isDigit() || c.unicode() > 0x7F) break;
    if (n > 100000000) break;
    n = n * 10 + (c.unicode() - u'0');
  }
  return n;
}

// A size divided by 4 and rounded to the nearest whole number, halves to even.
int QuarterSize(int size) {
  const int q = size / 4, r = size % 4;
  return r < 2 ? q : r > 2 ? q + 1 : q + (q & 1);
}

void CloseDataSet(cds::TDataSet* ds) {
  if (!ds || !ds->Active()) return;
  if (ds->State() == cds::dsEdit || ds->State() == cds::dsInsert) {
    try {
      ds->Post();
    } catch (...) {
      ds->Cancel();
      ui::ShowException(std::current_exception());
    }
  }
  ds->Close();
}

}  // namespace

cds::TFieldDefs TCreateEditTab::DesignFieldDefs() const {
  cds::TFieldDefs defs;
  // The editor leaves rows without a name after the last field (Save and Add prepare the next one):
  // they describe no field, whatever type they show.
  int last = StringGrid2->rowCount() - 1;
  while (last >= 0 && DesignCell(last, 0).trimmed().isEmpty()) --last;
  for (int r = 0; r <= last; ++r) {
    const QString name = DesignCell(r, 0).trimmed();
    if (name.isEmpty() && DesignCell(r, 1).trimmed().isEmpty()) continue;
    if (name.isEmpty())
      throw std::runtime_error("Field " + std::to_string(r + 1) + " of the design has no name.");
    const cds::TFieldType type = FieldTypeOfName(DesignCell(r, 1));
    if (type == cds::ftUnknown)
      throw std::runtime_error("Field " + name.toStdString() + " has no field type.");
    if (defs.IndexOf(U16(name)) >= 0)
      throw std::runtime_error("The design names the field " + name.toStdString() + " twice.");
    defs.Add(U16(name), type, LeadingNumber(DesignCell(r, 2)));
  }
  if (defs.Count() == 0) throw std::runtime_error("The design has no fields.");
  return defs;
}

void TCreateEditTab::TDsgnSaveBtnClick() {
  // 1.
  CloseDataSet(m_.ClientDataSet2.get());
  CloseDataSet(m_.FDTable2.get());
  if (m_.FDConnection2) m_.FDConnection2->Close();

  // 2. Without a file name the save dialog offers one; the chosen name goes into the box.
  if (Edit3->text().trimmed().isEmpty()) {
    ui::FileDialogRequest request;
    request.filters = {QStringLiteral("Excel Files (*.xls *.xlsx)")};
    request.fileName = QStringLiteral("*.xls");
    const ui::FileDialogResult chosen = ui::Ui().SaveFile(&m_, request);
    if (chosen.accepted && !chosen.path.isEmpty()) {
      QString path = chosen.path;
      if (ExtensionOfFile(path).isEmpty()) path += QStringLiteral(".xls");
      Edit3->setText(path);
    }
    Edit3->setFocus();
    return;
  }

  // 3, 5. The type the name gives.
  QString target = Edit3->text().trimmed();
  QString ext = ExtensionOfFile(target);
  if (!Accepted(ext)) {
    ui::ShowMessage(&m_, QStringLiteral(" Database File Type must be included to Save the Database File."));
    return;
  }
  if (ext == QLatin1String(".MDB")) {
    // Access files are read here, never written.
    ui::ShowMessage(&m_, QString::fromUtf8(data::kAccessReadOnlyMessage));
    return;
  }
  if (ext == QLatin1String(".XLSX")) {
    // Workbooks are written in the .xls format: the name says so, so no .xlsx file holds .xls bytes.
    target.chop(5);
    target += QStringLiteral(".xls");
    ext = QStringLiteral(".XLS");
    Edit3->setText(target);
  }

  // 4. The file about to be re-created is copied first, unless its backup exists already.
  if (QFileInfo(target).isFile()) {
    const QString backup = DesignBackupName(target, ext);
    if (!(m_.BKUPDNEWDSGN_FILE == backup && QFileInfo(backup).isFile())) {
      if (!MakeDesignBackup(target, backup)) return;  // no backup, no re-creation
      m_.BKUPDNEWDSGN_FILE = backup;
    }
  }

  // 6. A table name.
  if (!IsWorkbookExtension(ext) && Edit6->text().trimmed().isEmpty()) {
    ui::ShowMessage(&m_, QStringLiteral(" You must Enter a Table Name to Save the Database File."));
    Edit6->setText(QStringLiteral("Table1"));
    Edit6->setFocus();
  }

  // 7, 8.
  m_.DATABASE_FILE2 = target;
  if (IsWorkbookExtension(ext)) {
    m_.SaveDesignToWorkbook();
    return;
  }
  if (ext != QLatin1String(".CDS")) {
    // Database tables get 64-bit integers where the design asks for auto-increment.
    for (int r = 0; r < StringGrid2->rowCount(); ++r) {
      if (DesignCell(r, 1).trimmed() == QLatin1String("AutoInc"))
        SetDesignCell(r, 1, QStringLiteral("LargeInt"));
    }
  }
  cds::TFieldDefs defs = DesignFieldDefs();
  if (ext == QLatin1String(".GDB")) {
    // An InterBase table's sizes are the designed ones divided by 4, halves rounded to even (30 -> 8,
    // 10 -> 2).
    for (int i = 0; i < defs.Count(); ++i) defs[i].Size = QuarterSize(defs[i].Size);
  }
  // The backup of this very file, when one was made: a failed re-creation puts it back.
  const QString backup = DesignBackupName(target, ext);
  const bool hadFile = QFileInfo(target).isFile();
  const bool restorable = hadFile && m_.BKUPDNEWDSGN_FILE == backup && QFileInfo(backup).isFile();
  try {
    if (ext == QLatin1String(".CDS")) {
      SaveDesignAsClientDataSet(defs);
    } else {
      SaveDesignToDatabase(ext, defs);
    }
  } catch (...) {
    if (m_.FDConnection2) m_.FDConnection2->Close();
    if (restorable) {
      try {
        CopyFileInProcess(backup, target);
      } catch (const std::exception& e) {
        ui::ShowMessage(&m_, QStringLiteral("The table could not be created, and the backup %1 could not be "
                                            "copied back to %2: %3")
                                 .arg(backup, target, QString::fromUtf8(e.what())));
      }
    }
    throw;
  }

  // 9. The new, empty table is shown.
  const bool storeText = m_.LOADFRTXT_FLG;
  OpenDesignFile(m_.DATABASE_FILE2);

  // 10. Rows loaded from a text file go into it.
  if (storeText) {
    m_.LOADFRTXT_FLG = false;
    if (ext == QLatin1String(".CDS")) {
      if (m_.ClientDataSet2->Active()) {
        StoreTextRows(*m_.ClientDataSet2);
        m_.ClientDataSet2->SaveToFile();
      }
    } else if (m_.FDTable2->Active()) {
      StoreTextRows(*m_.FDTable2);
    }
  }

  // 11, 12.
  m_.Label1->setText(m_.DATABASE_FILE2);
  m_.LOADFRTXT_FLG = false;
  if (!m_.BKUPDNEWDSGN_FILE.isEmpty()) {
    // The old records stay in the backup; Copy / Convert offers it as the source of a copy into the
    // new design. The table is saved whatever happens here.
    try {
      m_.CopyConvert().OpenFromFile(m_.BKUPDNEWDSGN_FILE);
    } catch (const std::exception& e) {
      if (!BackupHoldsTables(m_.BKUPDNEWDSGN_FILE, ext)) {
        // A copy of a file that held no table yet has no records to offer: it is forgotten, so no
        // later save tries it again.
        m_.BKUPDNEWDSGN_FILE.clear();
        return;
      }
      ui::ShowMessage(&m_, QStringLiteral("The table is saved, but its backup %1 cannot be opened to copy "
                                          "its records: %2")
                               .arg(m_.BKUPDNEWDSGN_FILE, QString::fromUtf8(e.what())));
      return;
    }
    m_.CopyConvert().Label14->setText(m_.BKUPDNEWDSGN_FILE);
    m_.CopyConvert().OpenToFile(m_.DATABASE_FILE2, QString());
    m_.CopyConvert().Label15->setText(m_.DATABASE_FILE2);
    m_.CopyConvert().ListBox3->clear();
    m_.TabControl1->setCurrentWidget(m_.TabItem3);
    if (OnDesignBackupSaved) OnDesignBackupSaved(m_.BKUPDNEWDSGN_FILE, m_.DATABASE_FILE2);
  }
}

bool TCreateEditTab::BackupHoldsTables(const QString& backup, const QString& ext) {
  if (ext == QLatin1String(".CDS")) return true;  // a data-set file is one table
  try {
    data::TConnection probe;
    probe.SetLoginPrompt(false);
    QComboBox names;
    m_.ConnectCopySide(probe, backup, ext, &names, true);
    probe.Close();
    return names.count() > 0;
  } catch (const std::exception&) {
    return true;  // it cannot be told: the backup is kept
  }
}

void TCreateEditTab::SaveDesignAsClientDataSet(const cds::TFieldDefs& defs) {
  cds::TClientDataSet& ds = *m_.ClientDataSet2;
  if (ds.Active()) ds.Close();
  ds.SetFileName(m_.DATABASE_FILE2.toStdString());
  ds.FieldDefs() = defs;
  ds.CreateDataSet();
  // Written under a temporary name and renamed over the file: a failure leaves the old file.
  ds.SaveToFile(m_.DATABASE_FILE2.toStdString());
  ds.Close();
}

void TCreateEditTab::SaveDesignToDatabase(const QString& ext, const cds::TFieldDefs& defs) {
  data::TConnection& c = *m_.FDConnection2;
  data::TTable* table = m_.DesignTable();
  c.Close();
  if (table->Active()) table->Close();
  data::TConnectionParams& params = c.Params();
  params.Clear();
  if (ext == QLatin1String(".SDB")) {
    params.Add(u"DriverID=SQLite");
  } else if (ext == QLatin1String(".GDB")) {
    params.Add(u"DriverID=IB");
    params.Add(U16(QStringLiteral("User_Name=") + QLatin1String(kDefaultDbUser)));
    params.Add(U16(QStringLiteral("Password=") + m_.SysdbaPasswordSetting()));
    if (QFileInfo(m_.Options().Edit27->text()).isFile()) c.SetVendorLib(U16(m_.Options().Edit27->text()));
  } else if (ext == QLatin1String(".FDB")) {
    m_.USER_ID = QLatin1String(kDefaultDbUser);
    m_.PASSWORD = m_.SysdbaPasswordSetting();
    if (QFileInfo(m_.Options().Edit26->text()).isFile()) c.SetVendorLib(U16(m_.Options().Edit26->text()));
    params.Add(u"DriverID=FB");
    params.Add(U16(QStringLiteral("User_Name=") + m_.USER_ID));
    params.Add(U16(QStringLiteral("Password=") + m_.PASSWORD));
    params.Add(U16(QStringLiteral("Database=") + m_.DATABASE_FILE2));
    params.Add(u"Protocol=Local");
  } else if (ext == QLatin1String(".MYD")) {
    params.Add(u"DriverID=MySQL");
    params.Add(u"BaseDriverID=MySQL");
    params.Add(u"Server=127.0.0.1");
    params.Add(u"Port=3306");
    if (!DBLogin1 || !DBLogin1->Execute(true)) return;  // a cancelled sign-on saves nothing
    params.Add(U16(QStringLiteral("Database=") + m_.DATABASE_FILE2));
    params.Add(U16(QStringLiteral("User_Name=") + m_.USER_ID));
    params.Add(U16(QStringLiteral("Password=") + m_.PASSWORD));
  }
  // An existing file keeps its other tables; the designed one is re-created. A MySQL database is no
  // file: a table of that name already there is an error, not dropped.
  const bool exists = QFileInfo(m_.DATABASE_FILE2).isFile();
  params.Add(exists ? u"CreateDatabase=no" : u"CreateDatabase=yes");
  if (ext != QLatin1String(".FDB")) params.Add(U16(QStringLiteral("Database=") + m_.DATABASE_FILE2));
  table->SetConnection(&c);
  table->SetTableName(U16(Edit6->text().trimmed()));
  table->FieldDefs() = defs;
  c.Open();
  table->CreateTable(exists);
  if (table->Active()) table->Close();
  c.Close();
}

void TCreateEditTab::StoreTextRows(cds::TDataSet& target) {
  const sheetgrid::TSheetGridData& g = m_.GridExl2->GridData();
  // The grids let go of the data set while the rows go in (a grid following the new record would
  // post it before its values are set), and show the result afterwards.
  TDataSetModel* model = &target == m_.ClientDataSet2.get() ? m_.BindSourceDB4 : m_.BindSourceDB3;
  const rtl::TScopeExit detach([model, &target] { model->SetDataSet(&target); });
  model->SetDataSet(nullptr);
  const cds::TBulkChange bulk(target);  // the caller writes a client data set's file once
  const int first = m_.TEXTHEADER_FLG ? 1 : 0;
  for (int row = first; row < g.RowCount(); ++row) {
    bool any = false;
    for (int col = 0; col < g.TotalColCount(); ++col) any = any || !g.Cells(col, row).empty();
    if (!any) continue;
    target.Append();
    // The rows posted before stay; this one and the rest are not stored.
    cds::TEditScope edit(target);
    for (int k = 0; k < target.FieldCount() && k < g.TotalColCount(); ++k) {
      cds::TField& f = target.Fields(k);
      if (f.ReadOnly()) continue;
      const std::u16string& text = g.Cells(k, row);
      if (text.empty() && !cds::IsStringKind(f.DataType())) {
        f.SetNull();
      } else {
        f.SetAsString(text);
      }
    }
    edit.Post();
  }
}

}  // namespace app
