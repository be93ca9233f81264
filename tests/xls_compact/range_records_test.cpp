// Conditional formats and data validations of a worksheet: moved with rows and columns, written in the
// worksheet's record order, split when they hold many ranges.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/rtl/errors.h"
#include "tests/support/biff_records.h"
#include "tests/support/compound_file_builder.h"
#include "tests/support/le_append.h"
#include "xls_compact/ole2_file.h"
#include "xls_compact/records/cond_fmt.h"
#include "xls_compact/template/new_workbook_template.h"
#include "xls_compact/workbook.h"
#include "xls_compact/xls_file.h"
#include "xls_compact/xls_stream.h"

namespace xls_compact {
namespace {

using Bytes = std::vector<uint8_t>;
using tess_test::Put16;
using tess_test::Put32;

struct Rec {
  uint16_t Id;
  Bytes Data;
};

std::vector<Rec> RangeRecords(const Bytes& s) {
  std::vector<Rec> out;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(s))
    out.push_back({r.Id, Bytes(r.Body.begin(), r.Body.end())});
  return out;
}

// The records of the first worksheet (after the globals' EOF).
std::vector<Rec> SheetRecords(const Bytes& stream) {
  std::vector<Rec> all = RangeRecords(stream);
  size_t i = 0;
  while (i < all.size() && all[i].Id != 0x000A) ++i;
  return std::vector<Rec>(all.begin() + static_cast<long>(i + 1), all.end());
}

void PutRecord(Bytes& out, uint16_t id, const Bytes& data) {
  Put16(out, id);
  Put16(out, static_cast<uint16_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}
uint16_t W(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// A reference token to an absolute cell ($C$row+1).
Bytes RefToken(uint16_t row, uint16_t col) {
  Bytes t{0x24};
  Put16(t, row);
  Put16(t, col);
  return t;
}

struct Range {
  uint16_t R1, R2, C1, C2;
};

Bytes CondFmt(const std::vector<Range>& ranges, uint16_t cfs) {
  Bytes d;
  Put16(d, cfs);
  Put16(d, 1);
  Range all = ranges[0];
  for (const Range& r : ranges) {
    all.R1 = std::min(all.R1, r.R1);
    all.R2 = std::max(all.R2, r.R2);
    all.C1 = std::min(all.C1, r.C1);
    all.C2 = std::max(all.C2, r.C2);
  }
  for (uint16_t v : {all.R1, all.R2, all.C1, all.C2}) Put16(d, v);
  Put16(d, static_cast<uint16_t>(ranges.size()));
  for (const Range& r : ranges)
    for (uint16_t v : {r.R1, r.R2, r.C1, r.C2}) Put16(d, v);
  return d;
}

// CF "cell value between formula 1 and formula 2", no formatting blocks.
Bytes CF(const Bytes& f1, const Bytes& f2) {
  Bytes d{1, 1};
  Put16(d, static_cast<uint16_t>(f1.size()));
  Put16(d, static_cast<uint16_t>(f2.size()));
  Put32(d, 0);
  Put16(d, 0);
  d.insert(d.end(), f1.begin(), f1.end());
  d.insert(d.end(), f2.begin(), f2.end());
  return d;
}

Bytes DV(const Bytes& f1, const Bytes& f2, const std::vector<Range>& ranges) {
  Bytes d;
  Put32(d, 0x00000101);                                         // whole number, error style stop
  for (int i = 0; i < 4; ++i) d.insert(d.end(), {1, 0, 0, 0});  // empty texts as one 0 character
  for (const Bytes* f : {&f1, &f2}) {
    Put16(d, static_cast<uint16_t>(f->size()));
    Put16(d, 0);
    d.insert(d.end(), f->begin(), f->end());
  }
  Put16(d, static_cast<uint16_t>(ranges.size()));
  for (const Range& r : ranges)
    for (uint16_t v : {r.R1, r.R2, r.C1, r.C2}) Put16(d, v);
  return d;
}

Bytes Dval(uint32_t count) {
  Bytes d;
  Put16(d, 0);
  Put32(d, 0);
  Put32(d, 0);
  Put32(d, 0xFFFFFFFF);
  Put32(d, count);
  return d;
}

// The new workbook with the records spliced in before its worksheet's EOF.
void LoadWith(TWorkbook& wb, const Bytes& extra) {
  TWorkbook blank;
  blank.NewFile();
  Bytes s = blank.SaveWorkbookStream();
  ASSERT_GE(s.size(), 4u);
  ASSERT_EQ(W(s, s.size() - 4), 0x000A);
  s.insert(s.end() - 4, extra.begin(), extra.end());
  wb.LoadFromWorkbookStream(s);
}

std::vector<Range> RangesOf(const Bytes& d, size_t at) {
  std::vector<Range> out;
  const uint16_t n = W(d, at);
  for (uint16_t i = 0; i < n; ++i) {
    const size_t p = at + 2 + 8u * i;
    out.push_back({W(d, p), W(d, p + 2), W(d, p + 4), W(d, p + 6)});
  }
  return out;
}

std::string Text(const std::vector<Range>& ranges) {
  std::string s;
  for (const Range& r : ranges)
    s += "R" + std::to_string(r.R1) + ":" + std::to_string(r.R2) + "C" + std::to_string(r.C1) + ":" +
         std::to_string(r.C2) + " ";
  return s;
}

const Rec* Find(const std::vector<Rec>& recs, uint16_t id, int nth = 0) {
  for (const Rec& r : recs)
    if (r.Id == id && nth-- == 0) return &r;
  return nullptr;
}

Bytes Fixture() {
  Bytes extra;
  PutRecord(extra, 0x01B0, CondFmt({{2, 9, 1, 1}, {2, 9, 3, 3}}, 1));
  PutRecord(extra, 0x01B1, CF(RefToken(11, 2), Bytes{0x1E, 7, 0}));
  PutRecord(extra, 0x01B2, Dval(1));
  PutRecord(extra, 0x01BE, DV(Bytes{0x1E, 5, 0}, RefToken(11, 2), {{2, 3, 4, 4}, {7, 7, 4, 4}}));
  return extra;
}

// A compound file of a blank workbook whose sheet holds extra's records and then the number 7 in A21.
Bytes BlankSheetFileWith(Bytes extra) {
  TWorkbook blank;
  blank.NewFile();
  Bytes stream = blank.SaveWorkbookStream();
  EXPECT_EQ(W(stream, stream.size() - 4), 0x000A) << "the sheet ends with its EOF record";
  Bytes number;
  for (uint16_t v : {20, 0, 15}) Put16(number, v);
  const double seven = 7;
  const auto* p = reinterpret_cast<const uint8_t*>(&seven);
  number.insert(number.end(), p, p + 8);
  PutRecord(extra, 0x0203, number);
  stream.insert(stream.end() - 4, extra.begin(), extra.end());
  return cfbtest::BuildCompoundFile({{u"Workbook", stream}}).Data;
}

TEST(RangeRecords, ConditionalFormatsAndValidationsFollowDeletedRows) {
  TWorkbook wb;
  LoadWith(wb, Fixture());
  wb.DeleteRowsAndCols(0, 2, 2, 0, 0);  // rows 3 and 4
  const std::vector<Rec> recs = SheetRecords(wb.SaveWorkbookStream());
  const Rec* condFmt = Find(recs, 0x01B0);
  ASSERT_NE(condFmt, nullptr);
  EXPECT_EQ(Text(RangesOf(condFmt->Data, 12)), "R2:7C1:1 R2:7C3:3 ");
  EXPECT_EQ(W(condFmt->Data, 4), 2);  // the bounds follow
  EXPECT_EQ(W(condFmt->Data, 6), 7);
  const Rec* cf = Find(recs, 0x01B1);
  ASSERT_NE(cf, nullptr);
  EXPECT_EQ(W(cf->Data, cf->Data.size() - 3 - 4), 9);  // $C$12 is now $C$10
  const Rec* dv = Find(recs, 0x01BE);
  ASSERT_NE(dv, nullptr);
  EXPECT_EQ(Text(RangesOf(dv->Data, dv->Data.size() - 10)), "R5:5C4:4 ");  // D3:D4 went, D8 moved up
  EXPECT_EQ(W(dv->Data, dv->Data.size() - 14), 9);                         // its formula 2 moved
  EXPECT_EQ(W(Find(recs, 0x01B2)->Data, 14), 1);

  // The validation's last cell goes: the validation and its DVAL go with it.
  wb.DeleteRowsAndCols(0, 5, 1, 0, 0);
  const std::vector<Rec> after = SheetRecords(wb.SaveWorkbookStream());
  EXPECT_EQ(Find(after, 0x01BE), nullptr);
  EXPECT_EQ(Find(after, 0x01B2), nullptr);
  EXPECT_NE(Find(after, 0x01B0), nullptr);
}

// A CONDFMT followed by fewer CF records than it announces, opened through the file interface: with
// recovery off the open ends with the engine's message; with it on the format keeps the rule that came
// and the sheet's cells load, and the save counts that one rule.
TEST(RangeRecords, AConditionalFormatShortOfItsRulesEndsAStrictOpen) {
  Bytes extra;
  PutRecord(extra, 0x01B0, CondFmt({{2, 9, 1, 1}}, 2));
  PutRecord(extra, 0x01B1, CF(RefToken(11, 2), Bytes{0x1E, 7, 0}));
  const Bytes file = BlankSheetFileWith(extra);
  for (bool recovery : {false, true}) {
    SCOPED_TRACE(recovery);
    TXLSFile xls;
    xls.Connect();
    xls.RecoveryMode = recovery;
    TMemoryStream in(file);
    if (!recovery) {
      try {
        xls.LoadFromStream(in);
        ADD_FAILURE() << "a strict open read the file";
      } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid conditional format record");
      }
      continue;
    }
    xls.LoadFromStream(in);
    EXPECT_EQ(rtl::VarToStr(xls.GetCellValue(21, 1)), u"7");
    const std::vector<Rec> recs = SheetRecords(xls.GetTWorkbook()->SaveWorkbookStream());
    const Rec* condFmt = Find(recs, 0x01B0);
    ASSERT_NE(condFmt, nullptr);
    EXPECT_EQ(W(condFmt->Data, 0), 1);
    EXPECT_NE(Find(recs, 0x01B1), nullptr);
    EXPECT_EQ(Find(recs, 0x01B1, 1), nullptr);
  }
}

// A CONDFMT whose range list runs past its record, then a whole one, each with a CF record: with
// recovery off the open ends with the record reader's error; with it on the broken format is left out
// with its rule, the whole one stays, the sheet's cells load and a save writes the whole one alone.
TEST(RangeRecords, AConditionalFormatWhoseRangesRunPastItsRecordIsLeftOutWhenRecovering) {
  Bytes cut = CondFmt({{4, 8, 0, 0}}, 1);
  cut[12] = 5;  // five ranges announced, one held
  Bytes extra;
  PutRecord(extra, 0x01B0, cut);
  PutRecord(extra, 0x01B1, CF(RefToken(11, 2), Bytes{0x1E, 7, 0}));
  PutRecord(extra, 0x01B0, CondFmt({{2, 9, 1, 1}}, 1));
  PutRecord(extra, 0x01B1, CF(RefToken(11, 2), Bytes{0x1E, 7, 0}));
  const Bytes file = BlankSheetFileWith(extra);
  for (bool recovery : {false, true}) {
    SCOPED_TRACE(recovery);
    TXLSFile xls;
    xls.Connect();
    xls.RecoveryMode = recovery;
    TMemoryStream in(file);
    if (!recovery) {
      EXPECT_THROW(xls.LoadFromStream(in), rtl::Exception);
      continue;
    }
    xls.LoadFromStream(in);
    EXPECT_EQ(rtl::VarToStr(xls.GetCellValue(21, 1)), u"7");
    const std::vector<Rec> recs = SheetRecords(xls.GetTWorkbook()->SaveWorkbookStream());
    const Rec* condFmt = Find(recs, 0x01B0);
    ASSERT_NE(condFmt, nullptr);
    EXPECT_EQ(W(condFmt->Data, 4), 2) << "the whole format's first row";
    EXPECT_EQ(Find(recs, 0x01B0, 1), nullptr);
    EXPECT_NE(Find(recs, 0x01B1), nullptr);
    EXPECT_EQ(Find(recs, 0x01B1, 1), nullptr);
  }
}

TEST(RangeRecords, CopiedRowsWidenTheRangesTheyTouch) {
  TWorkbook wb;
  LoadWith(wb, Fixture());
  wb.InsertAndCopyRowsAndCols(0, 9, 9, 10, 2, 0, 0, 0, 0, false);  // row 10 copied twice below it
  const std::vector<Rec> recs = SheetRecords(wb.SaveWorkbookStream());
  const Rec* condFmt = Find(recs, 0x01B0);
  ASSERT_NE(condFmt, nullptr);
  EXPECT_EQ(Text(RangesOf(condFmt->Data, 12)), "R2:11C1:1 R2:11C3:3 ");
  EXPECT_EQ(W(condFmt->Data, 6), 11);
  const Rec* cf = Find(recs, 0x01B1);
  EXPECT_EQ(W(cf->Data, cf->Data.size() - 3 - 4), 13);  // $C$12 moved down by the two copies

  // Columns inserted before column C: column B stays, column D moves; rows are left alone.
  wb.InsertAndCopyRowsAndCols(0, 0, 0, 0, 0, 0, 0, 2, 1, false);  // column A copied to C
  const std::vector<Rec> cols = SheetRecords(wb.SaveWorkbookStream());
  EXPECT_EQ(Text(RangesOf(Find(cols, 0x01B0)->Data, 12)), "R2:11C1:1 R2:11C4:4 ");
  const Rec* dv = Find(cols, 0x01BE);
  EXPECT_EQ(Text(RangesOf(dv->Data, dv->Data.size() - 18)), "R2:3C5:5 R7:7C5:5 ");
}

TEST(RangeRecords, ManyRangesSplitIntoRecordsEachWithItsConditions) {
  std::vector<Range> ranges;
  for (uint16_t i = 0; i < 600; ++i)
    ranges.push_back({static_cast<uint16_t>(2 * i), static_cast<uint16_t>(2 * i), 0, 0});
  // Its ranges continue in a CONTINUE record.
  Bytes d = CondFmt(ranges, 2);
  Bytes extra;
  PutRecord(extra, 0x01B0, Bytes(d.begin(), d.begin() + 2000));
  PutRecord(extra, 0x003C, Bytes(d.begin() + 2000, d.end()));
  PutRecord(extra, 0x01B1, CF(RefToken(0, 0), {}));
  PutRecord(extra, 0x01B1, CF(RefToken(1, 0), {}));
  TWorkbook wb;
  LoadWith(wb, extra);
  const std::vector<Rec> recs = SheetRecords(wb.SaveWorkbookStream());
  std::vector<uint16_t> ids;
  for (const Rec& r : recs)
    if (r.Id == 0x01B0 || r.Id == 0x01B1) ids.push_back(r.Id);
  EXPECT_EQ(ids, (std::vector<uint16_t>{0x01B0, 0x01B1, 0x01B1, 0x01B0, 0x01B1, 0x01B1}));
  EXPECT_EQ(Find(recs, 0x01B0, 0)->Data.size(), 4118u);
  EXPECT_EQ(Find(recs, 0x01B0, 1)->Data.size(), 710u);
  EXPECT_EQ(W(Find(recs, 0x01B0, 1)->Data, 0), 2);
}

// The worksheet's records come out in one order whatever order the file had: the records before
// WINDOW2, page breaks, column information, the cells, the drawing and notes, WINDOW2 and what follows
// it, merged cells, conditional formats, hyperlinks, the code name.
TEST(RangeRecords, WorksheetRecordsAreWrittenInTheWorksheetOrder) {
  Bytes extra;
  Bytes merged;
  Put16(merged, 1);
  for (uint16_t v : {0, 1, 0, 1}) Put16(merged, v);
  PutRecord(extra, 0x00E5, merged);
  PutRecord(extra, 0x01B0, CondFmt({{2, 9, 1, 1}}, 1));
  PutRecord(extra, 0x01B1, CF(RefToken(11, 2), {}));
  PutRecord(extra, 0x01B2, Dval(1));
  PutRecord(extra, 0x01BE, DV(Bytes{0x1E, 5, 0}, {}, {{2, 3, 4, 4}}));
  Bytes breaks;
  Put16(breaks, 1);
  for (uint16_t v : {5, 0, 255}) Put16(breaks, v);
  PutRecord(extra, 0x001B, breaks);  // after WINDOW2 in this file
  TWorkbook wb;
  LoadWith(wb, extra);
  wb.WorkSheet(0)->SetCodeName(u"Sheet1");
  THyperLink link;
  link.LinkType = hl_URL;
  link.Text = u"https://example.org/";
  wb.WorkSheet(0)->AddHyperLink({0, 0, 0, 0}, link);
  const Bytes first = wb.SaveWorkbookStream();
  std::vector<uint16_t> ids;
  for (const Rec& r : SheetRecords(first)) {
    for (uint16_t id : {0x00A1, 0x001B, 0x0200, 0x023E, 0x01BE, 0x00E5, 0x01B0, 0x01B8, 0x01BA, 0x000A})
      if (r.Id == id) ids.push_back(id);
  }
  EXPECT_EQ(ids, (std::vector<uint16_t>{0x00A1, 0x001B, 0x0200, 0x023E, 0x01BE, 0x00E5, 0x01B0, 0x01B8,
                                        0x01BA, 0x000A}));
  TWorkbook again;
  again.LoadFromWorkbookStream(first);
  EXPECT_EQ(again.SaveWorkbookStream(), first);
}

}  // namespace
}  // namespace xls_compact

namespace xls_compact {
namespace {

// The first and last rows of every area a chart series formula (BRAI) holds, in file order.
std::string ChartAreas(const Bytes& stream) {
  std::string s;
  for (const Rec& r : RangeRecords(stream)) {
    if (r.Id != 0x1051 || r.Data.size() < 19 || r.Data[8] != 0x3B) continue;
    s += std::to_string(W(r.Data, 11)) + ".." + std::to_string(W(r.Data, 13)) + " ";
  }
  return s;
}

// Series references of a chart sheet and of a chart embedded in another worksheet follow the rows of the
// sheet they point at.
TEST(RangeRecords, ChartSeriesFollowDeletedRows) {
  const std::string dir = std::string(TESS_FIXTURES_DIR) + "/real/";
  TWorkbook sheetChart;
  sheetChart.LoadFromFile(dir + "poi/test-data/spreadsheet/44010-SingleChart.xls");
  EXPECT_EQ(ChartAreas(sheetChart.SaveWorkbookStream()), "1..9 1..9 ");
  sheetChart.DeleteRowsAndCols(0, 5, 1, 0, 0);
  EXPECT_EQ(ChartAreas(sheetChart.SaveWorkbookStream()), "1..8 1..8 ");

  TWorkbook embedded;
  embedded.LoadFromFile(dir + "calamine/tests/xls_cross_sheet_chart.xls");
  EXPECT_EQ(ChartAreas(embedded.SaveWorkbookStream()), "0..7 0..7 ");
  embedded.DeleteRowsAndCols(0, 3, 2, 0, 0);  // the chart's own sheet: nothing moves
  EXPECT_EQ(ChartAreas(embedded.SaveWorkbookStream()), "0..7 0..7 ");
  embedded.DeleteRowsAndCols(1, 3, 2, 0, 0);
  EXPECT_EQ(ChartAreas(embedded.SaveWorkbookStream()), "0..5 0..5 ");
}

}  // namespace
}  // namespace xls_compact

namespace xls_compact {
namespace {

// Loading and saving the new-workbook template writes its records back in their order; only the records a
// save leaves out are missing (DIMENSIONS is written anew at the same place).
TEST(RangeRecords, TheTemplateSavesAsItsRecordsLessTheOnesASaveLeavesOut) {
  const auto bytes = NewWorkbookTemplate();
  TReadOnlyMemoryStream ms(bytes.data(), bytes.size());
  TOle2File ole(&ms);
  ole.SelectStream(u"Workbook");
  Bytes stream(static_cast<size_t>(ole.Length()));
  ole.ReadMem(stream.data(), static_cast<uint32_t>(stream.size()));
  auto ids = [](const Bytes& s) {
    std::vector<uint16_t> out;
    int eofs = 0;
    for (const Rec& r : RangeRecords(s)) {
      if (eofs == 2) break;  // the padding after the sheet
      out.push_back(r.Id);
      eofs += r.Id == 0x000A;
    }
    return out;
  };
  std::vector<uint16_t> expected = ids(stream);
  ASSERT_NE(std::find(expected.begin(), expected.end(), 0x020B), expected.end());
  // The record a save leaves out: the sheet's INDEX (the sheet-tab ids and the calculation engine id
  // are kept).
  expected.erase(std::remove(expected.begin(), expected.end(), 0x020B), expected.end());
  TWorkbook wb;
  wb.NewFile();
  const std::vector<uint16_t> saved = ids(wb.SaveWorkbookStream());
  std::string written, wanted;  // as text: a difference shows past the first 32 records
  for (uint16_t id : saved) written += std::to_string(id) + " ";
  for (uint16_t id : expected) wanted += std::to_string(id) + " ";
  EXPECT_EQ(written, wanted);
}

}  // namespace
}  // namespace xls_compact

namespace xls_compact {
namespace {

// The sheet each area of a chart's series points at, with its rows: "sheet:r1..r2".
std::string ChartAreasWithSheets(TWorkbook& wb, const Bytes& stream) {
  std::string s;
  for (const Rec& r : RangeRecords(stream)) {
    if (r.Id != 0x1051 || r.Data.size() < 19 || r.Data[8] != 0x3B) continue;
    s += std::to_string(wb.Globals().SheetOfExtern(W(r.Data, 9))) + ":" + std::to_string(W(r.Data, 11)) +
         ".." + std::to_string(W(r.Data, 13)) + " ";
  }
  return s;
}

// Copying the rows that hold an embedded chart copies the chart, and the copy's series follow the copied
// rows (a block of data with its chart copied as a whole).
TEST(RangeRecords, CopiedChartsShowTheCopiedRows) {
  const std::string dir = std::string(TESS_FIXTURES_DIR) + "/real/";
  TWorkbook wb;
  wb.LoadFromFile(dir + "poi/test-data/spreadsheet/EmbeddedChartHeaderTest.xls");
  wb.InsertAndCopyRowsAndCols(0, 0, 60, 100, 1, 0, 0, 0, 0, false);
  EXPECT_EQ(
      ChartAreasWithSheets(wb, wb.SaveWorkbookStream()),
      "0:1..1 0:0..0 0:2..2 0:0..0 0:3..3 0:0..0 0:101..101 0:100..100 0:102..102 0:100..100 0:103..103 "
      "0:100..100 ");
}

// A copied sheet's embedded chart shows the copy's cells when it showed its own sheet's, and keeps
// pointing at another sheet when it did.
TEST(RangeRecords, CopiedSheetsChartsFollowTheCopy) {
  const std::string dir = std::string(TESS_FIXTURES_DIR) + "/real/";
  TWorkbook own;
  own.LoadFromFile(dir + "poi/test-data/spreadsheet/EmbeddedChartHeaderTest.xls");
  const std::string source = "0:1..1 0:0..0 0:2..2 0:0..0 0:3..3 0:0..0 ";
  EXPECT_EQ(ChartAreasWithSheets(own, own.SaveWorkbookStream()), source);
  own.InsertSheets(0, 1, 1);
  EXPECT_EQ(ChartAreasWithSheets(own, own.SaveWorkbookStream()),
            source + "1:1..1 1:0..0 1:2..2 1:0..0 1:3..3 1:0..0 ");

  TWorkbook cross;
  cross.LoadFromFile(dir + "calamine/tests/xls_cross_sheet_chart.xls");
  cross.InsertSheets(0, 1, 1);  // the data sheet moves to 2; both charts show it
  EXPECT_EQ(ChartAreasWithSheets(cross, cross.SaveWorkbookStream()), "2:0..7 2:0..7 2:0..7 2:0..7 ");
}

}  // namespace
}  // namespace xls_compact
