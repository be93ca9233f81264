// The drawing objects of an .xls read from its sheet drawing: pictures with their properties, objects
// and group members by path, and comment texts with their font runs.
#include <gtest/gtest.h>

#include <string>

#include "workbook/cells/excel_metrics.h"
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

namespace {
// Every character 7 pixels wide: the sheet's default column widths in pixels.
class TFixedFont : public IMeasuringFont {
 public:
  double TextWidth(std::u16string_view text, double) const override { return 7.0 * text.size(); }
  double LineHeight(double) const override { return 20; }
};
class TFixedMeasuring : public IFontMeasuring {
 public:
  std::unique_ptr<IMeasuringFont> CreateFont(std::u16string_view, double, bool, bool) override {
    return std::make_unique<TFixedFont>();
  }
  std::unique_ptr<IMeasuringFont> CreateFallbackFont(std::u16string_view, double, bool, bool) override {
    return std::make_unique<TFixedFont>();
  }
};
struct TMeasuringInstalled {
  TMeasuringInstalled() { SetFontMeasuring(std::make_shared<TFixedMeasuring>()); }
  ~TMeasuringInstalled() { SetFontMeasuring(nullptr); }
};
}  // namespace

TEST(Biff8DrawingObjects, PicturesInsideAGroupLieWhereTheGroupPlacesThem) {
  TMeasuringInstalled measuring;
  TXlsFile xls;
  xls.Open(Fixture("drawing.xls"));
  // The group covers B20:C21; its two pictures lie in its left part, inside column B.
  const TClientAnchor group = xls.GetObjectAnchor(6);
  EXPECT_EQ(group.Col2, 3);
  for (int32_t picture : {4, 5}) {
    const IImageProperties p = xls.GetImageProperties(picture);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Anchor.Row1, 20) << picture;
    EXPECT_EQ(p->Anchor.Col1, 2) << picture;
    EXPECT_EQ(p->Anchor.Col2, 2) << picture;
    EXPECT_EQ(p->Anchor.Row2, 21) << picture;  // half a centimetre down from 0.1 cm: into row 21
  }
  // The second lies to the right of the first.
  EXPECT_GT(xls.GetImageProperties(5)->Anchor.Dx1, xls.GetImageProperties(4)->Anchor.Dx1);
}
