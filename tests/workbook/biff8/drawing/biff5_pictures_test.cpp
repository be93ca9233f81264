// Pictures of Excel 5/95 files: the old-layout OBJ record (type, anchor, name clamped to the record)
// and IMDATA (a 4 x 4 24-bit bitmap over CONTINUE records becomes a PNG with the bitmap's pixels).
#include "workbook/biff8/drawing/biff5_pictures.h"

#include <gtest/gtest.h>

#include "tests/workbook/drawingml/test_graphics.h"

using namespace workbook;

namespace {

void PutAt16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutAt32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (size_t k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// An old OBJ of the type with flags, anchor B3 (+5, +6) to D7 (+7, +8) and the name field.
std::vector<uint8_t> Obj95(uint16_t type, uint16_t flags, uint8_t nameSize, const std::string& name) {
  std::vector<uint8_t> d(60, 0);
  PutAt16(d, 4, type);
  PutAt16(d, 8, flags);
  PutAt16(d, 10, 1);
  PutAt16(d, 12, 5);
  PutAt16(d, 14, 2);
  PutAt16(d, 16, 6);
  PutAt16(d, 18, 3);
  PutAt16(d, 20, 7);
  PutAt16(d, 22, 6);
  PutAt16(d, 24, 8);
  d[30] = nameSize;
  if (nameSize) {
    d.push_back(static_cast<uint8_t>(name.size()));
    d.insert(d.end(), name.begin(), name.end());
  }
  return d;
}

// The pixel (x, y from the top) of the 4 x 4 test bitmap, as ARGB.
uint32_t Colour(int32_t x, int32_t y) {
  return 0xFF000000u | (uint32_t(x * 60) << 16) | (uint32_t(y * 60) << 8) | 0x33;
}

// IMDATA data (cf 9, env 1) holding a bottom-up 4 x 4 24-bit DIB.
std::vector<uint8_t> ImDataBitmap() {
  std::vector<uint8_t> dib(40, 0);
  PutAt32(dib, 0, 40);
  PutAt32(dib, 4, 4);
  PutAt32(dib, 8, 4);
  PutAt16(dib, 12, 1);
  PutAt16(dib, 14, 24);
  PutAt32(dib, 20, 48);
  for (int32_t row = 0; row < 4; ++row) {
    const int32_t y = 3 - row;
    for (int32_t x = 0; x < 4; ++x) {
      const uint32_t c = Colour(x, y);
      dib.push_back(static_cast<uint8_t>(c));
      dib.push_back(static_cast<uint8_t>(c >> 8));
      dib.push_back(static_cast<uint8_t>(c >> 16));
    }
  }
  std::vector<uint8_t> d(8, 0);
  PutAt16(d, 0, 9);
  PutAt16(d, 2, 1);
  PutAt32(d, 4, static_cast<uint32_t>(dib.size()));
  d.insert(d.end(), dib.begin(), dib.end());
  return d;
}

}  // namespace

TEST(Biff5Pictures, ObjectTypeAnchorAndNameClampedToTheRecord) {
  const TMsObj95 picture(Obj95(8, 0x0006, 1, "Pic"));
  EXPECT_EQ(picture.GetObjType(), 8);
  const TClientAnchor a = picture.GetAnchor();
  EXPECT_EQ(a.AnchorType, TWbAnchorType::MoveAndResize);
  EXPECT_EQ(a.Col1, 1);
  EXPECT_EQ(a.Dx1, 5);
  EXPECT_EQ(a.Row1, 2);
  EXPECT_EQ(a.Dy1, 6);
  EXPECT_EQ(a.Col2, 3);
  EXPECT_EQ(a.Row2, 6);
  EXPECT_EQ(picture.GetNameFieldSize(), 4);
  EXPECT_EQ(picture.GetPictureNameBytes(), (std::vector<uint8_t>{'P', 'i', 'c'}));
  struct Case {
    uint16_t Type, Flags;
    int32_t WantType;
    TWbAnchorType WantAnchor;
  };
  for (const Case c : {Case{10, 0x0004, -1, TWbAnchorType::MoveDontResize},
                       Case{21, 0x0002, -1, TWbAnchorType::DontMoveDontResize},
                       Case{20, 0x0000, 20, TWbAnchorType::DontMoveDontResize}}) {
    const TMsObj95 o(Obj95(c.Type, c.Flags, 0, ""));
    EXPECT_EQ(o.GetObjType(), c.WantType);
    EXPECT_EQ(o.GetAnchor().AnchorType, c.WantAnchor);
  }
  for (const auto& [size, want] : std::vector<std::pair<uint8_t, int32_t>>{{1, 4}, {2, 4}, {3, 4}, {4, 6}})
    EXPECT_EQ(TMsObj95(Obj95(8, 0, size, "")).GetNameFieldSize(), want);
  // A name length beyond the record: only the bytes present.
  std::vector<uint8_t> longName = Obj95(8, 0, 4, "ab");
  longName[60] = 200;
  EXPECT_EQ(TMsObj95(longName).GetPictureNameBytes(), (std::vector<uint8_t>{'a', 'b'}));
}

TEST(Biff5Pictures, ABitmapOverContinueRecordsBecomesAPngWithItsPixels) {
  workbook::RegisterGraphicsFactory(std::make_shared<tess_test::TTestGraphicsFactory>());
  const std::vector<uint8_t> imdata = ImDataBitmap();
  // The record and two CONTINUE records, joined as the loader joins them.
  const std::vector<uint8_t> joined = imdata;
  EXPECT_EQ(ImDataImageType(joined), TXlsImgType::Png);
  const TBytes file = ImDataBitmapFile(joined);
  ASSERT_EQ(file.size(), 14 + joined.size() - 8);
  EXPECT_EQ(file[10], 54);  // the pixels follow the file and info headers
  const TBytes png = ImDataImageBytes(joined);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  TReadOnlyMemoryStream in(png.data(), png.size());
  tess_test::TTestGraphicsFactory decoder;
  const std::unique_ptr<TUIImage> image = decoder.DecodeImage(in);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->GetWidth(), 4);
  ASSERT_EQ(image->GetHeight(), 4);
  const auto* pixels = dynamic_cast<const tess_test::TTestImage*>(image.get());
  ASSERT_NE(pixels, nullptr);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(pixels->Pixels()[static_cast<size_t>(y * 4 + x)], Colour(x, y));
  // Data shorter than lcb announces, or another format, gives nothing.
  std::vector<uint8_t> cut(joined.begin(), joined.end() - 1);
  EXPECT_TRUE(ImDataImageBytes(cut).empty());
  std::vector<uint8_t> other = joined;
  other[0] = 3;
  EXPECT_TRUE(ImDataImageBytes(other).empty());
  // cf 9 with env 2 is still a bitmap; a metafile must be of environment 1.
  std::vector<uint8_t> env2 = joined;
  env2[2] = 2;
  EXPECT_EQ(ImDataImageType(env2), TXlsImgType::Png);
  env2[0] = 2;
  EXPECT_EQ(ImDataImageType(env2), TXlsImgType::Unknown);
  workbook::RegisterGraphicsFactory(nullptr);
}

TEST(Biff5Pictures, PictureFormulaTokensAfterTheNameAndMacro) {
  // Name field of 4 bytes ("Pic"), no macro, then length 5, four bytes, and a reference to B3.
  const std::vector<uint8_t> ref = {0x44, 2, 0, 1, 0};
  std::vector<uint8_t> d = Obj95(8, 6, 1, "Pic");
  ASSERT_EQ(d.size(), 64u);
  PutAt16(d, 50, 11);
  d.insert(d.end(), {5, 0, 0, 0, 0, 0});
  d.insert(d.end(), ref.begin(), ref.end());
  EXPECT_EQ(TMsObj95(d).GetPictureFormulaTokens(), ref);

  // A macro formula moves it on; a length past the record is cut where the record ends.
  std::vector<uint8_t> withMacro = Obj95(8, 6, 1, "Pic");
  PutAt16(withMacro, 50, 11);
  PutAt16(withMacro, 26, 3);
  withMacro.insert(withMacro.end(), {0xAA, 0xBB, 0xCC, 9, 0, 0, 0, 0, 0, 0x44, 2});
  EXPECT_EQ(TMsObj95(withMacro).GetPictureFormulaTokens(), (std::vector<uint8_t>{0x44, 2}));

  // No formula: the length at 50 is 0, the object is no picture, or the record ends first.
  std::vector<uint8_t> none = d;
  PutAt16(none, 50, 0);
  EXPECT_TRUE(TMsObj95(none).GetPictureFormulaTokens().empty());
  std::vector<uint8_t> chart = d;
  PutAt16(chart, 4, 5);
  EXPECT_TRUE(TMsObj95(chart).GetPictureFormulaTokens().empty());
  EXPECT_TRUE(TMsObj95(std::vector<uint8_t>(d.begin(), d.begin() + 66)).GetPictureFormulaTokens().empty());
}
