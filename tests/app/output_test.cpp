// What a user sees of View/Edit's output: the graphs window and workbooks written back as .xls.
#include <QAbstractBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPieSeries>
#include <QPieSlice>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <string>

#include "app/create_edit_tab.h"
#include "app/data_entry_form.h"
#include "app/excel_out.h"
#include "app/graph_win.h"
#include "app/query_win.h"
#include "app/style_list.h"
#include "platform/sheetgrid/sheet_grid_view.h"
#include "platform/ui/scripted_ui_service.h"
#include "tests/app/app_test_support.h"
#include "tests/app/text_contrast.h"

namespace {

using apptest::ProgramFolder;

QString OutputRunProgram(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.closeWriteChannel();
  p.waitForFinished(-1);
  return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

class Output : public ProgramFolder {
 protected:
  // A table of a text column and a REAL column, two rows: the graph's first two colours are near white.
  QString CostsDb() {
    const QString db = File(QStringLiteral("costs.sdb"));
    OutputRunProgram(
        QStringLiteral("sqlite3"),
        {db, QStringLiteral("CREATE TABLE Costs (Item VARCHAR(20), Cost REAL, Note VARCHAR(20));"
                            "INSERT INTO Costs VALUES ('Rent', 900, 'monthly'), ('Power', 120.75, 'x');")});
    return db;
  }
  void TearDown() override {
    qApp->setStyleSheet(QString());
    ProgramFolder::TearDown();
  }
  // Chooses an item of a combo box with the keyboard, as a user does.
  static void Choose(QComboBox* box, int index) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentIndex(), index);
  }
};

// The cells of the first sheet of an .xls as python3-xlrd reads them: "A1:type:value" per cell, the
// type as xlrd names it (text, number, empty ...).
std::string XlrdCells(const QString& book) {
  const QString script = QStringLiteral(
      "import sys, xlrd\n"
      "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
      "names = {0: 'empty', 1: 'text', 2: 'number', 3: 'date', 4: 'bool', 5: 'error', 6: 'blank'}\n"
      "print(' '.join('%s%d:%s:%s' % (chr(65 + c), r + 1, names[s.cell_type(r, c)], s.cell_value(r, c))\n"
      "               for r in range(s.nrows) for c in range(s.ncols)))\n");
  return OutputRunProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, book})
      .trimmed()
      .toStdString();
}

QString CopyFixture(const QString& folder, const char* name) {
  const QString to = folder + QLatin1Char('/') + QLatin1String(name);
  QFile::copy(QStringLiteral(TESS_SOURCE_DIR "/tests/fixtures/grid_excel/") + QLatin1String(name), to);
  return to;
}

// A formula whose cached result is the text "007" goes out as that text from View/Edit's Create Excel,
// not as the number 7; a number result stays a number.
TEST_F(Output, CreateExcelOfAWorkbookKeepsATextFormulaResultText) {
  Start();
  Main().show();
  Main().OpenViewFile(CopyFixture(root, "text_formula.xls"));
  ASSERT_TRUE(Main().GridExl1->isVisible());
  const QString xls = File(QStringLiteral("out.xls"));
  script->QueueFile({true, xls, 1});
  Main().TCrtExlBtnClick();
  EXPECT_EQ(XlrdCells(xls), "A1:text:Code B1:text:Sum C1:empty: A2:text:007 B2:number:2.0 C2:text:abc");
}

// A workbook opened on View/Edit and written by Create Excel keeps its note, its hyperlinks and its
// picture, as python3-xlrd and olefile read them.
TEST_F(Output, CreateExcelOfAWorkbookKeepsItsNotesLinksAndPicture) {
  Start();
  Main().show();
  Main().OpenViewFile(CopyFixture(root, "notes_links.xlsx"));
  ASSERT_TRUE(Main().GridExl1->isVisible());
  const QString xls = File(QStringLiteral("out.xls"));
  script->QueueFile({true, xls, 1});
  Main().TCrtExlBtnClick();
  ASSERT_TRUE(script->Messages().empty()) << script->Messages()[0].text.toStdString();
  const QString report = OutputRunProgram(
      QStringLiteral("/usr/bin/python3"),
      {QStringLiteral("-c"),
       QStringLiteral("import sys, xlrd, olefile\n"
                      "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                      "for (r, c), n in sorted(s.cell_note_map.items()): print('note', r, c, repr(n.text))\n"
                      "for h in s.hyperlink_list: print('link', h.frowx, h.fcolx, h.type, h.url_or_path,"
                      " h.textmark)\n"
                      "d = olefile.OleFileIO(sys.argv[1]).openstream('Workbook').read()\n"
                      "print('png', d.find(b'\\x89PNG') >= 0)\n"),
       xls});
  EXPECT_EQ(report.toStdString(),
            "note 1 0 'first note\\nsecond line'\n"
            "link 1 1 url https://example.com/page None\n"
            "link 2 1 workbook None Data!A1\n"
            "png True\n");
}

// A big grid written by Create Excel tells its progress in the status bar while it runs, and the window
// goes on processing its events meanwhile; the status bar's text comes back at the end.
TEST_F(Output, CreateExcelOfABigGridShowsItsProgressWhileTheWindowRepaints) {
  Start();
  Main().show();
  sheetgrid::TSheetGridData& g = Main().GridExl1->GridData();
  app::ResetGrid(g, 9, 3001);
  for (int r = 1; r < 3001; ++r)
    for (int c = 1; c < 9; ++c) g.SetCells(c, r, std::u16string(u"v") + char16_t(u'a' + c));
  Main().Grid1->hide();
  Main().Grid2->hide();
  Main().GridExl1->show();
  Main().Label1->setText(QStringLiteral("shown"));
  QStringList seen;
  bool ranDuring = false, exporting = false;
  // Told on the window's event loop, which only runs during the export if the export lets it.
  QTimer::singleShot(0, &Main(), [&] {
    ranDuring = exporting;
    seen << Main().Label1->text();
  });
  const QString xls = File(QStringLiteral("big.xls"));
  script->QueueFile({true, xls, 1});
  exporting = true;
  Main().TCrtExlBtnClick();
  exporting = false;
  ASSERT_TRUE(script->Messages().empty()) << script->Messages()[0].text.toStdString();
  EXPECT_TRUE(ranDuring);
  ASSERT_EQ(seen.size(), 1);
  EXPECT_TRUE(seen[0].startsWith(QStringLiteral("Writing sheet \"Sheet1\" of big.xls: row ")))
      << seen[0].toStdString();
  EXPECT_EQ(Main().Label1->text(), QStringLiteral("shown"));
  EXPECT_FALSE(Main().LoadProgress->isVisible());
  EXPECT_TRUE(QFile::exists(xls));
}

// Saving a workbook opened on Create/Edit rewrites its formulas with their cached results: a text
// result is still a text when the file is read without recalculation.
TEST_F(Output, SavingAWorkbookOnCreateEditKeepsTheCachedFormulaResults) {
  Start();
  Main().show();
  Main().TabControl1->setCurrentIndex(1);
  const QString book = CopyFixture(root, "text_formula.xls");
  script->QueueFile({true, book, 1});
  QTest::mouseClick(Main().CreateEdit().TDsgnOpenBtn, Qt::LeftButton);
  ASSERT_TRUE(Main().GridExl2->isVisible());
  ASSERT_EQ(Main().CreateEdit().Edit3->text(), book);
  script->QueueAnswer(ui::MsgButton::Yes);  // the sheet is replaced
  QTest::mouseClick(Main().CreateEdit().TDsgnSaveBtn, Qt::LeftButton);
  EXPECT_EQ(XlrdCells(book), "A1:text:Code B1:text:Sum C1:empty: A2:text:007 B2:number:2.0 C2:text:abc");

  // A value typed into another cell: the formulas the user did not change keep their formulas and
  // cached results (neither reads C2), the typed cell its text.
  sheetgrid::TSheetGrid* grid = Main().GridExl2;
  grid->SetCurrent(3, 2);
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_X);  // typing starts the cell's editor
  ASSERT_TRUE(grid->Editing());
  auto* editor = grid->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("yz"));
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_EQ(grid->GridData().Cells(3, 2), u"xyz");
  script->QueueAnswer(ui::MsgButton::Yes);
  QTest::mouseClick(Main().CreateEdit().TDsgnSaveBtn, Qt::LeftButton);
  EXPECT_EQ(XlrdCells(book), "A1:text:Code B1:text:Sum C1:empty: A2:text:007 B2:number:2.0 C2:text:xyz");
}

// Every column of the table shows in the graph window's grid beside the chart, and every bar and slice
// is outlined in a dark colour, so that the near-white colours of the table's first rows show.
TEST_F(Output, TheGraphsWindowShowsTheWholeTableAndOutlinesEveryBarAndSlice) {
  Start();
  Main().show();
  Main().OpenViewFile(CostsDb());
  app::TGraphs1& g = *app::Graphs1;
  g.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
  ASSERT_TRUE(g.Grid1->isVisible());
  ASSERT_EQ(g.Grid1->model()->columnCount(), 3);
  const int room = g.Grid1->viewport()->width();
  for (int c = 0; c < 3; ++c) {
    EXPECT_LE(g.Grid1->columnViewportPosition(c) + g.Grid1->columnWidth(c), room) << "column " << c;
    EXPECT_GE(g.Grid1->columnViewportPosition(c), 0) << "column " << c;
  }
  EXPECT_GE(g.Chart1->width(), 490);

  Choose(g.CMBXAXIS, 0);  // Item
  Choose(g.CMBYAXIS, 1);  // Cost
  Choose(g.CMBGRPH, 1);   // Bar Graph
  QTest::mouseClick(g.TGoBtn, Qt::LeftButton);
  ASSERT_EQ(g.PointCount(), 2);
  auto* bars = qobject_cast<QAbstractBarSeries*>(g.Chart1->chart()->series().front());
  ASSERT_NE(bars, nullptr);
  for (QBarSet* set : bars->barSets())
    EXPECT_LT(set->borderColor().lightness(), 128) << set->color().name().toStdString();
  EXPECT_EQ(g.PointColor(0), QColor::fromRgba(app::TGraphs1::kColors[0]));

  Choose(g.CMBGRPH, 2);  // Pie Chart
  QTest::mouseClick(g.TGoBtn, Qt::LeftButton);
  auto* pie = qobject_cast<QPieSeries*>(g.Chart1->chart()->series().front());
  ASSERT_NE(pie, nullptr);
  ASSERT_EQ(pie->count(), 2);
  for (QPieSlice* s : pie->slices()) EXPECT_LT(s->borderColor().lightness(), 128);
}

// The graphs window's grid and the query window's field lists are readable in a style whose lists are
// dark: they take the style's text colour, as the main window's lists and grids do.
TEST_F(Output, TheGraphAndQueryWindowsListTextInTheStylesTextColour) {
  InstallStyles();
  Start();
  Main().show();
  Main().ListBox7->setCurrentRow(0);  // Air: dark lists
  Main().ListBox7ItemClick();
  Main().OpenViewFile(CostsDb());
  app::TGraphs1& g = *app::Graphs1;
  g.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
  const std::vector<double> grid = apptest::ShownContrasts(g.Grid1);
  ASSERT_EQ(grid.size(), 2u);
  for (double c : grid) EXPECT_GE(c, 3.0) << "graph grid";
  g.close();

  std::vector<double> fields;
  QTimer::singleShot(0, [&fields] {
    app::TInqry1& q = *app::Inqry1;
    fields = apptest::ShownContrasts(q.ListBox1);
    q.CancelBtnClick();
  });
  Main().TQueryBtnClick();
  ASSERT_EQ(fields.size(), 3u);
  for (double c : fields) EXPECT_GE(c, 3.0) << "query field list";
}

// The data-entry form takes the window style like the program's other windows: its ground is the
// style's window colour, not the platform's grey.
TEST_F(Output, TheDataEntryFormTakesTheWindowStyle) {
  InstallStyles();
  Start();
  Main().show();
  const int dark = static_cast<int>(app::StyleFileNames().indexOf(QStringLiteral("Dark.style")));
  ASSERT_GE(dark, 0);
  Main().ListBox7->setCurrentRow(dark);
  Main().ListBox7ItemClick();
  Main().TabControl1->setCurrentIndex(1);
  const QString db = CostsDb();
  script->QueueFile({true, db, 3});
  QTest::mouseClick(Main().CreateEdit().TDsgnOpenBtn, Qt::LeftButton);
  QTest::mouseClick(Main().CreateEdit().TDsgnFormBtn, Qt::LeftButton);
  ASSERT_NE(app::TblEntrFrm1, nullptr);
  QWidget& form = *app::TblEntrFrm1;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QImage image = form.grab().toImage();
  // A spot of the panel under the generated controls.
  EXPECT_EQ(QColor(image.pixel(form.width() / 2, form.height() - 60)), QColor(0x20, 0x21, 0x24));
  form.close();
}

}  // namespace
