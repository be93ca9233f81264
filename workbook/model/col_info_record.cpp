/*
 * Translates the stored format word on each call, leaving the record's bytes unchanged.
 */
#include "workbook/model/col_info_record.h"

#include "workbook/styles/xf_list.h"

namespace workbook {

int32_t TColInfoRecord::XF() const {
  const int32_t stored = GetWord(6);
  return xfMap_ ? xfMap_->GetCellXF(stored) : stored;
}

}  // namespace workbook
