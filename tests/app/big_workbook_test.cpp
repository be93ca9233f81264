// A big workbook on View/Edit: the window is on screen and answers while the file is read, the status
// bar reports the rows read, and a cancelled read leaves the table shown before.
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "app/excel_out.h"
#include "app/workbook_load.h"
#include "grid_excel/grid_import.h"
#include "tests/app/app_test_support.h"
#include "tests/support/build_sized.h"
#include "tests/support/hostile_files.h"
#include "tests/support/shell.h"
#include "workbook/model/facade/xls_file.h"

namespace {

// Rows enough that the load takes many passes of the event loop: a third of them under the sanitizers,
// whose build reads each row several times slower.
constexpr int kRows = tess_test::SizedForBuild(300000, 100000);

// The sheet's text in column B of a row, as make_big_xlsx.py writes it.
std::u16string BigSheetRowText(int row) { return u"row " + QString::number(row).toStdU16String(); }

// The big workbook of tests/fixtures/viewedit/make_big_xlsx.py (kRows rows), made once for the whole run.
const QString& BigWorkbookFile() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString out = dir.path() + QStringLiteral("/big.xlsx");
    const std::string command =
        "/usr/bin/python3 " +
        tess_test::ShellQuote(TESS_SOURCE_DIR "/tests/fixtures/viewedit/make_big_xlsx.py") + " " +
        tess_test::ShellQuote(out.toStdString()) + " " + std::to_string(kRows);
    return std::system(command.c_str()) == 0 ? out : QString();
  }();
  return path;
}

// Calls `seen` for each event of one type that reaches `watched`, before the object itself handles it.
class TEventProbe final : public QObject {
 public:
  TEventProbe(QObject* watched, QEvent::Type type, std::function<void()> seen)
      : watched_(watched), type_(type), seen_(std::move(seen)) {
    watched_->installEventFilter(this);
  }
  ~TEventProbe() override { watched_->removeEventFilter(this); }
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == type_) seen_();
    return false;
  }

 private:
  QObject* watched_;
  QEvent::Type type_;
  std::function<void()> seen_;
};

class BigWorkbook : public apptest::ProgramFolder {
 protected:
  // The program started with the small workbook open through the Open button; its path, or empty.
  QString StartWithSmallWorkbookOpen() {
    Start();
    Main().show();
    QString small;
    if (!CopyGridFixture(QStringLiteral("sales_costs.xlsx"), small)) return {};
    OpenWithButton(small);
    return small;
  }
};

// Started with the workbook on its command line, the program shows its window first, before the file
// is touched: an event posted after the window is painted runs while the load still goes on and the
// grid is still empty. The rows read are reported more than once, in order, and the whole sheet is in
// the grid afterwards.
TEST_F(BigWorkbook, TheWindowIsShownAndAnswersBeforeTheSheetIsReadAndProgressAdvances) {
  const QString book = BigWorkbookFile();
  ASSERT_FALSE(book.isEmpty());
  Start({book});
  std::vector<int> progress;
  QObject::connect(Main().LoadProgress, &QProgressBar::valueChanged, [&](int v) { progress.push_back(v); });
  bool answered = false, loadingWhenAnswered = false, emptyWhenAnswered = false, visibleWhenAnswered = false;
  // The window's first paint comes before any work on the file; an event posted then is answered while
  // the load goes on.
  bool painted = false, loadingWhenPainted = false;
  TEventProbe firstPaint(&Main(), QEvent::Paint, [&] {
    if (painted) return;
    painted = true;
    loadingWhenPainted = Main().RunningLoad() != nullptr || Main().GridExl1->GridData().RowCount() >= kRows;
    QTimer::singleShot(0, [&] {
      answered = true;
      loadingWhenAnswered = Main().RunningLoad() != nullptr;
      emptyWhenAnswered = Main().GridExl1->GridData().RowCount() < kRows;
      visibleWhenAnswered = Main().isVisible();
    });
  });
  Main().show();
  QTRY_VERIFY_WITH_TIMEOUT(Main().RunningLoad() == nullptr && Main().GridExl1->GridData().RowCount() > kRows,
                           600000);
  ASSERT_TRUE(painted);
  EXPECT_TRUE(answered);
  EXPECT_FALSE(loadingWhenPainted);
  EXPECT_TRUE(loadingWhenAnswered);
  EXPECT_TRUE(emptyWhenAnswered);
  EXPECT_TRUE(visibleWhenAnswered);

  // Row reports: at least two, never going back, the last one the whole sheet.
  std::vector<int> rows;
  for (int v : progress) {
    if (v > 0) rows.push_back(v);
  }
  ASSERT_GE(rows.size(), 2u);
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_GT(rows[i], rows[i - 1]);
  EXPECT_EQ(rows.back(), kRows - 1);  // rows counted from the first, as the import reports them

  const sheetgrid::TSheetGridData& g = Main().GridExl1->GridData();
  EXPECT_EQ(g.Cells(1, 1), u"1");
  EXPECT_EQ(g.Cells(2, 1), u"row 1");
  EXPECT_EQ(g.Cells(1, kRows), QString::number(kRows).toStdU16String());
  EXPECT_EQ(g.Cells(2, kRows), BigSheetRowText(kRows));
  EXPECT_TRUE(Main().GridExl1->isVisible());
  ASSERT_EQ(Main().CMBDATATBL->count(), 1);
  EXPECT_EQ(Main().CMBDATATBL->currentText(), QStringLiteral("Big"));
  // The status bar's progress is gone once the load has ended.
  EXPECT_FALSE(Main().LoadProgress->isVisible());
  EXPECT_FALSE(Main().LoadCancelBtn->isVisible());
  EXPECT_TRUE(script->Messages().empty());
}

// The user cancels the load of the big workbook once rows are being read: the workbook shown before
// stays shown, whole, with its file name, sheet list and status text.
TEST_F(BigWorkbook, ACancelledLoadLeavesThePreviousTableShown) {
  const QString book = BigWorkbookFile();
  ASSERT_FALSE(book.isEmpty());
  const QString small = StartWithSmallWorkbookOpen();
  ASSERT_FALSE(small.isEmpty());
  ASSERT_EQ(Main().DATABASE_FILE, small);
  const sheetgrid::TSheetGridData& g = Main().GridExl1->GridData();
  ASSERT_EQ(g.Cells(5, 2), u"2.50");
  const int rowsBefore = g.RowCount();
  const QString statusBefore = Main().Label1->text();

  // The user clicks Cancel once rows are being read (the click goes to the window, as a mouse's does).
  bool cancelled = false;
  QObject::connect(Main().LoadProgress, &QProgressBar::valueChanged, [&](int v) {
    if (v > 0 && !cancelled) {
      cancelled = true;
      Main().LoadCancelBtn->show();
      Main().StatusBar1->layout()->activate();
      const QPoint at = Main().LoadCancelBtn->mapTo(&Main(), Main().LoadCancelBtn->rect().center());
      QTest::mouseClick(Main().windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    }
  });
  OpenWithButton(book);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(Main().RunningLoad(), nullptr);
  EXPECT_EQ(Main().DATABASE_FILE, small);
  EXPECT_EQ(Main().Label1->text(), statusBefore);
  EXPECT_EQ(g.RowCount(), rowsBefore);
  EXPECT_EQ(g.Cells(5, 2), u"2.50");
  EXPECT_EQ(g.Cells(5, 4), u"5.00");
  EXPECT_EQ(g.MergeInfo(2, 2).ColSpan, 3);
  ASSERT_EQ(Main().CMBDATATBL->count(), 2);
  EXPECT_EQ(Main().CMBDATATBL->currentText(), QStringLiteral("Sales"));
  EXPECT_TRUE(Main().GridExl1->isVisible());
  EXPECT_FALSE(Main().LoadProgress->isVisible());
  EXPECT_TRUE(script->Messages().empty());

  // The same workbook opens whole afterwards.
  cancelled = true;
  OpenWithButton(book);
  EXPECT_EQ(Main().DATABASE_FILE, book);
  EXPECT_EQ(g.Cells(2, kRows), BigSheetRowText(kRows));
  EXPECT_EQ(Main().CMBDATATBL->currentText(), QStringLiteral("Big"));
}

// While the rest of the big sheet is read, its first rows already show in the sheet grid, from its
// first cell. A cancel then brings back the table shown before as it was: its cells, its current cell,
// and no changes to ask about.
TEST_F(BigWorkbook, TheFirstRowsShowWhileTheRestIsReadAndACancelBringsBackTheTableBefore) {
  const QString book = BigWorkbookFile();
  ASSERT_FALSE(book.isEmpty());
  const QString small = StartWithSmallWorkbookOpen();
  ASSERT_FALSE(small.isEmpty());
  ASSERT_EQ(Main().DATABASE_FILE, small);
  Main().GridExl1->SetCurrent(4, 5);
  const int colBefore = Main().GridExl1->Col(), rowBefore = Main().GridExl1->Row();
  ASSERT_FALSE(colBefore == 1 && rowBefore == 1);
  const sheetgrid::TSheetGridData& g = Main().GridExl1->GridData();
  const int rowsBefore = g.RowCount();

  bool seen = false, loading = false, firstRows = false, fromFirstCell = false, visible = false;
  QObject::connect(Main().LoadProgress, &QProgressBar::valueChanged, [&](int v) {
    if (v <= 0 || seen) return;
    seen = true;
    loading = Main().RunningLoad() != nullptr;
    firstRows = g.Cells(1, 1) == u"1" && g.Cells(2, 1) == u"row 1" && g.Cells(2, 64) == u"row 64";
    fromFirstCell = Main().GridExl1->Col() == 1 && Main().GridExl1->Row() == 1;
    visible = Main().GridExl1->isVisible();
    Main().LoadCancelBtn->click();
  });
  OpenWithButton(book);
  ASSERT_TRUE(seen);
  EXPECT_TRUE(loading);
  EXPECT_TRUE(firstRows);
  EXPECT_TRUE(fromFirstCell);
  EXPECT_TRUE(visible);

  EXPECT_EQ(Main().RunningLoad(), nullptr);
  EXPECT_EQ(Main().DATABASE_FILE, small);
  EXPECT_EQ(g.RowCount(), rowsBefore);
  EXPECT_EQ(g.Cells(5, 2), u"2.50");
  EXPECT_EQ(g.MergeInfo(2, 2).ColSpan, 3);
  EXPECT_EQ(Main().GridExl1->Col(), colBefore);
  EXPECT_EQ(Main().GridExl1->Row(), rowBefore);
  EXPECT_FALSE(Main().SheetChanged());
  EXPECT_TRUE(script->Messages().empty());
}

// While the sheet is read the user scrolls down to row 1,500: it shows there as soon as it is read,
// the view stays there when the load ends, and the sheet in the grid is then the one an import of the
// whole file gives.
TEST_F(BigWorkbook, RowsScrolledToWhileTheSheetIsReadShowThereAndTheWholeSheetIsAsImported) {
  const QString book = BigWorkbookFile();
  ASSERT_FALSE(book.isEmpty());
  const QString small = StartWithSmallWorkbookOpen();
  ASSERT_FALSE(small.isEmpty());
  const sheetgrid::TSheetGridData& g = Main().GridExl1->GridData();
  bool scrolled = false, shownWhileLoading = false;
  QObject::connect(Main().LoadProgress, &QProgressBar::valueChanged, [&](int v) {
    if (v <= 0 || !Main().RunningLoad() || !Main().RunningLoad()->ShownEarly()) return;
    if (!scrolled) {
      // The grid reaches the rows read so far: the user scrolls once row 1,500 is among them.
      if (g.RowCount() <= 1500) return;
      scrolled = true;
      // The view takes up the rows the grid has now (it does so when it is next drawn), then scrolls.
      Main().GridExl1->RestoreView(Main().GridExl1->ViewPlace());
      Main().GridExl1->ScrollTo(1, 1500);
    } else if (g.RowCount() > 1500 && g.Cells(2, 1500) == u"row 1500") {
      shownWhileLoading = true;
    }
  });
  OpenWithButton(book);
  ASSERT_TRUE(scrolled);
  EXPECT_TRUE(shownWhileLoading);
  EXPECT_EQ(Main().DATABASE_FILE, book);
  EXPECT_FALSE(Main().GridExl1->CellRect(1, 1500).isEmpty());

  sheetgrid::TSheetGridData whole;
  whole.SetFixedRows(g.FixedRows());
  whole.SetFixedColumns(g.FixedColumns());
  whole.SetCellBorders(g.CellBorders());
  grid_excel::TSheetGridExcelImport import(&whole);
  import.ImportOptions() = Main().GridExcelImport1.ImportOptions();
  import.LocationOptions() = Main().GridExcelImport1.LocationOptions();
  import.SetZoom(Main().GridExcelImport1.Zoom());
  import.Import(book.toStdU16String(), u"");
  app::AddGridLines(whole);
  ASSERT_EQ(g.RowCount(), whole.RowCount());
  ASSERT_EQ(g.TotalColCount(), whole.TotalColCount());
  EXPECT_EQ(g.DefaultRowHeight(), whole.DefaultRowHeight());
  EXPECT_EQ(g.DefaultColumnWidth(), whole.DefaultColumnWidth());
  int differences = 0;
  for (int row = 0; row < whole.RowCount() && differences < 10; ++row) {
    if (g.RowHeights(row) != whole.RowHeights(row)) ++differences;
    for (int col = 0; col < whole.TotalColCount(); ++col) {
      if (g.CellText(col, row) == whole.CellText(col, row) && g.Style(col, row) == whole.Style(col, row) &&
          g.Source(col, row).has_value() == whole.Source(col, row).has_value())
        continue;
      ADD_FAILURE() << "cell " << col << "," << row << " differs";
      ++differences;
    }
  }
  EXPECT_EQ(differences, 0);
  for (int col = 0; col < whole.TotalColCount(); ++col) EXPECT_EQ(g.ColWidths(col), whole.ColWidths(col));
}

// While the whole sheet goes into the grid on screen, that grid is drawn again only when rows copied
// into it since are in sight: a view that stays at the top is not drawn again at each pass of the
// event loop. Moved down past the rows copied so far, the view is drawn once the rows there are copied.
// The events are processed at every step of the load, so what is drawn follows the steps alone, not
// how fast the machine runs them.
TEST_F(BigWorkbook, WhileTheSheetGoesIntoTheShownGridOnlyRowsCopiedInSightAreDrawnAgain) {
  const QString book = BigWorkbookFile();
  ASSERT_FALSE(book.isEmpty());
  sheetgrid::TSheetGridData like;
  like.SetFixedRows(1);
  like.SetFixedColumns(1);
  grid_excel::TSheetGridExcelImport options(&like);
  app::TWorkbookLoad load(like, options);
  load.PumpInterval = std::chrono::milliseconds(0);
  sheetgrid::TSheetGridData shown;
  load.FirstScreenRows = 64;
  load.OnFirstScreen = [&shown](std::unique_ptr<sheetgrid::TSheetGridData> first) {
    shown.TakeContents(std::move(*first));
    return &shown;
  };
  std::pair<int, int> inSight{1, 60};
  load.VisibleRows = [&inSight] { return inSight; };
  int drawsAtTop = 0, far = 0;
  bool farDrawnWithText = false;
  load.DrawShown = [&] {
    if (far == 0) {
      ++drawsAtTop;
    } else if (shown.RowCount() > far && shown.Cells(2, far) == BigSheetRowText(far)) {
      farDrawnWithText = true;
    }
  };
  // A third of the way through the copy, the view moves a quarter of the rest further down.
  load.OnProgress = [&](const app::TLoadProgress& p) {
    if (!p.Showing || far != 0 || p.Row < p.LastRow / 3) return;
    far = p.Row + (p.LastRow - p.Row) / 4;
    inSight = {far, far + 60};
  };
  ASSERT_EQ(load.Run(book, QString()), app::TWorkbookLoad::TEnd::Done);
  ASSERT_TRUE(load.ShownEarly());
  ASSERT_GT(far, 0);
  EXPECT_LE(drawsAtTop, 2);  // the rows in sight may be copied over two passes
  EXPECT_TRUE(farDrawnWithText) << "row " << far;
  EXPECT_EQ(load.Result().Grid->Cells(2, far), BigSheetRowText(far));
}

}  // namespace

// A workbook opened on View/Edit gets its cells into the grid as their rows are first needed, after the
// load has ended: the text cells of rows read then are marked where the window keeps its marks beside
// the grid (the load's own marks are gone by then), and a save writes every cell, none of them drawn.
TEST_F(BigWorkbook, CellsReadAfterTheLoadAreMarkedBesideTheGridShownAndSaved) {
  Start();
  const QString book = File(QStringLiteral("rows.xlsx"));
  const std::string command =
      "/usr/bin/python3 " +
      tess_test::ShellQuote(TESS_SOURCE_DIR "/tests/fixtures/viewedit/make_big_xlsx.py") + " " +
      tess_test::ShellQuote(book.toStdString()) + " 1000";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Main().OpenViewFile(book);
  const sheetgrid::TSheetGridData& g = Main().GridExl1->GridData();
  ASSERT_TRUE(g.RowOwed(900));
  EXPECT_FALSE(Main().GridExl1TextCells.Contains(2, 900));
  EXPECT_EQ(g.Cells(2, 900), u"row 900");
  EXPECT_TRUE(Main().GridExl1TextCells.Contains(2, 900));
  EXPECT_FALSE(Main().GridExl1TextCells.Contains(1, 900));  // a number

  ASSERT_TRUE(g.RowOwed(500));
  const QString xls = File(QStringLiteral("rows.xls"));
  app::ExportGridToXls(Main().SheetGridExcelIO1, xls, QStringLiteral("Big"), true, &Main().GridExl1TextCells);
  EXPECT_FALSE(g.OwesRows());
  workbook::TXlsFile saved;
  saved.Open(xls.toStdString());
  EXPECT_EQ(saved.GetRowCount(), 1000);
  EXPECT_EQ(saved.GetStringFromCellOnSheet(1, 500, 2), u"row 500");
  EXPECT_EQ(saved.GetStringFromCellOnSheet(1, 1000, 1), u"1000");
}

// The status bar's "row R of N" names the sheet's row count, whatever the file says about it: the
// range the sheet covers as written, none at all (rows read so far are no count), or a range smaller
// than the rows that are there. Every text told while the load runs is looked at.
TEST_F(BigWorkbook, TheRowsOfTheProgressTextAreOfTheSheetsRowCount) {
  constexpr int kSheetRows = 40000;
  struct TCase {
    const char* name;
    const char* dimension;  // as make_big_xlsx.py takes it
  };
  const TCase cases[] = {{"said.xlsx", "A1:B40000"}, {"unsaid.xlsx", "-"}, {"short.xlsx", "A1:B10"}};
  Start();
  Main().show();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString book = File(QString::fromLatin1(c.name));
    const std::string command =
        "/usr/bin/python3 " +
        tess_test::ShellQuote(TESS_SOURCE_DIR "/tests/fixtures/viewedit/make_big_xlsx.py") + " " +
        tess_test::ShellQuote(book.toStdString()) + " " + std::to_string(kSheetRows) + " " + c.dimension;
    ASSERT_EQ(std::system(command.c_str()), 0);
    QStringList texts;
    const QMetaObject::Connection seen = QObject::connect(Main().LoadProgress, &QProgressBar::valueChanged,
                                                          [&] { texts << Main().Label1->text(); });
    OpenWithButton(book);
    QObject::disconnect(seen);
    ASSERT_EQ(Main().DATABASE_FILE, book);
    ASSERT_FALSE(texts.isEmpty());
    const QRegularExpression rowOf(QStringLiteral(": row (\\d+)( of (\\d+))?$"));
    bool whole = false;
    for (const QString& text : texts) {
      const QRegularExpressionMatch m = rowOf.match(text);
      if (!m.hasMatch()) continue;
      if (m.captured(2).isEmpty()) continue;  // no count: the sheet does not say it yet
      EXPECT_EQ(m.captured(3).toInt(), kSheetRows) << text.toStdString();
      whole = whole || m.captured(1).toInt() == kSheetRows;
    }
    EXPECT_TRUE(whole) << texts.join(QLatin1Char('\n')).toStdString();
  }
}

// A workbook whose styles part is 100 MB of blanks: the window answers while they are read, and a
// Cancel then ends the load there, before its sheet (whose markup is broken, so a load that went on
// would end with an error), leaving the table shown before.
TEST_F(BigWorkbook, ACancelWhileAPartOtherThanTheCellsIsReadEndsTheLoadThere) {
  hostile::TPart styles;
  styles.Name = "styles";
  styles.Prefix = std::string("<styleSheet xmlns=\"") + hostile::kMainNs + "\">";
  styles.Chunk = std::string(1 << 20, ' ');
  styles.Repeat = 100;
  styles.Suffix = "</styleSheet>";
  const QString book = File(QStringLiteral("blank_styles.xlsx"));
  ASSERT_TRUE(hostile::WriteFile(
      book.toStdString(),
      hostile::ZipBytes(
          hostile::Workbook(hostile::SheetData("<row><c><v>1</v></c></row>", 1, "", "<broken"), 1, styles))));
  const QString small = StartWithSmallWorkbookOpen();
  ASSERT_FALSE(small.isEmpty());
  const sheetgrid::TSheetGridData& g = Main().GridExl1->GridData();
  const QString statusBefore = Main().Label1->text();
  // The user clicks Cancel as soon as the window answers.
  bool clicked = false;
  QTimer::singleShot(0, &Main(), [&] {
    clicked = true;
    Main().LoadCancelBtn->show();
    Main().LoadCancelBtn->click();
  });
  OpenWithButton(book);
  EXPECT_TRUE(clicked);
  ASSERT_TRUE(script->Messages().empty()) << script->Messages()[0].text.toStdString();
  EXPECT_EQ(Main().RunningLoad(), nullptr);
  EXPECT_EQ(Main().DATABASE_FILE, small);
  EXPECT_EQ(Main().Label1->text(), statusBefore);
  EXPECT_EQ(g.Cells(5, 2), u"2.50");
}
