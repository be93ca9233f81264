// The escher reader: trees split across BIFF records, the class chosen for each record type, sizes
// checked before memory is taken, nesting bounded, and the record list's order.
#include "workbook/biff8/drawing/escher_loader.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "tests/workbook/biff8/drawing/escher_bytes.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_picture_store.h"
#include "workbook/biff8/drawing/escher_rules.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_tertiary_opt.h"
#include "workbook/foundations/platform_errors.h"

using namespace workbook;
using namespace escher_test;

namespace {

// The id the records built in these tests carry. A record pulled from the loader has to carry it
// too for the tree to go on.
constexpr int32_t kMsoDrawing = 0xEC;

// One escher tree under test with the two caches its records point into. Start takes the root's
// header and Continue feeds the body, so a test can stop between records and look at a half-read
// tree.
struct EscherLoaderTree {
  TEscherDwgGroupCache group;
  std::unique_ptr<TEscherDwgCache> dwg = TEscherDwgCache::CreateWithCaches();
  std::unique_ptr<TEscherContainerRecord> root;

  // The flag goes up before the tree is released, and the tree goes while both caches still exist.
  // A test that ends on a load error passes through here too, with a partial tree or no root at
  // all.
  ~EscherLoaderTree() {
    dwg->Destroying = true;
    root.reset();
  }
  // Reads the root header from the record, then as much of the tree as the record holds.
  void Start(TxBaseRecord*& record, int64_t& position, TBaseRecordLoader* loader = nullptr) {
    // The whole root header must lie in this one record, because its bytes are indexed directly
    // with no step into a following record. The tests therefore cut their trees only after byte 8.
    uint8_t h[8];
    for (int i = 0; i < 8; ++i) h[i] = record->Data[static_cast<size_t>(position + i)];
    position += 8;
    root = std::make_unique<TEscherContainerRecord>(TEscherRecordHeader::FromBytes(h), &group, dwg.get(),
                                                    nullptr);
    Continue(record, position, loader);
  }
  // Passes the same root again, so reading resumes where the earlier call stopped. The caller sets
  // the record and the position inside it; the root's header must not be in those bytes again.
  void Continue(TxBaseRecord*& record, int64_t& position, TBaseRecordLoader* loader = nullptr) {
    TEscherLoader::LoadContainer(nullptr, root.get(), record, position, false, false, loader, &group,
                                 dwg.get());
  }
  // For trees that fit in one record: there is no loader and no CONTINUE chain to fall back on.
  // The record is gone on return, so later checks see only what the tree keeps itself.
  void ReadAll(const Bytes& bytes) {
    auto rec = Biff(kMsoDrawing, bytes);
    TxBaseRecord* r = rec.get();
    int64_t p = 0;
    Start(r, p);
  }
};

// Builds an option table of 6-byte entries, a 16-bit property word and a 32-bit value. The
// header's instance holds the number of entries, so two entries give instance 2 and a 12-byte
// body.
Bytes Opt(std::initializer_list<std::pair<uint16_t, uint32_t>> entries) {
  Bytes body;
  for (auto [w, op] : entries) {
    Put16(body, w);
    Put32(body, op);
  }
  return Rec(3, static_cast<int32_t>(entries.size()), 0xF00B, body);
}

}  // namespace

TEST(EscherLoader, HeaderSplitBetweenTwoDrawingRecordsMakesOneChild) {
  // The body starts with the shape identifier in little-endian order: 01 04 00 00 is 0x0401, or
  // 1025. The shape type, 202, is not in the body but in the header's instance.
  const Bytes sp = Rec(2, 202, 0xF00A, {0x01, 0x04, 0, 0, 0x00, 0x0A, 0, 0});
  const Bytes tree = Container(0xF004, {sp});
  // First record: the container header and half the child's header; the rest follows in the next one.
  QueueLoader loader;
  // The tree is 24 bytes long: 8 for the container's header and 16 for the child. A cut at 12
  // leaves 4 header bytes on each side, and the child's 8 body bytes follow in this record.
  loader.Push(kMsoDrawing, Slice(tree, 12, tree.size()));
  auto first = Biff(kMsoDrawing, Slice(tree, 0, 12));
  TxBaseRecord* r = first.get();
  int64_t p = 0;
  EscherLoaderTree t;
  t.Start(r, p, &loader);
  ASSERT_TRUE(t.root->Loaded());
  ASSERT_EQ(t.root->ContainedRecords.GetCount(), 1);
  auto* atom = dynamic_cast<TEscherSpRecord*>(t.root->ContainedRecords.GetItem(0));
  ASSERT_NE(atom, nullptr);
  EXPECT_EQ(atom->GetShapeId(), 1025u);
  EXPECT_EQ(atom->GetShapeType(), 202);
  EXPECT_EQ(loader.handed, 1);
}

TEST(EscherLoader, OptionTableContinuedInTheNextRecordIsParsedOnceWhenComplete) {
  const Bytes opt = Opt({{0x007F, 0x01000100}, {0x00BF, 0x00080008}});
  const Bytes tree = Container(0xF004, {opt});
  const size_t cut = 8 + 8 + 5;  // the OPT's header and 5 of its 12 bytes
  auto first = Biff(kMsoDrawing, Slice(tree, 0, cut));
  TxBaseRecord* r = first.get();
  int64_t p = 0;
  EscherLoaderTree t;
  t.Start(r, p);
  // Running out of bytes inside a body is no error: the call returns with the tree unfinished.
  // Running out inside a header is one, as BytesEndingInsideAHeaderAreReadError shows.
  ASSERT_FALSE(t.root->Loaded());
  auto* o = dynamic_cast<TEscherOPTRecord*>(t.root->ContainedRecords.GetItem(0));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->LoadedDataSize, 5);
  // The 5 bytes at hand are less than one 6-byte entry, and nothing is parsed or registered in the
  // cache until the table is complete.
  EXPECT_TRUE(o->Properties.empty());
  EXPECT_EQ(t.dwg->OptByNameCache->Count(), 0);

  auto second = Biff(kMsoDrawing, Slice(tree, cut, tree.size()));
  r = second.get();
  // The second record has no header of its own for the tree, so its 7 bytes are read from the
  // start and complete the 12.
  p = 0;
  t.Continue(r, p);
  ASSERT_TRUE(t.root->Loaded());
  EXPECT_EQ(t.root->ContainedRecords.GetCount(), 1);
  EXPECT_EQ(o->LoadedDataSize, 12);
  EXPECT_EQ(o->GetValue(0x7F, 0), 0x01000100);
  EXPECT_EQ(o->GetValue(0xBF, 0), 0x00080008);
  // Parsed once: one registration, and the bytes were dropped after it.
  EXPECT_EQ(t.dwg->OptByNameCache->Count(), 1);
  EXPECT_TRUE(o->Data.empty());
}

TEST(EscherLoader, OptionsOfAShapeWithoutShapeRecordAreLoadErrorWhenLookedUpById) {
  // Shape 1025's options are found by its id whether they come after its shape record or before it; a
  // shape container holding options and no shape record is damaged input: the escher load error.
  const Bytes sp = Rec(2, 202, 0xF00A, {0x01, 0x04, 0, 0, 0x00, 0x0A, 0, 0});
  const Bytes opt = Opt({{0x007F, 0x01000100}});
  struct Case {
    const char* name;
    Bytes shape;
    int32_t error;
  };
  const Case cases[] = {
      {"shape record, then options", Container(0xF004, {sp, opt}), -1},
      {"options, then shape record", Container(0xF004, {opt, sp}), -1},
      {"options without a shape record", Container(0xF004, {opt}), 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EscherLoaderTree t;
    t.ReadAll(Container(0xF002, {c.shape}));
    // Loading succeeds in all three cases, even without a shape record. The error comes only from
    // the lookup below, which needs the identifier of the shape that owns the options.
    ASSERT_TRUE(t.root->Loaded());
    TEscherOPTRecord* found = nullptr;
    EXPECT_EQ(XlsErrorOf([&] { found = t.dwg->OptByNameCache->FindById(1025); }), c.error);
    if (c.error < 0) {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->GetValue(0x7F, 0), 0x01000100);
    }
  }
}

TEST(EscherLoader, ChildContainerLongerThanItsParentIsLoadError) {
  // An inner container that declares more bytes than its outer one holds is damaged input: the escher
  // load error, not the error kept for the reader's own faults.
  struct Case {
    const char* name;
    uint32_t innerSize;
    uint32_t outerSize;
  };
  // The inner container's own 8-byte header counts against the outer size as well. In the second
  // case 17 + 8 = 25 bytes are to fit in 24.
  const Case cases[] = {
      {"40 bytes inside 16", 40, 16},
      {"one byte too many", 17, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes inner = Rec(15, 0, 0xF004, Rec(0, 0, 0xF00E, Bytes(c.innerSize - 8, 1)), c.innerSize);
    Bytes tree = Rec(15, 0, 0xF002, inner, c.outerSize);
    EscherLoaderTree t;
    // The zero bytes after the tree keep the record from running short, so the declared sizes are
    // the only thing wrong and the answer is 20, not the 14 of a cut header.
    EXPECT_EQ(XlsErrorOf([&] { t.ReadAll(Cat({tree, Bytes(40, 0)})); }), 20);
  }
  // Exactly filled, the same tree loads.
  Bytes inner = Rec(15, 0, 0xF004, Rec(0, 0, 0xF00E, Bytes(8, 1)), 16);
  EscherLoaderTree t;
  t.ReadAll(Rec(15, 0, 0xF002, inner, 24));
  EXPECT_TRUE(t.root->Loaded());
}

TEST(EscherLoader, HostileAtomSizesFailBeforeMemoryIsTaken) {
  struct Case {
    const char* name;
    uint32_t parentSize;
    uint32_t atomSize;
  };
  // What an atom may take is the parent's size less the atom's 8-byte header. The last case leaves
  // 16 - 8 = 8 bytes for an atom that declares 9.
  const Case cases[] = {
      {"4 GB atom", 0x7FFFFFF8u, 0xFFFFFFF0u},           // beyond 2^31
      {"2 GB atom in a small parent", 32, 0x7FFFFFF0u},  // beyond what the parent has left
      {"one byte too many", 16, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The body stays empty and only the header claims the size, so the test itself never has to
    // build gigabytes.
    Bytes atom = Rec(0, 0, 0xF00E, {}, c.atomSize);
    Bytes tree = Rec(15, 0, 0xF002, atom, c.parentSize);
    EscherLoaderTree t;
    // In the last case the 16 padding bytes do hold the 9 bytes asked for, so only the check
    // against the parent can refuse them.
    EXPECT_EQ(XlsErrorOf([&] { t.ReadAll(Cat({tree, Bytes(16, 0)})); }), 20);
  }
  // 8 bytes that declare a 4 GB root: the header alone is refused.
  EscherLoaderTree t;
  auto rec = Biff(kMsoDrawing, Rec(15, 0, 0xF002, {}, 0xFFFFFFFFu));
  TxBaseRecord* r = rec.get();
  int64_t p = 0;
  EXPECT_EQ(XlsErrorOf([&] { t.Start(r, p); }), 20);
}

TEST(EscherLoader, DeepNestingIsRefused) {
  Bytes tree = Rec(0, 0, 0xF00E, {});
  // Each round wraps the tree in one more container with a correct size. The result is just 201
  // headers, 1608 bytes, so depth is the only reason to refuse it.
  for (int i = 0; i < 200; ++i) tree = Container(0xF003, {tree});
  EscherLoaderTree t;
  EXPECT_EQ(XlsErrorOf([&] { t.ReadAll(tree); }), 20);
}

TEST(EscherLoader, BytesEndingInsideAHeaderAreReadError) {
  const Bytes tree = Container(0xF004, {Rec(0, 0, 0xF00E, Bytes(4, 0))});
  // No loader and no further record: the child header is cut after 3 bytes.
  auto rec = Biff(kMsoDrawing, Slice(tree, 0, 11));
  TxBaseRecord* r = rec.get();
  int64_t p = 0;
  EscherLoaderTree t;
  EXPECT_EQ(XlsErrorOf([&] { t.Start(r, p); }), 14);
  // A following record of another id is no continuation.
  QueueLoader loader;
  // The queued bytes are exactly the missing rest of the tree; the record's id alone makes them
  // unusable.
  loader.Push(0x5D, Slice(tree, 11, tree.size()));
  auto again = Biff(kMsoDrawing, Slice(tree, 0, 11));
  r = again.get();
  p = 0;
  // A fresh tree is used because the failed read has left the first one partly built.
  EscherLoaderTree u;
  EXPECT_EQ(XlsErrorOf([&] { u.Start(r, p, &loader); }), 14);
}

TEST(EscherLoader, ContinueRecordsCarryTheTreeOn) {
  const Bytes tree =
      Container(0xF002, {Rec(0, 1, 0xF008, {2, 0, 0, 0, 0x02, 0x04, 0, 0}),
                         Container(0xF003, {Container(0xF004, {Rec(0, 0, 0xF00E, Bytes(30, 7))})})});
  // The first cut falls in the middle of the 0xF008 record's 8-byte body, the second one byte into
  // the innermost atom's header. Both a body and a header thus have to be joined across the chain,
  // without a loader.
  auto rec = Biff(kMsoDrawing, Slice(tree, 0, 20), {Slice(tree, 20, 41), Slice(tree, 41, tree.size())});
  TxBaseRecord* r = rec.get();
  int64_t p = 0;
  EscherLoaderTree t;
  t.Start(r, p);
  ASSERT_TRUE(t.root->Loaded());
  // The cache points at the very records in the tree, not at copies: the 0xF008 record as Dg and
  // the outermost 0xF003 container as Patriarch.
  EXPECT_EQ(t.dwg->Dg, t.root->ContainedRecords.GetItem(0));
  EXPECT_EQ(t.dwg->Dg->LastShapeId(), 1026);
  EXPECT_EQ(t.dwg->Patriarch, t.root->ContainedRecords.GetItem(1));
  auto* kept = dynamic_cast<TEscherDataRecord*>(
      static_cast<TEscherContainerRecord*>(
          static_cast<TEscherContainerRecord*>(t.root->ContainedRecords.GetItem(1))
              ->ContainedRecords.GetItem(0))
          ->ContainedRecords.GetItem(0));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->Data, Bytes(30, 7));
}

TEST(EscherLoader, EmptyRecordsAreLoadedAtOnce) {
  const Bytes tree = Container(0xF002, {Rec(15, 0, 0xF004, {}), Rec(0, 0, 0xF011, {})});
  EscherLoaderTree t;
  t.ReadAll(tree);
  ASSERT_TRUE(t.root->Loaded());
  // Neither child has a body, yet the root counts their two 8-byte headers as loaded data.
  EXPECT_EQ(t.root->LoadedDataSize, 16);
  EXPECT_NE(dynamic_cast<TEscherClientDataRecord*>(t.root->ContainedRecords.GetItem(1)), nullptr);
  // Starts at 0 so that the 2 checked below can only have been written by the call.
  int32_t kind = 0;
  EXPECT_TRUE(t.root->WaitingClientData(kind));
  EXPECT_EQ(kind, 2);
}

TEST(EscherLoader, ClassByRecordType) {
  struct Case {
    int32_t version, type;
    bool headerFooter;
    const char* expected;
  };
  // Version 15 makes a container whatever the type: 0xF00E is a plain container with version 15
  // and a data atom with version 0. For 0xF010 the header/footer flag decides between the two
  // anchor classes.
  const Case cases[] = {
      {15, 0xF001, false, "BStore"},     {15, 0xF003, false, "Spgr"},      {15, 0xF004, false, "SpContainer"},
      {15, 0xF005, false, "Solver"},     {15, 0xF00E, false, "Container"}, {0, 0xF006, false, "Dgg"},
      {2, 0xF007, false, "BSE"},         {0, 0xF008, false, "Dg"},         {2, 0xF00A, false, "Sp"},
      {3, 0xF00B, false, "OPT"},         {0, 0xF00D, false, "TextBox"},    {0, 0xF010, false, "ImageAnchor"},
      {0, 0xF010, true, "HeaderAnchor"}, {0, 0xF011, false, "ClientData"}, {0, 0xF00E, false, "Data"},
      {0, 0xF01E, false, "Data"},        {3, 0xF122, false, "Tertiary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    TEscherDwgGroupCache group;
    auto dwg = TEscherDwgCache::CreateWithCaches();
    TEscherSpContainerRecord parent(TEscherRecordHeader::Create(15, 0xF004, 0), &group, dwg.get(), nullptr);
    auto r = CreateEscherRecord(TEscherRecordHeader::Create(c.version, c.type, 0), &group, dwg.get(), &parent,
                                c.headerFooter, false);
    const std::string e = c.expected;
    TEscherRecord* p = r.get();
    // Stays false when a name in the table matches none of the lines below, so a mistyped case
    // fails instead of passing unnoticed.
    bool ok = false;
    if (e == "BStore") ok = dynamic_cast<TEscherBStoreRecord*>(p);
    if (e == "Spgr") ok = dynamic_cast<TEscherSpgrContainerRecord*>(p);
    if (e == "SpContainer") ok = dynamic_cast<TEscherSpContainerRecord*>(p);
    if (e == "Solver") ok = dynamic_cast<TEscherSolverContainerRecord*>(p);
    // The exact type is compared, since a dynamic_cast would also accept a class derived from the
    // expected one.
    if (e == "Container") ok = p->IsContainer() && typeid(*p) == typeid(TEscherContainerRecord);
    if (e == "Dgg") ok = dynamic_cast<TEscherDggRecord*>(p);
    if (e == "BSE") ok = dynamic_cast<TEscherBSERecord*>(p);
    if (e == "Dg") ok = dynamic_cast<TEscherDgRecord*>(p);
    if (e == "Sp") ok = dynamic_cast<TEscherSpRecord*>(p);
    if (e == "OPT") ok = dynamic_cast<TEscherOPTRecord*>(p);
    if (e == "TextBox") ok = dynamic_cast<TEscherClientTextBoxRecord*>(p);
    if (e == "ImageAnchor") ok = dynamic_cast<TEscherImageAnchorRecord*>(p);
    if (e == "HeaderAnchor") ok = dynamic_cast<TEscherHeaderAnchorRecord*>(p);
    if (e == "ClientData") ok = typeid(*p) == typeid(TEscherClientDataRecord);
    if (e == "Data") ok = typeid(*p) == typeid(TEscherDataRecord);
    if (e == "Tertiary") ok = dynamic_cast<TEscherXlsxShapeRecord*>(p);
    EXPECT_TRUE(ok);
    // Same order as in EscherLoaderTree: the flag is set first, then the record goes while its
    // caches and parent are still alive.
    dwg->Destroying = true;
    r.reset();
  }
}

TEST(EscherRecordList, OrderFindAndIndexes) {
  TEscherRecordList list;
  // Makes a finished atom whose bytes all equal `fill`, so two atoms of one type and size differ
  // only in content. It needs no caches and no parent.
  const auto atom = [](int32_t type, int32_t size, uint8_t fill) {
    auto r = std::make_unique<TEscherDataRecord>(TEscherRecordHeader::Create(0, type, size), nullptr, nullptr,
                                                 nullptr);
    r->SetCompleteData(Bytes(static_cast<size_t>(size), fill));
    return r;
  };
  list.Add(atom(0xF00E, 4, 9));
  list.Add(atom(0xF00E, 2, 1));
  list.Add(atom(0xF00E, 4, 3));
  list.Add(atom(0xF00C, 8, 0));
  list.Sort();
  // Type first, then length, then the bytes.
  EXPECT_EQ(list.GetItem(0)->Id, 0xF00C);
  EXPECT_EQ(list.GetItem(1)->TotalDataSize, 2);
  EXPECT_EQ(static_cast<TEscherDataRecord*>(list.GetItem(2))->Data[0], 3);
  EXPECT_EQ(static_cast<TEscherDataRecord*>(list.GetItem(3))->Data[0], 9);
  int32_t index = -1;
  // A separate object with the same type, size and bytes, so a match shows that Find compares
  // content and not addresses.
  auto probe = atom(0xF00E, 4, 3);
  EXPECT_TRUE(list.Find(*probe, index));
  EXPECT_EQ(index, 2);
  auto missing = atom(0xF00E, 4, 5);
  EXPECT_FALSE(list.Find(*missing, index));
  // On a miss the index is the place where the record would keep the order: fill 5 belongs between
  // 3 at index 2 and 9 at index 3.
  EXPECT_EQ(index, 3);
  // A negative index reads the first record; one past the end is out of bounds.
  EXPECT_EQ(list.GetItem(-1), list.GetItem(0));
  EXPECT_THROW(list.GetItem(4), EArgumentOutOfRangeException);
}
