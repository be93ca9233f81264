#include "workbook/drawingml/chart_drawing_anchors.h"

#include <cmath>
#include <limits>

#include "workbook/foundations/platform_errors.h"

namespace workbook {

namespace {

int32_t In4000ths(double fraction) {
  const double v = std::trunc(fraction * 4000);
  if (!(v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()))
    RaiseRangeError();
  return static_cast<int32_t>(v);
}

}  // namespace

TClientAnchor ChartUserShapeAnchor(double fromX, double fromY, double toX, double toY) {
  return TClientAnchor::CreateChecked(true, TWbAnchorType::MoveAndResize, In4000ths(fromY), 0,
                                      In4000ths(fromX), 0, In4000ths(toY), 0, In4000ths(toX), 0);
}

TWbAnchorType ControlAnchorType(bool moveWithCells, bool sizeWithCells) {
  if (moveWithCells && sizeWithCells) return TWbAnchorType::MoveAndResize;
  if (moveWithCells) return TWbAnchorType::MoveDontResize;
  return TWbAnchorType::DontMoveDontResize;
}

std::optional<int32_t> ScaleLineWidth(std::optional<int32_t> width, int32_t factor) {
  if (!width) return std::nullopt;
  const int64_t product = static_cast<int64_t>(*width) * factor;
  if (product < std::numeric_limits<int32_t>::min() || product > std::numeric_limits<int32_t>::max())
    throw EIntOverflow("Integer overflow");
  return static_cast<int32_t>(product);
}

}  // namespace workbook
