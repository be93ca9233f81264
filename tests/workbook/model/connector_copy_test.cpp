// Connectors copied with the shapes they join, on connector.xls (tests/fixtures/edits/make_connector.py:
// Box1 and Box2 joined by the connector Link): a sheet copy gives the copies a rule of their own that
// names the copied shapes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/biff8/drawing/escher_rules.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/model/biff8_sheet_drawing.h"
#include "workbook/model/sheet.h"
#include "workbook/model/xls_file.h"

namespace workbook {
namespace {

std::string Fixture(const std::string& name) {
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
  TSheet& s = xls.GetSheet(sheet);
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
  void SetUp() override { xls.Open(Fixture("connector.xls")); }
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

}  // namespace
}  // namespace workbook
