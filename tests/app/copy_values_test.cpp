// Copy / Convert from a workbook carries what the cells hold, not the text the sheet grid shows of them:
// the same doubles and dates with their number formats, fonts and borders, and formulas where they keep
// their place, into a workbook; typed fields holding the values, into client data sets and tables. The
// files written are read back by python3-xlrd, LibreOffice, sqlite3 and the program's own readers.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>
#include <string>

#include "app/copy_convert.h"
#include "app/copy_convert_tab.h"
#include "platform/cds/client_dataset.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/scripted_ui_service.h"
#include "tests/app/app_test_support.h"
#include "tests/support/ci_required.h"
#include "workbook/model/facade/xls_file.h"

namespace {

using apptest::ProgramFolder;

QString Run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(-1);
  return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// What python3-xlrd reads of one sheet (formatting_info): per cell its A1 name, kind, value, number
// format, font weight and colour index, borders and underline (tests/grid_excel/xls_values.py).
QString Xlrd(const QString& book, const QString& sheet) {
  return Run(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(TESS_SOURCE_DIR "/tests/grid_excel/xls_values.py"), book, sheet});
}

QString SqliteRows(const QString& db, const QString& sql) {
  return Run(QStringLiteral("sqlite3"), {db, sql}).trimmed();
}

bool Have(const char* command) { return std::system(command) == 0; }

// The first sheet as LibreOffice shows it: its CSV export with each cell as shown.
QStringList LibreOfficeRows(const QString& book, const QString& dir) {
  Run(QStringLiteral("soffice"),
      {QStringLiteral("--headless"),
       QStringLiteral("-env:UserInstallation=file://") + dir + QStringLiteral("/lo"),
       QStringLiteral("--convert-to"),
       QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"),
       QStringLiteral("--outdir"), dir, book});
  QFile f(dir + QLatin1Char('/') + QFileInfo(book).completeBaseName() + QStringLiteral(".csv"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
}

class CopyValues : public ProgramFolder {
 protected:
  // Converts copy_values.xlsx (sheets Values, Typed, Third) into target, of the target type `type`
  // (0 client data sets, 1 SQLite, 4 Excel).
  void Convert(int type, const QString& target) {
    QString book;
    ASSERT_TRUE(CopyGridFixture(QStringLiteral("copy_values.xlsx"), book));
    auto& m = Main();
    m.CopyConvert().AddFileToConvert(book);
    ASSERT_EQ(m.CopyConvert().TreeView1->topLevelItem(5)->child(0)->childCount(), 3);
    m.CopyConvert().CMBCNVTOFILE->setCurrentIndex(type);
    m.CopyConvert().Edit7->setText(target);
    m.CopyConvert().Edit8->setText(app::FileNamePart(target));
    m.CopyConvert().ConvertBtnClick();
    ASSERT_TRUE(script->Messages().empty()) << script->Messages()[0].text.toStdString();
  }
};

// The cells of the Values sheet as xlrd reads them back: the doubles, dates and texts as the source
// holds them, each with its number format; the formula's result; the bold red bordered text.
const char* const kValues[] = {
    "A1\tnumber\t0.3333333333333333\tGeneral\t",
    "A2\tnumber\t0.30000000000000004\tGeneral\t",
    "A3\tnumber\t123456789012345.6\tGeneral\t",
    "A4\tnumber\t2.099999904633\t0.0\t",
    "A5\tnumber\t1e-10\tGeneral\t",
    "A6\tnumber\t1234.5\t#,##0.00\t",
    "A7\txldate\t39545.0\tDD/MM/YYYY\t",
    "A8\txldate\t1.0\tDD/MM/YY\t",
    "A9\txldate\t40000.75\tDD/MM/YYYY\t",
    "A10\ttext\t' '\tGeneral\t",
    "A11\ttext\t'  x'\tGeneral\t",
    "A12\ttext\t'007'\tGeneral\t",
    "A13\ttext\t'=> note'\tGeneral\t",
    "A14\tnumber\t1.0\t0.00\t",
    "A15\ttext\t'Bold'\tGeneral\t700\t10\t1111",
    "A16\txldate\t39545.0\tDD/MM/YYYY\t",
    "A17\tnumber\t5.25\t#,##0.00\t",
};

// ---- Fault: Copy / Convert from a workbook wrote the text the grid showed: 7 April 2008 under
// dd/mm/yyyy became 4 July, 123456789012345.6 became 123457000000000, formats and formulas were lost,
// a "Field1" header row appeared above the data, and every field of a client data set or table was a
// string of the shown text ----

TEST_F(CopyValues, AWorkbookConvertsWithItsValuesFormatsAndFormulasIntoEveryTarget) {
  if (!Have("/usr/bin/python3 -c 'import xlrd' >/dev/null 2>&1"))
    TESS_SKIP_UNLESS_CI("python3-xlrd is missing");
  struct TTarget {
    const char* name;
    int type;
    const char* file;
    std::function<void(const QString&)> check;
  };
  const TTarget targets[] = {
      {"an Excel workbook", 4, "out.xls",
       [this](const QString& file) {
         const QString values = Xlrd(file, QStringLiteral("Values"));
         EXPECT_TRUE(values.startsWith(QStringLiteral("sheets\tValues\tTyped\tThird\n")))
             << values.toStdString();
         // No header row: the sheet starts with the source's first row.
         for (const char* line : kValues)
           EXPECT_TRUE(values.contains(QLatin1Char('\n') + QString::fromUtf8(line))) << line << "\n"
                                                                                     << values.toStdString();
         const QString typed = Xlrd(file, QStringLiteral("Typed"));
         for (const char* line :
              {"B1\txldate\t39545.0\tDD/MM/YYYY\t", "C1\txldate\t39545.52083333334\tDD/MM/YYYY HH:MM\t",
               "D1\tbool\t1\tGeneral\t", "E1\ttext\t'007'\tGeneral\t", "E3\ttext\t'=x'\tGeneral\t",
               "F2\ttext\t'x'\tGeneral\t"})
           EXPECT_TRUE(typed.contains(QLatin1Char('\n') + QString::fromUtf8(line))) << line << "\n"
                                                                                    << typed.toStdString();
         // The formula kept its place, and so its text.
         workbook::TXlsFile xls;
         xls.Open(file.toStdString());
         xls.SetActiveSheetByName(u"Values");
         int32_t xf = -1;
         const workbook::TCellValue v = xls.GetCellValueWithXF(14, 1, xf);
         ASSERT_TRUE(v.IsFormula());
         EXPECT_EQ(v.AsFormula().Text, u"=A1*3");
         // The workbook written is opened in the desktop's program once, not once per sheet.
         EXPECT_EQ(script->ShellCalls().size(), 1u);
         if (!Have("command -v soffice >/dev/null 2>&1")) TESS_SKIP_UNLESS_CI("LibreOffice is missing");
         // LibreOffice shows the dates day first and the formats as the source has them.
         const QStringList rows = LibreOfficeRows(file, File(QStringLiteral("lo")));
         ASSERT_GE(rows.size(), 17);
         EXPECT_EQ(rows[2], QStringLiteral("123456789012346"));  // General shows 15 digits
         EXPECT_EQ(rows[5], QStringLiteral("\"1,234.50\""));
         EXPECT_EQ(rows[6], QStringLiteral("07/04/2008"));
         EXPECT_EQ(rows[11], QStringLiteral("007"));
         EXPECT_EQ(rows[13], QStringLiteral("1.00"));
       }},
      {"client data sets", 0, "FileName.cds",
       [this](const QString&) {
         // Typed fields from the kinds of the column's values; empty cells stay empty.
         auto typed = apptest::OpenCds(File(QStringLiteral("Typed.cds")));
         const cds::TFieldType kinds[] = {cds::ftFloat,   cds::ftDate,   cds::ftDateTime,
                                          cds::ftBoolean, cds::ftString, cds::ftString};
         ASSERT_EQ(typed->FieldCount(), 6);
         for (int i = 0; i < 6; ++i) EXPECT_EQ(typed->Fields(i).DataType(), kinds[i]) << i;
         ASSERT_EQ(typed->RecordCount(), 4);
         typed->First();
         EXPECT_EQ(typed->Fields(0).Value().AsDouble(), 1.0 / 3);
         EXPECT_EQ(typed->Fields(1).Value().AsDate(), rtl::EncodeDate(2008, 4, 7));
         EXPECT_EQ(typed->Fields(2).Value().AsDate(),
                   rtl::EncodeDate(2008, 4, 7) + rtl::EncodeTime(12, 30, 0, 0));
         EXPECT_TRUE(typed->Fields(3).Value().AsBoolean());
         EXPECT_EQ(typed->Fields(4).AsString(), u"007");
         EXPECT_EQ(typed->Fields(5).AsString(), u"1.5");
         typed->Next();
         EXPECT_EQ(typed->Fields(0).Value().AsDouble(), 123456789012345.6);
         typed->Next();
         EXPECT_EQ(typed->Fields(5).AsString(), u"2001-01-02");
         typed->Next();
         EXPECT_TRUE(typed->Fields(0).IsNull());
         EXPECT_EQ(typed->Fields(5).AsString(), u"TRUE");
         // A column of several kinds is text, each value as the sheet holds it.
         auto values = apptest::OpenCds(File(QStringLiteral("Values.cds")));
         ASSERT_EQ(values->FieldCount(), 1);
         EXPECT_EQ(values->Fields(0).DataType(), cds::ftString);
         const char16_t* texts[] = {u"0.3333333333333333",
                                    u"0.30000000000000004",
                                    u"123456789012345.6",
                                    u"2.099999904633",
                                    u"1e-10",
                                    u"1234.5",
                                    u"2008-04-07",
                                    u"1900-01-01",
                                    u"2009-07-06 18:00:00",
                                    u" ",
                                    u"  x",
                                    u"007",
                                    u"=> note",
                                    u"1",
                                    u"Bold",
                                    u"2008-04-07",
                                    u"5.25"};
         ASSERT_EQ(values->RecordCount(), 17);
         int row = 0;
         for (values->First(); !values->Eof(); values->Next(), ++row)
           EXPECT_EQ(values->Fields(0).AsString(), texts[row]) << row;
         auto third = apptest::OpenCds(File(QStringLiteral("Third.cds")));
         EXPECT_EQ(third->Fields(0).DataType(), cds::ftFloat);
       }},
      {"a SQLite database", 1, "out.sdb",
       [](const QString& db) {
         EXPECT_EQ(SqliteRows(db, QStringLiteral("SELECT group_concat(name || ' ' || type, ', ') FROM "
                                                 "pragma_table_info('Typed')")),
                   QStringLiteral(
                       "Field1 DOUBLE, Field2 DATE, Field3 DATETIME, Field4 BOOLEAN, Field5 VARCHAR(255), "
                       "Field6 VARCHAR(255)"));
         EXPECT_EQ(
             SqliteRows(db, QStringLiteral("SELECT count(*) FROM Typed WHERE Field1 IN (0.3333333333333333, "
                                           "123456789012345.6, 3.141592653589793)")),
             QStringLiteral("3"));
         EXPECT_EQ(SqliteRows(db, QStringLiteral("SELECT group_concat(Field2, ',') FROM Typed")),
                   QStringLiteral("2008-04-07,2009-07-06,2000-02-29,1999-12-31"));
         EXPECT_EQ(SqliteRows(db, QStringLiteral("SELECT group_concat(Field3, ',') FROM Typed")),
                   QStringLiteral(
                       "2008-04-07 12:30:00,2009-07-06 06:00:00,2000-02-29 23:59:00,1999-12-31 00:01:00"));
         EXPECT_EQ(SqliteRows(db, QStringLiteral("SELECT group_concat(Field4, ',') FROM Typed")),
                   QStringLiteral("1,0,1,0"));
         EXPECT_EQ(SqliteRows(db, QStringLiteral("SELECT count(*) FROM Typed WHERE Field1 IS NULL")),
                   QStringLiteral("1"));
         EXPECT_EQ(SqliteRows(db, QStringLiteral("SELECT Field1 FROM \"Values\" WHERE rowid IN (3, 7, 14)")),
                   QStringLiteral("123456789012345.6\n2008-04-07\n1"));
       }},
  };
  for (const TTarget& target : targets) {
    SCOPED_TRACE(target.name);
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    auto fresh = std::make_unique<ui::ScriptedUiService>();
    script = fresh.get();
    ui::SetUi(std::move(fresh));
    app::DestroyApplicationWindows();
    Start();
    const QString file = File(QLatin1String(target.file));
    Convert(target.type, file);
    target.check(file);
  }
}

// ---- Fault: a sheet converted into a workbook lost its merged areas ----

// A converted sheet keeps its merged areas, with the text of their first cell.
TEST_F(CopyValues, AConvertedSheetKeepsItsMergedAreas) {
  Start();
  QString book;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("merge_past_cells.xlsx"), book));
  auto& m = Main();
  m.CopyConvert().AddFileToConvert(book);
  const QString target = File(QStringLiteral("merged.xls"));
  m.CopyConvert().CMBCNVTOFILE->setCurrentIndex(4);
  m.CopyConvert().Edit7->setText(target);
  m.CopyConvert().Edit8->setText(app::FileNamePart(target));
  m.CopyConvert().ConvertBtnClick();
  ASSERT_TRUE(script->Messages().empty()) << script->Messages()[0].text.toStdString();
  workbook::TXlsFile xls;
  xls.Open(target.toStdString());
  xls.SetActiveSheetByName(u"Merged");
  const workbook::TXlsCellRange title = xls.CellMergedBounds(2, 2);
  EXPECT_EQ(title.Top, 2);
  EXPECT_EQ(title.Left, 2);
  EXPECT_EQ(title.Bottom, 2);
  EXPECT_EQ(title.Right, 3);
  int32_t xf = -1;
  EXPECT_EQ(xls.GetCellValueWithXF(2, 2, xf).ToString(),
            u"A centred title much wider than the two merged cells");
  // The empty area of row 3 stays merged (as far as the converted sheet's columns reach).
  EXPECT_EQ(xls.CellMergedBounds(3, 1).Left, 1);
  EXPECT_GE(xls.CellMergedBounds(3, 1).Right, 3);
}

// A copy into a sheet that has rows keeps values and looks; a formula that lands elsewhere than its
// place in the source arrives as its result, since its references would read other cells there.
TEST_F(CopyValues, AFormulaCopiedToAnotherRowArrivesAsItsResult) {
  if (!Have("/usr/bin/python3 -c 'import xlrd' >/dev/null 2>&1"))
    TESS_SKIP_UNLESS_CI("python3-xlrd is missing");
  Start();
  QString from, to;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("copy_values.xlsx"), from));
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("keep_values.xls"), to));
  auto& m = Main();
  script->QueueFile({true, from, 1});
  m.CopyConvert().OpenCopyFile(3);
  script->QueueFile({true, to, 1});
  m.CopyConvert().OpenCopyFile(4);
  ASSERT_EQ(m.CopyConvert().CMBCOPYFRTBL->currentText(), QStringLiteral("Values"));
  ASSERT_EQ(m.CopyConvert().CMBCOPYTOTBL->currentText(), QStringLiteral("Values"));
  m.CopyConvert().ListBox1->setCurrentRow(0);
  m.CopyConvert().ListBox2->setCurrentRow(0);
  m.CopyConvert().CpySelMatBtnClick();
  script->QueueAnswer(ui::MsgButton::Yes);  // the To workbook is rewritten
  m.CopyConvert().CpyCopyBtnClick();
  // Appended below the sheet's 17 rows: A1 of the source is A18.
  const QString cells = Xlrd(to, QStringLiteral("Values"));
  for (const char* line : {"A18\tnumber\t0.3333333333333333\tGeneral\t", "A24\txldate\t39545.0\tDD/MM/YYYY\t",
                           "A31\tnumber\t1.0\t0.00\t", "A32\ttext\t'Bold'\tGeneral\t700\t10\t1111"})
    EXPECT_TRUE(cells.contains(QLatin1Char('\n') + QString::fromUtf8(line))) << line << "\n"
                                                                             << cells.toStdString();
  workbook::TXlsFile xls;
  xls.Open(to.toStdString());
  int32_t xf = -1;
  EXPECT_FALSE(xls.GetCellValueWithXF(31, 1, xf).IsFormula());
  // The sheet's own formula is still there.
  EXPECT_TRUE(xls.GetCellValueWithXF(14, 1, xf).IsFormula());
}

}  // namespace
