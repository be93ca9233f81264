// A sheet's background picture as BIFF8 stores it: the BITMAP record (format 9, environment 1, the size
// of the bitmap, then the bitmap with a 12-byte core header) and its CONTINUE records.
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/drawingml/image_data.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

inline constexpr int32_t BitmapRecordId = Biff8Id::Bitmap;

// The record data gathered over its CONTINUE records: at most the declared size + 8 bytes, and never
// more than the record and its CONTINUE records hold (Complete is false when they hold less).
struct TGatheredBitmap {
  std::vector<uint8_t> Data;
  uint32_t DeclaredSize = 0;
  bool Complete = false;
};
TGatheredBitmap GatherBitmapRecord(const TxBaseRecord& record);

// The picture for callers: none gives empty bytes of the unknown type. The bitmap is made a bitmap file
// and, when platform graphics are registered, re-encoded through them; else (or when they cannot read
// it) the bitmap file is answered as a bitmap.
std::vector<uint8_t> GetBackgroundImage(const TxBaseRecord* record, TXlsImgType& imageType);

}  // namespace workbook
