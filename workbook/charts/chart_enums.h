// The enumerations the chart readers and the chart option model share: chart kinds, marker kinds,
// axis kinds, tick marks, tick-label positions and date units.
#pragma once

#include <cstdint>

namespace workbook {

// The kind of a chart group.
enum class TChartType : int32_t {
  None = 0,
  Area = 1,
  Bar = 2,
  Line = 3,
  Pie = 4,
  Radar = 5,
  Scatter = 6,
  Surface = 7,
  Stock = 8,
  Bubble = 9
};

// The symbol of a marker.
enum class TChartMarkerType : int32_t {
  None = 0,
  Square = 1,
  Diamond = 2,
  Triangle = 3,
  X = 4,
  Star = 5,
  Dot = 6,
  Dash = 7,
  Circle = 8,
  Plus = 9,
  Picture = 10
};

// The kind of an axis.
enum class TChartAxisType : int32_t { Value = 0, Category = 1, Date = 2, Series = 3 };

// Tick marks of an axis.
enum class TTickType : int32_t { None = 0, In = 1, Out = 2, Cross = 3 };

// Where the tick labels of an axis sit.
enum class TAxisLabelPosition : int32_t { None = 0, Low = 1, High = 2, NextTo = 3 };

// Units of a date axis.
enum class TDateUnits : int32_t { Days = 0, Months = 1, Years = 2 };

}  // namespace workbook
