// The program's platform graphics for the workbook engine: pictures decoded and written by Qt's
// image readers and writers, within the engine's dimension and allocation limits.
#pragma once

#include <memory>

#include "workbook/drawingml/graphics.h"

namespace app {

// Registers the Qt graphics with the engine; done once at start.
void RegisterQtGraphics();

std::shared_ptr<workbook::TGraphicsFactory> NewQtGraphicsFactory();

}  // namespace app
