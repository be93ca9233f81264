// Block arrows added with a DrawingML geometry to a real .xls: the sheet writer saves their escher
// adjust values measured against the arrow's size on the sheet (where the head starts along the arrow,
// where the shaft's edge lies across it), not the DrawingML values the shape holds in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/workbook/biff8/resave.h"
#include "workbook/drawingml/shape_geometry.h"
#include "workbook/drawingml/shape_options.h"
#include "workbook/drawingml/shape_properties.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"

using namespace workbook;
using biff8_test::ReadFile;
using biff8_test::Resave;

namespace {

std::string Real(const std::string& name) { return std::string(TESS_FIXTURES_DIR) + "/real/" + name; }

// A preset arrow holding its two DrawingML adjust values, as the xlsx drawings give it: the geometry
// and, scaled to 21600, the escher adjust options.
IShapeProperties Arrow(int32_t type, const std::u16string& preset, int32_t adj1, int32_t adj2,
                       const TClientAnchor& anchor) {
  IShapeProperties shape = TShapeProperties::CreateShapeProperties();
  shape->ShapeType = type;
  shape->ShapeName = u"Arrow";
  shape->Anchor = anchor;
  shape->ShapeOptions = CreateShapeOptionList();
  shape->ShapeOptions->SetNumber(327, adj1 * 216 / 1000, 10800);
  shape->ShapeOptions->SetNumber(328, adj2 * 216 / 1000, 10800);
  IShapeGeom geometry = TShapeGeom::Create(preset);
  geometry->GetAdjustValues().Add(TShapeGuide::Create(u"adj1", std::make_unique<TShapeVal>(adj1)));
  geometry->GetAdjustValues().Add(TShapeGuide::Create(u"adj2", std::make_unique<TShapeVal>(adj2)));
  shape->ShapeGeom = geometry;
  return shape;
}

double AdjustOf(const IShapeGeom& g, const std::u16string& name) {
  IShapeGuide guide;
  if (!g || !g->GetAdjustValues().TryGetByName(name, guide)) return -1;
  return guide->Evaluate(0, TDrawingRelativeRect{}, TGeomStamp::New());
}

}  // namespace

TEST(ArrowSave, ArrowsWithAGeometrySaveEscherValuesMeasuredOnTheSheet) {
  const std::string source = Real("ruby-spreadsheet/test/data/test_text_drawing.xls");
  const std::vector<uint8_t> file = ReadFile(source);
  ASSERT_FALSE(file.empty()) << source;
  TXlsFile xls;
  xls.Open(source);
  xls.SetActiveSheet(1);
  // Rows 12-13 and columns 3-7, whole cells (1-based, the interface's).
  const TClientAnchor right = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 12, 0, 3, 0, 14, 0, 8, 0);
  const TClientAnchor up = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 16, 0, 3, 0, 26, 0, 4, 0);
  const int32_t rightIndex = xls.AddAutoShape(Arrow(13, u"rightArrow", 40000, 80000, right));
  const int32_t upIndex = xls.AddAutoShape(Arrow(68, u"upArrow", 30000, 60000, up));
  ASSERT_GT(rightIndex, 0);
  ASSERT_GT(upIndex, 0);

  // The sizes in pixels of the default fonts: a digit 7 pixels wide, 15 twips a pixel.
  const auto width = [&xls](int32_t first, int32_t last) {
    double w = 0;
    for (int32_t c = first; c <= last; ++c) w += xls.GetColWidth(c, true);
    return w / 256 * 7;
  };
  const auto height = [&xls](int32_t first, int32_t last) {
    double h = 0;
    for (int32_t r = first; r <= last; ++r) h += xls.GetRowHeight(r, true);
    return h / 15;
  };

  const std::string path = tess_test::ProcessTempDir().string() + "/arrow_save.xls";
  {
    const std::vector<uint8_t> bytes = Resave(file, TXlsFileInternals::Workbook(xls));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  TXlsFile back;
  back.Open(path);
  back.SetActiveSheet(1);
  ASSERT_EQ(back.GetObjectCount(), xls.GetObjectCount());

  {
    // The right arrow: its head starts (21600 - head length) along the width, the head length
    // being adj2 of the height; the shaft's edge lies (1 - adj1) / 2 across.
    const double w = width(3, 7), h = height(12, 13);
    // std::nearbyint rounds ties to even in the default rounding mode.
    const double head = std::clamp(80000 * 0.216 / w * std::min(w, h), 0.0, 21600.0);
    const IShapeProperties p = back.GetObjectShapeProperties(rightIndex, u"", true);
    ASSERT_TRUE(p && p->ShapeOptions);
    EXPECT_EQ(p->ShapeType, 13);
    EXPECT_EQ(p->ShapeOptions->GetNumber(327, -1), 21600 - static_cast<int64_t>(std::nearbyint(head)));
    EXPECT_EQ(p->ShapeOptions->GetNumber(328, -1), 10800 - 40000 * 216 / 1000 / 2);
    // Read back, the geometry measures the head against the arrow's size again: the DrawingML values,
    // but for the rounding of the saved head.
    EXPECT_NEAR(AdjustOf(p->ShapeGeom, u"adj2"), 80000, 100000.0 / 21600 * w / h + 1);
    EXPECT_DOUBLE_EQ(AdjustOf(p->ShapeGeom, u"adj1"), 40000);
  }
  {
    // The up arrow measures its head along its height and keeps the value from its own end.
    const double w = width(3, 3), h = height(16, 25);
    const double head = std::clamp(60000 * 0.216 / h * std::min(w, h), 0.0, 21600.0);
    const IShapeProperties p = back.GetObjectShapeProperties(upIndex, u"", true);
    ASSERT_TRUE(p && p->ShapeOptions);
    EXPECT_EQ(p->ShapeOptions->GetNumber(327, -1), static_cast<int64_t>(std::nearbyint(head)));
    EXPECT_EQ(p->ShapeOptions->GetNumber(328, -1), 10800 - 30000 * 216 / 1000 / 2);
  }
  // In memory the shapes keep what they were given.
  const IShapeProperties kept = xls.GetObjectShapeProperties(rightIndex, u"", true);
  ASSERT_TRUE(kept && kept->ShapeOptions);
  EXPECT_EQ(kept->ShapeOptions->GetNumber(327, -1), 40000 * 216 / 1000);
  EXPECT_EQ(kept->ShapeOptions->GetNumber(328, -1), 80000 * 216 / 1000);
}
