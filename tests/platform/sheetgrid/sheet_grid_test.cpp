// The sheet grid's data: sizes and positions, shared styles, merged areas, hidden columns, comments,
// pictures, outline nodes, addresses outside the grid, and cells filled when first asked for.
#include "platform/sheetgrid/sheet_grid.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using sheetgrid::TSheetGridData;

TSheetGridData Grid(int cols, int rows) {
  TSheetGridData g;
  g.SetColumnCount(cols);
  g.SetRowCount(rows);
  return g;
}

TEST(SheetGridData, CellPropertiesAreKeptPerCellAndEqualStylesAreShared) {
  TSheetGridData g = Grid(300, 100000);
  g.SetCells(2, 5, u"Total");
  g.SetFontNames(2, 5, u"Arial");
  g.SetFontSizes(2, 5, 11.5);
  g.SetFontStyles(2, 5, sheetgrid::fsBold | sheetgrid::fsItalic);
  g.SetFontColors(2, 5, 0xFF0000FF);
  g.SetColors(2, 5, 0xFFFF0000);
  g.SetHorzAlignments(2, 5, sheetgrid::TTextAlign::Trailing);
  g.SetVertAlignments(2, 5, sheetgrid::TTextAlign::Leading);
  g.SetAngles(2, 5, 45);
  g.SetWordWraps(2, 5, true);
  g.SetReadOnlys(2, 5, true);
  g.SetBorders(2, 5, sheetgrid::bsBottom, {2, 0xFF00FF00});
  EXPECT_EQ(g.Cells(2, 5), u"Total");
  EXPECT_EQ(g.FontNames(2, 5), u"Arial");
  EXPECT_DOUBLE_EQ(g.FontSizes(2, 5), 11.5);
  EXPECT_EQ(g.FontStyles(2, 5), sheetgrid::fsBold | sheetgrid::fsItalic);
  EXPECT_EQ(g.FontColors(2, 5), 0xFF0000FFu);
  EXPECT_EQ(g.Colors(2, 5), 0xFFFF0000u);
  EXPECT_EQ(g.HorzAlignments(2, 5), sheetgrid::TTextAlign::Trailing);
  EXPECT_EQ(g.VertAlignments(2, 5), sheetgrid::TTextAlign::Leading);
  EXPECT_EQ(g.Angles(2, 5), 45);
  EXPECT_TRUE(g.WordWraps(2, 5));
  EXPECT_TRUE(g.ReadOnlys(2, 5));
  EXPECT_EQ(g.Borders(2, 5, sheetgrid::bsBottom).Width, 2);
  EXPECT_EQ(g.Borders(2, 5, sheetgrid::bsTop).Width, 0);
  // Neighbours and untouched cells keep the defaults.
  EXPECT_EQ(g.Cells(3, 5), u"");
  EXPECT_EQ(g.Colors(2, 6), sheetgrid::kNoColor);
  EXPECT_EQ(g.FontColors(299, 99999), sheetgrid::kBlack);
  EXPECT_FALSE(g.ReadOnlys(1, 5));

  // A hundred thousand cells of two looks add two styles.
  const int before = g.StyleCount();
  for (int r = 0; r < 100000; ++r) {
    g.SetCells(0, r, u"x");
    g.SetColors(0, r, r % 2 ? 0xFF00FF00 : 0xFF0000FF);
  }
  EXPECT_EQ(g.StyleCount(), before + 2);
}

TEST(SheetGridData, AddressesOutsideTheGridAreRefusedAndReadAsEmpty) {
  TSheetGridData g = Grid(3, 3);
  struct Case {
    int col, row;
  } const bad[] = {{-1, 0}, {0, -1}, {3, 0}, {0, 3}, {1 << 30, 1}};
  for (const Case& c : bad) {
    EXPECT_THROW(g.SetCells(c.col, c.row, u"x"), sheetgrid::ESheetGridError) << c.col << "," << c.row;
    EXPECT_THROW(g.SetColors(c.col, c.row, 1), sheetgrid::ESheetGridError);
    EXPECT_THROW(g.SetComments(c.col, c.row, u"x"), sheetgrid::ESheetGridError);
    EXPECT_THROW(g.CreateBitmap(c.col, c.row, {1}), sheetgrid::ESheetGridError);
    EXPECT_EQ(g.Cells(c.col, c.row), u"");
    EXPECT_EQ(g.FontColors(c.col, c.row), sheetgrid::kBlack);
  }
  EXPECT_THROW(g.SetRowCount(-1), sheetgrid::ESheetGridError);
  EXPECT_THROW(g.SetRowCount(TSheetGridData::kMaxRows + 1), sheetgrid::ESheetGridError);
  EXPECT_THROW(g.SetColumnCount(TSheetGridData::kMaxCols + 1), sheetgrid::ESheetGridError);
  EXPECT_THROW(g.SetAngles(0, 0, 91), sheetgrid::ESheetGridError);
  EXPECT_THROW(g.MergeCells(0, 0, 0, 2), sheetgrid::ESheetGridError);
  EXPECT_THROW(g.AddNode(0, 0), sheetgrid::ESheetGridError);
  EXPECT_NO_THROW(g.SetAngles(0, 0, 255));  // stacked text
}

TEST(SheetGridData, MergedAreasKnowTheirBaseCellAndReplaceOverlappingOnes) {
  TSheetGridData g = Grid(20, 20);
  g.MergeCells(1, 1, 3, 2);  // B2:D3
  const auto info = g.MergeInfo(3, 2);
  EXPECT_EQ(info.BaseCol, 1);
  EXPECT_EQ(info.BaseRow, 1);
  EXPECT_EQ(info.ColSpan, 3);
  EXPECT_EQ(info.RowSpan, 2);
  EXPECT_TRUE(g.IsBaseCell(1, 1));
  EXPECT_FALSE(g.IsBaseCell(2, 1));
  EXPECT_TRUE(g.IsBaseCell(4, 1));
  EXPECT_FALSE(g.MergeInfo(4, 1).Merged());
  EXPECT_EQ(g.MergesIn(0, 0, 1, 1).size(), 1u);
  EXPECT_EQ(g.MergesIn(5, 5, 9, 9).size(), 0u);

  // An overlapping area replaces it; an area running off the grid is cut to it.
  g.MergeCells(3, 2, 2, 2);
  ASSERT_EQ(g.MergedAreas().size(), 1u);
  EXPECT_FALSE(g.MergeInfo(1, 1).Merged());
  g.MergeCells(18, 18, 10, 10);
  EXPECT_EQ(g.MergeInfo(19, 19).ColSpan, 2);
  // A very large area is found without indexing each of its cells.
  TSheetGridData big = Grid(1000, 1000);
  big.MergeCells(0, 0, 1000, 1000);
  EXPECT_EQ(big.MergeInfo(999, 999).BaseCol, 0);
  big.UnMergeCells(500, 500);
  EXPECT_FALSE(big.MergeInfo(999, 999).Merged());

  // Shrinking the grid cuts or drops areas.
  g.SetRowCount(19);
  EXPECT_EQ(g.MergeInfo(18, 18).RowSpan, 1);
  EXPECT_EQ(g.MergeInfo(18, 18).ColSpan, 2);
}

TEST(SheetGridData, AreasAddedOneByOneFindTheirOverlapsWhateverTheirSize) {
  TSheetGridData g = Grid(200, 200);
  // Side by side: each is indexed as it comes, none replaces another.
  for (int i = 0; i < 50; ++i) g.MergeCells((i % 10) * 2, (i / 10) * 2, 2, 2);
  ASSERT_EQ(g.MergedAreas().size(), 50u);
  EXPECT_EQ(g.MergeInfo(19, 9).BaseCol, 18);
  EXPECT_EQ(g.MergeInfo(19, 9).BaseRow, 8);
  // A single cell over an area unmerges it; the others stay found.
  g.MergeCells(3, 3, 1, 1);
  EXPECT_EQ(g.MergedAreas().size(), 49u);
  EXPECT_FALSE(g.MergeInfo(2, 2).Merged());
  EXPECT_EQ(g.MergeInfo(5, 3).BaseCol, 4);
  // A large area replaces the small ones under it; a small one over the large one replaces it.
  g.MergeCells(100, 100, 100, 100);
  g.MergeCells(0, 0, 100, 50);
  EXPECT_EQ(g.MergedAreas().size(), 2u);
  EXPECT_EQ(g.MergeInfo(19, 9).BaseCol, 0);
  g.MergeCells(150, 150, 2, 2);
  EXPECT_EQ(g.MergedAreas().size(), 2u);
  EXPECT_EQ(g.MergeInfo(151, 151).BaseCol, 150);
  EXPECT_FALSE(g.MergeInfo(120, 120).Merged());
}

TEST(SheetGridData, PositionsFollowSizesHiddenColumnsAndCollapsedNodes) {
  TSheetGridData g = Grid(10, 1000000);
  g.SetDefaultRowHeight(20);
  g.SetDefaultColumnWidth(64);
  g.SetRowHeights(1, 50);
  g.SetColWidths(2, 100);
  EXPECT_EQ(g.RowTop(0), 0);
  EXPECT_EQ(g.RowTop(2), 70);
  EXPECT_EQ(g.TotalHeight(), 20LL * 999999 + 50);
  EXPECT_EQ(g.RowAt(69), 1);
  EXPECT_EQ(g.RowAt(70), 2);
  EXPECT_EQ(g.RowAt(g.TotalHeight() - 1), 999999);
  EXPECT_EQ(g.RowAt(g.TotalHeight()), -1);
  EXPECT_EQ(g.RowAt(-1), -1);
  EXPECT_EQ(g.ColLeft(3), 64 + 64 + 100);

  // A hidden column takes no room and is skipped by the displayed-to-real mapping.
  g.HideColumn(1);
  EXPECT_EQ(g.ColumnCount(), 9);
  EXPECT_EQ(g.TotalColCount(), 10);
  EXPECT_EQ(g.HiddenColCount(), 1);
  EXPECT_EQ(g.ColLeft(3), 64 + 100);
  EXPECT_EQ(g.ColAt(64), 2);
  EXPECT_EQ(g.RealColIndex(1), 2);
  EXPECT_EQ(g.DisplColIndex(2), 1);
  EXPECT_EQ(g.DisplColIndex(1), -1);
  g.SetColumnCount(9);  // the shown columns: the hidden one comes on top
  EXPECT_EQ(g.TotalColCount(), 10);
  g.UnHideColumnsAll();
  EXPECT_EQ(g.ColumnCount(), 10);

  // A collapsed node hides the rows of its group but not itself.
  g.AddNode(10, 5);
  const int64_t before = g.TotalHeight();
  g.SetNodeExpanded(0, false);
  EXPECT_TRUE(g.RowVisible(10));
  EXPECT_FALSE(g.RowVisible(11));
  EXPECT_FALSE(g.RowVisible(14));
  EXPECT_TRUE(g.RowVisible(15));
  EXPECT_EQ(g.TotalHeight(), before - 4 * 20);
  EXPECT_EQ(g.RowAt(g.RowTop(10) + 20), 15);
  EXPECT_EQ(g.DisplayedRowCount(), 1000000 - 4);
  EXPECT_EQ(g.RealRowIndex(10), 10);
  EXPECT_EQ(g.RealRowIndex(11), 15);
  EXPECT_EQ(g.DisplRowIndex(15), 11);
  EXPECT_EQ(g.DisplRowIndex(12), -1);
  g.SetNodeExpanded(0, true);
  EXPECT_EQ(g.DisplayedRowCount(), 1000000);
  EXPECT_EQ(g.RealRowIndex(11), 11);
  EXPECT_EQ(g.TotalHeight(), before);
}

TEST(SheetGridData, CommentsPicturesAndClear) {
  TSheetGridData g = Grid(5, 5);
  int changes = 0;
  g.OnChange = [&changes] { ++changes; };
  g.BeginUpdate();
  g.SetComments(1, 1, u"check this");
  g.CreateBitmap(2, 2, {0x89, 'P', 'N', 'G'}, 32, 16, 3, 4);
  g.SetCells(0, 0, u"a");
  g.EndUpdate();
  EXPECT_EQ(changes, 1);  // told once for the whole update
  EXPECT_TRUE(g.HasComment(1, 1));
  EXPECT_EQ(g.Comments(1, 1), u"check this");
  ASSERT_NE(g.Bitmap(2, 2), nullptr);
  EXPECT_EQ(g.Bitmap(2, 2)->Width, 32);
  EXPECT_EQ(g.Bitmap(2, 2)->Dy, 4);
  g.CreateBitmap(2, 2, {1, 2});  // replaces
  EXPECT_EQ(g.Pictures().size(), 1u);
  g.SetComments(1, 1, u"");
  EXPECT_FALSE(g.HasComment(1, 1));

  // Shrinking drops what lies outside; Clear empties everything but the size.
  g.SetComments(4, 4, u"far");
  g.SetColumnCount(4);
  EXPECT_FALSE(g.HasComment(4, 4));
  g.SetFixedRows(1);
  g.Clear();
  EXPECT_EQ(g.Cells(0, 0), u"");
  EXPECT_EQ(g.Pictures().size(), 0u);
  EXPECT_EQ(g.StyleCount(), 1);
  EXPECT_EQ(g.RowCount(), 5);
  EXPECT_EQ(g.FixedRows(), 1);
}

// A hyperlink sits on the first cell it covers; its cells are cut to the grid, a link whose first cell
// falls outside goes, and Clear empties them.
TEST(SheetGridData, HyperlinksAreCutToTheGrid) {
  TSheetGridData g = Grid(6, 6);
  sheetgrid::TCellHyperlink link;
  link.Target = u"https://example.com/";
  link.ColSpan = 9;  // past the grid's last column
  link.RowSpan = 2;
  g.SetHyperlink(2, 3, link);
  ASSERT_NE(g.Hyperlink(2, 3), nullptr);
  EXPECT_EQ(g.Hyperlink(2, 3)->ColSpan, 4);
  EXPECT_EQ(g.Hyperlink(2, 3)->RowSpan, 2);
  EXPECT_EQ(g.Hyperlink(3, 3), nullptr);
  g.SetHyperlink(1, 5, link);
  EXPECT_EQ(g.HyperlinkCount(), 2);
  g.SetRowCount(4);  // row 5 goes, the link of row 3 keeps one row
  EXPECT_EQ(g.Hyperlink(1, 5), nullptr);
  EXPECT_EQ(g.Hyperlink(2, 3)->RowSpan, 1);
  g.SetColumnCount(4);
  EXPECT_EQ(g.Hyperlink(2, 3)->ColSpan, 2);
  EXPECT_THROW(g.SetHyperlink(4, 0, link), sheetgrid::ESheetGridError);
  g.RemoveHyperlink(2, 3);
  EXPECT_EQ(g.HyperlinkCount(), 0);
  g.SetHyperlink(1, 1, link);
  g.Clear();
  EXPECT_EQ(g.HyperlinkCount(), 0);
}

// The last row a merged area, comment, hyperlink or picture reaches: what lies there is kept when a
// copy appends rows below a sheet's texts. Each kind alone, then the farthest of several.
TEST(SheetGridData, TheLastObjectRowIsTheFarthestRowAnyObjectReaches) {
  sheetgrid::TCellHyperlink link;
  link.Target = u"https://example.com/";
  link.RowSpan = 3;
  const struct {
    const char* what;
    std::function<void(TSheetGridData&)> put;
    int last;
  } cases[] = {
      {"nothing", [](TSheetGridData&) {}, 0},
      {"a merge C8:D9", [](TSheetGridData& g) { g.MergeCells(3, 8, 2, 2); }, 9},
      {"a comment on E10", [](TSheetGridData& g) { g.SetComments(5, 10, u"note"); }, 10},
      {"a link on F11 over three rows", [&link](TSheetGridData& g) { g.SetHyperlink(6, 11, link); }, 13},
      {"a picture at B7",
       [](TSheetGridData& g) {
         g.CreateBitmap(2, 7, {1, 2, 3});
       },
       7},
      {"all of them",
       [&link](TSheetGridData& g) {
         g.CreateBitmap(2, 7, {1, 2, 3});
         g.SetHyperlink(6, 11, link);
         g.SetComments(5, 10, u"note");
         g.MergeCells(3, 8, 2, 2);
       },
       13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TSheetGridData g = Grid(8, 20);
    g.SetCells(1, 3, u"text");
    c.put(g);
    EXPECT_EQ(g.LastObjectRow(), c.last);
  }
}

}  // namespace

namespace {

TEST(SheetGridData, StylesByIndexAreSharedWithThePropertySetters) {
  TSheetGridData g = Grid(4, 4);
  sheetgrid::TCellStyle bold;
  bold.FontStyle = sheetgrid::fsBold;
  const uint32_t index = g.InternStyle(bold);
  EXPECT_EQ(g.InternStyle(bold), index);
  g.SetCell(1, 1, u"x", index);
  EXPECT_EQ(g.Cells(1, 1), u"x");
  EXPECT_EQ(g.FontStyles(1, 1), sheetgrid::fsBold);
  // The setter reaching the same look lands on the same shared style.
  g.SetFontStyles(2, 2, sheetgrid::fsBold);
  EXPECT_EQ(g.StyleIndex(2, 2), index);
  g.SetStyleIndex(2, 2, 0);
  EXPECT_EQ(g.FontStyles(2, 2), 0);
  EXPECT_EQ(g.StyleIndex(3, 3), 0u);  // a cell never touched has the default style
  EXPECT_THROW(g.SetStyleIndex(1, 1, 999), sheetgrid::ESheetGridError);
  EXPECT_THROW(g.SetCell(1, 1, u"y", 999), sheetgrid::ESheetGridError);
  EXPECT_THROW(g.StyleAt(999), sheetgrid::ESheetGridError);
  EXPECT_EQ(g.Cells(1, 1), u"x");
}

}  // namespace

// ---- cells filled when first asked for ----

namespace {

// Gives each cell of columns 1..3 the text "R<row>C<col>", a bold style for column 2 and a text source,
// and counts the rows it was asked for. While filling it reads the grid as a reader would (that must not
// fill again).
class TCountingFiller : public sheetgrid::TRowFiller {
 public:
  std::vector<std::pair<int, int>> Calls;
  void FillRows(TSheetGridData& grid, int first, int last) override {
    Calls.emplace_back(first, last);
    sheetgrid::TCellStyle bold;
    bold.FontStyle = sheetgrid::fsBold;
    const uint32_t boldIndex = grid.InternStyle(bold);
    for (int r = first; r <= last; ++r) {
      for (int c = 1; c <= 3; ++c) {
        const std::u16string text = u"R" + Num(r) + u"C" + Num(c);
        grid.SetCell(c, r, text, c == 2 ? boldIndex : grid.StyleIndex(c, r));
        sheetgrid::TCellSource s;
        s.Kind = sheetgrid::TCellSource::skText;
        s.Text = s.Shown = text;
        grid.SetSource(c, r, s);
      }
    }
  }
  static std::u16string Num(int n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
  }
  int RowsFilled() const {
    int n = 0;
    for (const auto& [first, last] : Calls) n += last - first + 1;
    return n;
  }
};

struct TLazyGrid {
  TSheetGridData Grid;
  std::shared_ptr<TCountingFiller> Filler = std::make_shared<TCountingFiller>();
  explicit TLazyGrid(int rows = 1000, int first = 1) {
    Grid.SetColumnCount(5);
    Grid.SetRowCount(rows);
    Grid.SetRowFiller(Filler, first, rows - 1);
  }
};

}  // namespace

TEST(SheetGridRowFiller, EveryKindOfCellReaderFillsTheBlockOfItsRowOnly) {
  using TRead = std::function<bool(const TSheetGridData&)>;
  const std::vector<std::pair<const char*, TRead>> readers = {
      {"CellText", [](const TSheetGridData& g) { return g.CellText(1, 130) == u"R130C1"; }},
      {"Cells", [](const TSheetGridData& g) { return g.Cells(3, 130) == u"R130C3"; }},
      {"HasCell", [](const TSheetGridData& g) { return g.HasCell(1, 130); }},
      {"Style", [](const TSheetGridData& g) { return g.FontStyles(2, 130) == sheetgrid::fsBold; }},
      {"StyleIndex", [](const TSheetGridData& g) { return g.StyleIndex(2, 130) != 0; }},
      {"Source", [](const TSheetGridData& g) { return g.Source(1, 130)->Text == u"R130C1"; }},
      {"Unchanged", [](const TSheetGridData& g) { return g.Unchanged(1, 130); }},
  };
  for (const auto& [name, read] : readers) {
    SCOPED_TRACE(name);
    TLazyGrid lazy;
    EXPECT_TRUE(lazy.Grid.RowOwed(130));
    EXPECT_TRUE(read(lazy.Grid));
    ASSERT_EQ(lazy.Filler->Calls.size(), 1u);
    EXPECT_EQ(lazy.Filler->Calls[0], std::make_pair(128, 191));
    EXPECT_FALSE(lazy.Grid.RowOwed(191));
    EXPECT_TRUE(lazy.Grid.RowOwed(192));
    EXPECT_TRUE(lazy.Grid.RowOwed(127));
    // Read again: filled once.
    EXPECT_TRUE(read(lazy.Grid));
    EXPECT_EQ(lazy.Filler->Calls.size(), 1u);
  }
}

TEST(SheetGridRowFiller, TheFirstBlockStartsAtTheFirstOwedRowAndTheLastEndsAtTheLast) {
  TLazyGrid lazy(100, 5);
  EXPECT_EQ(lazy.Grid.Cells(1, 4), u"");  // not owed
  EXPECT_TRUE(lazy.Filler->Calls.empty());
  EXPECT_EQ(lazy.Grid.Cells(1, 5), u"R5C1");
  EXPECT_EQ(lazy.Grid.Cells(1, 99), u"R99C1");
  ASSERT_EQ(lazy.Filler->Calls.size(), 2u);
  EXPECT_EQ(lazy.Filler->Calls[0], std::make_pair(5, 63));
  EXPECT_EQ(lazy.Filler->Calls[1], std::make_pair(64, 99));
  // Every row filled: the grid lets the filler go.
  EXPECT_FALSE(lazy.Grid.OwesRows());
  EXPECT_EQ(lazy.Filler.use_count(), 1);
}

TEST(SheetGridRowFiller, AnEditOfAnOwedRowGoesOnTopOfWhatTheRowOwes) {
  TLazyGrid lazy;
  lazy.Grid.SetCells(1, 300, u"typed");
  lazy.Grid.SetColors(3, 301, 0xFFFF0000);
  EXPECT_EQ(lazy.Grid.Cells(1, 300), u"typed");
  EXPECT_FALSE(lazy.Grid.Unchanged(1, 300));
  EXPECT_EQ(lazy.Grid.Source(1, 300)->Shown, u"R300C1");
  EXPECT_EQ(lazy.Grid.Cells(2, 300), u"R300C2");
  EXPECT_EQ(lazy.Grid.Cells(3, 301), u"R301C3");
  EXPECT_EQ(lazy.Grid.Colors(3, 301), 0xFFFF0000u);
  lazy.Grid.RemoveSource(1, 400);
  EXPECT_FALSE(lazy.Grid.Source(1, 400).has_value());
  EXPECT_EQ(lazy.Grid.Cells(1, 400), u"R400C1");
}

TEST(SheetGridRowFiller, AFillIsNoChangeButAnEditStillIs) {
  TLazyGrid lazy;
  int told = 0;
  lazy.Grid.OnChange = [&told] { ++told; };
  const uint64_t version = lazy.Grid.Version();
  EXPECT_EQ(lazy.Grid.Cells(1, 10), u"R10C1");
  lazy.Grid.FillAllRows();
  EXPECT_EQ(lazy.Filler->RowsFilled(), 999);
  EXPECT_EQ(lazy.Grid.Version(), version);
  EXPECT_EQ(told, 0);
  lazy.Grid.SetCells(1, 10, u"x");
  EXPECT_GT(lazy.Grid.Version(), version);
  EXPECT_EQ(told, 1);
}

TEST(SheetGridRowFiller, CopiesAndExchangesCarryWhatIsOwed) {
  TLazyGrid lazy;
  EXPECT_EQ(lazy.Grid.Cells(1, 1), u"R1C1");
  TSheetGridData copy = lazy.Grid;
  copy.SetCells(1, 500, u"copy's");
  EXPECT_EQ(copy.Cells(2, 500), u"R500C2");
  EXPECT_EQ(lazy.Grid.Cells(1, 500), u"R500C1");  // the original fills its own rows
  TSheetGridData other = Grid(2, 2);
  other.SwapContents(lazy.Grid);
  EXPECT_EQ(other.Cells(3, 900), u"R900C3");
  EXPECT_FALSE(lazy.Grid.OwesRows());
  TSheetGridData taken;
  taken.TakeContents(std::move(copy));
  EXPECT_EQ(taken.Cells(1, 700), u"R700C1");
  EXPECT_EQ(taken.Cells(1, 500), u"copy's");
  EXPECT_FALSE(copy.OwesRows());
}

TEST(SheetGridRowFiller, ClearAndAShorterGridDropWhatIsOwedBeyond) {
  {
    TLazyGrid lazy;
    lazy.Grid.Clear();
    EXPECT_FALSE(lazy.Grid.OwesRows());
    EXPECT_EQ(lazy.Grid.Cells(1, 10), u"");
    EXPECT_TRUE(lazy.Filler->Calls.empty());
  }
  {
    TLazyGrid lazy;
    lazy.Grid.SetRowCount(100);
    lazy.Grid.SetRowCount(1000);
    EXPECT_EQ(lazy.Grid.Cells(1, 500), u"");
    EXPECT_EQ(lazy.Grid.Cells(1, 99), u"R99C1");
    lazy.Grid.FillAllRows();
    EXPECT_EQ(lazy.Filler->RowsFilled(), 99);
    EXPECT_EQ(lazy.Filler.use_count(), 1);
  }
  {
    // Fewer columns: what the rows owe is read first, then cut with the rest.
    TLazyGrid lazy;
    lazy.Grid.SetColumnCount(3);
    EXPECT_FALSE(lazy.Grid.OwesRows());
    EXPECT_EQ(lazy.Grid.Cells(2, 800), u"R800C2");
    EXPECT_EQ(lazy.Grid.Cells(3, 800), u"");
  }
}

TEST(SheetGridRowFiller, WalksOverEveryCellSeeThemAllAndAStyleReferenceOutlivesAFill) {
  TLazyGrid lazy;
  EXPECT_EQ(lazy.Grid.SourceCount(), 999 * 3);
  TLazyGrid other;
  const sheetgrid::TCellStyle& before = other.Grid.Style(1, 0);
  for (int i = 0; i < 40; ++i) {
    sheetgrid::TCellStyle s;
    s.FontSize = 8 + i;
    other.Grid.InternStyle(s);
  }
  EXPECT_EQ(other.Grid.FontStyles(2, 999), sheetgrid::fsBold);
  EXPECT_EQ(before, sheetgrid::TCellStyle());
}
