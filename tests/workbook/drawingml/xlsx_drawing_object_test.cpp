// Objects read from xlsx drawing parts as the object properties the escher drawing adds shapes from.
#include "workbook/drawingml/xlsx_drawing_object.h"

#include <gtest/gtest.h>

namespace workbook {
namespace {

TEST(XlsxDrawingObject, ShapeTypesOfTheKinds) {
  const struct {
    TXlsxDrawingObjectKind Kind;
    const char16_t* Preset;
    bool TextBox;
    int32_t Type;
  } cases[] = {{TXlsxDrawingObjectKind::Picture, u"rect", false, 75},
               {TXlsxDrawingObjectKind::Shape, u"rect", true, 202},
               {TXlsxDrawingObjectKind::Shape, u"rightArrow", false, 1021},
               {TXlsxDrawingObjectKind::Shape, u"custom", false, 0},
               {TXlsxDrawingObjectKind::Shape, u"", false, 1},
               {TXlsxDrawingObjectKind::Connector, u"", false, 32},
               {TXlsxDrawingObjectKind::Connector, u"bentConnector3", false, 34},
               {TXlsxDrawingObjectKind::GraphicFrame, u"", false, 201},
               {TXlsxDrawingObjectKind::Group, u"", false, 0}};
  for (const auto& c : cases) {
    TXlsxDrawingObject o;
    o.Kind = c.Kind;
    o.PresetGeometry = c.Preset;
    o.TextBox = c.TextBox;
    EXPECT_EQ(XlsxDrawingObjectShapeType(o), c.Type) << static_cast<int>(c.Kind);
  }
}

TEST(XlsxDrawingObject, PropertiesCarryPictureTextMembersAndStyleFill) {
  TXlsxDrawingObject group;
  group.Kind = TXlsxDrawingObjectKind::Group;
  group.Transform.ChildCx = 1000;
  group.Transform.ChildCy = 500;
  auto picture = std::make_unique<TXlsxDrawingObject>();
  picture->Kind = TXlsxDrawingObjectKind::Picture;
  picture->BlipFill.Bytes = {1, 2, 3};
  picture->Transform = {true, 250, 0, 500, 250};
  auto shape = std::make_unique<TXlsxDrawingObject>();
  shape->Kind = TXlsxDrawingObjectKind::Shape;
  shape->HasText = true;
  shape->Text = u"ab\ncd";
  shape->FillRefIdx = 1;
  shape->FillRefColor = TDrawingColor::FromTheme(4);
  group.Children.push_back(std::move(picture));
  group.Children.push_back(std::move(shape));

  IObjectProperties p = XlsxDrawingObjectToProperties(group);
  ASSERT_EQ(p->Children.size(), 2u);
  ASSERT_TRUE(p->ChildExtent.has_value());
  EXPECT_EQ(p->ChildExtent->Width, 1000);
  const IObjectProperties& pic = p->Children[0];
  EXPECT_TRUE(pic->HasPicture());
  ASSERT_TRUE(pic->ChildAnchorRect.has_value());
  EXPECT_EQ(pic->ChildAnchorRect->Left, 250);
  EXPECT_EQ(pic->ChildAnchorRect->Width, 500);
  const IObjectProperties& sp = p->Children[1];
  EXPECT_EQ(sp->Text.Text(), u"ab\ncd");
  // The style's fill: the theme's first fill style in accent1.
  ASSERT_NE(sp->Fill, nullptr);
  IFillStyle fill = sp->Fill->GetFill(nullptr);
  const auto* solid = dynamic_cast<const TSolidFill*>(fill.get());
  ASSERT_NE(solid, nullptr);
  EXPECT_TRUE(solid->GetColor().Equals(TDrawingColor::FromTheme(4)));

  // An explicit fill wins over the style.
  TXlsxDrawingObject filled;
  filled.Kind = TXlsxDrawingObjectKind::Shape;
  filled.FillRefIdx = 1;
  filled.FillRefColor = TDrawingColor::FromTheme(4);
  filled.Options.SetBool(0x1BB, false);
  EXPECT_EQ(XlsxDrawingObjectToProperties(filled)->Fill, nullptr);
}

}  // namespace
}  // namespace workbook
