// Shape records: the property table (parse, complex sizes, blip references, accessors and setters),
// its values, client anchors read piece by piece, the shape cache, shape atoms and client data.
#include <gtest/gtest.h>

#include "tests/workbook/biff8/drawing/escher_bytes.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_loader.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_picture_store.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"

using namespace workbook;
using namespace escher_test;

namespace {

// One table entry of six bytes. The low 14 bits of the word are the property, 0x4000 marks a blip
// reference and 0x8000 a complex value whose bytes follow the table: 0x4104 is property 260 as a
// blip, 0x8380 is property 896 as complex.
Bytes Entry(uint16_t w, uint32_t op) {
  Bytes b;
  Put16(b, w);
  Put32(b, op);
  return b;
}

// A group whose store holds `count` pictures, each a distinct PNG.
struct Store {
  TDrawingGroup group{TDrawingGroup::SheetGroupRecordId, 0};
  std::unique_ptr<TEscherDwgCache> dwg = TEscherDwgCache::CreateWithCaches();
  explicit Store(int count) {
    group.EnsureGroupRecords();
    for (int i = 0; i < count; ++i) {
      Bytes png = {0x89, 'P', 'N', 'G', static_cast<uint8_t>(i)};
      auto bse = EscherGraphToBSE::Convert(png, TXlsImgType::Png, group.GroupCache(), dwg.get());
      group.GetBStore()->ContainedRecords.Add(std::move(bse));
    }
  }
  // The destructor body runs before the members are destroyed, so the cache is marked before any
  // record goes. Tables made by Opt point into this store and must not outlive it.
  ~Store() { dwg->Destroying = true; }
  // The entry count goes into the header's instance bits independently of the data, so a test can
  // announce more entries than the bytes hold.
  std::unique_ptr<TEscherOPTRecord> Opt(int32_t entries, const Bytes& data) {
    auto o = std::make_unique<TEscherOPTRecord>(
        TEscherRecordHeader::Create((entries << 4) | 3, 0xF00B, static_cast<int64_t>(data.size())),
        group.GroupCache(), dwg.get(), nullptr);
    o->SetDataAndLoad(data);
    return o;
  }
};

}  // namespace

// The operand counts from 1: 3 names Picture(2), while 0 is an empty blip, whose position is
// reported as -1.
TEST(OptRecord, BlipOperandNamesAStorePosition) {
  Store s(4);
  auto o = s.Opt(2, Cat({Entry(0x4104, 3), Entry(0x4186, 0)}));
  EXPECT_EQ(o->GetBlip(260), s.group.Picture(2));
  EXPECT_TRUE(o->HasPicture());
  EXPECT_EQ(o->GetBlipPosition(260), 3);
  EXPECT_TRUE(o->Properties.at(390).IsEmptyBlip());
  EXPECT_EQ(o->GetBlipPosition(390), -1);
  EXPECT_EQ(s.dwg->BlipCache->Count(), 1);
  TMemoryStream none;
  // Gif is a marker: the store holds PNG pictures, so finding Gif afterwards shows that the call
  // left the type alone.
  TXlsImgType type = TXlsImgType::Gif;
  o->GetImageData(none, type, 390);
  EXPECT_EQ(none.GetSize(), 0);
  EXPECT_EQ(type, TXlsImgType::Gif);
  // A position past the store, and a blip without a store, are load errors.
  EXPECT_EQ(XlsErrorOf([&] { s.Opt(1, Entry(0x4104, 5)); }), 20);
}

// An array's size is its 6 header bytes plus count times element size: 3 x 8 + 6 = 30. A negative
// element size stands for a quarter of its magnitude: 0xFFF0 is -16, so 4 bytes each, and 2 x 4 +
// 6 = 14. The last case needs 86 bytes but has 40.
TEST(OptRecord, ComplexSizesComeFromArrayHeadersAndAreChecked) {
  struct Case {
    const char* name;
    Bytes header;  // element count, reserved, element size
    size_t available;
    int32_t expectedError;  // -1: loads
    size_t expectedSize;
  };
  const Case cases[] = {
      {"fillShadeColors 3 x 8", {3, 0, 3, 0, 8, 0}, 30, -1, 30},
      {"negative size: a quarter", {2, 0, 2, 0, 0xF0, 0xFF}, 14, -1, 14},
      {"overflowing 32 bits", {0xFF, 0xFF, 0, 0, 0xFF, 0x7F}, 64, 20, 0},
      {"beyond the bytes", {10, 0, 10, 0, 8, 0}, 40, 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store s(0);
    Bytes complex = c.header;
    complex.resize(c.available, 0xAA);
    // The operand 99 is not the expected size in either loading case, so a passing check shows
    // that the array header decides.
    const Bytes data = Cat({Entry(0x8197, 99), complex});
    std::unique_ptr<TEscherOPTRecord> o;
    EXPECT_EQ(XlsErrorOf([&] { o = s.Opt(1, data); }), c.expectedError);
    if (c.expectedError < 0) {
      EXPECT_EQ(o->GetComplex(407).size(), c.expectedSize);
    }
  }
  // Table entries past the data, and a complex property given twice.
  Store s(0);
  EXPECT_EQ(XlsErrorOf([&] { s.Opt(3, Entry(0x0004, 1)); }), 20);
  // The four trailing bytes are enough for both 2-byte values, so the error comes from the
  // repeated property and not from a shortage.
  EXPECT_EQ(XlsErrorOf([&] { s.Opt(2, Cat({Entry(0x8380, 2), Entry(0x8380, 2), Bytes(4, 0)})); }), 20);
}

// Fixed numbers are 16.16: 0xFFFF8000 is -32768 / 65536 = -0.5. A flag property holds the flags in
// its low half and their use bits in the high half: 0x00080008 sets flag 8 and its use bit,
// 0x00100000 sets the use bit of 0x10 with the flag off.
TEST(OptRecord, AccessorsWithDefaultsFixedPointFlagsAndStrings) {
  Store s(0);
  const Bytes name = {'P', 0, 'i', 0, 'c', 0, 0, 0};
  auto o = s.Opt(4, Cat({Entry(0x0004, 0xFFFF8000u), Entry(0x00BF, 0x00080008), Entry(0x01BF, 0x00100000),
                         Entry(0x8380, static_cast<uint32_t>(name.size())), name}));
  EXPECT_DOUBLE_EQ(o->GetFixed(4, 0), -0.5);
  EXPECT_DOUBLE_EQ(o->GetFixed(386, 1.0), 1.0);
  EXPECT_TRUE(o->GetFlag(0xBF, 8, std::nullopt));
  EXPECT_FALSE(o->GetFlag(0x1BF, 0x10, true));  // the use bit is set: the flag itself answers
  EXPECT_TRUE(o->GetFlag(0x1BF, 0x01, true));   // no use bit: the default
  EXPECT_TRUE(o->HasFlags(0xBF, 0x00080008));
  EXPECT_EQ(o->GetString(896), u"Pic");
  EXPECT_EQ(o->GetValue(896, 7), 7);  // a complex value is no number
  EXPECT_EQ(o->GetValue(12, -1), -1);
  EXPECT_EQ(TEscherOPTRecord::FloatToFixed(-0.5), static_cast<int32_t>(0xFFFF8000u));
}

// Setting 385 again replaces its entry, so two entries remain at 6 bytes each. The string adds 6
// more, two characters and a terminator of two bytes each, which makes 18.
TEST(OptRecord, SettersKeepInstanceAndLengthInStep) {
  Store s(0);
  auto o = s.Opt(0, {});
  o->SetValue(385, 5, std::nullopt);
  o->SetValue(385, 6, std::nullopt);
  o->SetString(896, u"ab");
  EXPECT_EQ(o->Instance(), 2);
  EXPECT_EQ(o->TotalDataSize, 6 + 6 + 6);
  EXPECT_EQ(o->GetString(896), u"ab");
  o->SetValue(385, 0, 0);  // equal to the default: removed
  o->SetString(896, u"");
  EXPECT_EQ(o->Instance(), 0);
  EXPECT_EQ(o->TotalDataSize, 0);
  EXPECT_EQ(o->LoadedDataSize, 0);
}

TEST(EscherValues, KindsAndCheckedAccessors) {
  TEscherSubRecordValue bse = TEscherSubRecordValue::CreateBSE(nullptr);
  try {
    bse.AsNumber();
    FAIL() << "no error";
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 194);
    // The message must name both the kind held and the kind asked for.
    EXPECT_NE(e.Message().find(u"BSE"), std::u16string::npos);
    EXPECT_NE(e.Message().find(u"Number"), std::u16string::npos);
  }
  EXPECT_TRUE(TEscherSubRecordValue::CreateEmpty(true).IsEmptyBlip());
  EXPECT_FALSE(TEscherSubRecordValue::CreateEmpty(true).IsEmpty());
  EXPECT_TRUE(TEscherSubRecordValue::CreateEmpty(false).IsEmpty());
  auto source = TEscherSubRecordValue::CreateComplexData(true, std::make_shared<const Bytes>(Bytes{1, 2}));
  auto copy = TEscherSubRecordValue::Copy(source);
  // Different addresses with equal contents: the copy has its own bytes and does not share the
  // source's pointer, and it keeps the blip mark.
  EXPECT_NE(&copy.AsComplexData(), &source.AsComplexData());
  EXPECT_EQ(copy.AsComplexData(), source.AsComplexData());
  EXPECT_TRUE(copy.IsBlipData());
  EXPECT_EQ(TEscherSubRecordValue::KindName(7), u"");
}

// The 18 bytes are nine little-endian 16-bit words: the flags, then column, x offset, row and y
// offset of the start, then the same four for the end. The third word, 0x00 0x04, is Dx1 = 1024.
TEST(ClientAnchor, ReadsFieldsLimitsAndNormalises) {
  const Bytes bytes = {0x00, 0x00, 0x01, 0x00, 0x00, 0x04, 0x02, 0x00, 0x80,
                       0x00, 0x03, 0x00, 0x00, 0x02, 0x05, 0x00, 0xFF, 0x00};
  struct Case {
    const char* name;
    std::vector<size_t> pieces;
    int32_t col2, dx2;
  };
  // The 11-byte cut falls inside Col2, which takes bytes 10 and 11 counted from 0. The expected
  // end column and offset are then those of the start, 1 and 1024.
  const Case cases[] = {
      {"whole", {18}, 3, 512},
      {"10 + 8", {10, 8}, 3, 512},
      {"11 + 7: Col2 read from neither piece", {11, 7}, 1, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEscherImageAnchorRecord a(TEscherRecordHeader::Create(0, 0xF010, 18), nullptr, nullptr, nullptr, false);
    size_t at = 0;
    for (size_t n : c.pieces) {
      a.Load(bytes.data() + at, static_cast<int64_t>(n));
      a.LoadedDataSize += static_cast<int32_t>(n);
      at += n;
    }
    EXPECT_EQ(a.AnchorType(), 0);
    EXPECT_EQ(a.Col1, 1);
    EXPECT_EQ(a.Row1, 2);
    EXPECT_EQ(a.Dx1, 1024);
    EXPECT_EQ(a.Dy1, 128);
    EXPECT_EQ(a.Col2, c.col2);
    EXPECT_EQ(a.Dx2, c.dx2);
    EXPECT_EQ(a.Row2, 5);
    EXPECT_EQ(a.Dy2, 255);
  }
}

TEST(ClientAnchor, ClampsTypesChartCoordinatesAndHeaderSizes) {
  const auto load = [](Bytes b, bool chart) {
    auto a = std::make_unique<TEscherImageAnchorRecord>(TEscherRecordHeader::Create(0, 0xF010, 18), nullptr,
                                                        nullptr, nullptr, chart);
    a->Load(b.data(), static_cast<int64_t>(b.size()));
    return a;
  };
  // Offsets are limited to 1024 across and 255 down: 0x07D0 is 2000 and 0x012C is 300.
  auto big = load({0, 0, 0, 0, 0xD0, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2C, 0x01}, false);
  EXPECT_EQ(big->Dx1, 1024);
  EXPECT_EQ(big->Dy2, 255);
  // Last row before the first: the end moves to the start.
  auto backwards = load({0, 0, 0, 0, 0, 0, 6, 0, 20, 0, 0, 0, 0, 0, 4, 0, 10, 0}, false);
  EXPECT_EQ(backwards->Row2, 6);
  EXPECT_EQ(backwards->Dy2, 20);
  // The type follows the low two bits, with 1 read as 0, while Flags keeps the whole word: 0x8002
  // gives type 2.
  for (auto [flags, type] : {std::pair{3, 3}, {2, 2}, {1, 0}, {0x8002, 2}}) {
    auto a = load({static_cast<uint8_t>(flags), static_cast<uint8_t>(flags >> 8), 0, 0, 0, 0, 0, 0, 0, 0, 0,
                   0, 0, 0, 0, 0, 0, 0},
                  false);
    EXPECT_EQ(a->AnchorType(), type) << flags;
    EXPECT_EQ(a->Flags, flags);
  }
  // Chart coordinates are signed, so 0xFFFF is row -1 here.
  auto chart = load({0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 5, 0, 0, 0, 0xFF, 0xFF, 0, 0}, true);
  EXPECT_EQ(chart->Row1, -1);
  EXPECT_EQ(chart->GetAnchor().Row1, -1);
  TEscherHeaderAnchorRecord h(TEscherRecordHeader::Create(0, 0xF010, 8), nullptr, nullptr, nullptr);
  const Bytes size = {0x10, 0x27, 0, 0, 0, 0, 0, 1};
  h.Load(size.data(), 8);
  EXPECT_EQ(h.GetSize(), std::make_pair(int64_t{10000}, int64_t{16777216}));
}

// Shapes enter the cache as they are created, and Find relies on the order 1025, 1026, 1027, 2000,
// 2000, 2147483649; as a signed number the last would be negative and come first. Without a match
// the index is the place to insert, 3 for 1028. Among equal identifiers it is the first, 3 for
// 2000.
TEST(ShapeCache, FindSortsByUnsignedIdentifier) {
  TEscherDwgCache cache;
  cache.ShapeCache = std::make_unique<TEscherShapeCache>();
  std::vector<std::unique_ptr<TEscherSpRecord>> shapes;
  int32_t index = -1;
  EXPECT_FALSE(cache.ShapeCache->Find(1, index));
  EXPECT_EQ(index, 0);
  for (uint32_t id : {1025u, 1027u, 1026u, 2147483649u, 2000u, 2000u})
    shapes.push_back(TEscherSpRecord::CreateShape(0x0012, id, nullptr, &cache, nullptr, false, false, false,
                                                  true, true, false));
  EXPECT_TRUE(cache.ShapeCache->Find(1026, index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(cache.ShapeCache->Item(5)->GetShapeId(), 2147483649u);
  EXPECT_FALSE(cache.ShapeCache->Find(1028, index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(cache.ShapeCache->Find(1024, index));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(cache.ShapeCache->Find(2000, index));
  EXPECT_EQ(index, 3);
  EXPECT_THROW(cache.ShapeCache->Item(-1), EArgumentOutOfRangeException);
  EXPECT_THROW(cache.ShapeCache->Item(6), EArgumentOutOfRangeException);
  // Freeing a shape takes it out of the cache.
  shapes.erase(shapes.begin());
  EXPECT_EQ(cache.ShapeCache->Count(), 5);
  cache.Destroying = true;
}

TEST(ShapeRecords, TypeFlagsLinksAndClientData) {
  TEscherDwgCache cache;
  // The caches must exist before the records are made, because making an anchor or client data
  // adds it to them.
  cache.ObjCache = std::make_unique<TEscherRecordCache<TEscherClientDataRecord>>();
  cache.AnchorCache = std::make_unique<TEscherAnchorCache>();
  TEscherSpContainerRecord sp(TEscherRecordHeader::Create(15, 0xF004, 0), nullptr, &cache, nullptr);
  auto atom =
      TEscherSpRecord::CreateShape(0x0CB2, 1024, nullptr, &cache, &sp, true, false, true, true, true, false);
  // 0x0CB2 is version 2 in the low four bits and type 0xCB, or 203, above them. 0x0A05 is 0x800 +
  // 0x200 + 0x4 + 0x1, as many bits as there are true arguments.
  EXPECT_EQ(atom->GetShapeType(), 203);
  EXPECT_EQ(atom->GetFlags(), 0x0A05u);
  // Naming sp as the parent is enough to set this link; the atom is not added to its records.
  EXPECT_EQ(sp.Sp, atom.get());
  auto anchor = std::make_unique<TEscherImageAnchorRecord>(TEscherRecordHeader::Create(0, 0xF010, 18),
                                                           nullptr, &cache, &sp, false);
  EXPECT_EQ(sp.ClientAnchor, anchor.get());
  EXPECT_EQ(cache.AnchorCache->Count(), 1);
  auto data = TEscherClientDataRecord::CreateNew(nullptr, &cache, &sp);
  EXPECT_EQ(cache.ObjCache->Count(), 1);
  int32_t kind = 0;
  EXPECT_TRUE(data->WaitingClientData(kind));
  EXPECT_EQ(kind, 2);
  EXPECT_FALSE(anchor->IsCommentAnchor());
  // An anchor outside a shape container cannot be made.
  TEscherContainerRecord other(TEscherRecordHeader::Create(15, 0xF002, 0), nullptr, &cache, nullptr);
  EXPECT_ANY_THROW(
      TEscherImageAnchorRecord(TEscherRecordHeader::Create(0, 0xF010, 18), nullptr, &cache, &other, false));
  anchor.reset();
  // Destroying the anchor has to clear both the shape's pointer and the cache entry, or they would
  // dangle.
  EXPECT_EQ(sp.ClientAnchor, nullptr);
  EXPECT_EQ(cache.AnchorCache->Count(), 0);
  cache.Destroying = true;
}

// With neither property set the list is null, not empty. 0x0107 is property 263 and 0x0182 is 386,
// whose 0x8000 is 0.5 in 16.16. The colour change comes before the opacity, so the alpha step is
// Item(1).
TEST(OptRecord, TransparentColourAndOpacityBecomeTransforms) {
  Store s(0);
  EXPECT_EQ(s.Opt(0, {})->GetPictureTransforms(), nullptr);
  auto white = s.Opt(1, Entry(0x0107, 0x00FFFFFF));
  std::unique_ptr<TBlipTransformList> one = white->GetPictureTransforms();
  ASSERT_NE(one, nullptr);
  ASSERT_EQ(one->Count(), 1);
  auto* change = dynamic_cast<const TColorChangeBlipTransform*>(one->Item(0));
  ASSERT_NE(change, nullptr);
  EXPECT_TRUE(change->From.Equals(TDrawingColor::FromRgb(255, 255, 255)));
  EXPECT_FALSE(change->To.GetTransforms().empty());
  auto half = s.Opt(2, Cat({Entry(0x0107, 0x00FFFFFF), Entry(0x0182, 0x8000)}));
  std::unique_ptr<TBlipTransformList> two = half->GetFillTransforms();
  ASSERT_EQ(two->Count(), 2);
  auto* alpha = dynamic_cast<const TAlphaModFixBlipTransform*>(two->Item(1));
  ASSERT_NE(alpha, nullptr);
  EXPECT_DOUBLE_EQ(alpha->Amount, 0.5);
}
