// The sheet grid on screen (offscreen): only the cells in sight are laid out, also at the end of a
// million-cell sheet; fills, merged areas and fixed rows are drawn where they belong; typing edits a
// cell unless it is read-only; the keys move over the cells the user sees.
#include "platform/sheetgrid/sheet_grid_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "tests/support/ci_required.h"

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!qApp) {
      static int argc = 1;
      static char name[] = "test_platform_sheetgrid";
      static char* argv[] = {name, nullptr};
      app_ = new QApplication(argc, argv);
    }
  }

 private:
  QApplication* app_ = nullptr;
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

QImage Paint(sheetgrid::TSheetGrid& grid) {
  QImage image(grid.viewport()->size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  grid.viewport()->render(&image);
  return image;
}

// The red pixels of an image in a rectangle; the leftmost and rightmost of them widen first and last.
int RedPixels(const QImage& image, const QRect& rect, int& first, int& last) {
  int red = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QColor px = image.pixelColor(x, y);
      if (px.red() > 150 && px.green() < 120 && px.blue() < 120) {
        ++red;
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
  return red;
}

TEST(SheetGridView, OnlyTheCellsInSightAreLaidOutAtEitherEndOfAMillionCells) {
  sheetgrid::TSheetGrid grid;
  auto& d = grid.GridData();
  d.SetColumnCount(100);
  d.SetRowCount(10000);
  d.SetFixedRows(1);
  d.SetFixedColumns(1);
  d.BeginUpdate();
  for (int r = 0; r < 10000; ++r)
    for (int c = 0; c < 100; ++c) d.SetCells(c, r, u"x");
  d.EndUpdate();
  grid.resize(640, 480);
  grid.show();
  Paint(grid);
  const int cellsInSight = (640 / 64 + 2) * (480 / 21 + 2);
  EXPECT_GT(grid.LastLaidOutCells(), 50);
  EXPECT_LE(grid.LastLaidOutCells(), cellsInSight);

  // The far corner: the same work, and the last cell is where the viewport ends.
  grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
  grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
  Paint(grid);
  EXPECT_LE(grid.LastLaidOutCells(), cellsInSight);
  int col = -1, row = -1;
  const QSize vp = grid.viewport()->size();
  ASSERT_TRUE(grid.CellAt(QPoint(vp.width() - 2, vp.height() - 2), col, row));
  EXPECT_EQ(col, 99);
  EXPECT_EQ(row, 9999);
  // The fixed row and column stay in place.
  ASSERT_TRUE(grid.CellAt(QPoint(5, 5), col, row));
  EXPECT_EQ(col, 0);
  EXPECT_EQ(row, 0);
  ASSERT_TRUE(grid.CellAt(QPoint(70, 5), col, row));
  EXPECT_GT(col, 80);
  EXPECT_EQ(row, 0);
}

TEST(SheetGridView, FillsAndMergedAreasAreDrawnWhereTheyBelong) {
  sheetgrid::TSheetGrid grid;
  auto& d = grid.GridData();
  d.SetColumnCount(10);
  d.SetRowCount(10);
  d.SetDefaultColumnWidth(64);
  d.SetDefaultRowHeight(21);
  d.SetColors(1, 1, 0xFFFF0000);
  d.MergeCells(1, 1, 3, 2);  // B2:D3, red from its base cell
  d.SetColors(5, 5, 0xFF0000FF);
  d.SetCells(1, 1, u"merged");
  grid.resize(700, 300);
  grid.show();
  const QImage image = Paint(grid);
  // Inside D3 (column 3, row 2), far from the base cell: red.
  EXPECT_EQ(QColor(image.pixel(3 * 64 + 30, 2 * 21 + 10)), QColor(Qt::red));
  EXPECT_EQ(QColor(image.pixel(5 * 64 + 30, 5 * 21 + 10)), QColor(Qt::blue));
  EXPECT_NE(QColor(image.pixel(4 * 64 + 30, 2 * 21 + 10)), QColor(Qt::red));
  EXPECT_EQ(grid.CellRect(3, 2), QRect(64, 21, 3 * 64, 2 * 21));
  int col = -1, row = -1;
  ASSERT_TRUE(grid.CellAt(QPoint(3 * 64 + 30, 2 * 21 + 10), col, row));
  EXPECT_EQ(col, 1);  // a click in the area is a click on its base cell
  EXPECT_EQ(row, 1);
}

TEST(SheetGridView, AClickOnAnOutlineNodeClosesAndOpensItsGroup) {
  sheetgrid::TSheetGrid grid;
  auto& d = grid.GridData();
  d.SetColumnCount(4);
  d.SetRowCount(20);
  d.SetDefaultRowHeight(20);
  d.AddNode(2, 4);  // row 2 heads rows 3 to 5
  grid.resize(300, 400);
  grid.show();
  Paint(grid);
  int col = -1, row = -1;
  ASSERT_TRUE(grid.CellAt(QPoint(30, 3 * 20 + 5), col, row));
  EXPECT_EQ(row, 3);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(6, 2 * 20 + 10));
  EXPECT_FALSE(d.Nodes()[0].Expanded);
  Paint(grid);
  ASSERT_TRUE(grid.CellAt(QPoint(30, 3 * 20 + 5), col, row));
  EXPECT_EQ(row, 6);  // rows 3 to 5 are folded away
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(6, 2 * 20 + 10));
  EXPECT_TRUE(d.Nodes()[0].Expanded);
  // A click elsewhere in the node's row only makes it current.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(40, 2 * 20 + 10));
  EXPECT_TRUE(d.Nodes()[0].Expanded);
  EXPECT_EQ(grid.Row(), 2);
}

// Types text into the current cell as a user does (its first key opens the editor) and ends with Enter.
void TypeAndEnter(sheetgrid::TSheetGrid& grid, const QString& text) {
  QTest::keyClicks(&grid, text.left(1));
  ASSERT_TRUE(grid.Editing());
  auto* editor = grid.viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, text.mid(1));
  QTest::keyClick(editor, Qt::Key_Return);
}

TEST(SheetGridView, TypingEditsACellUnlessItIsReadOnly) {
  sheetgrid::TSheetGrid grid;
  auto& d = grid.GridData();
  d.SetColumnCount(3);
  d.SetRowCount(3);
  d.SetCells(0, 0, u"old");
  d.SetReadOnlys(1, 0, true);
  d.SetCells(1, 0, u"fixed");
  int edited = 0;
  grid.OnCellEdited = [&edited](int, int) { ++edited; };
  grid.resize(300, 200);
  grid.show();
  grid.SetCurrent(0, 0);
  ASSERT_NO_FATAL_FAILURE(TypeAndEnter(grid, QStringLiteral("new")));
  EXPECT_FALSE(grid.Editing());
  EXPECT_EQ(d.Cells(0, 0), u"new");
  EXPECT_EQ(grid.Row(), 1);  // Enter moves down
  EXPECT_EQ(edited, 1);

  grid.SetCurrent(1, 0);
  QTest::keyClicks(&grid, QStringLiteral("z"));
  EXPECT_FALSE(grid.Editing());
  EXPECT_EQ(d.Cells(1, 0), u"fixed");

  // Escape drops the edit.
  grid.SetCurrent(2, 2);
  grid.EditCurrent();
  ASSERT_TRUE(grid.Editing());
  QTest::keyClick(grid.viewport()->focusWidget() ? grid.viewport()->focusWidget() : &grid, Qt::Key_Escape);
  EXPECT_FALSE(grid.Editing());
  EXPECT_EQ(d.Cells(2, 2), u"");
  EXPECT_EQ(edited, 1);

  // Enter with no edit open moves down too, Shift+Enter up.
  grid.SetCurrent(0, 0);
  QTest::keyClick(&grid, Qt::Key_Return);
  EXPECT_EQ(grid.Row(), 1);
  EXPECT_FALSE(grid.Editing());
  QTest::keyClick(&grid, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(grid.Row(), 0);
}

}  // namespace

namespace {

TEST(SheetGridView, HeadingsNameColumnsAndRowsInTheEmptyMargin) {
  const std::pair<int, const char*> letters[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {703, "AAA"}};
  for (const auto& [col, text] : letters)
    EXPECT_EQ(sheetgrid::TSheetGrid::ColumnLetters(col), QLatin1String(text));
  sheetgrid::TSheetGrid grid;
  auto& d = grid.GridData();
  d.SetColumnCount(5);
  d.SetRowCount(5);
  d.SetFixedRows(1);
  d.SetFixedColumns(1);
  d.SetCells(2, 0, u"Name");  // a header text of its own stays
  grid.resize(400, 200);
  grid.show();
  const QImage plain = Paint(grid);
  grid.ShowHeadings = true;
  const QImage headed = Paint(grid);
  const QRect a = grid.CellRect(1, 0), name = grid.CellRect(2, 0), one = grid.CellRect(0, 1);
  EXPECT_NE(plain.copy(a), headed.copy(a));
  EXPECT_NE(plain.copy(one), headed.copy(one));
  EXPECT_EQ(plain.copy(name), headed.copy(name));

  // A margin that scrolls with the sheet (no fixed rows or columns) shows them too.
  d.SetFixedRows(0);
  d.SetFixedColumns(0);
  grid.ShowHeadings = false;
  const QImage loose = Paint(grid);
  grid.ShowHeadings = true;
  const QImage looseHeaded = Paint(grid);
  EXPECT_NE(loose.copy(grid.CellRect(1, 0)), looseHeaded.copy(grid.CellRect(1, 0)));
  EXPECT_NE(loose.copy(grid.CellRect(0, 1)), looseHeaded.copy(grid.CellRect(0, 1)));
}

}  // namespace

namespace {

// A sheet as View/Edit shows one: the heading row and column fixed, column B (2) hidden, row 4 hidden,
// E6:F7 merged (columns 4-5, rows 6-7), and a box after the grid that Tab could wander off to.
struct KeyedSheet {
  QWidget window;
  sheetgrid::TSheetGrid* grid = new sheetgrid::TSheetGrid;
  QLineEdit* next = new QLineEdit;
  KeyedSheet() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(grid);
    layout->addWidget(next);
    auto& d = grid->GridData();
    d.SetColumnCount(8);
    d.SetRowCount(40);
    d.SetFixedRows(1);
    d.SetFixedColumns(1);
    d.SetDefaultRowHeight(20);
    d.SetDefaultColumnWidth(50);
    d.SetColWidths(2, 0);
    d.SetRowHeights(4, 0);
    d.MergeCells(4, 6, 2, 2);
    d.SetCells(4, 6, u"merged");
    window.resize(500, 260);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    grid->setFocus();
  }
};

TEST(SheetGridView, KeysMoveOverShownCellsOutsideTheHeadingsAndOntoMergedAreasBaseCells) {
  struct Case {
    int col, row;
    int key;
    Qt::KeyboardModifiers mods;
    int wantCol, wantRow;
  };
  const Case cases[] = {
      {1, 1, Qt::Key_Up, {}, 1, 1},    // the heading row is not a cell to type in
      {1, 1, Qt::Key_Left, {}, 1, 1},  // nor the heading column
      {1, 3, Qt::Key_Down, {}, 1, 5},  // the hidden row is passed over
      {1, 5, Qt::Key_Up, {}, 1, 3},
      {1, 1, Qt::Key_Right, {}, 3, 1},  // the hidden column too
      {3, 1, Qt::Key_Left, {}, 1, 1},
      {1, 1, Qt::Key_Tab, {}, 3, 1},
      {3, 1, Qt::Key_Backtab, Qt::ShiftModifier, 1, 1},
      {6, 7, Qt::Key_Left, {}, 4, 6},  // into a merged area: its base cell
      {4, 8, Qt::Key_Up, {}, 4, 6},
      {4, 6, Qt::Key_Down, {}, 4, 8},  // out of it below and beside it
      {4, 6, Qt::Key_Right, {}, 6, 6},
      {3, 7, Qt::Key_Tab, {}, 4, 6},
      {5, 3, Qt::Key_Home, Qt::ControlModifier, 1, 1},
      {5, 3, Qt::Key_Home, {}, 1, 3},
      {1, 1, Qt::Key_End, Qt::ControlModifier, 7, 39},
      {1, 36, Qt::Key_PageDown, {}, 1, 39},  // past the end: the last row, never back to the top
      {1, 39, Qt::Key_PageDown, {}, 1, 39},
      {1, 3, Qt::Key_PageUp, {}, 1, 1},
  };
  KeyedSheet sheet;
  sheetgrid::TSheetGrid& grid = *sheet.grid;
  for (const Case& c : cases) {
    grid.SetCurrent(c.col, c.row);
    grid.setFocus();
    QTest::keyClick(&grid, static_cast<Qt::Key>(c.key), c.mods);
    EXPECT_EQ(grid.Col(), c.wantCol) << "key " << c.key << " from " << c.col << "," << c.row;
    EXPECT_EQ(grid.Row(), c.wantRow) << "key " << c.key << " from " << c.col << "," << c.row;
    EXPECT_FALSE(sheet.next->hasFocus()) << "key " << c.key;
  }
  // Cells made current by the program follow the same rule.
  grid.SetCurrent(5, 7);
  EXPECT_EQ(grid.Col(), 4);
  EXPECT_EQ(grid.Row(), 6);
  grid.SetCurrent(2, 4);
  EXPECT_EQ(grid.Col(), 3);
  EXPECT_EQ(grid.Row(), 5);
}

TEST(SheetGridView, TextTypedIntoAMergedAreaReachedByTheKeysGoesToItsShownCell) {
  KeyedSheet sheet;
  sheetgrid::TSheetGrid& grid = *sheet.grid;
  auto& d = grid.GridData();
  // From G7 (6, 7) to the left: the merged area E6:F7. Its text is replaced and Enter leaves it below.
  grid.SetCurrent(6, 7);
  QTest::keyClick(&grid, Qt::Key_Left);
  ASSERT_NO_FATAL_FAILURE(TypeAndEnter(grid, QStringLiteral("new")));
  EXPECT_EQ(d.Cells(4, 6), u"new");
  EXPECT_EQ(d.Cells(5, 7), u"");
  EXPECT_EQ(grid.Col(), 4);
  EXPECT_EQ(grid.Row(), 8);
  // Tab after typing writes the text and moves one cell right, still in the grid.
  grid.SetCurrent(1, 3);
  QTest::keyClicks(&grid, QStringLiteral("t"));
  ASSERT_TRUE(grid.Editing());
  auto* typing = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(typing, nullptr);
  QTest::keyClick(typing, Qt::Key_Tab);
  EXPECT_FALSE(grid.Editing());
  EXPECT_EQ(d.Cells(1, 3), u"t");
  EXPECT_EQ(grid.Col(), 3);
  EXPECT_FALSE(sheet.next->hasFocus());
}

}  // namespace

// ---- Fault: numbers too wide for their column lost their leading digits ----

namespace {

// A fixed-pitch font of 12 pixels, in which the fitting of texts is measured.
struct TMonoFont {
  static QFont Make() {
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPixelSize(12);
    return f;
  }
  QFont Font = Make();
  QFontMetrics Metrics{Font};
  bool Available() const { return QFontInfo(Font).fixedPitch(); }
  // The room of n characters of the font.
  int Room(int n) const { return Metrics.horizontalAdvance(QString(n, QLatin1Char('0'))); }
};

}  // namespace

TEST(SheetGridView, TextsThatDoNotFitAreDrawnAsASpreadsheetDrawsThem) {
  using Fit = sheetgrid::TSheetGrid::TTextFit;
  const TMonoFont mono;
  if (!mono.Available()) TESS_SKIP_UNLESS_CI("no fixed-pitch font");
  const QFontMetrics& fm = mono.Metrics;
  auto room = [&mono](int n) { return mono.Room(n); };
  struct Case {
    const char* text;
    Fit kind;
    int chars;  // the room, in characters
    const char* shown;
  };
  const Case cases[] = {
      {"3.141592654", Fit::GeneralNumber, 11, "3.141592654"},  // fits
      {"3.141592654", Fit::GeneralNumber, 8, "3.141593"},      // rounded to the width
      {"3.141592654", Fit::GeneralNumber, 1, "3"},
      {"0.000123456789", Fit::GeneralNumber, 8, "0.000123"},
      {"123456789012345.6", Fit::GeneralNumber, 11, "1.23457E+14"},  // too long for its digits
      {"12345678", Fit::GeneralNumber, 5, "1E+07"},
      {"12345678", Fit::GeneralNumber, 3, "###"},  // not even the scientific form fits
      {"-0.0000001", Fit::GeneralNumber, 6, "-1E-07"},
      {"-0.0000001", Fit::GeneralNumber, 5, "#####"},
      {"2020-01-01", Fit::Number, 8, "########"},  // dates and formatted numbers are never cut
      {"1,234.50", Fit::Number, 8, "1,234.50"},
      {"1,234.50", Fit::Number, 5, "#####"},
      {"A long title", Fit::Text, 4, "A long title"},  // text runs on: never cut here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QString shown =
        sheetgrid::TSheetGrid::FitCellText(QString::fromUtf8(c.text), c.kind, room(c.chars), fm);
    EXPECT_EQ(shown.toStdString(), c.shown);
  }

  struct KindCase {
    const char* text;
    sheetgrid::TTextAlign align;
    bool wrap;
    Fit kind;
  };
  const KindCase kinds[] = {
      {"3.141592654", sheetgrid::TTextAlign::Trailing, false, Fit::GeneralNumber},
      {"1.5E-10", sheetgrid::TTextAlign::Trailing, false, Fit::GeneralNumber},
      {"-12", sheetgrid::TTextAlign::Trailing, false, Fit::GeneralNumber},
      {"2020-01-01", sheetgrid::TTextAlign::Trailing, false, Fit::Number},
      {"$1,234.50", sheetgrid::TTextAlign::Trailing, false, Fit::Number},
      {"(12)", sheetgrid::TTextAlign::Trailing, false, Fit::Number},
      {"50%", sheetgrid::TTextAlign::Trailing, false, Fit::Number},
      {"Total", sheetgrid::TTextAlign::Trailing, false, Fit::Text},
      {"3.141592654", sheetgrid::TTextAlign::Leading, false, Fit::Text},  // a text of digits
      {"3.141592654", sheetgrid::TTextAlign::Trailing, true, Fit::Text},  // wrapped
      {"", sheetgrid::TTextAlign::Trailing, false, Fit::Text},
  };
  for (const KindCase& k : kinds) {
    SCOPED_TRACE(k.text);
    sheetgrid::TCellStyle style;
    style.HorzAlignment = k.align;
    style.WordWrap = k.wrap;
    EXPECT_EQ(sheetgrid::TSheetGrid::FitKindOf(QString::fromUtf8(k.text), style), k.kind);
  }
}

// Where the user writes a decimal comma, General numbers shown with it are still rounded to their
// width, not drawn as "#" marks, and keep the comma.
TEST(SheetGridView, GeneralNumbersWithTheUsersDecimalSeparator) {
  using Fit = sheetgrid::TSheetGrid::TTextFit;
  const TMonoFont mono;
  if (!mono.Available()) TESS_SKIP_UNLESS_CI("no fixed-pitch font");
  sheetgrid::TSheetGrid::SetDecimalSeparator(u',');
  struct Case {
    const char* text;
    int chars;
    const char* shown;
  };
  const Case cases[] = {
      {"3,141592654", 8, "3,141593"},
      {"0,000123456789", 8, "0,000123"},
      {"123456789012345,6", 11, "1,23457E+14"},
      {"12345678", 5, "1E+07"},
  };
  sheetgrid::TCellStyle right;
  right.HorzAlignment = sheetgrid::TTextAlign::Trailing;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QString text = QString::fromUtf8(c.text);
    const Fit kind = sheetgrid::TSheetGrid::FitKindOf(text, right);
    EXPECT_EQ(kind, Fit::GeneralNumber);
    EXPECT_EQ(sheetgrid::TSheetGrid::FitCellText(text, kind, mono.Room(c.chars), mono.Metrics).toStdString(),
              c.shown);
  }
  // A point is no decimal separator there: such a text is never cut.
  EXPECT_EQ(sheetgrid::TSheetGrid::FitKindOf(QStringLiteral("3.141592654"), right), Fit::Number);
  sheetgrid::TSheetGrid::SetDecimalSeparator(u'.');
}

// Text wider than its cell runs on over an empty neighbour and stops at one that holds text.
TEST(SheetGridView, TextRunsOnIntoEmptyNeighboursOnly) {
  sheetgrid::TSheetGrid grid;
  auto& d = grid.GridData();
  d.SetColumnCount(6);
  d.SetRowCount(4);
  d.SetFixedRows(1);
  d.SetFixedColumns(1);
  for (int r = 1; r <= 2; ++r) {
    d.SetCells(1, r, u"A title much wider than its column");
    d.SetFontColors(1, r, 0xFFFF0000);
  }
  d.SetCells(2, 2, u"x");  // row 2's neighbour holds text
  grid.resize(600, 200);
  grid.show();
  const QImage image = Paint(grid);
  auto redIn = [&](int col, int row) {
    const QRect cell = grid.CellRect(col, row).adjusted(3, 2, -3, -2);
    int red = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 150 && c.green() < 120 && c.blue() < 120) ++red;
      }
    return red;
  };
  EXPECT_GT(redIn(1, 1), 0);
  EXPECT_GT(redIn(2, 1), 0);  // runs on
  EXPECT_GT(redIn(1, 2), 0);
  EXPECT_EQ(redIn(2, 2), 0);  // cut at the neighbour with text
}

// ---- Fault: a centred text wider than its merged area was cut on both sides, its start and end never
// shown, though the cells beside the area were empty ----

// A merged area's text runs on over empty neighbours on the sides its alignment runs to, in every row
// of the area, and stops at a neighbour that holds text.
TEST(SheetGridView, AMergedAreasTextRunsOnIntoEmptyNeighbours) {
  struct TCase {
    const char* Name;
    sheetgrid::TTextAlign Align;
    bool LeftFull, RightFull;  // the neighbour on that side holds text (in the area's second row)
    bool LeftRed, RightRed;    // the text reaches that neighbour
  } const cases[] = {
      {"centred", sheetgrid::TTextAlign::Center, false, false, true, true},
      {"centred, right full", sheetgrid::TTextAlign::Center, false, true, true, false},
      {"left aligned", sheetgrid::TTextAlign::Leading, false, false, false, true},
      {"right aligned", sheetgrid::TTextAlign::Trailing, false, false, true, false},
      {"centred, left full", sheetgrid::TTextAlign::Center, true, false, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    sheetgrid::TSheetGrid grid;
    auto& d = grid.GridData();
    d.SetColumnCount(9);
    d.SetRowCount(4);
    d.SetFixedRows(1);
    d.SetFixedColumns(1);
    d.SetDefaultColumnWidth(80);
    d.MergeCells(4, 1, 2, 2);  // E2:F3
    d.SetCells(4, 1, u"A centred title much wider than its merged cells");
    d.SetFontColors(4, 1, 0xFFFF0000);
    sheetgrid::TCellStyle style = d.Style(4, 1);
    style.HorzAlignment = c.Align;
    d.SetStyle(4, 1, style);
    if (c.LeftFull) d.SetCells(3, 2, u"x");
    if (c.RightFull) d.SetCells(6, 2, u"x");
    grid.resize(900, 200);
    grid.show();
    const QImage image = Paint(grid);
    // Red pixels in a column's part of the area's rows; the first and last red column of those rows.
    const QRect area = grid.CellRect(4, 1);
    int first = image.width(), last = -1;
    auto redIn = [&](int col) {
      const QRect cell = grid.CellRect(col, 0);  // the heading row: one column, never merged
      return RedPixels(
          image, QRect(QPoint(cell.left() + 3, area.top() + 2), QPoint(cell.right() - 3, area.bottom() - 2)),
          first, last);
    };
    for (int col = 1; col < 9; ++col) redIn(col);
    EXPECT_GT(redIn(4), 0);
    EXPECT_EQ(redIn(3) > 0, c.LeftRed);
    EXPECT_EQ(redIn(6) > 0, c.RightRed);
    // The whole text is drawn: its start and its end.
    const int width =
        QFontMetrics(grid.font())
            .horizontalAdvance(QStringLiteral("A centred title much wider than its merged cells"));
    EXPECT_GE(last - first, width - 8);
  }
}

// ---- Fault: a right-aligned text in the first column ran on over the row headings of a grid whose
// headings column scrolls with the sheet ----

// The headings column takes no text from its neighbour, fixed or not.
TEST(SheetGridView, TextDoesNotRunOnOverTheRowHeadings) {
  for (int fixed : {0, 1}) {
    SCOPED_TRACE(fixed);
    sheetgrid::TSheetGrid grid;
    grid.ShowHeadings = true;
    auto& d = grid.GridData();
    d.SetColumnCount(3);
    d.SetRowCount(3);
    d.SetFixedColumns(fixed);
    d.SetCells(1, 1, u"=SUM(A1:A8)+SUM(B1:B8)");
    d.SetFontColors(1, 1, 0xFFFF0000);
    sheetgrid::TCellStyle style = d.Style(1, 1);
    style.HorzAlignment = sheetgrid::TTextAlign::Trailing;
    d.SetStyle(1, 1, style);
    grid.resize(400, 150);
    grid.show();
    const QImage image = Paint(grid);
    const QRect heading = grid.CellRect(0, 1);
    ASSERT_GT(heading.width(), 10);
    int red = 0;
    for (int y = heading.top(); y <= heading.bottom(); ++y)
      for (int x = heading.left(); x <= heading.right(); ++x) {
        const QColor px = image.pixelColor(x, y);
        if (px.red() > 150 && px.green() < 120 && px.blue() < 120) ++red;
      }
    EXPECT_EQ(red, 0);
  }
}

// ---- Fault: a right-aligned text in the first column, wider than it, was cut at its left edge: its
// start was never shown ----

// A right-aligned text with no room on its left runs on over the empty neighbours on its right; with no
// room there either it shows its start, as a left-aligned text does, cut at the right. With room on its
// left it runs on there, as before.
TEST(SheetGridView, ARightAlignedTextWithoutRoomOnItsLeftShowsItsStart) {
  const QString text = QStringLiteral("TEXTLONGER than the column");
  struct TCase {
    const char* Name;
    int Col;                 // of the text
    bool RightFull;          // the neighbour on its right holds text
    bool LeftRed, RightRed;  // the text reaches the neighbour on that side
  } const cases[] = {
      {"first column", 1, false, false, true},
      {"first column, right full", 1, true, false, false},
      {"fourth column", 4, false, true, false},
  };
  auto paint = [&](const TCase& c, sheetgrid::TTextAlign align, sheetgrid::TSheetGrid& grid) {
    auto& d = grid.GridData();
    d.SetColumnCount(6);
    d.SetRowCount(3);
    d.SetFixedRows(1);
    d.SetFixedColumns(1);
    d.SetDefaultColumnWidth(60);
    d.SetCells(c.Col, 1, text.toStdU16String());
    d.SetFontColors(c.Col, 1, 0xFFFF0000);
    sheetgrid::TCellStyle style = d.Style(c.Col, 1);
    style.HorzAlignment = align;
    d.SetStyle(c.Col, 1, style);
    if (c.RightFull) d.SetCells(c.Col + 1, 1, u"x");
    grid.resize(600, 150);
    grid.show();
    return Paint(grid);
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    sheetgrid::TSheetGrid grid;
    const QImage image = paint(c, sheetgrid::TTextAlign::Trailing, grid);
    int first = image.width(), last = -1;
    auto redIn = [&](int col) {
      return RedPixels(image, grid.CellRect(col, 1).adjusted(1, 2, -1, -2), first, last);
    };
    for (int col = 1; col < 6; ++col) redIn(col);
    EXPECT_GT(redIn(c.Col), 0);
    EXPECT_EQ(redIn(c.Col - 1) > 0, c.LeftRed);
    EXPECT_EQ(redIn(c.Col + 1) > 0, c.RightRed);
    if (!c.RightFull) {
      // Drawn whole.
      EXPECT_GE(last - first, QFontMetrics(grid.font()).horizontalAdvance(text) - 8);
    } else {
      // Its own cell shows what a left-aligned text shows there: the start.
      sheetgrid::TSheetGrid leading;
      const QImage left = paint(c, sheetgrid::TTextAlign::Leading, leading);
      const QRect cell = grid.CellRect(c.Col, 1);
      EXPECT_EQ(image.copy(cell), left.copy(leading.CellRect(c.Col, 1)));
    }
  }
}

// ---- Fault: text in the last column stopped at the grid's right edge instead of running on over the
// empty area beside it as it does over empty columns ----

// A text that runs on past the last column is drawn whole there; where the window is too narrow the
// grid scrolls on to its end.
TEST(SheetGridView, TextRunsOnPastTheLastColumn) {
  const QString text = QStringLiteral("A title much wider than its column and the columns after it");
  struct TCase {
    int Col;    // of the text; the grid's columns are 0 (fixed) to 3
    int Width;  // of the window
  } const cases[] = {{3, 900}, {2, 900}, {3, 300}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Col * 10000 + c.Width);
    sheetgrid::TSheetGrid grid;
    auto& d = grid.GridData();
    d.SetColumnCount(4);
    d.SetRowCount(3);
    d.SetFixedRows(1);
    d.SetFixedColumns(1);
    d.SetDefaultColumnWidth(60);
    d.SetCells(c.Col, 1, text.toStdU16String());
    d.SetFontColors(c.Col, 1, 0xFFFF0000);
    grid.resize(c.Width, 150);
    grid.show();
    QImage image = Paint(grid);
    QScrollBar* h = grid.horizontalScrollBar();
    QApplication::processEvents();  // the scroll range follows the paint
    h->setValue(h->maximum());
    image = Paint(grid);
    // Where a column starts on screen (the fixed column 0 is 60 wide).
    const auto viewX = [&](int col) {
      return static_cast<int>(d.ColLeft(col) - d.ColLeft(1)) + 60 - h->value();
    };
    // The text starts in its cell and ends where its width says, whatever the scrolled position.
    const int end = viewX(c.Col) + 2 + QFontMetrics(grid.font()).horizontalAdvance(text);
    const QRect row(0, static_cast<int>(d.RowTop(1)), image.width(),
                    static_cast<int>(d.RowTop(2) - d.RowTop(1)));
    int rightmost = -1;
    for (int y = row.top(); y <= row.bottom(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor px = image.pixelColor(x, y);
        if (px.red() > 150 && px.green() < 120 && px.blue() < 120) rightmost = std::max(rightmost, x);
      }
    EXPECT_GT(rightmost, viewX(4));  // past the grid
    EXPECT_NEAR(rightmost, end, 4);
    EXPECT_LT(rightmost, grid.viewport()->width());
  }
}

namespace {

// ---- Fault: a long date read from a workbook ran on over its neighbour or, next to a filled cell,
// was cut at the left ("esday, May 03, 1988"); a number of any format shows "#" marks instead ----

TEST(SheetGridView, NumbersReadFromAWorkbookAreNumbersWhateverTheirText) {
  using Fit = sheetgrid::TSheetGrid::TTextFit;
  using K = sheetgrid::TCellSource;
  struct Case {
    const char16_t* shown;
    K::TKind kind, result;
    sheetgrid::TTextAlign align;
    bool edited;
    Fit fit;
  } const cases[] = {
      {u"Tuesday, May 03, 1988", K::skNumber, K::skBlank, sheetgrid::TTextAlign::Trailing, false,
       Fit::Number},
      {u"Tuesday, May 03, 1988", K::skNumber, K::skBlank, sheetgrid::TTextAlign::Leading, false, Fit::Number},
      {u"3.141592654", K::skNumber, K::skBlank, sheetgrid::TTextAlign::Leading, false, Fit::GeneralNumber},
      {u"May 1988", K::skFormula, K::skNumber, sheetgrid::TTextAlign::Center, false, Fit::Number},
      {u"Tuesday", K::skFormula, K::skText, sheetgrid::TTextAlign::Trailing, false, Fit::Text},
      {u"Tuesday", K::skText, K::skBlank, sheetgrid::TTextAlign::Trailing, false, Fit::Text},
      {u"a typed text", K::skNumber, K::skBlank, sheetgrid::TTextAlign::Trailing, true, Fit::Text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromStdU16String(c.shown).toStdString());
    sheetgrid::TSheetGrid grid;
    auto& d = grid.GridData();
    d.SetColumnCount(3);
    d.SetRowCount(2);
    d.SetCells(1, 1, c.edited ? u"12" : c.shown);
    sheetgrid::TCellSource source;
    source.Kind = c.kind;
    source.ResultKind = c.result;
    source.Number = 32266;
    source.Shown = c.edited ? u"12" : c.shown;
    d.SetSource(1, 1, source);
    if (c.edited) d.SetCells(1, 1, c.shown);
    sheetgrid::TCellStyle style;
    style.HorzAlignment = c.align;
    EXPECT_EQ(grid.CellFitKind(1, 1, QString::fromStdU16String(c.shown), style), c.fit);
  }
}

TEST(SheetGridView, ALongDateShowsMarksAndLeavesItsNeighboursAlone) {
  sheetgrid::TSheetGrid grid;
  auto& d = grid.GridData();
  d.SetColumnCount(4);
  d.SetRowCount(2);
  d.SetDefaultColumnWidth(60);
  d.SetCells(2, 1, u"Tuesday, May 03, 1988");
  d.SetFontColors(2, 1, 0xFFFF0000);
  d.SetHorzAlignments(2, 1, sheetgrid::TTextAlign::Trailing);
  sheetgrid::TCellSource source;
  source.Kind = sheetgrid::TCellSource::skNumber;
  source.Number = 32266;
  source.Shown = u"Tuesday, May 03, 1988";
  d.SetSource(2, 1, source);
  grid.resize(400, 100);
  grid.show();
  const QImage image = Paint(grid);
  auto redIn = [&](int col) {
    const QRect cell = grid.CellRect(col, 1).adjusted(3, 2, -3, -2);
    int red = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) {
        const QColor px = image.pixelColor(x, y);
        if (px.red() > 150 && px.green() < 120 && px.blue() < 120) ++red;
      }
    return red;
  };
  EXPECT_GT(redIn(2), 0);  // the marks
  EXPECT_EQ(redIn(1), 0);  // nothing runs on to the left
}

// ---- Fault: a text of several lines in a low row was drawn with its lines over one another ----

TEST(SheetGridView, LinesThatDoNotFitShowTheFirstWholeAtTheTop) {
  sheetgrid::TSheetGrid grid;
  auto& d = grid.GridData();
  d.SetColumnCount(3);
  d.SetRowCount(2);
  d.SetDefaultRowHeight(20);
  d.SetDefaultColumnWidth(120);
  d.SetCells(1, 0, u"first\nsecond\nthird");
  d.SetCells(2, 0, u"first");
  d.SetVertAlignments(2, 0, sheetgrid::TTextAlign::Leading);
  grid.resize(400, 100);
  grid.show();
  const QImage image = Paint(grid);
  const QRect many = grid.CellRect(1, 0), one = grid.CellRect(2, 0);
  ASSERT_EQ(many.size(), one.size());
  EXPECT_EQ(image.copy(many.adjusted(1, 1, -1, -1)), image.copy(one.adjusted(1, 1, -1, -1)));
}

}  // namespace

namespace {

// Writes "x" into columns 1..20 of the rows asked for and counts them.
class TRowsFilled : public sheetgrid::TRowFiller {
 public:
  int Rows = 0;
  void FillRows(sheetgrid::TSheetGridData& grid, int first, int last) override {
    for (int r = first; r <= last; ++r, ++Rows)
      for (int c = 1; c <= 20; ++c) grid.SetCells(c, r, u"x");
  }
};

}  // namespace

// A grid whose rows owe their cells reads, when drawn, the rows in sight only, and the reading is no
// change that would have it drawn again.
TEST(SheetGridView, DrawingReadsTheOwedRowsInSightOnlyAndChangesNothing) {
  sheetgrid::TSheetGrid grid;
  auto& d = grid.GridData();
  d.SetColumnCount(21);
  d.SetRowCount(100000);
  d.SetFixedRows(1);
  d.SetFixedColumns(1);
  auto filler = std::make_shared<TRowsFilled>();
  d.SetRowFiller(filler, 1, 99999);
  grid.resize(640, 480);
  grid.show();
  const uint64_t version = d.Version();
  const QImage top = Paint(grid);
  EXPECT_EQ(filler->Rows, 63);  // rows 1..63: the first block
  EXPECT_FALSE(d.RowOwed(10));
  EXPECT_TRUE(d.RowOwed(64));

  grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
  Paint(grid);
  EXPECT_LE(filler->Rows, 63 + 2 * sheetgrid::TSheetGridData::kFillBlockRows);
  EXPECT_FALSE(d.RowOwed(99999));
  EXPECT_TRUE(d.RowOwed(50000));
  EXPECT_EQ(d.Version(), version);
  // What was read shows: the top drawn again is drawn as before.
  grid.verticalScrollBar()->setValue(0);
  EXPECT_EQ(Paint(grid), top);
  EXPECT_EQ(d.Cells(5, 30), u"x");
}
