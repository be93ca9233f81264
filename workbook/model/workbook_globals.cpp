#include "workbook/model/workbook_globals.h"

#include "workbook/cells/sst.h"

namespace workbook {

TWorkbookGlobals::TWorkbookGlobals() : sst_(std::make_unique<TSST>()) {}
TWorkbookGlobals::~TWorkbookGlobals() = default;

bool TColInfoList::GetColXF(int32_t col, int32_t& xf) const {
  for (const Range& r : ranges_) {
    if (col >= r.First && col <= r.Last) {
      xf = r.XF;
      return true;
    }
  }
  return false;
}

}  // namespace workbook
