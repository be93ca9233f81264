// The drawing objects of an .xls read from its sheet drawing: pictures with their properties, objects
// and group members by path, and comment texts with their font runs.
#include <gtest/gtest.h>

#include <string>

#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/xls_file.h"

using namespace workbook;

namespace {
std::string Fixture(const char* name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/" + name;
}
}  // namespace

TEST(Biff8DrawingObjects, PicturesObjectsAndCommentsOfAFile) {
  TXlsFile xls;
  xls.Open(Fixture("drawing.xls"));
  ASSERT_EQ(xls.GetImageCount(), 5);
  const IImageProperties first = xls.GetImageProperties(1);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->GetCropArea().Equals(TCropArea::CreateEmpty()));
  EXPECT_EQ(first->TransparentColor, -1);
  EXPECT_EQ(first->Contrast, 65536);
  EXPECT_EQ(first->Anchor.Row1, 2);  // 1-based: B2
  EXPECT_EQ(first->Anchor.Col1, 2);

  // The two comment boxes, three pictures and the group (as the file orders them); the group's
  // members by path.
  EXPECT_EQ(xls.GetObjectCount(), 6);
  EXPECT_EQ(xls.ObjectPathOfImage(4), u"\\6\\1");
  EXPECT_EQ(xls.ImageIndexOfObjectPath(1, u"\\6\\2"), 5);
  EXPECT_EQ(xls.GetImageName(1, true, u"\\6\\0"), xls.GetObjectName(6));
  try {
    xls.GetImageName(1, true, u"\\0");
    ADD_FAILURE();
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 58);
  }

  const TRichString beta = xls.GetCommentTextAt(3, 3);
  EXPECT_EQ(beta.Text(), u"beta");
  ASSERT_EQ(beta.RunCount(), 2);
  EXPECT_EQ(beta.GetRun(0).FirstChar, 0);
  EXPECT_TRUE(beta.GetRun(0).Font.Style & TWbFontStyle::Bold);
  EXPECT_EQ(beta.GetRun(1).FirstChar, 2);
  EXPECT_FALSE(beta.GetRun(1).Font.Style & TWbFontStyle::Bold);
  EXPECT_EQ(xls.GetCommentTextAt(1, 1).Text(), u"alpha");
}
