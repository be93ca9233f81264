/*
 * Checks the byte-level picture helpers: recognising a format by signature or file name, removing
 * an OLE header, converting bitmaps between file, DIB and core-header forms, reading the EXIF
 * orientation and copying streams. Inputs are fixture files or small buffers built here, and many
 * tests patch single bytes at fixed header offsets to reach one edge case. The bitmap tests
 * separate two kinds of failure: a form that cannot be converted returns false, while a header
 * that reaches past the data throws ERangeError.
 */
#include "workbook/drawingml/image_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/file_bytes.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/platform_errors.h"

using namespace workbook;

namespace {

TBytes Fixture(const std::string& name) {
  return tess_test::ReadFileBytes(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/drawingml/img/" + name);
}

TEST(ImageData, TypesOfTheFixtures) {
  const struct {
    const char* file;
    TXlsImgType type;
  } cases[] = {
      {"01_picture.png", TXlsImgType::Png},      {"02_picture24.bmp", TXlsImgType::Bmp},
      {"03_picture.jpg", TXlsImgType::Jpeg},     {"04_picture.gif", TXlsImgType::Gif},
      {"05_picture.tif", TXlsImgType::Tiff},     {"06_exif6.jpg", TXlsImgType::Jpeg},
      {"07_picture32.bmp", TXlsImgType::Bmp},    {"09_minimal.emf", TXlsImgType::Emf},
      {"10_placeable.wmf", TXlsImgType::Wmf},    {"11_bigendian.tif", TXlsImgType::Tiff},
      {"12_lone_soi.bin", TXlsImgType::Unknown}, {"13_random.bin", TXlsImgType::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(GetImageType(Fixture(c.file)), c.type) << c.file;
}

// The JPEG signature is three bytes long, yet exactly three bytes give Unknown; a fourth must
// follow. An offset that is negative or past the end also gives Unknown and does not throw.
TEST(ImageData, SignaturesNeedOneByteMore) {
  EXPECT_EQ(GetImageType(TBytes{0xFF, 0xD8, 0xFF, 0xE0}), TXlsImgType::Jpeg);
  EXPECT_EQ(GetImageType(TBytes{0xFF, 0xD8, 0xFF}), TXlsImgType::Unknown);
  EXPECT_EQ(GetImageType(TBytes{}), TXlsImgType::Unknown);
  EXPECT_EQ(GetImageType(TBytes{0x42, 0x4D}), TXlsImgType::Unknown);
  EXPECT_EQ(GetImageTypeAt(TBytes{0, 0x47, 0x49, 0x46, 0x38}, 1), TXlsImgType::Gif);
  EXPECT_EQ(GetImageTypeAt(TBytes{0x47, 0x49, 0x46, 0x38}, 9), TXlsImgType::Unknown);
  EXPECT_EQ(GetImageTypeAt(TBytes{0x47, 0x49, 0x46, 0x38}, -1), TXlsImgType::Unknown);

  // The EMF test comes first, and needs a byte beyond its field.
  TBytes png = Fixture("01_picture.png");
  // Guards the writes to bytes 40 to 43 below, and leaves one byte after them, which the EMF test
  // needs.
  ASSERT_GT(png.size(), 44u);
  // These bytes spell " EMF" at offset 40, where an EMF header has its signature. The PNG
  // signature at the start stays intact, so the result shows which test runs first.
  png[40] = 0x20, png[41] = 0x45, png[42] = 0x4D, png[43] = 0x46;
  EXPECT_EQ(GetImageType(png), TXlsImgType::Emf);
  TBytes emf = Fixture("09_minimal.emf");
  // The signature field ends at byte 43, so 44 bytes hold it completely but leave no byte after
  // it.
  emf.resize(44);
  EXPECT_NE(GetImageType(emf), TXlsImgType::Emf);
}

// Case is ignored, and what is not recognised falls back to Png. That includes "JPG" and "tif", as
// only the long forms "jpeg" and "tiff" are matched. A dot in a directory name does not start an
// extension, and of several dots the last one counts.
TEST(ImageData, FileExtensions) {
  const struct {
    const char16_t* name;
    TXlsImgType type;
  } cases[] = {
      {u"a.emf", TXlsImgType::Emf},   {u"a.WMF", TXlsImgType::Wmf},     {u"a.jpeg", TXlsImgType::Jpeg},
      {u"a.JPG", TXlsImgType::Png},   {u"a.png", TXlsImgType::Png},     {u"a.bmp", TXlsImgType::Bmp},
      {u"a.pict", TXlsImgType::Pict}, {u"a.tiff", TXlsImgType::Tiff},   {u"a.tif", TXlsImgType::Png},
      {u"a.GIF", TXlsImgType::Gif},   {u"dir.gif/a", TXlsImgType::Png}, {u"a.b.gif", TXlsImgType::Gif},
  };
  for (const auto& c : cases) EXPECT_EQ(ImageTypeFromFileExtension(c.name), c.type);
}

TEST(ImageData, StripOleObjectHeader) {
  const TBytes gif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61};
  // Header length 6: the scan starts at 5.
  TBytes wrapped = {0x15, 0x1C, 6, 0, 0, 0x47};
  // The 0x47 at position 5 is a lone "G", placed where the scan starts. It must not be taken for a
  // GIF, so the picture is found one position later, at 6.
  wrapped.insert(wrapped.end(), gif.begin(), gif.end());
  EXPECT_EQ(StripOleObjectHeader(wrapped), TBytes(wrapped.begin() + 6, wrapped.end()));
  // A header length of 0 scans from the first byte, not before it.
  TBytes zero = {0x15, 0x1C, 0, 0};
  zero.insert(zero.end(), gif.begin(), gif.end());
  EXPECT_EQ(StripOleObjectHeader(zero), gif);
  // No signature, no picture within 512 positions, short data: unchanged.
  const TBytes plain = {1, 2, 3, 4, 5};
  EXPECT_EQ(StripOleObjectHeader(plain), plain);
  TBytes far = {0x15, 0x1C, 1, 0};
  // The picture starts at position 600. A header length of 1 starts the scan at 0, so 512
  // positions end well before it.
  far.resize(600, 0);
  far.insert(far.end(), gif.begin(), gif.end());
  EXPECT_EQ(StripOleObjectHeader(far), far);
  // Three bytes are too few for the two-byte signature and the two-byte length.
  EXPECT_EQ(StripOleObjectHeader(TBytes{0x15, 0x1C, 9}), (TBytes{0x15, 0x1C, 9}));
  // The length reads as 65535, far beyond these six bytes, so the scan has nowhere to start.
  TBytes beyond = {0x15, 0x1C, 0xFF, 0xFF, 1, 2};
  EXPECT_EQ(StripOleObjectHeader(beyond), beyond);
}

TEST(ImageData, DibToBmpFile) {
  const TBytes dib = Fixture("08_dib8.dib");
  const TBytes bmp = DibToBmpFile(dib, 0);
  ASSERT_EQ(bmp.size(), dib.size() + 14);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(ReadLE<int32_t>(bmp, 2), static_cast<int32_t>(bmp.size()));
  EXPECT_EQ(ReadLE<int32_t>(bmp, 6), 0);
  // The pixel offset is 14 for the file header, 40 for the DIB header and 256 * 4 for the full
  // colour table: 1078.
  EXPECT_EQ(ReadLE<int32_t>(bmp, 10), 1078);
  EXPECT_EQ(bmp[1078], 1);  // the first pixel
  EXPECT_TRUE(std::equal(dib.begin(), dib.end(), bmp.begin() + 14));

  // A 24-bit DIB has no colour table; an 8-bit one with 16 colours used has a short one.
  const TBytes bmp24 = Fixture("02_picture24.bmp");
  const TBytes dib24(bmp24.begin() + 14, bmp24.end());
  EXPECT_EQ(ReadLE<int32_t>(DibToBmpFile(dib24, 0), 10), 54);
  TBytes dib16 = dib;
  // Byte 32 is the low byte of the colours-used field in a 40-byte header. With 16 entries of four
  // bytes the table takes 64 bytes, so the pixels start at 118.
  dib16[32] = 16;
  EXPECT_EQ(ReadLE<int32_t>(DibToBmpFile(dib16, 0), 10), 14 + 40 + 64);
  // Headers that point outside the data.
  EXPECT_THROW(DibToBmpFile(TBytes{40, 0, 0}, 0), ERangeError);
  EXPECT_THROW(DibToBmpFile(dib, 5000), ERangeError);
}

TEST(ImageData, BitCounts) {
  EXPECT_FALSE(IsBmpOver24Bits(Fixture("02_picture24.bmp"), 0));
  EXPECT_TRUE(IsBmpOver24Bits(Fixture("07_picture32.bmp"), 0));
  EXPECT_EQ(GetBmpBitCount(Fixture("08_dib8.dib"), 0), 8);
  // A 12-byte core header keeps its fields in 16 bits, which puts the bit count at offset 10; in
  // the 40-byte header it is at 14.
  EXPECT_EQ(GetBmpBitCount(TBytes{12, 0, 0, 0, 4, 0, 4, 0, 1, 0, 4, 0}, 0), 4);
  EXPECT_THROW(IsBmpOver24Bits(TBytes{'B', 'M', 0, 0}, 0), ERangeError);
}

TEST(ImageData, CoreHeaderBitmap) {
  const TBytes bmp = Fixture("02_picture24.bmp");
  TMemoryStream out;
  ASSERT_TRUE(BmpToCoreHeaderBmp(bmp, out));
  const TBytes core = out.Bytes();
  // The 14-byte file header and the 40-byte info header are replaced by 12 bytes. At 24 bits there
  // is no colour table, so the pixels follow at once.
  ASSERT_EQ(core.size(), 12 + (bmp.size() - 54));
  EXPECT_EQ(ReadLE<int32_t>(core, 0), 12);
  EXPECT_EQ(ReadLE<uint16_t>(core, 4), 4);  // width
  EXPECT_EQ(ReadLE<uint16_t>(core, 6), 3);  // height
  EXPECT_EQ(ReadLE<uint16_t>(core, 8), 1);  // planes
  EXPECT_EQ(ReadLE<uint16_t>(core, 10), 24);
  EXPECT_TRUE(std::equal(bmp.begin() + 54, bmp.end(), core.begin() + 12));

  TBytes wide = bmp;
  // Bytes 18 and 19 are the low half of the width. 32767 would still fit the 16-bit field of a
  // core header, but the conversion refuses it.
  wide[18] = 0xFF, wide[19] = 0x7F;  // 32767
  TMemoryStream discarded;
  EXPECT_FALSE(BmpToCoreHeaderBmp(wide, discarded));
  TBytes small = bmp;
  // Byte 14 is the low byte of the header size, and 11 is one less than the smallest header, the
  // core header of 12.
  small[14] = 11;
  EXPECT_FALSE(BmpToCoreHeaderBmp(small, discarded));
  // Twenty bytes end inside the info header, right after the low half of the width.
  TBytes truncated(bmp.begin(), bmp.begin() + 20);
  EXPECT_THROW(BmpToCoreHeaderBmp(truncated, discarded), ERangeError);
  TBytes bigHeader = bmp;
  // The header size becomes 65535, so anything looked up behind the header would lie outside the
  // data.
  bigHeader[14] = 0xFF, bigHeader[15] = 0xFF;
  EXPECT_THROW(BmpToCoreHeaderBmp(bigHeader, discarded), ERangeError);
}

// A bitmap file of 8 bits per pixel, 2 by 2, with a colour table of two entries used.
TBytes PalettedBitmap(uint32_t compression = 0) {
  TBytes b = {'B', 'M'};
  // Appends the low byte first by shifting, so the bytes are the same whatever the byte order of
  // the machine.
  const auto put32 = [&b](uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  put32(14 + 40 + 8 + 8);  // file size
  put32(0);
  put32(14 + 40 + 8);  // the pixels after the two table entries
  put32(40);
  put32(2);
  put32(2);
  // Two 16-bit fields in one call: planes, 1, in the low half and bits per pixel, 8, in the high
  // half, giving the bytes 1, 0, 8, 0.
  put32(1 | (8u << 16));
  put32(compression);
  put32(8);
  put32(0);
  put32(0);
  put32(2);  // colours used
  put32(0);
  b.insert(b.end(), {0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60, 0x00});  // blue, green, red, reserved
  b.insert(b.end(), {0, 1, 0, 0, 1, 0, 0, 0});                          // two rows of 4 bytes
  return b;
}

// Behind a core header the colour table has one three-byte entry for each value the bits give (as the
// bitmap read back from the record expects): the file's four-byte entries lose their fourth byte and
// the short table repeats its last colour; a bitmap that already has a core header passes as it is.
TEST(ImageData, CoreHeaderBitmapOfAPalette) {
  const TBytes bmp = PalettedBitmap();
  TMemoryStream out;
  ASSERT_TRUE(BmpToCoreHeaderBmp(bmp, out));
  const TBytes core = out.Bytes();
  // The 8-bit table grows from 2 entries to 256: 12 + 768 + 8 = 788 bytes. The 254 added entries
  // repeat the second colour, and the next checks look at the first of them.
  ASSERT_EQ(core.size(), 12u + 256 * 3 + 8);
  EXPECT_EQ(ReadLE<uint16_t>(core, 10), 8);
  EXPECT_EQ(TBytes(core.begin() + 12, core.begin() + 18), (TBytes{0x10, 0x20, 0x30, 0x40, 0x50, 0x60}));
  EXPECT_EQ(TBytes(core.begin() + 18, core.begin() + 21), (TBytes{0x40, 0x50, 0x60}));
  EXPECT_EQ(TBytes(core.end() - 8, core.end()), (TBytes{0, 1, 0, 0, 1, 0, 0, 0}));
  // Read back as a bitmap file: the pixels where the file header says.
  const TBytes file = DibToBmpFile(core, 0);
  // Behind a core header DibToBmpFile has to count three bytes for each table entry, not four,
  // which puts the pixels at 794.
  EXPECT_EQ(ReadLE<int32_t>(file, 10), 14 + 12 + 256 * 3);

  // The file header has only its "BM" mark; size and pixel offset stay 0, so the core header must
  // be found by its fixed position after these 14 bytes.
  TBytes again = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  again.insert(again.end(), core.begin(), core.end());
  TMemoryStream passed;
  ASSERT_TRUE(BmpToCoreHeaderBmp(again, passed));
  EXPECT_EQ(passed.Bytes(), core);

  TMemoryStream discarded;
  EXPECT_FALSE(BmpToCoreHeaderBmp(PalettedBitmap(1), discarded));  // run-length compressed
}

// A JPEG of SOI, APP1 with an EXIF TIFF directory of one entry, and EOI.
TBytes ExifJpeg(bool littleEndian, uint16_t type, uint32_t count, uint16_t value) {
  auto u16 = [&](TBytes& b, uint16_t v) {
    if (littleEndian)
      b.insert(b.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    else
      b.insert(b.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
  };
  // The halves are swapped here and the bytes within each half by u16, so both byte orders come
  // out right.
  auto u32 = [&](TBytes& b, uint32_t v) {
    if (littleEndian) {
      u16(b, static_cast<uint16_t>(v));
      u16(b, static_cast<uint16_t>(v >> 16));
    } else {
      u16(b, static_cast<uint16_t>(v >> 16));
      u16(b, static_cast<uint16_t>(v));
    }
  };
  TBytes tiff = littleEndian ? TBytes{'I', 'I'} : TBytes{'M', 'M'};
  u16(tiff, 42);
  // The directory starts at offset 8 from the start of the TIFF data, directly after this header.
  u32(tiff, 8);
  u16(tiff, 1);
  // 274 is the TIFF tag for orientation.
  u16(tiff, 274);
  u16(tiff, type);
  u32(tiff, count);
  u16(tiff, value);
  // An entry's value field is four bytes wide; a 16-bit value takes the first two, and these fill
  // the rest.
  u16(tiff, 0);
  u32(tiff, 0);
  TBytes jpeg = {0xFF, 0xD8, 0xFF, 0xE1};
  // The segment length counts its own two bytes, the six of "Exif" with two zeros, and the 26
  // bytes of TIFF data: 34. It is written high byte first whichever order the TIFF data uses, as
  // JPEG requires.
  const size_t length = 2 + 6 + tiff.size();
  jpeg.insert(jpeg.end(),
              {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 'E', 'x', 'i', 'f', 0, 0});
  jpeg.insert(jpeg.end(), tiff.begin(), tiff.end());
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});
  return jpeg;
}

TEST(ImageData, JpegExifOrientation) {
  EXPECT_EQ(GetJpegExifOrientation(Fixture("06_exif6.jpg")), TJpegOrientation::Rotate90);
  EXPECT_EQ(GetJpegExifOrientation(Fixture("03_picture.jpg")), TJpegOrientation::Normal);  // APP0, then DQT
  const TBytes exif6 = Fixture("06_exif6.jpg");
  // A file cut in the marker chain or in the directory has to give Normal, not an exception.
  for (size_t cut : {4, 8, 20, 30, 40, 50})
    EXPECT_EQ(GetJpegExifOrientation(TBytes(exif6.begin(), exif6.begin() + cut)), TJpegOrientation::Normal)
        << cut;

  const struct {
    bool little;
    uint16_t type;
    uint32_t count;
    uint16_t value;
    TJpegOrientation expected;
  } cases[] = {
      {true, 3, 1, 6, TJpegOrientation::Rotate90},         {false, 3, 1, 8, TJpegOrientation::Rotate270},
      {true, 3, 1, 2, TJpegOrientation::MirrorHorizontal}, {true, 3, 1, 1, TJpegOrientation::Normal},
      {true, 3, 1, 9, TJpegOrientation::Normal},           {true, 4, 1, 6, TJpegOrientation::Normal},
      {true, 3, 2, 6, TJpegOrientation::Normal},
  };
  // Only a single 16-bit value (type 3, count 1) is accepted, and the value 9 lies outside the
  // range of 1 to 8; anything else reads as Normal.
  for (const auto& c : cases)
    EXPECT_EQ(GetJpegExifOrientation(ExifJpeg(c.little, c.type, c.count, c.value)), c.expected) << c.value;

  // A directory offset far outside the data, and a huge entry count, end without reading outside.
  TBytes badDir = ExifJpeg(true, 3, 1, 6);
  // The TIFF data begins at byte 12 of the file, so its directory offset is at 16 to 19. It
  // becomes 0x7FFFFFFF, where adding even a small start position would overflow 32 bits.
  badDir[16] = 0xFF, badDir[17] = 0xFF, badDir[18] = 0xFF, badDir[19] = 0x7F;
  EXPECT_EQ(GetJpegExifOrientation(badDir), TJpegOrientation::Normal);
  TBytes manyEntries = ExifJpeg(true, 3, 1, 6);
  // Bytes 20 and 21 are the entry count, now 65535. The orientation is the first entry, so it is
  // found before the data runs out.
  manyEntries[20] = 0xFF, manyEntries[21] = 0xFF;
  EXPECT_EQ(GetJpegExifOrientation(manyEntries), TJpegOrientation::Rotate90);
  TBytes wrongTag = ExifJpeg(true, 3, 1, 6);
  // The tag changes from 0x112 to 0x113. With the huge count set again below, no entry matches and
  // the search has to stop where the data ends.
  wrongTag[22] = 0x13;
  manyEntries = wrongTag;
  manyEntries[20] = 0xFF, manyEntries[21] = 0xFF;
  EXPECT_EQ(GetJpegExifOrientation(manyEntries), TJpegOrientation::Normal);
  // A segment length of 0 still moves on.
  EXPECT_EQ(GetJpegExifOrientation(TBytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0xFF, 0xE0, 0, 0, 0, 0, 0}),
            TJpegOrientation::Normal);
}

TEST(ImageData, StreamCopyChunked) {
  TBytes data(10000);
  // The pattern repeats only after 256 bytes and 4095 is no multiple of that, so a chunk copied
  // twice or from the wrong place would show.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  // Notes the size of each write and passes it on, so both the chunking and the copied content can
  // be checked.
  class Recording : public TMemoryStream {
   public:
    int64_t Write(const void* b, int64_t n) override {
      chunks.push_back(n);
      return TMemoryStream::Write(b, n);
    }
    std::vector<int64_t> chunks;
  } target;
  TReadOnlyMemoryStream source(data);
  StreamCopyChunked(source, target);
  // 10000 bytes split into two full chunks of 4095 and a rest of 1810.
  EXPECT_EQ(target.chunks, (std::vector<int64_t>{4095, 4095, 1810}));
  EXPECT_EQ(target.Bytes(), data);
  TMemoryStream small;
  // -2 is stored as four bytes in two's complement, low byte first: FE FF FF FF.
  StreamWriteInt32(small, -2);
  StreamWriteUInt8(small, 7);
  EXPECT_EQ(small.Bytes(), (TBytes{0xFE, 0xFF, 0xFF, 0xFF, 7}));
}

}  // namespace
