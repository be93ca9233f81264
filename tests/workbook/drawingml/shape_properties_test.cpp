// Shape properties: defaults, text flags, paths, effective anchors and options of groups, clones,
// connectors; shape fills and lines as explicit values or theme style references.
#include "workbook/drawingml/shape_properties.h"

#include <gtest/gtest.h>

#include "workbook/drawingml/object_properties.h"
#include "workbook/foundations/platform_errors.h"

using namespace workbook;

namespace {

// Only the row varies, so reading Row1 is enough to tell which anchor a shape reports.
TClientAnchor Cells(int32_t row) {
  return TClientAnchor::Create(TWbAnchorType::MoveAndResize, row, 0, 1, 0, row + 2, 0, 2, 0);
}

// Two calls with different factors give colours that differ in nothing but the transform, which
// equality has to notice.
TDrawingColor Accent(double lumMod) {
  return TDrawingColor::AddTransforms(TDrawingColor::FromTheme(4),
                                      {TColorTransform::Create(TColorTransformType::LumMod, lumMod)});
}

}  // namespace

TEST(ShapePropertiesTest, NewShapeHasTheDocumentedDefaults) {
  IShapeProperties s = TShapeProperties::CreateShapeProperties();
  EXPECT_TRUE(s->Print && s->Locked && s->Visible);
  EXPECT_EQ(s->ObjectType, -1);
  EXPECT_EQ(s->GetChildCount(), 0);
  // Options and effect style exist from the start and can be used directly. Fill, line, effects
  // and font start as null, so code must test them before use.
  EXPECT_TRUE(s->ShapeOptions && s->EffectStyle);
  EXPECT_FALSE(s->ShapeFill || s->ShapeLine || s->ShapeEffects || s->ShapeFont);
  EXPECT_EQ(static_cast<int32_t>(s->GetTextHAlign()), 1);
  EXPECT_EQ(s->GetTextVAlign(), TVWbAlignment::Top);
}

TEST(ShapePropertiesTest, TextFlagsMapAlignmentsRotationAndLock) {
  // Not every alignment survives: 0 reads back as 1, 6 as 2, and 4 and 7 as 5. The other values
  // return themselves.
  struct H {
    int32_t Set, Get;
  } hs[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 5}, {5, 5}, {6, 2}, {7, 5}};
  for (const H& h : hs) {
    TShapeProperties s;
    s.SetTextHAlign(static_cast<THWbAlignment>(h.Set));
    EXPECT_EQ(static_cast<int32_t>(s.GetTextHAlign()), h.Get) << h.Set;
  }
  TShapeProperties s;
  // The vertical alignment loses detail in the same way: Distributed comes back as Justify.
  s.SetTextVAlign(TVWbAlignment::Distributed);
  EXPECT_EQ(s.GetTextVAlign(), TVWbAlignment::Justify);
  // Locking sets only 0x0200. The bits already in the flags must stay, so 0x0012 becomes 0x0212.
  s.TextFlags = 0x0012;
  s.SetTextLocked(true);
  EXPECT_EQ(s.TextFlags, 0x0212);
  // The stored code differs from the rotation: 3 is kept as code 1 and mapped back on reading. A
  // code without a meaning, like 5 below, reads as 0.
  s.SetTextRotation(3);
  EXPECT_EQ(s.TextRotationCode, 1);
  EXPECT_EQ(s.GetTextRotation(), 3);
  s.TextRotationCode = 5;
  EXPECT_EQ(s.GetTextRotation(), 0);
}

TEST(ShapePropertiesTest, PathsById) {
  // The nested path is what follows the first part: "\1\3\2" gives "3\2". A single part, an empty
  // first part or an empty path leaves nothing.
  struct Case {
    const char16_t* Path;
    const char16_t* Nested;
  } cases[] = {{u"\\1\\3", u"3"}, {u"\\1\\3\\2", u"3\\2"}, {u"\\5", u""}, {u"\\\\5", u""}, {u"", u""}};
  for (const Case& c : cases) {
    TShapeProperties s;
    s.ObjectPath = c.Path;
    EXPECT_EQ(s.GetNestedObjectPath(), c.Nested);
  }
  TShapeProperties s;
  s.ShapeId = 1025;
  EXPECT_EQ(s.GetObjectPathById(), u"|1025");
  s.ShapeId = -3;
  EXPECT_EQ(s.GetObjectPathById(), u"|-3");
}

TEST(ShapePropertiesTest, GroupTakesAnchorAndOptionsFromItsHeader) {
  IShapeProperties group = TShapeProperties::CreateShapeProperties();
  IShapeProperties header = TShapeProperties::CreateShapeProperties();
  header->Anchor = Cells(4);
  header->ShapeOptions->SetString(897, u"described");
  group->AddChild(header);
  // The header counts as such only once the group has a further child. Until then the group
  // reports its own anchor, which is still empty.
  EXPECT_TRUE(group->GetEffectiveAnchor().IsNull());  // one child: its own (empty) anchor
  group->AddChild(TShapeProperties::CreateShapeProperties());
  EXPECT_EQ(group->GetEffectiveAnchor().Row1, 4);
  // The text was set on the header's options and not on the group's, so finding it here shows that
  // options are taken from the header too.
  EXPECT_EQ(group->GetAlternativeText(), u"described");
  // Children are numbered from 1, so the last valid index equals the count.
  EXPECT_EQ(group->GetChild(1), header);
  EXPECT_THROW(group->GetChild(3), ERangeError);
  // Turning INT32_MIN into a zero-based index would overflow, which raises its own error before
  // the range check is reached.
  EXPECT_THROW(group->GetChild(INT32_MIN), EIntOverflow);

  // Without a description the shape's name is used, and with neither of them the result is an
  // empty text.
  TShapeProperties named;
  named.ShapeName = u"Picture 1";
  EXPECT_EQ(named.GetAlternativeText(), u"Picture 1");
  named.ShapeName.clear();
  EXPECT_EQ(named.GetAlternativeText(), u"");
}

TEST(ShapePropertiesTest, CloneCopiesChildrenAndSharesTheThemeEffects) {
  IShapeProperties group = TShapeProperties::CreateShapeProperties();
  group->ShapeEffects = TShapeEffects::CreateShapeEffects(2, TDrawingColor::FromRgb(1, 2, 3));
  group->ShapeFill =
      TShapeFill::CreateShapeFill(true, TSolidFill::CreateFillStyle(TDrawingColor::FromRgb(9, 9, 9)));
  IShapeProperties child = TShapeProperties::CreateShapeProperties();
  child->ShapeName = u"child";
  group->AddChild(child);
  IShapeProperties copy = group->Clone();
  ASSERT_EQ(copy->GetChildCount(), 1);
  // Comparing the pointers shows that the child was copied and not shared. The value checks that
  // follow show that the copy is complete.
  EXPECT_NE(copy->GetChild(1), child);
  EXPECT_EQ(copy->GetChild(1)->ShapeName, u"child");
  copy->AddChild(TShapeProperties::CreateShapeProperties());
  EXPECT_EQ(group->GetChildCount(), 1);
  // The effects are the same object in both shapes, so a change made through one is seen in the
  // other. The fill is a separate object with equal content.
  EXPECT_EQ(copy->ShapeEffects, group->ShapeEffects);
  EXPECT_NE(copy->ShapeFill, group->ShapeFill);
  EXPECT_TRUE(copy->ShapeFill->Equals(group->ShapeFill.get()));
}

TEST(ShapePropertiesTest, CloneAndEffectiveOptionsStopAtTheNestingLimit) {
  IShapeProperties top = TShapeProperties::CreateShapeProperties();
  TShapeProperties* at = top.get();
  // Builds a chain 20 levels deeper than the limit. The raw pointer stays valid because each
  // parent keeps its child alive.
  for (int i = 0; i < MaxShapeNesting + 20; ++i) {
    IShapeProperties next = TShapeProperties::CreateShapeProperties();
    at->AddChild(next);
    at = next.get();
  }
  IShapeProperties copy = top->Clone();
  int depth = 0;
  for (const TShapeProperties* p = copy.get(); p->GetChildCount() > 0; p = p->GetChild(1).get()) ++depth;
  // Cloning drops the levels beyond the limit without an error, so a copy of a very deep group is
  // not complete.
  EXPECT_EQ(depth, MaxShapeNesting);
  // This runs on the full chain and not on the shortened copy, so the lookup must end by its own
  // limit.
  EXPECT_TRUE(top->GetEffectiveShapeOptions());
}

TEST(ShapePropertiesTest, ConnectorsStoreOnePlus) {
  // Ids are stored plus one, which makes 0 the unconnected state: -1 is kept as 0, and 5 as 6.
  // INT32_MAX has no successor and raises.
  const TShapeConnector none = TShapeConnector::Create(-1, -1);
  EXPECT_FALSE(none.IsConnected());
  EXPECT_EQ(none.ShapeId(), -1);
  const TShapeConnector c = TShapeConnector::Create(5, 2);
  EXPECT_EQ(c.ShapeIdPlus1, 6);
  EXPECT_EQ(c.SiteIndex(), 2);
  EXPECT_THROW(TShapeConnector::Create(INT32_MAX, 0), EIntOverflow);
  // These types lie at the edges of the ranges: 32 is straight, 36 bent and 40 curved, while 41 is
  // already no connector.
  EXPECT_EQ(ConnectorTypeOfShapeType(36), TEscherConnectorType::Bent);
  EXPECT_EQ(ConnectorTypeOfShapeType(41), TEscherConnectorType::None);
  EXPECT_EQ(ConnectorTypeOfShapeType(32), TEscherConnectorType::Straight);
  EXPECT_EQ(ConnectorTypeOfShapeType(40), TEscherConnectorType::Curved);
}

TEST(ShapeFillTest, ReferencesResolveThroughTheTheme) {
  // No colour: a no-fill, not nothing.
  IShapeFill noColor = TShapeFill::CreateShapeFillRef(nullptr, true, 0, std::nullopt, false);
  // With no theme passed, references are resolved against the default theme.
  ASSERT_TRUE(noColor->GetFill(nullptr));
  EXPECT_EQ(noColor->GetFill(nullptr)->Kind(), TFillStyleType::NoFill);

  // Style 1 of the default theme is a solid fill of the placeholder: the reference colour fills it.
  IShapeFill ref = TShapeFill::CreateFromStyleRef(1, TDrawingColor::FromRgb(10, 20, 30));
  EXPECT_TRUE(
      ref->GetFill(nullptr)->Equals(*TSolidFill::CreateFillStyle(TDrawingColor::FromRgb(10, 20, 30))));

  // idx 0 and 1000 mean no style; a negative index never reaches the theme's list.
  for (int32_t idx : {0, 1000}) {
    IShapeFill none = TShapeFill::CreateFromStyleRef(idx, TDrawingColor::FromRgb(1, 1, 1));
    EXPECT_FALSE(none->GetFilled());
    EXPECT_EQ(none->GetFill(nullptr)->Kind(), TFillStyleType::NoFill) << idx;
  }
  IShapeFill negative =
      TShapeFill::CreateShapeFillRef(nullptr, true, -1, TDrawingColor::FromRgb(1, 1, 1), false);
  EXPECT_EQ(negative->GetFill(nullptr)->Kind(), TFillStyleType::NoFill);
  IShapeLine negativeLine =
      TShapeLine::CreateShapeLineRef(true, nullptr, TDrawingColor::FromRgb(1, 1, 1), -1);
  // A line without a usable style gives null, whereas a shape fill gives a no-fill object. Callers
  // must check for null with lines.
  EXPECT_FALSE(negativeLine->GetLineFill(nullptr));

  // An explicit fill wins and is handed out itself.
  IFillStyle explicitFill = TSolidFill::CreateFillStyle(Accent(0.5));
  IShapeFill withFill =
      TShapeFill::CreateShapeFillRef(explicitFill, true, 2, TDrawingColor::FromRgb(1, 1, 1), false);
  // Same pointer, not merely an equal fill: style index 2 and the reference colour are ignored.
  EXPECT_EQ(withFill->GetFill(nullptr), explicitFill);
}

TEST(ShapeFillTest, ThemeIndexesEqualityAndHashes) {
  // The index is one higher than the style index when filled and 0 otherwise, plus 1000 for a
  // background. Filled style 2 on a background gives 1000 + 3 = 1003, and the unfilled one gives
  // 1000 whatever its index is.
  struct Case {
    bool Filled;
    int32_t Index;
    bool Background;
    int32_t Expected;
  } cases[] = {{false, 0, false, 0}, {true, 2, true, 1003}, {false, 5, true, 1000}, {true, 0, false, 1}};
  for (const Case& c : cases) {
    IShapeFill f = TShapeFill::CreateShapeFillRef(nullptr, c.Filled, c.Index, std::nullopt, c.Background);
    EXPECT_EQ(f->GetThemeIndex(), c.Expected);
  }
  // The added one does not fit here, and the overflow has to raise instead of wrapping to a
  // negative index.
  EXPECT_THROW(TShapeFill::CreateShapeFillRef(nullptr, true, INT32_MAX, std::nullopt, false)->GetThemeIndex(),
               EIntOverflow);

  IShapeFill a =
      TShapeFill::CreateShapeFill(true, TSolidFill::CreateFillStyle(TDrawingColor::FromRgb(1, 2, 3)));
  IShapeFill b =
      TShapeFill::CreateShapeFill(true, TSolidFill::CreateFillStyle(TDrawingColor::FromRgb(1, 2, 3)));
  EXPECT_TRUE(a->Equals(b.get()));
  EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
  // The background flag is part of equality, so two fills with the same colour can still differ. A
  // null argument compares as unequal.
  b->SetIsBackground(true);
  EXPECT_FALSE(a->Equals(b.get()));
  EXPECT_FALSE(a->Equals(nullptr));

  // The same index and theme colour, with only the luminance factor differing.
  IShapeEffects e1 = TShapeEffects::CreateShapeEffects(3, Accent(0.5));
  IShapeEffects e2 = TShapeEffects::CreateShapeEffects(3, Accent(0.75));
  EXPECT_FALSE(e1->Equals(e2.get()));
  EXPECT_TRUE(e1->Equals(e1->Clone().get()));
}

TEST(ShapeLineTest, PropertiesFallBackToTheThemeLineOfTheIndex) {
  TLineStyleProps props;
  props.Width = 12700;
  // The explicit style states just a width. That width wins over the theme, while dashing and fill
  // have to come from the theme line.
  IShapeLine line = TShapeLine::CreateShapeLineRef(true, TLineStyle::CreateLineStyle(nullptr, props),
                                                   TDrawingColor::FromRgb(0, 0, 255), 1);
  EXPECT_EQ(line->GetWidth(nullptr, 1), 12700);
  // The default theme's second line states no dashing: solid.
  EXPECT_EQ(line->GetDashing(nullptr), TLineDashing::Solid);
  // The explicit line has no fill: the theme line's fill with the reference colour.
  IFillStyle fill = line->GetLineFill(nullptr);
  ASSERT_TRUE(fill);

  IShapeLine none = TShapeLine::CreateShapeLineRef(true, nullptr, std::nullopt, 0);
  EXPECT_FALSE(none->GetLineFill(nullptr));
  // The rule for fills applies to lines as well: index 0 gives 1 while the shape has a line and 0
  // once it has none.
  EXPECT_EQ(none->GetThemeIndex(), 1);
  none->SetHasLine(false);
  EXPECT_EQ(none->GetThemeIndex(), 0);

  IShapeLine copy = line->Clone();
  // The line style is copied too, so changing it in the copy leaves the original alone.
  EXPECT_NE(copy->LineStyle, line->LineStyle);
  EXPECT_TRUE(copy->Equals(line.get()));

  IShapeLine black = TShapeLine::CreateDefaultShapeLine();
  EXPECT_TRUE(black->HasLine);
  EXPECT_TRUE(
      black->GetLineFill(nullptr)->Equals(*TSolidFill::CreateFillStyle(TDrawingColor::FromRgb(0, 0, 0))));
}

TEST(ObjectPropertiesTest, CloneIsDeepAndKeepsThePicture) {
  IObjectProperties p = TObjectProperties::NewAsInterface();
  p->SetPictureBytes({1, 2, 3}, u"image/png");
  p->ShapeProperties = TShapeProperties::CreateShapeProperties();
  p->AddChild(TObjectProperties::NewAsInterface());
  p->ShapeName = u"pic";
  IObjectProperties c = p->CloneObject();
  EXPECT_TRUE(c->HasPicture());
  EXPECT_EQ(c->ShapeName, u"pic");
  ASSERT_EQ(c->Children.size(), 1u);
  // The pointers differ, so both the child and the shape properties were cloned rather than
  // shared.
  EXPECT_NE(c->Children[0], p->Children[0]);
  EXPECT_NE(c->ShapeProperties, p->ShapeProperties);
  // An object that was given no id reports -1, and the aspect ratio is not locked by default.
  EXPECT_EQ(p->ShapeId, -1);
  EXPECT_FALSE(p->LockAspectRatio);
}
