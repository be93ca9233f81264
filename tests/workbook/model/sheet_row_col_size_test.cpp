// The active sheet's sizes for placing drawing objects: heights of rows with and without records,
// and runs of rows without records answered from the sheet, so long extents cost few look-ups.
#include "workbook/model/facade/sheet_row_col_size.h"

#include <gtest/gtest.h>

#include <string>

#include "workbook/drawingml/client_anchor.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
namespace {

constexpr int32_t LastRow = WbConsts::MaxRowIndex + 1;

// Counts every question the drawing code asks of the sheet.
class TCounting final : public TSheetRowColSize {
 public:
  using TSheetRowColSize::TSheetRowColSize;
  double GetDefaultRowHeightTwips() const override {
    return ++lookups, TSheetRowColSize::GetDefaultRowHeightTwips();
  }
  bool RowHasNoRecord(int32_t r) const override { return ++lookups, TSheetRowColSize::RowHasNoRecord(r); }
  double GetRowHeightTwips(int32_t r, bool z) const override {
    return ++lookups, TSheetRowColSize::GetRowHeightTwips(r, z);
  }
  double GetColWidth(int32_t c, bool z) const override {
    return ++lookups, TSheetRowColSize::GetColWidth(c, z);
  }
  int32_t LastRowOfDefaultRun(int32_t r) const override {
    return ++lookups, TSheetRowColSize::LastRowOfDefaultRun(r);
  }
  int32_t FirstRowOfDefaultRun(int32_t r) const override {
    return ++lookups, TSheetRowColSize::FirstRowOfDefaultRun(r);
  }
  mutable int64_t lookups = 0;
};

// The same sheet without run queries: every row is measured on its own.
class TRowByRow final : public TSheetRowColSize {
 public:
  using TSheetRowColSize::TSheetRowColSize;
  int32_t LastRowOfDefaultRun(int32_t r) const override { return r - 1; }
  int32_t FirstRowOfDefaultRun(int32_t r) const override { return r + 1; }
};

class SheetRowColSize : public ::testing::Test {
 protected:
  void SetUp() override {
    xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/styles/formats.xls");
    ASSERT_TRUE(xls.IsOpen());
    dataRows = xls.GetRowCount();
    xls.SetRowHeight(5000, 600);
    xls.SetRowHeight(500000, 900);
  }
  // The rows of rows with records: what a measure over them must visit at least.
  int32_t RecordCount() const {
    const TSheetRowColSize plain(xls);
    int32_t n = 0;
    for (int32_t r = 1; r <= xls.GetRowCount(); ++r) n += plain.RowHasNoRecord(r) ? 0 : 1;
    return n;
  }
  TXlsFile xls;
  int32_t dataRows = 0;
};

TEST_F(SheetRowColSize, RunsEndAtTheNextRowWithARecord) {
  TSheetRowColSize sizes(xls);
  ASSERT_LT(dataRows, 4990);
  EXPECT_EQ(sizes.GetRowHeightTwips(5000, false), 600);
  EXPECT_FALSE(sizes.RowHasNoRecord(500000));
  EXPECT_EQ(sizes.GetRowHeightTwips(4999, false), sizes.GetDefaultRowHeightTwips());

  const struct {
    int32_t row, last, first;
  } cases[] = {
      {4999, 4999, 0},  // first: after the last earlier record (checked below)
      {5001, 499999, 5001}, {499999, 499999, 5001}, {500001, LastRow, 500001}, {LastRow, LastRow, 500001},
      {5000, 4999, 5001},  // a row with a record: no run
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sizes.LastRowOfDefaultRun(c.row), c.last) << c.row;
    if (c.first) {
      EXPECT_EQ(sizes.FirstRowOfDefaultRun(c.row), c.first) << c.row;
    }
  }
  const int32_t start = sizes.FirstRowOfDefaultRun(4999);
  EXPECT_GT(start, 1);
  EXPECT_LE(start, 4999);
  EXPECT_FALSE(sizes.RowHasNoRecord(start - 1));  // the run starts right after a record

  // Rows that gain a record later are seen after a refresh.
  xls.SetRowHeight(70000, 300);
  sizes.Refresh();
  EXPECT_EQ(sizes.LastRowOfDefaultRun(5001), 69999);
}

TEST_F(SheetRowColSize, HugeExtentCostsFewLookupsAndMatchesTheRowByRowSum) {
  TCounting sizes(xls);
  const TClientAnchor a =
      TClientAnchor::CreateFromSize(TWbAnchorType::MoveAndResize, 1, 0, 1, 0, 1e9, 64, &sizes);
  EXPECT_EQ(a.Row2, LastRow);
  // A bounded number of questions per row with a record, none per default row.
  const int64_t bound = 100 + 12 * int64_t{RecordCount()};
  EXPECT_LT(sizes.lookups, bound);
  RecordProperty("lookups", static_cast<int>(sizes.lookups));
  RecordProperty("records", RecordCount());

  // The height over the runs equals the height measured row by row (run queries answered "none").
  TClientAnchor span = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 4990, 10, 1, 0, 500010, 20, 2, 0);
  double h = 0, w = 0, hRowByRow = 0;
  sizes.lookups = 0;
  span.CalcImageSize(h, w, sizes);
  EXPECT_LT(sizes.lookups, bound);
  TRowByRow rowByRow(xls);
  span.CalcImageSize(hRowByRow, w, rowByRow);
  EXPECT_GT(h, 495000 * 20.0);
  EXPECT_NEAR(h, hRowByRow, 1e-6 * h);
}

// The default font's measured width belongs to the workbook: a second size view of it reuses what the
// first measured, and the workbook forgets nothing when the view goes.
TEST_F(SheetRowColSize, TheMeasuredFontWidthIsTheWorkbooks) {
  TCachedFontWidth measured;
  measured.FontName = u"Arial";
  measured.Size = 200;
  measured.DigitWidth96 = 7.5;
  {
    TSheetRowColSize first(xls);
    first.SetCachedFontWidth(measured);
  }
  TSheetRowColSize second(xls);
  EXPECT_EQ(second.GetCachedFontWidth().DigitWidth96, 7.5);
  EXPECT_EQ(xls.GetCachedFontWidth().FontName, u"Arial");
}

}  // namespace
}  // namespace workbook
