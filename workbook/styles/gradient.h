// Gradient fills read from BIFF8 (XF extensions and differential formats), and the validated
// construction of gradients.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/cell_format.h"

namespace workbook {

std::shared_ptr<TExcelLinearGradient> NewLinearGradient(const std::vector<TGradientStop>* stops = nullptr,
                                                        double angle = 0);
// Top, Left, Bottom, Right are validated in this order.
std::shared_ptr<TExcelRectangularGradient> NewRectangularGradient(
    const std::vector<TGradientStop>* stops = nullptr, double top = 0, double left = 0, double bottom = 0,
    double right = 0);

struct TBiff8GradientConverter {
  // The XFExtGradient structure at offset: nil for a type other than linear (0) or rectangular (1).
  // Reads past the data raise ERangeError; positions or fractions outside 0..1 raise
  // TCoreError::ParameterOutOfRange.
  static IExcelGradient ReadGradient(const std::vector<uint8_t>& data, int64_t offset);
};

}  // namespace workbook
