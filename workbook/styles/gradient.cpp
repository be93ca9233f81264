/*
 * Builds gradient fills, either from values handed in by a caller or from the bytes of a BIFF8
 * gradient structure. The reader takes a 48-byte head with the type, the geometry and the stop
 * count, then a 22-byte block for each stop. The type picks the gradient class; the stops are then
 * filled the same way for both.
 */
#include "workbook/styles/gradient.h"

#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/messages.h"
#include "workbook/styles/styles_common.h"

namespace workbook {

using namespace styles_detail;

std::shared_ptr<TExcelLinearGradient> NewLinearGradient(const std::vector<TGradientStop>* stops,
                                                        double angle) {
  auto g = std::make_shared<TExcelLinearGradient>(angle);
  // A null list leaves the stops as the constructor made them; ReadGradient relies on this and
  // fills them later.
  if (stops) g->SetStops(stops);
  return g;
}

std::shared_ptr<TExcelRectangularGradient> NewRectangularGradient(const std::vector<TGradientStop>* stops,
                                                                  double top, double left, double bottom,
                                                                  double right) {
  auto g = std::make_shared<TExcelRectangularGradient>(top, left, bottom, right);
  if (stops) g->SetStops(stops);
  return g;
}

IExcelGradient TBiff8GradientConverter::ReadGradient(const std::vector<uint8_t>& data, int64_t offset) {
  const int32_t type = ReadLE<uint16_t>(data, offset);
  IExcelGradient gradient;
  if (type == 0) {
    gradient = NewLinearGradient(nullptr, Double(data, offset + 4));
  } else if (type == 1) {
    auto r = std::make_shared<TExcelRectangularGradient>();
    r->SetLeft(Double(data, offset + 12));
    r->SetRight(Double(data, offset + 20));
    r->SetTop(Double(data, offset + 28));
    r->SetBottom(Double(data, offset + 36));
    gradient = r;
  } else {
    return nullptr;
  }
  // Two stops need data up to offset + 48 + 44 - 1 = offset + 91; with none, it may end right
  // after this count.
  const int32_t count = ReadLE<uint16_t>(data, offset + 44);
  // Every stop must be present before the array is sized.
  if (count > 0) Byte(data, offset + 48 + 22 * static_cast<int64_t>(count) - 1);
  gradient->SetStopCount(count);
  for (int32_t i = 0; i < count; ++i) {
    const int64_t p = offset + 48 + 22 * static_cast<int64_t>(i);
    const double position = Double(data, p + 6);
    const TExcelColor color = TExcelColor::FromFullColorBytes(data, p, p + 14, p + 2, p + 2, false, -1);
    gradient->SetStop(i, TGradientStop::Create(position, color));
  }
  return gradient;
}

}  // namespace workbook
