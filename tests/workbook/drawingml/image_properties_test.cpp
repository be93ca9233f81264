/*
 * Checks the property objects of pictures: defaults, crop normalisation, comparison, cloning and
 * the shifting of anchor cells. Most tests start from a shared anchor and change one thing at a
 * time. A small derived class lets them set a picture fill and see whether comparison and cloning
 * respect the actual class.
 */
#include "workbook/drawingml/image_properties.h"

#include <gtest/gtest.h>

#include <functional>

#include "workbook/foundations/platform_errors.h"
#include "workbook/styles/drawing_fills.h"

using namespace workbook;

namespace {

// The numbers all differ, so an exchange of row, column and offset would show: the rows are 1 and
// 3, the columns 2 and 4, and Dx1 is 20.
TClientAnchor Anchor() {
  return TClientAnchor::Create(TWbAnchorType::MoveAndResize, 1, 10, 2, 20, 3, 30, 4, 40);
}

TEST(ImageProperties, Defaults) {
  TImageProperties p;
  EXPECT_TRUE(p.Lock && p.Print && p.AutoPict && p.PreferRelativeResize && p.LockAspectRatio);
  EXPECT_FALSE(p.Published || p.Disabled || p.DefaultSize || p.AutoFill || p.AutoLine || p.Grayscale ||
               p.BiLevel || p.IsPicture);
  EXPECT_EQ(p.TransparentColor, -1);
  EXPECT_EQ(p.Contrast, 65536);
  EXPECT_EQ(p.Brightness, 0);
  EXPECT_EQ(p.Gamma, 0);
  EXPECT_TRUE(p.GetCropArea().Equals(TCropArea::CreateEmpty()));
  // The factory function marks the object as a picture, which the plain constructor above leaves
  // false.
  EXPECT_TRUE(TImageProperties::CreateImageProperties(Anchor(), u"a.png", u"Picture 1")->GetIsPicture());
  EXPECT_TRUE(
      TImageProperties::CreateImagePropertiesFull({})->GetCropArea().Equals(TCropArea::CreateEmpty()));
}

TEST(ImageProperties, UnsetCropBecomesEmpty) {
  TBaseImageProperties p;
  p.SetCropArea(TCropArea::Create(-1, -1, -1, -1));
  EXPECT_TRUE(p.GetCropArea().Equals(TCropArea::Create(0, 0, 0, 0)));
  p.SetCropArea(TCropArea::Create(-5, -2, -1, -7));  // every value negative counts as unset
  EXPECT_TRUE(p.GetCropArea().Equals(TCropArea::CreateEmpty()));
  // One value of zero is enough for the crop to count as set, and the negative values beside it
  // are then kept unchanged.
  p.SetCropArea(TCropArea::Create(-1, 0, -1, -1));
  EXPECT_TRUE(p.GetCropArea().Equals(TCropArea::Create(-1, 0, -1, -1)));
}

// Adds a way to set the fill. NewSameClass must return this class, or a clone would come back as
// the base class.
class TFilledProperties : public TImageProperties {
 public:
  void Fill(IBlipFill f) { PictureFill = std::move(f); }

 protected:
  IBaseImageProperties NewSameClass() const override { return std::make_shared<TFilledProperties>(); }
};

TEST(ImageProperties, SameAsIgnoresTheObjectFlags) {
  using Change = std::function<void(TImageProperties&)>;
  // Each case changes one field of one object in an equal pair. The flags marked true may differ
  // without making the pictures different; a change to the macro, crop, anchor or texts does.
  const struct {
    const char* what;
    Change change;
    bool same;
  } cases[] = {
      {"Disabled", [](TImageProperties& p) { p.Disabled = true; }, true},
      {"AutoFill", [](TImageProperties& p) { p.AutoFill = true; }, true},
      {"AutoLine", [](TImageProperties& p) { p.AutoLine = true; }, true},
      {"AutoPict", [](TImageProperties& p) { p.AutoPict = false; }, true},
      {"DefaultSize", [](TImageProperties& p) { p.DefaultSize = true; }, true},
      {"HasLinkedRange", [](TImageProperties& p) { p.HasLinkedRange = true; }, true},
      {"Macro", [](TImageProperties& p) { p.Macro = u"Module1.Go"; }, false},
      {"Contrast", [](TImageProperties& p) { p.Contrast = 1; }, false},
      {"Grayscale", [](TImageProperties& p) { p.Grayscale = true; }, false},
      {"Crop", [](TImageProperties& p) { p.SetCropArea(TCropArea::Create(1, 0, 0, 0)); }, false},
      {"Anchor", [](TImageProperties& p) { p.Anchor.Dx1 = 21; }, false},
      {"Description", [](TImageProperties& p) { p.Description = u"alt"; }, false},
      {"DrawingShapeName", [](TImageProperties& p) { p.DrawingShapeName = u"x"; }, false},
  };
  for (const auto& c : cases) {
    // A new pair for each case keeps one change from affecting the next.
    IImageProperties a = TImageProperties::CreateImageProperties(Anchor(), u"a.png", u"Picture 1");
    IImageProperties b = TImageProperties::CreateImageProperties(Anchor(), u"a.png", u"Picture 1");
    c.change(*b);
    EXPECT_EQ(a->SameAs(b.get()), c.same) << c.what;
  }
  TImageProperties plain;
  TFilledProperties derived;
  EXPECT_TRUE(plain.SameAs(&plain));
  // Both objects hold only defaults, so the difference in class alone makes them unequal.
  EXPECT_FALSE(plain.SameAs(&derived));
  EXPECT_FALSE(plain.SameAs(nullptr));
}

TEST(ImageProperties, CloneKeepsTheClassAndOwnsItsFill) {
  auto p = std::make_shared<TFilledProperties>();
  p->Fill(TBlipFill::CreateFillStyle(0, true, TBlip::CreateBlip(0, {1}, u"t", u"c"), std::nullopt,
                                     std::make_unique<TBlipFillStretch>(TDrawingRelativeRect::Empty())));
  p->Anchor = Anchor();
  p->ShapeName = u"Picture 2";
  p->CropArea = TCropArea::CreateUnset();  // stored raw, normalised by the interface copy
  IBaseImageProperties copy = p->CloneAsInterface();
  ASSERT_NE(dynamic_cast<TFilledProperties*>(copy.get()), nullptr);
  // CloneAsInterface copies the fill into an object of its own, equal in content. Clone, checked
  // further down, shares the fill pointer and keeps the unset crop as it was stored.
  EXPECT_NE(copy->GetPictureFill().get(), p->GetPictureFill().get());
  EXPECT_TRUE(copy->GetPictureFill()->Equals(*p->GetPictureFill()));
  EXPECT_TRUE(copy->GetCropArea().Equals(TCropArea::CreateEmpty()));
  EXPECT_TRUE(p->Clone()->GetCropArea().Equals(TCropArea::CreateUnset()));
  EXPECT_EQ(p->Clone()->GetPictureFill().get(), p->GetPictureFill().get());
  EXPECT_EQ(static_cast<TImageProperties&>(*copy).ShapeName, u"Picture 2");
  EXPECT_TRUE(static_cast<TImageProperties&>(*copy).Anchor.Equals(Anchor()));
}

TEST(ImageProperties, CellReferenceShifts) {
  IImageProperties p = TImageProperties::CreateImageProperties(Anchor(), u"", u"");
  // Rows and columns of both corners move by one while the offsets within the cells stay. The
  // result is a new object and the original keeps its anchor.
  IImageProperties up = p->IncCellRefs();
  EXPECT_NE(up.get(), p.get());
  EXPECT_EQ(p->Anchor.Row1, 1);
  EXPECT_EQ(up->Anchor.Row1, 2);
  EXPECT_EQ(up->Anchor.Col1, 3);
  EXPECT_EQ(up->Anchor.Row2, 4);
  EXPECT_EQ(up->Anchor.Col2, 5);
  EXPECT_EQ(up->Anchor.Dx1, 20);
  EXPECT_EQ(p->DecCellRefs()->Anchor.Col2, 3);

  // The in-place forms change this object and return it, so the decrement below brings Row1 back
  // from 2 to 1.
  IImageProperties same = p->IncCellRefsInPlace();
  EXPECT_EQ(same.get(), p.get());
  EXPECT_EQ(p->Anchor.Row1, 2);
  EXPECT_EQ(p->DecCellRefsInPlace()->Anchor.Row1, 1);

  // One more than INT32_MAX does not fit the row, and the shift has to throw instead of wrapping
  // to a negative number.
  p->Anchor.Row2 = INT32_MAX;
  EXPECT_THROW(p->IncCellRefs(), EIntOverflow);
}

}  // namespace
