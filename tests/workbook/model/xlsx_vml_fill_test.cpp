// The fills of legacy (VML) shapes: the fill element's kinds turned into DrawingML fills, and the
// boxes of an xlsx file's notes and its button painted with them in their drawing records.
#include "workbook/model/xlsx_load/xlsx_vml_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/workbook/cells/fixed_font_measuring.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_fill_convert.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/cells/note_record.h"
#include "workbook/drawingml/blip.h"
#include "workbook/drawingml/drawing_fill_base.h"
#include "workbook/drawingml/drawing_gradient_fill.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/styles/drawing_fills.h"
#include "workbook/xlsx/vml_reader.h"

namespace workbook {
namespace {

using xlsxtest::XmlFixture;

// The one shape of a legacy drawing whose v:shape has the attributes and the fill element given.
TVmlShape Shape(const std::string& attributes, const std::string& fill) {
  XmlFixture f(
      "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
      "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><v:shape id=\"_x0000_s1025\" " +
      attributes + ">" + fill +
      "<x:ClientData ObjectType=\"Note\"><x:Anchor>1, 0, 1, 0, 3, 0, 5, 0</x:Anchor><x:Row>0</x:Row>"
      "<x:Column>0</x:Column></x:ClientData></v:shape></xml>");
  TVmlDrawing d;
  ReadVmlDrawing(*f.reader, d);
  EXPECT_EQ(d.Shapes.size(), 1u);
  return d.Shapes.empty() ? TVmlShape() : d.Shapes[0];
}

uint32_t Rgb(const TDrawingColor& c) { return c.ToUIColor(nullptr).ToArgb() & 0xFFFFFFu; }

std::vector<std::pair<double, uint32_t>> Stops(const TFillStyle* fill) {
  std::vector<std::pair<double, uint32_t>> out;
  const auto* g = dynamic_cast<const TGradientFill*>(fill);
  if (!g) return out;
  for (const TDrawingGradientStop& s : g->GetStops()) out.emplace_back(s.Position(), Rgb(s.Color()));
  return out;
}

double AlphaOf(const TDrawingColor& c) {
  double alpha = -1;
  for (const TColorTransform& t : c.Transforms())
    if (t.Kind == TColorTransformType::Alpha) alpha = t.Value;
  return alpha;
}

TEST(VmlFill, GradientsKeepTheirStopsAngleAndTurn) {
  using TStops = std::vector<std::pair<double, uint32_t>>;
  struct Case {
    const char* name;
    std::string fill;
    TStops stops;
    bool radial;
    double angle;
    bool rotate;
  } cases[] = {
      // Without "colors" and "color2": the shape's colour to white.
      {"two ends", R"(<v:fill type="gradient"/>)", {{0, 0xFFFFE1}, {1, 0xFFFFFF}}, false, 0, false},
      // 0 is not past the start and 1 not before the end: only the middle stop stays.
      {"middle stop",
       R"(<v:fill type="gradient" color2="#0000ff" angle="-45" rotate="t" colors="0 red;.5 #00ff00;1 blue"/>)",
       {{0, 0xFFFFE1}, {0.5, 0x00FF00}, {1, 0x0000FF}},
       false,
       -45,
       true},
      // Descending positions: only the first one stays.
      {"descending",
       R"(<v:fill type="gradient" color="#ff0000" color2="#000000" colors=".7 #00ff00,.3 #0000ff"/>)",
       {{0, 0xFF0000}, {0.7, 0x00FF00}, {1, 0x000000}},
       false,
       0,
       false},
      {"radial",
       R"(<v:fill type="gradientRadial" color2="lime" rotate="f"/>)",
       {{0, 0xFFFFE1}, {1, 0x00FF00}},
       true,
       0,
       false},
  };
  for (const Case& c : cases) {
    const IShapeFill fill = VmlShapeFill(Shape("fillcolor=\"#ffffe1\"", c.fill), nullptr);
    ASSERT_TRUE(fill) << c.name;
    EXPECT_TRUE(fill->GetFilled()) << c.name;
    const auto* g = dynamic_cast<const TGradientFill*>(fill->GetFillStyle().get());
    ASSERT_NE(g, nullptr) << c.name;
    EXPECT_EQ(Stops(g), c.stops) << c.name;
    EXPECT_EQ(g->GetRotateWithShape(), c.rotate) << c.name;
    if (c.radial) {
      const auto* path = dynamic_cast<const TDrawingPathGradient*>(g->GetGradient());
      ASSERT_NE(path, nullptr) << c.name;
      EXPECT_EQ(path->Path, TDrawingPathType::Rect);
      EXPECT_FALSE(path->FillToRect.HasValue());
    } else {
      const auto* linear = dynamic_cast<const TDrawingLinearGradient*>(g->GetGradient());
      ASSERT_NE(linear, nullptr) << c.name;
      EXPECT_DOUBLE_EQ(linear->Angle, c.angle) << c.name;
      EXPECT_FALSE(linear->Scaled);
    }
  }
}

TEST(VmlFill, SolidFillsOpacityAndTheFillThatIsOff) {
  // No colour of its own: the shape's colour, with the opacity as an alpha step.
  IShapeFill fill = VmlShapeFill(Shape("fillcolor=\"#ffffe1\"", R"(<v:fill opacity=".5"/>)"), nullptr);
  ASSERT_TRUE(fill);
  auto* solid = dynamic_cast<const TSolidFill*>(fill->GetFillStyle().get());
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(Rgb(solid->GetColor()), 0xFFFFE1u);
  EXPECT_DOUBLE_EQ(AlphaOf(solid->GetColor()), 0.5);

  // A colour of its own wins over the shape's; a 16.16 opacity is a fraction too.
  fill =
      VmlShapeFill(Shape("fillcolor=\"#ffffe1\"", R"(<v:fill color="#336699" opacity="16384f"/>)"), nullptr);
  solid = dynamic_cast<const TSolidFill*>(fill->GetFillStyle().get());
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(Rgb(solid->GetColor()), 0x336699u);
  EXPECT_DOUBLE_EQ(AlphaOf(solid->GetColor()), 0.25);

  // on="f": filled with the empty fill.
  fill = VmlShapeFill(Shape("fillcolor=\"#ffffe1\"", R"(<v:fill on="f" type="gradient"/>)"), nullptr);
  ASSERT_TRUE(fill);
  EXPECT_TRUE(fill->GetFilled());
  EXPECT_EQ(fill->GetFillStyle()->Kind(), TFillStyleType::NoFill);

  // An unfilled shape lends no colour: a fill element without one leaves the shape unfilled.
  fill = VmlShapeFill(Shape("fillcolor=\"#ffffe1\" filled=\"f\"", R"(<v:fill opacity=".5"/>)"), nullptr);
  ASSERT_TRUE(fill);
  EXPECT_FALSE(fill->GetFilled());
}

TEST(VmlFill, PictureFillsTileOrStretch) {
  struct Case {
    const char* type;
    bool tiled;
  } cases[] = {{"tile", true}, {"pattern", true}, {"frame", false}};
  for (const Case& c : cases) {
    TVmlShape shape =
        Shape("", std::string("<v:fill type=\"") + c.type + "\" o:relid=\"rId1\" rotate=\"t\"/>");
    ASSERT_TRUE(shape.Fill);
    EXPECT_EQ(shape.Fill->PictureRelId, u"rId1");
    shape.Fill->PictureBytes = {0x89, 'P', 'N', 'G'};
    shape.Fill->PictureContentType = u"image/png";
    const IShapeFill fill = VmlShapeFill(shape, nullptr);
    ASSERT_TRUE(fill);
    const auto* blip = dynamic_cast<const TBlipFill*>(fill->GetFillStyle().get());
    ASSERT_NE(blip, nullptr) << c.type;
    EXPECT_TRUE(blip->GetRotateWithShape());
    ASSERT_TRUE(blip->GetBlip());
    EXPECT_EQ(blip->GetBlip()->GetData(), shape.Fill->PictureBytes);
    EXPECT_EQ(dynamic_cast<const TBlipFillTile*>(blip->GetFillMode()) != nullptr, c.tiled) << c.type;
    EXPECT_EQ(dynamic_cast<const TBlipFillStretch*>(blip->GetFillMode()) != nullptr, !c.tiled) << c.type;
  }
}

// The property table of the drawing object with the object id; nil when there is none.
TEscherOPTRecord* XlsxVmlFillOptOf(const TSheet& sheet, int32_t objectId) {
  TEscherClientDataRecord* cd = sheet.Drawing.FindClientDataByObjId(objectId);
  auto* sp = cd ? dynamic_cast<TEscherSpContainerRecord*>(cd->GetParent()) : nullptr;
  return sp ? sp->Opt : nullptr;
}

// The fill the property table itself says (the DrawingML fill kept beside it set aside).
IShapeFill StoredFill(TEscherOPTRecord& opt) {
  IShapeFill kept = opt.ShapeFill;
  opt.ShapeFill = nullptr;
  IShapeFill stored = GetEscherFill(opt, nullptr, true, true);
  opt.ShapeFill = kept;
  return stored;
}

TEST(VmlFill, NotesAndButtonOfAnXlsxFileArePaintedInTheirDrawingRecords) {
  tess_test::TFixedMeasuringInstalled measuring;
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/xlsx_notes/notes-fills.xlsx");
  const TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);

  const TNoteRecord* b3 = sheet.Notes.GetNote(2, 1);
  ASSERT_TRUE(b3 && b3->ObjectId);
  TEscherOPTRecord* opt = XlsxVmlFillOptOf(sheet, b3->ObjectId);
  ASSERT_NE(opt, nullptr);
  IShapeFill fill = StoredFill(*opt);
  ASSERT_TRUE(fill && fill->GetFilled());
  ASSERT_EQ(fill->GetFillStyle()->Kind(), TFillStyleType::GradientFill);
  std::vector<std::pair<double, uint32_t>> stops = Stops(fill->GetFillStyle().get());
  // The records may say the same gradient the other way round: turned by half a circle, stops reversed.
  const auto* linear = dynamic_cast<const TDrawingLinearGradient*>(
      static_cast<const TGradientFill&>(*fill->GetFillStyle()).GetGradient());
  ASSERT_NE(linear, nullptr);
  const double turn = std::fmod(std::fmod(linear->Angle + 45, 360.0) + 360.0, 360.0);
  ASSERT_TRUE(std::abs(turn) < 1e-6 || std::abs(turn - 180) < 1e-6) << linear->Angle;
  if (std::abs(turn - 180) < 1e-6) {
    std::reverse(stops.begin(), stops.end());
    for (auto& s : stops) s.first = 1 - s.first;
  }
  EXPECT_EQ(stops, (std::vector<std::pair<double, uint32_t>>{{0, 0xFFFFE1}, {0.5, 0x00FF00}, {1, 0x0000FF}}));

  const TNoteRecord* d10 = sheet.Notes.GetNote(9, 3);
  ASSERT_TRUE(d10 && d10->ObjectId);
  opt = XlsxVmlFillOptOf(sheet, d10->ObjectId);
  ASSERT_NE(opt, nullptr);
  fill = StoredFill(*opt);
  ASSERT_TRUE(fill && fill->GetFilled());
  const auto* solid = dynamic_cast<const TSolidFill*>(fill->GetFillStyle().get());
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(Rgb(solid->GetColor()), 0xFFFFE1u);
  EXPECT_NEAR(AlphaOf(solid->GetColor()), 0.5, 1e-4);

  // The button: a radial gradient from its button-face colour to lime.
  bool button = false;
  for (int32_t id = 1; id < 16; ++id) {
    TEscherClientDataRecord* cd = sheet.Drawing.FindClientDataByObjId(id);
    const auto* obj = cd ? dynamic_cast<const TMsObj*>(cd->ClientData.get()) : nullptr;
    if (!obj || obj->GetObjType() != ObjType::Button) continue;
    button = true;
    fill = StoredFill(*XlsxVmlFillOptOf(sheet, id));
    ASSERT_TRUE(fill && fill->GetFillStyle());
    const auto* g = dynamic_cast<const TGradientFill*>(fill->GetFillStyle().get());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Rgb(g->GetStops().back().Color()), 0x00FF00u);
  }
  EXPECT_TRUE(button);
}

// Notes of files other programs made: the box takes the colour the file gives it (LibreOffice's pale
// yellow is not the default box colour).
TEST(VmlFill, NotesOfOtherProgramsKeepTheirBoxColour) {
  struct Case {
    std::string file;
    int32_t row0, col0;
    uint32_t rgb;
  } cases[] = {
      {std::string(TESS_SOURCE_DIR) + "/tests/fixtures/xlsx_notes/notes-lo.xlsx", 2, 1, 0xFFFFC0},
      {std::string(TESS_FIXTURES_DIR) + "/real/xlrd/tests/samples/sample.xlsx", 0, 1, 0xFFFFE1},
  };
  // Placing a box where the file gives no column widths measures the default font.
  tess_test::TFixedMeasuringInstalled measuring;
  for (const Case& c : cases) {
    TXlsFile xls;
    xls.Open(c.file);
    const TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
    const TNoteRecord* note = sheet.Notes.GetNote(c.row0, c.col0);
    ASSERT_TRUE(note && note->ObjectId) << c.file;
    TEscherOPTRecord* opt = XlsxVmlFillOptOf(sheet, note->ObjectId);
    ASSERT_NE(opt, nullptr) << c.file;
    const IShapeFill fill = StoredFill(*opt);
    ASSERT_TRUE(fill && fill->GetFilled()) << c.file;
    const auto* solid = dynamic_cast<const TSolidFill*>(fill->GetFillStyle().get());
    ASSERT_NE(solid, nullptr) << c.file;
    EXPECT_EQ(Rgb(solid->GetColor()), c.rgb) << c.file;
  }
}

// A header picture of a legacy drawing keeps the title, crop, colour adjustments and transparent colour
// of its image element.
TEST(VmlImageData, HeaderPicturesKeepTheirPictureSettings) {
  struct Case {
    const char* file;
    int32_t cropTop, cropLeft, contrast, brightness;
    bool grayscale;
    int64_t transparent;  // as the drawing records keep it, red in the low byte; -1 none
  } cases[] = {
      {"notes.xlsx", 0, 0, 65536, 0, false, -1},
      {"notes-hfimage.xlsx", 6554, 16384, 131072, -16384, true, 0x0000FF},
  };
  for (const Case& c : cases) {
    TXlsFile xls;
    xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/xlsx_notes/" + c.file);
    xls.SetActiveSheet(1);
    const auto p = xls.GetHeaderFooterImageProperties(0, 1);
    ASSERT_TRUE(p) << c.file;
    EXPECT_EQ(p->GetFileName(), u"notes") << c.file;
    EXPECT_EQ(p->GetCropArea().CropFromTop, c.cropTop) << c.file;
    EXPECT_EQ(p->GetCropArea().CropFromLeft, c.cropLeft) << c.file;
    EXPECT_EQ(p->GetCropArea().CropFromBottom, 0) << c.file;
    EXPECT_EQ(p->Contrast, c.contrast) << c.file;
    EXPECT_EQ(p->Brightness, c.brightness) << c.file;
    EXPECT_EQ(p->Grayscale, c.grayscale) << c.file;
    EXPECT_EQ(p->TransparentColor, c.transparent) << c.file;
  }
}

}  // namespace
}  // namespace workbook
