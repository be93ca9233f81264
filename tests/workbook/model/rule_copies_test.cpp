// Data validations, conditional formats, merged ranges and hyperlinks of cells copied within their
// sheet, in every insert mode: the rules reaching into the source cover the copies (one next to the
// copies grows over them), the merged ranges and links inside it come along into each copy, and the
// validations are written as DV records over as many records as their areas need.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/rtl/byte_reader.h"
#include "tests/workbook/model/cell_range_of.h"
#include "workbook/model/data_validation_writer.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

namespace workbook {
namespace {

using model_test::R;

TDataValidationInfo WholeNumber() {
  TDataValidationInfo info;
  info.Create(TDataValidationDataType::WholeNumber, TDataValidationConditionType::Between, u"=1", u"=10",
              false, true, false, true, u"", u"", false, u"", u"", TDataValidationIcon::Stop);
  return info;
}

// The rule of the kind on the range (1-based): a validation or a conditional format.
void AddRule(TXlsFile& xls, const std::string& kind, const TXlsCellRange& range) {
  if (kind == "validation")
    xls.AddDataValidation(range, WholeNumber());
  else
    xls.AddConditionalFormat(TConditionalFormat::Create(
        {range}, {std::make_shared<TConditionalContainsBlanksRule>(1, false)}, false));
}

// Whether the cell (1-based) has the rule.
bool HasRule(TXlsFile& xls, const std::string& kind, int32_t row, int32_t col) {
  if (kind == "validation") {
    TXlsCellRange range;
    xls.GetDataValidation(row, col, range);
    return !range.IsNull();
  }
  for (int32_t i = 1; i <= xls.GetConditionalFormatCount(); ++i)
    for (const TXlsCellRange& r : xls.GetConditionalFormat(i).Ranges)
      if (r.HasCell(row, col)) return true;
  return false;
}

struct TCopyCase {
  const char* What;
  TXlsCellRange Rule, Range;
  int32_t DestRow, DestCol, Count;
  std::vector<int32_t> Modes;
  std::vector<std::pair<int32_t, int32_t>> Covered, Free;
};

// A value marks the cells that were there before; its cell moves with an insertion.
TEST(RuleCopies, CoverTheCopiesInEveryInsertMode) {
  const TCopyCase cases[] = {
      {"row 3 copied to row 4",
       R(3, 2, 3, 2),
       R(3, 1, 3, 26),
       4,
       1,
       1,
       {0, 2, 4},
       {{3, 2}, {4, 2}},
       {{5, 2}}},
      {"row 3 copied twice",
       R(3, 2, 3, 2),
       R(3, 1, 3, 26),
       4,
       1,
       2,
       {0, 2, 4},
       {{3, 2}, {4, 2}, {5, 2}},
       {{6, 2}}},
      {"column C copied to D", R(2, 3, 2, 3), R(1, 3, 20, 3), 1, 4, 1, {1, 3, 5}, {{2, 3}, {2, 4}}, {{2, 5}}},
      {"a rule that reaches past the copied rows",
       R(1, 2, 10, 2),
       R(3, 1, 3, 26),
       20,
       1,
       1,
       {0, 2, 4},
       {{20, 2}},
       {{20, 1}, {20, 3}}},
      {"row 5 copied above itself", R(5, 2, 5, 2), R(5, 1, 5, 26), 2, 1, 1, {0, 2, 4}, {{2, 2}}, {{3, 2}}},
      // The room is made beside the copies, in a band the source lies outside of: the source stays.
      {"row 3 copied to row 4, the room made in row 4",
       R(3, 2, 3, 2),
       R(3, 1, 3, 26),
       4,
       1,
       1,
       {1, 5},
       {{3, 2}, {4, 2}},
       {{5, 2}, {4, 3}}},
      {"rows 3 and 4 copied twice to row 10, the room made in rows 10 and 11",
       R(3, 2, 3, 2),
       R(3, 1, 4, 26),
       10,
       1,
       2,
       {5},
       {{3, 2}, {10, 2}, {10, 28}},
       {{11, 2}, {12, 2}, {10, 3}}},
      {"column B copied to D",
       R(3, 2, 3, 2),
       R(1, 2, 20, 2),
       1,
       4,
       1,
       {0, 1, 4, 5},
       {{3, 2}, {3, 4}},
       {{3, 3}, {4, 4}}},
      {"part of row 3 copied to row 8",
       R(3, 2, 3, 2),
       R(3, 2, 3, 3),
       8,
       2,
       1,
       {0, 1, 4, 5},
       {{3, 2}, {8, 2}},
       {{8, 3}, {9, 2}}},
  };
  for (const std::string kind : {"validation", "conditional format"}) {
    for (const TCopyCase& c : cases) {
      for (const int32_t mode : c.Modes) {
        SCOPED_TRACE(kind + ", " + c.What + ", insert mode " + std::to_string(mode));
        TXlsFile xls;
        xls.NewFile(1, TExcelFileFormat::v2007);
        AddRule(xls, kind, c.Rule);
        xls.InsertAndCopyRange(c.Range, c.DestRow, c.DestCol, c.Count, mode);
        for (const auto& [row, col] : c.Covered)
          EXPECT_TRUE(HasRule(xls, kind, row, col)) << row << "," << col;
        for (const auto& [row, col] : c.Free) EXPECT_FALSE(HasRule(xls, kind, row, col)) << row << "," << col;
      }
    }
  }
}

// A validation next to the copies grows over them instead of taking another area; copy mode 2 makes
// room and copies nothing.
TEST(RuleCopies, AValidationNextToTheCopiesGrows) {
  TXlsFile xls;
  xls.NewFile(1, TExcelFileFormat::v2007);
  xls.AddDataValidation(R(1, 2, 3, 2), WholeNumber());
  xls.InsertAndCopyRange(R(3, 1, 3, 26), 4, 1, 1, 2);
  EXPECT_EQ(xls.GetDataValidationRanges(1), (std::vector<TXlsCellRange>{R(1, 2, 4, 2)}));
  xls.InsertAndCopyRange(R(3, 1, 3, 26), 4, 1, 1, 2, 2);
  EXPECT_EQ(xls.GetDataValidationRanges(1), (std::vector<TXlsCellRange>{R(1, 2, 5, 2)}));
}

// The merged ranges inside the source are merged again in each copy, where its cells land: the source
// is taken where it stands once the room is made, moved on only when it lies in the band of cells that
// shifted (as the cells read it). A value in the merged range's first cell shows where the cells went.
TEST(MergedRangeCopies, LandWithTheCellsInEveryInsertMode) {
  struct TCase {
    const char* What;
    TXlsCellRange Range, Merged;
    int32_t DestRow, DestCol, Count, Mode, CopyMode;
    std::vector<TXlsCellRange> After;                 // the merged ranges, in any order
    std::vector<std::pair<int32_t, int32_t>> Values;  // the cells holding the value
  };
  const TCase cases[] = {
      // Cells shifted down: the band is the copies' columns from the destination row on.
      {"in the band, shifted down",
       R(10, 2, 10, 4),
       R(10, 3, 10, 4),
       4,
       2,
       1,
       4,
       0,
       {R(11, 3, 11, 4), R(4, 3, 4, 4)},
       {{11, 3}, {4, 3}}},
      {"above the insertion, shifted down",
       R(2, 2, 2, 4),
       R(2, 3, 2, 4),
       4,
       2,
       1,
       4,
       0,
       {R(2, 3, 2, 4), R(4, 3, 4, 4)},
       {{2, 3}, {4, 3}}},
      {"left of the band, shifted down",
       R(10, 2, 10, 4),
       R(10, 3, 10, 4),
       4,
       8,
       1,
       4,
       0,
       {R(10, 3, 10, 4), R(4, 9, 4, 10)},
       {{10, 3}, {4, 9}}},
      {"overlapping the band, shifted down",
       R(10, 2, 10, 5),
       R(10, 4, 10, 5),
       4,
       4,
       1,
       4,
       0,
       {R(11, 4, 11, 5), R(4, 6, 4, 7)},
       {{11, 4}, {4, 6}}},
      {"in the band, twice, shifted down",
       R(10, 2, 10, 4),
       R(10, 3, 10, 4),
       4,
       2,
       2,
       4,
       0,
       {R(12, 3, 12, 4), R(4, 3, 4, 4), R(5, 3, 5, 4)},
       {{12, 3}, {4, 3}, {5, 3}}},
      // Cells shifted right: the band is the copies' rows from the destination column on.
      {"in the band, shifted right",
       R(2, 10, 4, 10),
       R(3, 10, 4, 10),
       2,
       5,
       1,
       5,
       0,
       {R(3, 11, 4, 11), R(3, 5, 4, 5)},
       {{3, 11}, {3, 5}}},
      {"left of the insertion, shifted right",
       R(2, 2, 4, 2),
       R(3, 2, 4, 2),
       2,
       5,
       1,
       5,
       0,
       {R(3, 2, 4, 2), R(3, 5, 4, 5)},
       {{3, 2}, {3, 5}}},
      {"above the band, shifted right",
       R(2, 10, 4, 10),
       R(3, 10, 4, 10),
       10,
       5,
       1,
       5,
       0,
       {R(3, 10, 4, 10), R(11, 5, 12, 5)},
       {{3, 10}, {11, 5}}},
      {"overlapping the band, shifted right",
       R(2, 10, 5, 10),
       R(4, 10, 5, 10),
       4,
       5,
       1,
       5,
       0,
       {R(4, 11, 5, 11), R(6, 5, 7, 5)},
       {{4, 11}, {6, 5}}},
      // Whole rows and columns.
      {"a row copied below itself",
       R(3, 1, 3, 26),
       R(3, 2, 3, 3),
       4,
       1,
       2,
       2,
       0,
       {R(3, 2, 3, 3), R(4, 2, 4, 3), R(5, 2, 5, 3)},
       {{3, 2}, {4, 2}, {5, 2}}},
      {"a row copied above itself",
       R(10, 1, 10, 26),
       R(10, 2, 10, 3),
       4,
       1,
       1,
       2,
       0,
       {R(11, 2, 11, 3), R(4, 2, 4, 3)},
       {{11, 2}, {4, 2}}},
      {"a column copied right of itself",
       R(1, 2, 30, 2),
       R(2, 2, 3, 2),
       1,
       4,
       1,
       3,
       0,
       {R(2, 2, 3, 2), R(2, 4, 3, 4)},
       {{2, 2}, {2, 4}}},
      // Copy mode 2 makes the room and copies nothing.
      {"room only", R(10, 2, 10, 4), R(10, 3, 10, 4), 4, 2, 1, 4, 2, {R(11, 3, 11, 4)}, {{11, 3}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TXlsFile xls;
    xls.NewFile(1, TExcelFileFormat::v2007);
    xls.MergeCells(c.Merged.Top, c.Merged.Left, c.Merged.Bottom, c.Merged.Right);
    xls.SetCellValue(c.Merged.Top, c.Merged.Left, TCellValue(7));
    xls.InsertAndCopyRange(c.Range, c.DestRow, c.DestCol, c.Count, c.Mode, c.CopyMode);
    const auto text = [](const TXlsCellRange& r) {
      return std::to_string(r.Top) + "," + std::to_string(r.Left) + ":" + std::to_string(r.Bottom) + "," +
             std::to_string(r.Right);
    };
    std::vector<std::string> merged, expected;
    for (int32_t i = 1; i <= xls.GetCellMergedListCount(); ++i)
      merged.push_back(text(xls.GetCellMergedList(i)));
    for (const TXlsCellRange& r : c.After) expected.push_back(text(r));
    std::sort(merged.begin(), merged.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(merged, expected);
    std::vector<std::pair<int32_t, int32_t>> values;
    for (int32_t row = 1; row <= 20; ++row)
      for (int32_t col = 1; col <= 30; ++col) {
        int32_t xf = -1;
        if (!xls.GetCellValueOnSheet(1, row, col, xf).IsEmpty()) values.emplace_back(row, col);
      }
    std::vector<std::pair<int32_t, int32_t>> expectedValues = c.Values;
    std::sort(expectedValues.begin(), expectedValues.end());
    EXPECT_EQ(values, expectedValues);
  }
}

// The hyperlinks inside the source come along into each copy, where its cells land (the source taken
// where the room left it, as above); copy mode 2 copies none.
TEST(HyperlinkCopies, LandWithTheCellsInEveryInsertMode) {
  struct TCase {
    const char* What;
    TXlsCellRange Range, Link;
    int32_t DestRow, DestCol, Count, Mode, CopyMode;
    std::vector<TXlsCellRange> After;  // in any order
  };
  const TCase cases[] = {
      {"a row copied twice below itself",
       R(3, 1, 3, 26),
       R(3, 2, 3, 3),
       4,
       1,
       2,
       2,
       0,
       {R(3, 2, 3, 3), R(4, 2, 4, 3), R(5, 2, 5, 3)}},
      {"a row copied above itself",
       R(10, 1, 10, 26),
       R(10, 2, 10, 2),
       4,
       1,
       1,
       2,
       0,
       {R(11, 2, 11, 2), R(4, 2, 4, 2)}},
      {"a column copied right of itself",
       R(1, 2, 30, 2),
       R(2, 2, 2, 2),
       1,
       4,
       1,
       3,
       0,
       {R(2, 2, 2, 2), R(2, 4, 2, 4)}},
      {"in the band, shifted down",
       R(10, 2, 10, 4),
       R(10, 3, 10, 3),
       4,
       2,
       1,
       4,
       0,
       {R(11, 3, 11, 3), R(4, 3, 4, 3)}},
      {"left of the band, shifted down",
       R(10, 2, 10, 4),
       R(10, 3, 10, 3),
       4,
       8,
       1,
       4,
       0,
       {R(10, 3, 10, 3), R(4, 9, 4, 9)}},
      {"in the band, shifted right",
       R(2, 10, 4, 10),
       R(3, 10, 3, 10),
       2,
       5,
       1,
       5,
       0,
       {R(3, 11, 3, 11), R(3, 5, 3, 5)}},
      {"above the band, shifted right",
       R(2, 10, 4, 10),
       R(3, 10, 3, 10),
       10,
       5,
       1,
       5,
       0,
       {R(3, 10, 3, 10), R(11, 5, 11, 5)}},
      {"room only", R(3, 1, 3, 26), R(3, 2, 3, 3), 4, 1, 1, 2, 2, {R(3, 2, 3, 3)}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TXlsFile xls;
    xls.NewFile(1, TExcelFileFormat::v2007);
    THyperLink link;
    link.Text = u"http://example.com/";
    xls.AddHyperLink(c.Link, link);
    xls.InsertAndCopyRange(c.Range, c.DestRow, c.DestCol, c.Count, c.Mode, c.CopyMode);
    const auto text = [](const TXlsCellRange& r) {
      return std::to_string(r.Top) + "," + std::to_string(r.Left) + ":" + std::to_string(r.Bottom) + "," +
             std::to_string(r.Right);
    };
    std::vector<std::string> links, expected;
    for (int32_t i = 1; i <= xls.GetHyperLinkCount(); ++i) {
      links.push_back(text(xls.GetHyperLinkCellRange(i)));
      EXPECT_EQ(xls.GetHyperLink(i).Text, link.Text);
    }
    for (const TXlsCellRange& r : c.After) expected.push_back(text(r));
    std::sort(links.begin(), links.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(links, expected);
  }
}

// The DV records: at most 432 areas each, the areas of rows past the old format clamped to its last row.
TEST(RuleCopies, ValidationsAreWrittenOverAsManyRecordsAsTheirAreasNeed) {
  struct TCase {
    int32_t Areas;
    std::vector<int32_t> PerRecord;
  };
  for (const TCase& c : {TCase{1, {1}}, TCase{432, {432}}, TCase{433, {432, 1}}, TCase{865, {432, 432, 1}}}) {
    SCOPED_TRACE(c.Areas);
    TXlsFile xls;
    xls.NewFile(1, TExcelFileFormat::v2007);
    for (int32_t i = 0; i < c.Areas; ++i) xls.AddDataValidation(R(2 * i + 1, 1, 2 * i + 1, 1), WholeNumber());
    ASSERT_EQ(xls.GetDataValidationCount(), 1);
    const TDataValidationRecords records =
        Biff8DataValidationRecords(TXlsFileInternals::GetSheet(xls, 1).DataValidations, nullptr);
    ASSERT_EQ(records.DV.size(), c.PerRecord.size());
    ASSERT_EQ(records.DVal.size(), 18u);
    EXPECT_EQ(rtl::LoadLE<uint32_t>(records.DVal.data() + 14), c.PerRecord.size());
    for (size_t k = 0; k < records.DV.size(); ++k) {
      const std::vector<uint8_t>& dv = records.DV[k];
      const size_t refs = dv.size() - 8 * static_cast<size_t>(c.PerRecord[k]);
      ASSERT_GE(refs, 2u);
      EXPECT_EQ(rtl::LoadLE<uint16_t>(dv.data() + refs - 2), c.PerRecord[k]);
      // Each record's first area: row 2 * (k * 432) + 1, 0-based.
      EXPECT_EQ(rtl::LoadLE<uint16_t>(dv.data() + refs), 2 * 432 * k);
    }
  }
  TXlsFile xls;
  xls.NewFile(1, TExcelFileFormat::v2007);
  xls.AddDataValidation(R(60000, 2, 70000, 2), WholeNumber());
  const TDataValidationRecords records =
      Biff8DataValidationRecords(TXlsFileInternals::GetSheet(xls, 1).DataValidations, nullptr);
  ASSERT_EQ(records.DV.size(), 1u);
  const std::vector<uint8_t>& dv = records.DV[0];
  const uint8_t* area = dv.data() + dv.size() - 8;
  EXPECT_EQ(rtl::LoadLE<uint16_t>(area), 59999);
  EXPECT_EQ(rtl::LoadLE<uint16_t>(area + 2), 65535);
  EXPECT_EQ(rtl::LoadLE<uint16_t>(area + 4), 1);
  EXPECT_EQ(rtl::LoadLE<uint16_t>(area + 6), 1);
  // A range saved alone writes the areas lying wholly inside it (0-based).
  const TXlsCellRange above = R(0, 0, 100, 10), around = R(59000, 0, 70000, 10);
  EXPECT_TRUE(
      Biff8DataValidationRecords(TXlsFileInternals::GetSheet(xls, 1).DataValidations, &above).DV.empty());
  EXPECT_EQ(Biff8DataValidationRecords(TXlsFileInternals::GetSheet(xls, 1).DataValidations, &around).DV,
            records.DV);
}

}  // namespace
}  // namespace workbook
