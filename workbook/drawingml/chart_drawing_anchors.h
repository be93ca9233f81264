// Anchors of the drawings that belong to charts and controls: a shape drawn over a chart is anchored
// in 1/4000 of the chart area; a form control's anchor takes its kind from its move and size flags.
// Also the width of a chart style's theme line.
#pragma once

#include <cstdint>
#include <optional>

#include "workbook/drawingml/client_anchor.h"

namespace workbook {

// The chart anchor of a user shape whose corners are fractions of the chart area: rows from the y
// values, columns from the x values, each times 4000 truncated; offsets 0, anchor type 0, chart
// coordinates. A product outside the 32-bit range raises the range error.
TClientAnchor ChartUserShapeAnchor(double fromX, double fromY, double toX, double toY);

// The anchor type of a form control: 0 when it moves and sizes with its cells, 2 when it only moves,
// else 3.
TWbAnchorType ControlAnchorType(bool moveWithCells, bool sizeWithCells);

// A theme line's width times a chart style's width factor; absent stays absent. A product outside
// the 32-bit range raises the integer-overflow error.
std::optional<int32_t> ScaleLineWidth(std::optional<int32_t> width, int32_t factor);

}  // namespace workbook
