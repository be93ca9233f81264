// The picture store: pictures built into BSE records and written back as the files that went in
// (bitmap file header rebuilt, metafiles inflated, the placeable header of a WMF rebuilt), the zlib
// framing, limits on inflating, sharing equal pictures, and damaged records that give no bytes.
#include <gtest/gtest.h>

#include "tests/workbook/biff8/drawing/escher_bytes.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_picture_store.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/streams.h"

using namespace workbook;
using namespace escher_test;

namespace {

// Checks pictures on their way into and out of a drawing group. Small builders make input files in
// memory, EscherGraphToBSE::Convert wraps them in BSE records, and Save reads a record back as a
// file to compare with the input. LoadedBse takes the other way in and assembles a record byte by
// byte, so that offsets, flags and lengths can be odd or wrong. The sharing tests go through
// TEscherOPTRecord, whose blip properties hold the references that keep a stored picture alive.
// Failures in saving are expected as empty output plus one trace entry, those in TCompressor as
// exceptions.
Bytes PictureStorePng(size_t n) {
  // The signature is followed by filler that depends only on position: the first filler byte is 8
  // * 31 = 248. Pictures of 999 and 1000 bytes therefore differ only in the last byte, and an n
  // below 8 still gives the 8 signature bytes.
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  while (b.size() < n) b.push_back(static_cast<uint8_t>(b.size() * 31));
  return b;
}

// A 2 × 2 bitmap of 24 bits; with the file header when asked.
Bytes Bitmap(bool fileHeader) {
  Bytes dib;
  Put32(dib, 40);
  Put32(dib, 2);
  Put32(dib, 2);
  Put16(dib, 1);
  Put16(dib, 24);
  // Six zero fields bring the 16 bytes written so far to the 40 that the header declares as its
  // own size.
  for (int i = 0; i < 6; ++i) Put32(dib, 0);
  // A row of two pixels takes 6 bytes and is padded to 8, so two rows need 16.
  for (int i = 0; i < 16; ++i) dib.push_back(static_cast<uint8_t>(i * 13));
  if (!fileHeader) return dib;
  Bytes file = {'B', 'M'};
  // The total is 14 + 56 = 70 bytes; the pixel offset written below is 14 + 40 = 54.
  Put32(file, static_cast<uint32_t>(14 + dib.size()));
  Put32(file, 0);
  Put32(file, 54);
  return Cat({file, dib});
}

// A placeable WMF with a correct checksum and 96 units per inch, then a small metafile.
Bytes Wmf(int16_t left) {
  Bytes h;
  Put32(h, 0x9AC6CDD7u);
  Put16(h, 0);
  Put16(h, static_cast<uint16_t>(left));
  Put16(h, 0);
  Put16(h, 200);
  Put16(h, 100);
  Put16(h, 96);
  Put32(h, 0);
  uint16_t sum = 0;
  // The checksum is the XOR of the ten 16-bit words before it, so it must be computed after all of
  // them are written. For left = 10 it comes to 0x57D7.
  for (size_t i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>(h[i] | (h[i + 1] << 8));
  Put16(h, sum);
  Bytes body = {1, 0, 9, 0, 0, 3};
  for (int i = 0; i < 300; ++i) body.push_back(static_cast<uint8_t>(i % 5));
  return Cat({h, body});
}

Bytes Emf() {
  Bytes e;
  Put32(e, 1);
  Put32(e, 108);
  for (uint32_t v : {0u, 0u, 99u, 49u, 0u, 0u, 2000u, 1000u}) Put32(e, v);
  // The signature has to land at offset 40: two fields of 4 bytes and eight more of 4 come before
  // it.
  e.insert(e.end(), {' ', 'E', 'M', 'F'});
  while (e.size() < 400) e.push_back(static_cast<uint8_t>(e.size() % 11));
  return e;
}

// The type is an output of the save, so callers must call this in a statement before the one that
// looks at the type.
Bytes Save(const TEscherBSERecord& bse, TXlsImgType& type) {
  TMemoryStream s;
  bse.SaveGraphicToStream(&s, type);
  return s.Bytes();
}

// Counts trace entries for as long as it lives. The handler keeps a pointer to this object, so it
// must stay where it was built, and the destructor clears the handler rather than restoring an
// earlier one.
struct PictureStoreTrace {
  int32_t count = 0;
  PictureStoreTrace() {
    SetErrorTraceHandler(
        [](void* c, const TVadiDazErrorInfo&) { ++static_cast<PictureStoreTrace*>(c)->count; }, this);
  }
  ~PictureStoreTrace() { SetErrorTraceHandler(nullptr, nullptr); }
};

// A BSE read from bytes (FBSE, optional name, blip record).
std::unique_ptr<TEscherBSERecord> LoadedBse(int32_t btWin32, const Bytes& name, const Bytes& blipRecord) {
  Bytes fbse(36, 0);
  fbse[0] = static_cast<uint8_t>(btWin32);
  // The name length is one byte and counts bytes, not characters; the blip record starts at 36
  // plus this value.
  fbse[33] = static_cast<uint8_t>(name.size());
  Bytes data = Cat({fbse, name, blipRecord});
  auto bse = std::make_unique<TEscherBSERecord>(
      TEscherRecordHeader::Create(btWin32 * 16 + 2, 0xF007, static_cast<int64_t>(data.size())), nullptr,
      nullptr, nullptr);
  bse->SetCompleteData(data);
  return bse;
}

}  // namespace

TEST(PictureStore, PngBecomesABseWithItsFileInside) {
  const Bytes png = PictureStorePng(1000);
  auto bse = EscherGraphToBSE::Convert(png, TXlsImgType::Png, nullptr, nullptr);
  // The parts are the 36-byte fixed entry, the 8-byte blip header, a 16-byte identifier with one
  // more byte, and the file: 1061 in all.
  EXPECT_EQ(bse->TotalDataSize, static_cast<int32_t>(36 + 8 + 17 + png.size()));
  EXPECT_EQ(bse->Instance(), 6);
  EXPECT_EQ(bse->Data[0], 6);
  EXPECT_EQ(bse->Data[1], 4);
  const Bytes blipHeader = Slice(bse->Data, 36, 44);
  // The first header word holds the instance above a 4-bit version, so instance 0x6E0 with version
  // 0 reads as 0x6E00.
  EXPECT_EQ(blipHeader[0] | (blipHeader[1] << 8), 0x6E00);
  EXPECT_EQ(blipHeader[2] | (blipHeader[3] << 8), 0xF01E);
  EXPECT_EQ(Slice(bse->Data, 2, 18), Slice(bse->Data, 44, 60));  // rgbUid is the blip's identifier
  // Converting alone takes no reference; the count rises when a property is set to the picture.
  EXPECT_EQ(bse->GetReferences(), 0);
}

TEST(PictureStore, EveryKindComesBackAsTheFileThatWentIn) {
  struct Case {
    const char* name;
    Bytes bytes;
    TXlsImgType type;
  };
  const Case cases[] = {
      {"png", PictureStorePng(1024), TXlsImgType::Png},
      {"jpeg", Cat({{0xFF, 0xD8, 0xFF, 0xE0}, PictureStorePng(3000)}), TXlsImgType::Jpeg},
      {"gif", Cat({{'G', 'I', 'F', '8', '9', 'a'}, PictureStorePng(50)}), TXlsImgType::Gif},
      {"tiff", Cat({{'I', 'I', 42, 0}, PictureStorePng(70)}), TXlsImgType::Tiff},
      {"bmp", Bitmap(true), TXlsImgType::Bmp},
      {"emf", Emf(), TXlsImgType::Emf},
      {"wmf", Wmf(10), TXlsImgType::Wmf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bse = EscherGraphToBSE::Convert(c.bytes, c.type, nullptr, nullptr);
    TXlsImgType type = TXlsImgType::Unknown;
    EXPECT_EQ(Save(*bse, type), c.bytes);
    EXPECT_EQ(type, c.type);
    // The size field of the entry counts the blip record after it, its 8-byte header included.
    const uint32_t size =
        bse->Data[20] | (bse->Data[21] << 8) | (bse->Data[22] << 16) | (uint32_t(bse->Data[23]) << 24);
    const size_t at = 36 + bse->Data[33];
    ASSERT_GE(bse->Data.size(), at + 8);
    const uint32_t blipLength = bse->Data[at + 4] | (bse->Data[at + 5] << 8) | (bse->Data[at + 6] << 16) |
                                (uint32_t(bse->Data[at + 7]) << 24);
    // For the 1024-byte png the blip length is 17 + 1024 = 1041, the size field 1049, and the
    // whole entry 36 + 1049 = 1085 bytes.
    EXPECT_EQ(size, blipLength + 8);
    EXPECT_EQ(bse->Data.size(), at + 8 + blipLength);
  }
}

TEST(PictureStore, BitmapWithoutFileHeaderGetsOne) {
  const Bytes dib = Bitmap(false);
  auto bse = EscherGraphToBSE::Convert(dib, TXlsImgType::Bmp, nullptr, nullptr);
  TXlsImgType type;
  const Bytes file = Save(*bse, type);
  ASSERT_EQ(file.size(), dib.size() + 14);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(file[2] | (file[3] << 8) | (file[4] << 16), static_cast<int32_t>(file.size()));
  EXPECT_EQ(file[10], 54);  // the pixels follow the 40-byte header: no colour table at 24 bits
  EXPECT_EQ(Slice(file, 14, file.size()), dib);
}

TEST(PictureStore, WmfKeepsSignedBoundsAndGetsAChecksummedPlaceableHeader) {
  const Bytes wmf = Wmf(-100);
  auto bse = EscherGraphToBSE::Convert(wmf, TXlsImgType::Wmf, nullptr, nullptr);
  const size_t header = 36 + 8 + 16;  // metafile header after the identifier
  EXPECT_EQ(Slice(bse->Data, header, header + 4), Bytes({static_cast<uint8_t>(wmf.size()), 1, 0, 0}));
  // This is -100 widened to 32 bits. Without sign extension the 16-bit value 0xFF9C would be
  // stored as 9C FF 00 00.
  EXPECT_EQ(Slice(bse->Data, header + 4, header + 8), Bytes({0x9C, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Slice(bse->Data, header + 20, header + 28),
            Bytes({0x18, 0xF0, 0xFF, 0x00, 0x18, 0xF0, 0xFF, 0x00}));
  // A zero here marks the data as deflated, where 0xFE marks it as stored.
  EXPECT_EQ(bse->Data[header + 32], 0);
  EXPECT_EQ(bse->Data[header + 33], 0xFE);
  TXlsImgType type;
  const Bytes back = Save(*bse, type);
  EXPECT_EQ(back, wmf);
  EXPECT_EQ(XlsMetafiles::PlaceableChecksum(Slice(back, 0, 22)), back[20] | (back[21] << 8));
}

TEST(PictureStore, StoredMetafileIsCopiedWithoutInflating) {
  Bytes blip(16, 1);
  Bytes meta;
  Put32(meta, 5);
  // The resize counts from the start of meta, so it ends at 28 with the first field kept. The
  // stored length and two flag bytes then complete the 34-byte metafile header.
  meta.resize(4 + 16 + 8, 0);
  Put32(meta, 5);
  meta.push_back(0xFE);  // not compressed
  meta.push_back(0xFE);
  // The payload is no real metafile, which shows that the type comes from the record and the bytes
  // are passed on as they are.
  const Bytes payload = {'h', 'e', 'l', 'l', 'o'};
  auto bse = LoadedBse(2, {}, Rec(0, 0x3D4, 0xF01A, Cat({blip, meta, payload})));
  TXlsImgType type;
  EXPECT_EQ(Save(*bse, type), payload);
  EXPECT_EQ(type, TXlsImgType::Emf);
}

TEST(PictureStore, BlipOffsetsFollowTheInstanceAndTheName) {
  struct Case {
    const char* name;
    int32_t btWin32, instance, type;
    Bytes blipName;
    size_t skip;  // bytes of the blip data before the picture
    TXlsImgType expected;
  };
  const Case cases[] = {
      {"png, one identifier", 6, 0x6E0, 0xF01E, {}, 17, TXlsImgType::Png},
      {"png, two identifiers", 6, 0x6E1, 0xF01E, {}, 33, TXlsImgType::Png},
      {"jpeg with a name", 5, 0x46A, 0xF01D, {'a', 0, 'b', 0}, 17, TXlsImgType::Jpeg},
      {"pict, raw", 4, 0x542, 0xF01C, {}, 16, TXlsImgType::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes picture = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    // The skipped bytes are 0xEE, a value absent from the picture, so an offset that is too small
    // shows up as 0xEE in front and one too large as lost digits. The jpeg name moves its blip
    // record from 36 to 40.
    auto bse =
        LoadedBse(c.btWin32, c.blipName, Rec(0, c.instance, c.type, Cat({Bytes(c.skip, 0xEE), picture})));
    TXlsImgType type;
    EXPECT_EQ(Save(*bse, type), picture);
    EXPECT_EQ(type, c.expected);
  }
}

TEST(Compressor, DeflateFramesRawDataWithAdler32) {
  TMemoryStream s;
  TCompressor::Deflate({'a', 'b', 'c'}, 0, s);
  const Bytes& z = s.Bytes();
  ASSERT_GT(z.size(), 6u);
  EXPECT_EQ(z[0], 0x78);
  EXPECT_EQ(z[1], 0x9C);
  // Adler-32 of "abc", high byte first: the plain sum is 1 + 97 + 98 + 99 = 295 = 0x0127, and the
  // running sums 98 + 196 + 295 = 589 = 0x024D.
  EXPECT_EQ(Slice(z, z.size() - 4, z.size()), Bytes({0x02, 0x4D, 0x01, 0x27}));
  TMemoryStream out;
  TCompressor::Inflate(z, 0, out);
  EXPECT_EQ(out.Bytes(), Bytes({'a', 'b', 'c'}));
  // A start at or past the end of non-empty bytes is the range error.
  EXPECT_THROW(TCompressor::Deflate({'a'}, 1, s), ERangeError);
}

TEST(Compressor, InflateRefusesShortDamagedAndOversizedData) {
  TMemoryStream out;
  // The zlib framing alone takes 6 bytes, 2 in front and 4 behind, so anything shorter cannot hold
  // a stream.
  for (size_t n = 0; n < 6; ++n)
    EXPECT_THROW(TCompressor::Inflate(Bytes(n, 0x78), 0, out), EZDecompressionError);
  // The header is valid here, but the low three bits of 0xFF announce a final block of type 3,
  // which deflate reserves.
  EXPECT_THROW(TCompressor::Inflate({0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 0, out),
               EZDecompressionError);
  TMemoryStream z;
  TCompressor::Deflate(Bytes(1 << 20, 0), 0, z);
  // The last argument caps the output: 4096 bytes are allowed while the data would grow to
  // 1048576.
  EXPECT_THROW(TCompressor::Inflate(z.Bytes(), 0, out, 4096), EZDecompressionError);
  // Truncated: the stream never ends.
  const Bytes cut = Slice(z.Bytes(), 0, z.Bytes().size() / 2);
  TMemoryStream again;
  EXPECT_THROW(TCompressor::Inflate(cut, 0, again), EZDecompressionError);
}

TEST(PictureStore, MetafileInflatingBeyondItsHeaderGivesNoBytesAndATrace) {
  // The metafile header says 100 bytes; the data inflates to 1 MB.
  TMemoryStream z;
  TCompressor::Deflate(Bytes(1 << 20, 0x41), 0, z);
  Bytes meta;
  Put32(meta, 100);
  meta.resize(28, 0);
  Put32(meta, static_cast<uint32_t>(z.Bytes().size()));
  meta.push_back(0);
  meta.push_back(0xFE);
  auto bse = LoadedBse(2, {}, Rec(0, 0x3D4, 0xF01A, Cat({Bytes(16, 3), meta, z.Bytes()})));
  // Installed only after the record is built, so the count covers the save alone. Output that
  // outgrows the header's size must leave nothing behind, not a first part of the picture.
  PictureStoreTrace trace;
  TXlsImgType type;
  EXPECT_TRUE(Save(*bse, type).empty());
  EXPECT_EQ(trace.count, 1);
}

TEST(PictureStore, TruncatedRecordsGiveNoBytesAndATrace) {
  // The first is shorter than the fixed 36 bytes, the second ends where the blip record should
  // begin, and the third claims a 200-byte name, which would put the blip at 236 in 46 bytes of
  // data.
  const Bytes cases[] = {Bytes(20, 0), Bytes(36, 0), Cat({Bytes(33, 0), {200}, Bytes(2, 0), Bytes(10, 0)})};
  for (const Bytes& data : cases) {
    auto bse = std::make_unique<TEscherBSERecord>(
        TEscherRecordHeader::Create(0x62, 0xF007, static_cast<int64_t>(data.size())), nullptr, nullptr,
        nullptr);
    bse->SetCompleteData(data);
    PictureStoreTrace trace;
    TXlsImgType type;
    EXPECT_TRUE(Save(*bse, type).empty());
    EXPECT_EQ(trace.count, 1);
  }
}

TEST(PictureStore, EqualPicturesShareOneRecordUntilTheLastReferenceGoes) {
  TDrawingGroup group(TDrawingGroup::SheetGroupRecordId, 0);
  group.EnsureGroupRecords();
  TEscherDwgCache dwg;
  const auto opt = [&] {
    auto o = std::make_unique<TEscherOPTRecord>(TEscherRecordHeader::Create(3, 0xF00B, 0), group.GroupCache(),
                                                &dwg, nullptr);
    o->SetDataAndLoad({});
    return o;
  };
  auto first = opt(), second = opt(), third = opt();
  const Bytes png = PictureStorePng(1000);
  first->SetBlipProperty(TEscherOPTRecord::PropPib, png);
  second->SetBlipProperty(TEscherOPTRecord::PropPib, png);
  // One byte shorter than the other two and otherwise the same, yet it must get a record of its
  // own.
  third->SetBlipProperty(TEscherOPTRecord::PropPib, PictureStorePng(999));
  ASSERT_EQ(group.PictureCount(), 2);
  TEscherBSERecord* shared = first->FindBlip(TEscherOPTRecord::PropPib);
  EXPECT_EQ(shared, second->FindBlip(TEscherOPTRecord::PropPib));
  EXPECT_EQ(shared->GetReferences(), 2);
  EXPECT_EQ(first->GetBlipImageType(TEscherOPTRecord::PropPib), TXlsImgType::Png);
  TMemoryStream s;
  TXlsImgType type = TXlsImgType::Unknown;
  second->GetImageData(s, type, TEscherOPTRecord::PropPib);
  EXPECT_EQ(s.Bytes(), png);
  first.reset();
  EXPECT_EQ(group.PictureCount(), 2);
  EXPECT_EQ(shared->GetReferences(), 1);
  // This drops the last reference and the record leaves the store, so shared must not be used from
  // here on.
  second.reset();
  EXPECT_EQ(group.PictureCount(), 1);
  // The third property record is still alive and is destroyed before dwg and group, so the flag
  // has to be set before the locals go.
  dwg.Destroying = true;
}

TEST(PictureStore, NoStoreIsAnEngineErrorNotACrash) {
  TEscherDwgGroupCache group;
  TEscherOPTRecord opt(TEscherRecordHeader::Create(3, 0xF00B, 0), &group, nullptr, nullptr);
  opt.SetDataAndLoad({});
  EXPECT_THROW(opt.StoreBlip(PictureStorePng(10), TXlsImgType::Png), EVadiDazCoreException);
}

TEST(PictureStore, NamesDoNotDecideEquality) {
  const Bytes blip = Rec(0, 0x6E0, 0xF01E, Cat({Bytes(17, 1), PictureStorePng(20)}));
  auto a = LoadedBse(6, {'a', 0}, blip);
  auto b = LoadedBse(6, {'z', 0}, blip);
  EXPECT_EQ(a->CompareRec(*b), 0);
  // Name, length and the 17 bytes before the picture equal those of a; only the last picture byte
  // differs, 1 instead of 77. The difference must therefore be found in the picture itself.
  auto c = LoadedBse(6, {'a', 0}, Rec(0, 0x6E0, 0xF01E, Cat({Bytes(17, 1), PictureStorePng(19), {1}})));
  EXPECT_NE(a->CompareRec(*c), 0);
}

// Pictures added to a store keep the places of those before them (picture references saved as they
// were read still name the same pictures): a new picture goes last, an equal one is shared where it is.
TEST(PictureStore, APictureAddedGoesLastAndTheOthersKeepTheirPlaces) {
  TDrawingGroup group(TDrawingGroup::SheetGroupRecordId, 0);
  group.EnsureGroupRecords();
  TEscherDwgCache dwg;
  TEscherBStoreRecord& store = *group.GetBStore();
  // Sizes in descending order, so that an ordered store would put each new one first.
  for (size_t n : {900u, 800u})
    store.ContainedRecords.Add(
        EscherGraphToBSE::Convert(PictureStorePng(n), TXlsImgType::Png, group.GroupCache(), &dwg));
  const std::vector<TEscherBSERecord*> before = {group.Picture(0), group.Picture(1)};
  auto opt = std::make_unique<TEscherOPTRecord>(TEscherRecordHeader::Create(3, 0xF00B, 0), group.GroupCache(),
                                                &dwg, nullptr);
  opt->SetDataAndLoad({});
  struct Case {
    size_t Size;
    int32_t Position;
  };
  // Positions count from 0: 700 is new and goes after the first two, 800 matches the second
  // picture and adds nothing, and 100 goes last. Two additions to two pictures give the final
  // count of 4.
  for (const Case& c : {Case{700, 2}, Case{800, 1}, Case{100, 3}}) {
    EXPECT_EQ(opt->StoreBlip(PictureStorePng(c.Size), TXlsImgType::Png), c.Position) << c.Size;
    EXPECT_EQ(group.Picture(0), before[0]) << c.Size;
    EXPECT_EQ(group.Picture(1), before[1]) << c.Size;
  }
  EXPECT_EQ(group.PictureCount(), 4);
  dwg.Destroying = true;
}
