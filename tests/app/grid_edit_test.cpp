// View/Edit as a user meets it: edits typed into the grids reach the file whatever key or click ends
// them, the navigator commits what is being typed, text columns are readable, read-only tables take no
// typing, re-converting a dBase file asks first, SQLite files open by their header, and the window
// fits a 1024 x 768 screen.
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <functional>

#include "app/data_grid.h"
#include "app/db_memo.h"
#include "app/help_win.h"
#include "app/style_list.h"
#include "platform/data/connection.h"
#include "tests/app/app_test_support.h"

namespace {

using apptest::OpenCds;
using apptest::ProgramFolder;

QString SqliteOutput(const QString& file, const QString& sql) {
  QProcess p;
  p.start(QStringLiteral("sqlite3"), {file, sql});
  p.waitForFinished(-1);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString GridEditCell(const QAbstractItemModel* m, int row, int col) {
  return m->index(row, col).data().toString();
}

QStringList MessageTexts(const ui::ScriptedUiService& s) {
  QStringList out;
  for (const auto& m : s.Messages()) out << m.text;
  return out;
}

enum class Commit { Enter, Tab, Down, ClickOtherRow, CloseWindow };
enum class Road { Sqlite, Cds };

const char* Name(Commit c) {
  switch (c) {
    case Commit::Enter:
      return "Enter";
    case Commit::Tab:
      return "Tab";
    case Commit::Down:
      return "Down";
    case Commit::ClickOtherRow:
      return "Click";
    case Commit::CloseWindow:
      return "Close";
  }
  return "?";
}

class GridEdit : public ProgramFolder {
 protected:
  // A client data-set file of five people: Id (integer), Name (string), Note (memo).
  QString MakePeopleCds(const QString& name) {
    cds::TClientDataSet ds;
    ds.FieldDefs().Add(u"Id", cds::ftInteger);
    ds.FieldDefs().Add(u"Name", cds::ftString, 20);
    ds.FieldDefs().Add(u"Note", cds::ftMemo);
    ds.CreateDataSet();
    const char16_t* names[] = {u"Ada", u"Ben", u"Cy", u"Dot", u"Eve"};
    for (int i = 0; i < 5; ++i) {
      ds.Append();
      ds.Fields(0).SetAsInteger(i + 1);
      ds.Fields(1).SetAsString(names[i]);
      ds.Post();
    }
    const QString path = File(name);
    ds.SaveToFile(path.toStdString());
    return path;
  }
  // A SQLite file with the same five people, a key the database assigns, a text column and a date.
  QString MakePeopleSqlite(const QString& name) {
    const QString path = File(name);
    QFile::remove(path);
    SqliteOutput(
        path,
        QStringLiteral(
            "CREATE TABLE People (Id INTEGER PRIMARY KEY, Name TEXT, Note TEXT, Born DATE, Pic BLOB, Seen "
            "DATETIME);"
            "INSERT INTO People (Id, Name, Note, Born, Seen) VALUES (1, 'Ada', 'likes tea', '1990-05-17', "
            "'2024-02-29'),"
            "(2, 'Ben', 'first line\nsecond line', '1985-12-01', NULL), (3, 'Cy', NULL, NULL, NULL),"
            "(4, 'Dot', NULL, NULL, NULL), (5, 'Eve', NULL, NULL, NULL);"));
    EXPECT_EQ(SqliteOutput(path, QStringLiteral("SELECT count(*) FROM People")), QStringLiteral("5"));
    return path;
  }
  // Opens an editor on a cell as a key press would, and types the text into it.
  static QLineEdit* TypeInto(QTableView* grid, int row, int col, const QString& text) {
    const QModelIndex index = grid->model()->index(row, col);
    grid->setCurrentIndex(index);
    grid->setFocus();
    grid->edit(index);
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(index));
    if (!editor) return nullptr;
    editor->selectAll();
    QTest::keyClicks(editor, text);
    return editor;
  }
};

// ---- Fault: edits ended by Enter, Tab, Down, a click or closing the window were lost ----

struct CommitCase {
  Road road;
  bool lastRow;
  Commit commit;
};

class GridCommit : public GridEdit, public ::testing::WithParamInterface<CommitCase> {};

TEST_P(GridCommit, TheTypedValueReachesTheFileAndTheCurrentRowIsWhereTheUserMoved) {
  const CommitCase c = GetParam();
  const bool sqlite = c.road == Road::Sqlite;
  const QString file =
      sqlite ? MakePeopleSqlite(QStringLiteral("people.sdb")) : MakePeopleCds(QStringLiteral("people.cds"));
  Start();
  Main().resize(1100, 700);
  Main().show();
  OpenWithButton(file);
  ASSERT_TRUE(MessageTexts(*script).isEmpty()) << MessageTexts(*script).join(u'|').toStdString();
  QTableView* grid = sqlite ? Main().Grid1 : Main().Grid2;
  ASSERT_TRUE(grid->isVisible());
  const int row = c.lastRow ? 4 : 0;
  QLineEdit* editor = TypeInto(grid, row, 1, QStringLiteral("Zed"));
  ASSERT_NE(editor, nullptr);

  int expectedRow = row;
  switch (c.commit) {
    case Commit::Enter:
      QTest::keyClick(editor, Qt::Key_Return);
      break;
    case Commit::Tab:
      QTest::keyClick(editor, Qt::Key_Tab);
      break;
    case Commit::Down:
      QTest::keyClick(editor, Qt::Key_Down);
      expectedRow = std::min(row + 1, 4);
      break;
    case Commit::ClickOtherRow: {
      expectedRow = c.lastRow ? 1 : 3;
      const QRect cell = grid->visualRect(grid->model()->index(expectedRow, 0));
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
      break;
    }
    case Commit::CloseWindow:
      break;
  }
  if (c.commit != Commit::CloseWindow) {
    QApplication::processEvents();
    EXPECT_TRUE(MessageTexts(*script).isEmpty()) << MessageTexts(*script).join(u'|').toStdString();
    EXPECT_EQ(grid->currentIndex().row(), expectedRow);
    cds::TDataSet* ds =
        sqlite ? static_cast<cds::TDataSet*>(Main().FDTable1.get()) : Main().ClientDataSet1.get();
    EXPECT_EQ(ds->RecNo(), expectedRow + 1);
    // (Down on the last row has nowhere to go: the editor may stay open until the window closes.)
    if (!(c.commit == Commit::Down && c.lastRow)) {
      EXPECT_EQ(GridEditCell(grid->model(), row, 1), QStringLiteral("Zed"));
    }
  }
  Main().close();
  EXPECT_TRUE(MessageTexts(*script).isEmpty()) << MessageTexts(*script).join(u'|').toStdString();
  const char16_t* names[] = {u"Ada", u"Ben", u"Cy", u"Dot", u"Eve"};
  QStringList expected;
  for (int i = 0; i < 5; ++i)
    expected << (i == row ? QStringLiteral("Zed") : QString::fromStdU16String(names[i]));
  if (sqlite) {
    EXPECT_EQ(SqliteOutput(file, QStringLiteral("SELECT Name FROM People ORDER BY Id")),
              expected.join(u'\n'));
  } else {
    auto ds = OpenCds(file);
    QStringList stored;
    for (ds->First(); !ds->Eof(); ds->Next())
      stored << QString::fromStdU16String(ds->FieldByName(u"Name").AsString());
    EXPECT_EQ(stored, expected);
  }
}

std::vector<CommitCase> AllCommitCases() {
  std::vector<CommitCase> out;
  for (Road road : {Road::Sqlite, Road::Cds})
    for (bool last : {false, true})
      for (Commit c : {Commit::Enter, Commit::Tab, Commit::Down, Commit::ClickOtherRow, Commit::CloseWindow})
        out.push_back({road, last, c});
  return out;
}

INSTANTIATE_TEST_SUITE_P(EveryWayOfEndingAnEdit, GridCommit, ::testing::ValuesIn(AllCommitCases()),
                         [](const ::testing::TestParamInfo<CommitCase>& caseInfo) {
                           return std::string(caseInfo.param.road == Road::Sqlite ? "Sqlite" : "Cds") +
                                  (caseInfo.param.lastRow ? "LastRow" : "FirstRow") +
                                  Name(caseInfo.param.commit);
                         });

// ---- Fault: the navigator's Post dropped the value being typed ----

TEST_F(GridEdit, NavigatorPostCommitsTheOpenEditorAndTheNewRecordShowsItsKey) {
  for (const bool sqlite : {true, false}) {
    SCOPED_TRACE(sqlite ? "SQLite" : "client data set");
    const QString file =
        sqlite ? MakePeopleSqlite(QStringLiteral("nav.sdb")) : MakePeopleCds(QStringLiteral("nav.cds"));
    Start();
    Main().show();
    OpenWithButton(file);
    QTableView* grid = sqlite ? Main().Grid1 : Main().Grid2;
    app::TBindNavigator* nav = sqlite ? Main().BindNavigator1 : Main().BindNavigator4;
    nav->InsertBtn->click();
    ASSERT_EQ(grid->model()->rowCount(), 6);
    ASSERT_NE(TypeInto(grid, 5, 1, QStringLiteral("Fay")), nullptr);
    nav->PostBtn->click();
    EXPECT_TRUE(MessageTexts(*script).isEmpty()) << MessageTexts(*script).join(u'|').toStdString();
    EXPECT_EQ(grid->model()->rowCount(), 6);
    EXPECT_EQ(GridEditCell(grid->model(), 5, 1), QStringLiteral("Fay"));
    if (sqlite) {
      EXPECT_EQ(SqliteOutput(file, QStringLiteral("SELECT Id || ':' || Name FROM People WHERE Name = 'Fay'")),
                QStringLiteral("6:Fay"));
      EXPECT_EQ(GridEditCell(grid->model(), 5, 0),
                QStringLiteral("6"));  // the key the database gave, no refresh
    }

    // Typing and Post on a stored record; Cancel drops what is being typed.
    ASSERT_NE(TypeInto(grid, 2, 1, QStringLiteral("Cyd")), nullptr);
    nav->PostBtn->click();
    ASSERT_NE(TypeInto(grid, 3, 1, QStringLiteral("Dropped")), nullptr);
    nav->CancelBtn->click();
    EXPECT_EQ(GridEditCell(grid->model(), 3, 1), QStringLiteral("Dot"));
    Main().close();
    if (sqlite) {
      EXPECT_EQ(SqliteOutput(file, QStringLiteral("SELECT Name FROM People ORDER BY Id")),
                QStringLiteral("Ada\nBen\nCyd\nDot\nEve\nFay"));
    } else {
      auto ds = OpenCds(file);
      EXPECT_EQ(ds->RecordCount(), 6);
      ds->SetRecNo(3);
      EXPECT_EQ(ds->FieldByName(u"Name").AsString(), u"Cyd");
      ds->SetRecNo(4);
      EXPECT_EQ(ds->FieldByName(u"Name").AsString(), u"Dot");
      ds->Last();
      EXPECT_EQ(ds->FieldByName(u"Name").AsString(), u"Fay");
    }
    app::DestroyApplicationWindows();
  }
}

// ---- Fault: text columns showed "(blob)" ----

TEST_F(GridEdit, TextColumnsShowTheirTextAndOneLineTextsAreEditedInPlace) {
  const QString file = MakePeopleSqlite(QStringLiteral("text.sdb"));
  Start();
  Main().show();
  OpenWithButton(file);
  const QAbstractItemModel* m = Main().Grid1->model();
  ASSERT_EQ(m->columnCount(), 6);
  EXPECT_EQ(GridEditCell(m, 0, 1), QStringLiteral("Ada"));
  EXPECT_EQ(GridEditCell(m, 0, 2), QStringLiteral("likes tea"));
  EXPECT_EQ(GridEditCell(m, 1, 2), QStringLiteral("first line\u2026"));  // the first line of several
  EXPECT_EQ(GridEditCell(m, 2, 2), QString());
  EXPECT_EQ(GridEditCell(m, 0, 4), QString());  // a NULL binary value shows nothing
  EXPECT_EQ(Main().Grid1->columnWidth(2) > 0, true);

  // A one-line text is edited in its cell; a text of several lines only in the memo window.
  EXPECT_TRUE(m->flags(m->index(0, 2)) & Qt::ItemIsEditable);
  Main().Grid1->setCurrentIndex(m->index(1, 2));
  EXPECT_FALSE(m->flags(m->index(1, 2)) & Qt::ItemIsEditable);
  EXPECT_TRUE(app::DbMemo1->isVisible());  // the memo window still opens on selection
  EXPECT_EQ(app::DbMemo1->Memo2->toPlainText(), QStringLiteral("first line\nsecond line"));
  EXPECT_FALSE(m->flags(m->index(0, 4)) & Qt::ItemIsEditable);

  QLineEdit* editor = TypeInto(Main().Grid1, 0, 2, QStringLiteral("likes coffee"));
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Down);
  EXPECT_EQ(SqliteOutput(file, QStringLiteral("SELECT Note FROM People WHERE Id = 1")),
            QStringLiteral("likes coffee"));
  EXPECT_EQ(SqliteOutput(file, QStringLiteral("SELECT Note FROM People WHERE Id = 2")),
            QStringLiteral("first line\nsecond line"));

  // The model's cell text cuts a long line.
  cds::TClientDataSet ds;
  ds.FieldDefs().Add(u"Note", cds::ftWideMemo);
  ds.CreateDataSet();
  ds.Append();
  ds.Fields(0).SetAsString(std::u16string(500, u'x'));
  ds.Post();
  EXPECT_EQ(app::TDataSetModel::CellText(ds.Fields(0)), QString(app::kMemoCellChars, u'x') + QChar(0x2026));
  EXPECT_EQ(app::TDataSetModel::ValueText(ds.Fields(0)).size(), 500);

  // A binary value shows "(blob)"; a NULL one nothing.
  cds::TClientDataSet bin;
  bin.FieldDefs().Add(u"Pic", cds::ftBlob);
  bin.CreateDataSet();
  bin.Append();
  bin.Post();
  EXPECT_EQ(app::TDataSetModel::CellText(bin.Fields(0)), QString());
  bin.Edit();
  bin.Fields(0).SetAsBytes({1, 2, 3});
  bin.Post();
  EXPECT_EQ(app::TDataSetModel::CellText(bin.Fields(0)), QLatin1String(app::kBlobCellText));
  EXPECT_TRUE(MessageTexts(*script).isEmpty()) << MessageTexts(*script).join(u'|').toStdString();
}

// ---- Fault: read-only tables accepted typing ----

TEST_F(GridEdit, ReadOnlyTablesTakeNoTypingAndTheirNavigatorCannotEdit) {
  const QString dbf = Fixture(QStringLiteral("memo.dbf"));
  Fixture(QStringLiteral("memo.dbt"));
  Start();
  Main().show();
  Main().OpenViewFile(dbf);  // the dBase line set of the connection (read-only here)
  ASSERT_TRUE(Main().Grid1->isVisible()) << MessageTexts(*script).join(u'|').toStdString();
  const QAbstractItemModel* m = Main().Grid1->model();
  ASSERT_GT(m->rowCount(), 0);
  for (int col = 0; col < m->columnCount(); ++col)
    EXPECT_FALSE(m->flags(m->index(0, col)) & Qt::ItemIsEditable) << col;
  Main().Grid1->setCurrentIndex(m->index(0, 0));
  Main().Grid1->edit(m->index(0, 0));
  EXPECT_EQ(Main().Grid1->indexWidget(m->index(0, 0)), nullptr);
  app::TBindNavigator* nav = Main().BindNavigator1;
  for (QPushButton* b : {nav->InsertBtn, nav->DeleteBtn, nav->EditBtn, nav->PostBtn, nav->CancelBtn})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_TRUE(nav->NextBtn->isEnabled());
  EXPECT_TRUE(nav->RefreshBtn->isEnabled());

  // A writable table enables them again.
  const QString sdb = MakePeopleSqlite(QStringLiteral("w.sdb"));
  Main().OpenViewFile(sdb);
  for (QPushButton* b : {nav->InsertBtn, nav->DeleteBtn, nav->EditBtn, nav->PostBtn, nav->CancelBtn})
    EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_TRUE(MessageTexts(*script).isEmpty()) << MessageTexts(*script).join(u'|').toStdString();
}

// ---- Fault: re-converting a dBase file overwrote the client data-set file made before ----

TEST_F(GridEdit, ReconvertingADBaseFileAsksBeforeReplacingTheEarlierResult) {
  InstallStyles();
  const QString dbf = Fixture(QStringLiteral("memo.dbf"));
  Fixture(QStringLiteral("memo.dbt"));
  QFile::copy(QStringLiteral(TESS_VANTREL), File(QStringLiteral("Vantrel")));
  QFile::setPermissions(File(QStringLiteral("Vantrel")),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString cdsFile = File(QStringLiteral("memo.cds"));
  Start();
  Main().show();

  // First conversion: nothing to ask.
  OpenWithButton(dbf);
  ASSERT_TRUE(QFileInfo::exists(cdsFile)) << MessageTexts(*script).join(u'|').toStdString();
  EXPECT_TRUE(MessageTexts(*script).isEmpty());
  // The user's edit in the converted file.
  Main().OpenViewFile(File(QStringLiteral("Options.cds")));  // lets the converted file go
  {
    auto ds = OpenCds(cdsFile);
    ds->Edit();
    ds->Fields(0).SetAsString(u"Edited");
    ds->Post();
    ds->SaveToFile();
  }
  const QByteArray edited = [&] {
    QFile f(cdsFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();

  // Cancel: nothing happens. No: the existing file opens, unchanged.
  script->QueueAnswer(ui::MsgButton::Cancel);
  OpenWithButton(dbf);
  ASSERT_EQ(script->Messages().size(), 1u);
  EXPECT_TRUE(script->Messages()[0].text.contains(cdsFile));
  script->QueueAnswer(ui::MsgButton::No);
  OpenWithButton(dbf);
  EXPECT_EQ(Main().DATABASE_FILE, cdsFile);
  EXPECT_EQ(GridEditCell(Main().Grid2->model(), 0, 0), QStringLiteral("Edited"));
  Main().OpenViewFile(File(QStringLiteral("Options.cds")));
  {
    QFile f(cdsFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == edited);
  }
  // Yes: converted again.
  script->QueueAnswer(ui::MsgButton::Yes);
  OpenWithButton(dbf);
  EXPECT_EQ(GridEditCell(Main().Grid2->model(), 0, 0), QStringLiteral("Pine"));
  EXPECT_EQ(script->Messages().size(), 3u);
}

// ---- Fault: SQLite files under other names were refused ----

TEST_F(GridEdit, SqliteFilesOpenByTheirHeaderWhateverTheirName) {
  Start();
  Main().show();
  for (const char* name : {"sales.db", "sales.sqlite", "sales.sqlite3", "sales.data"}) {
    SCOPED_TRACE(name);
    const QString file = Fixture(QStringLiteral("sales.sdb"), QLatin1String(name));
    OpenWithButton(file);
    EXPECT_TRUE(MessageTexts(*script).isEmpty()) << MessageTexts(*script).join(u'|').toStdString();
    EXPECT_EQ(Main().CMBDATATBL->count(), 3);
    EXPECT_TRUE(Main().Grid1->isVisible());
    EXPECT_EQ(GridEditCell(Main().Grid1->model(), 1, 1), QStringLiteral("Birch"));
  }
  // An empty database says so.
  const QString empty = File(QStringLiteral("empty.sdb"));
  {
    QFile f(empty);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  OpenWithButton(empty);
  ASSERT_EQ(script->Messages().size(), 1u);
  EXPECT_EQ(script->Messages()[0].text, QStringLiteral("The database %1 holds no tables.").arg(empty));
  EXPECT_FALSE(Main().Grid1->isVisible());
  EXPECT_FALSE(Main().BindNavigator1->isVisible());
}

// ---- Fault: layout and texts ----

TEST_F(GridEdit, ErrorTextsStartWithTheirWordsNameTheFileOnceAndLeaveNoNavigatorOverAnEmptyGrid) {
  const QString bad = File(QStringLiteral("bad.cds"));
  {
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a data packet at all");
  }
  Start();
  Main().show();
  OpenWithButton(bad);
  ASSERT_EQ(script->Messages().size(), 1u);
  const QString text = script->Messages()[0].text;
  EXPECT_FALSE(text.startsWith(QLatin1Char(' '))) << text.toStdString();
  EXPECT_EQ(text.count(bad), 1) << text.toStdString();
  EXPECT_FALSE(Main().BindNavigator4->isVisible());
  EXPECT_FALSE(Main().Grid2->isVisible());
}

TEST_F(GridEdit, DateFieldsShowTheDateAloneOnOneLine) {
  const QString file = MakePeopleSqlite(QStringLiteral("dates.sdb"));
  Start();
  Main().show();
  OpenWithButton(file);
  for (const int col : {3, 5}) {  // a date field, and a date-time field holding a date
    const QString shown = GridEditCell(Main().Grid1->model(), 0, col);
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_FALSE(shown.contains(QStringLiteral("AM"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QLatin1Char(':'))) << shown.toStdString();
  }
  EXPECT_FALSE(Main().Grid1->wordWrap());
  EXPECT_FALSE(Main().Grid2->wordWrap());
}

TEST_F(GridEdit, TheWindowFitsAndWorksAt1024By768InEveryStyleSize) {
  InstallStyles();
  Start();
  const QString file = MakePeopleSqlite(QStringLiteral("fit.sdb"));
  for (const char* style : {"Air.Style", "GreenLarge.style"}) {
    SCOPED_TRACE(style);
    Main().ListBox7->setCurrentRow(static_cast<int>(app::StyleFileNames().indexOf(QLatin1String(style))));
    Main().ListBox7ItemClick();
    Main().show();
    OpenWithButton(file);
    // The window can be made as small as a 1024 x 768 screen (less the title bar and a panel).
    const QSize least = Main().minimumSizeHint().expandedTo(Main().minimumSize());
    EXPECT_LE(least.width(), 1024);
    EXPECT_LE(least.height(), 700);
    Main().resize(1024, 700);
    QApplication::processEvents();
    EXPECT_LE(Main().width(), 1024);
    EXPECT_LE(Main().height(), 700);
    // No toolbar control overlaps another, and every navigator button keeps its width.
    QWidget* bar = Main().TOpenBtn->parentWidget();
    QList<QRect> rects;
    for (QWidget* w : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (!w->isVisible()) continue;
      const QRect r = w->geometry();
      for (const QRect& other : rects) EXPECT_FALSE(r.intersects(other)) << w->objectName().toStdString();
      EXPECT_LE(r.right(), bar->width()) << w->objectName().toStdString();
      rects << r;
    }
    for (QPushButton* b : Main().BindNavigator1->findChildren<QPushButton*>()) {
      EXPECT_GE(b->width(), b->minimumWidth());
      EXPECT_GE(b->width(), 24) << b->objectName().toStdString();
    }
    EXPECT_TRUE(Main().THelpBtn->isVisible());
    EXPECT_GT(Main().Grid1->height(), 200);
  }
}

TEST_F(GridEdit, PicturesInTheMemoWindowFollowTheWindowsSize) {
  Start();
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
  }
  app::DbMemo1->show();
  app::DbMemo1->resize(200, 300);
  QApplication::processEvents();
  ASSERT_TRUE(app::DbMemo1->LoadPicture(std::vector<uint8_t>(png.begin(), png.end())));
  const int small = app::DbMemo1->Image6->pixmap().width();
  app::DbMemo1->resize(600, 700);
  QApplication::processEvents();
  const int large = app::DbMemo1->Image6->pixmap().width();
  EXPECT_GT(large, small + 100) << small << " " << large;
  app::DbMemo1->resize(200, 300);
  QApplication::processEvents();
  EXPECT_LT(app::DbMemo1->Image6->pixmap().width(), large);
  // An Access OLE-object field: a header of 20 bytes (signature 15 1C, its length at byte 2) before
  // the picture.
  std::vector<uint8_t> ole = {0x15, 0x1C, 20, 0};
  ole.resize(20, 0);
  ole.insert(ole.end(), png.begin(), png.end());
  EXPECT_TRUE(app::DbMemo1->LoadPicture(ole));
}

}  // namespace

// ---- Fault: the first edit after opening a table was lost (one click, typing, Enter) ----

TEST_F(GridEdit, OneClickAndTypingEditsACellOfAFreshlyOpenedTable) {
  for (const Road road : {Road::Sqlite, Road::Cds}) {
    SCOPED_TRACE(road == Road::Sqlite ? "sqlite" : "cds");
    const bool sqlite = road == Road::Sqlite;
    const QString file =
        sqlite ? MakePeopleSqlite(QStringLiteral("click.sdb")) : MakePeopleCds(QStringLiteral("click.cds"));
    Start();
    Main().resize(1100, 700);
    Main().show();
    QApplication::setActiveWindow(&Main());
    OpenWithButton(file);
    QTableView* grid = sqlite ? Main().Grid1 : Main().Grid2;
    ASSERT_TRUE(grid->isVisible());
    // The user clicks the name of the third person once, types a new one and presses Enter.
    const QRect cell = grid->visualRect(grid->model()->index(2, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QApplication::processEvents();
    // Each key goes where the keyboard focus is at that moment, as the user's keys do.
    for (const QChar c : QStringLiteral("Zed")) {
      QWidget* typing = QApplication::focusWidget();
      ASSERT_NE(typing, nullptr);
      QTest::keyClick(typing, c.toLatin1());
      QApplication::processEvents();
    }
    QWidget* typing = QApplication::focusWidget();
    ASSERT_NE(typing, nullptr);
    QTest::keyClick(typing, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(GridEditCell(grid->model(), 2, 1), QStringLiteral("Zed"));
    // The memo window (a SQLite TEXT column is a memo), which showed the cell's text when it was
    // clicked, shows the new text.
    if (sqlite) {
      EXPECT_TRUE(app::DbMemo1->isVisible());
      EXPECT_EQ(app::DbMemo1->Memo2->toPlainText(), QStringLiteral("Zed"));
    }
    Main().close();
    EXPECT_TRUE(MessageTexts(*script).isEmpty()) << MessageTexts(*script).join(u'|').toStdString();
    if (sqlite) {
      EXPECT_EQ(SqliteOutput(file, QStringLiteral("SELECT Name FROM People WHERE Id = 3")),
                QStringLiteral("Zed"))
          << SqliteOutput(file, QStringLiteral("SELECT * FROM People")).toStdString();
    } else {
      auto ds = OpenCds(file);
      ds->First();
      ds->Next();
      ds->Next();
      EXPECT_EQ(ds->FieldByName(u"Name").AsString(), u"Zed");
    }
    app::DestroyApplicationWindows();
  }
}

namespace {

using MainClose = apptest::ProgramFolder;

// ---- Fault: the program went on running, unseen, after its main window closed ----

TEST_F(MainClose, ClosingTheMainWindowTakesTheCompanionWindowsWithIt) {
  const QString file = File(QStringLiteral("close.sdb"));
  QProcess p;
  p.start(QStringLiteral("sqlite3"),
          {file, QStringLiteral("CREATE TABLE T (Id INTEGER PRIMARY KEY, Note TEXT);"
                                "INSERT INTO T VALUES (1, 'one\ntwo');")});
  p.waitForFinished(-1);
  Start();
  Main().show();
  Main().OpenViewFile(file);
  Main().Grid1->setCurrentIndex(Main().Grid1->model()->index(0, 1));
  ASSERT_TRUE(app::DbMemo1->isVisible());
  app::HelpWin1->show();
  EXPECT_TRUE(Main().close());
  EXPECT_FALSE(app::DbMemo1->isVisible());
  EXPECT_FALSE(app::HelpWin1->isVisible());
}

}  // namespace
