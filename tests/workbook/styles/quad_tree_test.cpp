// The range quad tree: leaves, splits, wrappers, straddlers and the regions of its answers.
#include "workbook/styles/quad_tree.h"

#include <gtest/gtest.h>

#include <random>

using namespace workbook;

namespace {
// The range comes from new and the tests do not delete it, so it belongs in a tree built with
// true. The random test below keeps its ranges in a vector and builds its tree with false.
TExcelRange* Cell(int32_t r, int32_t c) { return new TExcelRange{r, c, r, c}; }
void ExpectRegion(const TExcelRange& g, int32_t fr, int32_t fc, int32_t lr, int32_t lc) {
  EXPECT_EQ(g.FirstRow, fr);
  EXPECT_EQ(g.FirstCol, fc);
  EXPECT_EQ(g.LastRow, lr);
  EXPECT_EQ(g.LastCol, lc);
}
}  // namespace

TEST(QuadTree, EmptyTreeAndRootLeaf) {
  TQuadTree<TExcelRange> tree(true);
  std::vector<TExcelRange*> found;
  TExcelRange region;
  EXPECT_FALSE(tree.FindAt(0, 0, found, region));
  std::vector<TExcelRange*> added;
  // Range i covers rows 2i to 2i+1 and columns i to i+3, so the nine together span rows 0 to 17
  // and columns 0 to 11.
  for (int i = 0; i < 9; ++i) {
    added.push_back(new TExcelRange{i * 2, i, i * 2 + 1, i + 3});
    tree.Insert(added.back());
  }
  ASSERT_TRUE(tree.FindAt(5, 5, found, region));
  // A leaf answers with its whole list in insertion order, not just the ranges that hold the cell.
  // Callers must still test each range.
  EXPECT_EQ(found, added);
  ExpectRegion(region, 0, 0, 17, 11);
  EXPECT_FALSE(tree.FindAt(18, 0, found, region));
  EXPECT_TRUE(tree.Root()->IsLeaf());
}

TEST(QuadTree, SplitAtTenAndWrapOutside) {
  TQuadTree<TExcelRange> tree(true);
  std::vector<TExcelRange*> cells;
  // The tenth range splits the root. Rows 0 to 9 need a square of 16, halved into quadrants of 8.
  for (int r = 0; r < 10; ++r) {
    cells.push_back(Cell(r, 0));
    tree.Insert(cells.back());
  }
  ExpectRegion(tree.Root()->Bounds(), 0, 0, 15, 15);
  ExpectRegion(tree.Root()->Child(true, true)->Bounds(), 0, 0, 7, 7);
  ExpectRegion(tree.Root()->Child(false, true)->Bounds(), 8, 0, 15, 7);
  std::vector<TExcelRange*> found;
  TExcelRange region;
  ASSERT_TRUE(tree.FindAt(3, 0, found, region));
  EXPECT_EQ(found, std::vector<TExcelRange*>(cells.begin(), cells.begin() + 8));
  ExpectRegion(region, 0, 0, 7, 7);
  TExcelRange* far = Cell(100, 0);
  // Row 100 lies outside the 16 square, so the root grows to 128, the next power of two that holds
  // it.
  tree.Insert(far);
  ExpectRegion(tree.Root()->Bounds(), 0, 0, 127, 127);
  ASSERT_TRUE(tree.FindAt(100, 0, found, region));
  EXPECT_EQ(found, std::vector<TExcelRange*>{far});
  ExpectRegion(region, 64, 0, 127, 63);
  ASSERT_TRUE(tree.FindAt(9, 0, found, region));
  // The look-up for row 9 also returns far, which does not contain that row, and lists it first.
  EXPECT_EQ(found, (std::vector<TExcelRange*>{far, cells[8], cells[9]}));
  tree.Clear();
  EXPECT_FALSE(tree.FindAt(3, 0, found, region));
}

TEST(QuadTree, StraddlersAndOneCellSquares) {
  TQuadTree<TExcelRange> tree(true);
  std::vector<TExcelRange*> same;
  // Eleven equal cells cannot be separated by splitting, so they end as straddlers of the root.
  for (int i = 0; i < 11; ++i) {
    same.push_back(Cell(5, 5));
    tree.Insert(same.back());
  }
  std::vector<TExcelRange*> found;
  TExcelRange region;
  ASSERT_TRUE(tree.FindAt(5, 5, found, region));
  EXPECT_EQ(found, same);
  EXPECT_EQ(tree.Root()->Straddlers().size(), 11u);
  // A range crossing the centre stays at the internal node and answers every cell under it.
  TQuadTree<TExcelRange> t2(true);
  for (int r = 0; r < 9; ++r) t2.Insert(Cell(r, 0));
  TExcelRange* wide = new TExcelRange{0, 0, 15, 15};
  t2.Insert(wide);
  // One probe falls in each quadrant of the 16 square.
  for (auto [r, c] : {std::pair{0, 0}, {15, 15}, {8, 3}, {3, 12}}) {
    ASSERT_TRUE(t2.FindAt(r, c, found, region));
    EXPECT_EQ(found.front(), wide);
    EXPECT_TRUE(region.Contains(r, c));
  }
}

TEST(QuadTree, AnswersAgreeWithAScanOfRandomRanges) {
  std::mt19937 rng(7);
  TQuadTree<TExcelRange> tree(false);
  std::vector<TExcelRange> ranges(3000);
  for (auto& r : ranges) {
    r.FirstRow = int32_t(rng() % 5000);
    r.FirstCol = int32_t(rng() % 200);
    // About one range in eight may reach 400 rows; the others stay within 6.
    r.LastRow = r.FirstRow + int32_t(rng() % (rng() % 8 == 0 ? 400 : 6));
    r.LastCol = r.FirstCol + int32_t(rng() % 5);
    tree.Insert(&r);
  }
  std::vector<TExcelRange*> found;
  TExcelRange region;
  for (int q = 0; q < 2000; ++q) {
    // Columns from 204 lie beyond any range, since 199 + 4 is the highest last column.
    const int32_t row = int32_t(rng() % 5400), col = int32_t(rng() % 210);
    const bool any = tree.FindAt(row, col, found, region);
    for (const auto& r : ranges) {
      if (!r.Contains(row, col)) continue;
      ASSERT_TRUE(any);
      EXPECT_NE(std::find(found.begin(), found.end(), &r), found.end()) << row << "," << col;
    }
    if (!any) continue;
    EXPECT_TRUE(region.Contains(row, col));
    // Every range that meets the region is in the answer.
    for (const auto& r : ranges) {
      // This makes an answer valid for each cell of its region, so it can be reused there.
      const bool meets = r.FirstRow <= region.LastRow && r.LastRow >= region.FirstRow &&
                         r.FirstCol <= region.LastCol && r.LastCol >= region.FirstCol;
      if (meets) {
        EXPECT_NE(std::find(found.begin(), found.end(), &r), found.end());
      }
    }
  }
}
