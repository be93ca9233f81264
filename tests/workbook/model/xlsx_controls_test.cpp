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
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

namespace workbook {
namespace {

std::vector<TMsObj*> XlsxControlsObjects(const TSheet& sheet) {
  std::vector<TMsObj*> out;
  if (!sheet.Drawing.Tree() || !sheet.Drawing.Tree()->Cache()) return out;
  for (TEscherClientDataRecord* cd : sheet.Drawing.Tree()->Cache()->ObjCache->Items)
    if (auto* obj = dynamic_cast<TMsObj*>(cd->ClientData.get())) out.push_back(obj);
  return out;
}

TEST(XlsxControls, ACheckBoxDefinedOnlyByItsControlPropertiesBecomesASheetObject) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/sheetparts.xlsx");
  const TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
  // The check box (shape 1025); the OLE object shown as an icon is no control and makes no object here.
  const std::vector<TMsObj*> objects = XlsxControlsObjects(sheet);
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

TClientAnchor EscherAnchor(const TMsObj& obj, const TSheet& sheet) {
  for (TEscherClientDataRecord* cd : sheet.Drawing.Tree()->Cache()->ObjCache->Items) {
    if (cd->ClientData.get() != &obj) continue;
    auto* sp = dynamic_cast<TEscherSpContainerRecord*>(cd->GetParent());
    if (sp && sp->FindImageAnchor()) return sp->FindImageAnchor()->GetAnchor();
  }
  return TClientAnchor::CreateNull();
}

// Check boxes a hidden DrawingML shape stands for (its compatibility extension names the control's
// shape id): each is one object, placed by its control properties' anchor, else by the shape's.
TEST(XlsxControls, AControlsDrawingMLShapePlacesItAndIsNoObjectOfItsOwn) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/controls-drawingml.xlsx");
  const TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
  // The drawing holds the two check boxes and the rectangle: the controls' shapes make no objects of
  // their own; the workbook interface counts the rectangle, then the two controls.
  EXPECT_EQ(XlsxControlsObjects(sheet).size(), 3u);
  xls.SetActiveSheet(1);
  ASSERT_EQ(xls.GetObjectCount(), 3);
  EXPECT_EQ(xls.GetObjectName(1), u"Box");
  EXPECT_EQ(xls.GetObjectProperties(2, u"", false)->ObjectType, ObjType::CheckBox);
  EXPECT_EQ(xls.GetObjectProperties(3, u"", false)->ObjectType, ObjType::CheckBox);
  std::vector<const TMsObj*> boxes;
  for (const TMsObj* obj : XlsxControlsObjects(sheet))
    if (obj->GetObjType() == ObjType::CheckBox) boxes.push_back(obj);
  ASSERT_EQ(boxes.size(), 2u);
  struct Expected {
    int32_t Row1, Col1, Row2, Col2;
    int32_t Checked;
  };
  // 1025: no anchor of its own, its shape's D5:F7; 1026: its own C10:E11 (its shape at H2:J4 gives way).
  const Expected expected[] = {{4, 3, 6, 5, 1}, {9, 2, 10, 4, 0}};
  for (size_t i = 0; i < boxes.size(); ++i) {
    const TClientAnchor a = EscherAnchor(*boxes[i], sheet);
    ASSERT_TRUE(a.HasValue()) << i;
    EXPECT_EQ(a.Row1, expected[i].Row1) << i;
    EXPECT_EQ(a.Col1, expected[i].Col1) << i;
    EXPECT_EQ(a.Row2, expected[i].Row2) << i;
    EXPECT_EQ(a.Col2, expected[i].Col2) << i;
    EXPECT_EQ(boxes[i]->GetCheckState(), expected[i].Checked) << i;
  }
}

// Lists filled from cells: the items a list box has selected are written as its selection bytes (one
// per item), and a drop-down keeps its lines and selected item; both read back from the OBJ written.
TEST(XlsxControls, TheSelectionOfListsIsWrittenIntoTheirObj) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/controls-lists.xlsx");
  const TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
  const TMsObj* list = nullptr;
  const TMsObj* drop = nullptr;
  for (const TMsObj* obj : XlsxControlsObjects(sheet)) {
    if (obj->GetObjType() == ObjType::ListBox) list = obj;
    if (obj->GetObjType() == ObjType::DropDown) drop = obj;
  }
  ASSERT_TRUE(list && drop);
  const std::vector<uint8_t> listBytes = list->Obj().ToBiff8();
  const TMsObj listBack(TObjRecord::CreateFromBiff8(listBytes));
  EXPECT_EQ(listBack.GetSelectionType(), 1);
  EXPECT_EQ(listBack.GetSelectedItems(), (std::vector<bool>{false, true, false, true}));
  ASSERT_NE(listBack.GetInputRangeFormula(), nullptr);
  ASSERT_NE(listBack.GetLinkFormula(), nullptr);

  const std::vector<uint8_t> dropBytes = drop->Obj().ToBiff8();
  const TMsObj dropBack(TObjRecord::CreateFromBiff8(dropBytes));
  TComboBoxProperties p;
  ASSERT_TRUE(dropBack.GetComboBoxProperties(p));
  EXPECT_EQ(p.DropLines, 5);
  EXPECT_EQ(p.Selection, 3);
  EXPECT_TRUE(p.SelectedItems.empty());
  ASSERT_NE(dropBack.GetInputRangeFormula(), nullptr);
}

}  // namespace
}  // namespace workbook
