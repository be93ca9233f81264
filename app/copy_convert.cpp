// Copy / Convert: the two copy sides (From and To), their table combos and field lists, and the field
// arrays the match and the copy use.
#include "app/copy_convert.h"

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

#include "app/app_windows.h"
#include "app/copy_convert_tab.h"
#include "app/db_defaults.h"
#include "app/db_login.h"
#include "app/excel_out.h"
#include "app/qt_text.h"
#include "app/tesselyn_m.h"
#include "platform/rtl/abort.h"
#include "platform/sheetgrid/sheet_grid_view.h"
#include "platform/ui/exception_box.h"
#include "platform/ui/ui_service.h"

namespace app {

// ---- helpers without a window ----

QString FileExtension(const QString& fileName) {
  // The dot counts only after the last slash, so a dot in a folder name is not taken: "/a.b/file"
  // gives an empty string and "/a/x.old.cds" gives ".CDS". The result keeps its dot and is upper
  // case, which is why callers compare it with literals such as ".XLS".
  const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  if (dot < 0 || dot < slash) return QString();
  return fileName.mid(dot).toUpper();
}

QString FileNamePart(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? path : path.mid(slash + 1);
}

// Gives bytes rather than the declared length: a String of 10 gives 11, a WideString of 10 gives
// 22. LoadFieldArrays stores these values and AutoMatchLines compares them. A type not listed
// gives 0, so between two fields of such a type the size test passes.
int FieldDataSize(cds::TFieldType type, int size) {
  switch (type) {
    case cds::ftString:
      return size + 1;
    case cds::ftWideString:
      return (size + 1) * 2;
    case cds::ftSmallint:
    case cds::ftBoolean:
      return 2;
    case cds::ftInteger:
    case cds::ftAutoInc:
    case cds::ftDate:
      return 4;
    case cds::ftLargeint:
    case cds::ftFloat:
    case cds::ftCurrency:
    case cds::ftDateTime:
    case cds::ftTimeStamp:
      return 8;
    default:
      return 0;
  }
}

// The list boxes keep each field as text, for example "CITY - String - 25". FieldLineName and
// FieldDefFromLine take this text apart again, so a change to the separator must be made in all
// three.
QString FieldLine(const QString& name, const QString& typeName, int size) {
  return name + QStringLiteral(" - ") + typeName + QStringLiteral(" - ") + QString::number(size);
}

// Cuts before the first hyphen and drops the space in front of it: in "CITY - String - 25" the
// hyphen is at index 5, so the first 4 characters remain. A line without a hyphen, or starting
// with one, gives an empty name.
QString FieldLineName(const QString& line) {
  const qsizetype hyphen = line.indexOf(QLatin1Char('-'));
  if (hyphen <= 0) return QString();
  return line.left(hyphen - 1);
}

// Reverses FieldLine. The caller supplies typeOf, which turns the type name into a data type, so
// this function needs no access to the main window's type table.
cds::TFieldDef FieldDefFromLine(const QString& line, cds::TFieldType (*typeOf)(const QString&)) {
  const QString sep = QStringLiteral(" - ");
  cds::TFieldDef def;
  const qsizetype first = line.indexOf(sep);
  // A line without the separator is taken whole as the name of a String field of 255.
  if (first < 0) {
    def.Name = line.toStdU16String();
    def.DataType = cds::ftString;
    def.Size = 255;
    return def;
  }
  def.Name = line.left(first).toStdU16String();
  const QString rest = line.mid(first + sep.size()).trimmed();
  const qsizetype second = rest.indexOf(sep);
  QString typeName = (second < 0 ? rest : rest.left(second)).trimmed();
  const QString sizeText = second < 0 ? QString() : rest.mid(second + sep.size()).trimmed();
  // A self-numbering source field is looked up as LargeInt, so the new field takes the copied
  // numbers as ordinary values.
  if (typeName == QLatin1String("AutoInc")) typeName = QStringLiteral("LargeInt");
  def.DataType = typeOf(typeName);
  bool ok = false;
  const int size = sizeText.toInt(&ok);
  def.Size = ok && size > 0 ? size : 0;
  // A text field needs a length: "NOTE - String - x" has no readable number, so its size is first
  // 0 and then 255. Other types keep 0.
  if ((def.DataType == cds::ftString || def.DataType == cds::ftWideString) && def.Size == 0) def.Size = 255;
  return def;
}

// Each From field is first looked for by name, and only when no To field has that name does it
// take one by type and size. A From field that finds neither gives no line, so the result can be
// shorter than the From list.
QStringList AutoMatchLines(const TMatchSide& from, const TMatchSide& to) {
  QStringList out;
  std::vector<bool> used(static_cast<size_t>(to.Lines.size()), false);
  // Folds only the letters A to Z; accented letters must be the same on both sides to match.
  auto lowerAZ = [](QString s) {
    for (QChar& c : s)
      if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
    return s;
  };
  // The type and size arrays may be shorter than the list of lines. A missing entry reads as the
  // fallback instead of going past the end.
  auto at = [](const auto& v, qsizetype i, auto fallback) {
    return i < static_cast<qsizetype>(v.size()) ? v[static_cast<size_t>(i)] : fallback;
  };
  for (qsizetype i = 0; i < from.Lines.size(); ++i) {
    const QString name = lowerAZ(FieldLineName(from.Lines[i]));
    bool matched = false;
    for (qsizetype j = 0; j < to.Lines.size(); ++j) {
      if (lowerAZ(FieldLineName(to.Lines[j])) == name) {
        out << from.Lines[i] + QStringLiteral(" = ") + to.Lines[j];
        used[static_cast<size_t>(j)] = true;
        matched = true;
        break;
      }
    }
    if (matched) continue;
    const cds::TFieldType type = at(from.Types, i, cds::ftUnknown);
    const int size = at(from.Sizes, i, 0);
    // Takes the first unused To field of the same type that is at least as large. A From String of
    // 20 has size 21, so a To String of 10 (11) is passed over and one of 30 (31) is taken.
    for (qsizetype j = 0; j < to.Lines.size(); ++j) {
      if (used[static_cast<size_t>(j)]) continue;
      if (at(to.Types, j, cds::ftUnknown) != type || at(to.Sizes, j, 0) < size) continue;
      used[static_cast<size_t>(j)] = true;
      // Two spaces around the equals sign mark a match by type, one space a match by name.
      // FieldMapOf trims both parts, so it reads either form.
      out << from.Lines[i] + QStringLiteral("  =  ") + to.Lines[j];
      break;
    }
  }
  return out;
}

// Turns the match lines into pairs of From and To list indexes. The comparison ignores case and
// outer spaces, because splitting at the equals sign leaves the spaces on both parts.
std::vector<std::pair<int, int>> FieldMapOf(const QStringList& matchLines, const QStringList& fromLines,
                                            const QStringList& toLines) {
  auto find = [](const QStringList& lines, const QString& part) {
    const QString key = part.trimmed().toUpper();
    for (qsizetype i = 0; i < lines.size(); ++i)
      if (lines[i].trimmed().toUpper() == key) return static_cast<int>(i);
    return 0;
  };
  std::vector<std::pair<int, int>> map;
  for (const QString& line : matchLines) {
    const qsizetype p = line.indexOf(QLatin1Char('='));
    if (p < 0) {
      // A line without an equals sign still adds a pair, so the pair at index n belongs to match
      // line n.
      map.emplace_back(0, 0);
      continue;
    }
    map.emplace_back(find(fromLines, line.left(p)), find(toLines, line.mid(p + 1)));
  }
  return map;
}

// For a variant field the answer depends on the value it holds now, so it can change from one
// record to the next. It has to be asked again on each record.
bool HoldsText(const cds::TField& field) {
  const cds::TFieldType t = field.DataType();
  if (cds::IsStringKind(t) || cds::IsTextBlobKind(t)) return true;
  return t == cds::ftVariant && field.Value().Type() == rtl::VarType::String;
}

// Accepts an optional sign, digits with an optional point, and an optional exponent, with nothing
// left over. "12.", ".5" and "-1e3" pass; an empty text, ".", "1e" and "1,5" fail.
bool IsNumberText(const QString& text) {
  const QString s = text.trimmed();
  qsizetype i = 0;
  const qsizetype n = s.size();
  if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) ++i;
  // Digits before and after the point are counted together, so one on either side is enough.
  // isDigit also accepts digits of other scripts, and the test for codes below 128 leaves only 0
  // to 9.
  int digits = 0;
  while (i < n && s[i].isDigit() && s[i].unicode() < 128) ++i, ++digits;
  if (i < n && s[i] == QLatin1Char('.')) {
    ++i;
    while (i < n && s[i].isDigit() && s[i].unicode() < 128) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
    ++i;
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) ++i;
    int exp = 0;
    while (i < n && s[i].isDigit() && s[i].unicode() < 128) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == n;
}

// Makes a table name usable as a single file name inside a folder. "../x" first becomes ".._x" and
// then "_x" once its leading dots are gone. A name that ends up empty or blank becomes "table", so
// the caller always gets something to put before an extension.
QString SafeNameComponent(const QString& name) {
  QString out;
  for (QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
      out += QLatin1Char('_');
    else
      out += c;
  }
  while (out.startsWith(QLatin1Char('.'))) out.remove(0, 1);
  if (out.trimmed().isEmpty()) return QStringLiteral("table");
  return out;
}

// ---- the copy sides ----

namespace {

// Expects the upper-case form with its dot that FileExtension returns.
bool IsExcel(const QString& ext) { return ext == QLatin1String(".XLS") || ext == QLatin1String(".XLSX"); }

// The type name shown for a data type: the first entry of the field-type table with that type; a type
// the table does not hold shows its number.
QString TypeNameOf(const TTesselyn1& w, cds::TFieldType type) {
  // The two arrays run in parallel: entry j of one names the type at entry j of the other, so they
  // must be extended together.
  for (size_t j = 0; j < w.DATATYP_ARR.size(); ++j)
    if (w.DATATYP_ARR[j] == type) return w.DATATYPSTR_ARR[j];
  return QStringLiteral("Type%1").arg(static_cast<int>(type));
}

// Runs a function when the watched control is double-clicked.
class TDoubleClick : public QObject {
 public:
  // The parent owns the filter object and deletes it, so the caller can create it with new and
  // keep no pointer.
  TDoubleClick(QObject* parent, std::function<void()> fn) : QObject(parent), fn_(std::move(fn)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonDblClick) return QObject::eventFilter(watched, event);
    // Qt does not support exceptions passing through its event handling, so one thrown by the
    // function is shown here and goes no further.
    try {
      fn_();
    } catch (...) {
      ui::ShowException(std::current_exception());
    }
    // Reports the double-click as handled, so the watched control does not also act on it, as a
    // line edit does by selecting a word.
    return true;
  }

 private:
  std::function<void()> fn_;
};

}  // namespace

// Creates only what is still null, so it can be called before every use and keeps data sets that
// already exist. Number 3 serves the From side and 4 the To side; connection 5 lists the tables of
// files added for batch conversion.
void TTesselyn1::EnsureCopyDataSets() {
  for (auto* c : {&FDConnection3, &FDConnection4, &FDConnection5}) {
    if (!*c) {
      *c = std::make_unique<data::TConnection>();
      (*c)->SetLoginPrompt(false);
    }
  }
  // Each table is given the plain pointer of its connection, so the connections have to be created
  // first.
  if (!FDTable3) FDTable3 = std::make_unique<data::TTable>(FDConnection3.get());
  if (!FDTable4) FDTable4 = std::make_unique<data::TTable>(FDConnection4.get());
  if (!ClientDataSet3) ClientDataSet3 = std::make_unique<cds::TClientDataSet>();
  if (!ClientDataSet4) ClientDataSet4 = std::make_unique<cds::TClientDataSet>();
}

TCopyConvertTab::TCopyConvertTab(TTesselyn1& main) : m_(main) {}

TCopyConvertTab::~TCopyConvertTab() = default;

// The cast holds because EnsureCopyDataSets puts a data::TTable there. Until that has run the
// pointer is null, so the opening methods call it first.
data::TTable* TCopyConvertTab::CopyFromTable() const { return static_cast<data::TTable*>(m_.FDTable3.get()); }

data::TTable* TCopyConvertTab::CopyToTable() const { return static_cast<data::TTable*>(m_.FDTable4.get()); }

// The buttons, combos and edits must exist before this runs, since the connections and the event
// filter are attached to them directly.
void TCopyConvertTab::ConnectCopyTab() {
  // 3 stands for the From side and 4 for the To side, like the numbers of their connections and
  // tables.
  connect(TOpenFrBtn, &QPushButton::clicked, this, ui::Guard([this] { OpenCopyFile(3); }));
  connect(TOpenToBtn, &QPushButton::clicked, this, ui::Guard([this] { OpenCopyFile(4); }));
  connect(TCloseFrBtn, &QPushButton::clicked, this, ui::Guard([this] { TCloseFrBtnClick(); }));
  connect(TCloseToBtn, &QPushButton::clicked, this, ui::Guard([this] { TCloseToBtnClick(); }));
  // Qt emits activated only when the user picks an entry, not when code sets the index. That is
  // why ConvertBtnClick calls CMBCOPYFRTBLChange itself after it selects a table.
  connect(CMBCOPYFRTBL, &QComboBox::activated, this, ui::Guard([this] { CMBCOPYFRTBLChange(); }));
  connect(CMBCOPYTOTBL, &QComboBox::activated, this, ui::Guard([this] { CMBCOPYTOTBLChange(); }));
  connect(CpyAutoBtn, &QPushButton::clicked, this, ui::Guard([this] { CpyAutoBtnClick(); }));
  connect(CpySelMatBtn, &QPushButton::clicked, this, ui::Guard([this] { CpySelMatBtnClick(); }));
  connect(CpyCnclBtn, &QPushButton::clicked, this, ui::Guard([this] { CpyCnclBtnClick(); }));
  connect(CpyCopyCancelBtn, &QPushButton::clicked, this, ui::Guard([this] { CpyCopyCancelBtnClick(); }));
  connect(CpyCopyBtn, &QPushButton::clicked, this, ui::Guard([this] { CpyCopyBtnClick(); }));
  connect(TOpnFileCvnBtn, &QPushButton::clicked, this, ui::Guard([this] { TOpnFileCvnBtnClick(); }));
  connect(TDelFileBtn, &QPushButton::clicked, this, ui::Guard([this] { TDelFileBtnClick(); }));
  connect(TClrCnvBtn, &QPushButton::clicked, this, ui::Guard([this] { TClrCnvBtnClick(); }));
  connect(ConvertBtn, &QPushButton::clicked, this, ui::Guard([this] { ConvertBtnClick(); }));
  connect(TQryBtn, &QPushButton::clicked, this, ui::Guard([this] { TQryBtnClick(); }));
  connect(TCpyHelpBtn, &QPushButton::clicked, this, ui::Guard([this] { m_.THelpBtnClick(); }));
  // Double-clicking the target box chooses the conversion target.
  Edit7->installEventFilter(new TDoubleClick(this, [this] { Edit7DblClick(); }));
}

void TCopyConvertTab::OpenCopyFile(int side) {
  // A flag left set by a batch conversion would make OpenToFile use the table name passed to it,
  // which is empty here, instead of listing the file's tables.
  m_.FRMCONVRT_FLG = false;
  ui::FileDialogRequest request;
  request.title =
      side == 3 ? QStringLiteral("Select File To Copy From") : QStringLiteral("Select File To Copy To");
  request.filters = {QStringLiteral("DataSnap Files (*.cds)"),
                     QStringLiteral("Access Files (*.mdb)"),
                     QStringLiteral("SQLite Files (*.sdb)"),
                     QStringLiteral("Firebird Files (*.fdb)"),
                     QStringLiteral("Excell Files (*.xls *.xlsx)"),
                     QStringLiteral("Interbase (*.gdb)"),
                     QStringLiteral("All Database Files (*.cds *.mdb *.sdb *.fdb *.xls *.xlsx *.gdb)")};
  request.filterIndex = m_.HLDFILE_INDEX3;
  const ui::FileDialogResult chosen = ui::Ui().OpenFile(&m_, request);
  // Whatever happens, the match list and the status start empty.
  ListBox3->clear();
  m_.Label1->clear();
  if (!chosen.accepted || chosen.path.isEmpty()) return;
  const QString file = chosen.path;
  const QString ext = FileExtension(file);
  // The numbers are positions in the filter list above, counted from 1, so ".GDB" is 6. The two
  // must be changed together. Batch conversion has its own list in another order and remembers its
  // choice in HLDFILE_INDEX4.
  static const std::pair<const char*, int> kIndexes[] = {{".CDS", 1}, {".MDB", 2},  {".SDB", 3}, {".FDB", 4},
                                                         {".XLS", 5}, {".XLSX", 5}, {".GDB", 6}, {".DBF", 7}};
  for (const auto& [e, index] : kIndexes)
    if (ext == QLatin1String(e)) m_.HLDFILE_INDEX3 = index;
  if (side == 3) {
    OpenFromFile(file);
    // Set only after the file has opened. The table combo's handler reads the file name back from
    // this label, so it has to name the file this side really shows.
    Label14->setText(file);
  } else {
    OpenToFile(file, QString());
    Label15->setText(file);
  }
  ListBox3->clear();
}

// Rebuilds the connection from nothing for the given extension, opens it and returns the table to
// use first. With listTables set, that is the first table found, and the combo receives them all,
// so combo may be null only when listTables is false. Without a listing, dBase and MySQL return
// the file's own name and the other types an empty one, which the caller replaces. A cancelled
// sign-on throws.
QString TTesselyn1::ConnectCopySide(data::TConnection& c, const QString& fileName, const QString& ext,
                                    QComboBox* combo, bool listTables, const QString& createLine) {
  c.Close();
  data::TConnectionParams& params = c.Params();
  params.Clear();
  const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
  const QString folder = slash < 0 ? QString() : fileName.left(slash);
  const QString shortName = slash < 0 ? fileName : fileName.mid(slash + 1);
  QString tableName;
  if (ext == QLatin1String(".DBF")) {
    params.Add(u"DriverID=ODBC");
    params.Add(u"ODBCDriver={Driver do Microsoft dBase (*.dbf)}");
    params.Add(u"DataSource=dBase Files");
    // For dBase the folder is the database and the file is the table: "/data/cust.dbf" gives the
    // database "/data" and the table "cust.dbf".
    params.Add(U16(QStringLiteral("Database=") + folder));
    tableName = shortName;
  } else if (ext == QLatin1String(".MDB")) {
    params.Add(u"DriverID=MSAcc");
    params.Add(U16(QStringLiteral("Database=") + fileName));
  } else if (ext == QLatin1String(".SQL") || ext == QLatin1String(".MYD")) {
    params.Add(u"DriverID=MySQL");
    params.Add(u"Server=127.0.0.1");
    params.Add(u"Port=3306");
    // The server's account is asked once per run of the program and kept in USER_ID and PASSWORD.
    if (USER_ID.isEmpty() || PASSWORD.isEmpty()) {
      if (!DBLogin1 || !DBLogin1->Execute(true))
        throw cds::EDatabaseError("The sign-on for " + fileName.toStdString() + " was cancelled");
    }
    params.Add(U16(QStringLiteral("User_Name=") + USER_ID));
    params.Add(U16(QStringLiteral("Password=") + PASSWORD));
    params.Add(U16(QStringLiteral("Database=") + fileName));
    tableName = shortName;
  } else if (ext == QLatin1String(".SDB")) {
    params.Add(u"DriverID=SQLite");
    params.Add(U16(QStringLiteral("Database=") + fileName));
  } else if (ext == QLatin1String(".GDB") || ext == QLatin1String(".FDB")) {
    params.Add(ext == QLatin1String(".FDB") ? u"DriverID=FB" : u"DriverID=IB");
    // The preset account is tried without a question. When it is refused, the error reaches the
    // caller, and AddFileToConvert then asks for a sign-on for an ".FDB" file.
    params.Add(U16(QStringLiteral("User_Name=") + QLatin1String(kDefaultDbUser)));
    params.Add(U16(QStringLiteral("Password=") + SysdbaPasswordSetting()));
    params.Add(U16(QStringLiteral("Database=") + fileName));
  } else {
    params.Add(U16(QStringLiteral("Database=") + fileName));
  }
  // Added before Open because the driver reads its parameters there. ConvertTable uses it to say
  // whether the database may be created, for example "CreateDatabase=yes" for a target that does
  // not exist yet.
  if (!createLine.isEmpty()) params.Add(U16(createLine));
  c.Open();
  // A dBase file is itself the table, so the other tables of its folder are not offered.
  if (listTables && ext != QLatin1String(".DBF") && ext != QLatin1String(".DB")) {
    const std::vector<std::u16string> names = c.GetTableNames();
    if (names.empty()) {
      tableName = shortName;
    } else {
      tableName = Q(names.front());
      for (const auto& n : names) combo->addItem(Q(n));
    }
  }
  return tableName;
}

// Reads the structure of the chosen file into ListBox1, the table combo and the FR arrays; no
// records are copied here. Client data sets and database tables are closed again at the end, while
// a sheet stays loaded in GridExl1.
void TCopyConvertTab::OpenFromFile(const QString& fileName) {
  // A workbook is read before this side changes: Cancel in its password question leaves it as it was.
  // Its sheet goes into View/Edit's sheet grid: a changed sheet shown there is asked about first, and
  // Cancel leaves this side as it was too.
  std::unique_ptr<workbook::TXlsFile> book;
  if (IsExcel(FileExtension(fileName))) {
    book = OpenWorkbookFile(fileName);
    m_.AskBeforeCopySourceSheet(fileName);
  }
  m_.EnsureCopyDataSets();
  // Both flags are dropped first and at most one is set again below. With neither set, the source
  // is a database table.
  m_.FRCDS_FLG = false;
  m_.FREXL_FLG = false;
  // While SKIP_FLG is set, the combo handlers return at once, so filling or clearing a combo in
  // code does not open a table.
  m_.SKIP_FLG = true;
  CMBCOPYFRTBL->clear();
  m_.SKIP_FLG = false;
  ListBox1->clear();
  const QString ext = FileExtension(fileName);
  if (ext == QLatin1String(".CDS")) {
    if (m_.ClientDataSet3->Active()) m_.ClientDataSet3->Close();
    // The data set is reused from file to file. A filter or index left from the last one could
    // name fields this file does not have, so they go before Open.
    m_.ClientDataSet3->SetFilter(u"");
    m_.ClientDataSet3->SetFiltered(false);
    m_.ClientDataSet3->SetIndexFieldNames(u"");
    m_.ClientDataSet3->SetFileName(fileName.toStdString());
    m_.ClientDataSet3->Open();
    for (const cds::TFieldDef& d : m_.ClientDataSet3->FieldDefs())
      ListBox1->addItem(FieldLine(Q(d.Name), TypeNameOf(m_, d.DataType), d.Size));
    // Must run before Close, because it reads the fields of the open data set.
    LoadFieldArrays(QStringLiteral("FR"), ext);
    m_.FRCDS_FLG = true;
    m_.ClientDataSet3->Close();
    return;
  }
  if (IsExcel(ext)) {
    m_.FREXL_FLG = true;
    const QStringList sheets = LoadSheetNameList(m_.SheetGridExcelIO1, *book);
    m_.SKIP_FLG = true;
    CMBCOPYFRTBL->addItems(sheets);
    m_.SKIP_FLG = false;
    m_.ShowCopySourceSheet(*book, fileName, sheets.value(0));
    // Column 0 of the grid is not a field, so a total of 5 columns gives Field1 to Field4.
    for (int n = 1; n < m_.GridExl1->GridData().TotalColCount(); ++n)
      ListBox1->addItem(QStringLiteral("Field") + QString::number(n) + ExcelFieldSuffix());
    FRFIELDNAME_ARR.clear();
    // Each sheet column counts as a String of 256 bytes whatever its cells hold. In a match by
    // type, a To String of 255 (256 bytes) is large enough, while one of 100 (101 bytes) is not.
    FRFIELDTYPE_ARR.assign(static_cast<size_t>(ListBox1->count()), cds::ftString);
    FRFIELDSIZE_ARR.assign(static_cast<size_t>(ListBox1->count()), 256);
    return;
  }
  data::TTable* t = CopyFromTable();
  if (t->Active()) t->Close();
  t->SetFilter(u"");
  t->SetFiltered(false);
  t->SetIndexFieldNames(u"");
  m_.SKIP_FLG = true;
  // The first table found is opened, and the combo offers the others through CMBCOPYFRTBLChange.
  // SKIP_FLG covers the call because it fills that combo.
  const QString table = m_.ConnectCopySide(*m_.FDConnection3, fileName, ext, CMBCOPYFRTBL, true);
  m_.SKIP_FLG = false;
  t->SetTableName(U16(table));
  t->Open();
  for (int i = 0; i < t->FieldCount(); ++i) {
    const cds::TField& f = t->Fields(i);
    ListBox1->addItem(FieldLine(Q(f.FieldName()), TypeNameOf(m_, f.DataType()), f.Size()));
  }
  LoadFieldArrays(QStringLiteral("FR"), ext);
  t->Close();
}

// Does for the To side what OpenFromFile does for the From side. tableName counts only while
// FRMCONVRT_FLG is set, when ConvertTable has just created that table or sheet; otherwise the
// first one in the file is chosen.
void TCopyConvertTab::OpenToFile(const QString& fileName, const QString& tableName) {
  // As on the From side, a workbook is read first. Its sheet goes into Create/Edit's sheet grid: a
  // changed sheet shown there is asked about first, and Cancel leaves this side as it was too.
  std::unique_ptr<workbook::TXlsFile> book;
  if (FileExtension(fileName) == QLatin1String(".XLS")) {
    book = OpenWorkbookFile(fileName);
    if (!m_.KeepOrDropDesignChanges(QStringLiteral("reading %1 for Copy / Convert").arg(fileName)))
      throw rtl::EAbort("The sheet shown on Create/Edit stays.");
  }
  m_.EnsureCopyDataSets();
  m_.TOCDS_FLG = false;
  m_.TOEXL_FLG = false;
  m_.SKIP_FLG = true;
  CMBCOPYTOTBL->clear();
  m_.SKIP_FLG = false;
  ListBox2->clear();
  if (fileName.contains(QLatin1Char('/'))) {
    QString base = FileNamePart(fileName).trimmed();
    // Cuts at the first dot, unlike FileExtension, which looks for the last: "/d/sales.old.xls"
    // gives "sales".
    const qsizetype dot = base.indexOf(QLatin1Char('.'));
    if (dot >= 0) base = base.left(dot);
    m_.WKNAMEXL = base;
  }
  const QString ext = FileExtension(fileName);
  if (ext == QLatin1String(".CDS")) {
    if (m_.ClientDataSet4->Active()) m_.ClientDataSet4->Close();
    m_.ClientDataSet4->SetFileName(fileName.toStdString());
    m_.ClientDataSet4->Open();
    for (const cds::TFieldDef& d : m_.ClientDataSet4->FieldDefs())
      ListBox2->addItem(FieldLine(Q(d.Name), TypeNameOf(m_, d.DataType), d.Size));
    m_.TOCDS_FLG = true;
    LoadFieldArrays(QStringLiteral("TO"), ext);
    m_.ClientDataSet4->Close();
    return;
  }
  if (ext == QLatin1String(".XLS")) {
    m_.TOEXL_FLG = true;
    m_.Grid3->hide();
    m_.Grid4->hide();
    m_.GridExl2->show();
    // The sheets stay in the workbook: a copy rewrites only the sheet it writes.
    const QStringList sheets = LoadSheetNameList(m_.SheetGridExcelIO2, *book);
    m_.SKIP_FLG = true;
    CMBCOPYTOTBL->addItems(sheets);
    // The first sheet is the default. In a conversion the sheet just written is looked for by
    // name, ignoring case as Excel does with sheet names.
    qsizetype chosen = 0;
    if (m_.FRMCONVRT_FLG && !tableName.isEmpty()) {
      for (qsizetype i = 0; i < sheets.size(); ++i)
        if (sheets[i].compare(tableName, Qt::CaseInsensitive) == 0) chosen = i;
    }
    CMBCOPYTOTBL->setCurrentIndex(static_cast<int>(chosen));
    m_.SKIP_FLG = false;
    m_.ShowCopyTargetSheet(*book, fileName, sheets.value(chosen));
    // The To list must have a line for each From field, even when the sheet is narrower. With 6
    // From fields and a grid total of 5, cols is max(5, 7) = 7, giving 6 lines. With a grid total
    // of 9 there are 8 lines, the last two being Field7 and Field8.
    const int cols = std::max(m_.GridExl2->GridData().TotalColCount(), ListBox1->count() + 1);
    for (int j = 0; j < cols - 1; ++j) {
      // Repeating the From line gives both sides the same field name, so the automatic match can
      // pair these columns by name.
      if (j < ListBox1->count())
        ListBox2->addItem(ListBox1->item(j)->text() + ExcelFieldSuffix());
      else
        ListBox2->addItem(QStringLiteral("Field") + QString::number(j + 1) + ExcelFieldSuffix());
    }
    TOFIELDTYPE_ARR.assign(static_cast<size_t>(ListBox2->count()), cds::ftString);
    TOFIELDSIZE_ARR.assign(static_cast<size_t>(ListBox2->count()), 256);
    return;
  }
  data::TTable* t = CopyToTable();
  if (t->Active()) t->Close();
  // The old table name belongs to the previous database, so it is cleared before the connection is
  // rebuilt for another file.
  t->SetTableName(u"");
  m_.FDConnection4->Close();
  // A conversion writes to one known table, so the database's tables are not listed and the combo
  // receives only that name.
  QString table = m_.ConnectCopySide(*m_.FDConnection4, fileName, ext, CMBCOPYTOTBL, !m_.FRMCONVRT_FLG);
  if (m_.FRMCONVRT_FLG) {
    table = tableName;
    CMBCOPYTOTBL->addItem(tableName);
  }
  t->SetTableName(U16(table));
  t->Open();
  for (int i = 0; i < t->FieldCount(); ++i) {
    const cds::TField& f = t->Fields(i);
    ListBox2->addItem(FieldLine(Q(f.FieldName()), TypeNameOf(m_, f.DataType()), f.Size()));
  }
  LoadFieldArrays(QStringLiteral("TO"), ext);
  t->Close();
}

// Reads the fields of another table or sheet in the file already chosen. For a database the
// connection made by OpenFromFile is still set up, so only the table name changes; a workbook is
// opened again from the name in Label14.
void TCopyConvertTab::CMBCOPYFRTBLChange() {
  if (m_.SKIP_FLG) return;
  const QString file = Label14->text();
  const QString ext = FileExtension(file);
  std::unique_ptr<workbook::TXlsFile> book;
  if (IsExcel(ext)) book = OpenWorkbookFile(file);
  if (book) {
    m_.ShowCopySourceSheet(*book, file, CMBCOPYFRTBL->currentText());
    ListBox1->clear();
    for (int n = 1; n < m_.GridExl1->GridData().TotalColCount(); ++n)
      ListBox1->addItem(QStringLiteral("Field") + QString::number(n) + ExcelFieldSuffix());
    FRFIELDTYPE_ARR.assign(static_cast<size_t>(ListBox1->count()), cds::ftString);
    FRFIELDSIZE_ARR.assign(static_cast<size_t>(ListBox1->count()), 256);
    return;
  }
  ListBox1->clear();
  if (m_.FRCDS_FLG) return;
  data::TTable* t = CopyFromTable();
  if (t->Active()) t->Close();
  // For a dBase file the combo is empty, and the table name set by OpenFromFile stays in use.
  if (!CMBCOPYFRTBL->currentText().isEmpty()) t->SetTableName(U16(CMBCOPYFRTBL->currentText()));
  t->Open();
  m_.NUMFIELDS = t->FieldCount() - 1;
  for (int i = 0; i < t->FieldCount(); ++i) {
    const cds::TField& f = t->Fields(i);
    const QString typeName = TypeNameOf(m_, f.DataType());
    // A String field that reports no length is shown as 25. Only the line changes: LoadFieldArrays
    // still works from the reported 0 and stores 1 byte.
    const int size = typeName == QLatin1String("String") && f.Size() == 0 ? 25 : f.Size();
    ListBox1->addItem(FieldLine(Q(f.FieldName()), typeName, size));
  }
  // The arrays follow the chosen table, so the match compares this table's types.
  LoadFieldArrays(QStringLiteral("FR"), ext);
}

// The source sheet lives in GridExl1, which View/Edit also uses, so another sheet may have taken
// its place since it was read. File and sheet name must both agree with copySource_; otherwise the
// workbook is opened and the sheet loaded again. Other kinds of source need nothing.
void TTesselyn1::ReadCopySourceSheetAgainIfGone() {
  if (!FREXL_FLG) return;
  const QString file = CopyConvert().Label14->text();
  const QString sheet = CopyConvert().CMBCOPYFRTBL->currentText();
  if (copySource_.File == file && copySource_.Sheet == sheet) return;
  const std::unique_ptr<workbook::TXlsFile> book = OpenWorkbookFile(file);
  ShowCopySourceSheet(*book, file, sheet);
}

void TCopyConvertTab::CMBCOPYTOTBLChange() {
  if (m_.SKIP_FLG) return;
  const QString file = Label15->text();
  const QString ext = FileExtension(file);
  std::unique_ptr<workbook::TXlsFile> book;
  if (IsExcel(ext)) book = OpenWorkbookFile(file);
  // Asked before ListBox2 is cleared, so after Cancel the field list still describes the sheet
  // that stays in the grid.
  if (book && !m_.KeepOrDropDesignChanges(QStringLiteral("reading the sheet \"%1\" of %2 for Copy / Convert")
                                              .arg(CMBCOPYTOTBL->currentText(), file))) {
    // Cancel: the sheet read before stays chosen.
    const int before = CMBCOPYTOTBL->findText(m_.copyTarget_.Sheet, Qt::MatchExactly);
    // The combo already shows the new choice when this handler runs, so it has to be set back to
    // the sheet still loaded.
    m_.SKIP_FLG = true;
    if (before >= 0) CMBCOPYTOTBL->setCurrentIndex(before);
    m_.SKIP_FLG = false;
    return;
  }
  ListBox2->clear();
  if (book) {
    m_.ShowCopyTargetSheet(*book, file, CMBCOPYTOTBL->currentText());
    for (int n = 1; n < m_.GridExl2->GridData().TotalColCount(); ++n)
      ListBox2->addItem(QStringLiteral("Field") + QString::number(n) + ExcelFieldSuffix());
    TOFIELDTYPE_ARR.assign(static_cast<size_t>(ListBox2->count()), cds::ftString);
    TOFIELDSIZE_ARR.assign(static_cast<size_t>(ListBox2->count()), 256);
    return;
  }
  if (m_.TOCDS_FLG) return;
  data::TTable* t = CopyToTable();
  if (t->Active()) t->Close();
  t->SetTableName(U16(CMBCOPYTOTBL->currentText()));
  t->Open();
  for (int i = 0; i < t->FieldCount(); ++i) {
    const cds::TField& f = t->Fields(i);
    const QString typeName = TypeNameOf(m_, f.DataType());
    const int size = typeName == QLatin1String("String") && f.Size() == 0 ? 25 : f.Size();
    ListBox2->addItem(FieldLine(Q(f.FieldName()), typeName, size));
  }
  LoadFieldArrays(QStringLiteral("TO"), ext);
  t->Close();
}

// The data set for this side must be open, since its fields are read here. Any side other than
// "FR" means To, and the extension decides between the client data set and the database table.
void TCopyConvertTab::LoadFieldArrays(const QString& side, const QString& ext) {
  const bool from = side == QLatin1String("FR");
  cds::TDataSet* source = nullptr;
  if (ext == QLatin1String(".CDS"))
    source = from ? static_cast<cds::TDataSet*>(m_.ClientDataSet3.get()) : m_.ClientDataSet4.get();
  else
    source = from ? m_.FDTable3.get() : m_.FDTable4.get();
  auto& names = from ? FRFIELDNAME_ARR : TOFIELDNAME_ARR;
  auto& sizes = from ? FRFIELDSIZE_ARR : TOFIELDSIZE_ARR;
  auto& types = from ? FRFIELDTYPE_ARR : TOFIELDTYPE_ARR;
  // The three arrays are rebuilt together in field order, so index i in each describes line i of
  // the list box. AutoMatchLines depends on that agreement.
  names.clear();
  sizes.clear();
  types.clear();
  const int count = source->FieldCount();
  // NUMFIELDS holds the last field index, not the count: 5 fields give 4. Outside a conversion
  // only the From side sets it here, so opening a target does not disturb it.
  if (from || m_.FRMCONVRT_FLG) m_.NUMFIELDS = count - 1;
  for (int i = 0; i < count; ++i) {
    const cds::TField& f = source->Fields(i);
    names.push_back(Q(f.FieldName()));
    sizes.push_back(FieldDataSize(f.DataType(), f.Size()));
    types.push_back(f.DataType());
  }
}

// Empties only the combo and the field list. The source flags, the FR arrays and the file label
// keep their values until a file is opened again.
void TCopyConvertTab::TCloseFrBtnClick() {
  m_.SKIP_FLG = true;
  CMBCOPYFRTBL->clear();
  m_.SKIP_FLG = false;
  ListBox1->clear();
}

// Does the same for the To side, leaving its flags, arrays and label as they are.
void TCopyConvertTab::TCloseToBtnClick() {
  m_.SKIP_FLG = true;
  CMBCOPYTOTBL->clear();
  m_.SKIP_FLG = false;
  ListBox2->clear();
}

}  // namespace app
