// Objects read from xlsx drawing parts as the object properties the escher drawing adds shapes from.
#include "workbook/drawingml/xlsx_drawing_object.h"

#include <gtest/gtest.h>

namespace workbook {
namespace {

TEST(XlsxDrawingObject, ShapeTypesOfTheKinds) {
  // The rows show which property wins. A picture is 75 even with preset 1, a text box is 202 in
  // spite of its preset, and a custom geometry gives 0. Where no preset was read, a plain shape
  // falls back to 1 and a connector to 32, while a preset such as 34 is kept.
  const struct {
    TXlsxDrawingObjectKind Kind;
    int32_t PresetType;  // the preset's type as the reader sets it
    bool Custom;         // a custom geometry
    bool TextBox;
    int32_t Type;
  } cases[] = {{TXlsxDrawingObjectKind::Picture, 1, false, false, 75},
               {TXlsxDrawingObjectKind::Shape, 1, false, true, 202},
               {TXlsxDrawingObjectKind::Shape, 1021, false, false, 1021},
               {TXlsxDrawingObjectKind::Shape, 0, true, false, 0},
               {TXlsxDrawingObjectKind::Shape, 0, false, false, 1},
               {TXlsxDrawingObjectKind::Connector, 0, false, false, 32},
               {TXlsxDrawingObjectKind::Connector, 34, false, false, 34},
               {TXlsxDrawingObjectKind::GraphicFrame, 0, false, false, 201},
               {TXlsxDrawingObjectKind::Group, 0, false, false, 0}};
  for (const auto& c : cases) {
    TXlsxDrawingObject o;
    o.Kind = c.Kind;
    o.Properties->ShapeProperties->ShapeType = c.PresetType;
    // An empty geometry is enough, as its presence and not its content separates the third shape
    // row from the fourth.
    if (c.Custom) o.Properties->ShapeProperties->ShapeGeom = TShapeGeom::Create(u"");
    o.TextBox = c.TextBox;
    EXPECT_EQ(XlsxDrawingObjectShapeType(o), c.Type) << static_cast<int>(c.Kind);
  }
}

TEST(XlsxDrawingObject, PropertiesCarryPictureTextMembersAndStyleFill) {
  TXlsxDrawingObject group;
  group.Kind = TXlsxDrawingObjectKind::Group;
  group.Properties->ChildExtent = TDrawingSize{1000, 500};
  auto picture = std::make_unique<TXlsxDrawingObject>();
  picture->Kind = TXlsxDrawingObjectKind::Picture;
  // Three arbitrary bytes will do: the test asks only whether a picture is present and never
  // decodes it.
  picture->Properties->SetPictureBytes({1, 2, 3}, u"");
  picture->Properties->Offset = {250, 0};
  picture->Properties->Extent = {500, 250};
  auto shape = std::make_unique<TXlsxDrawingObject>();
  shape->Kind = TXlsxDrawingObjectKind::Shape;
  shape->HasText = true;
  shape->Properties->TextBody.Text = TDrawingRichString::CreateFromText(u"ab\ncd");
  shape->Properties->Fill = TShapeFill::CreateFromStyleRef(1, TDrawingColor::FromTheme(4));
  // Both pointers are empty after these moves, so the later checks reach the objects through
  // group.Children. The order of adding is the order expected in the result.
  group.Children.push_back(std::move(picture));
  group.Children.push_back(std::move(shape));

  IObjectProperties p = XlsxDrawingObjectToProperties(group);
  ASSERT_EQ(p->Children.size(), 2u);
  ASSERT_TRUE(p->ChildExtent.HasValue());
  EXPECT_EQ(p->ChildExtent.Value().Width, 1000);
  const IObjectProperties& pic = p->Children[0];
  EXPECT_TRUE(pic->HasPicture());
  // The offset and extent of a member become its anchor inside the group, measured in the group's
  // child extent: 250 and 500 out of 1000 wide.
  ASSERT_TRUE(pic->ChildAnchorRect.has_value());
  EXPECT_EQ(pic->ChildAnchorRect->Left, 250);
  EXPECT_EQ(pic->ChildAnchorRect->Width, 500);
  const IObjectProperties& sp = p->Children[1];
  // The text must arrive in two places, the drawing text and the shape's own properties, since
  // either may be read later.
  EXPECT_EQ(sp->GetDrawingText().Text(), u"ab\ncd");
  EXPECT_EQ(sp->ShapeProperties->Text.Text(), u"ab\ncd");
  // The style's fill: the theme's first fill style in accent1.
  ASSERT_NE(sp->Fill, nullptr);
  // With no theme given, the style reference is still resolved, and its placeholder takes the
  // colour stored with the reference.
  IFillStyle fill = sp->Fill->GetFill(nullptr);
  const auto* solid = dynamic_cast<const TSolidFill*>(fill.get());
  ASSERT_NE(solid, nullptr);
  EXPECT_TRUE(solid->GetColor().Equals(TDrawingColor::FromTheme(4)));
  // The copy is the object's own: changing it leaves the reader's object as it was.
  sp->Fill->SetFilled(false);
  EXPECT_TRUE(group.Children[1]->Properties->Fill->GetFilled());
}

}  // namespace
}  // namespace workbook
