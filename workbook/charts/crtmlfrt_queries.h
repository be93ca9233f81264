// The chart settings a CRTMLFRT record (kept among a chart's records, or a sheet's) carries as a chain
// of tokens: the chart style, a data label's placement, whether a category axis leaves out multi-level
// labels, how empty cells are plotted. Every read stays inside the body: a short body answers the
// default or no value.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace workbook {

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

}  // namespace workbook
