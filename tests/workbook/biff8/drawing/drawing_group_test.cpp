// Drawing groups: reading a group split over several records, identifier clusters of the Dgg, the Dg
// handing out shape identifiers, and the records a new group gets.
#include <gtest/gtest.h>

#include "tests/workbook/biff8/drawing/escher_bytes.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_picture_store.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/foundations/error_trace.h"

using namespace workbook;
using namespace escher_test;

namespace {

Bytes DggBody(uint32_t spidMax, std::initializer_list<std::pair<uint32_t, uint32_t>> clusters,
              uint32_t shapes = 0, uint32_t drawings = 0) {
  Bytes b;
  Put32(b, spidMax);
  Put32(b, static_cast<uint32_t>(clusters.size()) + 1);
  Put32(b, shapes);
  Put32(b, drawings);
  for (auto [d, used] : clusters) {
    Put32(b, d);
    Put32(b, used);
  }
  return b;
}

// A drawing group tree: Dgg, and a store with one PNG picture of `n` bytes.
Bytes GroupTree(size_t pictureBytes) {
  Bytes blip(16, 0xAB);
  blip.push_back(0xFF);
  for (size_t i = 0; i < pictureBytes; ++i) blip.push_back(static_cast<uint8_t>(i * 7));
  Bytes bse(36, 0);
  bse[0] = 6;
  bse[1] = 6;
  const Bytes blipRecord = Rec(0, 0x6E0, 0xF01E, blip);
  for (int i = 0; i < 4; ++i) bse[20 + i] = static_cast<uint8_t>(blipRecord.size() >> (8 * i));
  bse[24] = 1;
  return Container(0xF000, {Rec(0, 0, 0xF006, DggBody(2050, {{1, 2}}, 2, 1)),
                            Container(0xF001, {Rec(2, 6, 0xF007, Cat({bse, blipRecord}))}, 1)});
}

struct Trace {
  int32_t count = 0;
  Trace() {
    SetErrorTraceHandler([](void* c, const TVadiDazErrorInfo&) { ++static_cast<Trace*>(c)->count; }, this);
  }
  ~Trace() { SetErrorTraceHandler(nullptr, nullptr); }
};

}  // namespace

TEST(DrawingGroup, GroupSplitOverThreeRecordsReadsIntoOneTree) {
  const Bytes tree = GroupTree(20000);
  const size_t a = 8224, b = 2 * 8224;
  QueueLoader loader;
  loader.Push(0xEB, Slice(tree, a, b));
  loader.Push(0xEB, Slice(tree, b, tree.size()));
  auto first = Biff(0xEB, Slice(tree, 0, a));
  TDrawingGroup group(TDrawingGroup::SheetGroupRecordId, 0);
  group.LoadFromStream(nullptr, &loader, first.get(), false);
  ASSERT_TRUE(group.Root()->Loaded());
  EXPECT_EQ(loader.handed, 2);
  ASSERT_EQ(group.PictureCount(), 1);
  EXPECT_EQ(group.Picture(0)->GetImageType(), TXlsImgType::Png);
  EXPECT_EQ(group.GetDgg()->ClusterCount(), 1);
}

TEST(DrawingGroup, HeaderPictureGroupSkipsEachRecordsPrefix) {
  const Bytes tree = GroupTree(100);
  TDrawingGroup group(TDrawingGroup::HeaderGroupRecordId, 14);
  ASSERT_EQ(group.RecordPrefix().size(), 14u);
  EXPECT_EQ(group.RecordPrefix()[0], 0x66);
  EXPECT_EQ(group.RecordPrefix()[1], 0x08);
  EXPECT_EQ(group.RecordPrefix()[12], 2);
  const Bytes prefix = group.RecordPrefix();
  QueueLoader loader;
  loader.Push(0x866, Cat({prefix, Slice(tree, 60, tree.size())}));
  auto first = Biff(0x866, Cat({prefix, Slice(tree, 0, 60)}));
  group.LoadFromStream(nullptr, &loader, first.get(), false);
  ASSERT_TRUE(group.Root()->Loaded());
  ASSERT_EQ(group.PictureCount(), 1);
  EXPECT_EQ(group.Picture(0)->GetReferences(), 1);
}

TEST(DrawingGroup, RunCutByAnotherRecordOrASecondRunIsFileInvalid) {
  const Bytes tree = GroupTree(100);
  QueueLoader loader;
  // Cut inside the picture's bytes: the group wants its next record, and another one comes.
  loader.Push(0xFC, Slice(tree, 70, tree.size()));
  auto first = Biff(0xEB, Slice(tree, 0, 70));
  TDrawingGroup group(TDrawingGroup::SheetGroupRecordId, 0);
  EXPECT_EQ(XlsErrorOf([&] { group.LoadFromStream(nullptr, &loader, first.get(), false); }), 4);
  TDrawingGroup complete(TDrawingGroup::SheetGroupRecordId, 0);
  auto whole = Biff(0xEB, tree);
  complete.LoadFromStream(nullptr, nullptr, whole.get(), false);
  EXPECT_EQ(XlsErrorOf([&] { complete.LoadFromStream(nullptr, nullptr, whole.get(), false); }), 4);
}

TEST(DrawingGroup, DuplicatedUniqueRecordsAreRefused) {
  const Bytes dgg = Rec(0, 0, 0xF006, DggBody(1026, {{1, 2}}));
  const Bytes twoDgg = Container(0xF000, {dgg, dgg});
  const Bytes twoStores = Container(0xF000, {Container(0xF001, {}), Container(0xF001, {})});
  TDrawingGroup a(TDrawingGroup::SheetGroupRecordId, 0), b(TDrawingGroup::SheetGroupRecordId, 0);
  auto ra = Biff(0xEB, twoDgg), rb = Biff(0xEB, twoStores);
  EXPECT_EQ(XlsErrorOf([&] { a.LoadFromStream(nullptr, nullptr, ra.get(), false); }), 23);
  EXPECT_EQ(XlsErrorOf([&] { b.LoadFromStream(nullptr, nullptr, rb.get(), false); }), 21);
}

TEST(DrawingGroup, BrokenGroupIsDroppedWithATraceAndTheRecordsStay) {
  const Bytes tree = GroupTree(100);
  auto good = Biff(0xEB, tree);
  auto broken = Biff(0x866, Bytes(20, 0xFF));  // a header-picture group whose root is cut off
  auto other = Biff(0x5D, {1, 2});
  std::vector<const TxBaseRecord*> records = {other.get(), broken.get(), good.get()};
  TWorkbookDrawingGroups groups;
  Trace trace;
  LoadDrawingGroupsFromRecords(groups, records, nullptr);
  EXPECT_EQ(trace.count, 1);
  EXPECT_EQ(groups.HeaderImages.Root(), nullptr);
  ASSERT_NE(groups.Sheets.Root(), nullptr);
  EXPECT_EQ(groups.Sheets.PictureCount(), 1);
  EXPECT_EQ(good->DataSize(), static_cast<int64_t>(tree.size()));
  EXPECT_EQ(good->Continue(), nullptr);
}

TEST(Dgg, NewDrawingTakesTheNextIdentifierAndTheFirstFreeCluster) {
  TEscherDwgGroupCache cache;
  TEscherDggRecord dgg(TEscherRecordHeader::Create(0, 0xF006, 32), &cache, nullptr, nullptr);
  dgg.SetCompleteData(DggBody(8000, {{1, 5}, {0, 3}, {2, 7}}, 12, 2));
  int32_t drawing = 0, first = 0;
  dgg.GetNewDgIdAndCluster(drawing, first);
  EXPECT_EQ(drawing, 3);
  EXPECT_EQ(first, 2048);
  EXPECT_EQ(dgg.ClusterDrawing(1), 3u);
  EXPECT_EQ(dgg.ClusterUsed(1), 0u);
  EXPECT_EQ(dgg.GetDrawingCount(), 3);
  EXPECT_EQ(dgg.ClusterCount(), 3);
  // Freeing the drawing frees its cluster and keeps the used count.
  dgg.DestroyClusters(3);
  EXPECT_EQ(dgg.ClusterDrawing(1), 0u);
  EXPECT_EQ(dgg.GetDrawingCount(), 2);
}

TEST(Dgg, NewGroupHandsOutShapeIdentifiersFromTheDrawingsClusters) {
  TEscherDwgGroupCache group;
  auto dgg = TEscherDggRecord::CreateNew(&group, nullptr, nullptr);
  EXPECT_EQ(group.Dgg, dgg.get());
  int32_t drawing = 0, first = 0;
  dgg->GetNewDgIdAndCluster(drawing, first);
  EXPECT_EQ(drawing, 1);
  EXPECT_EQ(first, 1024);
  TEscherDwgCache cache;
  auto dg = TEscherDgRecord::CreateNew(0, drawing, first, &group, &cache, nullptr);
  EXPECT_EQ(cache.Dg, dg.get());
  EXPECT_EQ(dg->IncMaxShapeId(), 1024);  // the patriarch
  EXPECT_EQ(dg->IncMaxShapeId(), 1025);
  for (int i = 0; i < 1022; ++i) dg->IncMaxShapeId();
  EXPECT_EQ(dgg->ClusterUsed(0), 1024u);
  // The cluster is full: the next shape opens a cluster of its own.
  EXPECT_EQ(dg->IncMaxShapeId(), 2048);
  EXPECT_EQ(dgg->ClusterCount(), 2);
  EXPECT_EQ(dgg->ClusterIdCount(), 3u);
  EXPECT_EQ(dgg->TotalDataSize, 32);
  EXPECT_EQ(dgg->SpidMax(), 2049u);
  EXPECT_EQ(dgg->ShapesSaved(), 1025u);
  EXPECT_EQ(dg->ShapeCount(), 1025);
  // A second Dg in one drawing, a second Dgg in one group.
  EXPECT_EQ(XlsErrorOf([&] { TEscherDgRecord::CreateNew(0, 2, 3000, &group, &cache, nullptr); }), 22);
  EXPECT_EQ(XlsErrorOf([&] { TEscherDggRecord::CreateNew(&group, nullptr, nullptr); }), 23);
  cache.Destroying = true;
}

TEST(DrawingGroup, EnsureGroupRecordsBuildsDggStoreOptionsAndSplitMenu) {
  TDrawingGroup group(TDrawingGroup::SheetGroupRecordId, 0);
  group.EnsureGroupRecords();
  TEscherContainerRecord* root = group.Root();
  ASSERT_EQ(root->ContainedRecords.GetCount(), 4);
  EXPECT_EQ(root->ContainedRecords.GetItem(0), group.GetDgg());
  EXPECT_EQ(root->ContainedRecords.GetItem(1), group.GetBStore());
  auto* opt = dynamic_cast<TEscherOPTRecord*>(root->ContainedRecords.GetItem(2));
  ASSERT_NE(opt, nullptr);
  EXPECT_EQ(opt->GetValue(385, 0), 0x08000009);
  EXPECT_EQ(opt->Instance(), 3);
  EXPECT_EQ(root->ContainedRecords.GetItem(3)->Id, 0xF11E);
  // Running it again adds nothing.
  group.EnsureGroupRecords();
  EXPECT_EQ(root->ContainedRecords.GetCount(), 4);
  EXPECT_EQ(group.GetDgg()->SpidMax(), 2u);
}

TEST(DrawingGroup, CarrierClassesFollowIdAndPlace) {
  struct Case {
    int32_t id;
    bool globals;
    const char* expected;
  };
  const Case cases[] = {{0xEB, true, "group"},
                        {0xEC, false, "drawing"},
                        {0x866, true, "header group"},
                        {0x866, false, "header drawing"},
                        {0x5D, false, "none"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    TRecordPtr<TxBaseRecord> r(CreateEscherCarrierRecord(c.id, {1}, nullptr, c.globals));
    const std::string e = c.expected;
    if (e == "group") {
      EXPECT_NE(dynamic_cast<TDrawingGroupRecord*>(r.get()), nullptr);
    }
    if (e == "drawing") {
      EXPECT_NE(dynamic_cast<TDrawingRecord*>(r.get()), nullptr);
    }
    if (e == "header group") {
      EXPECT_NE(dynamic_cast<THeaderImageGroupRecord*>(r.get()), nullptr);
    }
    if (e == "header drawing") {
      EXPECT_NE(dynamic_cast<THeaderImageRecord*>(r.get()), nullptr);
    }
    if (e == "none") {
      EXPECT_EQ(r, nullptr);
    }
  }
}

// A group read from records is saved from its tree: the escher bytes are those read, the sheets' group
// in one record with CONTINUE records past the BIFF8 limit, the header-picture group in records of its
// own id, each starting with the group's prefix and all but the last flagged as continued. A picture
// added to the store is counted in the store's instance. The records read back into a group.
TEST(DrawingGroup, SavedRecordsHoldTheTreeAndReadBack) {
  struct Case {
    int32_t id;
    int32_t prefix;
    size_t pictureBytes;
    bool addPicture;
    size_t records, continues;
  };
  const Case cases[] = {{0xEB, 0, 100, false, 1, 0},   {0xEB, 0, 20000, false, 1, 2},
                        {0x866, 14, 100, false, 1, 0}, {0x866, 14, 20000, false, 3, 0},
                        {0xEB, 0, 100, true, 1, 0},    {0x866, 14, 100, true, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.pictureBytes) +
                 (c.addPicture ? " added" : ""));
    TDrawingGroup group(c.id, c.prefix);
    const Bytes tree = GroupTree(c.pictureBytes);
    auto first = Biff(c.id, Cat({group.RecordPrefix(), tree}));
    group.LoadFromStream(nullptr, nullptr, first.get(), false);
    if (c.addPicture)
      group.GetBStore()->ContainedRecords.Add(EscherGraphToBSE::Convert(
          {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 1, 2, 3}, TXlsImgType::Png, group.GroupCache(), nullptr));

    const std::vector<TRecordPtr<TxBaseRecord>> records = group.SaveToRecords();
    ASSERT_EQ(records.size(), c.records);
    Bytes stream;  // the escher bytes of the records, prefixes left out
    size_t continues = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i]->Id(), c.id);
      Bytes prefix = group.RecordPrefix();
      if (i + 1 < records.size()) prefix[12] |= 4;
      ASSERT_GE(records[i]->Data.size(), prefix.size());
      EXPECT_EQ(Slice(records[i]->Data, 0, prefix.size()), prefix) << i;
      stream.insert(stream.end(), records[i]->Data.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                    records[i]->Data.end());
      for (const TxBaseRecord* r = records[i].get(); r; r = r->Continue()) {
        EXPECT_LE(r->Data.size(), 8224u);
        if (r != records[i].get()) {
          ++continues;
          EXPECT_EQ(r->Id(), 0x3C);
          stream.insert(stream.end(), r->Data.begin(), r->Data.end());
        }
      }
    }
    EXPECT_EQ(continues, c.continues);
    if (!c.addPicture) {
      EXPECT_EQ(stream, tree);
    }
    // The store's header: version 15, its instance the number of pictures.
    const size_t store = 8 + 32;
    ASSERT_GT(stream.size(), store + 2);
    EXPECT_EQ(stream[store] | stream[store + 1] << 8, (c.addPicture ? 2 : 1) << 4 | 0x0F);

    std::vector<const TxBaseRecord*> list;
    for (const auto& r : records) list.push_back(r.get());
    TWorkbookDrawingGroups back;
    LoadDrawingGroupsFromRecords(back, list, nullptr);
    const TDrawingGroup& again = c.id == 0xEB ? back.Sheets : back.HeaderImages;
    ASSERT_NE(again.Root(), nullptr);
    EXPECT_EQ(again.PictureCount(), c.addPicture ? 2 : 1);
    EXPECT_EQ(again.Picture(0)->GetReferences(), 1);
  }
}

// A drawing that goes frees its clusters in the Dgg; when the last drawing of the group goes, the group
// is emptied (no tree is saved for it). A Dgg that counts fewer drawings than live never empties a
// group a drawing still uses.
TEST(DrawingGroup, TheGroupIsEmptiedWhenItsLastDrawingGoes) {
  for (bool undercounted : {false, true}) {
    SCOPED_TRACE(undercounted);
    TDrawingGroup group{TDrawingGroup::SheetGroupRecordId, 0};
    TDrawing first{TDrawing::MsoDrawingId, 0}, second{TDrawing::MsoDrawingId, 0};
    first.CreateEmptyDrawing(group);
    second.CreateEmptyDrawing(group);
    TEscherDggRecord* dgg = group.GetDgg();
    ASSERT_NE(dgg, nullptr);
    EXPECT_EQ(dgg->GetDrawingCount(), 2);
    if (undercounted) dgg->SetDrawingCount(1);
    const int32_t firstId = first.Tree()->Cache()->Dg->Instance();
    first.Clear();
    ASSERT_NE(group.Root(), nullptr);
    EXPECT_EQ(dgg->GetDrawingCount(), undercounted ? 0 : 1);
    for (int32_t k = 0; k < dgg->ClusterCount(); ++k)
      EXPECT_NE(dgg->ClusterDrawing(k), uint32_t(firstId)) << k;
    // The drawing left still takes shapes from the group.
    EXPECT_GT(second.Tree()->Cache()->Dg->IncMaxShapeId(), 0);
    second.Clear();
    EXPECT_EQ(group.Root(), nullptr);
    EXPECT_EQ(group.GetDgg(), nullptr);
    EXPECT_TRUE(group.SaveToRecords().empty());
  }
}
