// A shape's property table as a neutral option list (number signedness, byte blocks, pictures by their
// number in the drawing, the click hyperlink) and the anchors of shapes: cell anchors, child anchors
// inside groups (the group's own rectangle, or the transform DrawingML gave it), header picture sizes.
#include <gtest/gtest.h>

#include <memory>

#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_child_anchor.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_shape_options.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/biff8/drawing/escher_tertiary_opt.h"

using namespace workbook;

namespace {

using Bytes = std::vector<uint8_t>;

// The length is 0 because these records are built in memory, not parsed. The first argument packs
// the version in its low four bits and the instance above them: 0x0F is a container of instance 0.
TEscherRecordHeader Header(int32_t pre, int32_t id) { return TEscherRecordHeader::Create(pre, id, 0); }

// A hand-built drawing: the patriarch and shape containers made record by record.
struct ShapeOptionsTree {
  // Declared before the patriarch so that it is destroyed after it: the records in the tree are
  // given a pointer to this cache.
  TEscherDwgCache cache;
  std::unique_ptr<TEscherSpgrContainerRecord> patriarch =
      std::make_unique<TEscherSpgrContainerRecord>(Header(0x0F, 0xF003), nullptr, &cache, nullptr);

  TEscherSpgrContainerRecord* NewGroup(TEscherContainerRecord* into) {
    auto g = std::make_unique<TEscherSpgrContainerRecord>(Header(0x0F, 0xF003), nullptr, &cache, into);
    TEscherSpgrContainerRecord* raw = g.get();
    into->ContainedRecords.Add(std::move(g));
    return raw;
  }
  // Gives each shape an empty property table at once, since the tests reach a shape's anchors
  // through its Opt. The parent owns the shape; the returned pointer is valid while the parent
  // keeps it.
  TEscherSpContainerRecord* NewShape(TEscherContainerRecord* into) {
    auto sp = std::make_unique<TEscherSpContainerRecord>(Header(0x0F, 0xF004), nullptr, &cache, into);
    TEscherSpContainerRecord* raw = sp.get();
    auto opt = std::make_unique<TEscherOPTRecord>(Header(0x03, 0xF00B), nullptr, &cache, raw);
    opt->InitProperties();
    raw->ContainedRecords.Add(std::move(opt));
    into->ContainedRecords.Add(std::move(sp));
    return raw;
  }
  // Takes two corners, while the factory is handed the start point, then the height, then the
  // width: corners (0, 0) and (2000, 100) go in as 0, 0, 100, 2000.
  static void GroupRect(TEscherSpContainerRecord* sp, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    sp->ContainedRecords.Add(
        TEscherBaseChildAnchorRecord::CreateGroupBounds(nullptr, sp->DwgCache, sp, x1, y1, y2 - y1, x2 - x1));
  }
  // The shape's place within the group around it, not the coordinate space it offers to members of
  // its own. The shape of a nested group carries both.
  static void ChildRect(TEscherSpContainerRecord* sp, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    sp->ContainedRecords.Add(
        TEscherChildAnchorRecord::CreateFromBounds(nullptr, sp->DwgCache, sp, x1, y1, y2 - y1, x2 - x1, 0));
  }
  static TEscherImageAnchorRecord* CellAnchor(TEscherSpContainerRecord* sp, const TClientAnchor& a) {
    auto r = std::make_unique<TEscherImageAnchorRecord>(Header(0, 0xF010), nullptr, sp->DwgCache, sp, false);
    r->SetAnchor(a);
    TEscherImageAnchorRecord* raw = r.get();
    sp->ContainedRecords.Add(std::move(r));
    return raw;
  }
};

// Rows come before columns, both counted from 0, and the offsets inside the cells are 0: (7, 3,
// 11, 5) is D8:F12.
TClientAnchor ShapeOptionsCells(int32_t row1, int32_t col1, int32_t row2, int32_t col2) {
  return TClientAnchor::Create(TWbAnchorType::MoveAndResize, row1, 0, col1, 0, row2, 0, col2, 0);
}

// A failed assertion leaves just this helper, so the comparisons are skipped but the calling test
// goes on. The expected numbers are fractions of the group's width and height.
void ExpectChild(const TChildAnchor& a, double x1, double y1, double x2, double y2) {
  ASSERT_TRUE(a.HasValue());
  EXPECT_DOUBLE_EQ(a.Dx1, x1);
  EXPECT_DOUBLE_EQ(a.Dy1, y1);
  EXPECT_DOUBLE_EQ(a.Dx2, x2);
  EXPECT_DOUBLE_EQ(a.Dy2, y2);
}

}  // namespace

// Negative numbers come back differently by property: 263 keeps its sign as -1, while 385 and 4
// are widened as unsigned, so -65536 reads as 0xFFFF0000, or 4294901760.
TEST(ShapeOptionListTest, EntriesKeepTheirKindsAndSignedness) {
  ShapeOptionsTree t;
  TEscherOPTRecord& opt = *t.NewShape(t.patriarch.get())->Opt;
  opt.SetValue(263, -1, std::nullopt);                                 // no transparent colour
  opt.SetValue(385, static_cast<int32_t>(0x80000008u), std::nullopt);  // a system colour reference
  opt.SetValue(4, -65536, std::nullopt);                               // -1 degree as 16.16
  const Bytes link = {1, 2, 3, 4};
  // This entry must be present for the list to report the hyperlink set below; the last check
  // removes it and the hyperlink is gone.
  opt.SetComplex(898, &link);
  opt.SetPictureName(u"Ab");
  opt.SetEmptyBlipProperty(260);
  opt.ShadeAlphas = {7, 8};
  opt.Hyperlink =
      TDrawingHyperlink::Create(u"https://example.com/", u"", u"", u"tip", u"", false, false, false);

  const IShapeOptionList list = GetShapeOptions(opt);
  const struct {
    int32_t id;
    int64_t number;
  } numbers[] = {{263, -1}, {385, 0x80000008LL}, {4, 0xFFFF0000LL}, {260, 0}};
  for (const auto& c : numbers) {
    SCOPED_TRACE(c.id);
    const TShapeOptionValue v = list->GetValue(c.id);
    ASSERT_TRUE(v.IsNumber());
    EXPECT_EQ(v.AsNumber(), c.number);
    EXPECT_FALSE(v.IsPictureReference());
  }
  EXPECT_EQ(list->GetValue(898).GetBytes(), link);
  EXPECT_EQ(list->GetString(261, u""), u"Ab");
  EXPECT_EQ(list->GetOwnHyperlink().Target, u"https://example.com/");
  EXPECT_EQ(list->GetShadeAlphas(), (Bytes{7, 8}));
  // The identifiers come out ascending, not in the order they were set. 261 is there because
  // SetPictureName stores the name under it; the shade alphas and the hyperlink object add no
  // identifier.
  EXPECT_EQ(list->Options(), (std::vector<TShapeOption>{4, 260, 261, 263, 385, 898}));

  // Without the click hyperlink entry the list keeps no hyperlink of its own.
  opt.SetComplex(898, nullptr);
  EXPECT_TRUE(GetShapeOptions(opt)->GetOwnHyperlink().IsEmpty());
}

// A picture's number is its place, counted from 1, in the drawing's current numbering, so it is
// worked out on reading and can change without the shape being edited.
TEST(ShapeOptionListTest, PicturesAreReferencesToTheirCurrentNumber) {
  TDrawingGroup group{TDrawing::MsoDrawingId, 0};
  TDrawing drawing{TDrawing::MsoDrawingId, 0};
  std::vector<TEscherOPTRecord*> opts;
  for (uint8_t seed = 1; seed <= 3; ++seed) {
    IObjectProperties p = TObjectProperties::NewAsInterface();
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The filler makes the three pictures differ in length and content: the second is the 8
    // signature bytes followed by 120 bytes of value 2.
    png.resize(64 * seed, seed);
    p->SetPictureBytes(png, u"");
    p->Anchor = ShapeOptionsCells(seed * 4, 1, seed * 4 + 2, 3);
    drawing.AddShapeFromProperties(group, *p);
    opts.push_back(drawing.Tree()->GetImageOpt(seed - 1));
    ASSERT_NE(opts.back(), nullptr);
  }
  TEscherOPTRecord* third = opts[2];
  third->ImageIndex = 0;  // a stale number is renumbered first
  TShapeOptionValue v = GetShapeOptions(*third)->GetValue(TEscherOPTRecord::PropPib);
  ASSERT_TRUE(v.IsPictureReference());
  EXPECT_EQ(v.AsNumber(), 3);
  // After the first picture leaves the drawing's numbering the third is the second.
  drawing.Tree()->Cache()->BlipCache->Remove(opts[0]);
  v = GetShapeOptions(*third)->GetValue(TEscherOPTRecord::PropPib);
  EXPECT_EQ(v.AsNumber(), 2);
}

// A coordinate becomes (value - start) / (end - start) of the group. In the second case the group
// spans 100 to 300 across and 200 to 600 down, so x 100 and 300 give 0 and 1, and y 400 and 600
// give 0.5 and 1. A group without a positive width and height, or without four values, gives no
// anchor.
TEST(ShapeAnchorTest, ChildAnchorsAgainstTheGroupTransform) {
  const struct {
    TGroupTransform group;
    int64_t x1, y1, x2, y2;
    bool valued;
    double dx1, dy1, dx2, dy2;
  } cases[] = {
      {{0, 0, 1000, 1000}, 250, 0, 750, 500, true, 0.25, 0, 0.75, 0.5},
      {{100, 200, 300, 600}, 100, 400, 300, 600, true, 0, 0.5, 1, 1},
      {{-500, -500, 500, 500}, -500, 0, 1500, 500, true, 0, 0.5, 2, 1},  // past the group: kept as is
      {{0, 0, 0, 1000}, 0, 0, 10, 10, false, 0, 0, 0, 0},                // no width
      {{0, 500, 1000, 400}, 0, 0, 10, 10, false, 0, 0, 0, 0},            // upside down: no height
      {{0, 0, 1000}, 0, 0, 10, 10, false, 0, 0, 0, 0},                   // three values
      {{}, 0, 0, 10, 10, false, 0, 0, 0, 0},                             // outside any group
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " in " << c.group.size() << " values");
    const TChildAnchor a = ChildAnchorInGroup(c.group, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(a.HasValue(), c.valued);
    if (c.valued) ExpectChild(a, c.dx1, c.dy1, c.dx2, c.dy2);
  }
}

// The transform argument is both input and output, so the reading order matters. A group's own
// shape is placed by the transform passed in and then replaces it with the group's coordinate
// space, against which the members read next are measured. A member read before its group's shape
// would be measured in the wrong space.
TEST(ShapeAnchorTest, ShapesReadInOrderGetTheirGroupsTransforms) {
  ShapeOptionsTree t;
  ShapeOptionsTree::GroupRect(t.NewShape(t.patriarch.get()), 0, 0, 0, 0);  // the patriarch's own shape
  TEscherSpContainerRecord* loose = t.NewShape(t.patriarch.get());
  ShapeOptionsTree::CellAnchor(loose, ShapeOptionsCells(2, 1, 5, 3));

  // A group on D8:F12 with the rectangle (0, 0, 1000, 1000); a picture in it; a nested group whose
  // DrawingML transform wins over its own rectangle record, holding one shape.
  TEscherSpgrContainerRecord* group = t.NewGroup(t.patriarch.get());
  TEscherSpContainerRecord* groupShape = t.NewShape(group);
  ShapeOptionsTree::GroupRect(groupShape, 0, 0, 1000, 1000);
  ShapeOptionsTree::CellAnchor(groupShape, ShapeOptionsCells(7, 3, 11, 5));
  TEscherSpContainerRecord* picture = t.NewShape(group);
  ShapeOptionsTree::ChildRect(picture, 250, 0, 750, 500);
  TEscherSpgrContainerRecord* inner = t.NewGroup(group);
  TEscherSpContainerRecord* innerShape = t.NewShape(inner);
  ShapeOptionsTree::ChildRect(innerShape, 0, 500, 500, 1000);
  ShapeOptionsTree::GroupRect(innerShape, 0, 0, 1, 1);
  auto xlsx = std::make_unique<TEscherXlsxShapeRecord>(Header(0x03, TEscherXlsxShapeRecord::RecordType),
                                                       nullptr, &t.cache, innerShape, nullptr);
  // Unlike the rectangle (0, 0, 1, 1) above, so the result shows which one was used: the member at
  // 1000, 50, 2000, 100 becomes 0.5, 0.5, 1, 1 here, but would keep its raw numbers against the
  // unit rectangle.
  xlsx->GroupTransform = {0, 0, 2000, 100};
  innerShape->ContainedRecords.Add(std::move(xlsx));
  TEscherSpContainerRecord* innerMember = t.NewShape(inner);
  ShapeOptionsTree::ChildRect(innerMember, 1000, 50, 2000, 100);

  TGroupTransform transform;
  EXPECT_TRUE(GetShapeAnchor(*loose->Opt, transform).Equals(ShapeOptionsCells(2, 1, 5, 3)));
  const TClientAnchor top = GetShapeAnchor(*groupShape->Opt, transform);
  EXPECT_TRUE(top.Equals(ShapeOptionsCells(7, 3, 11, 5)));
  EXPECT_TRUE(top.ChildAnchor.IsNull());
  EXPECT_EQ(transform, (TGroupTransform{0, 0, 1000, 1000}));

  const TClientAnchor member = GetShapeAnchor(*picture->Opt, transform);
  EXPECT_TRUE(member.IsNull());  // no cell anchor of its own
  ExpectChild(member.ChildAnchor, 0.25, 0, 0.75, 0.5);
  EXPECT_EQ(transform, (TGroupTransform{0, 0, 1000, 1000}));  // a member changes nothing

  // A copy, because reading the nested group's shape overwrites the transform, and further members
  // of the outer group would still need the outer one.
  TGroupTransform innerTransform = transform;
  ExpectChild(GetShapeAnchor(*innerShape->Opt, innerTransform).ChildAnchor, 0, 0.5, 0.5, 1);
  EXPECT_EQ(innerTransform, (TGroupTransform{0, 0, 2000, 100}));
  ExpectChild(GetShapeAnchor(*innerMember->Opt, innerTransform).ChildAnchor, 0.5, 0.5, 1, 1);

  // Outside a drawing (no patriarch) the anchor is empty.
  TEscherDwgCache none;
  TEscherSpContainerRecord orphan(Header(0x0F, 0xF004), nullptr, &none, nullptr);
  // Names orphan as its parent without being added to it. Locals are destroyed in reverse order,
  // so the table goes before its parent, and the cache goes last.
  TEscherOPTRecord alone(Header(0x03, 0xF00B), nullptr, &none, &orphan);
  alone.InitProperties();
  TGroupTransform unchanged = {1, 2, 3, 4};
  EXPECT_TRUE(GetShapeAnchor(alone, unchanged).IsNull());
  EXPECT_EQ(unchanged, (TGroupTransform{1, 2, 3, 4}));
}

// The setters update a record that is already there and return false when it is missing; they do
// not create one.
TEST(ShapeAnchorTest, SetAnchorAndHeaderSizesNeedTheirRecords) {
  ShapeOptionsTree t;
  TEscherSpContainerRecord* shape = t.NewShape(t.patriarch.get());
  TEscherSpContainerRecord* bare = t.NewShape(t.patriarch.get());
  TEscherImageAnchorRecord* cells = ShapeOptionsTree::CellAnchor(shape, ShapeOptionsCells(0, 0, 1, 1));

  EXPECT_TRUE(SetShapeAnchor(*shape->Opt, ShapeOptionsCells(9, 4, 12, 6), nullptr));
  // Read through the record kept from CellAnchor, which shows that it was updated in place and not
  // replaced.
  EXPECT_EQ(cells->Row1, 9);
  EXPECT_EQ(cells->Col2, 6);
  TGroupTransform transform;
  EXPECT_TRUE(GetShapeAnchor(*shape->Opt, transform).Equals(ShapeOptionsCells(9, 4, 12, 6)));
  EXPECT_FALSE(SetShapeAnchor(*bare->Opt, ShapeOptionsCells(9, 4, 12, 6), nullptr));
  EXPECT_TRUE(GetShapeAnchor(*bare->Opt, transform).IsNull());

  // A header picture: its size, (0, 0) for a shape without a header anchor.
  TEscherSpContainerRecord* header = t.NewShape(t.patriarch.get());
  header->ContainedRecords.Add(
      std::make_unique<TEscherHeaderAnchorRecord>(Header(0, 0xF010), nullptr, &t.cache, header));
  // A fresh header anchor reads as (0, 0), just like a shape with no header anchor, so the size
  // cannot tell the two apart; the result of SetHeaderAnchor can.
  EXPECT_EQ(GetHeaderAnchor(*header->Opt), (std::pair<int64_t, int64_t>{0, 0}));
  EXPECT_TRUE(SetHeaderAnchor(*header->Opt, 640, 480));
  EXPECT_EQ(GetHeaderAnchor(*header->Opt), (std::pair<int64_t, int64_t>{640, 480}));
  EXPECT_EQ(GetHeaderAnchor(*shape->Opt), (std::pair<int64_t, int64_t>{0, 0}));
  EXPECT_FALSE(SetHeaderAnchor(*bare->Opt, 1, 1));
}
