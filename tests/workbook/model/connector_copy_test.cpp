// Connectors copied with the shapes they join, on connector.xls (tests/fixtures/edits/make_connector.py:
// Box1 and Box2 joined by the connector Link): a sheet copy and a copy of a range holding the three give
// the copies a rule of their own that names the copied shapes.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/biff8/drawing/escher_rules.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/model/biff8_sheet_drawing.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

namespace workbook {
namespace {

std::string ConnectorCopyFixture(const std::string& name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/edits/" + name;
}

struct TJoins {
  std::vector<std::string> Names;  // "start>end by connector", "-" for an unconnected end
  std::set<uint32_t> ShapeIds;     // every shape the rules name
};

// The connector rules of a sheet's drawing, each shape named by the top-level object of this sheet
// that holds it; a shape of no object of the sheet reads "?".
TJoins Joins(TXlsFile& xls, int32_t sheet) {
  xls.SetActiveSheet(sheet);
  TJoins out;
  TSheet& s = TXlsFileInternals::GetSheet(xls, sheet);
  const auto* drawing = dynamic_cast<const TBiff8SheetDrawing*>(s.DrawingObjects.get());
  TEscherDwgCache* cache = s.Drawing.Tree() ? s.Drawing.Tree()->Cache() : nullptr;
  if (!drawing || !cache || !cache->Solver) return out;
  const auto name = [&](const TEscherSpRecord* shape) -> std::string {
    if (!shape) return "-";
    out.ShapeIds.insert(shape->GetShapeId());
    const int32_t index = drawing->FindObjectByShapeId(shape->GetShapeId());
    return index < 0 ? "?" : rtl::Utf16ToUtf8(xls.GetObjectName(index + 1));
  };
  for (int32_t i = 0; i < cache->Solver->ContainedRecords.GetCount(); ++i) {
    auto* rule = dynamic_cast<TEscherConnectorRuleRecord*>(cache->Solver->ContainedRecords.GetItem(i));
    if (!rule) continue;
    // The stored ids are those of the shapes the rule holds.
    for (int32_t k = 0; k < 3; ++k)
      EXPECT_EQ(rule->GetShapeId(k), rule->Shapes[k] ? rule->Shapes[k]->GetShapeId() : 0u);
    out.Names.push_back(name(rule->StartShape()) + ">" + name(rule->EndShape()) + " by " +
                        name(rule->ConnectorShape()));
  }
  return out;
}

class ConnectorCopy : public ::testing::Test {
 protected:
  void SetUp() override { xls.Open(ConnectorCopyFixture("connector.xls")); }
  TXlsFile xls;
};

TEST_F(ConnectorCopy, ReadFromTheFile) {
  const TJoins joins = Joins(xls, 1);
  EXPECT_EQ(joins.Names, std::vector<std::string>{"Box1>Box2 by Link"});
  EXPECT_EQ(joins.ShapeIds.size(), 3u);
}

TEST_F(ConnectorCopy, SheetCopyJoinsTheCopies) {
  const TJoins source = Joins(xls, 1);
  xls.InsertAndCopySheets(1, 2, 1);
  const TJoins copy = Joins(xls, 2);
  EXPECT_EQ(copy.Names, std::vector<std::string>{"Box1>Box2 by Link"});
  for (uint32_t id : copy.ShapeIds) EXPECT_EQ(source.ShapeIds.count(id), 0u) << id;
  EXPECT_EQ(Joins(xls, 1).Names, source.Names) << "the source keeps its rule";
}

// A drawing whose solver container also holds an align rule (before the connector's rule): the sheet's
// copy takes the align rule along, with a rule id of its own, and still joins the copies.
TEST_F(ConnectorCopy, SheetCopyTakesAnAlignRuleAlong) {
  TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
  TEscherDwgCache* cache = sheet.Drawing.Tree()->Cache();
  ASSERT_NE(cache->Solver, nullptr);
  auto align = std::make_unique<TEscherAlignRuleRecord>(TEscherRecordHeader::Create(0, 0xF013, 12),
                                                        cache->Solver->DwgGroupCache, cache, cache->Solver);
  align->SetCompleteData({9, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  cache->Solver->ContainedRecords.Insert(0, std::move(align));
  xls.InsertAndCopySheets(1, 2, 1);
  EXPECT_EQ(Joins(xls, 2).Names, std::vector<std::string>{"Box1>Box2 by Link"});
  TEscherSolverContainerRecord* copied = TXlsFileInternals::GetSheet(xls, 2).Drawing.Tree()->Cache()->Solver;
  ASSERT_NE(copied, nullptr);
  std::vector<uint32_t> alignIds;
  for (int32_t i = 0; i < copied->ContainedRecords.GetCount(); ++i)
    if (auto* rule = dynamic_cast<TEscherAlignRuleRecord*>(copied->ContainedRecords.GetItem(i))) {
      alignIds.push_back(rule->GetRuleId());
      // The rule's own data stay.
      ASSERT_NE(rule->GetData(), nullptr);
      EXPECT_EQ((*rule->GetData())[4], 1);
    }
  ASSERT_EQ(alignIds.size(), 1u);
  EXPECT_NE(alignIds[0], 0u);
  // The source keeps both.
  EXPECT_EQ(cache->Solver->ContainedRecords.GetCount(), 2);
  EXPECT_EQ(Joins(xls, 1).Names, std::vector<std::string>{"Box1>Box2 by Link"});
}

// Each copy is an operation of its own on the source's copy stamp: the second copy's rule joins its
// own copies, never those the first copy made (which the source's shapes remembered under the first
// stamp), and the stamp counts the copies.
TEST_F(ConnectorCopy, EachCopyJoinsItsOwnCopies) {
  const int64_t before = TXlsFileInternals::Workbook(xls).Globals->CopyStamp.CopyCount;
  xls.InsertAndCopySheets(1, 2, 1);
  xls.InsertAndCopySheets(1, 3, 1);
  EXPECT_EQ(TXlsFileInternals::Workbook(xls).Globals->CopyStamp.CopyCount, before + 2);
  EXPECT_EQ(TXlsFileInternals::Workbook(xls).Globals->CopyStamp.NestingLevel, 0);
  const TJoins first = Joins(xls, 2), second = Joins(xls, 3);
  EXPECT_EQ(second.Names, std::vector<std::string>{"Box1>Box2 by Link"});
  for (uint32_t id : second.ShapeIds) EXPECT_EQ(first.ShapeIds.count(id), 0u) << id;
}

// Copies of rows 1..20, columns A..H (both boxes and the connector) by the range-copy road.
struct TRangeCopyCase {
  const char* Name;
  int32_t DestSheet;  // the sheet the copy goes to (2: a new empty sheet)
  int32_t DestRow, DestCol, Count, InsertMode;
  std::vector<std::string> Expected;  // the destination sheet's rules after the copy
};

class ConnectorRangeCopy : public ::testing::TestWithParam<TRangeCopyCase> {};

TEST_P(ConnectorRangeCopy, JoinsTheCopies) {
  const TRangeCopyCase& c = GetParam();
  TXlsFile xls;
  xls.Open(ConnectorCopyFixture("connector.xls"));
  const TJoins source = Joins(xls, 1);
  if (c.DestSheet != 1) xls.InsertAndCopySheets(0, 2, 1);
  xls.SetActiveSheet(c.DestSheet);
  xls.InsertAndCopyRange(TXlsCellRange::Create(1, 1, 20, 8), c.DestRow, c.DestCol, c.Count, c.InsertMode, 0,
                         c.DestSheet == 1 ? nullptr : &xls, 1);
  const TJoins after = Joins(xls, c.DestSheet);
  EXPECT_EQ(after.Names, c.Expected);
  // Every rule names three shapes of its own: the copies' rules name the copied shapes.
  EXPECT_EQ(after.ShapeIds.size(), 3 * after.Names.size());
  if (c.DestSheet != 1) {
    EXPECT_EQ(Joins(xls, 1).Names, source.Names) << "the source keeps its rule";
  }
}

const std::string kJoin = "Box1>Box2 by Link";

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectorRangeCopy,
    ::testing::Values(TRangeCopyCase{"DownTheSameSheet", 1, 31, 1, 1, 0, {kJoin, kJoin}},
                      TRangeCopyCase{"TwiceDown", 1, 31, 1, 2, 0, {kJoin, kJoin, kJoin}},
                      TRangeCopyCase{"RightOfIt", 1, 1, 11, 1, 1, {kJoin, kJoin}},
                      TRangeCopyCase{"RowsInsertedBelow", 1, 31, 1, 1, 2, {kJoin, kJoin}},
                      TRangeCopyCase{"ColumnsInsertedRight", 1, 1, 11, 1, 3, {kJoin, kJoin}},
                      TRangeCopyCase{"CellsShiftedDownBelow", 1, 31, 1, 1, 4, {kJoin, kJoin}},
                      TRangeCopyCase{"CellsShiftedRightOfIt", 1, 1, 11, 2, 5, {kJoin, kJoin, kJoin}},
                      // The shapes neither move nor size: the room opened above the range leaves them
                      // outside the moved range, and nothing is copied.
                      TRangeCopyCase{"RowsInsertedAbove", 1, 1, 1, 1, 2, {kJoin}},
                      TRangeCopyCase{"ColumnsInsertedLeft", 1, 1, 1, 1, 3, {kJoin}},
                      TRangeCopyCase{"CellsShiftedDown", 1, 1, 1, 1, 4, {kJoin}},
                      TRangeCopyCase{"ToAnEmptySheet", 2, 5, 2, 1, 0, {kJoin}}),
    [](const ::testing::TestParamInfo<TRangeCopyCase>& p) { return std::string(p.param.Name); });

}  // namespace
}  // namespace workbook
