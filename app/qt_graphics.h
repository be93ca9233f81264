// The program's platform graphics for the workbook engine: pictures decoded and written by Qt's
// image readers and writers, within the engine's dimension and allocation limits, and fonts measured
// by Qt's font metrics.
#pragma once

#include <memory>

#include "workbook/cells/excel_metrics.h"
#include "workbook/drawingml/graphics.h"

namespace app {

// Registers the Qt graphics with the engine; done once at start.
void RegisterQtGraphics();

std::shared_ptr<workbook::TGraphicsFactory> NewQtGraphicsFactory();

// Widths and line heights of fonts as Qt lays them out, at a font size in whole pixels of the
// resolution asked for (as the desktop makes a font for a resolution). Needs the application object.
std::shared_ptr<workbook::IFontMeasuring> NewQtFontMeasuring();
// Installs it as the engine's font measuring; done once at start.
void RegisterQtFontMeasuring();

}  // namespace app
