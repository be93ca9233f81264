// A sheet's drawing read from the records the sheet keeps: shapes split by OBJ records, pictures in the
// order their shapes name them, anchors of top-level shapes and of shapes inside groups, and records
// left as they were; and the records a save writes from the tree.
#include <gtest/gtest.h>

#include "tests/workbook/biff8/drawing/escher_bytes.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_picture_store.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/biff8/drawing/escher_writer.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/streams.h"

using namespace workbook;
using namespace escher_test;

namespace {

Bytes SheetDrawingEntry(uint16_t w, uint32_t op) {
  Bytes b;
  Put16(b, w);
  Put32(b, op);
  return b;
}

Bytes SheetDrawingAnchor(uint16_t col1, uint16_t row1, uint16_t col2, uint16_t row2) {
  Bytes b;
  for (uint16_t v : {uint16_t{0}, col1, uint16_t{0}, row1, uint16_t{0}, col2, uint16_t{0}, row2, uint16_t{0}})
    Put16(b, v);
  return b;
}

Bytes PictureShape(uint32_t spid, uint32_t pib, bool anchored, const Bytes& name = {}) {
  Bytes opt = SheetDrawingEntry(0x4104, pib);
  int32_t entries = 1;
  if (!name.empty()) {
    opt = Cat({opt, SheetDrawingEntry(0xC105, static_cast<uint32_t>(name.size())), name});
    ++entries;
  }
  Bytes sp;
  Put32(sp, spid);
  Put32(sp, 0x0A00);
  return Container(
      0xF004, {Rec(2, 75, 0xF00A, sp), Rec(3, entries, 0xF00B, opt),
               anchored ? Rec(0, 0, 0xF010, SheetDrawingAnchor(1, 2, 3, 4)) : Rec(0, 0, 0xF00F, Bytes(16, 0)),
               Rec(0, 0, 0xF011, {})});
}

struct SheetDrawingFixture {
  TDrawingGroup group{TDrawingGroup::SheetGroupRecordId, 0};
  std::unique_ptr<TEscherDwgCache> dwg = TEscherDwgCache::CreateWithCaches();
  Bytes pictures[2] = {{0x89, 'P', 'N', 'G', 1, 2, 3}, {0xFF, 0xD8, 0xFF, 9, 9}};
  SheetDrawingFixture() {
    group.EnsureGroupRecords();
    group.GetBStore()->ContainedRecords.Add(
        EscherGraphToBSE::Convert(pictures[0], TXlsImgType::Png, group.GroupCache(), dwg.get()));
    group.GetBStore()->ContainedRecords.Add(
        EscherGraphToBSE::Convert(pictures[1], TXlsImgType::Jpeg, group.GroupCache(), dwg.get()));
  }
  ~SheetDrawingFixture() { dwg->Destroying = true; }
};

}  // namespace

TEST(SheetDrawing, PicturesAnchorsAndNamesFromRecordsSplitByObjects) {
  SheetDrawingFixture f;
  const Bytes name = {'a', 0, '.', 0, 'p', 0, 'n', 0, 'g', 0, 0, 0};
  const Bytes groupShape =
      Container(0xF004, {Rec(1, 0, 0xF009, Bytes(16, 0)), Rec(2, 0, 0xF00A, {1, 4, 0, 0, 5, 0, 0, 0})});
  const Bytes first = PictureShape(1025, 2, true, name);
  // A group at the top holding the second picture: the group's own shape carries the anchor.
  const Bytes nested = Container(
      0xF003,
      {Container(0xF004, {Rec(1, 0, 0xF009, Bytes(16, 0)), Rec(2, 0, 0xF00A, {3, 4, 0, 0, 3, 2, 0, 0}),
                          Rec(0, 0, 0xF010, SheetDrawingAnchor(7, 8, 9, 10))}),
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
  // A picture number outside the list names no picture (the workbook interface checks it first).
  for (int32_t outside : {-1, 2}) {
    TMemoryStream none;
    TXlsImgType type = TXlsImgType::Png;
    drawing.GetImage(outside, none, type);
    EXPECT_TRUE(none.Bytes().empty());
    EXPECT_EQ(drawing.GetImageType(outside), TXlsImgType::Unknown);
    EXPECT_FALSE(drawing.GetImageAnchor(outside).HasValue());
    EXPECT_EQ(drawing.GetImageFileName(outside), u"");
  }
  // The records are as they were (nothing attached) and the store's counts unchanged.
  for (const auto& r : records) EXPECT_EQ(r->Continue(), nullptr);
  EXPECT_EQ(f.group.Picture(0)->GetReferences(), 0);
}

TEST(SheetDrawing, DrawingThatCannotBeReadIsDroppedWithATrace) {
  SheetDrawingFixture f;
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

// IMDATA after an OBJ is that object's picture data only when the object is a picture; after any other
// object it is left out with a trace, and the drawing still loads.
TEST(SheetDrawing, ImDataBelongsOnlyToAPictureObject) {
  const struct {
    uint16_t ObjType;
    bool Taken;
  } cases[] = {{8, true}, {2, false}, {30, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ObjType);
    SheetDrawingFixture f;
    int32_t traces = 0;
    SetErrorTraceHandler([](void* t, const TVadiDazErrorInfo&) { ++*static_cast<int32_t*>(t); }, &traces);
    Bytes obj;
    for (uint16_t w : {uint16_t{0x15}, uint16_t{0x12}, c.ObjType, uint16_t{1}, uint16_t{0x6011}})
      Put16(obj, w);
    obj.resize(obj.size() + 12 + 4, 0);
    const Bytes imData = {9, 0, 1, 0, 4, 0, 0, 0, 1, 2, 3, 4};
    std::vector<TRecordPtr<TxBaseRecord>> records;
    records.push_back(Biff(0xEC, Rec(15, 0, 0xF002,
                                     Cat({Rec(0, 1, 0xF008, {1, 0, 0, 0, 1, 4, 0, 0}),
                                          Container(0xF003, {PictureShape(1025, 1, true)})}))));
    records.push_back(Biff(0x5D, obj));
    records.push_back(Biff(0x7F, imData));
    TEscherSheetDrawing drawing;
    drawing.LoadFromRecords(f.group, records, false, false);
    SetErrorTraceHandler(nullptr, nullptr);
    ASSERT_NE(drawing.Root(), nullptr);
    ASSERT_TRUE(drawing.Cache()->ObjCache && drawing.Cache()->ObjCache->Count() == 1);
    const auto* read = dynamic_cast<const TMsObj*>(drawing.Cache()->ObjCache->Item(0)->ClientData.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ImData() != nullptr, c.Taken);
    if (c.Taken) {
      EXPECT_EQ(read->ImData()->Data, imData);
    }
    EXPECT_EQ(traces, c.Taken ? 0 : 1);
  }
}

namespace {

// The escher stream of the records of that id (their CONTINUE records included), and the ids in order.
Bytes StreamOf(const std::vector<TRecordPtr<TxBaseRecord>>& records, int32_t id, std::vector<int32_t>* ids) {
  Bytes out;
  for (const auto& r : records) {
    if (ids) ids->push_back(r->Id());
    if (r->Id() != id) continue;
    for (const TxBaseRecord* piece = r.get(); piece; piece = piece->Continue())
      out.insert(out.end(), piece->Data.begin(), piece->Data.end());
  }
  return out;
}

}  // namespace

// The tree read from records split anywhere is written as one drawing record up to each client-data
// atom, the shape's OBJ after it; the escher bytes are those read, and they read back the same.
TEST(SheetDrawing, ATreeIsWrittenAsDrawingRecordsEndingAtEachObject) {
  SheetDrawingFixture f;
  const Bytes name = {'a', 0, 0, 0};
  const Bytes first = PictureShape(1025, 2, true, name);
  const Bytes second = PictureShape(1026, 1, true);
  const Bytes tree = Rec(
      15, 0, 0xF002, Cat({Rec(0, 1, 0xF008, {2, 0, 0, 0, 2, 4, 0, 0}), Container(0xF003, {first, second})}));
  const Bytes obj1 = Cat({Sub(0x15, Cat({W({8, 1, 0x6011}), Bytes(12, 0)})), W({0, 0})});
  const Bytes obj2 = Cat({Sub(0x15, Cat({W({8, 2, 0x6011}), Bytes(12, 0)})), W({0, 0})});
  const size_t cut = 8 + 16 + 8 + first.size();
  std::vector<TRecordPtr<TxBaseRecord>> records;
  records.push_back(Biff(0xEC, Slice(tree, 0, 10), {Slice(tree, 10, cut)}));
  records.push_back(Biff(0x5D, obj1));
  records.push_back(Biff(0xEC, Slice(tree, cut, tree.size())));
  records.push_back(Biff(0x5D, obj2));
  TEscherSheetDrawing drawing;
  drawing.LoadFromRecords(f.group, records, false, false);
  ASSERT_NE(drawing.Root(), nullptr);

  const std::vector<TRecordPtr<TxBaseRecord>> written = EscherTreeToRecords(*drawing.Root(), 0xEC);
  std::vector<int32_t> ids;
  EXPECT_EQ(StreamOf(written, 0xEC, &ids), tree);
  EXPECT_EQ(ids, (std::vector<int32_t>{0xEC, 0x5D, 0xEC, 0x5D}));
  EXPECT_EQ(written[0]->Data.size(), cut);
  EXPECT_EQ(written[1]->Data, obj1);
  EXPECT_EQ(written[3]->Data, obj2);

  TEscherSheetDrawing again;
  again.LoadFromRecords(f.group, written, false, false);
  ASSERT_NE(again.Root(), nullptr);
  ASSERT_EQ(again.GetImageCount(), 2);
  EXPECT_EQ(again.GetImageFileName(0), u"a");
  EXPECT_EQ(again.GetImageType(0), TXlsImgType::Jpeg);
  EXPECT_EQ(again.GetImageType(1), TXlsImgType::Png);
  EXPECT_EQ(again.GetImageAnchor(1).Row2, 4);
}

// Escher data longer than one BIFF8 record goes on in CONTINUE records of at most 8224 bytes, and the
// drawing reads back whole.
TEST(SheetDrawing, ADrawingLongerThanOneRecordGoesOnInContinueRecords) {
  SheetDrawingFixture f;
  std::vector<TRecordPtr<TxBaseRecord>> records;
  records.push_back(Biff(0xEC, Container(0xF002, {Container(0xF003, {PictureShape(1025, 1, true)})})));
  records.push_back(Biff(0x5D, Cat({Sub(0x15, Cat({W({8, 1, 0x6011}), Bytes(12, 0)})), W({0, 0})})));
  TEscherSheetDrawing drawing;
  drawing.LoadFromRecords(f.group, records, false, false);
  ASSERT_NE(drawing.GetImageOpt(0), nullptr);
  const std::u16string name(9000, u'n');
  drawing.GetImageOpt(0)->SetString(896, name);

  const std::vector<TRecordPtr<TxBaseRecord>> written = EscherTreeToRecords(*drawing.Root(), 0xEC);
  ASSERT_EQ(written.size(), 2u);
  const TxBaseRecord& head = *written[0];
  EXPECT_EQ(head.Data.size(), 8224u);
  size_t total = head.Data.size(), pieces = 0;
  for (const TxBaseRecord* c = head.Continue(); c; c = c->Continue()) {
    EXPECT_EQ(c->Id(), 0x3C);
    EXPECT_LE(c->Data.size(), 8224u);
    total += c->Data.size();
    ++pieces;
  }
  EXPECT_EQ(pieces, 2u);  // 18,000 bytes of name and the records around them
  EXPECT_GT(total, 18000u);

  TEscherSheetDrawing again;
  again.LoadFromRecords(f.group, written, false, false);
  ASSERT_NE(again.Root(), nullptr);
  EXPECT_EQ(again.GetImageShapeName(0), name);
}

// A picture reference 0 names no picture: the drawing loads with the shape, counts no picture, and
// writes the reference back as it was.
TEST(SheetDrawing, APictureReferenceZeroIsNoPicture) {
  SheetDrawingFixture f;
  const Bytes tree = Container(0xF002, {Container(0xF003, {PictureShape(1025, 0, true)})});
  std::vector<TRecordPtr<TxBaseRecord>> records;
  records.push_back(Biff(0xEC, tree));
  records.push_back(Biff(0x5D, Cat({Sub(0x15, Cat({W({8, 1, 0x6011}), Bytes(12, 0)})), W({0, 0})})));
  TEscherSheetDrawing drawing;
  drawing.LoadFromRecords(f.group, records, false, false);
  ASSERT_NE(drawing.Root(), nullptr);
  EXPECT_TRUE(drawing.Root()->Loaded());
  EXPECT_EQ(drawing.GetImageCount(), 0);
  EXPECT_EQ(StreamOf(EscherTreeToRecords(*drawing.Root(), 0xEC), 0xEC, nullptr), tree);
}

namespace {

// A list box OBJ with its items in the list data (fValidPlex): ftCmo, ftSbs, ftLbsData with ftEnd.
Bytes LongListObj(int32_t items, bool wide) {
  Bytes list = W({0x13, 0x1FEE, 0, static_cast<uint32_t>(items), 0, 0x000A, 0});
  for (int32_t i = 0; i < items; ++i) {
    Put16(list, 4);
    list.push_back(wide ? 1 : 0);
    for (int32_t k = 0; k < 4; ++k) {
      // Wide items are characters whose bytes look like escher record types wherever a record is cut.
      if (wide)
        Put16(list, 0xF0F0);
      else
        list.push_back(static_cast<uint8_t>('a' + (i + k) % 26));
    }
  }
  return Cat({Sub(0x15, Cat({W({18, 1, 0x6011}), Bytes(12, 0)})), Sub(0x0C, Bytes(20, 0)), list, W({0, 0})});
}

// A record of that id whose data, cut at the given ends, go on in CONTINUE records.
TRecordPtr<TxBaseRecord> CutRecord(int32_t id, const Bytes& data, const std::vector<size_t>& ends) {
  TChainBuilder rest;
  for (size_t i = 1; i < ends.size(); ++i)
    rest.Append(MakeRecord<TContinueRecord>(Slice(data, ends[i - 1], ends[i])));
  return MakeRecord<TxBaseRecord>(id, Slice(data, 0, ends[0]), rest.Take());
}

Bytes ChainBytes(const TxBaseRecord& head, std::vector<size_t>* sizes) {
  Bytes out;
  for (const TxBaseRecord* r = &head; r; r = r->Continue()) {
    if (sizes) sizes->push_back(r->Data.size());
    out.insert(out.end(), r->Data.begin(), r->Data.end());
  }
  return out;
}

const TMsObj& FirstObj(const TEscherSheetDrawing& drawing) {
  const TEscherClientDataRecord* cd = drawing.FindClientDataByObjId(1);
  EXPECT_NE(cd, nullptr);
  return dynamic_cast<const TMsObj&>(*cd->ClientData);
}

}  // namespace

// An OBJ longer than one BIFF8 record (a list box's items) is read from the CONTINUE records after it,
// the escher stream going on in the CONTINUE record after its end; it is written as an OBJ record
// with CONTINUE records of at most 8224 bytes, each cut where a reader cannot take it for escher
// data, and reads back with the same sub-records.
TEST(SheetDrawing, AnObjLongerThanOneRecordGoesOnInContinueRecords) {
  struct {
    bool Wide;
    int32_t Items;
  } cases[] = {{false, 3000}, {true, 2000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Wide);
    SheetDrawingFixture f;
    const Bytes first = PictureShape(1025, 1, true);
    const Bytes second = PictureShape(1026, 2, true);
    const Bytes tree =
        Rec(15, 0, 0xF002,
            Cat({Rec(0, 1, 0xF008, {2, 0, 0, 0, 2, 4, 0, 0}), Container(0xF003, {first, second})}));
    const size_t cut = 8 + 16 + 8 + first.size();
    const Bytes obj = LongListObj(c.Items, c.Wide);
    ASSERT_GT(obj.size(), 2 * 8224u);
    // The OBJ's own data in three records, each cut a byte before an item (where no escher header
    // starts), then the rest of the escher stream in a fourth.
    const size_t item = c.Wide ? 11 : 7, items = 60;
    const Bytes objThenStream = Cat({obj, Slice(tree, cut, tree.size())});
    std::vector<TRecordPtr<TxBaseRecord>> records;
    records.push_back(Biff(0xEC, Slice(tree, 0, cut)));
    records.push_back(
        CutRecord(0x5D, objThenStream,
                  {items + 700 * item - 1, items + 1400 * item - 1, obj.size(), objThenStream.size()}));
    records.push_back(Biff(0x5D, Cat({Sub(0x15, Cat({W({8, 2, 0x6011}), Bytes(12, 0)})), W({0, 0})})));
    TEscherSheetDrawing drawing;
    drawing.LoadFromRecords(f.group, records, false, false);
    ASSERT_NE(drawing.Root(), nullptr);
    EXPECT_TRUE(drawing.Root()->Loaded());
    EXPECT_EQ(drawing.GetImageCount(), 2);
    const TObjRecord& read = FirstObj(drawing).Obj();
    EXPECT_EQ(read.SubrecordIds(), (std::vector<int32_t>{0x15, 0x0C, 0x13}));
    EXPECT_EQ(read.ToBiff8(), obj);

    const std::vector<TRecordPtr<TxBaseRecord>> written = EscherTreeToRecords(*drawing.Root(), 0xEC);
    std::vector<int32_t> ids;
    EXPECT_EQ(StreamOf(written, 0xEC, &ids), tree);
    EXPECT_EQ(ids, (std::vector<int32_t>{0xEC, 0x5D, 0xEC, 0x5D}));
    std::vector<size_t> sizes;
    EXPECT_EQ(ChainBytes(*written[1], &sizes), obj);
    ASSERT_EQ(sizes.size(), 3u);
    for (const TxBaseRecord* r = written[1].get(); r; r = r->Continue()) {
      EXPECT_LE(r->Data.size(), 8224u);
      EXPECT_GT(r->Data.size(), 8200u * (r->Continue() != nullptr));
      if (r != written[1].get()) {
        EXPECT_EQ(r->Id(), 0x3C);
      }
    }

    TEscherSheetDrawing again;
    again.LoadFromRecords(f.group, written, false, false);
    ASSERT_NE(again.Root(), nullptr);
    EXPECT_EQ(again.GetImageCount(), 2);
    EXPECT_EQ(FirstObj(again).Obj().ToBiff8(), obj);
  }
}
