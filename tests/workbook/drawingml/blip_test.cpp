/*
 * Checks how pictures, their transform lists and the fills that show them compare, hash, copy and
 * change owner. Two small builders make pictures that vary in bytes, target or transforms, and the
 * tests then set equality, ordering and hash code against each other. The order is tested by brute
 * force: a mixed set that includes null goes through the pairs and triples of its entries.
 * Ownership is checked through object addresses, which tell a shared object from an equal copy.
 */
#include "workbook/drawingml/blip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "workbook/drawingml/image_properties.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/styles/drawing_fills.h"

using namespace workbook;

namespace {

// Builds a list with one alpha transform per amount, in the order given. The slots hold unique
// pointers, so the vector has to be moved into the list; the caller then owns the result.
std::unique_ptr<TBlipTransformList> Transforms(std::initializer_list<double> amounts) {
  TBlipTransformList::Slots slots;
  for (double a : amounts) slots.push_back(std::make_unique<TAlphaModFixBlipTransform>(a));
  return TBlipTransformList::CreateFromArray(std::move(slots), false);
}

// The content type is fixed, so two pictures from here can differ just in bytes, target and
// transforms. The transform list is passed as a borrowed pointer, and the tests keep its owner in
// a local declared before the picture.
IBlip Picture(TBytes data, const std::u16string& target = u"/xl/media/image1.png",
              const TBlipTransformList* transforms = nullptr) {
  TBlipParts p;
  p.Data = std::move(data);
  p.Target = target;
  p.ContentType = u"image/png";
  p.Transforms = transforms;
  return TBlip::CreateBlipEx(std::move(p));
}

TEST(Blip, NamedPartsLandInTheirFields) {
  TBlipParts p;
  p.CompressionState = 2;
  p.Data = {1, 2, 3};
  p.ContentType = u"image/jpeg";
  p.Target = u"/xl/media/image7.jpeg";
  p.BlipStorePosition = 5;
  IBlip blip = TBlip::CreateBlipEx(std::move(p));
  EXPECT_EQ(blip->GetContentType(), u"image/jpeg");
  EXPECT_EQ(blip->GetTarget(), u"/xl/media/image7.jpeg");
  EXPECT_EQ(blip->GetCompressionState(), 2);
  EXPECT_EQ(blip->GetBlipStorePosition(), -1);  // only the full form keeps a store position

  IBlip empty = TBlip::CreateBlip(0, {}, u"t", u"c");
  EXPECT_TRUE(empty->GetData().empty());
  EXPECT_EQ(empty->GetBlipStorePosition(), -1);
  // Two separately built pictures without bytes are equal, so equality goes by value and not by
  // object.
  EXPECT_TRUE(empty->Equals(*TBlip::CreateBlip(0, {}, u"t", u"c")));
}

TEST(Blip, CompanionsTakeNoPartInEqualityOrderOrHash) {
  TBlipParts a;
  a.Data = {9, 9};
  a.Target = u"x";
  // Copied before the extra fields are set, so a and b differ in nothing but the companions
  // assigned below.
  TBlipParts b = a;
  b.BlipStorePosition = 3;
  b.ExtensionXml = {u"<a:ext uri=\"{1}\"/>"};
  b.SvgBlip.Data = {'<', 's'};
  TBlipPhotoLayer layer({1}, u"p", u"c", nullptr);
  b.PhotoLayer = &layer;
  // The full form is needed here: the shorter one drops the store position, and the two pictures
  // would then no longer differ in it.
  IBlip x = TBlip::CreateBlipFull(std::move(a));
  IBlip y = TBlip::CreateBlipFull(std::move(b));
  EXPECT_TRUE(x->Equals(*y));
  EXPECT_EQ(x->CompareTo(y.get()), 0);
  EXPECT_EQ(x->GetHashCode(), y->GetHashCode());
  EXPECT_NE(y->GetPhotoLayer(), &layer);  // copied, not shared
}

TEST(Blip, EqualTransformListsHashAlike) {
  // Two separate lists with the same amount, so a comparison or hash based on the list's address
  // would fail here.
  auto t1 = Transforms({0.5});
  auto t2 = Transforms({0.5});
  IBlip x = Picture({1}, u"a", t1.get());
  IBlip y = Picture({1}, u"a", t2.get());
  EXPECT_TRUE(x->Equals(*y));
  EXPECT_EQ(x->GetHashCode(), y->GetHashCode());
  // The counterpart: 0.25 against 0.5 with the same bytes and target shows that transforms do
  // count for equality.
  auto t3 = Transforms({0.25});
  EXPECT_FALSE(x->Equals(*Picture({1}, u"a", t3.get())));
}

// Sorting a mixed set with the pictures' order must give one sequence that agrees with
// itself: antisymmetric, transitive, and 0 only between equal pictures.
TEST(Blip, OrderIsTotalOverMixedPictures) {
  // Declared before the vector so that the list outlives the picture built from it.
  auto tr = Transforms({0.5});
  std::vector<IBlip> v = {Picture({}),
                          Picture({2}),
                          Picture({1, 0}),
                          Picture({1}),
                          Picture({1}, u"b"),
                          Picture({1}, u""),
                          Picture({1}, u"a", tr.get()),
                          TBlip::CreateBlip(1, {0}, u"", u""),
                          nullptr};
  for (const IBlip& a : v)
    for (const IBlip& b : v) {
      const int32_t ab = CompareBlips(a.get(), b.get());
      // Demands an exact negation, not just opposite signs: a result of 2 one way and -1 the other
      // would fail.
      EXPECT_EQ(ab, -CompareBlips(b.get(), a.get()));
      // Order and equality must agree for null too, so both helpers are called with raw pointers
      // that may be null.
      EXPECT_EQ(ab == 0, BlipsEqual(a.get(), b.get()));
      // Transitivity: whenever a <= b and b <= c, a <= c must follow. Nine entries give 729
      // triples, and the condition skips those that prove nothing.
      for (const IBlip& c : v)
        if (ab <= 0 && CompareBlips(b.get(), c.get()) <= 0) {
          EXPECT_LE(CompareBlips(a.get(), c.get()), 0);
        }
    }
  EXPECT_EQ(Picture({})->CompareTo(nullptr), 1);
  // Bytes: empty first, then shorter, then the first different byte (unsigned).
  EXPECT_LT(Picture({})->CompareTo(Picture({0}).get()), 0);
  // Length decides before content: one byte 0xFF comes before two zero bytes, although 0xFF is the
  // larger first byte.
  EXPECT_LT(Picture({0xFF})->CompareTo(Picture({0, 0}).get()), 0);
  // Read as a signed byte, 0x80 would be -128 and come before 0x01.
  EXPECT_LT(Picture({0x01})->CompareTo(Picture({0x80}).get()), 0);
}

TEST(BlipTransforms, ListsAndStrings) {
  TBlipTransformList empty;
  // A null list and an empty list are distinct values, with null first. Code that treats them as
  // the same would break this order.
  EXPECT_EQ(TBlipTransformList::Compare(nullptr, &empty), -1);
  EXPECT_FALSE(TBlipTransformList::ListsEqual(nullptr, &empty));
  EXPECT_TRUE(TBlipTransformList::ListsEqual(nullptr, nullptr));

  EXPECT_EQ(TBlipTransform::CompareStrings(u"", u"a"), 1);
  EXPECT_EQ(TBlipTransform::CompareStrings(u"a", u""), -1);
  EXPECT_EQ(TBlipTransform::CompareStrings(u"", u""), 0);
  // B is 0x42 and a is 0x61, so B comes first; an order that ignores case would return 1.
  EXPECT_EQ(TBlipTransform::CompareStrings(u"B", u"a"), -1);  // ordinal

  // Two slots with no transform in them. Unfilled slots order before filled ones when the counts
  // match, and index 2 is one past the last slot, so reading it throws.
  TBlipTransformList holes(2);
  auto filled = Transforms({1.0, 1.0});
  EXPECT_EQ(TBlipTransformList::Compare(&holes, filled.get()), -1);
  EXPECT_EQ(TBlipTransformList::Compare(filled.get(), &holes), 1);
  EXPECT_THROW(holes.Item(2), ERangeError);

  // Transforms of different kinds order by kind from both sides.
  TUnknownBlipTransform unknown(u"a:lum", u"<a:lum/>");
  TAlphaModFixBlipTransform alpha(1);
  EXPECT_EQ(unknown.CompareTo(&alpha), -1);
  EXPECT_EQ(alpha.CompareTo(&unknown), 1);
  EXPECT_EQ(alpha.CompareTo(nullptr), 1);
}

TEST(BlipTransforms, AppendWithoutCopyKeepsTheTransforms) {
  auto list = Transforms({0.5});
  // Taken before the list is moved away. The later address check holds because appending without a
  // copy hands over the same transform objects.
  const TBlipTransform* first = list->Item(0);
  auto longer = TBlipTransformList::Append(std::move(list), TAlphaModFixBlipTransform(0.75), false);
  ASSERT_EQ(longer->Count(), 2);
  EXPECT_EQ(longer->Item(0), first);
  EXPECT_TRUE(longer->Item(0)->Equals(TAlphaModFixBlipTransform(0.5)));
  // Appending to a clone leaves the longer list alive, so the first transform still exists and its
  // address cannot have been reused by the copy.
  auto copied = TBlipTransformList::Append(longer->Clone(), TAlphaModFixBlipTransform(1), true);
  EXPECT_EQ(copied->Count(), 3);
  EXPECT_NE(copied->Item(0), first);
}

// Makes a new mode on every call because a fill takes its mode through a unique pointer, so one
// mode cannot serve two fills.
std::unique_ptr<TBlipFillMode> Stretch() {
  return std::make_unique<TBlipFillStretch>(TDrawingRelativeRect::Empty());
}

TEST(BlipFill, PictureCopiedOnBuildSharedOnClone) {
  IBlip pic = Picture({1, 2});
  IBlipFill fill = TBlipFill::CreateFillStyle(96, true, pic, std::nullopt, Stretch());
  // Building a fill makes its own equal picture, so the address differs while the value matches.
  EXPECT_NE(fill->GetBlip().get(), pic.get());
  EXPECT_TRUE(fill->GetBlip()->Equals(*pic));
  IBlipFill copy = fill->CloneBlipFill();
  // Cloning shares that picture between both fills but gives the clone a separate mode, which is
  // why a mode can be extracted from one fill without touching the other.
  EXPECT_EQ(copy->GetBlip().get(), fill->GetBlip().get());
  EXPECT_NE(copy->GetFillMode(), fill->GetFillMode());
  EXPECT_TRUE(copy->Equals(*fill));
  EXPECT_EQ(copy->GetHashCode(), fill->GetHashCode());
  EXPECT_EQ(fill->GetFillType(), TFillStyleType::BlipFill);

  // Extraction moves the mode out and leaves null behind. The fill is destroyed before the mode is
  // used, which proves that the mode does not depend on it.
  std::unique_ptr<TBlipFillMode> mode = fill->ExtractFillMode();
  EXPECT_EQ(fill->GetFillMode(), nullptr);
  fill.reset();
  EXPECT_TRUE(mode->Equals(TBlipFillStretch(TDrawingRelativeRect::Empty())));
}

TEST(BlipFill, OrderIsTotalAcrossFillsAndModes) {
  IBlip pic = Picture({1});
  const auto rect = TDrawingRelativeRect::Create(0.1, 0, 0, 0);
  // The checks after the loops refer to the first three entries by position, so those must keep
  // their places; new cases belong further down.
  std::vector<IFillStyle> v = {
      TBlipFill::CreateFillStyle(0, true, pic, std::nullopt, Stretch()),
      TBlipFill::CreateFillStyle(0, true, pic, rect, Stretch()),
      TBlipFill::CreateFillStyle(0, true, nullptr, std::nullopt, Stretch()),
      TBlipFill::CreateFillStyle(0, true, pic, std::nullopt, std::make_unique<TBlipFillTile>()),
      TBlipFill::CreateFillStyle(0, true, pic, std::nullopt, nullptr),
      TBlipFill::CreateFillStyle(96, false, pic, std::nullopt, Stretch()),
      TSolidFill::CreateFillStyle(TDrawingColor()),
      TNoFill::CreateFillStyle(),
      nullptr,
  };
  for (const IFillStyle& a : v)
    for (const IFillStyle& b : v) {
      const int32_t ab = CompareFills(a.get(), b.get());
      // The same three rules as for pictures: exact negation, 0 exactly where the fills are equal,
      // and transitivity, here across different fill kinds, different modes, a missing mode and
      // null.
      EXPECT_EQ(ab, -CompareFills(b.get(), a.get()));
      EXPECT_EQ(ab == 0, FillsEqual(a.get(), b.get()));
      for (const IFillStyle& c : v)
        if (ab <= 0 && CompareFills(b.get(), c.get()) <= 0) {
          EXPECT_LE(CompareFills(a.get(), c.get()), 0);
        }
    }
  // A source rectangle orders after none; a missing picture, like every missing value, first.
  EXPECT_EQ(v[1]->CompareTo(v[0].get()), 1);
  EXPECT_EQ(v[2]->CompareTo(v[0].get()), -1);
}

TEST(BlipFillModes, CompareByValueAndKind) {
  TBlipFillTile a(TDrawingRectAlign::Center, TFlipMode::None, 5, 6, 1.5, 1);
  TBlipFillTile b(TDrawingRectAlign::Center, TFlipMode::None, 5, 6, 1.5, 1);
  TBlipFillStretch s(TDrawingRelativeRect::Empty());
  EXPECT_TRUE(a.Equals(b));
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  // Modes of different kinds order by kind whatever their values: tile before stretch from both
  // sides, and null before either.
  EXPECT_EQ(TBlipFillMode::CompareModes(&a, &s), -1);
  EXPECT_EQ(TBlipFillMode::CompareModes(&s, &a), 1);
  EXPECT_EQ(TBlipFillMode::CompareModes(nullptr, &s), -1);
  EXPECT_FALSE(a.Equals(s));
}

}  // namespace
