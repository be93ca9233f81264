// The BIFF8 form of a sheet's data validations: the DVAL record's body and one DV body per validation
// and run of at most 432 areas, as the interface holds them (edits included).
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/model/data_validation.h"

namespace workbook {

struct TDataValidationRecords {
  std::vector<uint8_t> DVal;
  std::vector<std::vector<uint8_t>> DV;
};

// Nothing when the list holds no validation with an area inside the range (a null range: the whole
// sheet). A formula with no BIFF8 form raises TXlsAdapterError::BadConditionalFormatToken with the
// token's id.
TDataValidationRecords Biff8DataValidationRecords(const TDataValidationList& list,
                                                  const TXlsCellRange* range);

}  // namespace workbook
