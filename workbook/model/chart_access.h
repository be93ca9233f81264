// What the file object's chart entry points raise after their checks: the chart programming
// interface is not part of the program.
#pragma once

#include <cstdint>
#include <string>

#include "workbook/foundations/exceptions.h"

namespace workbook {

class TFileProps;

class EChartNotAvailable : public EVadiDazException {
 public:
  EChartNotAvailable();
};

// The standard property of an xlsx package's properties by its id (empty when it has none).
std::u16string XlsxDocumentProperty(const TFileProps& props, int32_t id);

}  // namespace workbook
