/*
 * Exercises PrepareImageData, which keeps or re-encodes a picture in place and corrects its type,
 * and RecolorPattern, which turns a one-bit bitmap into a two-colour PNG. Picture bytes come from
 * fixture files or are built by hand, and the tests compare bytes and type before and after the
 * call. Decoding goes through a globally registered graphics factory: the fixture class registers
 * a test factory before each test and clears it afterwards. The case without a factory therefore
 * stands outside that class.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/shell.h"
#include "tests/workbook/drawingml/test_graphics.h"
#include "workbook/drawingml/graphics.h"
#include "workbook/drawingml/image_data.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/platform_errors.h"

using namespace workbook;

namespace {

std::string FixturePath(const std::string& name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/drawingml/img/" + name;
}

TBytes PrepareImageFixture(const std::string& name) { return tess_test::ReadFileBytes(FixturePath(name)); }

class PrepareImage : public ::testing::Test {
 protected:
  void SetUp() override { RegisterGraphicsFactory(std::make_shared<tess_test::TTestGraphicsFactory>()); }
  void TearDown() override { RegisterGraphicsFactory(nullptr); }
};

// The pixels as another program decodes them (python3-pil, RGBA).
std::string PilPixels(const std::string& path) {
  // Standard error is merged into the result, so a Python failure shows as readable text in the
  // failed assertion.
  return tess_test::RunAndRead(
      "/usr/bin/python3 -c 'import sys; from PIL import Image; "
      "print(list(Image.open(sys.argv[1]).convert(\"RGBA\").getdata()))' " +
      tess_test::ShellQuote(path) + " 2>&1");
}

TEST_F(PrepareImage, KeepSmallBitmapsLeavesTwentyFourBitsAndConvertsThirtyTwo) {
  const TBytes bmp24 = PrepareImageFixture("02_picture24.bmp");
  TBytes data = bmp24;
  TXlsImgType type = TXlsImgType::Bmp;
  PrepareImageData(data, type, true);
  EXPECT_EQ(type, TXlsImgType::Bmp);
  EXPECT_EQ(data, bmp24);

  data = PrepareImageFixture("07_picture32.bmp");
  type = TXlsImgType::Bmp;
  PrepareImageData(data, type, true);
  ASSERT_EQ(type, TXlsImgType::Png);
  EXPECT_EQ(GetImageType(data), TXlsImgType::Png);

  const std::string out = ::testing::TempDir() + "prepared32.png";
  {
    // The inner scope closes the stream, so the bytes are flushed to disk before Python opens the
    // file.
    std::ofstream f(out, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  const std::string source = PilPixels(FixturePath("07_picture32.bmp"));
  // A printed pixel list starts with "[(". Without this check, the same Python error for both
  // files would compare as equal pixels.
  ASSERT_EQ(source.rfind("[(", 0), 0u) << source;
  EXPECT_EQ(PilPixels(out), source);
  std::remove(out.c_str());
}

TEST_F(PrepareImage, WhichPicturesAreReencoded) {
  const struct {
    const char* file;
    TXlsImgType type;
    bool keepSmall;
    TXlsImgType expected;
  } cases[] = {
      {"02_picture24.bmp", TXlsImgType::Bmp, false, TXlsImgType::Png},
      {"07_picture32.bmp", TXlsImgType::Bmp, false, TXlsImgType::Png},
      {"03_picture.jpg", TXlsImgType::Jpeg, false, TXlsImgType::Jpeg},
      {"03_picture.jpg", TXlsImgType::Jpeg, true, TXlsImgType::Jpeg},
      {"01_picture.png", TXlsImgType::Unknown, true, TXlsImgType::Png},  // decodable, type not known yet
      {"09_minimal.emf", TXlsImgType::Emf, true, TXlsImgType::Emf},
  };
  for (const auto& c : cases) {
    const TBytes original = PrepareImageFixture(c.file);
    TBytes data = original;
    TXlsImgType type = c.type;
    PrepareImageData(data, type, c.keepSmall);
    EXPECT_EQ(type, c.expected) << c.file;
    // Bytes must change exactly when the type does. The PNG passed in as Unknown is thus
    // re-encoded too, while the JPEG and EMF rows come back byte for byte.
    EXPECT_EQ(data == original, c.type == c.expected) << c.file;
  }
}

TEST_F(PrepareImage, UndecodableAndEmptyPicturesFail) {
  TBytes data = PrepareImageFixture("13_random.bin");
  TXlsImgType type = TXlsImgType::Unknown;
  try {
    PrepareImageData(data, type, true);
    FAIL() << "random bytes were accepted";
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 47);
  }
  EXPECT_EQ(data, PrepareImageFixture("13_random.bin"));  // inputs unchanged on failure
  TXlsImgType written;
  // Empty input to ReencodeImage raises a different exception class than undecodable bytes do
  // above.
  EXPECT_THROW(ReencodeImage(TBytes{}, written), ERangeError);
}

TEST_F(PrepareImage, HugeDimensionsAreRefusedBeforeDecoding) {
  // A 24-bit bitmap header that claims 30000 x 30000 pixels over a few bytes.
  TBytes bmp = PrepareImageFixture("02_picture24.bmp");
  // Width sits at offset 18 and height at 22, both 32-bit little-endian. 30000 is 0x7530, so the
  // four bytes written are 0x30, 0x75, 0 and 0.
  for (int i = 0; i < 4; ++i) bmp[18 + i] = bmp[22 + i] = static_cast<uint8_t>(30000 >> (8 * i));
  TXlsImgType type = TXlsImgType::Bmp;
  EXPECT_THROW(PrepareImageData(bmp, type, false), EVadiDazCoreException);
}

TEST(Graphics, NoFactoryIsAClearError) {
  // Clears the registration explicitly, so the result does not depend on which test ran before.
  RegisterGraphicsFactory(nullptr);
  TBytes data = PrepareImageFixture("02_picture24.bmp");
  TXlsImgType type = TXlsImgType::Bmp;
  EXPECT_THROW(PrepareImageData(data, type, false), EGraphicsError);
}

TEST_F(PrepareImage, RecolorPatternPaintsDarkForeAndLightBack) {
  // An 8 x 1 one-bit bitmap: black, white, black, ...
  TBytes bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40,
                0,   0,   0,  8, 0, 0, 0, 1, 0, 0, 0,  1, 0, 1, 0};
  bmp.resize(54, 0);
  // Two four-byte palette entries, black then white, are followed by one row padded to four bytes.
  // 0x55 is 01010101 read from the top bit, so even x are black and odd x white.
  for (uint8_t b : {0, 0, 0, 0, 255, 255, 255, 0, 0x55, 0, 0, 0}) bmp.push_back(b);
  const TUIColor back = TUIColor::FromRgb(0, 0, 255), fore = TUIColor::FromRgb(255, 0, 0);
  const TBytes png = RecolorPattern(bmp, back, fore);
  ASSERT_EQ(GetImageType(png), TXlsImgType::Png);
  TReadOnlyMemoryStream in(png);
  auto image = tess_test::TTestGraphicsFactory().DecodeImage(in);
  ASSERT_TRUE(image);
  auto& pixels = static_cast<tess_test::TTestImage&>(*image).Pixels();
  for (size_t x = 0; x < 8; ++x)
    EXPECT_EQ(pixels[x], static_cast<uint32_t>((x % 2 ? back : fore).Value)) << x;
  // Bytes that are no picture come back unchanged instead of raising.
  EXPECT_EQ(RecolorPattern({1, 2, 3}, back, fore), (TBytes{1, 2, 3}));
}

}  // namespace
