// Small questions answered from the bytes of kept records: which autofilter an AUTOFILTER12 belongs to,
// the chart settings of CRTMLFRT (style, a tag-34 choice, a tag-46 flag, how empty cells are plotted)
// and the manual layout of CRTLAYOUT12. Every read stays inside the body: a short body answers the
// default or no value.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "workbook/foundations/core_types.h"

namespace workbook {

// AUTOFILTER12: the list id at 40 (0xFFFFFFFF: the filter belongs to no table) and the custom view's GUID
// at 44 (all zero: the sheet's own autofilter).
bool AutoFilter12IsOutsideTable(const std::vector<uint8_t>& body);
TGuid AutoFilter12ViewGuid(const std::vector<uint8_t>& body);

// CRTMLFRT: the chain size (32 bits at 12), the chain kind (16 bits at 18), tokens from 20.
uint32_t CrtMlFrtChainSize(const std::vector<uint8_t>& body);
int32_t CrtMlFrtChainKind(const std::vector<uint8_t>& body);
// Chain kind 2 with a first tag 3: the value at 24 plus 100 when it lies in 1..48 or 101..148, else 2;
// any other record the default.
int32_t CrtMlFrtChartStyle(const std::vector<uint8_t>& body, int32_t defaultStyle);
// A 30-byte record of chain kind 19 with a first tag 34: the value at 24 mapped 35..44 to
// 0, 2, 1, 3, 4, 5, 6, 7, 8, 9; otherwise the default.
int32_t CrtMlFrtTag34Value(const std::vector<uint8_t>& body, int32_t defaultValue);
// Chain kind 4 with a first tag 46: whether the byte at 24 is 1.
std::optional<bool> CrtMlFrtTag46Flag(const std::vector<uint8_t>& body);
// Chain kind 5: the plot-empty-cells setting of its tag-102 token (103 gives 0, 105 gives 2).
std::optional<int32_t> CrtMlFrtPlotEmptyCells(const std::vector<uint8_t>& body);

// CRTLAYOUT12: checksum at 12, flags at 16, the x, y, width and height modes at 18-24 (1 and 2 read as
// themselves, anything else as 0), then x, y, width and height as doubles from 26.
struct TChartLayoutRect {
  int32_t XMode = 0, YMode = 0, WidthMode = 0, HeightMode = 0;
  double X = 0, Y = 0, Width = 0, Height = 0;
  bool operator==(const TChartLayoutRect&) const = default;
};
bool CrtLayout12ChecksumMatches(const std::vector<uint8_t>& body, int32_t a, int32_t b, int32_t c);
// 7 when a mode word is not 0; else bits 1-4 of the flags.
int32_t CrtLayout12AutoLayoutType(const std::vector<uint8_t>& body);
bool CrtLayout12IsAutomaticPosition(const std::vector<uint8_t>& body);
TChartLayoutRect CrtLayout12Position(const std::vector<uint8_t>& body);
TChartLayoutRect CrtLayout12Layout(const std::vector<uint8_t>& body);

}  // namespace workbook
