// The drawing objects of an .xls read from its sheet drawing: pictures with their properties, objects
// and group members by path, and comment texts with their font runs.
#include <gtest/gtest.h>

#include <string>

#include "tests/workbook/biff8/drawing/escher_bytes.h"
#include "tests/workbook/cells/fixed_font_measuring.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/cells/excel_metrics.h"
#include "workbook/drawingml/shape_options.h"
#include "workbook/drawingml/shape_properties.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/biff8_sheet_drawing.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

using namespace workbook;

namespace {
std::string Fixture(const char* name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/" + name;
}
}  // namespace

TEST(Biff8DrawingObjects, PicturesObjectsAndCommentsOfAFile) {
  TXlsFile xls;
  xls.Open(Fixture("drawing.xls"));
  ASSERT_EQ(xls.GetImageCount(), 5);
  const IImageProperties first = xls.GetImageProperties(1);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->GetCropArea().Equals(TCropArea::CreateEmpty()));
  EXPECT_EQ(first->TransparentColor, -1);
  EXPECT_EQ(first->Contrast, 65536);
  EXPECT_EQ(first->Anchor.Row1, 2);  // 1-based: B2
  EXPECT_EQ(first->Anchor.Col1, 2);

  // The two comment boxes, three pictures and the group (as the file orders them); the group's
  // members by path.
  EXPECT_EQ(xls.GetObjectCount(), 6);
  EXPECT_EQ(xls.ObjectPathOfImage(4), u"\\6\\1");
  EXPECT_EQ(xls.ImageIndexOfObjectPath(1, u"\\6\\2"), 5);
  EXPECT_EQ(xls.GetImageName(1, true, u"\\6\\0"), xls.GetObjectName(6));
  EXPECT_EQ(xls.GetImageName(1, true, u"\\1"), xls.GetObjectName(1));
  try {
    xls.GetImageName(1, true, u"\\0");
    ADD_FAILURE();
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 58);
  }

  const TRichString beta = xls.GetCommentTextAt(3, 3);
  EXPECT_EQ(beta.Text(), u"beta");
  ASSERT_EQ(beta.RunCount(), 2);
  EXPECT_EQ(beta.GetRun(0).FirstChar, 0);
  EXPECT_TRUE(beta.GetRun(0).Font.Style & TWbFontStyle::Bold);
  EXPECT_EQ(beta.GetRun(1).FirstChar, 2);
  EXPECT_FALSE(beta.GetRun(1).Font.Style & TWbFontStyle::Bold);
  EXPECT_EQ(xls.GetCommentTextAt(1, 1).Text(), u"alpha");
}

namespace {
using TMeasuringInstalled = tess_test::TFixedMeasuringInstalled;
}  // namespace

TEST(Biff8DrawingObjects, PicturesInsideAGroupLieWhereTheGroupPlacesThem) {
  TMeasuringInstalled measuring;
  TXlsFile xls;
  xls.Open(Fixture("drawing.xls"));
  // The group covers B20:C21; its two pictures lie in its left part, inside column B.
  const TClientAnchor group = xls.GetObjectAnchor(6);
  EXPECT_EQ(group.Col2, 3);
  for (int32_t picture : {4, 5}) {
    const IImageProperties p = xls.GetImageProperties(picture);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Anchor.Row1, 20) << picture;
    EXPECT_EQ(p->Anchor.Col1, 2) << picture;
    EXPECT_EQ(p->Anchor.Col2, 2) << picture;
    EXPECT_EQ(p->Anchor.Row2, 21) << picture;  // half a centimetre down from 0.1 cm: into row 21
  }
  // The second lies to the right of the first.
  EXPECT_GT(xls.GetImageProperties(5)->Anchor.Dx1, xls.GetImageProperties(4)->Anchor.Dx1);
}

TEST(Biff8DrawingObjects, AShapeIdNoObjectHasFindsNothing) {
  TXlsFile xls;
  xls.Open(Fixture("drawing.xls"));
  auto* drawing =
      dynamic_cast<TBiff8SheetDrawing*>(TXlsFileInternals::Workbook(xls).Sheet(0).DrawingObjects.get());
  ASSERT_NE(drawing, nullptr);
  const int64_t group = xls.GetObjectShapeId(6);
  EXPECT_EQ(drawing->FindObjectByShapeId(group), 5);
  // The drawing says -2 for an id no top-level object has (a member's among them); the workbook
  // interface says -1.
  const int64_t member = group + 1;
  EXPECT_EQ(drawing->FindObjectByShapeId(member), -2);
  EXPECT_EQ(drawing->FindObjectByShapeId(99999), -2);
  EXPECT_EQ(xls.FindObjectByShapeId(99999), -1);
}

TEST(Biff8DrawingObjects, ShapePropertiesOfObjectsAndGroupMembers) {
  TXlsFile xls;
  xls.Open(Fixture("drawing.xls"));
  const int32_t picture = xls.ObjectIndexOfImage(1);
  const std::shared_ptr<TShapeProperties> first = xls.GetObjectShapeProperties(picture, u"", true);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->ShapeId, xls.GetObjectShapeId(picture));
  EXPECT_EQ(first->ShapeType, 75);  // a picture frame
  EXPECT_EQ(first->ObjectType, 8);
  EXPECT_EQ(first->Anchor.Row1, 2);  // B2, 1-based
  EXPECT_EQ(first->Anchor.Col1, 2);
  EXPECT_EQ(first->ShapeName, xls.GetObjectName(picture));
  EXPECT_TRUE(first->Visible);
  EXPECT_FALSE(first->IsInternal);
  ASSERT_TRUE(first->ShapeOptions);
  EXPECT_FALSE(first->ShapeOptions->Options().empty());

  // A comment box is internal and carries its note's text.
  const std::shared_ptr<TShapeProperties> box = xls.GetObjectShapeProperties(1, u"", false);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->ObjectType, 25);
  EXPECT_EQ(box->ShapeType, 202);
  EXPECT_TRUE(box->IsInternal);
  EXPECT_TRUE(!box->ShapeOptions || box->ShapeOptions->Options().empty());

  // The group: its members as children with their paths; a member alone answers the default anchor
  // with its place within the group.
  const std::shared_ptr<TShapeProperties> group = xls.GetObjectShapeProperties(6, u"", false);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->ObjectPath, u"\\6");
  ASSERT_GE(group->GetChildCount(), 2);
  EXPECT_EQ(group->GetChild(1)->ObjectPath, u"\\6\\1");
  EXPECT_EQ(group->GetChild(2)->ObjectPath, u"\\6\\2");
  EXPECT_EQ(group->GetChild(1)->ShapeType, 75);
  const std::shared_ptr<TShapeProperties> member = xls.GetObjectShapeProperties(1, u"\\6\\1", false);
  ASSERT_TRUE(member);
  EXPECT_EQ(member->ObjectPath, u"\\6\\1");
  TClientAnchor place = member->Anchor;
  EXPECT_TRUE(place.ChildAnchor.HasValue());
  place.ChildAnchor = TChildAnchor::CreateNull();
  EXPECT_TRUE(place.Equals(TClientAnchor::Init()));
  EXPECT_EQ(member->ShapeId, group->GetChild(1)->ShapeId);
}

// A shape whose picture and fill picture references are 0 names no picture: its drawing loads, and the
// shape is neither a picture nor one with a fill picture.
TEST(Biff8DrawingObjects, APictureReferenceZeroIsNoPicture) {
  using namespace escher_test;
  auto groups = std::make_shared<TWorkbookDrawingGroups>();
  groups->Sheets.EnsureGroupRecords();
  Bytes opt, sp, anchor;
  for (uint32_t id : {0x4104u, 0x4186u}) {
    Put16(opt, id);
    Put32(opt, 0);
  }
  Put32(sp, 1025);
  Put32(sp, 0x0A00);
  for (int i = 0; i < 9; ++i) Put16(anchor, i < 5 ? 1 : 3);
  std::vector<TRecordPtr<TxBaseRecord>> records;
  // The patriarch's own shape, then the picture.
  const Bytes own =
      Container(0xF004, {Rec(1, 0, 0xF009, Bytes(16, 0)), Rec(2, 0, 0xF00A, {1, 4, 0, 0, 5, 0, 0, 0})});
  const Bytes picture = Container(0xF004, {Rec(2, 75, 0xF00A, sp), Rec(3, 2, 0xF00B, opt),
                                           Rec(0, 0, 0xF010, anchor), Rec(0, 0, 0xF011, {})});
  records.push_back(Biff(0xEC, Container(0xF002, {Container(0xF003, {own, picture})})));
  records.push_back(Biff(0x5D, Cat({Sub(0x15, Cat({W({8, 1, 0x6011}), Bytes(12, 0)})), W({0, 0})})));
  auto tree = std::make_shared<TEscherSheetDrawing>();
  tree->LoadFromRecords(groups->Sheets, records, false, false);
  ASSERT_NE(tree->Root(), nullptr);
  TBiff8SheetDrawing drawing(groups, tree, nullptr);
  ASSERT_EQ(drawing.ObjectCount(), 1);
  EXPECT_FALSE(drawing.Object(0)->HasPicture());
  EXPECT_FALSE(drawing.Object(0)->HasFillPicture());
  EXPECT_EQ(drawing.Object(0)->Picture(true, false).Bytes.size(), 0u);
}
