// The object properties the workbook interface hands out: deep copies (a comment box stays one, the
// spin value starts again at 0, list values and extensions are copied), equality and the group's child
// space.
#include "workbook/drawingml/object_properties.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "workbook/model/comment_properties.h"

namespace workbook {
namespace {

TEST(ObjectProperties, CopiesShareNothingAndACommentBoxStaysOne) {
  auto box = std::make_shared<TCommentProperties>();
  EXPECT_TRUE(box->Hidden);
  EXPECT_TRUE(box->AutoTextMargin);
  box->Fill = TShapeFill::CreateShapeFill(true, TSolidFill::CreateFillStyle(TDrawingColor::FromRgb(1, 2, 3)));
  box->EnsureComboBox().DropLines = 12;
  box->Spin = TSpinProperties{1, 9, 2, 3, true, 16, 7};
  box->TextBody.Text = TDrawingRichString::CreateFromText(u"note");
  box->HyperlinkClick.Target = u"http://example.com/";

  const IObjectProperties copy = box->CloneObject();
  ASSERT_NE(dynamic_cast<TCommentProperties*>(copy.get()), nullptr);
  EXPECT_NE(copy->Fill, box->Fill);
  EXPECT_NE(copy->ComboBox.get(), box->ComboBox.get());
  EXPECT_EQ(copy->ComboBox->DropLines, 12);
  EXPECT_EQ(copy->Spin.Max, 9);
  EXPECT_EQ(copy->Spin.Value, 0);
  EXPECT_EQ(copy->GetDrawingText().Text(), u"note");
  // Equal but for the effects, which count by identity.
  EXPECT_FALSE(copy->Equals(box.get()));
  copy->Effects = box->Effects;
  EXPECT_TRUE(copy->Equals(box.get()));
  EXPECT_EQ(copy->GetHashCode(), box->GetHashCode());
  copy->HyperlinkClick.Tooltip = u"tip";
  EXPECT_FALSE(copy->Equals(box.get()));
}

TEST(ObjectProperties, TheChildSpaceFallsBackToTheGroupsOwnPlace) {
  auto group = TObjectProperties::NewAsInterface();
  group->Offset = {10, 20};
  group->Extent = {30, 40};
  EXPECT_EQ(group->GetChildOffset().X, 10);
  EXPECT_EQ(group->GetChildExtent().Height, 40);
  group->ChildOffset = TDrawingPoint{0, 0};
  group->ChildExtent = TDrawingSize{100, 100};
  EXPECT_EQ(group->GetChildOffset().X, 0);
  EXPECT_EQ(group->GetChildExtent().Height, 100);
}

// Reading an empty optional value raises the message that names its type; two empty ones are equal, an
// empty and a set one are not.
TEST(ObjectProperties, EmptyOptionalValuesRaiseNamingTheirType) {
  TObjectProperties p;
  const std::pair<std::function<void()>, std::string> reads[] = {
      {[&] { (void)p.VertOverflow.Value(); }, "Invalid operation, NullableTTextVertOverflow has no value"},
      {[&] { (void)p.HorzOverflow.Value(); }, "Invalid operation, NullableTTextHorzOverflow has no value"},
      {[&] { (void)p.ChildOffset.Value(); }, "Invalid operation, NullableTDrawingPoint has no value"},
      {[&] { (void)p.ChildExtent.Value(); }, "Invalid operation, NullableTUISize has no value"},
  };
  for (const auto& [read, message] : reads) {
    SCOPED_TRACE(message);
    try {
      read();
      ADD_FAILURE() << "nothing raised";
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
  EXPECT_TRUE(p.ChildOffset == NullableTDrawingPoint());
  EXPECT_FALSE(p.ChildOffset == NullableTDrawingPoint(TDrawingPoint{0, 0}));
  p.VertOverflow = TTextVertOverflow::Clip;
  EXPECT_EQ(p.VertOverflow.Value(), TTextVertOverflow::Clip);
  p.VertOverflow.Clear();
  EXPECT_FALSE(p.VertOverflow.HasValue());
}

}  // namespace
}  // namespace workbook
