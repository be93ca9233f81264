// The common base of a sheet's window aggregate (TWindow, sheet_parts.h). It holds nothing of its
// own; nothing makes an object of the base alone.
#pragma once

#include "workbook/foundations/core_types.h"

namespace workbook {

class TCoreWindow : public TVadiDazObject {
 protected:
  TCoreWindow() = default;
};

}  // namespace workbook
