// Form controls of xlsx sheets that only the sheet part's control definitions describe (no legacy
// drawing shape): they become sheet objects with their type, state, linked cell and anchor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/model/sheet.h"
#include "workbook/model/xls_file.h"

namespace workbook {
namespace {

std::vector<TMsObj*> Objects(const TSheet& sheet) {
  std::vector<TMsObj*> out;
  if (!sheet.Drawing.Tree() || !sheet.Drawing.Tree()->Cache()) return out;
  for (TEscherClientDataRecord* cd : sheet.Drawing.Tree()->Cache()->ObjCache->Items)
    if (auto* obj = dynamic_cast<TMsObj*>(cd->ClientData.get())) out.push_back(obj);
  return out;
}

TEST(XlsxControls, ACheckBoxDefinedOnlyByItsControlPropertiesBecomesASheetObject) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/sheetparts.xlsx");
  const TSheet& sheet = xls.GetSheet(1);
  // The check box (shape 1025); the OLE object shown as an icon is no control and makes no object here.
  const std::vector<TMsObj*> objects = Objects(sheet);
  ASSERT_EQ(objects.size(), 1u);
  TMsObj* box = objects[0];
  EXPECT_EQ(box->GetObjType(), ObjType::CheckBox);
  EXPECT_EQ(box->GetCheckState(), 1);
  // noThreeD: the flat look.
  EXPECT_FALSE(box->Get3DShading());
  ASSERT_NE(box->GetLinkFormula(), nullptr);
  EXPECT_EQ(box->GetLinkFormula()->Tokens(), (std::vector<uint8_t>{0x24, 0, 0, 0, 0}));  // $A$1
  // The anchor of controlPr: C1 to E2.
  ASSERT_FALSE(sheet.Drawing.Tree()->Cache()->ObjCache->Items.empty());
  auto* sp =
      dynamic_cast<TEscherSpContainerRecord*>(sheet.Drawing.Tree()->Cache()->ObjCache->Items[0]->GetParent());
  ASSERT_TRUE(sp && sp->FindImageAnchor());
  const TClientAnchor a = sp->FindImageAnchor()->GetAnchor();
  EXPECT_EQ(a.Row1, 0);
  EXPECT_EQ(a.Col1, 2);
  EXPECT_EQ(a.Row2, 1);
  EXPECT_EQ(a.Col2, 4);
}

}  // namespace
}  // namespace workbook
