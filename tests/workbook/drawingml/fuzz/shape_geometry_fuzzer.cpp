// Feeds hostile geometry XML to the geometry reader and evaluates what it reads on a rectangle.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/rtl/unicode.h"
#include "workbook/drawingml/shape_geometry_reader.h"

using namespace workbook;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  try {
    const std::u16string xml = rtl::Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
    IShapeGeom g = ReadShapeGeometryXml(xml, u"");
    const TGeomStamp stamp = TGeomStamp::New();
    const TDrawingRelativeRect rect{0, 0, 0, 100};
    for (int32_t i = 0; i < g->GetGuides().Count(); ++i)
      if (const IShapeGuide& guide = g->GetGuides().GetItem(i)) (void)guide->Evaluate(0, rect, stamp);
    (void)g->Clone();
  } catch (const std::exception&) {
  }
  return 0;
}
