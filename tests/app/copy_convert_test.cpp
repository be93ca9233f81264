// Copy / Convert, the query window, text output, printing to PDF and the graphs window.
#include "app/copy_convert.h"

#include <unistd.h>

#include <QAbstractBarSeries>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <random>

#include "app/copy_convert_tab.h"
#include "app/data_grid.h"
#include "app/db_login.h"
#include "app/excel_out.h"
#include "app/graph_win.h"
#include "app/help_win.h"
#include "app/print_table.h"
#include "app/query_win.h"
#include "grid_excel/grid_io.h"
#include "platform/data/connection.h"
#include "platform/data/table.h"
#include "platform/sheetgrid/sheet_grid.h"
#include "platform/sheetgrid/sheet_grid_view.h"
#include "tests/app/app_test_support.h"
#include "tests/support/ci_required.h"

namespace {

using apptest::ProgramFolder;

QString RunProgram(const QString& program, const QStringList& args, const QByteArray& input = {}) {
  QProcess p;
  p.start(program, args);
  if (!input.isEmpty()) p.write(input);
  p.closeWriteChannel();
  p.waitForFinished(-1);
  return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

QString Sqlite(const QString& file, const QString& sql) {
  return RunProgram(QStringLiteral("sqlite3"), {file, sql}).trimmed();
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Dump(const QString& file) { return RunProgram(QStringLiteral(TESS_DUMP), {file}); }

QString Python(const QString& script, const QStringList& args) {
  return RunProgram(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args)
      .trimmed();
}

QStringList Lines(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// ---- helpers without a window ----

TEST(CopyHelpers, FieldLinesGiveNamesAndDefinitions) {
  EXPECT_EQ(app::FieldLineName(QStringLiteral("Name - String - 20")), QStringLiteral("Name"));
  EXPECT_EQ(app::FieldLineName(QStringLiteral("Field3 - String - 255")), QStringLiteral("Field3"));
  EXPECT_EQ(app::FieldLineName(QStringLiteral("NoHyphen")), QString());
  auto typeOf = [](const QString& n) {
    if (n == QLatin1String("LargeInt")) return cds::ftLargeint;
    if (n == QLatin1String("Integer")) return cds::ftInteger;
    return cds::ftString;
  };
  const cds::TFieldDef autoInc = app::FieldDefFromLine(QStringLiteral("Num - AutoInc - 0"), +typeOf);
  EXPECT_EQ(autoInc.Name, u"Num");
  EXPECT_EQ(autoInc.DataType, cds::ftLargeint);
  const cds::TFieldDef text = app::FieldDefFromLine(QStringLiteral("Title - String - 30"), +typeOf);
  EXPECT_EQ(text.DataType, cds::ftString);
  EXPECT_EQ(text.Size, 30);
}

TEST(CopyHelpers, NumberTestTakesOnlyPlainNumbers) {
  struct Case {
    const char* text;
    bool number;
  } cases[] = {{"12", true},     {"12.5", true}, {"-3", true},     {"1e5", true},     {" 7 ", true},
               {"12 kg", false}, {"inf", false}, {"nan", false},   {"0x1F", false},   {"1e", false},
               {".", false},     {"", false},    {"1.2.3", false}, {"O'Brien", false}};
  for (const Case& c : cases) EXPECT_EQ(app::IsNumberText(QString::fromLatin1(c.text)), c.number) << c.text;
}

TEST(CopyHelpers, NamesFromFilesStayOneComponent) {
  EXPECT_EQ(app::SafeNameComponent(QStringLiteral("../../etc/passwd")), QStringLiteral("_.._etc_passwd"));
  EXPECT_EQ(app::SafeNameComponent(QStringLiteral("..")), QStringLiteral("table"));
  EXPECT_EQ(app::SafeNameComponent(QStringLiteral("Items")), QStringLiteral("Items"));
  EXPECT_EQ(app::SafeNameComponent(QStringLiteral("a\\b")), QStringLiteral("a_b"));
}

TEST(CopyHelpers, AutoMatchPairsByNameThenByTypeAndSize) {
  app::TMatchSide from{{QStringLiteral("ID - Integer - 0"), QStringLiteral("Name - String - 20"),
                        QStringLiteral("Price - Float - 0")},
                       {cds::ftInteger, cds::ftString, cds::ftFloat},
                       {4, 21, 8}};
  app::TMatchSide to{{QStringLiteral("id - Integer - 0"), QStringLiteral("TITLE - String - 30"),
                      QStringLiteral("Cost - Float - 0")},
                     {cds::ftInteger, cds::ftString, cds::ftFloat},
                     {4, 31, 8}};
  const QStringList lines = app::AutoMatchLines(from, to);
  EXPECT_EQ(lines, (QStringList{QStringLiteral("ID - Integer - 0 = id - Integer - 0"),
                                QStringLiteral("Name - String - 20  =  TITLE - String - 30"),
                                QStringLiteral("Price - Float - 0  =  Cost - Float - 0")}));
  // Both separators map to the right positions.
  const auto map = app::FieldMapOf(lines, from.Lines, to.Lines);
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map[1], std::make_pair(1, 1));
  EXPECT_EQ(map[2], std::make_pair(2, 2));

  // A To string too short for the From string leaves it unpaired.
  to.Lines[1] = QStringLiteral("TITLE - String - 10");
  to.Sizes[1] = 11;
  EXPECT_EQ(app::AutoMatchLines(from, to).size(), 2);

  // Two From fields of the same name both pair with the one To field of that name.
  app::TMatchSide twice{{QStringLiteral("id - Integer - 0"), QStringLiteral("ID - Integer - 0")},
                        {cds::ftInteger, cds::ftInteger},
                        {4, 4}};
  EXPECT_EQ(app::AutoMatchLines(twice, to).size(), 2);
}

// ---- the window ----

class CopyConvert : public ProgramFolder {
 protected:
  // The SQLite source of the acceptance: Items (ID int, Name varchar(20), Price real).
  QString SourceDb() {
    const QString db = File(QStringLiteral("source.sdb"));
    Sqlite(db,
           QStringLiteral("CREATE TABLE Items (ID int, Name varchar(20), Price real);"
                          "INSERT INTO Items VALUES (1, 'Bob', 2.5), (2, 'O''Brien', 3.25), (3, 'Bob', NULL),"
                          "(4, 'Carla', 7);"));
    return db;
  }
  // The client data-set target: id Integer, TITLE String 30, Cost Float.
  QString TargetCds(const QString& name = QStringLiteral("target.cds")) {
    const QString file = File(name);
    cds::TClientDataSet ds;
    ds.FieldDefs().Add(u"id", cds::ftInteger);
    ds.FieldDefs().Add(u"TITLE", cds::ftString, 30);
    ds.FieldDefs().Add(u"Cost", cds::ftFloat);
    ds.CreateDataSet();
    ds.SaveToFile(file.toStdString());
    ds.Close();
    return file;
  }
  void OpenSides(const QString& from, const QString& to) {
    script->QueueFile({true, from, 1});
    Main().CopyConvert().OpenCopyFile(3);
    script->QueueFile({true, to, 1});
    Main().CopyConvert().OpenCopyFile(4);
  }
  // A workbook made by the program itself (book.xls, the sheet People: a header row and two records)
  // and a client data set of two text fields (people.cds) to copy it into, the two copy sides opened
  // and their first two fields paired.
  void OpenPeopleSides() {
    sheetgrid::TSheetGridData grid;
    app::ResetGrid(grid, 3, 4);
    const char16_t* cells[3][2] = {{u"Name", u"Qty"}, {u"Ann", u"3"}, {u"Ben", u"4"}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 2; ++c) grid.SetCells(c + 1, r + 1, cells[r][c]);
    peopleBook = File(QStringLiteral("book.xls"));
    grid_excel::TSheetGridExcelIO io(&grid);
    app::ExportGridToXls(io, peopleBook, QStringLiteral("People"));
    cds::TClientDataSet ds;
    ds.FieldDefs().Add(u"Who", cds::ftString, 10);
    ds.FieldDefs().Add(u"Count", cds::ftString, 10);
    ds.CreateDataSet();
    peopleCds = File(QStringLiteral("people.cds"));
    ds.SaveToFile(peopleCds.toStdString());
    ds.Close();
    OpenSides(peopleBook, peopleCds);
    auto& m = Main();
    EXPECT_EQ(Lines(m.CopyConvert().ListBox1), (QStringList{QStringLiteral("Field1 - String - 255"),
                                                            QStringLiteral("Field2 - String - 255")}));
    m.CopyConvert().ListBox1->setCurrentRow(0);
    m.CopyConvert().ListBox2->setCurrentRow(0);
    m.CopyConvert().CpySelMatBtnClick();
    m.CopyConvert().CpySelMatBtnClick();
  }
  QString peopleBook, peopleCds;
  // Answers the query window with one condition and OK.
  void OnQuery(const QString& field, const QString& value) {
    QTimer::singleShot(0, [field, value] {
      app::TInqry1& q = *app::Inqry1;
      q.CMBFIELDFLT->setCurrentText(field);
      q.Edit1->setText(value);
      q.FltAddBtnClick();
      q.OKBtnClick();
    });
  }
};

TEST_F(CopyConvert, SqliteToClientDataSetMatchesCopiesAndReportsTheStatus) {
  Start();
  const QString src = SourceDb(), dst = TargetCds();
  OpenSides(src, dst);
  auto& m = Main();
  EXPECT_EQ(Lines(m.CopyConvert().ListBox1),
            (QStringList{QStringLiteral("ID - Integer - 0"), QStringLiteral("Name - String - 20"),
                         QStringLiteral("Price - Float - 0")}));
  EXPECT_EQ(m.CopyConvert().Label14->text(), src);
  EXPECT_EQ(m.CopyConvert().CMBCOPYFRTBL->currentText(), QStringLiteral("Items"));
  m.CopyConvert().CpyAutoBtnClick();
  EXPECT_EQ(Lines(m.CopyConvert().ListBox3),
            (QStringList{QStringLiteral("ID - Integer - 0 = id - Integer - 0"),
                         QStringLiteral("Name - String - 20  =  TITLE - String - 30"),
                         QStringLiteral("Price - Float - 0  =  Cost - Float - 0")}));
  m.CopyConvert().CpyCopyBtnClick();
  EXPECT_EQ(m.Label1->text(), src + QStringLiteral(" - Items Copied 4 To: ") + dst);
  const QString dump = Dump(dst);
  EXPECT_TRUE(dump.contains(QStringLiteral("records: 4"))) << dump.toStdString();
  EXPECT_TRUE(dump.contains(QStringLiteral("1: id=1 | TITLE=Bob | Cost=2.5"))) << dump.toStdString();
  EXPECT_TRUE(dump.contains(QStringLiteral("2: id=2 | TITLE=O'Brien | Cost=3.25"))) << dump.toStdString();
  // A NULL leaves the To field empty and the record is still copied.
  EXPECT_TRUE(dump.contains(QStringLiteral("3: id=3 | TITLE=Bob | Cost=(null)"))) << dump.toStdString();
}

TEST_F(CopyConvert, AQueryOnTheSourceCopiesOnlyTheMatchingRecords) {
  Start();
  const QString src = SourceDb(), dst = TargetCds();
  OpenSides(src, dst);
  auto& m = Main();
  OnQuery(QStringLiteral("Name"), QStringLiteral("Bob"));
  m.CopyConvert().TQryBtnClick();
  EXPECT_EQ(app::Inqry1->INQFILSTRG, QStringLiteral("[Name] = 'Bob'"));
  m.CopyConvert().CpyAutoBtnClick();
  m.CopyConvert().CpyCopyBtnClick();
  EXPECT_EQ(m.Label1->text(), src + QStringLiteral(" - Items Copied 2 To: ") + dst);
  auto out = apptest::OpenCds(dst);
  ASSERT_EQ(out->RecordCount(), 2);
  for (out->First(); !out->Eof(); out->Next()) EXPECT_EQ(out->FieldByName(u"TITLE").AsString(), u"Bob");
  out->Close();

  // A value with a quote is quoted with the quote doubled and matches the record that holds it.
  const QString second = TargetCds(QStringLiteral("second.cds"));
  OpenSides(src, second);
  app::Inqry1->FLtClrBtnClick();
  OnQuery(QStringLiteral("Name"), QStringLiteral("O'Brien"));
  m.CopyConvert().TQryBtnClick();
  EXPECT_EQ(app::Inqry1->INQFILSTRG, QStringLiteral("[Name] = 'O''Brien'"));
  m.CopyConvert().CpyAutoBtnClick();
  m.CopyConvert().CpyCopyBtnClick();
  const QString dump = Dump(second);
  EXPECT_TRUE(dump.contains(QStringLiteral("records: 1"))) << dump.toStdString();
  EXPECT_TRUE(dump.contains(QStringLiteral("TITLE=O'Brien"))) << dump.toStdString();
}

TEST_F(CopyConvert, QueryWindowBuildsConditionsAndTheSortText) {
  Start();
  app::TInqry1& q = *app::Inqry1;
  q.show();
  q.CMBFIELDFLT->addItems({QStringLiteral("Name"), QStringLiteral("Age")});
  q.CMBFIELDFLT->setCurrentText(QStringLiteral("Name"));
  q.Edit1->setText(QStringLiteral("Bob"));
  q.FltAddBtnClick();
  q.CMBFIELDFLT->setCurrentText(QStringLiteral("Age"));
  q.CMBOPR->setCurrentText(QStringLiteral(">"));
  q.Edit1->setText(QStringLiteral("30"));
  q.FltAddBtnClick();
  EXPECT_EQ(q.Memo1->toPlainText(), QStringLiteral("[Name] = 'Bob'\nAND [Age] > 30"));
  EXPECT_EQ(app::TInqry1::ConditionLine(QStringLiteral("W"), QStringLiteral("="), QStringLiteral("12 kg")),
            QStringLiteral("[W] = '12 kg'"));
  EXPECT_EQ(app::TInqry1::ConditionLine(QStringLiteral("W"), QStringLiteral("="), QStringLiteral("12.5")),
            QStringLiteral("[W] = 12.5"));
  EXPECT_EQ(app::TInqry1::ConditionLine(QStringLiteral("N"), QStringLiteral("="), QStringLiteral("O'Brien")),
            QStringLiteral("[N] = 'O''Brien'"));
  q.ListBox1->addItems({QStringLiteral("City"), QStringLiteral("Name")});
  q.ListBox1->setCurrentRow(0);
  q.SrtAddBtnClick();
  q.SrtAddBtnClick();
  q.ListBox1->setCurrentRow(0);
  q.SrtAddBtnClick();  // already listed: kept once
  q.OKBtnClick();
  EXPECT_EQ(q.INQFILSTRG, QStringLiteral("[Name] = 'Bob'AND [Age] > 30"));
  EXPECT_EQ(q.INQORDSTRG, QStringLiteral("City;Name"));
}

TEST_F(CopyConvert, SelectMatchRefusesADuplicatePair) {
  Start();
  const QString src = SourceDb(), dst = TargetCds();
  OpenSides(src, dst);
  auto& m = Main();
  m.CopyConvert().ListBox1->setCurrentRow(2);
  m.CopyConvert().ListBox2->setCurrentRow(2);
  m.CopyConvert().CpySelMatBtnClick();
  EXPECT_EQ(Lines(m.CopyConvert().ListBox3),
            QStringList{QStringLiteral("Price - Float - 0 = Cost - Float - 0")});
  EXPECT_EQ(m.CopyConvert().ListBox1->currentRow(), 2);  // on the last line the selection stays
  m.CopyConvert().CpySelMatBtnClick();
  ASSERT_EQ(script->Messages().size(), 1u);
  EXPECT_EQ(script->Messages()[0].text, QStringLiteral("You Cannot Have a Duplicate Match."));
  EXPECT_EQ(m.CopyConvert().ListBox3->count(), 1);
}

// The tab's controls used as the user uses them (clicks, a table chosen in a combo, a double-click)
// reach their handlers: each step's effect shows.
TEST_F(CopyConvert, TheTabsControlsReachTheirHandlersWhenUsed) {
  Start();
  const QString src = SourceDb(), dst = TargetCds();
  app::TCopyConvertTab& c = Main().CopyConvert();
  script->QueueFile({true, src, 1});
  c.TOpenFrBtn->click();
  EXPECT_EQ(c.Label14->text(), src);
  EXPECT_EQ(c.ListBox1->count(), 3);
  script->QueueFile({true, dst, 1});
  c.TOpenToBtn->click();
  EXPECT_EQ(c.Label15->text(), dst);
  EXPECT_EQ(c.ListBox2->count(), 3);

  c.CpyAutoBtn->click();
  ASSERT_EQ(c.ListBox3->count(), 3);
  c.ListBox3->setCurrentRow(0);
  c.CpyCnclBtn->click();
  EXPECT_EQ(c.ListBox3->count(), 2);
  c.CpyCopyCancelBtn->click();
  EXPECT_EQ(c.ListBox3->count(), 0);
  c.ListBox1->setCurrentRow(2);
  c.ListBox2->setCurrentRow(2);
  c.CpySelMatBtn->click();
  EXPECT_EQ(Lines(c.ListBox3), QStringList{QStringLiteral("Price - Float - 0 = Cost - Float - 0")});
  c.CpyCopyBtn->click();
  EXPECT_EQ(Main().Label1->text(), src + QStringLiteral(" - Items Copied 4 To: ") + dst);

  OnQuery(QStringLiteral("Name"), QStringLiteral("Bob"));
  c.TQryBtn->click();
  EXPECT_EQ(app::Inqry1->INQFILSTRG, QStringLiteral("[Name] = 'Bob'"));
  c.ListBox1->clear();
  emit c.CMBCOPYFRTBL->activated(0);
  EXPECT_EQ(c.ListBox1->count(), 3);
  c.TCloseFrBtn->click();
  EXPECT_EQ(c.ListBox1->count(), 0);
  EXPECT_EQ(c.CMBCOPYFRTBL->count(), 0);
  c.TCloseToBtn->click();
  EXPECT_EQ(c.ListBox2->count(), 0);

  c.TClrCnvBtn->click();
  ASSERT_EQ(c.TreeView1->topLevelItemCount(), 7);
  script->QueueFile({true, dst, 1});
  c.TOpnFileCvnBtn->click();
  QTreeWidgetItem* dataSnap = c.TreeView1->topLevelItem(1);
  ASSERT_EQ(dataSnap->childCount(), 1);
  c.TreeView1->setCurrentItem(dataSnap->child(0));
  script->QueueAnswer(ui::MsgButton::Yes);
  c.TDelFileBtn->click();
  EXPECT_EQ(dataSnap->childCount(), 0);
  c.ConvertBtn->click();
  ASSERT_FALSE(script->Messages().empty());
  EXPECT_EQ(script->Messages().back().text,
            QStringLiteral("Folder Path cannot be blank. Double Click to Find Folder."));
  c.CMBCNVTOFILE->setCurrentIndex(0);
  script->QueueFile({true, File(QStringLiteral("out")), 1});
  QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(c.Edit7, &twice);
  EXPECT_EQ(c.Edit7->text(), File(QStringLiteral("out.cds")));
  EXPECT_EQ(c.Edit8->text(), QStringLiteral("out.cds"));

  c.TCpyHelpBtn->click();
  ASSERT_NE(app::HelpWin1, nullptr);
  EXPECT_TRUE(app::HelpWin1->isVisible());
}

// A source of three tables: 5 rows with an auto-increment column, none, and 12.
QString ThreeTables(const QString& db) {
  QString sql = QStringLiteral(
      "CREATE TABLE Alpha (Num AUTOINC, Label varchar(10));"
      "CREATE TABLE Empty (Code int, Note varchar(8));"
      "CREATE TABLE Gamma (K int, Val real, Txt varchar(12));");
  for (int i = 1; i <= 5; ++i) sql += QStringLiteral("INSERT INTO Alpha VALUES (%1, 'a%1');").arg(i);
  for (int i = 1; i <= 12; ++i)
    sql += QStringLiteral("INSERT INTO Gamma VALUES (%1, %1.5, 'g,\"%1\"');").arg(i);
  Sqlite(db, sql);
  return db;
}

class Convert : public CopyConvert {
 protected:
  void ConvertTo(int type, const QString& target) {
    auto& m = Main();
    m.CopyConvert().AddFileToConvert(ThreeTables(File(QStringLiteral("three.sdb"))));
    ASSERT_EQ(m.CopyConvert().TreeView1->topLevelItem(2)->childCount(), 1);
    ASSERT_EQ(m.CopyConvert().TreeView1->topLevelItem(2)->child(0)->childCount(), 3);
    m.CopyConvert().CMBCNVTOFILE->setCurrentIndex(type);
    m.CopyConvert().Edit7->setText(target);
    m.CopyConvert().Edit8->setText(app::FileNamePart(target));
    m.CopyConvert().ConvertBtnClick();
  }
};

TEST_F(Convert, ToANewSqliteDatabaseEveryTableArrivesWithItsRows) {
  Start();
  const QString target = File(QStringLiteral("out.sdb"));
  ConvertTo(1, target);
  EXPECT_TRUE(script->Messages().empty()) << script->Messages()[0].text.toStdString();
  EXPECT_EQ(Sqlite(target, QStringLiteral("SELECT count(*) FROM Alpha")), QStringLiteral("5"));
  EXPECT_EQ(Sqlite(target, QStringLiteral("SELECT count(*) FROM Empty")), QStringLiteral("0"));
  EXPECT_EQ(Sqlite(target, QStringLiteral("SELECT count(*) FROM Gamma")), QStringLiteral("12"));
  // Auto-increment values arrive as plain large integers.
  EXPECT_EQ(Sqlite(target, QStringLiteral("SELECT group_concat(Num) FROM Alpha")),
            QStringLiteral("1,2,3,4,5"));
  EXPECT_EQ(Sqlite(target, QStringLiteral("SELECT Txt FROM Gamma WHERE K = 3")), QStringLiteral("g,\"3\""));
  EXPECT_EQ(Main().Label1->text(), target);
}

TEST_F(Convert, ToClientDataSetsOneFilePerTable) {
  Start();
  const QString target = File(QStringLiteral("FileName.cds"));
  ConvertTo(0, target);
  EXPECT_TRUE(script->Messages().empty()) << script->Messages()[0].text.toStdString();
  const std::pair<const char*, int> expected[] = {{"Alpha", 5}, {"Empty", 0}, {"Gamma", 12}};
  for (const auto& [name, rows] : expected) {
    auto ds = apptest::OpenCds(File(QString::fromLatin1(name) + QStringLiteral(".cds")));
    EXPECT_EQ(ds->RecordCount(), rows) << name;
    ds->SetFileName({});
    ds->Close();
  }
  // View/Edit opens the last table converted.
  EXPECT_EQ(Main().Label1->text(), File(QStringLiteral("Gamma.cds")));
}

TEST_F(Convert, ToAnXlsWorkbookOneSheetPerTableWithAHeaderRow) {
  Start();
  const QString target = File(QStringLiteral("out.xls"));
  ConvertTo(4, target);
  EXPECT_TRUE(script->Messages().empty()) << script->Messages()[0].text.toStdString();
  const QString report = Python(
      QStringLiteral(
          "import sys, xlrd\n"
          "b = xlrd.open_workbook(sys.argv[1])\n"
          "for s in b.sheets():\n"
          "  print(s.name, s.nrows, s.ncols, '|'.join(str(v) for v in s.row_values(0)) if s.nrows else '')\n"
          "print(b.sheet_by_name('Gamma').row_values(3))\n"),
      {target});
  EXPECT_EQ(report, QStringLiteral("Alpha 6 2 Num|Label\nEmpty 1 2 Code|Note\nGamma 13 3 K|Val|Txt\n"
                                   "[3.0, 3.5, 'g,\"3\"']"))
      << report.toStdString();
  // View/Edit shows the workbook written, not what it showed before.
  EXPECT_EQ(Main().Label1->text(), target);
  EXPECT_EQ(Main().DATABASE_FILE, target);
  ASSERT_EQ(Main().CMBDATATBL->count(), 3);
  EXPECT_EQ(Main().CMBDATATBL->itemText(2), QStringLiteral("Gamma"));
  EXPECT_TRUE(Main().GridExl1->isVisibleTo(&Main()));
  EXPECT_EQ(Main().GridExl1->GridData().Cells(1, 1), u"Num");
}

// An .xlsx converted into an .xls keeps its picture, its note and its hyperlinks with the cells.
TEST_F(Convert, AnXlsxConvertedToXlsKeepsItsPictureNoteAndLinks) {
  Start();
  auto& m = Main();
  QString source;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("notes_links.xlsx"), source));
  m.CopyConvert().AddFileToConvert(source);
  m.CopyConvert().CMBCNVTOFILE->setCurrentIndex(4);
  const QString target = File(QStringLiteral("converted.xls"));
  m.CopyConvert().Edit7->setText(target);
  m.CopyConvert().Edit8->setText(app::FileNamePart(target));
  m.CopyConvert().ConvertBtnClick();
  ASSERT_TRUE(script->Messages().empty()) << script->Messages()[0].text.toStdString();
  const QString report = Python(
      QStringLiteral("import sys, xlrd, olefile\n"
                     "s = xlrd.open_workbook(sys.argv[1]).sheet_by_name('Data')\n"
                     "print(s.cell_value(1, 0), [n.text for n in s.cell_note_map.values()])\n"
                     "print([(h.frowx, h.fcolx, h.url_or_path, h.textmark) for h in s.hyperlink_list])\n"
                     "d = olefile.OleFileIO(sys.argv[1]).openstream('Workbook').read()\n"
                     "print(d.count(b'\\x89PNG'))\n"),
      {target});
  EXPECT_EQ(report, QStringLiteral("alpha ['first note\\nsecond line']\n"
                                   "[(1, 1, 'https://example.com/page', None), (2, 1, None, 'Data!A1')]\n"
                                   "1"))
      << report.toStdString();
}

// ---- Fault: following the location dialog's hint wrote a workbook called FileName.xls ----

TEST_F(Convert, TheHintsFileNameStandsForTheFirstSourcesName) {
  Start();
  ConvertTo(4, File(QStringLiteral("FileName.xls")));
  EXPECT_TRUE(script->Messages().empty()) << script->Messages()[0].text.toStdString();
  EXPECT_FALSE(QFileInfo::exists(File(QStringLiteral("FileName.xls"))));
  const QString named = File(QStringLiteral("three.xls"));
  EXPECT_TRUE(QFileInfo::exists(named));
  EXPECT_EQ(Main().CopyConvert().Edit7->text(), named);
  EXPECT_EQ(Main().CopyConvert().Edit8->text(), QStringLiteral("three.xls"));
  EXPECT_EQ(Main().Label1->text(), named);
  EXPECT_EQ(Main().CMBDATATBL->count(), 3);
}

// The hint's "FileName" in the folder of a workbook that is converted into .xls names the source
// itself: the target takes "-converted" after the source's name, and the source keeps every byte.
TEST_F(Convert, TheHintsFileNameBesideTheSourceNeverNamesTheSourceItself) {
  Start();
  auto& m = Main();
  QString source;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("sales_costs.xls"), source));
  const QString a = File(QStringLiteral("a.xls"));
  ASSERT_TRUE(QFile::rename(source, a));
  const QByteArray bytes = ReadFile(a);
  m.CopyConvert().AddFileToConvert(a);
  m.CopyConvert().CMBCNVTOFILE->setCurrentIndex(4);
  m.CopyConvert().Edit7->setText(File(QStringLiteral("FileName.xls")));
  m.CopyConvert().Edit8->setText(QStringLiteral("FileName.xls"));
  m.CopyConvert().ConvertBtnClick();
  EXPECT_TRUE(script->Messages().empty()) << script->Messages()[0].text.toStdString();
  const QString converted = File(QStringLiteral("a-converted.xls"));
  EXPECT_EQ(m.CopyConvert().Edit7->text(), converted);
  EXPECT_EQ(m.CopyConvert().Edit8->text(), QStringLiteral("a-converted.xls"));
  EXPECT_TRUE(ReadFile(a) == bytes);
  EXPECT_FALSE(QFileInfo::exists(File(QStringLiteral("FileName.xls"))));
  const QString report =
      Python(QStringLiteral("import sys, xlrd\n"
                            "b = xlrd.open_workbook(sys.argv[1])\n"
                            "print(b.sheet_names(), b.sheet_by_name('Sales').cell_value(1, 1))\n"),
             {converted});
  EXPECT_EQ(report, QStringLiteral("['Sales', 'Costs'] North")) << report.toStdString();
}

// ---- Fault: the name typed in the file-name box gave way to the first source's name ----

// The location dialog leaves "FileName" in the location box; the name the user then types in the
// file-name box is the target's, for a database and for a workbook alike.
TEST_F(Convert, TheNameTypedInTheFileNameBoxHolds) {
  Start();
  struct Case {
    int type;
    const char* location;  // what the location dialog put in the location box
    const char* typed;     // what the user typed in the file-name box
  };
  const Case cases[] = {
      {4, "FileName.xls", "Budget.xls"},
      {1, "FileName.sdb", "Budget.sdb"},
      {4, "other.xls", "mine.xls"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto& m = Main();
    m.CopyConvert().TClrCnvBtnClick();
    m.CopyConvert().AddFileToConvert(ThreeTables(File(QStringLiteral("three.sdb"))));
    m.CopyConvert().CMBCNVTOFILE->setCurrentIndex(c.type);
    m.CopyConvert().Edit7->setText(File(QString::fromLatin1(c.location)));
    m.CopyConvert().Edit8->setText(QString::fromLatin1(c.typed));
    m.CopyConvert().ConvertBtnClick();
    ASSERT_TRUE(script->Messages().empty()) << script->Messages()[0].text.toStdString();
    const QString typed = File(QString::fromLatin1(c.typed));
    EXPECT_TRUE(QFileInfo::exists(typed));
    EXPECT_FALSE(QFileInfo::exists(File(QString::fromLatin1(c.location))));
    EXPECT_FALSE(QFileInfo::exists(File(QStringLiteral("three.xls"))));
    EXPECT_EQ(m.CopyConvert().Edit7->text(), typed);
    EXPECT_EQ(m.CopyConvert().Edit8->text(), QString::fromLatin1(c.typed));
    EXPECT_EQ(m.Label1->text(), typed);
  }
}

// Text that looks like a number, a formula or a date stays text in a sheet; numbers stay numbers. The
// conversion to .xls, a copy into an existing sheet and View/Edit's Create Excel all write the sheet
// grid, which holds texts only.
TEST_F(Convert, TextFieldsStayTextAndNumberFieldsNumbersInXlsOutput) {
  Start();
  Main().show();
  const QString db = File(QStringLiteral("codes.sdb"));
  Sqlite(db, QStringLiteral("CREATE TABLE Codes (Code TEXT, Num INTEGER, Price REAL);"
                            "INSERT INTO Codes VALUES ('007', 7, 1.5), ('=1+2', 3, 0.25), ('1e3', 12, 2),"
                            "('2024-01-05', 0, -4.5);"));
  // Each row of the first sheet as "type:value" cells (xlrd: 1 text, 2 number).
  const QString kCells = QStringLiteral(
      "import sys, xlrd\n"
      "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(int(sys.argv[2]))\n"
      "for r in range(s.nrows):\n"
      "  print(' '.join('%d:%s' % (c.ctype, c.value) for c in s.row(r)))\n");
  const QString expected = QStringLiteral(
      "1:Code 1:Num 1:Price\n"
      "1:007 2:7.0 2:1.5\n"
      "1:=1+2 2:3.0 2:0.25\n"
      "1:1e3 2:12.0 2:2.0\n"
      "1:2024-01-05 2:0.0 2:-4.5");

  // Converted into a new workbook.
  auto& m = Main();
  const QString converted = File(QStringLiteral("codes.xls"));
  m.CopyConvert().AddFileToConvert(db);
  m.CopyConvert().CMBCNVTOFILE->setCurrentIndex(4);
  m.CopyConvert().Edit7->setText(converted);
  m.CopyConvert().Edit8->setText(app::FileNamePart(converted));
  m.CopyConvert().ConvertBtnClick();
  ASSERT_TRUE(script->Messages().empty()) << script->Messages()[0].text.toStdString();
  EXPECT_EQ(Python(kCells, {converted, QStringLiteral("0")}), expected);

  // Copied into a sheet of an existing workbook: below its header, text fields as text.
  sheetgrid::TSheetGridData header;
  app::ResetGrid(header, 4, 2);
  const char16_t* names[] = {u"Code", u"Num", u"Price"};
  for (int c = 0; c < 3; ++c) header.SetCells(c + 1, 1, names[c]);
  const QString book = File(QStringLiteral("book.xls"));
  grid_excel::TSheetGridExcelIO io(&header);
  app::ExportGridToXls(io, book, QStringLiteral("Codes"));
  OpenSides(db, book);
  for (int k = 0; k < 3; ++k) {
    m.CopyConvert().ListBox1->setCurrentRow(k);
    m.CopyConvert().ListBox2->setCurrentRow(k);
    m.CopyConvert().CpySelMatBtnClick();
  }
  script->QueueAnswer(ui::MsgButton::Yes);  // the To workbook is rewritten
  m.CopyConvert().CpyCopyBtnClick();
  EXPECT_EQ(Python(kCells, {book, QStringLiteral("0")}), expected);
  // A second copy rewrites the sheet: the texts already there stay texts.
  OpenSides(db, book);
  for (int k = 0; k < 3; ++k) {
    m.CopyConvert().ListBox1->setCurrentRow(k);
    m.CopyConvert().ListBox2->setCurrentRow(k);
    m.CopyConvert().CpySelMatBtnClick();
  }
  script->QueueAnswer(ui::MsgButton::Yes);
  m.CopyConvert().CpyCopyBtnClick();
  EXPECT_EQ(Python(kCells, {book, QStringLiteral("0")}), expected + expected.mid(expected.indexOf(u'\n')));

  // View/Edit's Create Excel: the table into the sheet grid, then the grid into a workbook.
  m.OpenViewFile(db);
  m.Label1->setText(db);
  m.TCrtExlBtnClick();
  ASSERT_TRUE(m.GridExl1->isVisible());
  const QString created = File(QStringLiteral("created.xls"));
  script->QueueFile({true, created, 1});
  m.TCrtExlBtnClick();
  EXPECT_EQ(Python(kCells, {created, QStringLiteral("0")}), expected);
}

TEST_F(Convert, ToMariaDbEveryTableArrivesWithItsRows) {
  const apptest::MariaSignOn server = apptest::MariaServer();
  if (!server.missing.empty()) TESS_SKIP_UNLESS_CI(server.missing);
  const QString &user = server.user, &password = server.password;
  Start();
  Main().USER_ID = user;
  Main().PASSWORD = password;
  std::random_device rd;
  const QString stem = QStringLiteral("tess_cv_%1").arg(rd() % 100000000u);
  const QString target = File(stem + QStringLiteral(".myd"));
  ConvertTo(5, target);
  EXPECT_TRUE(script->Messages().empty()) << script->Messages()[0].text.toStdString();
  const QStringList mariadb = {QStringLiteral("--no-defaults"),
                               QStringLiteral("-h127.0.0.1"),
                               QStringLiteral("-P3306"),
                               QStringLiteral("-u") + user,
                               QStringLiteral("-p") + password,
                               QStringLiteral("-N"),
                               QStringLiteral("-e")};
  const QString counts =
      RunProgram(QStringLiteral("mariadb"),
                 mariadb + QStringList{QStringLiteral("SELECT (SELECT count(*) FROM %1.Alpha), (SELECT "
                                                      "count(*) FROM %1.Empty), (SELECT count(*) FROM "
                                                      "%1.Gamma)")
                                           .arg(stem)})
          .trimmed();
  EXPECT_EQ(counts, QStringLiteral("5\t0\t12"));
  RunProgram(QStringLiteral("mariadb"),
             mariadb + QStringList{QStringLiteral("DROP DATABASE IF EXISTS ") + stem});
}

// ---- output, printing, graphs ----

QString OutputCds(const QString& file, int rows) {
  cds::TClientDataSet ds;
  ds.FieldDefs().Add(u"Month", cds::ftString, 20);
  ds.FieldDefs().Add(u"Amount", cds::ftFloat);
  ds.FieldDefs().Add(u"Note", cds::ftString, 40);
  ds.CreateDataSet();
  for (int i = 1; i <= rows; ++i) {
    ds.Append();
    ds.Fields(0).SetAsString(u"M" + QString::number(i).toStdU16String());
    ds.Fields(1).SetAsFloat(i * 10.5);
    if (i == 2) {
      ds.Fields(2).SetNull();
    } else if (i == 1) {
      ds.Fields(2).SetAsString(u"say \"hi\", then go");
    } else {
      ds.Fields(2).SetAsString(u"n" + QString::number(i).toStdU16String());
    }
    ds.Post();
  }
  ds.SaveToFile(file.toStdString());
  ds.Close();
  return file;
}

TEST_F(CopyConvert, CreateTextWritesEveryRecordQuotedSoCsvReadsThemBack) {
  Start();
  Main().show();
  for (int rows : {2, 3}) {
    const QString cds = OutputCds(File(QStringLiteral("out%1.cds").arg(rows)), rows);
    Main().OpenViewFile(cds);
    const QString txt = File(QStringLiteral("out%1.txt").arg(rows));
    Main().WriteDelimitedText(txt);
    const QString report =
        Python(QStringLiteral("import csv, sys\n"
                              "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                              "print(len(rows), set(len(r) for r in rows), rows[1][2], repr(rows[2][2]))\n"),
               {txt});
    QFile written(txt);
    written.open(QIODevice::ReadOnly);
    EXPECT_EQ(report, QStringLiteral("%1 {3} say \"hi\", then go ''").arg(rows + 1))
        << written.readAll().toStdString();
  }
}

TEST_F(CopyConvert, PrintToPdfShowsTheFieldNamesAndEveryRecord) {
  Start();
  Main().show();
  const QString cds = OutputCds(File(QStringLiteral("print.cds")), 60);
  Main().OpenViewFile(cds);
  Main().Label1->setText(cds);
  Main().MULTPLYFONT = 2;
  Main().TPrintBtnClick();
  ASSERT_NE(app::PrntTabl1, nullptr);
  EXPECT_EQ(app::PrntTabl1->windowTitle(), QStringLiteral("print.cds Report"));
  const QString pdf = File(QStringLiteral("print.pdf"));
  app::PrntTabl1->OutputFileName = pdf;
  app::PrntTabl1->OKBtnClick();
  const QString text =
      RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_FALSE(text.isEmpty());
  for (const char* name : {"Month", "Amount", "Note", "Page No"})
    EXPECT_TRUE(text.contains(QLatin1String(name))) << name;
  for (int i = 1; i <= 60; ++i)
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\bM%1\\b").arg(i)))) << "record " << i;
  // 60 records do not fit on one page: the second page has its own header.
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Page No\\s+2")))) << text.toStdString();
  app::PrntTabl1->close();
}

// ---- Fault: Print with a workbook shown on View/Edit asked for a PDF name, then wrote nothing and said
// nothing ----

// The sheet shown is printed: its column headings, then its rows' texts. With nothing shown the window
// says so before it asks for any file.
TEST_F(CopyConvert, PrintToPdfPrintsTheSheetShownOrSaysThereIsNothingToPrint) {
  Start();
  Main().show();
  Main().TPrintBtnClick();
  ASSERT_NE(app::PrntTabl1, nullptr);
  app::PrntTabl1->OKBtnClick();
  ASSERT_EQ(script->Messages().size(), 1u);
  EXPECT_TRUE(script->Messages()[0].text.startsWith(QStringLiteral("There is nothing to print")));
  EXPECT_TRUE(script->FileRequests().empty());
  app::PrntTabl1->close();

  QString book;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("sales_costs.xls"), book));
  OpenWithButton(book);
  ASSERT_TRUE(Main().GridExl1->isVisible());
  Main().TPrintBtnClick();
  const QString pdf = File(QStringLiteral("sheet.pdf"));
  app::PrntTabl1->OutputFileName = pdf;
  app::PrntTabl1->OKBtnClick();
  const QString text =
      RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  EXPECT_TRUE(text.contains(QStringLiteral("sales_costs.xls Report"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\bA\\s+B\\s+C\\s+D\\s+E\\b"))))
      << text.toStdString();
  for (const char* cell : {"Region", "North"})
    EXPECT_TRUE(text.contains(QLatin1String(cell))) << cell << "\n" << text.toStdString();
  EXPECT_EQ(script->Messages().size(), 1u);
  app::PrntTabl1->close();
}

// Create Text and Print to PDF replace a file the user already has as every save does: the old file
// stays whole until the new one is complete, and the file keeps its other hard links and its mode.
TEST_F(CopyConvert, TextAndPdfOutputReplaceAnOldFileWholeKeepingItsLinksAndMode) {
  Start();
  Main().show();
  const QString cds = OutputCds(File(QStringLiteral("out.cds")), 60);
  Main().OpenViewFile(cds);
  Main().Label1->setText(cds);
  struct Case {
    const char* name;
    const char* file;
    std::function<void(const QString&)> write;
    const char* starts;  // the new file's first bytes
  };
  const Case cases[] = {
      {"Create Text", "out.txt", [&](const QString& f) { Main().WriteDelimitedText(f); }, "\"Month\""},
      {"Print to PDF", "out.pdf",
       [&](const QString& f) {
         Main().TPrintBtnClick();
         app::PrntTabl1->OutputFileName = f;
         app::PrntTabl1->OKBtnClick();
         app::PrntTabl1->close();
       },
       "%PDF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString target = File(QLatin1String(c.file)), link = target + QStringLiteral(".link");
    {
      QFile old(target);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("old content");
    }
    ASSERT_EQ(::link(target.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
    // What the file holds while the records are read for it (at the last move over them).
    QByteArray meanwhile;
    const int listener =
        Main().ClientDataSet1->AddListener([&](cds::TDataEvent) { meanwhile = ReadFile(target); });
    c.write(target);
    Main().ClientDataSet1->RemoveListener(listener);
    EXPECT_EQ(meanwhile, QByteArray("old content"));
    const QByteArray now = ReadFile(target);
    EXPECT_TRUE(now.startsWith(c.starts)) << now.left(20).toStdString();
    EXPECT_EQ(ReadFile(link), now);
    EXPECT_EQ(QFile::permissions(target) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(QDir(root).entryList({QLatin1String(c.file) + QStringLiteral("*")}, QDir::Files).size(), 2);
  }
}

TEST_F(CopyConvert, ABarGraphOf25RowsHas25Points) {
  Start();
  Main().show();
  Main().OpenViewFile(OutputCds(File(QStringLiteral("graph.cds")), 25));
  app::TGraphs1& g = *app::Graphs1;
  g.show();
  ASSERT_EQ(g.CMBXAXIS->count(), 3);
  g.CMBXAXIS->setCurrentIndex(0);
  g.CMBYAXIS->setCurrentIndex(1);
  g.CMBGRPH->setCurrentIndex(1);
  g.TGoBtnClick();
  EXPECT_EQ(g.PointCount(), 25);
  // Each bar has the colour of its row: the 21 colours in turn, the 22nd bar the first again.
  for (int i : {0, 1, 6, 20, 21, 24})
    EXPECT_EQ(g.PointColor(i), QColor::fromRgba(app::TGraphs1::kColors[i % 21])) << i;
  {
    auto* bars = qobject_cast<QAbstractBarSeries*>(g.Chart1->chart()->series().front());
    ASSERT_NE(bars, nullptr);
    // One bar set per colour of the table (index 7 and 9 are the same colour, in two sets).
    EXPECT_EQ(bars->barSets().size(), 21);
    for (QBarSet* set : bars->barSets()) EXPECT_EQ(set->count(), 25);
    auto* axis = qobject_cast<QBarCategoryAxis*>(g.Chart1->chart()->axes(Qt::Horizontal).front());
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->count(), 25);
  }
  // A pie chart cycles the 21 colours: the 22nd row takes the first again.
  g.CMBGRPH->setCurrentIndex(2);
  g.TGoBtnClick();
  EXPECT_EQ(g.PointCount(), 25);
  EXPECT_EQ(g.PointColor(21), QColor::fromRgba(app::TGraphs1::kColors[0]));
  EXPECT_EQ(g.PointColor(20), QColor::fromRgba(app::TGraphs1::kColors[20]));
  g.TClearBtnClick();
  EXPECT_EQ(g.PointCount(), 0);
}

TEST_F(CopyConvert, CreateExcelFirstShowsTheTableInTheSheetGridThenWritesItWithItsHeader) {
  Start();
  Main().show();
  Main().OpenViewFile(OutputCds(File(QStringLiteral("sheet.cds")), 3));
  Main().Label1->setText(File(QStringLiteral("sheet.cds")));
  Main().TCrtExlBtnClick();
  EXPECT_TRUE(Main().GridExl1->isVisible());
  EXPECT_EQ(Main().GridExl1->GridData().Cells(1, 1), u"Month");
  EXPECT_EQ(Main().GridExl1->GridData().Cells(1, 2), u"M1");
  const QString xls = File(QStringLiteral("sheet.xlsx"));
  script->QueueFile({true, xls, 1});
  Main().TCrtExlBtnClick();
  // Written as BIFF8 under the name that says so.
  const QString report = Python(QStringLiteral("import sys, xlrd\n"
                                               "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                               "print(s.name, s.nrows, s.row_values(0), s.row_values(1))\n"),
                                {File(QStringLiteral("sheet.xls"))});
  EXPECT_EQ(report,
            QStringLiteral("Sheet1 4 ['Month', 'Amount', 'Note'] ['M1', 10.5, 'say \"hi\", then go']"))
      << report.toStdString();
}

TEST_F(CopyConvert, AnXlsSheetCopiesIntoAClientDataSetAndATableIntoASheet) {
  Start();
  OpenPeopleSides();
  auto& m = Main();
  m.CopyConvert().CpyCopyBtnClick();
  // Every sheet row is a record, the header row included.
  const QString dump = Dump(peopleCds);
  EXPECT_TRUE(dump.contains(QStringLiteral("records: 3"))) << dump.toStdString();
  EXPECT_TRUE(dump.contains(QStringLiteral("3: Who=Ben | Count=4"))) << dump.toStdString();

  // A table into the sheet: appended below the last used row, each value in its To field's column.
  const QString src = SourceDb();
  OpenSides(src, peopleBook);
  EXPECT_EQ(m.CopyConvert().CMBCOPYTOTBL->currentText(), QStringLiteral("People"));
  // The sheet's field lines repeat the From lines, each with the sheet field suffix.
  EXPECT_EQ(Lines(m.CopyConvert().ListBox2),
            (QStringList{QStringLiteral("ID - Integer - 0 - String - 255"),
                         QStringLiteral("Name - String - 20 - String - 255"),
                         QStringLiteral("Price - Float - 0 - String - 255")}));
  m.CopyConvert().ListBox1->setCurrentRow(1);  // Name
  m.CopyConvert().ListBox2->setCurrentRow(0);
  m.CopyConvert().CpySelMatBtnClick();
  script->QueueAnswer(ui::MsgButton::Yes);  // the To workbook is rewritten
  m.CopyConvert().CpyCopyBtnClick();
  EXPECT_EQ(m.Label1->text(),
            src + QStringLiteral(" - Items Copied 4 To: ") + peopleBook + QStringLiteral(" - People"));
  const QString report = Python(QStringLiteral("import sys, xlrd\n"
                                               "s = xlrd.open_workbook(sys.argv[1]).sheet_by_name('People')\n"
                                               "print(s.nrows, s.col_values(0))\n"),
                                {peopleBook});
  EXPECT_EQ(report, QStringLiteral("7 ['Name', 'Ann', 'Ben', 'Bob', \"O'Brien\", 'Bob', 'Carla']"))
      << report.toStdString();
}

// ---- Fault: a copy into an existing sheet deleted what the sheet held below its last text row ----

// A To sheet with texts in rows 1-3 and, below them, one object: a note on E10, a link on F11, a merged
// area C8:D9 or a picture on B12, on cells without a text. Records of a table, of a client data set
// (also of one without records) and rows of a sheet are copied in: the object stays where it was, and
// the copied rows go below it. The question before the To workbook is rewritten comes first; No writes
// nothing.
TEST_F(CopyConvert, ACopyIntoASheetKeepsWhatLiesBelowItsTexts) {
  Start();
  QByteArray png;
  {
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
  }
  enum TKind { kNote, kLink, kMerge, kPicture };
  const struct {
    const char* name;
    TKind kind;
    int lastRow;  // the last row the object reaches
  } kinds[] = {{"note", kNote, 10}, {"link", kLink, 11}, {"merge", kMerge, 9}, {"picture", kPicture, 12}};
  const QString table = SourceDb();                                      // Items: 4 records, Name second
  const QString cds = OutputCds(File(QStringLiteral("months.cds")), 3);  // Month first
  const QString none = OutputCds(File(QStringLiteral("none.cds")), 0);
  OpenPeopleSides();  // book.xls: 3 rows, Name first
  const struct {
    const char* name;
    QString from;
    int field;  // the From field copied into the To sheet's first column
    QString first;
    int count;
  } sources[] = {{"table", table, 1, QStringLiteral("Bob"), 4},
                 {"data set", cds, 0, QStringLiteral("M1"), 3},
                 {"sheet", peopleBook, 0, QStringLiteral("Name"), 3},
                 {"data set without records", none, 0, QString(), 0}};
  const QString report = QStringLiteral(
      "import sys, xlrd, olefile\n"
      "s = xlrd.open_workbook(sys.argv[1], formatting_info=True).sheet_by_name('Below')\n"
      "col = s.col_values(0)\n"
      "filled = [r + 1 for r, v in enumerate(col) if v != '']\n"
      "d = olefile.OleFileIO(sys.argv[1]).openstream('Workbook').read()\n"
      "print(len(s.cell_note_map), len(s.hyperlink_list), len(s.merged_cells), d.count(b'\\x89PNG'),\n"
      "      filled, col[filled[3] - 1] if len(filled) > 3 else '')\n");
  for (const auto& kind : kinds) {
    for (const auto& source : sources) {
      SCOPED_TRACE(std::string(kind.name) + " from a " + source.name);
      const QString to = File(QStringLiteral("below.xls"));
      {
        sheetgrid::TSheetGridData grid;
        app::ResetGrid(grid, 4, 4);
        const char16_t* cells[3][2] = {{u"Name", u"Qty"}, {u"Ann", u"3"}, {u"Ben", u"4"}};
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 2; ++c) grid.SetCells(c + 1, r + 1, cells[r][c]);
        app::GrowGrid(grid, 6, kind.lastRow);
        switch (kind.kind) {
          case kNote:
            grid.SetComments(5, 10, u"a note below");
            break;
          case kLink: {
            sheetgrid::TCellHyperlink link;
            link.Target = u"https://example.com/below";
            grid.SetHyperlink(6, 11, link);
            break;
          }
          case kMerge:
            grid.MergeCells(3, 8, 2, 2);
            break;
          case kPicture:
            grid.CreateBitmap(2, 12, std::vector<uint8_t>(png.begin(), png.end()));
            break;
        }
        grid.SetRowCount(kind.lastRow + 1);
        grid_excel::TSheetGridExcelIO io(&grid);
        app::ExportGridToXls(io, to, QStringLiteral("Below"), true);
      }
      const QString one = kind.kind == kNote    ? QStringLiteral("1 0 0 0")
                          : kind.kind == kLink  ? QStringLiteral("0 1 0 0")
                          : kind.kind == kMerge ? QStringLiteral("0 0 1 0")
                                                : QStringLiteral("0 0 0 1");
      const QString before = Python(report, {to});
      ASSERT_TRUE(before.startsWith(one + QStringLiteral(" [1, 2, 3]"))) << before.toStdString();

      auto& m = Main();
      OpenSides(source.from, to);
      ASSERT_EQ(m.CopyConvert().CMBCOPYTOTBL->currentText(), QStringLiteral("Below"));
      m.CopyConvert().ListBox1->setCurrentRow(source.field);
      m.CopyConvert().ListBox2->setCurrentRow(0);
      m.CopyConvert().CpySelMatBtnClick();
      // No to the question: nothing is written.
      const QByteArray bytes = ReadFile(to);
      script->QueueAnswer(ui::MsgButton::No);
      m.CopyConvert().CpyCopyBtnClick();
      ASSERT_EQ(script->Messages().back().text.toStdString(),
                "File " + to.toStdString() + " already exists\nOk to overwrite ?");
      EXPECT_EQ(ReadFile(to), bytes);
      script->QueueAnswer(ui::MsgButton::Yes);
      m.CopyConvert().CpyCopyBtnClick();
      EXPECT_EQ(script->PendingAnswers(), 0u);
      QStringList rows = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
      for (int i = 1; i <= source.count; ++i) rows << QString::number(kind.lastRow + i);
      const QString after = Python(report, {to});
      EXPECT_EQ(after, (one + QStringLiteral(" [") + rows.join(QStringLiteral(", ")) + QStringLiteral("] ") +
                        source.first)
                           .trimmed())
          << after.toStdString();
    }
  }
}

// ---- Fault: the copy took whatever View/Edit's sheet grid held, also another workbook shown there
// after the From file was opened ----

// View/Edit shows another workbook after the From file was opened: the copy reads the From file's sheet
// again and copies its cells, and View/Edit then shows the From file.
TEST_F(CopyConvert, ASheetCopyTakesTheFromFilesCellsAfterViewEditShowedAnotherWorkbook) {
  Start();
  Main().show();
  OpenPeopleSides();
  QString other;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("sales_costs.xls"), other));
  OpenWithButton(other);
  ASSERT_EQ(Main().GridExl1->GridData().Cells(1, 1), u"Region");
  Main().CopyConvert().CpyCopyBtnClick();
  const QString dump = Dump(peopleCds);
  EXPECT_TRUE(dump.contains(QStringLiteral("records: 3"))) << dump.toStdString();
  EXPECT_TRUE(dump.contains(QStringLiteral("1: Who=Name | Count=Qty"))) << dump.toStdString();
  EXPECT_TRUE(dump.contains(QStringLiteral("3: Who=Ben | Count=4"))) << dump.toStdString();
  EXPECT_FALSE(dump.contains(QStringLiteral("Region"))) << dump.toStdString();
  EXPECT_EQ(Main().DATABASE_FILE.toStdString(), peopleBook.toStdString());
  EXPECT_TRUE(script->Messages().empty());
}

}  // namespace

namespace {

TEST_F(CopyConvert, CreateHtmlWritesTheSheetGridWithItsHeaderAndEscapedTexts) {
  Start();
  Main().show();
  const QString cds = File(QStringLiteral("page.cds"));
  {
    cds::TClientDataSet ds;
    ds.FieldDefs().Add(u"Name", cds::ftString, 20);
    ds.CreateDataSet();
    for (const char16_t* n : {u"Ann", u"<b>Ben</b> & co"}) {
      ds.Append();
      ds.Fields(0).SetAsString(n);
      ds.Post();
    }
    ds.SaveToFile(cds.toStdString());
    ds.Close();
  }
  Main().OpenViewFile(cds);
  Main().TCrtHTMLBtnClick();  // first press: the table goes into the sheet grid
  EXPECT_TRUE(Main().GridExl1->isVisible());
  const QString page = File(QStringLiteral("page.htm"));
  script->QueueFile({true, page, 1});
  Main().TCrtHTMLBtnClick();
  QFile f(page);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  const QString text =
      QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
  for (const char* part : {">Name<", ">Ann<", "&lt;b&gt;Ben&lt;/b&gt; &amp; co"})
    EXPECT_TRUE(text.contains(QLatin1String(part))) << part << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("<b>Ben")));
}

}  // namespace

namespace {

TEST_F(CopyConvert, AGridTallerThanAnXlsSheetIsRefusedBeforeAnythingIsWritten) {
  Start();
  sheetgrid::TSheetGridData grid;
  app::ResetGrid(grid, 2, 65538);
  grid.SetCells(1, 1, u"first");
  grid.SetCells(1, 65537, u"one too many");
  const QString xls = File(QStringLiteral("tall.xls"));
  grid_excel::TSheetGridExcelIO io(&grid);
  try {
    app::ExportGridToXls(io, xls, QStringLiteral("Tall"));
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("at most 65,536 rows"))) << e.what();
  }
  EXPECT_FALSE(QFile::exists(xls));
  grid.SetCells(1, 65537, u"");
  app::ExportGridToXls(io, xls, QStringLiteral("Tall"));
  EXPECT_TRUE(QFile::exists(xls));
}

}  // namespace

namespace {

TEST_F(CopyConvert, AnXlsxWorkbookIsACopySourceWithItsSheets) {
  Start();
  QString book;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("sales_costs.xlsx"), book));
  cds::TClientDataSet ds;
  ds.FieldDefs().Add(u"A", cds::ftString, 20);
  ds.FieldDefs().Add(u"B", cds::ftString, 20);
  ds.CreateDataSet();
  const QString cdsFile = File(QStringLiteral("costs.cds"));
  ds.SaveToFile(cdsFile.toStdString());
  ds.Close();
  OpenSides(book, cdsFile);
  auto& m = Main();
  ASSERT_EQ(m.CopyConvert().CMBCOPYFRTBL->count(), 2);
  EXPECT_EQ(m.CopyConvert().CMBCOPYFRTBL->itemText(1), QStringLiteral("Costs"));
  m.CopyConvert().CMBCOPYFRTBL->setCurrentIndex(1);
  m.CopyConvert().CMBCOPYFRTBLChange();
  EXPECT_EQ(Lines(m.CopyConvert().ListBox1).value(0), QStringLiteral("Field1 - String - 255"));
  // One line per data column of the chosen sheet, as when the file was opened: none for the grid's
  // fixed column.
  const int dataColumns = m.GridExl1->GridData().TotalColCount() - 1;
  EXPECT_EQ(m.CopyConvert().ListBox1->count(), dataColumns);
  EXPECT_EQ(Lines(m.CopyConvert().ListBox1).value(dataColumns - 1),
            QStringLiteral("Field%1 - String - 255").arg(dataColumns));
  for (int i = 0; i < 2; ++i) {
    m.CopyConvert().ListBox1->setCurrentRow(i);
    m.CopyConvert().ListBox2->setCurrentRow(i);
    m.CopyConvert().CpySelMatBtnClick();
  }
  m.CopyConvert().CpyCopyBtnClick();
  const QString dump = Dump(cdsFile);
  // Cells arrive as the sheet holds them (12 under the format 0.00), not as it shows them.
  EXPECT_TRUE(dump.contains(QStringLiteral("1: A=Item | B=12\n"))) << dump.toStdString();
  EXPECT_TRUE(dump.contains(QStringLiteral("2: A=Rent | B=\n"))) << dump.toStdString();
}

}  // namespace

namespace {

TEST_F(CopyConvert, AWorkbookShownOnViewEditGoesOutAsExcelAndHtml) {
  Start();
  Main().show();
  QString book;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("sales_costs.xlsx"), book));
  Main().OpenViewFile(book);
  ASSERT_TRUE(Main().GridExl1->isVisible());
  const QString xls = File(QStringLiteral("copy.xls"));
  script->QueueFile({true, xls, 1});
  Main().TCrtExlBtnClick();
  const QString report = Python(QStringLiteral("import sys, xlrd\n"
                                               "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                               "print(s.name, s.cell_value(0, 0), s.cell_value(1, 1))\n"),
                                {xls});
  EXPECT_EQ(report, QStringLiteral("Sheet1 Region North")) << report.toStdString();
  const QString page = File(QStringLiteral("copy.htm"));
  script->QueueFile({true, page, 1});
  Main().TCrtHTMLBtnClick();
  QFile f(page);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  const QString text =
      QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
  EXPECT_TRUE(text.contains(QStringLiteral(">Region<"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral(">North<"))) << text.toStdString();
}

}  // namespace

namespace {

TEST_F(CopyConvert, GraphsOfAWorkbookReadItsSheetGrid) {
  Start();
  Main().show();
  QString book;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("sales_costs.xlsx"), book));
  Main().OpenViewFile(book);
  app::TGraphs1& g = *app::Graphs1;
  g.show();
  ASSERT_TRUE(g.Grid3->isVisible());
  ASSERT_GE(g.CMBXAXIS->count(), 6);
  // The columns are named by the sheet's headings; the margin column has none.
  EXPECT_EQ(g.CMBXAXIS->itemText(0), QString());
  EXPECT_EQ(g.CMBXAXIS->itemText(1), QStringLiteral("A"));
  EXPECT_EQ(g.CMBYAXIS->itemText(5), QStringLiteral("E"));
  g.CMBXAXIS->setCurrentIndex(2);  // the regions
  g.CMBYAXIS->setCurrentIndex(5);  // their numbers
  g.CMBGRPH->setCurrentIndex(1);
  g.TGoBtnClick();
  EXPECT_GE(g.PointCount(), 1);
}

// ---- Fault: the graphs read the texts the grids show: a number shown rounded was drawn rounded, and
// a column of amounts shown with a currency sign drew nothing, without a word ----

// Each row's value is the number its cell holds, whatever its format shows; a column without numbers
// says so.
TEST_F(CopyConvert, GraphsDrawTheNumbersTheSheetsCellsHold) {
  Start();
  Main().show();
  QString book;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("graph_values.xlsx"), book));
  Main().OpenViewFile(book);
  app::TGraphs1& g = *app::Graphs1;
  g.show();
  ASSERT_TRUE(g.Grid3->isVisible());
  const struct {
    int y;  // the column drawn against the months (column A)
    int kind;
    std::vector<double> values;
  } cases[] = {
      {2, 1, {-42.25, 3.14159, 10}},  // shown "0.0": -42.3, 3.1, 10.0
      {3, 1, {1234.5, 99.99, 0.5}},   // shown as dollar amounts
      {3, 2, {1234.5, 99.99, 0.5}},  {3, 0, {1234.5, 99.99, 0.5}}, {4, 1, {}},  // texts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.y << ", kind " << c.kind);
    const size_t messages = script->Messages().size();
    g.CMBXAXIS->setCurrentIndex(1);
    g.CMBYAXIS->setCurrentIndex(c.y);
    g.CMBGRPH->setCurrentIndex(c.kind);
    g.TGoBtnClick();
    ASSERT_EQ(g.PointCount(), static_cast<int>(c.values.size()));
    for (size_t i = 0; i < c.values.size(); ++i)
      EXPECT_EQ(g.PointValue(static_cast<int>(i)), c.values[i]) << i;
    if (c.values.empty()) {
      ASSERT_EQ(script->Messages().size(), messages + 1);
      EXPECT_TRUE(script->Messages().back().text.contains(QStringLiteral("nothing to draw")))
          << script->Messages().back().text.toStdString();
    } else {
      EXPECT_EQ(script->Messages().size(), messages);
    }
  }
}

// A client data set's currency amounts are drawn as the field holds them, not as the grid shows them
// (two decimals).
TEST_F(CopyConvert, GraphsDrawTheNumbersTheFieldsHold) {
  Start();
  Main().show();
  const QString file = File(QStringLiteral("amounts.cds"));
  {
    cds::TClientDataSet ds;
    ds.FieldDefs().Add(u"Month", cds::ftString, 20);
    ds.FieldDefs().Add(u"Amount", cds::ftCurrency);
    ds.CreateDataSet();
    for (const auto& [month, amount] : {std::pair{u"Jan", 1234.5678}, std::pair{u"Feb", -0.125}}) {
      ds.Append();
      ds.Fields(0).SetAsString(month);
      ds.Fields(1).SetAsFloat(amount);
      ds.Post();
    }
    ds.SaveToFile(file.toStdString());
    ds.Close();
  }
  Main().OpenViewFile(file);
  ASSERT_EQ(Main().BindSourceDB1->index(0, 1).data().toString(), QStringLiteral("1234.57"));
  app::TGraphs1& g = *app::Graphs1;
  g.show();
  ASSERT_TRUE(g.Grid2->isVisible());
  g.CMBXAXIS->setCurrentIndex(0);
  g.CMBYAXIS->setCurrentIndex(1);
  g.CMBGRPH->setCurrentIndex(1);
  g.TGoBtnClick();
  ASSERT_EQ(g.PointCount(), 2);
  EXPECT_EQ(g.PointValue(0), 1234.5678);
  EXPECT_EQ(g.PointValue(1), -0.125);
  EXPECT_TRUE(script->Messages().empty());
}

// Each bar takes the colour of its row's place in the colour table: a row with an empty cell is passed
// over and keeps its place for the next, a row whose cells are no numbers draws nothing but uses up its
// colour.
TEST_F(CopyConvert, BarColoursFollowTheRowsThatUseThem) {
  Start();
  Main().show();
  const QString db = File(QStringLiteral("colours.sdb"));
  Sqlite(db,
         QStringLiteral("CREATE TABLE T (Month TEXT, Amount TEXT);"
                        "INSERT INTO T VALUES ('a', '5'), ('b', ''), ('c', 'x'), ('d', '7'), ('e', '8');"));
  Main().OpenViewFile(db);
  app::TGraphs1& g = *app::Graphs1;
  g.show();
  g.CMBXAXIS->setCurrentIndex(0);
  g.CMBYAXIS->setCurrentIndex(1);
  g.CMBGRPH->setCurrentIndex(1);
  g.TGoBtnClick();
  ASSERT_EQ(g.PointCount(), 3);
  EXPECT_EQ(g.PointColor(0), QColor::fromRgba(app::TGraphs1::kColors[0]));
  EXPECT_EQ(g.PointColor(1), QColor::fromRgba(app::TGraphs1::kColors[2]));
  EXPECT_EQ(g.PointColor(2), QColor::fromRgba(app::TGraphs1::kColors[3]));
}

// Bars whose labels repeat keep one place each on the category axis.
TEST_F(CopyConvert, BarsWithTheSameLabelEachKeepTheirPlace) {
  Start();
  Main().show();
  const QString db = File(QStringLiteral("same.sdb"));
  Sqlite(db, QStringLiteral("CREATE TABLE T (Month TEXT, Amount REAL);"
                            "INSERT INTO T VALUES ('a', 5), ('b', 5), ('c', 5), ('d', 6);"));
  Main().OpenViewFile(db);
  app::TGraphs1& g = *app::Graphs1;
  g.show();
  g.CMBXAXIS->setCurrentIndex(0);
  g.CMBYAXIS->setCurrentIndex(1);
  g.CMBGRPH->setCurrentIndex(1);
  g.TGoBtnClick();
  EXPECT_EQ(g.PointCount(), 4);
  auto* axis = qobject_cast<QBarCategoryAxis*>(g.Chart1->chart()->axes(Qt::Horizontal).front());
  ASSERT_NE(axis, nullptr);
  ASSERT_EQ(axis->count(), 4);  // a database table labels its bars with the amounts: 5, 5, 5, 6
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(axis->at(i).startsWith(i < 3 ? QStringLiteral("5") : QStringLiteral("6"))) << i;
  EXPECT_EQ(g.PointColor(3), QColor::fromRgba(app::TGraphs1::kColors[3]));
}

}  // namespace

namespace {

TEST_F(CopyConvert, ValuesTheTargetRefusesAreCountedInTheStatusNotSilentlyDropped) {
  Start();
  const QString src = SourceDb(), dst = TargetCds();
  OpenSides(src, dst);
  auto& m = Main();
  m.CopyConvert().ListBox1->setCurrentRow(1);  // Name (text) into id (integer)
  m.CopyConvert().ListBox2->setCurrentRow(0);
  m.CopyConvert().CpySelMatBtnClick();
  m.CopyConvert().CpyCopyBtnClick();
  const QString status = m.Label1->text();
  EXPECT_TRUE(status.startsWith(src + QStringLiteral(" - Items Copied 4 To: ") + dst))
      << status.toStdString();
  EXPECT_TRUE(status.contains(QStringLiteral("(0 records not copied, 4 values left empty: ")))
      << status.toStdString();
  const QString dump = Dump(dst);
  EXPECT_TRUE(dump.contains(QStringLiteral("records: 4"))) << dump.toStdString();
}

}  // namespace

namespace {

// Opening an .xlsx From file lists one field line per data column of its first sheet, as for .xls.
TEST_F(CopyConvert, AnXlsxFromFileListsTheFieldsOfItsFirstSheet) {
  Start();
  for (const QString& name : {QStringLiteral("sales_costs.xlsx"), QStringLiteral("sales_costs.xls")}) {
    SCOPED_TRACE(name.toStdString());
    QString book;
    ASSERT_TRUE(CopyGridFixture(name, book));
    script->QueueFile({true, book, 5});
    Main().CopyConvert().OpenCopyFile(3);
    auto& m = Main();
    EXPECT_TRUE(m.HandlerState().FREXL_FLG);
    EXPECT_EQ(m.CopyConvert().CMBCOPYFRTBL->count(), 2);
    // "Sales" uses columns A to E.
    const QStringList lines = Lines(m.CopyConvert().ListBox1);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines.front(), QStringLiteral("Field1 - String - 255"));
    EXPECT_EQ(lines.back(), QStringLiteral("Field5 - String - 255"));
  }
}

}  // namespace

namespace {

// ---- the convert tree ----

// An Access or Firebird file the listing connection refuses is tried once more after the sign-on, with
// the lines of its kind; the second refusal reaches the error box and nothing enters the tree.
TEST_F(Convert, ARefusedAccessOrFirebirdFileIsTriedAgainAfterTheSignOn) {
  Start();
  Main().show();
  auto& m = Main();
  struct Case {
    const char* file;
    int category;
    bool asksUser;
    const char16_t* driver;
  };
  const Case cases[] = {{"missing.mdb", 0, false, u"MSAcc"}, {"missing.fdb", 4, true, u"FB"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString file = File(QString::fromLatin1(c.file));
    const size_t before = script->Messages().size();
    m.USER_ID = QStringLiteral("someone");
    m.PASSWORD = QStringLiteral("earlier");
    bool userShown = !c.asksUser;
    QString shownUser, shownPassword;
    QTimer::singleShot(0, [&] {
      app::TDBLogin1& d = *app::DBLogin1;
      userShown = d.UserID->isVisible();
      shownUser = d.UserID->text();
      shownPassword = d.Password->text();
      d.Password->setText(QStringLiteral("typed"));
      d.OKBtnClick();
    });
    script->QueueFile({true, file, 1});
    m.CopyConvert().TOpnFileCvnBtn->click();
    EXPECT_EQ(script->FileRequests().back().title, QStringLiteral("Select File To Copy From"));
    EXPECT_EQ(userShown, c.asksUser);
    const auto& params = m.FDConnection5->Params();
    EXPECT_EQ(params.Value(u"DriverID"), std::u16string(c.driver));
    EXPECT_EQ(params.Value(u"Database"), file.toStdU16String());
    EXPECT_EQ(params.Value(u"Password"), u"typed");
    if (c.asksUser) {
      // The sign-on starts from the system account.
      EXPECT_EQ(shownUser, QStringLiteral("sysdba"));
      EXPECT_EQ(shownPassword, m.SysdbaPasswordSetting());
      EXPECT_EQ(params.Value(u"BaseDriverID"), u"IB");
      EXPECT_EQ(params.Value(u"User_Name"), u"sysdba");
    } else {
      EXPECT_EQ(shownPassword, QStringLiteral("earlier"));
    }
    ASSERT_EQ(script->Messages().size(), before + 1);
    EXPECT_EQ(script->Messages().back().kind, ui::MsgKind::Error);
    EXPECT_EQ(m.CopyConvert().TreeView1->topLevelItem(c.category)->childCount(), 0);
  }
  // A cancelled sign-on ends the open quietly.
  const size_t before = script->Messages().size();
  QTimer::singleShot(0, [] { app::DBLogin1->CancelBtn->click(); });
  script->QueueFile({true, File(QStringLiteral("missing.fdb")), 1});
  m.CopyConvert().TOpnFileCvnBtn->click();
  EXPECT_EQ(script->Messages().size(), before);
  EXPECT_EQ(m.CopyConvert().TreeView1->topLevelItem(4)->childCount(), 0);
}

// The target checks, each with its message, in the order they are made.
TEST_F(Convert, TheTargetIsCheckedBeforeAnythingIsConverted) {
  Start();
  auto& m = Main();
  const QString dir = File(QString());
  struct Case {
    QString folderPath, fileName;
    int type;
    const char* message;  // nullptr: the target passes
  };
  const Case cases[] = {
      {QStringLiteral("  "), QStringLiteral("a.sdb"), 1,
       "Folder Path cannot be blank. Double Click to Find Folder."},
      {QStringLiteral("/no/such/folder/a.sdb"), QStringLiteral("a.sdb"), 1,
       "Folder Path Invalid. Double Click to Find Folder."},
      {dir + QStringLiteral("a.sdb"), QStringLiteral(" "), 1,
       "File Name cannot be blank. Enter File Name with Extension."},
      {dir + QStringLiteral("a.sdb"), QStringLiteral("a.cds"), 1,
       "File Name and File Type Selected to Create, must have the same File Extension."},
      {dir + QStringLiteral("a.cds"), QStringLiteral("a.sdb"), 0,
       "File Name and File Type Selected to Create, must have the same File Extension."},
      {dir + QStringLiteral("a.xls"), QStringLiteral("a.xlsx"), 4,
       "File Name and File Type Selected to Create, must have the same File Extension."},
      // The InterBase and Firebird types take any extension.
      {dir + QStringLiteral("a.gdb"), QStringLiteral("a.fdb"), 2, nullptr},
      {dir + QStringLiteral("a.fdb"), QStringLiteral("a.txt"), 3, nullptr},
      {dir + QStringLiteral("a.xls"), QStringLiteral("a.XLS"), 4, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName.toStdString() + " " + std::to_string(c.type));
    const size_t before = script->Messages().size();
    m.CopyConvert().Edit7->setText(c.folderPath);
    m.CopyConvert().Edit8->setText(c.fileName);
    m.CopyConvert().CMBCNVTOFILE->setCurrentIndex(c.type);
    EXPECT_EQ(m.CopyConvert().ValidateConvertTarget(), c.message == nullptr);
    if (c.message) {
      ASSERT_EQ(script->Messages().size(), before + 1);
      EXPECT_EQ(script->Messages().back().text, QString::fromLatin1(c.message));
    } else {
      EXPECT_EQ(script->Messages().size(), before);
    }
  }
}

// Delete asks before it removes a file with its tables and leaves the categories alone; Clear Convert
// gives back the seven empty categories.
TEST_F(Convert, DeleteAsksForAFileNodeAndClearGivesBackTheCategories) {
  Start();
  auto& m = Main();
  const QString cds = File(QStringLiteral("one.cds"));
  m.CopyConvert().AddFileToConvert(cds);
  m.CopyConvert().AddFileToConvert(ThreeTables(File(QStringLiteral("three.sdb"))));
  QTreeWidgetItem* dataSnap = m.CopyConvert().TreeView1->topLevelItem(1);
  ASSERT_EQ(dataSnap->childCount(), 1);
  m.CopyConvert().TreeView1->setCurrentItem(dataSnap);
  m.CopyConvert().TDelFileBtnClick();
  EXPECT_TRUE(script->Messages().empty());
  EXPECT_EQ(m.CopyConvert().TreeView1->topLevelItemCount(), 7);
  m.CopyConvert().TreeView1->setCurrentItem(dataSnap->child(0));
  script->QueueAnswer(ui::MsgButton::No);
  m.CopyConvert().TDelFileBtnClick();
  ASSERT_EQ(script->Messages().size(), 1u);
  EXPECT_EQ(script->Messages()[0].text,
            QStringLiteral("Do You Want to Delete - ") + cds + QStringLiteral(" ?"));
  EXPECT_EQ(dataSnap->childCount(), 1);
  script->QueueAnswer(ui::MsgButton::Yes);
  m.CopyConvert().TDelFileBtnClick();
  EXPECT_EQ(dataSnap->childCount(), 0);

  m.CopyConvert().Edit7->setText(QStringLiteral("x"));
  m.CopyConvert().TClrCnvBtnClick();
  QStringList categories;
  for (int i = 0; i < m.CopyConvert().TreeView1->topLevelItemCount(); ++i) {
    categories << m.CopyConvert().TreeView1->topLevelItem(i)->text(0);
    EXPECT_EQ(m.CopyConvert().TreeView1->topLevelItem(i)->childCount(), 0);
  }
  EXPECT_EQ(categories,
            (QStringList{QStringLiteral("MS Access"), QStringLiteral("DataSnap"), QStringLiteral("DBExpress"),
                         QStringLiteral("InterBase"), QStringLiteral("FireBird"), QStringLiteral("Excel"),
                         QStringLiteral("dBase")}));
  EXPECT_TRUE(m.CopyConvert().Edit7->text().isEmpty());
}

}  // namespace

namespace {

// ---- the printed list's layout ----

// A word of a PDF and its place in inches of the printed page (8.3 by 10.8 inches over the printable
// area).
struct TPdfWord {
  int page = 0;
  double x = 0, y = 0, height = 0;
  QString text;
};

// The printable area lies inside equal margins on every side; the margin is found from the word "Date",
// which the header prints 0.30 inch from the area's left edge.
std::vector<TPdfWord> PdfWords(const QString& pdf) {
  const QString xml =
      RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  static const QRegularExpression re(QString::fromLatin1(
      R"re(<page width="([\d.]+)" height="([\d.]+)">|)re"
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>)re"));
  struct TRaw {
    int page;
    double x, y, bottom;
    QString text;
  };
  std::vector<TRaw> raw;
  int page = 0;
  double width = 0, height = 0, margin = -1;
  for (auto it = re.globalMatch(xml); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (!m.captured(1).isEmpty()) {
      ++page;
      width = m.captured(1).toDouble();
      height = m.captured(2).toDouble();
      continue;
    }
    raw.push_back(
        {page, m.captured(3).toDouble(), m.captured(4).toDouble(), m.captured(5).toDouble(), m.captured(6)});
    if (margin < 0 && raw.back().text == QLatin1String("Date"))
      margin = (raw.back().x - 0.30 * width / 8.3) / (1 - 0.60 / 8.3);
  }
  std::vector<TPdfWord> words;
  if (margin < 0) return words;
  const double perInchX = (width - 2 * margin) / 8.3, perInchY = (height - 2 * margin) / 10.8;
  for (const TRaw& r : raw)
    words.push_back(
        {r.page, (r.x - margin) / perInchX, (r.y - margin) / perInchY, (r.bottom - r.y) / perInchY, r.text});
  return words;
}

const TPdfWord* FindWord(const std::vector<TPdfWord>& words, const QString& text, int page = 0) {
  for (const TPdfWord& w : words)
    if (w.text == text && (page == 0 || w.page == page)) return &w;
  return nullptr;
}

class PrintLayout : public CopyConvert {
 protected:
  // Prints the client data set with the font factor 3 into a PDF and reads its words back.
  std::vector<TPdfWord> Print(const QString& cdsFile) {
    Main().show();
    Main().OpenViewFile(cdsFile);
    Main().Label1->setText(cdsFile);
    Main().MULTPLYFONT = 3;
    Main().TPrintBtnClick();
    const QString pdf = cdsFile + QStringLiteral(".pdf");
    app::PrntTabl1->OutputFileName = pdf;
    app::PrntTabl1->OKBtnClick();
    app::PrntTabl1->close();
    return PdfWords(pdf);
  }
};

constexpr double kInch = 0.03;  // how near a printed word lies to its place

// Fewer than six fields stand 1.5 inches apart from 1.80; the rule under the names lies at 0.91 inch,
// each record takes 0.21 inch below it, and a page holds 45 records.
TEST_F(PrintLayout, NamesValuesRulesAndPagesLieWhereTheListPutsThem) {
  Start();
  const std::vector<TPdfWord> words = Print(OutputCds(File(QStringLiteral("layout.cds")), 60));
  struct Place {
    const char* text;
    int page;
    double x, y;
  };
  const Place places[] = {
      {"Date", 1, 0.30, 0.20},  {"Time", 1, 0.30, 0.32},   {"Page", 1, 7.01, 0.20}, {"1", 1, 7.80, 0.20},
      {"Month", 1, 1.80, 0.85}, {"Amount", 1, 3.30, 0.85}, {"Note", 1, 4.80, 0.85}, {"M1", 1, 1.80, 1.06},
      {"10.5", 1, 3.30, 1.06},  {"M2", 1, 1.80, 1.27},     {"n3", 1, 4.80, 1.48},   {"M45", 1, 1.80, 10.30},
      {"2", 2, 7.80, 0.20},     {"Month", 2, 1.80, 0.85},  {"M46", 2, 1.80, 1.06},  {"M60", 2, 1.80, 4.00},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.text);
    const TPdfWord* w = FindWord(words, QString::fromLatin1(p.text), p.page);
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w->x, p.x, kInch);
    EXPECT_NEAR(w->y, p.y, kInch);
  }
  EXPECT_EQ(FindWord(words, QStringLiteral("M46"), 1), nullptr);
  // The rule under the names, and the one under the first record.
  std::vector<double> rules;
  for (const TPdfWord& w : words)
    if (w.page == 1 && w.text.startsWith(QStringLiteral("-----"))) rules.push_back(w.y);
  ASSERT_GE(rules.size(), 2u);
  EXPECT_NEAR(rules[0], 0.91, kInch);
  EXPECT_NEAR(rules[1], 1.12, kInch);
  // Sizes with the factor 3: header 30, title 48, names and values 33.
  const double names = FindWord(words, QStringLiteral("Month"))->height;
  EXPECT_NEAR(FindWord(words, QStringLiteral("Date"))->height / names, 30.0 / 33.0, 0.04);
  EXPECT_NEAR(FindWord(words, QStringLiteral("Report"))->height / names, 48.0 / 33.0, 0.04);
  EXPECT_NEAR(FindWord(words, QStringLiteral("M1"))->height / names, 1.0, 0.04);
}

// Six fields or more stand an inch apart from 1.30; a column past 7.65 inches starts a new line at 0.40,
// and the next follows an inch further, so no value is printed over another.
TEST_F(PrintLayout, AColumnPastTheMarginStartsANewLine) {
  Start();
  cds::TClientDataSet ds;
  for (int i = 1; i <= 9; ++i)
    ds.FieldDefs().Add(QStringLiteral("F%1").arg(i).toStdU16String(), cds::ftString, 8);
  ds.CreateDataSet();
  ds.Append();
  for (int i = 0; i < 9; ++i) ds.Fields(i).SetAsString(QStringLiteral("v%1").arg(i + 1).toStdU16String());
  ds.Post();
  const QString file = File(QStringLiteral("wide.cds"));
  ds.SaveToFile(file.toStdString());
  ds.Close();
  const std::vector<TPdfWord> words = Print(file);
  const TPdfWord* first = FindWord(words, QStringLiteral("F1"));
  ASSERT_NE(first, nullptr);
  for (int i = 1; i <= 9; ++i) {
    SCOPED_TRACE(i);
    const double x = i <= 7 ? 0.30 + i : 0.40 + (i - 8);
    const double lineBelow = i <= 7 ? 0 : 0.15;
    const TPdfWord* name = FindWord(words, QStringLiteral("F%1").arg(i));
    const TPdfWord* value = FindWord(words, QStringLiteral("v%1").arg(i));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_NEAR(name->x, x, kInch);
    EXPECT_NEAR(value->x, x, kInch);
    EXPECT_NEAR(name->y, 0.85 + lineBelow, kInch);
    // The names take two lines, so the rule lies at 1.06 and the values start 0.15 below it.
    EXPECT_NEAR(value->y, 1.21 + lineBelow, kInch);
  }
}

}  // namespace

namespace {

// A text longer than the To string field is cut to its size; a source without records posts nothing and
// still reports its count.
TEST_F(CopyConvert, LongTextsAreCutToTheTargetSizeAndAnEmptySourceStillReports) {
  Start();
  auto& m = Main();
  const QString dst = File(QStringLiteral("short.cds"));
  {
    cds::TClientDataSet ds;
    ds.FieldDefs().Add(u"Code", cds::ftString, 3);
    ds.CreateDataSet();
    ds.SaveToFile(dst.toStdString());
    ds.Close();
  }
  const QString src = SourceDb();
  OpenSides(src, dst);
  m.CopyConvert().ListBox1->setCurrentRow(1);  // Name, 20 characters
  m.CopyConvert().ListBox2->setCurrentRow(0);
  m.CopyConvert().CpySelMatBtnClick();
  m.CopyConvert().CpyCopyBtnClick();
  EXPECT_EQ(m.Label1->text(), src + QStringLiteral(" - Items Copied 4 To: ") + dst);
  auto out = apptest::OpenCds(dst);
  QStringList codes;
  for (out->First(); !out->Eof(); out->Next()) codes << QString::fromStdU16String(out->Fields(0).AsString());
  out->Close();
  EXPECT_EQ(codes, (QStringList{QStringLiteral("Bob"), QStringLiteral("O'B"), QStringLiteral("Bob"),
                                QStringLiteral("Car")}));

  const QString empty = File(QStringLiteral("empty.sdb"));
  Sqlite(empty, QStringLiteral("CREATE TABLE Parts (Name varchar(20));"));
  OpenSides(empty, dst);
  m.CopyConvert().CpyAutoBtnClick();
  m.CopyConvert().CpyCopyBtnClick();
  EXPECT_EQ(m.Label1->text(), empty + QStringLiteral(" - Parts Copied 0 To: ") + dst);
  EXPECT_EQ(apptest::OpenCds(dst)->RecordCount(), 4);
}

// A binary field, shown as "(blob)" in the table grid, arrives empty in the sheet grid; the other
// values of its record arrive.
TEST_F(CopyConvert, ABinaryFieldArrivesEmptyInTheSheetGrid) {
  Start();
  Main().show();
  const QString file = File(QStringLiteral("pictures.cds"));
  {
    cds::TClientDataSet ds;
    ds.FieldDefs().Add(u"Name", cds::ftString, 10);
    ds.FieldDefs().Add(u"Pic", cds::ftBlob);
    ds.CreateDataSet();
    ds.Append();
    ds.Fields(0).SetAsString(u"x");
    ds.Fields(1).SetAsBytes({1, 2, 3});
    ds.Post();
    ds.SaveToFile(file.toStdString());
    ds.Close();
  }
  Main().OpenViewFile(file);
  Main().Label1->setText(file);
  Main().TCrtExlBtnClick();
  const sheetgrid::TSheetGridData& g = Main().GridExl1->GridData();
  EXPECT_EQ(g.Cells(2, 1), u"Pic");
  EXPECT_EQ(g.Cells(1, 2), u"x");
  EXPECT_EQ(g.Cells(2, 2), u"");
  EXPECT_TRUE(script->FileRequests().empty());
}

}  // namespace

namespace {

// A workbook of two sheets converts into a table per sheet, named after the sheet, whose fields are the
// sheet's field lines: text fields of 255 characters holding every row of the sheet.
TEST_F(Convert, AWorkbookSourceGivesATableOfTextFieldsPerSheet) {
  Start();
  auto& m = Main();
  const QString xls = File(QStringLiteral("regions.xls"));
  struct Sheet {
    const char* name;
    int rows, cols;
  };
  for (const Sheet& s : {Sheet{"North", 2, 2}, Sheet{"South", 3, 3}}) {
    sheetgrid::TSheetGridData grid;
    app::ResetGrid(grid, s.cols + 1, s.rows + 1);
    for (int r = 1; r <= s.rows; ++r)
      for (int c = 1; c <= s.cols; ++c)
        grid.SetCells(c, r, QStringLiteral("%1%2").arg(QChar(u'a' + c - 1)).arg(r).toStdU16String());
    grid_excel::TSheetGridExcelIO io(&grid);
    app::ExportGridToXls(io, xls, QString::fromLatin1(s.name));
  }
  m.CopyConvert().AddFileToConvert(xls);
  QTreeWidgetItem* excel = m.CopyConvert().TreeView1->topLevelItem(5);
  ASSERT_EQ(excel->childCount(), 1);
  ASSERT_EQ(excel->child(0)->childCount(), 2);
  const QString target = File(QStringLiteral("regions.sdb"));
  m.CopyConvert().CMBCNVTOFILE->setCurrentIndex(1);
  m.CopyConvert().Edit7->setText(target);
  m.CopyConvert().Edit8->setText(app::FileNamePart(target));
  m.CopyConvert().ConvertBtnClick();
  EXPECT_TRUE(script->Messages().empty()) << script->Messages()[0].text.toStdString();
  EXPECT_EQ(
      Sqlite(target, QStringLiteral(
                         "SELECT group_concat(name || ' ' || type, ', ') FROM pragma_table_info('North')")),
      QStringLiteral("Field1 VARCHAR(255), Field2 VARCHAR(255)"));
  EXPECT_EQ(Sqlite(target, QStringLiteral("SELECT count(*) FROM pragma_table_info('South')")),
            QStringLiteral("3"));
  EXPECT_EQ(Sqlite(target, QStringLiteral("SELECT group_concat(Field1, ',') FROM North")),
            QStringLiteral("a1,a2"));
  EXPECT_EQ(Sqlite(target, QStringLiteral("SELECT group_concat(Field3, ',') FROM South")),
            QStringLiteral("c1,c2,c3"));
}

}  // namespace

namespace {

// A sheet copied into a data set stops at the first value the target field refuses: the error box tells
// it, the records posted before stay in the file and no count is shown.
TEST_F(CopyConvert, ASheetCopyStopsAtTheFirstValueTheTargetRefuses) {
  Start();
  auto& m = Main();
  sheetgrid::TSheetGridData grid;
  app::ResetGrid(grid, 2, 4);
  const char16_t* values[] = {u"1", u"2", u"x"};
  for (int r = 0; r < 3; ++r) grid.SetCells(1, r + 1, values[r]);
  const QString xls = File(QStringLiteral("numbers.xls"));
  grid_excel::TSheetGridExcelIO io(&grid);
  app::ExportGridToXls(io, xls, QStringLiteral("Numbers"));
  const QString cdsFile = File(QStringLiteral("numbers.cds"));
  {
    cds::TClientDataSet ds;
    ds.FieldDefs().Add(u"N", cds::ftInteger);
    ds.CreateDataSet();
    ds.SaveToFile(cdsFile.toStdString());
    ds.Close();
  }
  OpenSides(xls, cdsFile);
  m.CopyConvert().ListBox1->setCurrentRow(0);
  m.CopyConvert().ListBox2->setCurrentRow(0);
  m.CopyConvert().CpySelMatBtnClick();
  m.Label1->setText(QStringLiteral("before"));
  m.CopyConvert().CpyCopyBtn->click();
  ASSERT_EQ(script->Messages().size(), 1u);
  EXPECT_EQ(script->Messages()[0].kind, ui::MsgKind::Error);
  EXPECT_EQ(m.Label1->text(), QStringLiteral("before"));
  EXPECT_EQ(m.CopyConvert().REC_COUNT, 2);
  auto out = apptest::OpenCds(cdsFile);
  EXPECT_EQ(out->RecordCount(), 2);
}

}  // namespace

namespace {

// An auto-increment target numbers its own records: the From value mapped to it is not stored, and the
// other values of the record are.
TEST_F(CopyConvert, AnAutoIncrementTargetNumbersItsOwnRecords) {
  Start();
  auto& m = Main();
  const QString src = File(QStringLiteral("ids.sdb"));
  Sqlite(src,
         QStringLiteral(
             "CREATE TABLE Ids (ID int, Name varchar(10)); INSERT INTO Ids VALUES (70, 'p'), (80, 'q');"));
  const QString dst = File(QStringLiteral("ids.cds"));
  {
    cds::TClientDataSet ds;
    ds.FieldDefs().Add(u"ID", cds::ftAutoInc);
    ds.FieldDefs().Add(u"Name", cds::ftString, 10);
    ds.CreateDataSet();
    ds.SaveToFile(dst.toStdString());
    ds.Close();
  }
  OpenSides(src, dst);
  for (int i = 0; i < 2; ++i) {
    m.CopyConvert().ListBox1->setCurrentRow(i);
    m.CopyConvert().ListBox2->setCurrentRow(i);
    m.CopyConvert().CpySelMatBtnClick();
  }
  m.CopyConvert().CpyCopyBtnClick();
  EXPECT_EQ(m.Label1->text(), src + QStringLiteral(" - Ids Copied 2 To: ") + dst);
  auto out = apptest::OpenCds(dst);
  QStringList rows;
  for (out->First(); !out->Eof(); out->Next())
    rows << QString::fromStdU16String(out->Fields(0).AsString() + u" " + out->Fields(1).AsString());
  EXPECT_EQ(rows, (QStringList{QStringLiteral("1 p"), QStringLiteral("2 q")}));
}

}  // namespace
