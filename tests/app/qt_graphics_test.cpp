// The program's Qt graphics behind the engine's picture routines.
#include "app/qt_graphics.h"

#include <gtest/gtest.h>

#include <QImage>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/file_bytes.h"
#include "workbook/drawingml/image_data.h"
#include "workbook/foundations/exceptions.h"

using namespace workbook;

namespace {

TBytes Fixture(const std::string& name) {
  return tess_test::ReadFileBytes(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/drawingml/img/" + name);
}

// Bytes Qt cannot decode give a null image, and converting that keeps it null, so callers can test
// isNull(). The common ARGB32 format lets pixels from different file formats be compared directly.
QImage Decode(const TBytes& bytes) {
  return QImage::fromData(
             QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())))
      .convertToFormat(QImage::Format_ARGB32);
}

// The factory is registered before each test body runs, so the picture routines called there find
// the Qt one.
class QtGraphics : public ::testing::Test {
 protected:
  void SetUp() override { RegisterGraphicsFactory(app::NewQtGraphicsFactory()); }
};

TEST_F(QtGraphics, ThirtyTwoBitBitmapBecomesPngWithTheSamePixels) {
  const TBytes source = Fixture("07_picture32.bmp");
  // PrepareImageData changes its arguments in place, so the source bytes are kept apart for the
  // comparison.
  TBytes data = source;
  TXlsImgType type = TXlsImgType::Bmp;
  PrepareImageData(data, type, true);
  ASSERT_EQ(type, TXlsImgType::Png);
  ASSERT_EQ(GetImageType(data), TXlsImgType::Png);
  const QImage before = Decode(source), after = Decode(data);
  // The fixed size also rules out two null images, whose equal empty sizes would pass the next
  // check.
  ASSERT_EQ(before.size(), QSize(4, 3));
  ASSERT_EQ(after.size(), before.size());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << "," << y;

  // A 24-bit bitmap, by contrast, keeps its type and every byte.
  TBytes bmp24 = Fixture("02_picture24.bmp");
  type = TXlsImgType::Bmp;
  PrepareImageData(bmp24, type, true);
  EXPECT_EQ(type, TXlsImgType::Bmp);
  EXPECT_EQ(bmp24, Fixture("02_picture24.bmp"));
}

TEST_F(QtGraphics, EveryRasterFixtureDecodesAndHostileOnesFailCleanly) {
  for (const char* name :
       {"01_picture.png", "03_picture.jpg", "04_picture.gif", "05_picture.tif", "06_exif6.jpg"}) {
    // Starts as Unknown so that the check below proves the call set it.
    TXlsImgType written = TXlsImgType::Unknown;
    const TBytes png = ReencodeImage(Fixture(name), written);
    EXPECT_EQ(written, TXlsImgType::Png) << name;
    EXPECT_FALSE(Decode(png).isNull()) << name;
  }
  // A bitmap header claiming 30000 x 30000 pixels over a few bytes, and random bytes.
  TBytes huge = Fixture("02_picture24.bmp");
  // Writes 30000 (0x7530) low byte first, as 30 75 00 00, into both the width at offset 18 and the
  // height at offset 22.
  for (int i = 0; i < 4; ++i) huge[18 + i] = huge[22 + i] = static_cast<uint8_t>(30000 >> (8 * i));
  for (const TBytes& bad : {huge, Fixture("13_random.bin")}) {
    TBytes data = bad;
    TXlsImgType type = GetImageType(bad);
    try {
      PrepareImageData(data, type, false);
      // Reached only when nothing was thrown; it does not stop the loop, so the other input is
      // still tried.
      ADD_FAILURE() << "accepted";
    } catch (const EVadiDazCoreException& e) {
      EXPECT_EQ(e.ErrorCode(), 47);
    }
  }
}

TEST_F(QtGraphics, RecolouredPatternAndBitmapOutput) {
  // A 1-bit bitmap, 8 x 1: 14 + 40 header bytes, then 8 of palette put the pixels at offset 62,
  // and a row padded to 4 bytes makes 66.
  TBytes bmp = {'B', 'M', 66, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40,
                0,   0,   0,  8, 0, 0, 0, 1, 0, 0, 0,  1, 0, 1, 0};
  bmp.resize(54, 0);
  // Palette entry 0 is black and 1 is white. Row byte 0x55 is 01010101 from the left, so even x is
  // black and becomes fore, odd x is white and becomes back.
  for (uint8_t b : {0, 0, 0, 0, 255, 255, 255, 0, 0x55, 0, 0, 0}) bmp.push_back(b);
  const TUIColor back = TUIColor::FromRgb(0, 0, 255), fore = TUIColor::FromRgb(255, 0, 0);
  const QImage recoloured = Decode(RecolorPattern(bmp, back, fore));
  ASSERT_EQ(recoloured.size(), QSize(8, 1));
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(recoloured.pixel(x, 0), static_cast<QRgb>((x % 2 ? back : fore).Value)) << x;

  const TBytes png = Fixture("01_picture.png");
  TReadOnlyMemoryStream in(png);
  auto image = TUIImage::CreateFromStream(in);
  ASSERT_TRUE(image);
  TMemoryStream out;
  EXPECT_EQ(image->SaveToStream(out, TXlsImgType::Bmp), TXlsImgType::Bmp);
  // Checks the written bytes themselves, not just the type SaveToStream reports.
  EXPECT_EQ(GetImageType(out.Bytes()), TXlsImgType::Bmp);
}

}  // namespace
