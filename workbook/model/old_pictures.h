// The pictures of Excel 5/95 files: each becomes a picture of its sheet's drawing once the workbook
// made from the old records is loaded.
#pragma once

#include <vector>

#include "workbook/biff8/loaders/old_record_loaders.h"

namespace workbook {

class TWorkbook;

// A picture whose data cannot be read (a bitmap the platform does not decode, data shorter than it
// announces, another format) is left out with an error-trace entry.
void AddOldPictures(TWorkbook& book, const std::vector<TOldPicture>& pictures);

}  // namespace workbook
