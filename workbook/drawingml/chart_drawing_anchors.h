// Anchors of the drawings that belong to charts and controls: a shape drawn over a chart is anchored
// in 1/4000 of the chart area; a form control's anchor takes its kind from its move and size flags.
// Also the width of a chart style's theme line.
#pragma once

#include <cstdint>
#include <optional>

#include "workbook/drawingml/client_anchor.h"
#include "workbook/drawingml/drawing_fill_base.h"
#include "workbook/drawingml/line_style.h"

namespace workbook {

// The chart anchor of a user shape whose corners are fractions of the chart area: rows from the y
// values, columns from the x values, each times 4000 truncated; offsets 0, anchor type 0, chart
// coordinates. A product outside the 32-bit range raises the range error.
TClientAnchor ChartUserShapeAnchor(double fromX, double fromY, double toX, double toY);

// The anchor type of a form control: 0 when it moves and sizes with its cells, 2 when it only moves,
// else 3.
TWbAnchorType ControlAnchorType(bool moveWithCells, bool sizeWithCells);

// A cell position of a form control's anchor as the file gives it: 0-based row and column, offsets
// in EMU; Present false when the element was missing.
struct TControlCellPosition {
  bool Present = false;
  int32_t Row = 0, Col = 0;
  int64_t RowOffsetEmu = 0, ColOffsetEmu = 0;
};

// The cell anchor of a form control: rows and columns are the file's plus 1 and stay so (unlike the
// anchors of drawing parts, they are not decreased afterwards); offsets become pixels and are placed
// through the sheet's sizes. Nothing without sizes or without both positions.
std::optional<TClientAnchor> ControlCellAnchor(bool moveWithCells, bool sizeWithCells,
                                               const TControlCellPosition& from,
                                               const TControlCellPosition& to, IRowColSize* sizes);

// A theme line's width times a chart style's width factor; absent stays absent. A product outside
// the 32-bit range raises the integer-overflow error.
std::optional<int32_t> ScaleLineWidth(std::optional<int32_t> width, int32_t factor);

class ITheme;

// The look a chart style gives an element: an entry of the theme's fill or line style list, a theme
// colour with a tint (applied below 1.0) and, for lines, a factor on the theme line's width (0: no
// theme line). An entry that names no style has StyleIndex and ColorIndex -1, Tint and WidthFactor 0.
struct TChartStyleRef {
  int32_t StyleIndex = -1;
  int32_t ColorIndex = -1;
  double Tint = 0;
  int32_t WidthFactor = 0;
};

// The fill of an element: the explicit fill recoloured with the entry's colour, else the theme fill of
// the entry recoloured (fromStyle then true), else nothing. A null theme is the default theme.
IFillStyle ResolveChartFill(const ITheme* theme, const TChartStyleRef& style, const IFillStyle& explicitFill,
                            bool& fromStyle);
// The line of an element from the entry and the explicit line: without an explicit line the theme
// line (its width times the factor) or a default line in the entry's colour; with one, merged
// property by property over the theme line when asked, else the explicit values over fixed defaults.
ILineStyle ResolveChartLine(const ITheme* theme, const TChartStyleRef& style, const ILineStyle& explicitLine,
                            bool merge, bool& fromStyle);

}  // namespace workbook
