// Small questions answered from the bytes of kept records: which autofilter an AUTOFILTER12 belongs to.
// The chart settings of CRTMLFRT are answered in workbook/charts/crtmlfrt_queries.h, CRTLAYOUT12 answers
// its own (workbook/charts/chart_typed_records.h). Every read stays inside the body.
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/foundations/core_types.h"

namespace workbook {

// AUTOFILTER12: the list id at 40 (0xFFFFFFFF: the filter belongs to no table) and the custom view's GUID
// at 44 (all zero: the sheet's own autofilter).
bool AutoFilter12IsOutsideTable(const std::vector<uint8_t>& body);
TGuid AutoFilter12ViewGuid(const std::vector<uint8_t>& body);

}  // namespace workbook
