// Copy / Convert: batch conversion. Files collected in the convert tree are converted table by table
// into a client data-set file per table, a database or an Excel workbook, through the copy sides, the
// automatic match and the copy routines.
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/app_windows.h"
#include "app/copy_convert.h"
#include "app/copy_convert_tab.h"
#include "app/db_defaults.h"
#include "app/db_login.h"
#include "app/excel_out.h"
#include "app/qt_text.h"
#include "app/tesselyn_m.h"
#include "grid_excel/cell_values.h"
#include "grid_excel/grid_export.h"
#include "grid_excel/workbook_password.h"
#include "platform/rtl/scope_exit.h"
#include "platform/ui/ui_service.h"

namespace app {

namespace {

const char* const kCategories[7] = {"MS Access", "DataSnap", "DBExpress", "Interbase",
                                    "FireBird",  "Excel",    "dBase"};
// Target types of the conversion and their extensions.
const char* const kTargetExtensions[6] = {".CDS", ".SDB", ".GDB", ".FDB", ".XLS", ".MYD"};

TTesselyn1* gTypeTableOwner = nullptr;

// The data type of a type name by the field-type table (String when the name is not in it).
cds::TFieldType TypeOfName(const QString& name) {
  if (gTypeTableOwner) {
    for (size_t j = 0; j < gTypeTableOwner->DATATYPSTR_ARR.size(); ++j)
      if (gTypeTableOwner->DATATYPSTR_ARR[j].compare(name, Qt::CaseInsensitive) == 0)
        return gTypeTableOwner->DATATYP_ARR[j];
  }
  return cds::ftString;
}

QString FolderOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : path.left(slash + 1);
}

// One more try for a refused Access or Firebird file, after the sign-on: an Access file asks for its
// password, a Firebird file for a user and password preset with the system account. False when the
// sign-on was cancelled; a second refusal is the driver's to tell.
bool ConvertSignOnRetry(TTesselyn1& w, data::TConnection& c, const QString& file, const QString& ext) {
  data::TConnectionParams& params = c.Params();
  if (ext == QLatin1String(".MDB")) {
    if (!DBLogin1 || !DBLogin1->Execute(false)) return false;
    params.Clear();
    params.Add(u"DriverID=MSAcc");
    params.Add(U16(QStringLiteral("Database=") + file));
    params.Add(U16(QStringLiteral("Password=") + w.PASSWORD));
  } else {
    w.USER_ID = QLatin1String(kDefaultDbUser);
    w.PASSWORD = w.SysdbaPasswordSetting();
    if (!DBLogin1 || !DBLogin1->Execute(true)) return false;
    params.Clear();
    params.Add(u"DriverID=FB");
    params.Add(u"BaseDriverID=IB");
    params.Add(U16(QStringLiteral("Database=") + file));
    params.Add(U16(QStringLiteral("Password=") + w.PASSWORD));
    params.Add(U16(QStringLiteral("User_Name=") + w.USER_ID));
  }
  c.Open();
  return true;
}

// The field of sheet column `col`: the type all its values share (numbers Float, dates Date or
// DateTime, booleans Boolean); a column of texts, or of values of several kinds, stays a String long
// enough for its longest value. Empty cells do not count.
void SheetColumnField(const sheetgrid::TSheetGridData& grid, int col, cds::TFieldDef& def) {
  bool any = false, mixed = false, wholeDays = true;
  grid_excel::TStoredValue::TKind kind = grid_excel::TStoredValue::svEmpty;
  size_t longest = 0;
  for (int r = 1; r < grid.RowCount(); ++r) {
    const grid_excel::TStoredValue v = grid_excel::StoredValue(grid, col, r);
    if (v.Kind == grid_excel::TStoredValue::svEmpty) continue;
    longest = std::max(longest, grid_excel::StoredText(v).size());
    if (v.Kind == grid_excel::TStoredValue::svDate && v.Number != std::floor(v.Number)) wholeDays = false;
    if (any && v.Kind != kind) mixed = true;
    kind = v.Kind;
    any = true;
  }
  def.DataType = cds::ftString;
  def.Size = std::max(def.Size, static_cast<int>(std::min<size_t>(longest, 1u << 20)));
  if (!any || mixed) return;
  switch (kind) {
    case grid_excel::TStoredValue::svNumber:
      def.DataType = cds::ftFloat;
      def.Size = 0;
      break;
    case grid_excel::TStoredValue::svDate:
      def.DataType = wholeDays ? cds::ftDate : cds::ftDateTime;
      def.Size = 0;
      break;
    case grid_excel::TStoredValue::svBoolean:
      def.DataType = cds::ftBoolean;
      def.Size = 0;
      break;
    default:
      break;
  }
}

}  // namespace

void TCopyConvertTab::TClrCnvBtnClick() {
  if (!TreeView1) return;
  TreeView1->setUpdatesEnabled(false);
  TreeView1->clear();
  for (int i = 0; i < 7; ++i) {
    auto* node = new QTreeWidgetItem(TreeView1);
    node->setText(0, i == 3 ? QStringLiteral("InterBase") : QString::fromLatin1(kCategories[i]));
  }
  TreeView1->setUpdatesEnabled(true);
  if (Edit7) Edit7->clear();
  if (Edit8) Edit8->clear();
  m_.SKIP_FLG = true;
  if (CMBCOPYFRTBL) CMBCOPYFRTBL->clear();
  if (CMBCOPYTOTBL) CMBCOPYTOTBL->clear();
  m_.SKIP_FLG = false;
  if (ListBox1) ListBox1->clear();
  if (ListBox2) ListBox2->clear();
}

void TCopyConvertTab::TOpnFileCvnBtnClick() {
  ui::FileDialogRequest request;
  request.title = QStringLiteral("Select File To Copy From");
  request.filters = {QStringLiteral("DataSnap Files (*.cds)"),
                     QStringLiteral("Access Files (*.mdb)"),
                     QStringLiteral("SQLite Files (*.sdb)"),
                     QStringLiteral("Interbase Files (*.gdb)"),
                     QStringLiteral("Firebird Files (*.fdb)"),
                     QStringLiteral("Excell Files (*.xls *.xlsx)"),
                     QStringLiteral("All Database Files (*.cds *.mdb *.sdb *.fdb *.xls *.xlsx *.gdb)")};
  request.filterIndex = m_.HLDFILE_INDEX4;
  const ui::FileDialogResult chosen = ui::Ui().OpenFile(&m_, request);
  if (!chosen.accepted || chosen.path.isEmpty()) return;
  AddFileToConvert(chosen.path);
}

void TCopyConvertTab::AddFileToConvert(const QString& file) {
  m_.EnsureCopyDataSets();
  if (TreeView1->topLevelItemCount() < 7) TClrCnvBtnClick();
  const QString ext = FileExtension(file);
  static const std::pair<const char*, int> kIndexes[] = {{".CDS", 1}, {".MDB", 2}, {".SDB", 3},  {".GDB", 4},
                                                         {".FDB", 5}, {".XLS", 6}, {".XLSX", 6}, {".DBF", 7}};
  for (const auto& [e, index] : kIndexes)
    if (ext == QLatin1String(e)) m_.HLDFILE_INDEX4 = index;
  auto addNode = [this](int category, const QString& text, const QStringList& children) {
    auto* node = new QTreeWidgetItem(TreeView1->topLevelItem(category));
    node->setText(0, text);
    for (const QString& c : children) (new QTreeWidgetItem(node))->setText(0, c);
    TreeView1->topLevelItem(category)->setExpanded(true);
  };
  if (ext == QLatin1String(".CDS")) {
    addNode(1, file, {});
  } else if (ext == QLatin1String(".XLS") || ext == QLatin1String(".XLSX")) {
    addNode(5, file, LoadSheetNameList(m_.SheetGridExcelIO1, file));
  } else if (ext == QLatin1String(".DBF")) {
    addNode(6, file, {});
  } else if (ext == QLatin1String(".MDB") || ext == QLatin1String(".SDB") || ext == QLatin1String(".GDB") ||
             ext == QLatin1String(".FDB") || ext == QLatin1String(".MYD") || ext == QLatin1String(".SQL")) {
    const int category = ext == QLatin1String(".MDB")   ? 0
                         : ext == QLatin1String(".GDB") ? 3
                         : ext == QLatin1String(".FDB") ? 4
                                                        : 2;
    // The listing connection is closed on every way out.
    const rtl::TScopeExit closeListing([c = m_.FDConnection5.get()] { c->Close(); });
    QStringList children;
    try {
      QComboBox names;
      m_.ConnectCopySide(*m_.FDConnection5, file, ext, &names, true);
      for (int i = 0; i < names.count(); ++i) children << names.itemText(i);
    } catch (const std::exception& e) {
      m_.FDConnection5->Close();
      if (ext != QLatin1String(".MDB") && ext != QLatin1String(".FDB")) {
        ui::ShowMessage(
            &m_, QStringLiteral("The file %1 cannot be opened: %2").arg(file, QString::fromUtf8(e.what())));
        return;
      }
      if (!ConvertSignOnRetry(m_, *m_.FDConnection5, file, ext)) return;
      for (const std::u16string& n : m_.FDConnection5->GetTableNames())
        children << QString::fromStdU16String(n);
    }
    if (!children.isEmpty()) addNode(category, file, children);
  }
}

void TCopyConvertTab::TDelFileBtnClick() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (!node || !node->parent()) return;
  if (!ui::AskYesNo(&m_, QStringLiteral("Do You Want to Delete - ") + node->text(0) + QStringLiteral(" ?")))
    return;
  delete node;
}

void TCopyConvertTab::Edit7DblClick() {
  const int index = CMBCNVTOFILE->currentIndex();
  if (index < 0 || index >= 6) return;
  const QString ext = QString::fromLatin1(kTargetExtensions[index]).toLower();
  ui::FileDialogRequest request;
  request.title =
      QStringLiteral("Select Location to Copy File. Leave word FileName in selection and Click Open.");
  request.fileName = QStringLiteral("FileName");
  // A save dialog, so a file that does not exist yet can be named.
  request.confirmOverwrite = false;
  const ui::FileDialogResult chosen = ui::Ui().SaveFile(&m_, request);
  if (!chosen.accepted || chosen.path.isEmpty()) return;
  // A name typed with the type's extension keeps it once.
  QString path = chosen.path;
  if (path.endsWith(ext, Qt::CaseInsensitive)) path.chop(ext.size());
  Edit7->setText(path + ext);
  Edit8->setText(FileNamePart(path).trimmed() + ext);
}

bool TCopyConvertTab::ValidateConvertTarget() {
  auto fail = [this](const char* text, QLineEdit* focus) {
    ui::ShowMessage(&m_, QString::fromLatin1(text));
    focus->setFocus();
    return false;
  };
  if (Edit7->text().trimmed().isEmpty())
    return fail("Folder Path cannot be blank. Double Click to Find Folder.", Edit7);
  if (!QFileInfo(FolderOf(Edit7->text())).isDir())
    return fail("Folder Path Invalid. Double Click to Find Folder.", Edit7);
  if (Edit8->text().trimmed().isEmpty())
    return fail("File Name cannot be blank. Enter File Name with Extension.", Edit8);
  const int index = CMBCNVTOFILE->currentIndex();
  const QString ext = FileExtension(Edit8->text().trimmed());
  if ((index == 0 || index == 1 || index == 4 || index == 5) &&
      ext != QLatin1String(kTargetExtensions[index]))
    return fail("File Name and File Type Selected to Create, must have the same File Extension.", Edit8);
  return true;
}

void TCopyConvertTab::NameConvertTargetAfterSource() {
  // The target is the name in the file-name box, in the folder of the location box: a name the user
  // typed there holds. Only the location dialog's word "FileName", left as it was, stands for the name
  // of the first file to convert, never for a file called FileName.
  const QString typed = Edit8->text().trimmed();
  const QString ext = FileExtension(typed);
  QString base = typed;
  if (!ext.isEmpty()) base.chop(ext.size());
  QString named = FolderOf(Edit7->text().trimmed()) + typed;
  if (base.compare(QLatin1String("FileName"), Qt::CaseInsensitive) == 0) {
    QString source;
    for (int i = 0; i < TreeView1->topLevelItemCount() && source.isEmpty(); ++i)
      if (TreeView1->topLevelItem(i)->childCount() > 0)
        source = TreeView1->topLevelItem(i)->child(0)->text(0);
    if (!source.isEmpty()) {
      QString name = FileNamePart(source).trimmed();
      const qsizetype dot = name.indexOf(QLatin1Char('.'));
      if (dot > 0) name = name.left(dot);
      name = SafeNameComponent(name);
      const QString suffix = typed.right(ext.size());
      named = FolderOf(Edit7->text().trimmed()) + name + suffix;
      // The source itself is never the target.
      if (QFileInfo(named) == QFileInfo(source))
        named = FolderOf(Edit7->text().trimmed()) + name + QStringLiteral("-converted") + suffix;
    }
  }
  Edit7->setText(named);
  Edit8->setText(FileNamePart(named));
}

void TCopyConvertTab::ConvertBtnClick() {
  if (COPY_RUNNING) return;
  if (!ValidateConvertTarget()) return;
  NameConvertTargetAfterSource();
  // An encrypted workbook, read and written several times over the conversion, asks its password once.
  const grid_excel::TWorkbookPasswordMemo passwords;
  // The workbook written is opened in the desktop's program once, when the conversion ends, not after
  // each of its sheets.
  grid_excel::TASGIOOptions& o = m_.SheetGridExcelIO2.Options();
  const bool showAtEnd = o.ExportShowInExcel;
  const rtl::TScopeExit restoreShow([&o, showAtEnd] { o.ExportShowInExcel = showAtEnd; });
  o.ExportShowInExcel = false;
  QString lastTable;
  for (int i = 0; i < TreeView1->topLevelItemCount() && i < 7; ++i) {
    QTreeWidgetItem* category = TreeView1->topLevelItem(i);
    for (int f = 0; f < category->childCount(); ++f) {
      QTreeWidgetItem* fileNode = category->child(f);
      const QString file = fileNode->text(0);
      OpenFromFile(file);
      Label14->setText(file);
      if (fileNode->childCount() == 0) {
        QString name = FileNamePart(file).trimmed();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0) name = name.left(dot);
        ConvertTable(Edit7->text(), name);
        lastTable = name;
        continue;
      }
      for (int t = 0; t < fileNode->childCount(); ++t) {
        const QString table = fileNode->child(t)->text(0);
        const int at = CMBCOPYFRTBL->findText(table, Qt::MatchExactly);
        if (at >= 0) {
          CMBCOPYFRTBL->setCurrentIndex(at);
          CMBCOPYFRTBLChange();
        }
        ConvertTable(Edit7->text(), table);
        lastTable = table;
      }
    }
  }
  m_.FRMCONVRT_FLG = false;
  QString target = Edit7->text();
  if (CMBCNVTOFILE->currentIndex() == 0 && !lastTable.isEmpty())
    target = FolderOf(target) + SafeNameComponent(lastTable) + QStringLiteral(".cds");
  Edit7->setText(target);
  // The target is shown on View/Edit (a workbook too: the view must not go on showing another file
  // under the target's name).
  if (FileExtension(target) != QLatin1String(".MYD")) {
    m_.OpenViewFile(target);
    m_.DATABASE_FILE = target;
  }
  m_.Label1->setText(target);
  if (showAtEnd && FileExtension(target) == QLatin1String(".XLS") && QFileInfo::exists(target) &&
      grid_excel::GridExportServices().ShellOpen)
    grid_excel::GridExportServices().ShellOpen(target.toStdU16String());
}

void TCopyConvertTab::ConvertTable(const QString& target, const QString& table) {
  m_.EnsureCopyDataSets();
  gTypeTableOwner = &m_;
  m_.FRMCONVRT_FLG = true;
  const QString ext = FileExtension(target);
  cds::TFieldDefs defs;
  for (int i = 0; i < ListBox1->count(); ++i) {
    cds::TFieldDef d = FieldDefFromLine(ListBox1->item(i)->text(), &TypeOfName);
    // A sheet's columns take the type their cells' values have (its field lines say only "String").
    if (m_.FREXL_FLG) SheetColumnField(m_.GridExl1->GridData(), i + 1, d);
    defs.Add(d.Name, d.DataType, d.Size);
  }
  if (ext == QLatin1String(".CDS")) {
    // One file per table, named after the table inside the target's folder.
    const QString file = FolderOf(target) + SafeNameComponent(table) + QStringLiteral(".cds");
    Edit8->setText(SafeNameComponent(table) + QStringLiteral(".cds"));
    if (QFileInfo::exists(file) &&
        !ui::AskYesNo(&m_, QStringLiteral("The file %1 already exists. Replace it?").arg(file)))
      return;
    cds::TClientDataSet fresh;
    fresh.FieldDefs() = defs;
    fresh.CreateDataSet();
    fresh.SaveToFile(file.toStdString());
    fresh.Close();
    OpenToFile(file, table);
    Label15->setText(file);
    ListBox3->clear();
  } else if (ext == QLatin1String(".XLS")) {
    // The sheet starts with a header row of the field names; the copy appends the records below it. A
    // sheet copied from a workbook has its own rows, each in its place: no header is put above them.
    sheetgrid::TSheetGridData header;
    ResetGrid(header, ListBox1->count() + 1, 2);
    TTextCells names;
    for (int i = 0; i < ListBox1->count() && !m_.FREXL_FLG; ++i) {
      header.SetCells(i + 1, 1, defs[i].Name);
      names.Mark(i + 1, 1);
    }
    grid_excel::TSheetGridExcelIO headerIO(&header);
    if (QFileInfo::exists(target)) {
      const QStringList sheets = LoadSheetNameList(headerIO, target);
      for (const QString& s : sheets) {
        if (s.compare(table, Qt::CaseInsensitive) == 0 &&
            !ui::AskYesNo(
                &m_, QStringLiteral("The sheet %1 already exists in %2. Replace it?").arg(table, target)))
          return;
      }
    }
    ExportGridToXls(headerIO, target, table, false, &names);
    OpenToFile(target, table);
    Label15->setText(target);
  } else {
    data::TTable* t = CopyToTable();
    if (t->Active()) t->Close();
    data::TConnection& c = *m_.FDConnection4;
    const bool mysql = ext == QLatin1String(".MYD") || ext == QLatin1String(".SQL");
    const bool exists = !mysql && QFileInfo::exists(target);
    m_.ConnectCopySide(c, target, ext, nullptr, false,
                       exists ? QStringLiteral("CreateDatabase=no") : QStringLiteral("CreateDatabase=yes"));
    // Only the converted table is created; an existing table of that name is replaced when the user
    // agrees, and no other table of the database is touched.
    if (c.TableExists(U16(table))) {
      if (!ui::AskYesNo(
              &m_, QStringLiteral("The table %1 already exists in %2. Replace it?").arg(table, target))) {
        c.Close();
        return;
      }
      c.CreateTable(U16(table), defs, true);
    } else {
      c.CreateTable(U16(table), defs, false);
    }
    c.Close();
    OpenToFile(target, table);
    Label15->setText(target);
  }
  CpyAutoBtnClick();
  CpyCopyBtnClick();
  m_.TabControl1->setCurrentIndex(0);
}

}  // namespace app
