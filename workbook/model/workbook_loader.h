// What one read of the globals substream carries from record to record: the style part of the load
// (XF checksum and XF extensions, applied once every XF has been read) and the INTERFACEHDR block.
#pragma once

#include "workbook/styles/xf_checksum.h"

namespace workbook {

class TWorkbookLoader {
 public:
  explicit TWorkbookLoader(TWorkbookStyles& styles) : Styles(styles) {}
  TBiff8StylesLoader Styles;
  bool InInterfaceBlock = false;
};

}  // namespace workbook
