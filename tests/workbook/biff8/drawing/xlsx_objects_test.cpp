// The objects of xlsx sheets in the sheet drawing: the boxes of notes found by their object ids, the
// legacy form controls (a button with its macro; a check box added to the legacy drawing by hand) and
// the pictures of the page header by section.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/biff8/drawing/txo_record.h"
#include "workbook/cells/note_record.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

namespace workbook {
namespace {

std::string Notes(const std::string& name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/xlsx_notes/" + name;
}

// The shapes with an OBJ of the type in the sheet's drawing.
std::vector<TEscherClientDataRecord*> ObjectsOfType(const TSheet& sheet, int32_t type) {
  std::vector<TEscherClientDataRecord*> out;
  if (!sheet.Drawing.Tree()) return out;
  for (TEscherClientDataRecord* cd : sheet.Drawing.Tree()->Cache()->ObjCache->Items)
    if (auto* obj = dynamic_cast<TMsObj*>(cd->ClientData.get()); obj && obj->GetObjType() == type)
      out.push_back(cd);
  return out;
}

int32_t ShapeTypeOf(const TEscherClientDataRecord* cd) {
  auto* sp = dynamic_cast<TEscherSpContainerRecord*>(cd->GetParent());
  return sp && sp->Sp ? sp->Sp->Instance() : -1;
}

TClientAnchor AnchorOf(const TEscherClientDataRecord* cd) {
  auto* sp = dynamic_cast<TEscherSpContainerRecord*>(cd->GetParent());
  return sp && sp->FindImageAnchor() ? sp->FindImageAnchor()->GetAnchor() : TClientAnchor::CreateNull();
}

TEST(XlsxSheetObjects, NoteBoxesEnterTheDrawingEachFoundByItsNotesObjectId) {
  TXlsFile xls;
  xls.Open(Notes("notes.xlsx"));
  const TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
  struct Case {
    int32_t Row, Col, BoxRow, BoxCol;
  };
  // B3's box: VML anchor 2, 15, 1, 10, ... (column 2, row 1); D10's: 4, 15, 8, 10, ...
  for (const Case c : {Case{2, 1, 1, 2}, Case{9, 3, 8, 4}}) {
    const auto* note = dynamic_cast<const TNoteRecord*>(sheet.Notes.GetNote(c.Row, c.Col));
    ASSERT_NE(note, nullptr);
    ASSERT_NE(note->ObjectId, 0);
    TEscherClientDataRecord* cd = sheet.Drawing.FindClientDataByObjId(note->ObjectId);
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(cd->GetObjId(), note->ObjectId);
    EXPECT_EQ(dynamic_cast<TMsObj*>(cd->ClientData.get())->GetObjType(), ObjType::Comment);
    EXPECT_EQ(ShapeTypeOf(cd), 202);
    const TClientAnchor a = AnchorOf(cd);
    EXPECT_EQ(a.Row1, c.BoxRow);
    EXPECT_EQ(a.Col1, c.BoxCol);
  }
  EXPECT_EQ(ObjectsOfType(sheet, ObjType::Comment).size(), 2u);
  // The note keeps its text through the interface.
  xls.SetActiveSheet(1);
  EXPECT_EQ(xls.GetCommentText(3, 1).Text(), u"Hi there");
}

TEST(XlsxSheetObjects, TheButtonIsObj7WithItsMacroAndCaption) {
  TXlsFile xls;
  xls.Open(Notes("notes.xlsx"));
  const auto buttons = ObjectsOfType(TXlsFileInternals::GetSheet(xls, 1), ObjType::Button);
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(ShapeTypeOf(buttons[0]), 201);
  const auto* obj = dynamic_cast<TMsObj*>(buttons[0]->ClientData.get());
  ASSERT_NE(obj->GetMacroFormula(), nullptr);
  EXPECT_FALSE(obj->GetMacroFormula()->Empty());
  // Anchor 5, 0, 1, 0, 6, 0, 2, 0: F2 to G3.
  const TClientAnchor a = AnchorOf(buttons[0]);
  EXPECT_EQ(a.Col1, 5);
  EXPECT_EQ(a.Row1, 1);
  EXPECT_EQ(a.Col2, 6);
  EXPECT_EQ(a.Row2, 2);
}

TEST(XlsxSheetObjects, ACheckBoxAddedToTheLegacyDrawingBecomesObj11WithATahomaCaption) {
  TXlsFile xls;
  xls.Open(Notes("notes-checkbox.xlsx"));
  const auto boxes = ObjectsOfType(TXlsFileInternals::GetSheet(xls, 1), ObjType::CheckBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(ShapeTypeOf(boxes[0]), 201);
  const auto* obj = dynamic_cast<TMsObj*>(boxes[0]->ClientData.get());
  EXPECT_EQ(obj->GetCheckState(), 1);
  EXPECT_FALSE(obj->Get3DShading());
  ASSERT_NE(obj->GetLinkFormula(), nullptr);
  EXPECT_EQ(obj->GetLinkFormula()->Tokens(), (std::vector<uint8_t>{0x24, 0, 0, 0, 0}));  // $A$1
  // VML anchor 1, 0, 7, 0, 3, 0, 9, 0: the properties count from 1 (row 8, column 2), the control
  // anchor one row and one column less.
  const TClientAnchor a = AnchorOf(boxes[0]);
  EXPECT_EQ(a.Row1, 7);
  EXPECT_EQ(a.Col1, 1);
  EXPECT_EQ(a.Row2, 9);
  EXPECT_EQ(a.Col2, 3);
  auto* sp = dynamic_cast<TEscherSpContainerRecord*>(boxes[0]->GetParent());
  const TTXO* txo = nullptr;
  for (int32_t i = 0; i < sp->ContainedRecords.GetCount() && !txo; ++i)
    if (auto* b = dynamic_cast<TEscherClientTextBoxRecord*>(sp->ContainedRecords.GetItem(i)))
      txo = dynamic_cast<const TTXO*>(b->ClientData.get());
  ASSERT_NE(txo, nullptr);
  EXPECT_EQ(txo->Text(), u"Tick me");
  ASSERT_FALSE(txo->Runs().empty());
  EXPECT_EQ(txo->Runs()[0].FirstChar, 0);
  const TWbFont font =
      TXlsFileInternals::GetSheet(xls, 1).Globals->Styles.Fonts.GetWbFont(txo->Runs()[0].FontIndex);
  EXPECT_EQ(font.Name, u"Tahoma");
  EXPECT_EQ(font.Size20, 160);
}

// x:NoThreeD draws a check box flat; without it the box has 3-D shading.
TEST(XlsxSheetObjects, ACheckBoxIsShadedUnlessTheDrawingSaysNoThreeD) {
  for (const auto& [file, shaded] :
       {std::pair{"notes-checkbox.xlsx", false}, std::pair{"notes-checkbox3d.xlsx", true}}) {
    SCOPED_TRACE(file);
    TXlsFile xls;
    xls.Open(Notes(file));
    const auto boxes = ObjectsOfType(TXlsFileInternals::GetSheet(xls, 1), ObjType::CheckBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(dynamic_cast<TMsObj*>(boxes[0]->ClientData.get())->Get3DShading(), shaded);
  }
}

TEST(XlsxSheetObjects, TheCentreHeaderPictureComesBackBySection) {
  TXlsFile xls;
  xls.Open(Notes("notes.xlsx"));
  xls.SetActiveSheet(1);
  std::ifstream in(Notes("notes.png"), std::ios::binary);
  const TBytes png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(png.empty());
  TBytes got;
  TXlsImgType type = TXlsImgType::Unknown;
  ASSERT_TRUE(xls.GetHeaderFooterImage(0, 1, got, type));
  EXPECT_EQ(type, TXlsImgType::Png);
  EXPECT_EQ(got, png);
  EXPECT_FALSE(xls.GetHeaderFooterImage(0, 0, got, type));
  EXPECT_FALSE(xls.GetHeaderFooterImage(1, 1, got, type));
  // Setting the centre header again replaces its picture; empty bytes delete it.
  xls.SetHeaderFooterImage(0, 1, png, TXlsImgType::Png, 10, 10);
  EXPECT_EQ(TXlsFileInternals::GetSheet(xls, 1).HeaderImages.CountHeaderFooterImages(0, 1), 1);
  xls.SetHeaderFooterImage(0, 1, {}, TXlsImgType::Png, 0, 0);
  EXPECT_FALSE(xls.GetHeaderFooterImage(0, 1, got, type));
}

}  // namespace
}  // namespace workbook
