// View/Edit: opening files by extension, the table list, grid editing, the memo and picture window,
// the sign-on retry and the dBase converter road.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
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
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>

#include "app/data_grid.h"
#include "app/db_login.h"
#include "app/db_memo.h"
#include "app/excel_grid_panel.h"
#include "app/graph_win.h"
#include "app/query_win.h"
#include "platform/data/connection.h"
#include "platform/sheetgrid/sheet_grid_view.h"
#include "tests/app/app_test_support.h"
#include "tests/support/ci_required.h"

namespace {

using apptest::OpenCds;
using apptest::ProgramFolder;

const QString kFixtures = QStringLiteral(TESS_SOURCE_DIR "/tests/fixtures/viewedit/");

QString SqliteText(const QString& file, const QString& sql) {
  QProcess p;
  p.start(QStringLiteral("sqlite3"), {file, sql});
  p.waitForFinished(-1);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString ViewEditDump(const QString& file) {
  QProcess p;
  p.start(QStringLiteral(TESS_DUMP), {file});
  p.waitForFinished(-1);
  return QString::fromUtf8(p.readAllStandardOutput());
}

QByteArray ViewEditReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString ViewEditCell(const app::TDataSetModel* m, int row, int col) {
  return m->index(row, col).data().toString();
}

class ViewEdit : public ProgramFolder {
 protected:
  // Selects a grid cell as the user would.
  static void Select(QTableView* grid, int row, int col) {
    grid->setCurrentIndex(grid->model()->index(row, col));
  }
  // A client data-set file: Name (string), Note (memo), Pic (graphic).
  QString MakeMemoCds(const QString& name) {
    cds::TClientDataSet ds;
    ds.FieldDefs().Add(u"Name", cds::ftString, 20);
    ds.FieldDefs().Add(u"Note", cds::ftMemo);
    ds.FieldDefs().Add(u"Pic", cds::ftGraphic);
    ds.CreateDataSet();
    const std::pair<const char16_t*, const char16_t*> rows[] = {
        {u"Ann", u"first"}, {u"Ann", u"second"}, {u"Cy", u""}};
    for (const auto& [n, note] : rows) {
      ds.Append();
      ds.Fields(0).SetAsString(n);
      if (*note) ds.Fields(1).SetAsString(note);
      ds.Post();
    }
    const QString path = File(name);
    ds.SaveToFile(path.toStdString());
    return path;
  }
  // Acts on the sign-on dialog once it is up.
  static void OnSignOn(std::function<void(app::TDBLogin1&)> act) {
    QTimer::singleShot(0, [act] { act(*app::DBLogin1); });
  }
};

TEST_F(ViewEdit, SqliteFileShowsItsTablesAndAPostedEditReachesTheFile) {
  Start();
  Main().show();
  const QString file = Fixture(QStringLiteral("sales.sdb"));
  Main().OpenViewFile(file);
  EXPECT_EQ(Main().Grid1->columnWidth(1), 150);  // before the Open button applies the style's widths
  OpenWithButton(file);
  auto& m = Main();
  ASSERT_EQ(m.CMBDATATBL->count(), 3);
  EXPECT_EQ(m.CMBDATATBL->itemText(0), QStringLiteral("Sales"));
  EXPECT_EQ(m.CMBDATATBL->itemText(1), QStringLiteral("Costs"));
  EXPECT_EQ(m.CMBDATATBL->itemText(2), QStringLiteral("Notes"));
  EXPECT_TRUE(m.Grid1->isVisible());
  EXPECT_FALSE(m.Grid2->isVisible());
  EXPECT_TRUE(m.BindNavigator1->isVisible());
  EXPECT_FALSE(m.BindNavigator4->isVisible());
  EXPECT_EQ(m.DATABASE_FILE, file);
  EXPECT_EQ(m.Label1->text(), file);
  EXPECT_EQ(m.HandlerState().HLDFILE_INDEX, 3);
  const app::TDataSetModel* grid = m.BindSourceDB2;
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(ViewEditCell(grid, 1, 1), QStringLiteral("Birch"));

  // Typing into row 2 and moving to another row posts the record.
  Select(m.Grid1, 1, 1);
  ASSERT_TRUE(
      m.Grid1->model()->setData(m.Grid1->model()->index(1, 1), QStringLiteral("Beech"), Qt::EditRole));
  EXPECT_EQ(SqliteText(file, QStringLiteral("SELECT Name FROM Sales WHERE Id = 2")), QStringLiteral("Birch"));
  Select(m.Grid1, 0, 1);
  EXPECT_EQ(SqliteText(file, QStringLiteral("SELECT Name FROM Sales ORDER BY Id")),
            QStringLiteral("Alder\nBeech\nCedar"));
  EXPECT_EQ(ViewEditCell(grid, 1, 1), QStringLiteral("Beech"));

  m.CMBDATATBL->setCurrentIndex(1);
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Item"));
  EXPECT_EQ(ViewEditCell(grid, 1, 0), QStringLiteral("Power"));
  EXPECT_TRUE(m.Grid1->isVisible());
  EXPECT_TRUE(script->Messages().empty());
}

// While the sheet grid shows a copy of the table (Create Excel's first press), choosing another table
// copies that one into the sheet grid: the table grid stays hidden, and the graphs read the new table.
TEST_F(ViewEdit, AnotherTableChosenWhileTheSheetGridShowsACopyIsCopiedThere) {
  Start();
  Main().show();
  const QString file = Fixture(QStringLiteral("sales.sdb"));
  OpenWithButton(file);
  auto& m = Main();
  m.TCrtExlBtnClick();
  const sheetgrid::TSheetGridData& g = m.GridExl1->GridData();
  ASSERT_TRUE(m.GridExl1->isVisible());
  ASSERT_EQ(g.Cells(2, 1), u"Name");

  m.CMBDATATBL->setCurrentIndex(1);  // Costs
  EXPECT_TRUE(m.GridExl1->isVisible());
  EXPECT_FALSE(m.Grid1->isVisible());
  EXPECT_EQ(g.Cells(1, 1), u"Item");
  EXPECT_EQ(g.Cells(2, 1), u"Cost");
  EXPECT_EQ(g.Cells(1, 3), u"Power");
  EXPECT_EQ(g.RowCount(), 4);  // the margin, the header and the two records
  app::TGraphs1& graphs = *app::Graphs1;
  graphs.show();
  ASSERT_TRUE(graphs.Grid3->isVisible());
  EXPECT_EQ(graphs.Grid3->item(3, 1)->text(), QStringLiteral("Power"));
  graphs.hide();

  // With the table grid shown, another table shows there as before.
  OpenWithButton(file);
  m.CMBDATATBL->setCurrentIndex(1);
  EXPECT_TRUE(m.Grid1->isVisible());
  EXPECT_FALSE(m.GridExl1->isVisible());
  EXPECT_TRUE(script->Messages().empty());
}

TEST_F(ViewEdit, MemoCellOfATableShowsTheSelectedRowsTextAndWritesItBackOnLeaving) {
  Start();
  Main().show();
  const QString file = Fixture(QStringLiteral("sales.sdb"));
  OpenWithButton(file);
  auto& m = Main();
  m.CMBDATATBL->setCurrentIndex(2);  // Notes: the name "Ann" twice, a memo column
  const app::TDataSetModel* grid = m.BindSourceDB2;
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(ViewEditCell(grid, 1, 1), QStringLiteral("second note of Ann"));  // a memo cell shows its text
  EXPECT_EQ(ViewEditCell(grid, 1, 0), QStringLiteral("Ann"));

  // The second "Ann" row: its own record, not the first record with that name.
  Select(m.Grid1, 1, 1);
  ASSERT_TRUE(app::DbMemo1->isVisible());
  EXPECT_EQ(app::DbMemo1->Memo2->toPlainText(), QStringLiteral("second note of Ann"));
  EXPECT_EQ(app::DbMemo1->windowTitle(), file);

  app::DbMemo1->Memo2->setPlainText(QStringLiteral("changed note"));
  EXPECT_EQ(SqliteText(file, QStringLiteral("SELECT Note FROM Notes WHERE Id = 2")),
            QStringLiteral("second note of Ann"));
  // Choosing an ordinary cell hides the window, which writes the memo back into its own record.
  Select(m.Grid1, 2, 0);
  EXPECT_FALSE(app::DbMemo1->isVisible());
  EXPECT_EQ(SqliteText(file, QStringLiteral("SELECT Id || ':' || Note FROM Notes ORDER BY Id")),
            QStringLiteral("1:first note of Ann\n2:changed note\n3:line one\nline two"));
}

TEST_F(ViewEdit, ClientDataSetMemoIsWrittenOnceWhenTheWindowIsLeft) {
  const QString file = MakeMemoCds(QStringLiteral("notes.cds"));
  Start();
  Main().show();
  OpenWithButton(file);
  auto& m = Main();
  EXPECT_TRUE(m.Grid2->isVisible());
  EXPECT_TRUE(m.BindNavigator4->isVisible());
  EXPECT_EQ(m.HandlerState().HLDFILE_INDEX, 1);
  EXPECT_EQ(ViewEditCell(m.BindSourceDB1, 0, 1), QStringLiteral("first"));
  EXPECT_EQ(ViewEditCell(m.BindSourceDB1, 0, 2), QString());  // no picture

  Select(m.Grid2, 1, 1);
  ASSERT_TRUE(app::DbMemo1->isVisible());
  EXPECT_EQ(app::DbMemo1->Memo2->toPlainText(), QStringLiteral("second"));
  EXPECT_TRUE(app::DbMemo1->Image6->isVisible());

  // Typing saves nothing yet.
  const QByteArray before = ViewEditReadAll(file);
  app::DbMemo1->Memo2->moveCursor(QTextCursor::End);
  app::DbMemo1->Memo2->insertPlainText(QStringLiteral(" line"));
  app::DbMemo1->Memo2->insertPlainText(QStringLiteral("\nmore"));
  EXPECT_EQ(ViewEditReadAll(file), before);

  app::DbMemo1->CloseBtn->click();
  const QString dump = ViewEditDump(file);
  EXPECT_TRUE(dump.contains(QStringLiteral("records: 3"))) << dump.toStdString();
  EXPECT_TRUE(dump.contains(QStringLiteral("Note=second line\\nmore"))) << dump.toStdString();
  EXPECT_TRUE(dump.contains(QStringLiteral("Note=first"))) << dump.toStdString();

  // Nothing more is written while the text stays as it is.
  ASSERT_TRUE(QFile::remove(file));
  app::DbMemo1->show();
  app::DbMemo1->hide();
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_TRUE(script->Messages().empty());
}

// The memo window names the file open on View/Edit, also when it stays on screen while another file
// is opened.
TEST_F(ViewEdit, TheMemoWindowsCaptionFollowsTheFileOpened) {
  const QString first = MakeMemoCds(QStringLiteral("first.cds"));
  const QString second = MakeMemoCds(QStringLiteral("second.cds"));
  Start();
  Main().show();
  OpenWithButton(first);
  Select(Main().Grid2, 1, 1);
  ASSERT_TRUE(app::DbMemo1->isVisible());
  EXPECT_EQ(app::DbMemo1->windowTitle().toStdString(), first.toStdString());

  OpenWithButton(second);
  EXPECT_EQ(app::DbMemo1->windowTitle().toStdString(), second.toStdString());
  EXPECT_TRUE(script->Messages().empty());
}

TEST_F(ViewEdit, MemoEditIsPostedBeforeTheNavigatorMovesAndWhenTheProgramCloses) {
  const QString file = MakeMemoCds(QStringLiteral("notes.cds"));
  Start();
  Main().show();
  OpenWithButton(file);
  auto& m = Main();
  Select(m.Grid2, 0, 1);
  app::DbMemo1->Memo2->setPlainText(QStringLiteral("edited first"));
  m.BindNavigator4->NextBtn->click();
  EXPECT_EQ(m.ClientDataSet1->RecNo(), 2);
  EXPECT_EQ(m.Grid2->currentIndex().row(), 1);
  EXPECT_TRUE(ViewEditDump(file).contains(QStringLiteral("Note=edited first")));

  Select(m.Grid2, 2, 1);
  EXPECT_EQ(app::DbMemo1->Memo2->toPlainText(), QString());
  app::DbMemo1->Memo2->setPlainText(QStringLiteral("new for Cy"));
  m.close();
  auto ds = OpenCds(file);
  ds->Last();
  EXPECT_EQ(ds->FieldByName(u"Note").AsString(), u"new for Cy");
  ds->First();
  EXPECT_EQ(ds->FieldByName(u"Note").AsString(), u"edited first");
}

TEST_F(ViewEdit, APictureLoadedInTheWindowIsStoredInTheRecord) {
  const QString file = MakeMemoCds(QStringLiteral("pics.cds"));
  QImage image(6, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  const QString png = File(QStringLiteral("red.png"));
  ASSERT_TRUE(image.save(png));
  Start();
  Main().show();
  OpenWithButton(file);
  auto& m = Main();
  Select(m.Grid2, 1, 2);  // the empty picture of the second record
  ASSERT_TRUE(app::DbMemo1->isVisible());
  EXPECT_FALSE(app::DbMemo1->HasPicture());

  script->QueueFileCancel();
  app::DbMemo1->Image6DblClick();
  EXPECT_TRUE(OpenCds(file)->Fields(2).IsNull());

  ui::FileDialogResult r;
  r.accepted = true;
  r.path = png;
  script->QueueFile(r);
  app::DbMemo1->Image6DblClick();
  EXPECT_TRUE(app::DbMemo1->HasPicture());
  auto ds = OpenCds(file);
  ds->SetRecNo(2);
  const QByteArray stored(reinterpret_cast<const char*>(ds->Fields(2).AsBytes().data()),
                          static_cast<qsizetype>(ds->Fields(2).AsBytes().size()));
  EXPECT_EQ(stored, ViewEditReadAll(png));
  ds->SetRecNo(1);
  EXPECT_TRUE(ds->Fields(2).IsNull());

  // Selecting the stored picture shows it; an ordinary cell hides the window.
  Select(m.Grid2, 0, 0);
  EXPECT_FALSE(app::DbMemo1->isVisible());
  Select(m.Grid2, 1, 2);
  EXPECT_TRUE(app::DbMemo1->isVisible());
  EXPECT_EQ(app::DbMemo1->Picture().size(), QSize(6, 4));
}

TEST_F(ViewEdit, UnreadableFilesAndTablesAreReportedByName) {
  // A truncated client data-set file.
  const QString good = MakeMemoCds(QStringLiteral("good.cds"));
  QByteArray bytes = ViewEditReadAll(good);
  const QString cut = File(QStringLiteral("cut.cds"));
  {
    QFile f(cut);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.left(bytes.size() / 2));
  }
  Start();
  Main().show();
  OpenWithButton(cut);
  ASSERT_EQ(script->Messages().size(), 1u);
  EXPECT_TRUE(script->Messages()[0].text.contains(cut)) << script->Messages()[0].text.toStdString();
  EXPECT_FALSE(Main().ClientDataSet1->Active());

  // A table name that no longer opens (dropped behind the program's back).
  const QString db = Fixture(QStringLiteral("sales.sdb"));
  OpenWithButton(db);
  SqliteText(db, QStringLiteral("DROP TABLE Costs"));
  Main().CMBDATATBL->setCurrentIndex(1);
  ASSERT_EQ(script->Messages().size(), 2u);
  EXPECT_TRUE(script->Messages()[1].text.contains(QStringLiteral("Costs")));
  EXPECT_TRUE(script->Messages()[1].text.contains(db));
  EXPECT_FALSE(Main().Grid1->isVisible());
}

TEST_F(ViewEdit, ChangesThatCannotBeWrittenKeepTheirFileOpenAndNeverReachTheNextFile) {
  QDir().mkpath(File(QStringLiteral("gone")));
  const QString first = MakeMemoCds(QStringLiteral("gone/first.cds"));
  const QString second = MakeMemoCds(QStringLiteral("second.cds"));
  const QByteArray secondBefore = ViewEditReadAll(second);
  Start();
  Main().show();
  OpenWithButton(first);
  app::TDataSetModel* grid = Main().BindSourceDB1;
  // The first file's folder disappears, so its changes cannot be written: the post says so.
  ASSERT_TRUE(QDir(File(QStringLiteral("gone"))).removeRecursively());
  ASSERT_TRUE(grid->setData(grid->index(0, 0), QStringLiteral("Edited"), Qt::EditRole));
  EXPECT_THROW(Main().ClientDataSet1->Post(), cds::EDatabaseError);

  OpenWithButton(second);
  ASSERT_EQ(script->Messages().size(), 1u);
  EXPECT_EQ(Main().DATABASE_FILE.toStdString(), first.toStdString());
  EXPECT_EQ(Main().ClientDataSet1->FileName(), first.toStdString());
  EXPECT_EQ(ViewEditCell(grid, 0, 0).toStdString(), "Edited");

  // Closing asks once more; whatever the answer, the second file keeps its own records, and the data
  // sets closed after the failing one still write their changes.
  cds::TClientDataSet& options = *Main().ClientDataSet5;
  if (options.RecordCount() > 0)
    options.Edit();
  else
    options.Append();
  options.FieldByName(u"LocalUser").SetAsString(u"Kept");
  options.Post();
  script->QueueAnswer(ui::MsgButton::Yes);
  Main().close();
  EXPECT_TRUE(ViewEditReadAll(second) == secondBefore)
      << "the first file's records were written over the second";
  auto saved = OpenCds(File(QStringLiteral("Options.cds")));
  ASSERT_EQ(saved->RecordCount(), 1);
  EXPECT_EQ(saved->FieldByName(u"LocalUser").AsString(), u"Kept");
}

TEST_F(ViewEdit, TheTableListUsesTheOpenFileNotTheStatusBar) {
  Start();
  Main().show();
  const QString db = Fixture(QStringLiteral("sales.sdb"));
  OpenWithButton(db);
  Main().Label1->setText(QStringLiteral("Copying 3 of 9 ..."));  // other features write here
  Main().CMBDATATBL->setCurrentIndex(2);
  EXPECT_EQ(Main().BindSourceDB2->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
            QStringLiteral("Note"));
  EXPECT_TRUE(Main().Grid1->isVisible());
}

// Named on the command line, a workbook (read once the window is up) and a client data-set file are
// opened and their tables listed; each becomes the open file, named in the status bar, also after a
// visit to another tab (the memo window tells a client data set by that name).
TEST_F(ViewEdit, AFileNamedOnTheCommandLineBecomesTheOpenFileNamedInTheStatusBar) {
  struct Case {
    const char* name;
    int tables;
  } const cases[] = {{"sales_costs.xls", 2}, {"memo.cds", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString file;
    if (QLatin1String(c.name).endsWith(QLatin1String(".xls"))) {
      ASSERT_TRUE(CopyGridFixture(QLatin1String(c.name), file));
    } else {
      file = MakeMemoCds(QLatin1String(c.name));
    }
    if (app::Tesselyn1) {
      Restart({file});
    } else {
      Start({file});
    }
    Main().show();
    QTRY_COMPARE_WITH_TIMEOUT(Main().ViewFile(), file, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Main().CMBDATATBL->count(), c.tables, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Main().DATABASE_FILE, file, 20000);
    EXPECT_EQ(Main().Label1->text(), file);
    Main().TabControl1->setCurrentIndex(1);
    Main().TabControl1->setCurrentIndex(0);
    EXPECT_EQ(Main().Label1->text(), file);
    EXPECT_TRUE(script->Messages().empty()) << script->Messages().front().text.toStdString();
  }
}

TEST_F(ViewEdit, EveryRecordOfAPacketNamedOnTheCommandLineShowsInTheGrid) {
  const QString file = File(QStringLiteral("people.cds"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(TESS_SOURCE_DIR "/tests/platform/cds/data/people_xml.cds"), file));
  Start({file});
  Main().show();
  QTRY_COMPARE_WITH_TIMEOUT(Main().DATABASE_FILE, file, 20000);
  auto& m = Main();
  QTRY_COMPARE_WITH_TIMEOUT(m.BindSourceDB1->rowCount(), 2, 20000);
  QTest::qWait(50);  // the grid draws its rows
  // The first cell is selected, as when the window takes the focus.
  Select(m.Grid2, 0, 0);
  EXPECT_EQ(ViewEditCell(m.BindSourceDB1, 0, 1), QStringLiteral("Ann"));
  EXPECT_EQ(ViewEditCell(m.BindSourceDB1, 1, 0), QStringLiteral("2"));
  EXPECT_EQ(ViewEditCell(m.BindSourceDB1, 1, 1), QStringLiteral("Bo & Co"));
  EXPECT_EQ(ViewEditCell(m.BindSourceDB1, 1, 2), QStringLiteral("K\u00f6ln"));
  EXPECT_EQ(m.ClientDataSet1->State(), cds::dsBrowse);
}

TEST_F(ViewEdit, AWorkbookThatCannotBeReadGetsAMessageAndTheOpenFileStays) {
  const QString cds = MakeMemoCds(QStringLiteral("keep.cds"));
  {
    QFile broken(File(QStringLiteral("book.xls")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("these bytes are no workbook");
  }
  Start();
  Main().show();
  OpenWithButton(cds);
  for (const char* name : {"book.xls", "book.XLSX"}) {  // unreadable, missing
    OpenWithButton(File(QLatin1String(name)));
    EXPECT_EQ(Main().DATABASE_FILE, cds);
    EXPECT_TRUE(Main().ClientDataSet1->Active());
    EXPECT_TRUE(Main().Grid2->isVisible());
    EXPECT_FALSE(Main().GridExl1->isVisible());
    EXPECT_EQ(Main().HandlerState().HLDFILE_INDEX, 5);
  }
  ASSERT_EQ(script->Messages().size(), 2u);
  EXPECT_TRUE(script->Messages()[0].text.contains(QStringLiteral("book.xls")));
  EXPECT_TRUE(script->Messages()[1].text.contains(QStringLiteral("book.XLSX")));
}

// The LibreOffice-made workbooks of tests/fixtures/grid_excel: sheets Sales (active) and Costs, B2:D3
// merged, 2.5 formatted "0.00" in E2.
TEST_F(ViewEdit, AWorkbookShowsItsActiveSheetAndListsItsSheets) {
  Start();
  Main().show();
  for (const char* name : {"sales_costs.xlsx", "sales_costs.xls"}) {
    SCOPED_TRACE(name);
    const QString book = File(QLatin1String(name));
    QFile::remove(book);
    ASSERT_TRUE(QFile::copy(
        QStringLiteral(TESS_SOURCE_DIR "/tests/fixtures/grid_excel/") + QLatin1String(name), book));
    OpenWithButton(book);
    EXPECT_EQ(Main().DATABASE_FILE, book);
    EXPECT_TRUE(Main().GridExl1->isVisible());
    EXPECT_FALSE(Main().Grid1->isVisible());
    ASSERT_EQ(Main().CMBDATATBL->count(), 2);
    EXPECT_EQ(Main().CMBDATATBL->itemText(0), QStringLiteral("Sales"));
    EXPECT_EQ(Main().CMBDATATBL->itemText(1), QStringLiteral("Costs"));
    EXPECT_EQ(Main().CMBDATATBL->currentIndex(), 0);
    const sheetgrid::TSheetGridData& g = Main().GridExl1->GridData();
    const sheetgrid::TMergeInfo b2 = g.MergeInfo(2, 2);
    EXPECT_EQ(b2.BaseCol, 2);
    EXPECT_EQ(b2.BaseRow, 2);
    EXPECT_EQ(b2.ColSpan, 3);
    EXPECT_EQ(b2.RowSpan, 2);
    EXPECT_EQ(g.Cells(5, 2), u"2.50");
    EXPECT_EQ(g.HorzAlignments(5, 2), sheetgrid::TTextAlign::Trailing);
    EXPECT_EQ(g.Cells(5, 4), u"5.00");  // =E2*2 shows its result
    Main().CMBDATATBL->setCurrentIndex(1);
    EXPECT_EQ(g.Cells(1, 1), u"Item");
    EXPECT_EQ(g.Cells(2, 1), u"12.00");
    EXPECT_TRUE(g.MergedAreas().empty());
  }
  EXPECT_TRUE(script->Messages().empty());
}

// A number typed into a formatted cell of an opened workbook shows formatted at once, as the numbers
// read with the workbook do; a text typed there stays as typed.
TEST_F(ViewEdit, ANumberTypedIntoAFormattedCellShowsFormatted) {
  Start();
  Main().show();
  QString book;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("sales_costs.xls"), book));
  OpenWithButton(book);
  sheetgrid::TSheetGrid& grid = *Main().GridExl1;
  const sheetgrid::TSheetGridData& g = grid.GridData();
  ASSERT_EQ(g.Cells(5, 2), u"2.50");  // E2, format 0.00
  auto type = [&](int col, int row, const QString& text) {
    grid.SetCurrent(col, row);
    QTest::keyClicks(&grid, text.left(1));
    ASSERT_TRUE(grid.Editing());
    // The editor of an earlier edit may still wait for its deletion: the visible one is typed into.
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : grid.viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, text.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
  };
  ASSERT_NO_FATAL_FAILURE(type(5, 2, QStringLiteral("2500.5")));
  EXPECT_EQ(g.Cells(5, 2), u"2500.50");
  EXPECT_TRUE(g.ShowsReadNumber(5, 2));
  ASSERT_NO_FATAL_FAILURE(type(5, 4, QStringLiteral("n/a")));
  EXPECT_EQ(g.Cells(5, 4), u"n/a");
  // A text typed over a number of the General alignment shows on the left, as texts do.
  EXPECT_EQ(g.Style(5, 2).HorzAlignment, sheetgrid::TTextAlign::Trailing);
  EXPECT_EQ(g.Style(5, 4).HorzAlignment, sheetgrid::TTextAlign::Leading);
  EXPECT_TRUE(script->Messages().empty());
}

// View/Edit's feature panel on an opened workbook: the user clicks B2, formats it, double-clicks a
// cell for a picture and writes the grid with Create Excel; xlrd reads the formatting back.
TEST_F(ViewEdit, ThePanelFormatsAnOpenedWorkbookAndCreateExcelWritesIt) {
  InstallStyles();
  Start();
  Main().show();
  QString book;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("sales_costs.xls"), book));
  OpenWithButton(book);
  ASSERT_TRUE(Main().GridExl1->isVisible());
  app::TExcelGridPanel& p = *Main().Panel3;
  // Every open hides the panel; it is filled for the sheet shown all the same, its selected cell A1.
  EXPECT_FALSE(p.isVisible());
  EXPECT_EQ(p.ColLabel->text(), QStringLiteral("1"));
  EXPECT_EQ(p.RowLabel->text(), QStringLiteral("1"));
  p.show();
  EXPECT_EQ(p.TitleLabel->text(), QStringLiteral("Set Excel Grid Features"));
  EXPECT_EQ(p.ApplyBtn->objectName(), QStringLiteral("ApplGrdExl1Btn"));
  EXPECT_FALSE(Main().BindNavigator1->isVisible());
  sheetgrid::TSheetGrid& grid = *Main().GridExl1;
  // The panel was read from the grid: its size.
  EXPECT_EQ(p.SpCol->value(), grid.GridData().TotalColCount());
  EXPECT_EQ(p.SpRow->value(), grid.GridData().RowCount());

  // A click on B2 selects it and shows its column and row in the panel.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(2, 2).center());
  EXPECT_EQ(grid.Col(), 2);
  EXPECT_EQ(grid.Row(), 2);
  EXPECT_EQ(p.ColLabel->text(), QStringLiteral("2"));
  EXPECT_EQ(p.RowLabel->text(), QStringLiteral("2"));
  p.RdCell->setChecked(true);
  p.RdBack->setChecked(true);
  p.ColorPanel->SetColor(Qt::red);
  p.CmbFont->setCurrentText(QStringLiteral("Arial"));
  p.SpFntHgt->setValue(14);
  p.ChkBold->setChecked(true);
  p.SpClCl->setValue(150);
  p.ApplyBtn->click();
  const sheetgrid::TSheetGridData& g = grid.GridData();
  EXPECT_EQ(g.Colors(2, 2), 0xFFFF0000u);
  EXPECT_EQ(g.FontStyles(2, 2), sheetgrid::fsBold);
  EXPECT_EQ(g.ColWidths(2), 150);
  EXPECT_EQ(g.ColWidths(0), 0);  // the margin collapses
  // View/Edit formats under the Air style, which stays the style name.
  EXPECT_EQ(Main().STYLE_NAME, QStringLiteral("Air.Style"));

  // A double-click on E3 puts a picture there.
  QImage red(4, 4, QImage::Format_RGB32);
  red.fill(Qt::red);
  const QString picture = File(QStringLiteral("red.png"));
  red.save(picture);
  ui::FileDialogResult chosen;
  chosen.accepted = true;
  chosen.path = picture;
  script->QueueFile(chosen);
  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(5, 3).center());
  EXPECT_EQ(p.ColLabel->text(), QStringLiteral("5"));
  ASSERT_NE(g.Bitmap(5, 3), nullptr);
  EXPECT_EQ(g.Bitmap(5, 3)->Bytes.size(), static_cast<size_t>(ViewEditReadAll(picture).size()));

  // Create Excel writes the grid as it is now.
  const QString out = File(QStringLiteral("formatted.xls"));
  script->QueueFile(chosen = {true, out, 1});
  Main().TCrtExlBtn->click();
  ASSERT_TRUE(script->Messages().empty()) << script->Messages()[0].text.toStdString();
  QProcess py;
  py.start(QStringLiteral("/usr/bin/python3"),
           {QStringLiteral(TESS_SOURCE_DIR "/tests/app/xls_cell_format.py"), out, QStringLiteral("Sheet1"),
            QStringLiteral("1"), QStringLiteral("1")});
  py.waitForFinished(-1);
  EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed().toStdString(),
            "fill=FF0000\npattern=1\nfont=Arial\nweight=700\nheight=280\nwidth=5449");
}

// A workbook opened on View/Edit and written with Create Excel keeps its row heights and column widths,
// also when the written file is opened and written again.
TEST_F(ViewEdit, CreateExcelKeepsTheSheetsRowHeightsAndColumnWidths) {
  Start();
  Main().show();
  QString book;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("layout.xls"), book));
  QString from = book;
  for (const char* name : {"once.xls", "twice.xls"}) {
    SCOPED_TRACE(name);
    OpenWithButton(from);
    ASSERT_TRUE(Main().GridExl1->isVisible());
    const QString out = File(QLatin1String(name));
    script->QueueFile({true, out, 1});
    Main().TCrtExlBtn->click();
    ASSERT_TRUE(script->Messages().empty()) << script->Messages()[0].text.toStdString();
    EXPECT_EQ(apptest::SheetSizes(out).toStdString(), "colwidth 2=2304 rowheight 2=300");
    from = out;
  }
}

// Create Text writes tables: with a workbook on View/Edit it says so at once, before any file is asked
// for, and writes nothing.
TEST_F(ViewEdit, CreateTextWithAWorkbookShownSaysSoBeforeAskingForAFile) {
  Start();
  Main().show();
  QString book;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("sales_costs.xls"), book));
  OpenWithButton(book);
  ASSERT_TRUE(Main().GridExl1->isVisible());
  const size_t asked = script->FileRequests().size();
  script->QueueFile({true, File(QStringLiteral("out.Txt")), 1});
  Main().TCrtTxTBtn->click();
  EXPECT_EQ(script->FileRequests().size(), asked);
  ASSERT_EQ(script->Messages().size(), 1u);
  EXPECT_EQ(script->Messages()[0].text,
            QStringLiteral("Open a table on View/Edit before creating a text file."));
  EXPECT_FALSE(QFileInfo::exists(File(QStringLiteral("out.Txt"))));
}

TEST_F(ViewEdit, TheOpenDialogRemembersTheFilterOfTheLastKnownExtension) {
  Start();
  const QString cds = MakeMemoCds(QStringLiteral("a.cds"));
  struct Case {
    QString file;
    int indexAfter;
  };
  const Case cases[] = {
      {cds, 1},
      {File(QStringLiteral("b.xlsx")), 5},
      {File(QStringLiteral("c.txt")), 5},  // unknown extensions leave it
      {File(QStringLiteral("d.dbf")), 4},  // no converter in this folder: a message
      {cds, 1},
  };
  int expectedStart = 0;
  for (const Case& c : cases) {
    OpenWithButton(c.file);
    EXPECT_EQ(script->FileRequests().back().filterIndex, expectedStart) << c.file.toStdString();
    EXPECT_EQ(Main().HandlerState().HLDFILE_INDEX, c.indexAfter) << c.file.toStdString();
    expectedStart = c.indexAfter;
  }
  EXPECT_EQ(script->FileRequests().front().title, QStringLiteral("Select File To Open for Edit or View"));
  EXPECT_EQ(script->FileRequests().front().filters.size(), 8);
}

TEST_F(ViewEdit, BlobColumnsAfterTheFirstAreHiddenWhenTheTableHasRecords) {
  const QString db = Fixture(QStringLiteral("sales.sdb"));
  SqliteText(db, QStringLiteral("CREATE TABLE Pics (Raw BLOB, Label VARCHAR(10), Pic BLOB, Memo CLOB); "
                                "INSERT INTO Pics VALUES (x'0102', 'one', x'0304', 'text'); "
                                "CREATE TABLE Empty (Raw BLOB, Pic BLOB)"));
  Start();
  Main().show();
  OpenWithButton(db);
  auto& m = Main();
  ASSERT_EQ(m.CMBDATATBL->count(), 5);
  m.CMBDATATBL->setCurrentIndex(3);          // Pics
  EXPECT_FALSE(m.Grid1->isColumnHidden(0));  // the first column always stays
  EXPECT_FALSE(m.Grid1->isColumnHidden(1));
  EXPECT_EQ(m.Grid1->columnWidth(1), 150);
  EXPECT_TRUE(m.Grid1->isColumnHidden(2));
  EXPECT_FALSE(m.Grid1->isColumnHidden(3));  // a memo shows its text
  EXPECT_EQ(ViewEditCell(m.BindSourceDB2, 0, 3), QStringLiteral("text"));
  m.CMBDATATBL->setCurrentIndex(4);  // Empty: no record, nothing hidden
  EXPECT_FALSE(m.Grid1->isColumnHidden(1));
  m.CMBDATATBL->setCurrentIndex(3);
  EXPECT_TRUE(m.Grid1->isColumnHidden(2));
  EXPECT_TRUE(script->Messages().empty());
}

TEST_F(ViewEdit, TheNavigatorAppendsPostsAndDeletesRecords) {
  const QString file = MakeMemoCds(QStringLiteral("nav.cds"));
  Start();
  Main().show();
  OpenWithButton(file);
  auto& m = Main();
  app::TBindNavigator* nav = m.BindNavigator4;
  nav->LastBtn->click();
  EXPECT_EQ(m.Grid2->currentIndex().row(), 2);
  nav->InsertBtn->click();
  EXPECT_EQ(m.BindSourceDB1->rowCount(), 4);
  ASSERT_TRUE(m.Grid2->model()->setData(m.Grid2->model()->index(3, 0), QStringLiteral("Dee"), Qt::EditRole));
  nav->PostBtn->click();
  EXPECT_EQ(m.ClientDataSet1->RecordCount(), 4);
  EXPECT_EQ(ViewEditCell(m.BindSourceDB1, 3, 0), QStringLiteral("Dee"));
  // The posted record is in the file at once: a crash now loses nothing.
  EXPECT_EQ(OpenCds(file)->RecordCount(), 4);
  nav->FirstBtn->click();
  EXPECT_EQ(m.Grid2->currentIndex().row(), 0);
  script->QueueAnswer(ui::MsgButton::No);
  nav->DeleteBtn->click();
  EXPECT_EQ(m.ClientDataSet1->RecordCount(), 4);
  script->QueueAnswer(ui::MsgButton::Yes);
  nav->DeleteBtn->click();
  EXPECT_EQ(m.ClientDataSet1->RecordCount(), 3);
  EXPECT_EQ(OpenCds(file)->RecordCount(), 3);
  EXPECT_EQ(ViewEditCell(m.BindSourceDB1, 0, 1), QStringLiteral("second"));
  EXPECT_EQ(ViewEditCell(m.BindSourceDB1, 2, 0), QStringLiteral("Dee"));
  m.close();
  auto ds = OpenCds(file);
  ASSERT_EQ(ds->RecordCount(), 3);
  ds->Last();
  EXPECT_EQ(ds->Fields(0).AsString(), u"Dee");
}

TEST_F(ViewEdit, OtherExtensionsAreTriedOnceMoreWithoutASignOnAndThenReported) {
  for (const char* name : {"notes.txt", "old.db", "srv.mfd"}) {
    const QString file = File(QLatin1String(name));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a database");
  }
  // Named on the command line: the window comes up and shows the driver's message.
  Start({File(QStringLiteral("notes.txt"))});
  Main().show();
  ASSERT_EQ(script->Messages().size(), 1u);
  EXPECT_EQ(script->Messages()[0].kind, ui::MsgKind::Error);
  EXPECT_TRUE(Main().isVisible());
  for (const char* name : {"old.db", "srv.mfd"}) {
    const size_t before = script->Messages().size();
    OpenWithButton(File(QLatin1String(name)));
    ASSERT_EQ(script->Messages().size(), before + 1) << name;
    EXPECT_EQ(script->Messages().back().kind, ui::MsgKind::Error) << name;
    EXPECT_FALSE(Main().Grid1->isVisible());
  }
  EXPECT_TRUE(script->Messages()[1].text.contains(QStringLiteral("Paradox")))
      << script->Messages()[1].text.toStdString();
}

TEST_F(ViewEdit, AFirstTableThatCannotOpenIsReportedAndTheListStaysUsable) {
  const QString broken = File(QStringLiteral("broken.sdb"));
  SqliteText(broken,
             QStringLiteral("CREATE TABLE T0 (a); CREATE VIEW Broken AS SELECT * FROM T0; DROP TABLE T0; "
                            "CREATE TABLE Good (x INTEGER); INSERT INTO Good VALUES (5);"));
  const QString empty = File(QStringLiteral("empty.sdb"));
  SqliteText(empty, QStringLiteral("PRAGMA user_version = 1;"));
  Start();
  Main().show();
  OpenWithButton(broken);
  ASSERT_EQ(script->Messages().size(), 1u);
  EXPECT_TRUE(script->Messages()[0].text.contains(QStringLiteral("Broken")));
  EXPECT_FALSE(Main().Grid1->isVisible());
  ASSERT_EQ(Main().CMBDATATBL->count(), 2);
  Main().CMBDATATBL->setCurrentIndex(1);
  EXPECT_TRUE(Main().Grid1->isVisible());
  EXPECT_EQ(ViewEditCell(Main().BindSourceDB2, 0, 0), QStringLiteral("5"));

  // No tables at all: the file's own name is tried as the table, and reported.
  OpenWithButton(empty);
  ASSERT_EQ(script->Messages().size(), 2u);
  EXPECT_TRUE(script->Messages()[1].text.contains(QStringLiteral("empty.sdb")));
  EXPECT_EQ(Main().CMBDATATBL->count(), 0);
  EXPECT_FALSE(Main().Grid1->isVisible());
}

TEST_F(ViewEdit, TablePicturesShowAndEachMemoColumnKeepsItsOwnText) {
  QImage image(5, 3, QImage::Format_RGB32);
  image.fill(Qt::blue);
  const QString png = File(QStringLiteral("blue.png"));
  ASSERT_TRUE(image.save(png));
  const QString db = File(QStringLiteral("pics.sdb"));
  SqliteText(db, QStringLiteral("CREATE TABLE Two (Name VARCHAR(10), A CLOB, B CLOB, Pic BLOB); "
                                "INSERT INTO Two VALUES ('r1', 'alpha', 'beta', readfile('%1')), "
                                "('r2', 'gamma', 'delta', NULL);")
                     .arg(png));
  Start();
  Main().show();
  OpenWithButton(db);
  auto& m = Main();
  Select(m.Grid1, 0, 3);  // the picture: shown with the record's memo text
  ASSERT_TRUE(app::DbMemo1->isVisible());
  EXPECT_TRUE(app::DbMemo1->Image6->isVisible());
  EXPECT_EQ(app::DbMemo1->Picture().size(), QSize(5, 3));

  Select(m.Grid1, 0, 1);
  EXPECT_EQ(app::DbMemo1->Memo2->toPlainText(), QStringLiteral("alpha"));
  app::DbMemo1->Memo2->setPlainText(QStringLiteral("ALPHA"));
  Select(m.Grid1, 0, 2);  // leaving the cell writes A, and B shows its own text
  EXPECT_EQ(app::DbMemo1->Memo2->toPlainText(), QStringLiteral("beta"));
  app::DbMemo1->Memo2->setPlainText(QStringLiteral("BETA"));
  app::DbMemo1->CloseBtn->click();
  EXPECT_EQ(SqliteText(db, QStringLiteral("SELECT Name || ':' || A || ':' || B FROM Two ORDER BY Name")),
            QStringLiteral("r1:ALPHA:BETA\nr2:gamma:delta"));
  EXPECT_TRUE(script->Messages().empty());
}

TEST_F(ViewEdit, ThePictureGoesToTheDataSetOfTheLastDataTab) {
  Start();
  auto& m = Main();
  struct Case {
    const char* tab;
    const char* viewFile;
    const char* designFile;
    cds::TDataSet* expected;
  };
  const Case cases[] = {
      {"1", "/d/a.cds", "/d/b.sdb", m.ClientDataSet1.get()},
      {"1", "/d/a.SDB", "/d/b.cds", m.FDTable1.get()},
      {"2", "/d/a.cds", "/d/b.sdb", m.FDTable2.get()},
      {"2", "/d/a.sdb", "/d/b.CDS", m.ClientDataSet2.get()},
      {"1", "/d.cds/a", "", m.FDTable1.get()},  // the extension is the file name's
  };
  for (const Case& c : cases) {
    m.FRMTAB_FLG = QLatin1String(c.tab);
    m.DATABASE_FILE = QLatin1String(c.viewFile);
    m.DATABASE_FILE2 = QLatin1String(c.designFile);
    m.Label1->setText(QStringLiteral("/elsewhere/other.cds"));  // never consulted
    EXPECT_EQ(m.MemoTargetDataSet(), c.expected) << c.tab << " " << c.viewFile;
  }
}

TEST_F(ViewEdit, APictureThatCannotBeShownIsSilentOnViewEditAndReportedOnCreateEdit) {
  const QString file = MakeMemoCds(QStringLiteral("bad.cds"));
  {
    auto ds = OpenCds(file);
    ds->First();
    ds->Edit();
    ds->Fields(2).SetAsBytes({'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    ds->Post();
    ds->Close();
  }
  Start();
  Main().show();
  OpenWithButton(file);
  auto& m = Main();
  Select(m.Grid2, 0, 2);
  EXPECT_FALSE(app::DbMemo1->isVisible());
  EXPECT_TRUE(script->Messages().empty());

  m.ClientDataSet2->SetFileName(file.toStdString());
  m.ClientDataSet2->Open();
  m.Grid4->show();
  Select(m.Grid4, 0, 2);
  ASSERT_EQ(script->Messages().size(), 1u);
  EXPECT_EQ(script->Messages()[0].kind, ui::MsgKind::Error);
  EXPECT_TRUE(script->Messages()[0].text.contains(QStringLiteral("Pic")));
  EXPECT_FALSE(app::DbMemo1->isVisible());
  m.ClientDataSet2->Close();
}

// ---- the sign-on retry ----

TEST_F(ViewEdit, ARefusedFirebirdOpenAsksForTheSignOnAndReportsTheDriversMessage) {
  Start();
  Main().show();
  const QString missing = File(QStringLiteral("missing.fdb"));
  QString shownUser, shownPassword;
  OnSignOn([&](app::TDBLogin1& d) {
    shownUser = d.UserID->text();
    shownPassword = d.Password->text();
    EXPECT_TRUE(d.UserID->isVisible());
    d.UserID->setText(QStringLiteral("sysdba"));
    d.Password->setText(QStringLiteral("wrong-password"));
    d.OKBtnClick();
  });
  OpenWithButton(missing);
  EXPECT_EQ(shownUser, QStringLiteral("sysdba"));
  EXPECT_EQ(shownPassword, Main().SysdbaPasswordSetting());
  ASSERT_EQ(script->Messages().size(), 1u);
  EXPECT_EQ(script->Messages()[0].kind, ui::MsgKind::Error);
  EXPECT_FALSE(script->Messages()[0].text.trimmed().isEmpty());
  const auto& params = Main().FDConnection1->Params();
  EXPECT_EQ(params.Value(u"Server"), u"localhost");
  EXPECT_EQ(params.Value(u"Password"), u"wrong-password");
  EXPECT_FALSE(Main().Grid1->isVisible());
  EXPECT_FALSE(Main().Grid2->isVisible());

  // A cancelled sign-on abandons only this open: no message, the program goes on.
  OnSignOn([](app::TDBLogin1& d) { d.CancelBtn->click(); });
  OpenWithButton(missing);
  EXPECT_EQ(script->Messages().size(), 1u);
  Main().FormActivate();
  EXPECT_TRUE(Main().isVisible());
}

TEST_F(ViewEdit, AFirebirdFileOpensIntoTheGrid) {
  const QString db = File(QStringLiteral("shop.fdb"));
  {
    data::TConnection c;
    for (const char16_t* line :
         {u"DriverID=FB", u"BaseDriverID=IB", u"User_Name=sysdba", u"CreateDatabase=yes"})
      c.Params().Add(line);
    c.Params().Add(u"Database=" + db.toStdU16String());
    try {
      c.Open();
    } catch (const std::exception& e) {
      TESS_SKIP_UNLESS_CI("the embedded Firebird engine is not usable here: " << e.what());
    }
    data::TTable t(&c);
    t.SetTableName(u"ITEMS");
    t.FieldDefs().Add(u"NAME", cds::ftString, 20);
    t.FieldDefs().Add(u"QTY", cds::ftInteger);
    t.CreateTable(false);
    t.Open();
    for (int i = 1; i <= 3; ++i) {
      t.Append();
      t.Fields(0).SetAsString(u"item" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
      t.Fields(1).SetAsInteger(i * 10);
      t.Post();
    }
  }
  Start();
  Main().show();
  OpenWithButton(db);
  EXPECT_TRUE(script->Messages().empty())
      << (script->Messages().empty() ? "" : script->Messages()[0].text.toStdString());
  EXPECT_EQ(Main().HandlerState().HLDFILE_INDEX, 6);
  ASSERT_EQ(Main().CMBDATATBL->count(), 1);
  EXPECT_EQ(Main().CMBDATATBL->itemText(0), QStringLiteral("ITEMS"));
  ASSERT_EQ(Main().BindSourceDB2->rowCount(), 3);
  EXPECT_EQ(ViewEditCell(Main().BindSourceDB2, 2, 1), QStringLiteral("30"));
  EXPECT_TRUE(Main().Grid1->isVisible());
}

TEST_F(ViewEdit, AMariaDbDatabaseOpensAfterTheSignOnAndAWrongPasswordShowsTheDriversMessage) {
  const apptest::MariaSignOn server = apptest::MariaServer();
  if (!server.missing.empty()) TESS_SKIP_UNLESS_CI(server.missing);
  const QString &user = server.user, &password = server.password;
  std::random_device rd;
  const QString stem = QStringLiteral("tess_ve_%1").arg(rd() % 100000000u);
  const QString file = File(stem + QStringLiteral(".myd"));
  auto connect = [&](data::TConnection& c, bool create) {
    apptest::OpenMariaDatabase(c, server, file, create);
  };
  {
    data::TConnection c;
    connect(c, true);
    data::TTable t(&c);
    t.SetTableName(u"People");
    t.FieldDefs().Add(u"Name", cds::ftString, 20);
    t.CreateTable(false);
    t.Open();
    for (const char16_t* n : {u"Ada", u"Bo"}) {
      t.Append();
      t.Fields(0).SetAsString(n);
      t.Post();
    }
  }
  Start();
  Main().show();
  OnSignOn([&](app::TDBLogin1& d) {
    d.UserID->setText(user);
    d.Password->setText(password);
    d.OKBtnClick();
  });
  Main().OpenViewFile(file);
  EXPECT_TRUE(script->Messages().empty());
  ASSERT_EQ(Main().BindSourceDB2->rowCount(), 2);
  EXPECT_EQ(ViewEditCell(Main().BindSourceDB2, 1, 0), QStringLiteral("Bo"));

  OnSignOn([&](app::TDBLogin1& d) {
    d.UserID->setText(user);
    d.Password->setText(QStringLiteral("not-the-password"));
    d.OKBtnClick();
  });
  OpenWithButton(file);
  ASSERT_EQ(script->Messages().size(), 1u);
  EXPECT_EQ(script->Messages()[0].kind, ui::MsgKind::Error);
  EXPECT_TRUE(script->Messages()[0].text.contains(QStringLiteral("denied"), Qt::CaseInsensitive))
      << script->Messages()[0].text.toStdString();
  EXPECT_FALSE(Main().Grid1->isVisible());

  data::TConnection c;
  connect(c, false);
  QProcess::execute(QStringLiteral("mariadb"),
                    {QStringLiteral("--no-defaults"), QStringLiteral("-h127.0.0.1"), QStringLiteral("-P3306"),
                     QStringLiteral("-u") + user, QStringLiteral("-p") + password, QStringLiteral("-e"),
                     QStringLiteral("DROP DATABASE IF EXISTS ") + stem});
}

// ---- the dBase converter road ----

class DBaseRoad : public ViewEdit {
 protected:
  void InstallConverter() {
    const QString target = File(app::TTesselyn1::DBaseConverterName());
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESS_VANTREL), target));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QString DataFolder() {
    const QString folder = File(QStringLiteral("data files"));
    QDir().mkpath(folder);
    return folder;
  }
};

TEST_F(DBaseRoad, ADBaseFileOpensThroughTheConverterWithEveryRow) {
  InstallConverter();
  const QString folder = DataFolder();
  QFile::copy(kFixtures + QStringLiteral("memo.dbf"), folder + QStringLiteral("/memo.dbf"));
  QFile::copy(kFixtures + QStringLiteral("memo.dbt"), folder + QStringLiteral("/memo.dbt"));
  Start();
  Main().show();
  OpenWithButton(folder + QStringLiteral("/memo.dbf"));
  EXPECT_TRUE(script->Messages().empty())
      << (script->Messages().empty() ? "" : script->Messages()[0].text.toStdString());
  const QString result = folder + QStringLiteral("/memo.cds");
  EXPECT_EQ(Main().DATABASE_FILE, result);
  EXPECT_EQ(Main().HandlerState().HLDFILE_INDEX, 4);
  EXPECT_FALSE(Main().DBASE_FLG);
  EXPECT_TRUE(Main().Grid2->isVisible());
  ASSERT_EQ(Main().BindSourceDB1->rowCount(), 4);
  EXPECT_EQ(ViewEditCell(Main().BindSourceDB1, 3, 0), QStringLiteral("Ash"));
  EXPECT_EQ(ViewEditCell(Main().BindSourceDB1, 1, 2), QStringLiteral("old\u2026"));  // the first of its lines
  const QStringList lines =
      QString::fromUtf8(ViewEditReadAll(File(QStringLiteral("WkPath.Txt")))).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.back(), result);
  Select(Main().Grid2, 1, 2);
  EXPECT_EQ(app::DbMemo1->Memo2->toPlainText(), QStringLiteral("old\nand wide"));
}

TEST_F(DBaseRoad, OnlyAResultWrittenByThisRunIsOpened) {
  // WkPath.Txt names an older result that still exists.
  const QString old = MakeMemoCds(QStringLiteral("older.cds"));
  {
    QFile f(File(QStringLiteral("WkPath.Txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((old + QStringLiteral("\n")).toUtf8());
  }
  const QString folder = DataFolder();
  const QString broken = folder + QStringLiteral("/broken.dbf");
  {
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\x03\x7b\x01\x01", 4));  // a header cut short
  }
  Start();
  Main().show();

  // Without the converter program.
  OpenWithButton(broken);
  ASSERT_EQ(script->Messages().size(), 1u);
  EXPECT_TRUE(script->Messages()[0].text.contains(app::TTesselyn1::DBaseConverterName()));

  // The converter refuses the file: its reason is shown and the older result is not opened.
  InstallConverter();
  OpenWithButton(broken);
  ASSERT_EQ(script->Messages().size(), 2u);
  EXPECT_TRUE(script->Messages()[1].text.contains(broken)) << script->Messages()[1].text.toStdString();
  EXPECT_FALSE(Main().ClientDataSet1->Active());
  EXPECT_TRUE(Main().DATABASE_FILE.isEmpty());

  // An activation of the window later opens nothing either.
  Main().DBASE_FLG = true;
  Main().FormActivate();
  EXPECT_FALSE(Main().ClientDataSet1->Active());
  EXPECT_FALSE(Main().DBASE_FLG);
}

TEST_F(DBaseRoad, AFileNamedOnTheCommandLineGoesThroughTheDBaseReader) {
  const QString folder = DataFolder();
  QFile::copy(kFixtures + QStringLiteral("memo.dbf"), folder + QStringLiteral("/memo.dbf"));
  QFile::copy(kFixtures + QStringLiteral("memo.dbt"), folder + QStringLiteral("/memo.dbt"));
  Start({folder + QStringLiteral("/memo.dbf")});
  Main().show();
  EXPECT_TRUE(script->Messages().empty())
      << (script->Messages().empty() ? "" : script->Messages()[0].text.toStdString());
  EXPECT_EQ(Main().CMBDATATBL->count(), 0);
  EXPECT_TRUE(Main().Grid1->isVisible());
  ASSERT_EQ(Main().BindSourceDB2->rowCount(), 4);
  EXPECT_EQ(ViewEditCell(Main().BindSourceDB2, 0, 0), QStringLiteral("Pine"));
  EXPECT_EQ(Main().FDConnection1->Params().Value(u"Database"), folder.toStdU16String());
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/memo.cds")));
}

}  // namespace

// ---- Fault: a filter the query window could not apply left the grid blank ----

TEST_F(ViewEdit, AQueryThatCannotBeAppliedIsRefusedAndTheGridKeepsItsRecords) {
  struct Case {
    const char* filter;
    const char* order;
    const char* message;  // a part of the message the user reads
  };
  const Case cases[] = {
      {"[Name] = 'Al", "", "'"},                 // an open quote
      {"[Name] = ", "", ""},                     // a condition without its value
      {"[Colour] = 'red'", "", "Colour"},        // a field the table does not have
      {"[Name] = 'Alder'", "Weight", "Weight"},  // an order by a field the table does not have
  };
  Start();
  Main().show();
  const QString file = Fixture(QStringLiteral("sales.sdb"));
  OpenWithButton(file);
  auto& m = Main();
  const app::TDataSetModel* grid = m.BindSourceDB2;
  ASSERT_EQ(grid->rowCount(), 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    const size_t before = script->Messages().size();
    const QString filter = QString::fromUtf8(c.filter), order = QString::fromUtf8(c.order);
    QTimer::singleShot(0, [filter, order] {
      app::TInqry1& q = *app::Inqry1;
      q.Memo1->setPlainText(filter);
      if (!order.isEmpty()) q.ListBox2->addItem(order);
      q.OKBtnClick();
    });
    m.TQueryBtn->click();
    QApplication::processEvents();
    ASSERT_EQ(script->Messages().size(), before + 1);
    EXPECT_TRUE(script->Messages().back().text.contains(QString::fromUtf8(c.message)))
        << script->Messages().back().text.toStdString();
    app::Inqry1->ListBox2->clear();
    // The table stays open with the records it showed.
    EXPECT_TRUE(m.FDTable1->Active());
    EXPECT_TRUE(m.Grid1->isVisible());
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(ViewEditCell(grid, 1, 1), QStringLiteral("Birch"));
  }
  // A filter that parses still applies.
  const size_t before = script->Messages().size();
  QTimer::singleShot(0, [] {
    app::Inqry1->Memo1->setPlainText(QStringLiteral("[Name] = 'Birch'"));
    app::Inqry1->OKBtnClick();
  });
  m.TQueryBtn->click();
  EXPECT_EQ(script->Messages().size(), before);
  ASSERT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(ViewEditCell(grid, 0, 1), QStringLiteral("Birch"));
}

// ---- Fault: a chart sheet showed the grid size of the sheet shown before ----

TEST_F(ViewEdit, AChartSheetShowsAnEmptyGridOfItsOwn) {
  Start();
  Main().show();
  const QString book = File(QStringLiteral("chart.xls"));
  ASSERT_TRUE(QFile::copy(
      QStringLiteral(TESS_FIXTURES_DIR "/real/poi/test-data/spreadsheet/44010-SingleChart.xls"), book));
  OpenWithButton(book);
  const sheetgrid::TSheetGridData& g = Main().GridExl1->GridData();
  ASSERT_EQ(Main().CMBDATATBL->count(), 2);
  ASSERT_GT(g.RowCount(), 2);
  const auto note = [this] {
    return Main().GridExl1->findChild<QLabel*>(QStringLiteral("ChartSheetNote"), Qt::FindDirectChildrenOnly);
  };
  EXPECT_TRUE(!note() || !note()->isVisible());
  Main().CMBDATATBL->setCurrentIndex(1);  // Graph2, a chart sheet
  EXPECT_LE(g.RowCount(), 2);
  EXPECT_LE(g.TotalColCount(), 2);
  for (int r = 0; r < g.RowCount(); ++r)
    for (int c = 0; c < g.TotalColCount(); ++c) EXPECT_TRUE(g.Cells(c, r).empty());
  // The grid says why it is empty.
  ASSERT_NE(note(), nullptr);
  EXPECT_TRUE(note()->isVisible());
  EXPECT_TRUE(note()->text().startsWith(QStringLiteral("\"Graph2\" is a chart sheet")))
      << note()->text().toStdString();
  // Back on a worksheet, the note goes.
  Main().CMBDATATBL->setCurrentIndex(0);
  EXPECT_FALSE(note()->isVisible());
  EXPECT_GT(g.RowCount(), 2);
}

// A picture reaching below the last filled row or right of the last filled column is shown whole: the
// grid grows to the picture's last row and column, not only to its first. The GIF keeps its colours.
TEST_F(ViewEdit, PicturesBelowTheLastFilledRowShowWholeInTheirOwnColours) {
  Start();
  Main().show();
  for (const char* name : {"pictures-b.xlsx", "pictures-b-lo.xlsx"}) {
    SCOPED_TRACE(name);
    const QString book = File(QLatin1String(name));
    QFile::remove(book);
    ASSERT_TRUE(QFile::copy(
        QStringLiteral(TESS_SOURCE_DIR "/tests/fixtures/drawingml/") + QLatin1String(name), book));
    OpenWithButton(book);
    sheetgrid::TSheetGrid& grid = *Main().GridExl1;
    const sheetgrid::TSheetGridData& g = grid.GridData();
    ASSERT_EQ(g.Pictures().size(), 2u);
    for (const sheetgrid::TCellPicture& pic : g.Pictures()) {
      EXPECT_GT(pic.Width, 0);
      EXPECT_GT(pic.Height, 0);
      EXPECT_LE(g.RowTop(pic.Row) + pic.Dy + pic.Height, g.TotalHeight()) << pic.Col << "," << pic.Row;
      EXPECT_LE(g.ColLeft(pic.Col) + pic.Dx + pic.Width, g.TotalWidth()) << pic.Col << "," << pic.Row;
    }
    const sheetgrid::TCellPicture* gif = g.Bitmap(1, 10);
    ASSERT_NE(gif, nullptr);
    grid.SetCurrent(1, 1);
    QImage image(grid.viewport()->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    grid.viewport()->render(&image);
    const QRect cell = grid.CellRect(1, 10);
    ASSERT_FALSE(cell.isEmpty());
    // Inside the picture, away from its edges: the drawn pixels are the GIF's green (40, 170, 60).
    for (const QPoint at :
         {QPoint(gif->Dx + 2, gif->Dy + 2), QPoint(gif->Dx + gif->Width / 2, gif->Dy + gif->Height / 2),
          QPoint(gif->Dx + gif->Width - 3, gif->Dy + gif->Height - 3)}) {
      const QColor c = image.pixelColor(cell.topLeft() + at);
      EXPECT_TRUE(c.green() > 140 && c.red() < 80 && c.blue() < 100)
          << c.name().toStdString() << " at " << at.x() << "," << at.y();
    }
  }
  EXPECT_TRUE(script->Messages().empty());
}
