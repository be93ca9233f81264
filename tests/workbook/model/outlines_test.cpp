// Outlines through the workbook interface: levels, nodes, collapsing to a level, collapsing and
// expanding one group, subtotal captions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

namespace workbook {
namespace {

// Rows 1..7 at levels 0 1 2 2 1 0 0, summaries below: row 5 sums the level-2 group 3-4, row 6 the
// level-1 group 2-5.
struct TOutlineBook {
  TXlsFile xls;
  TOutlineBook() {
    xls.OpenBytes(GetEmptyWorkbookStream(TExcelFileFormat::v2016));
    xls.SetOutlineSummaryRowsBelowDetail(true);
    xls.SetRowOutlineLevel(2, 5, 1);
    xls.SetRowOutlineLevel(3, 4, 2);
    xls.SetRowHeight(7, 300);  // rows 6 and 7 in the used range
  }
  std::string Hidden() const {
    std::string s;
    for (int32_t r = 1; r <= 7; ++r) s += xls.GetRowHidden(r) ? 'h' : '.';
    return s;
  }
  std::string Collapsed() const {
    std::string s;
    for (int32_t r = 1; r <= 7; ++r)
      s += (TXlsFileInternals::GetSheet(xls, 1).Cells.GetRowOptions(r - 1) & 0x10) ? 'c' : '.';
    return s;
  }
};

TEST(Outlines, LevelsAndTheirChecks) {
  TOutlineBook b;
  TXlsFile& xls = b.xls;
  std::vector<int32_t> levels;
  for (int32_t r = 1; r <= 8; ++r) levels.push_back(xls.GetRowOutlineLevel(r));
  EXPECT_EQ(levels, (std::vector<int32_t>{0, 1, 2, 2, 1, 0, 0, 0}));
  const int32_t rows = xls.GetRowCount();
  xls.SetRowOutlineLevel(5, 3, 1);    // last before first: nothing
  xls.SetRowOutlineLevel(20, 30, 0);  // level 0 on rows without records: untouched
  EXPECT_EQ(xls.GetRowCount(), rows);
  EXPECT_EQ(xls.GetRowOutlineLevel(5), 1);
  xls.SetColOutlineLevel(4, 5, 1);
  EXPECT_EQ(xls.GetColOutlineLevel(4), 1);
  EXPECT_EQ(xls.GetColOutlineLevel(6), 0);
  EXPECT_TRUE(TXlsFileInternals::GetSheet(xls, 1).SheetGlobals.Guts->NeedsRecalc);

  struct {
    std::function<void()> Call;
    int32_t Code;
  } errors[] = {
      {[&] { xls.GetRowOutlineLevel(1048577); }, 3},  {[&] { xls.SetRowOutlineLevel(1, 2, 8); }, 5},
      {[&] { xls.SetRowOutlineLevel(1, 0, 1); }, 3},  {[&] { xls.SetColOutlineLevel(1, 16385, 1); }, 4},
      {[&] { xls.SetColOutlineLevel(1, 2, -1); }, 5}, {[&] { xls.CollapseOutlineRows(1, 0, 0, 4); }, 3},
  };
  for (size_t i = 0; i < std::size(errors); ++i) EXPECT_EQ(CoreErrorOf(errors[i].Call), errors[i].Code) << i;
}

TEST(Outlines, NodesFollowTheSummaryDirection) {
  TOutlineBook b;
  TXlsFile& xls = b.xls;
  std::string nodes;
  for (int32_t r = 1; r <= 7; ++r) nodes += xls.IsOutlineNodeRow(r) ? 'n' : '.';
  EXPECT_EQ(nodes, "....nn.");
  xls.SetOutlineSummaryRowsBelowDetail(false);
  nodes.clear();
  for (int32_t r = 1; r <= 7; ++r) nodes += xls.IsOutlineNodeRow(r) ? 'n' : '.';
  EXPECT_EQ(nodes, ".n.....");
  // Rows 1 and 2 are never nodes with summaries below, whatever their levels.
  TXlsFile top;
  top.OpenBytes(GetEmptyWorkbookStream(TExcelFileFormat::v2016));
  top.SetOutlineSummaryRowsBelowDetail(true);
  top.SetRowOutlineLevel(1, 1, 1);
  top.SetRowHeight(3, 300);
  EXPECT_FALSE(top.IsOutlineNodeRow(2));
}

TEST(Outlines, CollapseToALevel) {
  const struct {
    int32_t Level;
    std::string Hidden, Collapsed;
  } cases[] = {
      {1, ".hhhh..", "......."},
      {2, "..hh...", "....c.."},
      {8, ".......", "......."},
      {0, ".hhhh..", "......."},  // below 1: as 1
  };
  for (const auto& c : cases) {
    TOutlineBook b;
    b.xls.CollapseOutlineRows(c.Level, 0, 1, 1000);
    EXPECT_EQ(b.Hidden(), c.Hidden) << c.Level;
    EXPECT_EQ(b.Collapsed(), c.Collapsed) << c.Level;
  }
  TOutlineBook marked;
  marked.xls.CollapseOutlineRows(1, 1, 1, 7);  // mode 1 flags the hidden node 5
  EXPECT_EQ(marked.Collapsed(), "....c..");
  marked.xls.CollapseOutlineRows(1, 2, 1, 7);  // mode 2 clears it
  EXPECT_EQ(marked.Collapsed(), ".......");
}

TEST(Outlines, CollapseAndExpandOneGroup) {
  TOutlineBook b;
  TXlsFile& xls = b.xls;
  xls.CollapseOutlineNodeRow(5, true);  // the inner group
  EXPECT_EQ(b.Hidden(), "..hh...");
  EXPECT_EQ(b.Collapsed(), "....c..");
  EXPECT_TRUE(xls.IsOutlineRowCollapsed(5));
  EXPECT_FALSE(xls.IsOutlineRowCollapsed(6));
  EXPECT_FALSE(xls.IsOutlineRowCollapsed(4));  // no node

  xls.CollapseOutlineNodeRow(6, true);  // the outer group
  EXPECT_EQ(b.Hidden(), ".hhhh..");
  EXPECT_TRUE(xls.IsOutlineRowCollapsed(6));
  // Expanding the outer group leaves the inner one, whose summary is flagged, folded.
  xls.CollapseOutlineNodeRow(6, false);
  EXPECT_EQ(b.Hidden(), "..hh...");
  xls.CollapseOutlineNodeRow(5, false);
  EXPECT_EQ(b.Hidden(), ".......");
  EXPECT_EQ(b.Collapsed(), ".......");
  xls.CollapseOutlineNodeRow(4, true);  // no node: nothing
  EXPECT_EQ(b.Hidden(), ".......");
}

TEST(Outlines, SubtotalFunctionNames) {
  const std::pair<int32_t, const char16_t*> cases[] = {
      {1, u"Average"}, {2, u"Count"},  {3, u"Count"},     {4, u"Max"},     {5, u"Min"},
      {6, u"Product"}, {7, u"StdDev"}, {8, u"StdDevp"},   {9, u"Total"},   {10, u"Var"},
      {11, u"Varp"},   {12, u"Total"}, {101, u"Average"}, {109, u"Total"}, {0, u"Total"},
  };
  for (const auto& [number, name] : cases)
    EXPECT_EQ(TXlsFile::GetSubtotalFunctionName(number), name) << number;
}

}  // namespace
}  // namespace workbook
