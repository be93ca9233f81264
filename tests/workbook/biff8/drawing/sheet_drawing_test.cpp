// A sheet's drawing read from the records the sheet keeps: shapes split by OBJ records, pictures in the
// order their shapes name them, anchors of top-level shapes and of shapes inside groups, and records
// left as they were.
#include <gtest/gtest.h>

#include "tests/workbook/biff8/drawing/escher_bytes.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_picture_store.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/streams.h"

using namespace workbook;
using namespace escher_test;

namespace {

Bytes Entry(uint16_t w, uint32_t op) {
  Bytes b;
  Put16(b, w);
  Put32(b, op);
  return b;
}

Bytes Anchor(uint16_t col1, uint16_t row1, uint16_t col2, uint16_t row2) {
  Bytes b;
  for (uint16_t v : {uint16_t{0}, col1, uint16_t{0}, row1, uint16_t{0}, col2, uint16_t{0}, row2, uint16_t{0}})
    Put16(b, v);
  return b;
}

Bytes PictureShape(uint32_t spid, uint32_t pib, bool anchored, const Bytes& name = {}) {
  Bytes opt = Entry(0x4104, pib);
  int32_t entries = 1;
  if (!name.empty()) {
    opt = Cat({opt, Entry(0xC105, static_cast<uint32_t>(name.size())), name});
    ++entries;
  }
  Bytes sp;
  Put32(sp, spid);
  Put32(sp, 0x0A00);
  return Container(0xF004,
                   {Rec(2, 75, 0xF00A, sp), Rec(3, entries, 0xF00B, opt),
                    anchored ? Rec(0, 0, 0xF010, Anchor(1, 2, 3, 4)) : Rec(0, 0, 0xF00F, Bytes(16, 0)),
                    Rec(0, 0, 0xF011, {})});
}

struct Fixture {
  TDrawingGroup group{TDrawingGroup::SheetGroupRecordId, 0};
  std::unique_ptr<TEscherDwgCache> dwg = TEscherDwgCache::CreateWithCaches();
  Bytes pictures[2] = {{0x89, 'P', 'N', 'G', 1, 2, 3}, {0xFF, 0xD8, 0xFF, 9, 9}};
  Fixture() {
    group.EnsureGroupRecords();
    group.GetBStore()->ContainedRecords.Add(
        EscherGraphToBSE::Convert(pictures[0], TXlsImgType::Png, group.GroupCache(), dwg.get()));
    group.GetBStore()->ContainedRecords.Add(
        EscherGraphToBSE::Convert(pictures[1], TXlsImgType::Jpeg, group.GroupCache(), dwg.get()));
  }
  ~Fixture() { dwg->Destroying = true; }
};

}  // namespace

TEST(SheetDrawing, PicturesAnchorsAndNamesFromRecordsSplitByObjects) {
  Fixture f;
  const Bytes name = {'a', 0, '.', 0, 'p', 0, 'n', 0, 'g', 0, 0, 0};
  const Bytes groupShape =
      Container(0xF004, {Rec(1, 0, 0xF009, Bytes(16, 0)), Rec(2, 0, 0xF00A, {1, 4, 0, 0, 5, 0, 0, 0})});
  const Bytes first = PictureShape(1025, 2, true, name);
  // A group at the top holding the second picture: the group's own shape carries the anchor.
  const Bytes nested = Container(0xF003, {Container(0xF004, {Rec(1, 0, 0xF009, Bytes(16, 0)),
                                                             Rec(2, 0, 0xF00A, {3, 4, 0, 0, 3, 2, 0, 0}),
                                                             Rec(0, 0, 0xF010, Anchor(7, 8, 9, 10))}),
                                          PictureShape(1027, 1, false)});
  const Bytes body =
      Cat({Rec(0, 1, 0xF008, {3, 0, 0, 0, 3, 4, 0, 0}), Container(0xF003, {groupShape, first, nested})});
  const Bytes tree = Rec(15, 0, 0xF002, body);
  // The first record ends with the first shape's client data; an OBJ follows; the second record
  // ends half-way into a header that the third record (no OBJ between) completes.
  const size_t cut1 = 8 + 16 + 8 + groupShape.size() + first.size();
  const size_t cut2 = cut1 + 20;
  std::vector<TRecordPtr<TxBaseRecord>> records;
  records.push_back(Biff(0xEC, Slice(tree, 0, cut1)));
  records.push_back(Biff(0x5D, {0x15, 0, 0x12, 0}));
  records.push_back(Biff(0xEC, Slice(tree, cut1, cut2)));
  records.push_back(Biff(0xEC, Slice(tree, cut2, tree.size())));
  records.push_back(Biff(0x5D, {0x15, 0, 0x12, 0}));
  TEscherSheetDrawing drawing;
  drawing.LoadFromRecords(f.group, records, false, false);
  ASSERT_NE(drawing.Root(), nullptr);
  ASSERT_TRUE(drawing.Root()->Loaded());
  ASSERT_EQ(drawing.GetImageCount(), 2);
  TMemoryStream a, b;
  TXlsImgType ta, tb;
  drawing.GetImage(0, a, ta);
  drawing.GetImage(1, b, tb);
  EXPECT_EQ(a.Bytes(), f.pictures[1]);
  EXPECT_EQ(ta, TXlsImgType::Jpeg);
  EXPECT_EQ(b.Bytes(), f.pictures[0]);
  EXPECT_EQ(drawing.GetImageFileName(0), u"a.png");
  const TClientAnchor first_ = drawing.GetImageAnchor(0);
  EXPECT_EQ(first_.Col1, 1);
  EXPECT_EQ(first_.Row2, 4);
  EXPECT_EQ(drawing.GetImageAnchor(1).Col1, 7);
  EXPECT_EQ(drawing.GetImageAnchor(1).Row2, 10);
  // The records are as they were (nothing attached) and the store's counts unchanged.
  for (const auto& r : records) EXPECT_EQ(r->Continue(), nullptr);
  EXPECT_EQ(f.group.Picture(0)->GetReferences(), 0);
}

TEST(SheetDrawing, DrawingThatCannotBeReadIsDroppedWithATrace) {
  Fixture f;
  int32_t traces = 0;
  SetErrorTraceHandler([](void* c, const TVadiDazErrorInfo&) { ++*static_cast<int32_t*>(c); }, &traces);
  std::vector<TRecordPtr<TxBaseRecord>> records;
  // A picture property naming store position 9.
  records.push_back(Biff(0xEC, Container(0xF002, {Container(0xF003, {PictureShape(1025, 9, true)})})));
  TEscherSheetDrawing drawing;
  drawing.LoadFromRecords(f.group, records, false, false);
  SetErrorTraceHandler(nullptr, nullptr);
  EXPECT_EQ(traces, 1);
  EXPECT_EQ(drawing.Root(), nullptr);
  EXPECT_EQ(drawing.GetImageCount(), 0);
}
