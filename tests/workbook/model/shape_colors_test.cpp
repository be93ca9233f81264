// Colours of shapes: palette colours of shapes copied into another workbook arrive as the colours they
// showed, and a fill colour set as a shape option replaces the fill DrawingML gave the shape.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/rtl/unicode.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/cells/excel_color.h"
#include "workbook/drawingml/client_anchor.h"
#include "workbook/drawingml/drawing_fill_base.h"
#include "workbook/drawingml/shape_geometry.h"
#include "workbook/drawingml/shape_options.h"
#include "workbook/drawingml/shape_properties.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {
namespace {

std::string ShapeColorsFixture(const std::string& folder, const std::string& name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/" + folder + "/" + name;
}

// A palette of 56 entries: entry i (1-based) is 0xFF000000 | i, but for one entry given.
class TFakePalette : public IWorkbookColors {
 public:
  explicit TFakePalette(int32_t changed = 0, uint32_t argb = 0) : changed_(changed), argb_(argb) {}
  TUIColor GetPaletteColor(int32_t index) const override {
    return TUIColor::FromUInt32(index == changed_ ? argb_ : 0xFF000000u | static_cast<uint32_t>(index));
  }
  int32_t GetNearestPaletteIndex(TUIColor) const override { return 1; }
  TUIColor GetThemeColor(TThemeColor) const override { return TUIColor::Empty(); }
  int32_t GetCustomPaletteCount() const override { return 0; }

 private:
  int32_t changed_;
  uint32_t argb_;
};

TEST(ShapeColors, RemapCopiedColor) {
  const TFakePalette plain, third(3, 0xFF123456), other(3, 0xFF654321);
  struct TCase {
    const char* What;
    int32_t Id;
    uint32_t Value;
    const IWorkbookColors *Source, *Dest;
    uint32_t Expected;
  } const cases[] = {
      {"palette index 10 (entry 3) differs: the source's colour, red first", 385, 0x0800000A, &third, &plain,
       0x01563412},
      {"the other way round", 448, 0x0800000A, &plain, &third, 0x01030000},
      {"both give another colour of their own", 513, 0x0800000A, &third, &other, 0x01563412},
      {"an entry both give alike", 387, 0x0800000B, &third, &plain, 0x0800000B},
      {"past the palette both read 0", 450, 0x08000100, &third, &plain, 0x08000100},
      {"an explicit colour", 385, 0x000000FF, &third, &plain, 0x000000FF},
      {"a system colour", 647, 0xF8000000, &third, &plain, 0xF8000000},
      {"a property that is no colour", 386, 0x0800000A, &third, &plain, 0x0800000A},
      {"within one workbook", 385, 0x0800000A, &third, &third, 0x0800000A},
      {"no palettes", 385, 0x0800000A, nullptr, nullptr, 0x0800000A},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(static_cast<uint32_t>(TEscherOPTRecord::RemapCopiedColor(c.Id, static_cast<int32_t>(c.Value),
                                                                       {c.Source, c.Dest})),
              c.Expected);
  }
}

TEscherOPTRecord& OptOfObject(TXlsFile& xls, int32_t index) {
  auto* sp = dynamic_cast<TEscherSpContainerRecord*>(TXlsFileInternals::Workbook(xls)
                                                         .Sheet(xls.GetActiveSheet() - 1)
                                                         .DrawingObjects->Object(index - 1)
                                                         ->EscherContainer());
  if (!sp || !sp->Opt) throw std::runtime_error("no shape options");
  return *sp->Opt;
}

int32_t ShapeColorsObjectNamed(TXlsFile& xls, const std::u16string& name) {
  for (int32_t i = 1; i <= xls.GetObjectCount(); ++i)
    if (xls.GetObjectName(i) == name) return i;
  return 0;
}

// A box of connector.xls filled with palette colour 10 whose palette entry was changed: copied with its
// cells into a new workbook, it keeps the colour it showed; copied within its workbook, its index.
TEST(ShapeColors, PaletteFillCopiedIntoAnotherWorkbook) {
  TXlsFile source;
  source.Open(ShapeColorsFixture("edits", "connector.xls"));
  const int32_t box = ShapeColorsObjectNamed(source, u"Box1");
  ASSERT_GT(box, 0);
  source.SetObjectIntOption(box, u"", 385, 0x0800000A);
  source.SetPaletteColor(3, TUIColor::FromUInt32(0xFF123456));
  TXlsFile dest;
  dest.NewFile();
  dest.InsertAndCopyRange(TXlsCellRange::Create(1, 1, 20, 8), 1, 1, 1, 0, 0, &source, 1);
  const int32_t copy = ShapeColorsObjectNamed(dest, u"Box1");
  ASSERT_GT(copy, 0);
  EXPECT_EQ(static_cast<uint32_t>(OptOfObject(dest, copy).GetValue(385, 0)), 0x01563412u);

  source.InsertAndCopyRange(TXlsCellRange::Create(1, 1, 20, 8), 30, 1, 1, 0, 0, &source, 1);
  int32_t copies = 0;
  for (int32_t i = 1; i <= source.GetObjectCount(); ++i) {
    if (source.GetObjectName(i) != u"Box1") continue;
    ++copies;
    EXPECT_EQ(static_cast<uint32_t>(OptOfObject(source, i).GetValue(385, 0)), 0x0800000Au);
  }
  EXPECT_EQ(copies, 2);
}

// The colour of a shape's solid fill as its properties give it, "none" without a solid fill.
std::string SolidFill(TXlsFile& xls, int32_t index) {
  const std::shared_ptr<TShapeProperties> p = xls.GetObjectProperties(index, u"", true);
  if (!p || !p->ShapeFill) return "none";
  const IFillStyle fill =
      p->ShapeFill->GetFill(TXlsFileInternals::Workbook(xls).Globals->Styles.GetTheme().Theme.get());
  const auto* solid = dynamic_cast<const TSolidFill*>(fill.get());
  if (!solid) return "other";
  char text[16];
  std::snprintf(
      text, sizeof text, "%06X",
      solid->GetColor().ToUIColor(&TXlsFileInternals::Workbook(xls).Globals->Styles).ToArgb() & 0xFFFFFF);
  return text;
}

// dml-shapes.xlsx (tests/fixtures/drawingml/make_dml_shapes.py): "Custom" is filled with the theme's dk1
// by its DrawingML; a fill colour set as its option (green, red first) is what it shows afterwards.
TEST(ShapeColors, FillColorOptionReplacesTheDrawingMLFill) {
  TXlsFile xls;
  xls.Open(ShapeColorsFixture("drawingml", "dml-shapes.xlsx"));
  const int32_t custom = ShapeColorsObjectNamed(xls, u"Custom");
  ASSERT_GT(custom, 0);
  ASSERT_EQ(SolidFill(xls, custom), "000000");
  xls.SetObjectIntOption(custom, u"", 385, 0x0000FF00);
  EXPECT_EQ(SolidFill(xls, custom), "00FF00");
}

// A shape with a DrawingML geometry, fill and line, copied with its cells within its sheet and into
// another workbook: each copy has them too, and changing the copy's leaves the source's alone.
TEST(ShapeColors, CopiesKeepTheDrawingMLOfTheShape) {
  TXlsFile source;
  source.NewFile();
  IShapeProperties shape = TShapeProperties::CreateShapeProperties();
  shape->ShapeType = 3;
  shape->ShapeName = u"Oval";
  shape->Anchor = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 2, 0, 2, 0, 4, 0, 4, 0);
  shape->ShapeOptions = CreateShapeOptionList();
  shape->ShapeGeom = TShapeGeom::Create(u"ellipse");
  shape->ShapeFill =
      TShapeFill::CreateShapeFill(true, TSolidFill::CreateFillStyle(TDrawingColor::FromRgb(1, 2, 3)));
  source.AddAutoShape(shape);
  TXlsFile dest;
  dest.NewFile();
  source.InsertAndCopyRange(TXlsCellRange::Create(1, 1, 6, 6), 10, 1, 1, 0);
  dest.InsertAndCopyRange(TXlsCellRange::Create(1, 1, 6, 6), 1, 1, 1, 0, 0, &source, 1);
  for (TXlsFile* file : {&source, &dest}) {
    for (int32_t i = 1; i <= file->GetObjectCount(); ++i) {
      SCOPED_TRACE(testing::Message() << (file == &source ? "source " : "copy ") << i);
      const std::shared_ptr<TShapeProperties> p = file->GetObjectProperties(i, u"", true);
      ASSERT_TRUE(p);
      ASSERT_TRUE(p->ShapeGeom);
      EXPECT_EQ(p->ShapeGeom->GetName(), u"ellipse");
      EXPECT_EQ(SolidFill(*file, i), "010203");
    }
  }
  ASSERT_EQ(source.GetObjectCount(), 2);
  EXPECT_EQ(dest.GetObjectCount(), 1);
  source.SetObjectIntOption(2, u"", 385, 0x0000FF00);
  dest.SetObjectIntOption(1, u"", 385, 0x000000FF);
  EXPECT_EQ(SolidFill(source, 1), "010203");
  EXPECT_EQ(SolidFill(source, 2), "00FF00");
  EXPECT_EQ(SolidFill(dest, 1), "FF0000");
}

}  // namespace
}  // namespace workbook
