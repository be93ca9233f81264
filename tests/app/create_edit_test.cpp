// Create/Edit: designing a table, saving it in each format (with the backup of the old file and its
// restoration when a re-creation fails), text files into the design grid, the data-entry form.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <random>

#include "app/copy_convert_tab.h"
#include "app/create_edit_tab.h"
#include "app/data_entry_form.h"
#include "app/data_grid.h"
#include "app/db_login.h"
#include "app/design_text.h"
#include "app/email_windows.h"
#include "app/excel_grid_panel.h"
#include "app/help_win.h"
#include "app/share_lan.h"
#include "app/style_list.h"
#include "platform/data/connection.h"
#include "platform/data/table.h"
#include "platform/sheetgrid/sheet_grid_view.h"
#include "tests/app/app_test_support.h"
#include "tests/support/ci_required.h"

namespace {

using apptest::OpenCds;
using apptest::ProgramFolder;

QString CreateEditRunProgram(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(-1);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QByteArray CreateEditReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct FieldSpec {
  const char* name;
  const char* type;
  const char* size;
};
// The design of the customer table.
const FieldSpec kCust[] = {{"ID", "AutoInc", ""},
                           {"Name", "String", "30"},
                           {"Price", "Float", ""},
                           {"Active", "Boolean", ""},
                           {"Notes", "Memo", ""}};

class CreateEdit : public ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    Start();
    Main().show();
    Main().TabControl1->setCurrentWidget(Main().TabItem2);
  }
  // A file chosen in the next file dialog.
  void Choose(const QString& path) {
    ui::FileDialogResult r;
    r.accepted = true;
    r.path = path;
    script->QueueFile(r);
  }
  // New on a file name, then the fields typed into the field editor one by one.
  void Design(const QString& path, const QString& table, const std::vector<FieldSpec>& fields) {
    Choose(path);
    Main().CreateEdit().TDsgnNewBtn->click();
    Main().CreateEdit().Edit6->setText(table);
    for (const FieldSpec& f : fields) {
      Main().CreateEdit().Edit4->setText(QLatin1String(f.name));
      Main().CreateEdit().CMBFIELDTYP2->setCurrentIndex(
          Main().CreateEdit().FieldTypeIndexOfName(QLatin1String(f.type)));
      Main().CreateEdit().Edit5->setText(QLatin1String(f.size));
      Main().CreateEdit().DBSaveBtn->click();
    }
  }
  void DesignCust(const QString& path) {
    Design(path, QStringLiteral("cust"), {std::begin(kCust), std::end(kCust)});
  }
  // The structure grid's rows as "name type size" texts.
  QStringList StructureRows() {
    QStringList rows;
    for (int r = 0; r < Main().CreateEdit().StringGrid2->rowCount(); ++r) {
      rows << Main().CreateEdit().DesignCell(r, 0) + QLatin1Char(' ') + Main().CreateEdit().DesignCell(r, 1) +
                  QLatin1Char(' ') + Main().CreateEdit().DesignCell(r, 2);
    }
    return rows;
  }
  std::string Messages() const {
    std::string s;
    for (const auto& m : script->Messages()) s += m.text.toStdString() + "\n";
    return s;
  }
};

// The field names and kinds of a field list, "Name:kind" each.
std::vector<std::string> Layout(const cds::TFieldDefs& defs) {
  std::vector<std::string> out;
  for (const auto& d : defs) {
    out.push_back(QString::fromStdU16String(d.Name).toStdString() + ":" +
                  QString::fromStdU16String(std::u16string(cds::FieldTypeName(d.DataType))).toStdString() +
                  (cds::KindTakesSize(d.DataType) ? "(" + std::to_string(d.Size) + ")" : ""));
  }
  return out;
}

const std::vector<std::string> kDatabaseLayout = {"ID:LargeInt", "Name:String(30)", "Price:Float",
                                                  "Active:Boolean", "Notes:Memo"};

TEST_F(CreateEdit, TheFieldEditorBuildsTheStructureRowByRow) {
  DesignCust(File(QStringLiteral("cust.cds")));
  EXPECT_EQ(StructureRows(), (QStringList{"ID AutoInc ", "Name String 30", "Price Float ", "Active Boolean ",
                                          "Notes Memo ", "  "}));
  // A name that exists (in any case) rewrites its row instead of adding one.
  Main().CreateEdit().Edit4->setText(QStringLiteral("name"));
  Main().CreateEdit().CMBFIELDTYP2->setCurrentIndex(
      Main().CreateEdit().FieldTypeIndexOfName(QStringLiteral("String")));
  Main().CreateEdit().Edit5->setText(QStringLiteral("40"));
  Main().CreateEdit().DBSaveBtn->click();
  EXPECT_EQ(StructureRows().at(1), QStringLiteral("name String 40"));
  EXPECT_EQ(Main().CreateEdit().StringGrid2->rowCount(), 7);
  // Selecting a row loads the editor; Up moves it above the row before (the second row too), Down back.
  Main().CreateEdit().StringGrid2->selectRow(1);
  EXPECT_EQ(Main().CreateEdit().Edit4->text(), QStringLiteral("name"));
  Main().CreateEdit().DBUpBtn->click();
  EXPECT_EQ(StructureRows().mid(0, 2), (QStringList{"name String 40", "ID AutoInc "}));
  Main().CreateEdit().DBDwnBtn->click();
  EXPECT_EQ(StructureRows().mid(0, 2), (QStringList{"ID AutoInc ", "name String 40"}));
  // A Variant needs a numeric size.
  Main().CreateEdit().Edit4->setText(QStringLiteral("V"));
  Main().CreateEdit().CMBFIELDTYP2->setCurrentIndex(11);
  Main().CreateEdit().Edit5->setText(QStringLiteral("abc"));
  Main().CreateEdit().DBSaveBtn->click();
  ASSERT_FALSE(script->Messages().empty());
  EXPECT_EQ(script->Messages().back().text,
            QStringLiteral(" Field Size must be a Number between 1 and 255."));
  Main().CreateEdit().DBDeltBtn->click();
  Main().CreateEdit().DBClearBtn->click();
  EXPECT_EQ(Main().CreateEdit().StringGrid2->rowCount(), 1);
}

// The tab's Add, the name box and Help used as the user uses them reach their handlers.
TEST_F(CreateEdit, AddTheNameBoxAndHelpReachTheirHandlersWhenUsed) {
  DesignCust(File(QStringLiteral("cust.cds")));
  app::TCreateEditTab& e = Main().CreateEdit();
  const int rows = e.StringGrid2->rowCount();
  // The last row has no name yet: Add fills it with the editor's type instead of adding one.
  e.DBAddBtn->click();
  EXPECT_EQ(e.StringGrid2->rowCount(), rows);
  EXPECT_EQ(e.DesignCell(rows - 1, 1), e.CMBFIELDTYP2->currentText());
  e.Edit4->setText(QStringLiteral("Extra"));
  EXPECT_EQ(e.DesignCell(rows - 1, 0), QStringLiteral("Extra"));
  e.DBAddBtn->click();
  EXPECT_EQ(e.StringGrid2->rowCount(), rows + 1);
  e.TDsgnHelpBtn->click();
  ASSERT_NE(app::HelpWin1, nullptr);
  EXPECT_TRUE(app::HelpWin1->isVisible());
}

TEST_F(CreateEdit, TheLookUpsOverTheFieldTypeTable) {
  EXPECT_EQ(Main().CreateEdit().FieldTypeOfName(QStringLiteral(" String ")), cds::ftString);
  EXPECT_EQ(Main().CreateEdit().FieldTypeOfName(QStringLiteral("Memo")), cds::ftMemo);
  EXPECT_EQ(Main().CreateEdit().FieldTypeOfName(QStringLiteral("string")), cds::ftUnknown);
  EXPECT_EQ(Main().CreateEdit().FieldTypeIndexOfName(QStringLiteral("string")), 10);
  EXPECT_EQ(Main().CreateEdit().FieldTypeIndexOfName(QStringLiteral("TimeStamp")), 16);
  EXPECT_EQ(Main().CreateEdit().FieldTypeIndexOfName(QStringLiteral("Text")), -1);
}

TEST_F(CreateEdit, ASqliteDesignGetsTheColumnTypesOfItsFieldTypes) {
  const QString db = File(QStringLiteral("cust.sdb"));
  DesignCust(db);
  Main().CreateEdit().TDsgnSaveBtn->click();
  EXPECT_EQ(Messages(), "");
  const QString schema = CreateEditRunProgram(QStringLiteral("sqlite3"), {db, QStringLiteral(".schema")});
  // (sqlite3 shows quoted table names with IF NOT EXISTS.)
  EXPECT_EQ(schema.toStdString(),
            "CREATE TABLE IF NOT EXISTS \"cust\" (\"ID\" BIGINT, \"Name\" VARCHAR(30), \"Price\" DOUBLE, "
            "\"Active\" BOOLEAN, \"Notes\" CLOB);");
  // The design now says LargeInt where it said AutoInc, and the tab shows the new table.
  EXPECT_EQ(Main().CreateEdit().DesignCell(0, 1), QStringLiteral("LargeInt"));
  EXPECT_TRUE(Main().Grid3->isVisible());
  EXPECT_EQ(Layout(Main().DesignTable()->FieldDefs()), kDatabaseLayout);
}

// An InterBase (.gdb) table gets the designed sizes divided by 4, halves rounded to even; the same
// design as a SQLite table keeps them.
TEST_F(CreateEdit, AnInterBaseDesignQuartersItsSizes) {
  const std::vector<FieldSpec> fields = {{"A", "String", "30"},
                                         {"B", "String", "10"},
                                         {"C", "String", "40"},
                                         {"D", "String", "6"},
                                         {"E", "String", "14"}};
  struct Case {
    const char* file;
    std::vector<std::string> layout;
  };
  const Case cases[] = {
      {"sizes.gdb", {"A:String(8)", "B:String(2)", "C:String(10)", "D:String(2)", "E:String(4)"}},
      {"sizes.sdb", {"A:String(30)", "B:String(10)", "C:String(40)", "D:String(6)", "E:String(14)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString file = File(QLatin1String(c.file));
    Design(file, QStringLiteral("sizes"), fields);
    Main().CreateEdit().TDsgnSaveBtn->click();
    ASSERT_EQ(Messages(), "");
    EXPECT_EQ(Layout(Main().DesignTable()->FieldDefs()), c.layout);
    // The design on the tab is the table's now.
    EXPECT_EQ(Main().CreateEdit().DesignCell(0, 2),
              QString::fromStdString(c.layout[0].substr(9, c.layout[0].size() - 10)));
  }
}

TEST_F(CreateEdit, AClientDataSetDesignKeepsAutoIncAndSizes) {
  const QString file = File(QStringLiteral("cust.cds"));
  DesignCust(file);
  Main().CreateEdit().TDsgnSaveBtn->click();
  EXPECT_EQ(Messages(), "");
  auto ds = OpenCds(file);
  EXPECT_EQ(Layout(ds->FieldDefs()), (std::vector<std::string>{"ID:AutoInc", "Name:String(30)", "Price:Float",
                                                               "Active:Boolean", "Notes:Memo"}));
  EXPECT_EQ(ds->RecordCount(), 0);
  EXPECT_TRUE(Main().Grid4->isVisible());
}

TEST_F(CreateEdit, AFirebirdDesignReadsBackWithTheSameFields) {
  const QString file = File(QStringLiteral("cust.fdb"));
  DesignCust(file);
  Main().CreateEdit().TDsgnSaveBtn->click();
  ASSERT_EQ(Messages(), "");
  data::TConnection c;
  for (const char16_t* line : {u"DriverID=FB", u"User_Name=sysdba"}) c.Params().Add(line);
  c.Params().Add(u"Password=" + Main().SysdbaPasswordSetting().toStdU16String());
  c.Params().Add(u"Database=" + file.toStdU16String());
  c.Open();
  EXPECT_EQ(c.GetTableNames(), std::vector<std::u16string>{u"cust"});
  EXPECT_EQ(Layout(c.ReadFieldDefs(u"cust")), kDatabaseLayout);
}

TEST_F(CreateEdit, AMariaDbDesignReadsBackWithTheSameFields) {
  const apptest::MariaSignOn server = apptest::MariaServer();
  if (!server.missing.empty()) TESS_SKIP_UNLESS_CI(server.missing);
  const QString &user = server.user, &password = server.password;
  std::random_device rd;
  const QString stem = QStringLiteral("tess_ce_%1").arg(rd() % 100000000u);
  const QString file = File(stem + QStringLiteral(".myd"));
  DesignCust(file);
  // The save signs on to create the table, and again to open the new design.
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (!app::DBLogin1->isVisible()) return;
    app::DBLogin1->UserID->setText(user);
    app::DBLogin1->Password->setText(password);
    app::DBLogin1->OKBtnClick();
  });
  answer.start();
  Main().CreateEdit().TDsgnSaveBtn->click();
  EXPECT_EQ(Messages(), "");
  data::TConnection c;
  apptest::OpenMariaDatabase(c, server, file, false);
  const std::vector<std::string> layout = Layout(c.ReadFieldDefs(u"cust"));
  QProcess::execute(
      QStringLiteral("mariadb"),
      {QStringLiteral("--no-defaults"), QStringLiteral("-h127.0.0.1"), QStringLiteral("-u") + user,
       QStringLiteral("-p") + password, QStringLiteral("-e"), QStringLiteral("DROP DATABASE ") + stem});
  EXPECT_EQ(layout, kDatabaseLayout);
}

// A customer file with three records: ID (auto-increment), Name, Price.
QString MakeCustCds(const QString& path) {
  cds::TClientDataSet ds;
  ds.FieldDefs().Add(u"ID", cds::ftAutoInc);
  ds.FieldDefs().Add(u"Name", cds::ftString, 30);
  ds.FieldDefs().Add(u"Price", cds::ftFloat);
  ds.CreateDataSet();
  const std::pair<const char16_t*, double> rows[] = {{u"Ann", 1.5}, {u"Bo", 2}, {u"Cy", 3.25}};
  for (const auto& [name, price] : rows) {
    ds.Append();
    ds.FieldByName(u"Name").SetAsString(name);
    ds.FieldByName(u"Price").SetAsFloat(price);
    ds.Post();
  }
  ds.SaveToFile(path.toStdString());
  return path;
}

TEST_F(CreateEdit, RedesigningAClientDataSetBacksItUpFirstAndOffersTheCopy) {
  const QString file = MakeCustCds(File(QStringLiteral("cust.cds")));
  const QByteArray before = CreateEditReadAll(file);
  const QString backup = File(QStringLiteral("cust@1.CDS"));
  QString copiedFrom, copiedTo;
  Main().CreateEdit().OnDesignBackupSaved = [&](const QString& from, const QString& to) {
    copiedFrom = from;
    copiedTo = to;
  };
  // Choosing the existing file in the file-name box copies it before anything else touches it.
  Choose(file);
  ASSERT_TRUE(Main().CreateEdit().Edit3DblClick());
  ASSERT_EQ(script->Messages().size(), 1u);
  EXPECT_EQ(script->Messages()[0].text,
            QStringLiteral(" Backup File - ") + backup + QStringLiteral(" Backup Successful !"));
  EXPECT_EQ(CreateEditReadAll(backup), before);
  EXPECT_EQ(Main().HandlerState().BKUPDNEWDSGN_FILE, backup);
  EXPECT_EQ(StructureRows(), (QStringList{"ID AutoInc 0", "Name String 30", "Price Float 0"}));

  // The new design: Price goes, Active comes.
  Main().CreateEdit().StringGrid2->selectRow(2);
  Main().CreateEdit().DBDeltBtn->click();
  Main().CreateEdit().DBAddBtn->click();
  Main().CreateEdit().Edit4->setText(QStringLiteral("Active"));
  Main().CreateEdit().CMBFIELDTYP2->setCurrentIndex(
      Main().CreateEdit().FieldTypeIndexOfName(QStringLiteral("Boolean")));
  Main().CreateEdit().DBSaveBtn->click();
  Main().CreateEdit().TDsgnSaveBtn->click();
  EXPECT_EQ(script->Messages().size(), 1u) << Messages();  // the backup exists: no second copy
  EXPECT_EQ(CreateEditReadAll(backup), before);
  auto ds = OpenCds(file);
  EXPECT_EQ(Layout(ds->FieldDefs()),
            (std::vector<std::string>{"ID:AutoInc", "Name:String(30)", "Active:Boolean"}));
  EXPECT_EQ(ds->RecordCount(), 0);
  // The records stay in the backup, which Copy / Convert takes as the source for the new file.
  EXPECT_EQ(OpenCds(backup)->RecordCount(), 3);
  EXPECT_EQ(Main().TabControl1->currentWidget(), Main().TabItem3);
  EXPECT_EQ(copiedFrom, backup);
  EXPECT_EQ(copiedTo, file);
  EXPECT_EQ(Main().CopyConvert().Label14->text(), backup);
  EXPECT_EQ(Main().CopyConvert().Label15->text(), file);
  EXPECT_EQ(Main().CopyConvert().ListBox1->count(), 3);  // the backup's fields, ready to be matched
  EXPECT_EQ(Main().CopyConvert().ListBox2->count(), 3);
}

// The backup made when a file is chosen for redesign may be read by whoever may read the file, and by
// no one else.
TEST_F(CreateEdit, TheBackupOfAFileTakesItsAccess) {
  for (const QFile::Permissions access :
       {QFile::ReadOwner | QFile::WriteOwner, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup}) {
    SCOPED_TRACE(static_cast<int>(access));
    const QString file = MakeCustCds(File(QStringLiteral("cust.cds")));
    const QString backup = File(QStringLiteral("cust@1.CDS"));
    QFile::remove(backup);
    ASSERT_TRUE(QFile::setPermissions(file, access));
    Choose(file);
    ASSERT_TRUE(Main().CreateEdit().Edit3DblClick());
    ASSERT_TRUE(QFileInfo::exists(backup)) << Messages();
    EXPECT_EQ(QFile::permissions(backup) & 0x7077, access & 0x7077);
    EXPECT_EQ(CreateEditReadAll(backup), CreateEditReadAll(file));
  }
}

TEST_F(CreateEdit, AFailedReCreationPutsTheBackupBack) {
  const QString file = File(QStringLiteral("shop.fdb"));
  {
    data::TConnection c;
    for (const char16_t* line : {u"DriverID=FB", u"User_Name=sysdba", u"CreateDatabase=yes"})
      c.Params().Add(line);
    c.Params().Add(u"Password=" + Main().SysdbaPasswordSetting().toStdU16String());
    c.Params().Add(u"Database=" + file.toStdU16String());
    c.Open();
    data::TTable t(&c);
    t.SetTableName(u"cust");
    t.FieldDefs().Add(u"Name", cds::ftString, 20);
    t.CreateTable(false);
    t.Open();
    t.Append();
    t.Fields(0).SetAsString(u"Ann");
    t.Post();
  }
  const QByteArray before = CreateEditReadAll(file);
  Choose(file);
  ASSERT_TRUE(Main().CreateEdit().Edit3DblClick());
  EXPECT_EQ(Main().CreateEdit().Edit6->text(), QStringLiteral("cust"));
  // Firebird takes no string of 40,000 characters: the old table is dropped, the new one refused.
  Main().CreateEdit().SetDesignCell(0, 2, QStringLiteral("40000"));
  script->Messages();
  Main().CreateEdit().TDsgnSaveBtn->click();
  ASSERT_GE(script->Messages().size(), 2u);
  EXPECT_EQ(script->Messages().back().kind, ui::MsgKind::Error) << Messages();
  EXPECT_EQ(CreateEditReadAll(file), before);
  data::TConnection c;
  for (const char16_t* line : {u"DriverID=FB", u"User_Name=sysdba"}) c.Params().Add(line);
  c.Params().Add(u"Password=" + Main().SysdbaPasswordSetting().toStdU16String());
  c.Params().Add(u"Database=" + file.toStdU16String());
  c.Open();
  data::TTable t(&c);
  t.SetTableName(u"cust");
  t.Open();
  ASSERT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.Fields(0).AsString(), u"Ann");
}

TEST_F(CreateEdit, TheSaveRefusesWhatItCannotWrite) {
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {{"orders.sql", " Database File Type must be included to Save the Database File."},
               {"orders.txt", " Database File Type must be included to Save the Database File."}};
  for (const Case& c : cases) {
    Main().CreateEdit().Edit3->setText(File(QLatin1String(c.file)));
    const size_t before = script->Messages().size();
    Main().CreateEdit().TDsgnSaveBtn->click();
    ASSERT_EQ(script->Messages().size(), before + 1) << c.file;
    EXPECT_EQ(script->Messages().back().text, QLatin1String(c.message));
    EXPECT_FALSE(QFileInfo::exists(File(QLatin1String(c.file))));
  }
  // A blank table name becomes Table1 after the warning.
  DesignCust(File(QStringLiteral("t.sdb")));
  Main().CreateEdit().Edit6->clear();
  Main().CreateEdit().TDsgnSaveBtn->click();
  EXPECT_EQ(script->Messages().back().text,
            QStringLiteral(" You must Enter a Table Name to Save the Database File."));
  EXPECT_EQ(CreateEditRunProgram(QStringLiteral("sqlite3"),
                                 {File(QStringLiteral("t.sdb")), QStringLiteral(".tables")}),
            QStringLiteral("Table1"));
}

// ---- Text files ----

TEST(DesignText, RecordsFollowTheQuotingRules) {
  struct Case {
    const char* text;
    std::vector<QStringList> records;
  } cases[] = {
      {"a,b,c", {{"a", "b", "c"}}},
      {"\"Ann\",42,True,0\r\n", {{"Ann", "42", "True", "0"}}},
      {"\"a,b\",\"say \"\"hi\"\"\"\nx", {{"a,b", "say \"hi\""}, {"x"}}},
      {"\"two\nlines\",z\n\nlast", {{"two\nlines", "z"}, {"last"}}},
      {"a, \"b\",c ,", {{"a", "b", "c ", ""}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(app::ParseCsvRecords(QString::fromUtf8(c.text)), c.records) << c.text;
}

TEST(DesignText, TheTypeGuessCarriesOverValuesThatSetNothing) {
  struct Case {
    const char* value;
    const char* before;
    const char* after;
  } cases[] = {{"Ann", "", "String"},       {"42", "String", "Float"},    {"True", "Float", "Boolean"},
               {"0", "Boolean", "Boolean"}, {"12.5", "String", "String"}, {"-3", "", ""},
               {"", "Float", "String"},     {"true", "", "String"},       {"+7", "", "Float"}};
  for (const Case& c : cases)
    EXPECT_EQ(app::GuessFieldType(QLatin1String(c.value), QLatin1String(c.before)), QLatin1String(c.after))
        << c.value;
}

TEST_F(CreateEdit, ACsvFileProposesFieldsFromItsSecondLineAndItsRowsAreStored) {
  const QString csv = File(QStringLiteral("people.csv"));
  {
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Name,Age,Member,Regular\r\n\"Ann\",42,True,0\r\n\"Bo, Jr.\",7,False,1\r\n\"Cy\",19,True,1");
  }
  Choose(csv);
  Main().CreateEdit().TDsgnOpenBtn->click();
  EXPECT_EQ(StructureRows(),
            (QStringList{"Field0 String 120", "Field1 Float ", "Field2 Boolean ", "Field3 Boolean "}));
  EXPECT_EQ(Main().CreateEdit().Edit6->text(), QStringLiteral("people"));
  EXPECT_TRUE(Main().HandlerState().LOADFRTXT_FLG);
  const sheetgrid::TSheetGridData& g = Main().GridExl2->GridData();
  ASSERT_EQ(g.RowCount(), 4);  // every line, the last one too
  EXPECT_EQ(g.Cells(0, 2), u"Bo, Jr.");
  EXPECT_EQ(g.Cells(3, 3), u"1");
  EXPECT_TRUE(Main().HandlerState().TEXTHEADER_FLG);

  // Saved as a SQLite table: the header line is no record, the quoted comma stays in its value.
  Main().CreateEdit().Edit3->setText(File(QStringLiteral("people.sdb")));
  Main().CreateEdit().TDsgnSaveBtn->click();
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(CreateEditRunProgram(QStringLiteral("sqlite3"),
                                 {File(QStringLiteral("people.sdb")),
                                  QStringLiteral("SELECT Field0, Field1, Field2, Field3 FROM people")})
                .toStdString(),
            "Ann|42.0|1|0\nBo, Jr.|7.0|0|1\nCy|19.0|1|1");
  EXPECT_FALSE(Main().HandlerState().LOADFRTXT_FLG);
}

TEST_F(CreateEdit, TheSecondLineOfAQuotedTextFileProposesTheFieldTypes) {
  const QString csv = File(QStringLiteral("t.csv"));
  {
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\"Bob\",17,False,5\n\"Ann\",42,True,0\n");
  }
  Choose(csv);
  Main().CreateEdit().TDsgnOpenBtn->click();
  EXPECT_EQ(StructureRows(),
            (QStringList{"Field0 String 120", "Field1 Float ", "Field2 Boolean ", "Field3 Boolean "}));
  EXPECT_FALSE(Main().HandlerState().TEXTHEADER_FLG);
  EXPECT_EQ(Main().GridExl2->GridData().RowCount(), 2);
}

// ---- The data-entry form ----

TEST_F(CreateEdit, TheDataEntryFormPlacesItsControlsAndSavesARecord) {
  const QString file = File(QStringLiteral("cust.cds"));
  DesignCust(file);
  Main().CreateEdit().TDsgnSaveBtn->click();
  ASSERT_EQ(Messages(), "");
  Main().CreateEdit().TDsgnFormBtn->click();
  ASSERT_NE(app::TblEntrFrm1, nullptr);
  app::TTblEntrFrm1& form = *app::TblEntrFrm1;
  EXPECT_TRUE(form.FILEFLAG_FLG);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Table Data Entru Form"));
  const QList<QWidget*>& controls = form.EntryControls();
  ASSERT_EQ(controls.size(), 10);  // a value control and a caption per field
  struct Expect {
    const char* kind;
    int x, width, captionY;
  } expected[] = {{"QLabel", 200, 195, 15},
                  {"QLineEdit", 200, 200, 50},
                  {"QLineEdit", 200, 100, 85},
                  {"QCheckBox", 200, 200, 120},
                  {"QPlainTextEdit", 200, 250, 183}};
  for (int i = 0; i < 5; ++i) {
    QWidget* value = controls[2 * i];
    auto* caption = qobject_cast<QLabel*>(controls[2 * i + 1]);
    ASSERT_NE(caption, nullptr);
    EXPECT_STREQ(value->metaObject()->className(), expected[i].kind) << i;
    EXPECT_EQ(value->x(), expected[i].x) << i;
    EXPECT_EQ(value->width(), expected[i].width) << i;
    EXPECT_EQ(caption->geometry(), QRect(0, expected[i].captionY, 195, caption->height())) << i;
    EXPECT_EQ(caption->text(), QLatin1String(kCust[i].name) + QStringLiteral(" :"));
    EXPECT_EQ(caption->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignTrailing);
  }
  EXPECT_EQ(controls[8]->height(), 50);
  EXPECT_EQ(form.focusWidget(), controls[2]);

  form.TNewBtn->click();
  EXPECT_EQ(form.Label1->text(), QStringLiteral("New Record Added - Enter Data and click Save to Complete."));
  qobject_cast<QLineEdit*>(controls[2])->setText(QStringLiteral("Ann"));
  qobject_cast<QLineEdit*>(controls[4])->setText(QStringLiteral("2.5"));
  qobject_cast<QCheckBox*>(controls[6])->setChecked(true);
  qobject_cast<QPlainTextEdit*>(controls[8])->setPlainText(QStringLiteral("first\nsecond"));
  form.TSaveBtn->click();
  EXPECT_EQ(Messages(), "");
  auto ds = OpenCds(file);
  ASSERT_EQ(ds->RecordCount(), 1);
  EXPECT_EQ(ds->FieldByName(u"ID").AsInteger(), 1);
  EXPECT_EQ(ds->FieldByName(u"Name").AsString(), u"Ann");
  EXPECT_EQ(ds->FieldByName(u"Price").AsFloat(), 2.5);
  EXPECT_TRUE(ds->FieldByName(u"Active").AsBoolean());
  EXPECT_EQ(ds->FieldByName(u"Notes").AsString(), u"first\nsecond");

  // Answering No keeps the record; the ID shows read-only after a rebuild.
  form.TPrevBtn->click();
  EXPECT_EQ(qobject_cast<QLabel*>(form.EntryControls()[0])->text(), QStringLiteral("1"));
  script->QueueAnswer(ui::MsgButton::No);
  form.TDelBtn->click();
  EXPECT_EQ(script->Messages().back().text, QStringLiteral("Do You Want to Delete - 1 ?"));
  EXPECT_EQ(Main().ClientDataSet2->RecordCount(), 1);
  // Only one form at a time.
  Main().CreateEdit().TDsgnFormBtn->click();
  EXPECT_EQ(app::TblEntrFrm1, &form);
  form.close();
}

TEST_F(CreateEdit, AFieldOfAnotherTypeGetsACaptionAndNoControl) {
  Design(File(QStringLiteral("e.cds")), QStringLiteral("e"),
         {{"Name", "String", "10"}, {"At", "TimeStamp", ""}, {"Day", "Date", ""}});
  // The form follows the structure grid as it stands.
  Main().CreateEdit().TDsgnFormBtn->click();
  const QList<QWidget*>& controls = app::TblEntrFrm1->EntryControls();
  ASSERT_EQ(controls.size(), 5);
  EXPECT_EQ(qobject_cast<QLabel*>(controls[2])->text(), QStringLiteral("At :"));
  EXPECT_EQ(controls[3]->property("Tag").toInt(), -1);  // the date is shown, never written
  app::TblEntrFrm1->close();
}

// ---- The Excel grid feature panel ----

TEST_F(CreateEdit, ThePanelFormatsTheChosenScope) {
  app::TExcelGridPanel& p = *Main().Panel2;
  sheetgrid::TSheetGrid& grid = *Main().GridExl2;
  // All, with the default values, on a 3 by 3 grid.
  p.SpCol->setValue(3);
  p.SpRow->setValue(3);
  p.RdAll->setChecked(true);
  Main().ExlGrdOKBtnClick();
  const sheetgrid::TSheetGridData& g = grid.GridData();
  EXPECT_EQ(g.ColWidths(0), 0);
  EXPECT_EQ(g.RowHeights(0), 0);
  EXPECT_EQ(g.ColWidths(2), 100);
  EXPECT_EQ(g.RowHeights(2), 25);
  EXPECT_EQ(g.FontNames(2, 2), u"Arial");
  EXPECT_EQ(g.FontSizes(1, 1), 25);

  // Cell on B2: red, bold Arial 14, width 150.
  grid.SetCurrent(2, 2);
  Main().GridExl2SelectCell(2, 2);
  EXPECT_EQ(p.ColLabel->text(), QStringLiteral("2"));
  p.RdCell->setChecked(true);
  p.RdBack->setChecked(true);
  p.ColorPanel->SetColor(Qt::red);
  p.CmbFont->setCurrentText(QStringLiteral("Arial"));
  p.SpFntHgt->setValue(14);
  p.ChkBold->setChecked(true);
  p.SpClCl->setValue(150);
  p.ApplyBtn->click();
  EXPECT_EQ(g.Colors(2, 2), 0xFFFF0000u);
  EXPECT_EQ(g.FontStyles(2, 2), sheetgrid::fsBold);
  EXPECT_EQ(g.FontSizes(2, 2), 14);
  EXPECT_EQ(g.ColWidths(2), 150);
  EXPECT_EQ(g.Colors(1, 2), 0xFFFFFFFFu);  // the neighbour keeps the All formatting

  // Reading the grid back into the panel: the focused cell's sizes and colour, cell (1, 1)'s font.
  p.SpFntHgt->setValue(9);
  Main().ReadExcelGridFeatures2();
  EXPECT_EQ(p.SpCol->value(), 3);
  EXPECT_EQ(p.SpClCl->value(), 150);
  EXPECT_EQ(p.ColorPanel->Color(), QColor(Qt::red));
  EXPECT_EQ(p.SpFntHgt->value(), 25);
}

// Apply formats the chosen column or row in the chosen font and font style, under the formatting style
// (on Create/Edit the one STYLE_NAME names, on View/Edit Air, which stays the name), and loads the style
// chosen in the list again afterwards.
TEST_F(CreateEdit, ThePanelsFormatAColumnOrARowUnderTheFormattingStyle) {
  InstallStyles();
  app::TTesselyn1& m = Main();
  const int light = static_cast<int>(app::StyleFileNames().indexOf(QStringLiteral("Light.Style")));
  struct Panel {
    const char* name;
    app::TExcelGridPanel* panel;
    sheetgrid::TSheetGrid* grid;
    void (app::TTesselyn1::*select)(int, int);
    const char* formattingStyle;
  };
  const Panel panels[] = {
      {"Create/Edit", m.Panel2, m.GridExl2, &app::TTesselyn1::GridExl2SelectCell, "Copper.Style"},
      {"View/Edit", m.Panel3, m.GridExl1, &app::TTesselyn1::GridExl1SelectCell, "Air.Style"},
  };
  struct Scope {
    const char* name;
    bool column;
    bool bold, italic;
    uint8_t fontStyle;
  };
  const Scope scopes[] = {
      {"column, bold and italic", true, true, true, sheetgrid::fsBold | sheetgrid::fsItalic},
      {"column, italic", true, false, true, sheetgrid::fsItalic},
      {"row, bold", false, true, false, sheetgrid::fsBold},
      {"row, plain where the cells were bold", false, false, false, 0},
  };
  for (const Panel& pp : panels) {
    for (const Scope& sc : scopes) {
      SCOPED_TRACE(std::string(pp.name) + ", " + sc.name);
      app::TExcelGridPanel& p = *pp.panel;
      sheetgrid::TSheetGridData& g = pp.grid->GridData();
      // A 4 by 5 grid, bold Arial everywhere.
      p.SpCol->setValue(5);
      p.SpRow->setValue(6);
      p.RdAll->setChecked(true);
      p.ChkBold->setChecked(true);
      p.ChkItalic->setChecked(false);
      p.CmbFont->setCurrentText(QStringLiteral("Arial"));
      p.ApplyBtn->click();
      // Column 3, row 4 chosen; another style shown than the one chosen in the list.
      pp.grid->SetCurrent(3, 4);
      (m.*pp.select)(3, 4);
      m.STYLE_NAME = QStringLiteral("Copper.Style");
      m.ListBox7->setCurrentRow(light);
      ui::SetStyleFromFile(m.STYLE_PATH + QStringLiteral("Dark.style"));
      (sc.column ? p.RdCol : p.RdRow)->setChecked(true);
      p.ChkBold->setChecked(sc.bold);
      p.ChkItalic->setChecked(sc.italic);
      p.CmbFont->setCurrentText(QStringLiteral("Verdana"));
      p.SpFntHgt->setValue(11);
      p.SpColSl->setValue(120);
      p.SpRowSl->setValue(30);
      QStringList stylesWhileFormatting;
      const std::function<void()> shown = g.OnChange;
      g.OnChange = [&] {
        stylesWhileFormatting << ui::CurrentStyleFile();
        if (shown) shown();
      };
      p.ApplyBtn->click();
      g.OnChange = shown;

      EXPECT_EQ(stylesWhileFormatting.join(QLatin1Char(' ')).toStdString(),
                (m.STYLE_PATH + QLatin1String(pp.formattingStyle)).toStdString());
      EXPECT_EQ(ui::CurrentStyleFile().toStdString(),
                (m.STYLE_PATH + QStringLiteral("Light.Style")).toStdString());
      if (pp.panel == m.Panel3) {
        EXPECT_EQ(m.STYLE_NAME, QStringLiteral("Air.Style"));
      }
      for (int col = 1; col <= 4; ++col) {
        for (int row = 1; row <= 5; ++row) {
          const bool inScope = sc.column ? col == 3 : row == 4;
          SCOPED_TRACE(QStringLiteral("cell %1,%2").arg(col).arg(row).toStdString());
          EXPECT_EQ(g.FontStyles(col, row), inScope ? sc.fontStyle : uint8_t{sheetgrid::fsBold});
          EXPECT_EQ(g.FontNames(col, row), inScope ? u"Verdana" : u"Arial");
          if (inScope) {
            EXPECT_EQ(g.FontSizes(col, row), 11);
          }
        }
      }
      EXPECT_EQ(g.ColWidths(3), 120);
      EXPECT_EQ(g.RowHeights(4), 30);
      EXPECT_EQ(g.ColWidths(2), sc.column ? 100 : 120);
      EXPECT_EQ(g.RowHeights(2), sc.column ? 30 : 25);
    }
  }
}

TEST_F(CreateEdit, TwoPictureCellsShowThePictureLoadedLast) {
  QImage red(4, 4, QImage::Format_RGB32), blue(4, 4, QImage::Format_RGB32);
  red.fill(Qt::red);
  blue.fill(Qt::blue);
  const QString a = File(QStringLiteral("a.png")), b = File(QStringLiteral("b.png"));
  red.save(a);
  blue.save(b);
  Main().GridExl2SelectCell(1, 1);
  Choose(a);
  Main().GridExl2DblClick();
  Main().GridExl2SelectCell(2, 3);
  Choose(b);
  Main().GridExl2DblClick();
  const sheetgrid::TSheetGridData& g = Main().GridExl2->GridData();
  ASSERT_NE(g.Bitmap(1, 1), nullptr);
  ASSERT_NE(g.Bitmap(2, 3), nullptr);
  const QByteArray second = CreateEditReadAll(b);
  const std::vector<uint8_t> expected(second.begin(), second.end());
  EXPECT_EQ(g.Bitmap(1, 1)->Bytes, expected);
  EXPECT_EQ(g.Bitmap(2, 3)->Bytes, expected);
}

}  // namespace

namespace {

// New after a table was shown: one records grid and one navigator, those of the new file's kind, and
// none of the records of the file shown before.
TEST_F(CreateEdit, NewShowsOneGridAndOneNavigator) {
  const QString db = File(QStringLiteral("shown.sdb"));
  CreateEditRunProgram(
      QStringLiteral("sqlite3"),
      {db,
       QStringLiteral("CREATE TABLE T (Id INTEGER PRIMARY KEY, Note TEXT); INSERT INTO T VALUES (1, 'a');")});
  struct TCase {
    const char* file;
    bool clientData;
  } const cases[] = {{"fresh.cds", true}, {"fresh.sdb", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    Choose(db);
    Main().CreateEdit().TDsgnOpenBtn->click();
    ASSERT_TRUE(Main().Grid3->isVisible());
    ASSERT_EQ(Main().Grid3->model()->rowCount(), 1);
    Choose(File(QLatin1String(c.file)));
    Main().CreateEdit().TDsgnNewBtn->click();
    EXPECT_EQ(Main().BindNavigator2->isVisible(), c.clientData);
    EXPECT_EQ(Main().BindNavigator3->isVisible(), !c.clientData);
    EXPECT_EQ(Main().Grid4->isVisible(), c.clientData);
    EXPECT_EQ(Main().Grid3->isVisible(), !c.clientData);
    if (!c.clientData) {
      EXPECT_EQ(Main().Grid3->model()->rowCount(), 0);
    }
  }
}

TEST_F(CreateEdit, TheFormattedGridIsSavedAsAnExcelSheet) {
  // New on an Excel name: the sheet grid with its feature panel, and the sheet "Sheet1".
  const QString book = File(QStringLiteral("book.xls"));
  Choose(book);
  Main().CreateEdit().TDsgnNewBtn->click();
  ASSERT_TRUE(Main().GridExl2->isVisible());
  ASSERT_TRUE(Main().Panel2->isVisible());
  EXPECT_EQ(Main().CreateEdit().CMBDATATBL2->currentText(), QStringLiteral("Sheet1"));
  sheetgrid::TSheetGrid& grid = *Main().GridExl2;
  grid.GridData().SetCells(2, 2, u"Total");
  // The Cell scope on B2: red background, bold Arial 14, width 150.
  grid.SetCurrent(2, 2);
  Main().GridExl2SelectCell(2, 2);
  app::TExcelGridPanel& p = *Main().Panel2;
  p.RdCell->setChecked(true);
  p.RdBack->setChecked(true);
  p.ColorPanel->SetColor(Qt::red);
  p.CmbFont->setCurrentText(QStringLiteral("Arial"));
  p.SpFntHgt->setValue(14);
  p.ChkBold->setChecked(true);
  p.SpClCl->setValue(150);
  p.ApplyBtn->click();
  Main().CreateEdit().TDsgnSaveBtn->click();
  ASSERT_EQ(Messages(), "");
  ASSERT_TRUE(QFileInfo::exists(book));
  const QString read =
      CreateEditRunProgram(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral(TESS_SOURCE_DIR "/tests/app/xls_cell_format.py"), book,
                            QStringLiteral("Sheet1"), QStringLiteral("1"), QStringLiteral("1")});
  // 150 pixels less the grid line, at 7 pixels a character.
  EXPECT_EQ(read.toStdString(), "fill=FF0000\npattern=1\nfont=Arial\nweight=700\nheight=280\nwidth=5449");

  // A second sheet goes in beside the first, which stays; the workbook is copied before it changes.
  Main().CreateEdit().CMBDATATBL2->setEditText(QStringLiteral("Costs"));
  grid.GridData().SetCells(1, 1, u"x");
  const QByteArray before = CreateEditReadAll(book);
  Main().CreateEdit().TDsgnSaveBtn->click();
  ASSERT_EQ(Messages(),
            " Backup File - " + File(QStringLiteral("book@1.XLS")).toStdString() + " Backup Successful !\n");
  EXPECT_EQ(CreateEditReadAll(File(QStringLiteral("book@1.XLS"))), before);
  const QString first =
      CreateEditRunProgram(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral(TESS_SOURCE_DIR "/tests/app/xls_cell_format.py"), book,
                            QStringLiteral("Sheet1"), QStringLiteral("1"), QStringLiteral("1")});
  EXPECT_EQ(first, read);
  // Opening the workbook for design lists both sheets and shows the formatting again.
  Choose(book);
  Main().CreateEdit().TDsgnOpenBtn->click();
  ASSERT_EQ(Main().CreateEdit().CMBDATATBL2->count(), 2);
  EXPECT_EQ(Main().CreateEdit().CMBDATATBL2->itemText(1), QStringLiteral("Costs"));
  Main().CreateEdit().CMBDATATBL2->setCurrentIndex(0);
  const sheetgrid::TSheetGridData& g = grid.GridData();
  EXPECT_EQ(g.Cells(2, 2), u"Total");
  EXPECT_EQ(g.Colors(2, 2), 0xFFFF0000u);
  EXPECT_EQ(g.FontStyles(2, 2) & sheetgrid::fsBold, sheetgrid::fsBold);
}

// When no program opens what the shell is asked to open (a workbook written, the mail setup's server
// page), the user is told in the window.
TEST_F(CreateEdit, WhenNoProgramOpensAWrittenWorkbookOrAPageTheUserIsTold) {
  script->SetShellResult(false);
  const QString book = File(QStringLiteral("shown.xls"));
  Choose(book);
  Main().CreateEdit().TDsgnNewBtn->click();
  Main().GridExl2->GridData().SetCells(1, 1, u"first");
  Main().CreateEdit().TDsgnSaveBtn->click();
  ASSERT_TRUE(QFileInfo::exists(book));
  ASSERT_EQ(script->ShellCalls().size(), 1u);
  ASSERT_FALSE(script->Messages().empty());
  EXPECT_EQ(script->Messages().back().text, ui::ShellOpenFailureText(book));

  app::EMailSet1->GoBtn->click();
  ASSERT_EQ(script->ShellCalls().size(), 2u);
  EXPECT_EQ(script->Messages().back().text, ui::ShellOpenFailureText(script->ShellCalls()[1].path));
}

// Replacing a sheet of an existing workbook asks first; No writes nothing, Yes rewrites that sheet and
// keeps the others. Every workbook written is opened afterwards with the desktop's program.
TEST_F(CreateEdit, ReplacingASheetAsksAndKeepsTheOtherSheets) {
  const QString book = File(QStringLiteral("two.xls"));
  Choose(book);
  Main().CreateEdit().TDsgnNewBtn->click();
  sheetgrid::TSheetGridData& g = Main().GridExl2->GridData();
  g.SetCells(1, 1, u"first");
  Main().CreateEdit().TDsgnSaveBtn->click();
  Main().CreateEdit().CMBDATATBL2->setEditText(QStringLiteral("Other"));
  g.SetCells(1, 1, u"other");
  Main().CreateEdit().TDsgnSaveBtn->click();
  ASSERT_EQ(script->ShellCalls().size(), 2u);
  EXPECT_EQ(script->ShellCalls()[0].path, book);
  const QString sheets = QStringLiteral(
      "import sys, xlrd\n"
      "b = xlrd.open_workbook(sys.argv[1])\n"
      "print(' '.join('%s=%s' % (s.name, s.cell_value(0, 0)) for s in b.sheets()))\n");
  ASSERT_EQ(CreateEditRunProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), sheets, book}),
            QStringLiteral("Sheet1=first Other=other"));

  // Sheet1 again: the question, answered No, then Yes.
  Main().CreateEdit().CMBDATATBL2->setCurrentIndex(
      Main().CreateEdit().CMBDATATBL2->findText(QStringLiteral("Sheet1")));
  g.SetCells(1, 1, u"changed");
  const QByteArray before = CreateEditReadAll(book);
  const size_t messages = script->Messages().size();
  script->QueueAnswer(ui::MsgButton::No);
  Main().CreateEdit().TDsgnSaveBtn->click();
  ASSERT_EQ(script->Messages().size(), messages + 1) << Messages();
  // Only the sheet is rewritten, and the question says so.
  EXPECT_EQ(script->Messages().back().text.toStdString(),
            book.toStdString() +
                " already exists. Its sheet \"Sheet1\" will be replaced by this grid; its other sheets "
                "(\"Other\") stay as they are.\nOk to overwrite the sheet?");
  EXPECT_EQ(CreateEditReadAll(book), before);
  EXPECT_EQ(script->ShellCalls().size(), 2u);
  g.SetCells(1, 1, u"changed");
  script->QueueAnswer(ui::MsgButton::Yes);
  Main().CreateEdit().TDsgnSaveBtn->click();
  EXPECT_EQ(CreateEditRunProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), sheets, book}),
            QStringLiteral("Sheet1=changed Other=other"));
  EXPECT_EQ(script->ShellCalls().size(), 3u);
  EXPECT_EQ(script->PendingAnswers(), 0u);
}

}  // namespace

namespace {

// ---- Fault: after a switch to a smaller sheet the panel named the cell chosen on the sheet before ----

// Each sheet shown starts at its first cell, and the panel names that cell.
TEST_F(CreateEdit, AnotherSheetStartsAtItsFirstCell) {
  QString book;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("sales_costs.xls"), book));
  Choose(book);
  Main().CreateEdit().TDsgnOpenBtn->click();
  ASSERT_EQ(Main().CreateEdit().CMBDATATBL2->currentText(), QStringLiteral("Sales"));
  Main().GridExl2->SetCurrent(4, 3);
  Main().GridExl2SelectCell(4, 3);
  ASSERT_EQ(Main().Panel2->ColLabel->text(), QStringLiteral("4"));
  Main().CreateEdit().CMBDATATBL2->setCurrentIndex(
      Main().CreateEdit().CMBDATATBL2->findText(QStringLiteral("Costs")));
  EXPECT_EQ(Main().GridExl2->Col(), 1);
  EXPECT_EQ(Main().GridExl2->Row(), 1);
  EXPECT_EQ(Main().Panel2->ColLabel->text(), QStringLiteral("1"));
  EXPECT_EQ(Main().Panel2->RowLabel->text(), QStringLiteral("1"));
}

// A workbook opened for design and saved, then saved again, keeps its sheet's row heights and column
// widths.
TEST_F(CreateEdit, SavingAnOpenedWorkbookKeepsItsRowHeightsAndColumnWidths) {
  QString book;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("layout.xls"), book));
  for (int save = 1; save <= 2; ++save) {
    SCOPED_TRACE(save);
    Choose(book);
    Main().CreateEdit().TDsgnOpenBtn->click();
    ASSERT_EQ(Main().CreateEdit().CMBDATATBL2->currentText(), QStringLiteral("Layout"));
    script->QueueAnswer(ui::MsgButton::Yes);
    Main().CreateEdit().TDsgnSaveBtn->click();
    EXPECT_EQ(script->PendingAnswers(), 0u);
    EXPECT_EQ(apptest::SheetSizes(book).toStdString(), "colwidth 2=2304 rowheight 2=300");
  }
}

}  // namespace

// ---- Faults: Add left a half row that blocked the save; after New the first Add split name and type;
// a save after one that made a backup could not open the backup's table ----

TEST_F(CreateEdit, AddCompletesTheRowBeingTypedAndATrailingHalfRowDoesNotBlockTheSave) {
  const QString db = File(QStringLiteral("items.sdb"));
  Choose(db);
  Main().CreateEdit().TDsgnNewBtn->click();
  Main().CreateEdit().Edit6->setText(QStringLiteral("items"));
  // The user types a name, keeps the proposed type and presses Add for the next field, twice.
  Main().CreateEdit().Edit4->setText(QStringLiteral("Title"));
  Main().CreateEdit().DBAddBtn->click();
  Main().CreateEdit().Edit4->setText(QStringLiteral("Qty"));
  Main().CreateEdit().CMBFIELDTYP2->setCurrentIndex(
      Main().CreateEdit().FieldTypeIndexOfName(QStringLiteral("Integer")));
  Main().CreateEdit().DBAddBtn->click();
  Main().CreateEdit().DBAddBtn->click();  // a second Add on the empty row adds no other
  EXPECT_EQ(StructureRows(), (QStringList{"Title String 25", "Qty Integer ", " Integer "}));
  Main().CreateEdit().TDsgnSaveBtn->click();
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(CreateEditRunProgram(QStringLiteral("sqlite3"), {db, QStringLiteral(".schema")}).toStdString(),
            "CREATE TABLE IF NOT EXISTS \"items\" (\"Title\" VARCHAR(25), \"Qty\" INTEGER);");

  // A nameless row between fields is still refused.
  Main().CreateEdit().SetDesignCell(0, 0, QString());
  Main().CreateEdit().TDsgnSaveBtn->click();
  ASSERT_FALSE(script->Messages().empty());
  EXPECT_EQ(script->Messages().back().text, QStringLiteral("Field 1 of the design has no name."));
}

TEST_F(CreateEdit, EverySaveAfterOneThatMadeABackupSucceeds) {
  const QString db = File(QStringLiteral("items.sdb"));
  Design(db, QStringLiteral("items"), {{"Title", "String", "20"}});
  Main().CreateEdit().TDsgnSaveBtn->click();
  ASSERT_EQ(Messages(), "");
  // The design changes on the saved file: the next save backs it up and offers the copy.
  for (const char* field : {"Qty", "Price", "Note"}) {
    SCOPED_TRACE(field);
    Main().TabControl1->setCurrentWidget(Main().TabItem2);
    Main().CreateEdit().Edit4->setText(QLatin1String(field));
    Main().CreateEdit().CMBFIELDTYP2->setCurrentIndex(
        Main().CreateEdit().FieldTypeIndexOfName(QStringLiteral("Integer")));
    Main().CreateEdit().DBSaveBtn->click();
    const size_t before = script->Messages().size();
    Main().CreateEdit().TDsgnSaveBtn->click();
    for (size_t i = before; i < script->Messages().size(); ++i)
      EXPECT_EQ(script->Messages()[i].kind, ui::MsgKind::Warning) << script->Messages()[i].text.toStdString();
    EXPECT_TRUE(CreateEditRunProgram(QStringLiteral("sqlite3"), {db, QStringLiteral(".schema")})
                    .contains(QStringLiteral("\"") + QLatin1String(field) + QStringLiteral("\" INTEGER")))
        << Messages();
  }
}

TEST_F(CreateEdit, ABackupWithoutTablesIsNotOfferedAsTheCopySource) {
  // The file chosen for the design exists but holds no table yet (an empty database file).
  const QString db = File(QStringLiteral("items.sdb"));
  {
    QFile empty(db);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  }
  Design(db, QStringLiteral("items"), {{"Title", "String", "20"}});
  for (int save = 0; save < 3; ++save) {
    SCOPED_TRACE(save);
    const size_t before = script->Messages().size();
    Main().CreateEdit().TDsgnSaveBtn->click();
    for (size_t i = before; i < script->Messages().size(); ++i)
      EXPECT_NE(script->Messages()[i].kind, ui::MsgKind::Error) << script->Messages()[i].text.toStdString();
    EXPECT_TRUE(CreateEditRunProgram(QStringLiteral("sqlite3"), {db, QStringLiteral(".schema")})
                    .contains(QStringLiteral("Title")));
    Main().TabControl1->setCurrentWidget(Main().TabItem2);
  }
}

// The copy of a table for a mobile peer holds the table's stored records, whatever the grid was doing:
// a new record still being entered or a record being edited is neither written into the database nor
// left out of the user's hands.
TEST_F(CreateEdit, TheMobileCopyHoldsTheStoredRecordsAndLeavesTheDatabaseAlone) {
  const QString db = File(QStringLiteral("names.sdb"));
  CreateEditRunProgram(QStringLiteral("sqlite3"),
                       {db, QStringLiteral("CREATE TABLE T (Id INTEGER PRIMARY KEY, Name TEXT);"
                                           "INSERT INTO T VALUES (1, 'a'), (2, 'b'), (3, 'c');")});
  struct TCase {
    const char* what;
    std::function<void(data::TTable&)> pending;
    cds::TDataSetState state;
  } const cases[] = {
      {"at rest", [](data::TTable&) {}, cds::dsBrowse},
      {"a blank new record", [](data::TTable& t) { t.Append(); }, cds::dsInsert},
      {"a new record with a name",
       [](data::TTable& t) {
         t.Append();
         t.FieldByName(u"Name").SetAsString(u"d");
       },
       cds::dsInsert},
      {"an edited record",
       [](data::TTable& t) {
         t.Edit();
         t.FieldByName(u"Name").SetAsString(u"zz");
       },
       cds::dsEdit},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Choose(db);
    Main().CreateEdit().TDsgnOpenBtn->click();
    data::TTable& table = *Main().DesignTable();
    ASSERT_TRUE(table.Active());
    c.pending(table);
    const QString copy = Main().Lan().ConvertForMobile(table);
    EXPECT_EQ(table.State(), c.state);
    table.Cancel();
    auto ds = OpenCds(copy);
    QStringList names;
    for (ds->First(); !ds->Eof(); ds->Next())
      names << QString::fromStdU16String(ds->FieldByName(u"Name").AsString());
    EXPECT_EQ(names, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(CreateEditRunProgram(QStringLiteral("sqlite3"),
                                   {db, QStringLiteral("SELECT group_concat(Name) FROM T;")}),
              QStringLiteral("a,b,c"));
  }
}
