// The reader of Pocket Excel workbooks (pxl): a plain stream of records whose one-byte ids fix their body
// sizes by the file's version (1: 8-bit texts, sizes in screen pixels; 2: UTF-16 texts, BIFF8 units),
// texts and formula tokens following the bodies. Each record is written as the BIFF8 record of the same
// meaning into a new BIFF8 workbook stream for the BIFF8 reader; the sheets are read in stream order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workbook/biff8/loaders/old_workbook.h"

namespace workbook {

class TPxlRecordLoader {
 public:
  // True for a stream that begins with a workbook-globals BOF of version 9, 270 or 271.
  static bool IsPxlStream(const uint8_t* data, size_t size);
  // fileName names the file in the message of a password-protected one.
  static TConvertedWorkbook Load(const std::vector<uint8_t>& stream, const std::u16string& fileName);
};

}  // namespace workbook
