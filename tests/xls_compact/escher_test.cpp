// The Office drawing record tree of the compact engine, record by record: the class each header selects,
// trees read across any cut of their BIFF records and written back in full records, damaged trees, the
// record order used for searching, the blip store's entries and the shape properties that name them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/rtl/byte_reader.h"
#include "tests/support/le_append.h"
#include "xls_compact/drawing/drawing.h"
#include "xls_compact/records/record_support.h"
#include "xls_compact/workbook_stream.h"

namespace xls_compact {
namespace {

using Bytes = std::vector<uint8_t>;
using tess_test::Put16;
using tess_test::Put32;

Bytes Header(uint16_t pre, uint16_t id, uint32_t size) {
  Bytes b;
  Put16(b, pre);
  Put16(b, id);
  Put32(b, size);
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The escher bytes as BIFF records of at most chunk data bytes: the first an MSODRAWINGGROUP record,
// the others with laterId.
Bytes Chunked(const Bytes& escher, size_t chunk, uint16_t laterId = 0x003C) {
  Bytes out;
  for (size_t at = 0; at < escher.size(); at += chunk) {
    const size_t n = std::min(chunk, escher.size() - at);
    Put16(out, at == 0 ? 0x00EB : laterId);
    Put16(out, static_cast<uint32_t>(n));
    out.insert(out.end(), escher.begin() + static_cast<std::ptrdiff_t>(at),
               escher.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  return out;
}

// Reads a drawing group from its records; an EOF record after them ends the stream.
void LoadGroup(TDrawingGroup& group, Bytes records) {
  records.insert(records.end(), {0x0A, 0x00, 0x00, 0x00});
  TMemoryBiffStream in(std::move(records));
  TRecordHeader header;
  ReadHeader(in, header);
  group.LoadFromStream(in, header, ReadRecordById(in, header));
}

std::string EscherMessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no failure";
}

// Collects the escher bytes a record writes.
class TByteWriter final : public TEscherWriter {
 public:
  Bytes Out;
  void Write(const void* data, size_t count) override {
    const auto* p = static_cast<const uint8_t*>(data);
    Out.insert(Out.end(), p, p + count);
  }
  void WriteClientData(TBaseClientData*) override {}
};

TEST(EscherTree, HeadersSelectTheClassOfTheirRecord) {
  struct TCase {
    uint16_t Pre, Id;
    const std::type_info& Class;
  };
  const TCase cases[] = {
      {0x000F, 0xF001, typeid(TEscherBStoreRecord)},
      {0x002F, 0xF001, typeid(TEscherBStoreRecord)},
      {0x000F, 0xF003, typeid(TEscherSpgrContainerRecord)},
      {0x000F, 0xF004, typeid(TEscherSpContainerRecord)},
      {0x000F, 0xF005, typeid(TEscherSolverContainerRecord)},
      {0x000F, 0xF000, typeid(TEscherContainerRecord)},
      {0x000F, 0xF002, typeid(TEscherContainerRecord)},
      {0x001F, 0xF00B, typeid(TEscherContainerRecord)},  // version 15 decides before the kind
      {0x0000, 0xF006, typeid(TEscherDggRecord)},
      {0x0062, 0xF007, typeid(TEscherBSERecord)},
      {0x0010, 0xF008, typeid(TEscherDgRecord)},
      {0x04B2, 0xF00A, typeid(TEscherSPRecord)},
      {0x0043, 0xF00B, typeid(TEscherOPTRecord)},
      {0x0000, 0xF00D, typeid(TEscherClientDataRecord)},
      {0x0000, 0xF010, typeid(TEscherClientAnchorRecord)},
      {0x0000, 0xF011, typeid(TEscherClientDataRecord)},
      {0x0000, 0xF012, typeid(TRuleRecord)},
      {0x0000, 0xF014, typeid(TRuleRecord)},
      {0x0000, 0xF017, typeid(TRuleRecord)},
      {0x0040, 0xF11E, typeid(TEscherSplitMenuRecord)},
      {0x0000, 0xF001, typeid(TEscherDataRecord)},  // an atom with a container's kind
      {0x0000, 0xF123, typeid(TEscherDataRecord)},
      {0x000F, 0xF123, typeid(TEscherContainerRecord)},
  };
  for (const TCase& c : cases) {
    TEscherDwgGroupCache group;
    TEscherDwgCache cache;
    std::unique_ptr<TEscherRecord> r = CreateEscherRecord({c.Pre, c.Id, 0}, &group, &cache, nullptr);
    const TEscherRecord& made = *r;
    EXPECT_TRUE(typeid(made) == c.Class) << std::hex << c.Pre << " " << c.Id << ": " << typeid(made).name();
    EXPECT_EQ(r->IsContainer(), (c.Pre & 0x0F) == 0x0F);
    EXPECT_EQ(r->Instance(), c.Pre >> 4);
  }
  TEscherDwgGroupCache group;
  TEscherDwgCache cache;
  EXPECT_EQ(EscherMessageOf([&] {
              CreateEscherRecord({0x0000, 0xF013, 0}, &group, &cache, nullptr);
            }),
            "This file has a not implemented kind of record: Align Rule");
}

// A tree whose second child's header begins `before` bytes ahead of the first 8224-byte boundary:
// root { atom of the size that puts it there, container of an unknown kind { empty atom, 5-byte atom } }.
Bytes TreeCutBefore(size_t before) {
  const uint32_t atom = static_cast<uint32_t>(8208 - before);
  Bytes filler(atom);
  for (size_t i = 0; i < filler.size(); ++i) filler[i] = static_cast<uint8_t>(i * 7);
  return Cat({Header(0x000F, 0xF000, atom + 37), Header(0x0000, 0xF123, atom), filler,
              Header(0x001F, 0xF124, 21), Header(0x0010, 0xF125, 0), Header(0x0000, 0xF126, 5),
              Bytes{1, 2, 3, 4, 5}});
}

TEST(EscherTree, TreesReadAcrossAnyRecordCutAndSaveInFullRecords) {
  struct TCase {
    size_t Before;  // header bytes in front of the boundary
    size_t Chunk;   // data bytes of the records it is read from
    uint16_t LaterId;
  };
  const TCase cases[] = {
      {0, 8224, 0x003C}, {1, 8224, 0x003C}, {3, 8224, 0x003C}, {7, 8224, 0x003C},
      {8, 8224, 0x003C}, {3, 7, 0x003C},    {3, 1000, 0x00EB},  // further MSODRAWINGGROUP records
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Before << " " << c.Chunk << " " << c.LaterId);
    const Bytes escher = TreeCutBefore(c.Before);
    TDrawingGroup group;
    LoadGroup(group, Chunked(escher, c.Chunk, c.LaterId));
    TEscherContainerRecord* root = group.Root();
    ASSERT_EQ(root->Count(), 2);
    const auto* filler = dynamic_cast<TEscherDataRecord*>(root->Items(0));
    ASSERT_NE(filler, nullptr);
    EXPECT_TRUE(std::equal(filler->Data.begin(), filler->Data.end(), escher.begin() + 16));
    auto* unknown = dynamic_cast<TEscherContainerRecord*>(root->Items(1));
    ASSERT_TRUE(unknown && typeid(*unknown) == typeid(TEscherContainerRecord));
    ASSERT_EQ(unknown->Count(), 2);
    EXPECT_EQ(unknown->Items(0)->TotalSizeNoSplit(), 8);
    EXPECT_TRUE(unknown->Items(0)->Loaded());
    EXPECT_EQ(static_cast<TEscherDataRecord*>(unknown->Items(1))->Data, (Bytes{1, 2, 3, 4, 5}));
    // Written back whole in one record of 8224 bytes and the rest, the cut header split as it was.
    TMemoryBiffStream out;
    group.SaveToStream(out);
    EXPECT_TRUE(out.Bytes() == Chunked(escher, 8224));
    EXPECT_EQ(size_t{rtl::LoadLE<uint16_t>(&out.Bytes()[8228 + 2])}, 29 - c.Before);
    EXPECT_EQ(group.TotalSize(), static_cast<int64_t>(out.Bytes().size()));
  }
}

TEST(EscherTree, DamagedTreesFailWithTheirMessageAndLeaveNoTree) {
  const Bytes root16 = Header(0x000F, 0xF000, 16);
  struct TCase {
    const char* What;
    Bytes Records;
    std::string Message;
  };
  const std::vector<TCase> cases = {
      {"root is an atom", Chunked(Header(0x0000, 0xF000, 0), 8224), "Error loading Escher record"},
      {"children larger than their container",
       Chunked(Cat({Header(0x000F, 0xF000, 10), Header(0x0000, 0xF123, 4), Bytes(4, 9)}), 8224),
       "Error loading Escher record"},
      {"a container's children larger than it",
       Chunked(Cat({Header(0x000F, 0xF000, 28), Header(0x000F, 0xF003, 12), Header(0x0000, 0xF123, 8),
                    Bytes(8, 3), Bytes(4, 0)}),
               8224),
       "Error loading Escher record"},
      {"bytes behind the tree", Chunked(Cat({Header(0x000F, 0xF000, 0), Bytes(8, 0)}), 8224),
       "Error reading Excel records. File invalid"},
      {"tree cut short",
       Chunked(Cat({Header(0x000F, 0xF000, 100), Header(0x0000, 0xF123, 92), Bytes(10, 1)}), 8224),
       "Error reading Excel records. File invalid"},
      {"tree going on in a sheet's drawing record",
       Chunked(Cat({Header(0x000F, 0xF000, 20), Header(0x0000, 0xF123, 12), Bytes(12, 1)}), 10, 0x00EC),
       "Error reading Excel records. File invalid"},
      {"size beyond 31 bits", Chunked(Cat({root16, Header(0x0000, 0xF123, 0x80000000u)}), 8224),
       "Error loading Escher record"},
      {"two blip stores", Chunked(Cat({root16, Header(0x000F, 0xF001, 0), Header(0x000F, 0xF001, 0)}), 8224),
       "Error loading Escher record. Duplicated BStore"},
      {"align rule", Chunked(Cat({Header(0x000F, 0xF000, 8), Header(0x0000, 0xF013, 0)}), 8224),
       "This file has a not implemented kind of record: Align Rule"},
  };
  for (const TCase& c : cases) {
    TDrawingGroup group;
    EXPECT_EQ(EscherMessageOf([&] { LoadGroup(group, c.Records); }), c.Message) << c.What;
    EXPECT_FALSE(group.HasTree()) << c.What;
    EXPECT_EQ(group.RecordCache()->BStore, nullptr) << c.What;
  }
}

TEST(EscherTree, OnlyCompleteRecordsAreSaved) {
  TEscherDwgGroupCache group;
  TEscherDwgCache cache;
  TEscherContainerRecord waiting({0x000F, 0xF000, 10}, &group, &cache, nullptr);
  TByteWriter out;
  EXPECT_EQ(EscherMessageOf([&] { waiting.SaveToStream(out); }), "Escher record is not fully loaded");
  EXPECT_EQ(EscherMessageOf([&] { waiting.LastRecord(); }), "Error loading Escher record");
  waiting.LoadedDataSize = 11;
  EXPECT_EQ(EscherMessageOf([&] { waiting.SaveToStream(out); }), "VadiDaz: Logical Error");
  EXPECT_TRUE(out.Out.empty());
  // A container's size is that of the children it holds when it is saved.
  TEscherContainerRecord grown({0x000F, 0xF000, 0}, &group, &cache, nullptr);
  auto atom =
      std::make_unique<TEscherDataRecord>(TEscherRecordHeader{0x0000, 0xF123, 0}, &group, &cache, &grown);
  atom->MakeComplete({7, 7, 7});
  grown.Add(std::move(atom));
  grown.SaveToStream(out);
  EXPECT_EQ(out.Out, Cat({Header(0x000F, 0xF000, 11), Header(0x0000, 0xF123, 3), Bytes{7, 7, 7}}));
}

// The shape cache is searched by halving in ascending (unsigned) shape id order; a shape added out of
// order makes the next search sort it first.
TEST(EscherTree, ShapeCacheSortsBeforeItSearches) {
  TEscherDwgGroupCache group;
  TEscherDwgCache cache;
  cache.ResetCaches(true);
  EXPECT_EQ(cache.FindShape(1024), -1);
  EXPECT_TRUE(cache.ShapeSorted);
  std::vector<std::unique_ptr<TEscherSPRecord>> shapes;
  for (uint32_t id : {1030u, 0x80000001u, 1024u, 1027u}) {
    auto sp =
        std::make_unique<TEscherSPRecord>(TEscherRecordHeader{0x0002, 0xF00A, 0}, &group, &cache, nullptr);
    Bytes d;
    Put32(d, id);
    Put32(d, 0x00000A00);
    sp->MakeComplete(std::move(d));
    sp->AfterCreate();
    shapes.push_back(std::move(sp));
  }
  EXPECT_FALSE(cache.ShapeSorted);
  const std::pair<uint32_t, int> cases[] = {{1024, 0},        {1027, 1},  {1030, 2},
                                            {0x80000001u, 3}, {1025, -1}, {0, -1}};
  for (const auto& [id, index] : cases) EXPECT_EQ(cache.FindShape(id), index) << id;
  EXPECT_TRUE(cache.ShapeSorted);
  shapes.erase(shapes.begin());  // 1030 leaves the cache
  EXPECT_EQ(cache.FindShape(0x80000001u), 2);
}

// Records order by kind, then version and instance, then size, then (atoms) their bytes as unsigned
// values; a blip entry by its size and then the 16 bytes of its picture's digest alone.
TEST(EscherTree, RecordsCompareByKindSizeAndBytes) {
  TEscherDwgGroupCache group;
  TEscherDwgCache cache;
  auto atom = [&](uint16_t pre, uint16_t id, Bytes data) {
    auto r = std::make_unique<TEscherDataRecord>(TEscherRecordHeader{pre, id, 0}, &group, &cache, nullptr);
    r->MakeComplete(std::move(data));
    return r;
  };
  auto entry = [&](uint8_t type, uint8_t digestByte, uint8_t tail, size_t extra) {
    Bytes d(44 + extra, tail);
    d[0] = type;
    for (size_t i = 2; i < 18; ++i) d[i] = 0x10;
    d[17] = digestByte;
    auto r =
        std::make_unique<TEscherBSERecord>(TEscherRecordHeader{0x0062, 0xF007, 0}, &group, &cache, nullptr);
    r->MakeComplete(std::move(d));
    return r;
  };
  struct TCase {
    const char* What;
    std::unique_ptr<TEscherRecord> A, B;
    int Order;
  };
  std::vector<TCase> cases;
  cases.push_back({"kind", atom(0x0003, 0xF122, {9}), atom(0x0000, 0xF123, {1}), -1});
  cases.push_back({"version and instance", atom(0x0013, 0xF123, {1}), atom(0x0003, 0xF123, {9}), 1});
  cases.push_back({"size", atom(0x0000, 0xF123, {9}), atom(0x0000, 0xF123, {1, 1}), -1});
  cases.push_back({"bytes unsigned", atom(0x0000, 0xF123, {1, 0x80}), atom(0x0000, 0xF123, {1, 0x7F}), 1});
  cases.push_back({"same bytes", atom(0x0000, 0xF123, {1, 2}), atom(0x0000, 0xF123, {1, 2}), 0});
  cases.push_back({"entry size first", entry(6, 0xFF, 0, 1), entry(6, 0x00, 0, 2), -1});
  cases.push_back({"entry digest unsigned", entry(6, 0x80, 0, 1), entry(6, 0x7F, 0, 1), 1});
  cases.push_back({"entry type and picture bytes aside", entry(5, 0x20, 1, 1), entry(6, 0x20, 2, 1), 0});
  for (const TCase& c : cases) {
    EXPECT_EQ(c.A->CompareRec(*c.B), c.Order) << c.What;
    EXPECT_EQ(c.B->CompareRec(*c.A), -c.Order) << c.What;
  }
}

// A blip store of pictures "a", "b", ... (one reference each) in a workbook's drawing group, with a sheet
// drawing and the drawing group's own records beside it.
struct TStoreFixture {
  TEscherDwgGroupCache Group;
  TEscherDwgCache Sheet;
  TEscherDwgCache Own;  // the drawing group's own records: no caches, no bookkeeping
  std::unique_ptr<TEscherBStoreRecord> Store;

  explicit TStoreFixture(int pictures) {
    Sheet.ResetCaches(true);
    Own.Destroying = true;
    Store =
        std::make_unique<TEscherBStoreRecord>(TEscherRecordHeader{0x002F, 0xF001, 0}, &Group, &Own, nullptr);
    for (int i = 0; i < pictures; ++i) {
      auto e = CreateBSEFromPicture(Bytes{static_cast<uint8_t>('a' + i)}, xli_Png, &Group, &Own);
      e->AddRef();
      Store->Add(std::move(e));
    }
  }
  TEscherBSERecord* Entry(int position) const {
    return dynamic_cast<TEscherBSERecord*>(Store->Items(position - 1));
  }
  // A shape properties record as loaded: the properties (word, value), then the complex data.
  std::unique_ptr<TEscherOPTRecord> Opt(TEscherDwgCache* cache,
                                        std::vector<std::pair<uint16_t, uint32_t>> props,
                                        const Bytes& complex = {}, int count = -1) {
    Bytes d;
    for (const auto& [w, v] : props) {
      Put16(d, w);
      Put32(d, v);
    }
    d.insert(d.end(), complex.begin(), complex.end());
    const auto pre =
        static_cast<uint16_t>(((count < 0 ? props.size() : static_cast<size_t>(count)) << 4) | 3);
    auto r = std::make_unique<TEscherOPTRecord>(TEscherRecordHeader{pre, 0xF00B, 0}, &Group, cache, nullptr);
    r->MakeComplete(std::move(d));
    r->AfterCreate();
    return r;
  }
};

Bytes Utf16z(std::u16string_view s) {
  Bytes b;
  for (char16_t c : s) Put16(b, c);
  Put16(b, 0);
  return b;
}

// Each property with bit 14 set and bit 15 clear names a picture by its 1-based place in the store; the
// shape name is the text of property 0x0380 behind the complex data of the properties before it. Loading
// counts no reference; a sheet's reference that names no picture entry is a damaged file, while the
// drawing group's own properties leave such a reference alone.
TEST(ShapeProperties, PropertiesNamePicturesAndTheShape) {
  struct TCase {
    const char* What;
    bool Sheet;
    std::vector<std::pair<uint16_t, uint32_t>> Props;
    Bytes Complex;
    int Count;  // properties declared, -1 for as many as given
    std::vector<int> Pictures;
    std::vector<size_t> Offsets;
    std::u16string Name;
    std::string Message;
  };
  const Bytes name = Cat({Bytes(6, 0xEE), Utf16z(u"Abc")});
  const std::vector<TCase> cases = {
      {"picture", true, {{0x4104, 2}}, {}, -1, {2}, {2}, u"", ""},
      {"picture and a fill picture", true, {{0x4104, 1}, {0x4186, 2}}, {}, -1, {1, 2}, {2, 8}, u"", ""},
      {"complex property with bit 14", true, {{0xC105, 4}}, {0, 0, 0, 0}, -1, {}, {}, u"", ""},
      {"name behind other complex data",
       true,
       {{0x4104, 1}, {0xC105, 6}, {0x8380, 8}},
       name,
       -1,
       {1},
       {2},
       u"Abc",
       ""},
      {"name longer than the data", true, {{0x8380, 80}}, Utf16z(u"Abc"), -1, {}, {}, u"", ""},
      {"fewer properties than declared",
       true,
       {{0x4104, 1}, {0x00BF, 0}},
       {},
       3,
       {},
       {},
       u"",
       "Error loading Escher record"},
      {"position 0", true, {{0x4104, 0}}, {}, -1, {}, {}, u"", "Error reading Excel records. File invalid"},
      {"beyond the store",
       true,
       {{0x4104, 5}},
       {},
       -1,
       {},
       {},
       u"",
       "Error reading Excel records. File invalid"},
      {"entry too short",
       true,
       {{0x4104, 3}},
       {},
       -1,
       {},
       {},
       u"",
       "Error reading Excel records. File invalid"},
      {"not an entry", true, {{0x4104, 4}}, {}, -1, {}, {}, u"", "Error reading Excel records. File invalid"},
      {"group's own, beyond the store", false, {{0x4186, 5}}, {}, -1, {}, {}, u"", ""},
      {"group's own picture", false, {{0x4186, 2}}, {}, -1, {2}, {2}, u"", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TStoreFixture f(2);
    auto shortEntry = std::make_unique<TEscherBSERecord>(TEscherRecordHeader{0x0062, 0xF007, 0}, &f.Group,
                                                         &f.Own, f.Store.get());
    shortEntry->MakeComplete(Bytes(28, 0));
    f.Store->Add(std::move(shortEntry));
    auto other =
        std::make_unique<TEscherDataRecord>(TEscherRecordHeader{0, 0xF123, 0}, &f.Group, &f.Own, nullptr);
    other->MakeComplete(Bytes(44, 0));
    f.Store->Add(std::move(other));
    std::unique_ptr<TEscherOPTRecord> opt;
    EXPECT_EQ(EscherMessageOf([&] { opt = f.Opt(c.Sheet ? &f.Sheet : &f.Own, c.Props, c.Complex, c.Count); }),
              c.Message.empty() ? "no failure" : c.Message);
    if (!opt) continue;
    std::vector<int> pictures;
    for (TEscherBSERecord* e : opt->BlipPtr) pictures.push_back(f.Store->PositionOf(e));
    EXPECT_EQ(pictures, c.Pictures);
    EXPECT_EQ(opt->BlipPos, c.Offsets);
    EXPECT_EQ(opt->ShapeName(), c.Name);
    EXPECT_EQ(f.Sheet.Blip.size(), c.Sheet && !c.Pictures.empty() ? 1u : 0u);
    EXPECT_EQ(f.Entry(1)->References() + f.Entry(2)->References(), 2u) << "loading counts no reference";
  }
}

TEST(ShapeProperties, SheetPicturesNeedABlipStore) {
  TEscherDwgGroupCache noStore;
  TEscherDwgCache sheet;
  sheet.ResetCaches(true);
  TEscherOPTRecord opt({0x0013, 0xF00B, 0}, &noStore, &sheet, nullptr);
  opt.MakeComplete({0x04, 0x41, 1, 0, 0, 0});
  EXPECT_EQ(EscherMessageOf([&] { opt.AfterCreate(); }), "Error reading Excel records. File invalid");
  EXPECT_TRUE(sheet.Blip.empty());
}

// New entries: type, Macintosh type 4, the MD5 digest of the picture, tag, blip size, no reference yet,
// then the embedded blip record with the digest, the tag byte 0xFF and the picture.
TEST(BlipStore, NewEntriesCarryThePictureAndItsDigest) {
  const Bytes md5abc = {0x90, 0x01, 0x50, 0x98, 0x3C, 0xD2, 0x4F, 0xB0,
                        0xD6, 0x96, 0x3F, 0x7D, 0x28, 0xE1, 0x7F, 0x72};
  struct TCase {
    TXlsImgTypes Type;
    Bytes Picture;
    uint8_t BlipType;
    uint16_t Instance, Id;
  };
  const TCase cases[] = {
      {xli_Jpeg, {'a', 'b', 'c'}, 5, 0x46A, 0xF01D},
      {xli_Png, {'a', 'b', 'c'}, 6, 0x6E0, 0xF01E},
      {xli_Bmp, {'a', 'b', 'c'}, 7, 0x7A8, 0xF01F},
      {xli_Bmp, Cat({Bytes{'B', 'M'}, Bytes(12, 9), Bytes{'a', 'b', 'c'}}), 7, 0x7A8, 0xF01F},  // file header
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.BlipType);
    TStoreFixture f(0);
    std::unique_ptr<TEscherBSERecord> e = CreateBSEFromPicture(c.Picture, c.Type, &f.Group, &f.Own);
    EXPECT_EQ(e->Pre, c.BlipType * 16 + 2);
    EXPECT_EQ(e->Id, 0xF007);
    EXPECT_EQ(e->FParent, f.Store.get());
    EXPECT_EQ(f.Store->Count(), 0) << "not in the store's list yet";
    Bytes want = {c.BlipType, 4};
    want.insert(want.end(), md5abc.begin(), md5abc.end());
    Put16(want, 0x00FF);
    Put32(want, 28);  // blip record: header, digest, tag, picture
    Put32(want, 0);   // references
    Put32(want, 0);
    Put32(want, 0);
    want = Cat(
        {want, Header(static_cast<uint16_t>(c.Instance << 4), c.Id, 20), md5abc, Bytes{0xFF, 'a', 'b', 'c'}});
    EXPECT_EQ(e->Data, want);
    EXPECT_EQ(e->TotalDataSize, 64);
    EXPECT_TRUE(e->Loaded());
  }
  for (TXlsImgTypes refused : {xli_Emf, xli_Wmf, xli_Unknown}) {
    TStoreFixture f(0);
    EXPECT_EQ(EscherMessageOf([&] { CreateBSEFromPicture({'a'}, refused, &f.Group, &f.Own); }),
              "To insert WMF files you need to instal TPngImage");
  }
}

// A stored picture reads back by the type byte of its entry: bitmaps, PNG and JPEG behind digest and tag,
// every other type behind the digest alone; a bitmap gets its file header back.
TEST(BlipStore, PicturesReadBackByTheirStoredType) {
  struct TCase {
    uint8_t BlipType;
    TXlsImgTypes Type;
    Bytes Back;
  };
  const Bytes bmpHeader = {'B', 'M', 17, 0, 0, 0, 0, 0, 0, 0, 14, 0, 0, 0};
  const TCase cases[] = {
      {2, xli_Emf, {0xFF, 1, 2, 3}},     {3, xli_Wmf, {0xFF, 1, 2, 3}},
      {4, xli_Unknown, {0xFF, 1, 2, 3}}, {5, xli_Jpeg, {1, 2, 3}},
      {6, xli_Png, {1, 2, 3}},           {7, xli_Bmp, Cat({bmpHeader, {1, 2, 3}})},
      {1, xli_Unknown, {0xFF, 1, 2, 3}}, {99, xli_Unknown, {0xFF, 1, 2, 3}},
  };
  for (const TCase& c : cases) {
    TEscherDwgGroupCache group;
    TEscherBSERecord e({0x0002, 0xF007, 0}, &group, nullptr, nullptr);
    Bytes d(36, 0);
    d[0] = c.BlipType;
    e.MakeComplete(Cat({d, Header(0, 0xF01A, 20), Bytes(16, 0xD0), Bytes{0xFF, 1, 2, 3}}));
    TXlsImgTypes type = xli_Png;
    EXPECT_EQ(e.SaveGraphicToStream(type), c.Back) << int{c.BlipType};
    EXPECT_EQ(type, c.Type) << int{c.BlipType};
  }
}

TEST(BlipStore, PositionsOutsideTheStoreAreRefused) {
  TStoreFixture f(2);
  auto other =
      std::make_unique<TEscherDataRecord>(TEscherRecordHeader{0, 0xF123, 0}, &f.Group, &f.Own, nullptr);
  other->MakeComplete(Bytes(44, 0));
  f.Store->Add(std::move(other));
  for (int position : {-1, 0, 3, 4}) {
    EXPECT_EQ(EscherMessageOf([&] { f.Store->AddRef(position); }),
              "Error reading Excel records. File invalid")
        << position;
    EXPECT_EQ(EscherMessageOf([&] { f.Store->Release(position); }),
              "Error reading Excel records. File invalid")
        << position;
  }
  f.Store->AddRef(2);
  EXPECT_EQ(f.Entry(2)->References(), 2u);
  f.Store->Release(1);
  EXPECT_EQ(f.Store->Count(), 2) << "an entry goes with its last reference";
  EXPECT_EQ(f.Entry(1)->References(), 2u);
}

// The drawing group's own properties may name a picture too: that entry stays while they name it, and
// their reference follows it when an entry before it goes.
TEST(ShapeProperties, GroupPropertiesKeepAndFollowTheirPicture) {
  TStoreFixture f(3);
  std::unique_ptr<TEscherOPTRecord> own = f.Opt(&f.Own, {{0x00BF, 0x00080008}, {0x4186, 3}});
  std::unique_ptr<TEscherOPTRecord> first = f.Opt(&f.Sheet, {{0x4104, 1}});
  std::unique_ptr<TEscherOPTRecord> third = f.Opt(&f.Sheet, {{0x4104, 3}});
  TEscherBSERecord* picture = f.Entry(3);
  first.reset();
  third.reset();
  ASSERT_EQ(f.Store->Count(), 2);
  EXPECT_EQ(f.Entry(2), picture);
  EXPECT_EQ(picture->References(), 0u);
  TByteWriter out;
  own->SaveToStream(out);
  ASSERT_EQ(out.Out.size(), 8u + 12u);
  EXPECT_EQ(rtl::LoadLE<uint32_t>(&out.Out[8 + 8]), 2u);
}

// A file may count fewer references to a picture than its shapes make: the entry stays until no shape in
// memory names it any more.
TEST(ShapeProperties, UndercountedPicturesStayWhileAShapeNamesThem) {
  for (uint32_t counted : {0u, 1u}) {
    SCOPED_TRACE(counted);
    TStoreFixture f(1);
    f.Entry(1)->SetDW(24, counted);  // the file's reference count
    std::unique_ptr<TEscherOPTRecord> a = f.Opt(&f.Sheet, {{0x4104, 1}});
    std::unique_ptr<TEscherOPTRecord> b = f.Opt(&f.Sheet, {{0x4104, 1}});
    a.reset();
    ASSERT_EQ(f.Store->Count(), 1);
    TXlsImgTypes type;
    EXPECT_EQ(b->GetImageFromStream(type), Bytes{'a'});
    b.reset();
    EXPECT_EQ(f.Store->Count(), 0);
  }
}

// Replacing a picture by the same bytes changes nothing; by the bytes of another stored picture it shares
// that entry and releases its own; records without exactly one picture refuse, leaving the store as it was.
TEST(ShapeProperties, ReplacedPicturesShareTheirEntries) {
  TStoreFixture f(2);
  std::unique_ptr<TEscherOPTRecord> a = f.Opt(&f.Sheet, {{0x4104, 1}});
  std::unique_ptr<TEscherOPTRecord> b = f.Opt(&f.Sheet, {{0x4104, 2}});
  TEscherBSERecord* second = f.Entry(2);
  a->ReplaceImg({'a'}, xli_Png);
  EXPECT_EQ(f.Store->Count(), 2);
  EXPECT_EQ(f.Entry(1)->References(), 1u);
  a->ReplaceImg({'b'}, xli_Png);
  ASSERT_EQ(f.Store->Count(), 1);
  EXPECT_EQ(f.Entry(1), second);
  EXPECT_EQ(second->References(), 2u);
  std::unique_ptr<TEscherOPTRecord> none = f.Opt(&f.Sheet, {{0x00BF, 0x00080008}});
  std::unique_ptr<TEscherOPTRecord> two = f.Opt(&f.Sheet, {{0x4104, 1}, {0x4186, 1}});
  for (TEscherOPTRecord* refused : {none.get(), two.get()}) {
    TXlsImgTypes type;
    EXPECT_EQ(EscherMessageOf([&] { refused->ReplaceImg({'z'}, xli_Png); }),
              "Error processing Escher record");
    EXPECT_EQ(EscherMessageOf([&] { refused->ChangeRef(second); }), "Error processing Escher record");
    EXPECT_EQ(EscherMessageOf([&] { refused->GetImageFromStream(type); }), "Error processing Escher record");
  }
  EXPECT_EQ(f.Store->Count(), 1);
  EXPECT_EQ(second->References(), 2u);
  TEscherDwgGroupCache noStore;
  TEscherOPTRecord lost({0x0003, 0xF00B, 0}, &noStore, nullptr, nullptr);
  EXPECT_EQ(EscherMessageOf([&] { lost.AddImg({'a'}, xli_Png); }), "BStore can't be nil");
}

// The property sets the engine writes for the drawing group, comment boxes, auto-filter buttons and
// pictures (a picture's name goes to its picture name, so its shape name stays empty).
TEST(ShapeProperties, BuildersWriteTheirPropertySets) {
  using TBuild = std::function<TEscherOPTRecord*(TStoreFixture&, TEscherContainerRecord*)>;
  auto props = [](std::vector<std::pair<uint16_t, uint32_t>> list, const Bytes& complex = {}) {
    Bytes d;
    for (const auto& [w, v] : list) {
      Put16(d, w);
      Put32(d, v);
    }
    return Cat({d, complex});
  };
  struct TCase {
    const char* What;
    TBuild Build;
    uint16_t Pre;
    Bytes Data;
  };
  const std::vector<TCase> cases = {
      {"drawing group",
       [](TStoreFixture& f, TEscherContainerRecord* p) {
         return TEscherOPTRecord::GroupCreateFromData(&f.Group, &f.Own, p);
       },
       0x0033, props({{0x00BF, 0x00080008}, {0x0181, 0x08000009}, {0x01C0, 0x08000040}})},
      {"comment box",
       [](TStoreFixture& f, TEscherContainerRecord* p) {
         return TEscherOPTRecord::CreateFromDataNote(&f.Group, &f.Sheet, p);
       },
       0x0093,
       props({{0x0080, 0},
              {0x00BF, 0x00080008},
              {0x0158, 0},
              {0x0181, 0x08000050},
              {0x0183, 0x08000050},
              {0x01BF, 0x00110010},
              {0x0201, 0},
              {0x023F, 0x00030003},
              {0x03BF, 0x000A0002}})},
      {"auto-filter button",
       [](TStoreFixture& f, TEscherContainerRecord* p) {
         return TEscherOPTRecord::CreateFromDataAutoFilter(&f.Group, &f.Sheet, p);
       },
       0x0043,
       props({{0x007F, 0x01040104}, {0x00BF, 0x00080008}, {0x01FF, 0x00080000}, {0x03BF, 0x00020000}})},
      {"picture",
       [](TStoreFixture& f, TEscherContainerRecord* p) {
         return TEscherOPTRecord::CreateFromDataImg({'b'}, xli_Png, u"ab", &f.Group, &f.Sheet, p);
       },
       0x0043, props({{0x4104, 2}, {0xC105, 6}, {0x01BF, 0x00010000}, {0x03BF, 0x00080000}}, Utf16z(u"ab"))},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TStoreFixture f(2);
    TEscherSpContainerRecord shape({0x000F, 0xF004, 0}, &f.Group, &f.Sheet, nullptr);
    TEscherOPTRecord* opt = c.Build(f, &shape);
    EXPECT_EQ(opt->Pre, c.Pre);
    EXPECT_EQ(opt->Id, 0xF00B);
    EXPECT_EQ(opt->Data, c.Data);
    EXPECT_TRUE(opt->Loaded());
    EXPECT_EQ(shape.LastRecord(), opt);
    EXPECT_EQ(shape.Opt, opt);
    EXPECT_EQ(opt->ShapeName(), u"");
    const bool picture = opt->HasPicture();
    EXPECT_EQ(picture, c.Data[1] == 0x41);
    EXPECT_EQ(f.Sheet.Blip.size(), picture ? 1u : 0u);
    EXPECT_EQ(f.Entry(2)->References(), picture ? 2u : 1u);
  }
}

}  // namespace
}  // namespace xls_compact
