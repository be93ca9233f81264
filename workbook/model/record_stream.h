// Reads BIFF8 records one after the other from the bytes of a stream: each record with the CONTINUE
// records that follow it.
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/cells/base_record.h"

namespace workbook {

class TBiffRecordStream {
 public:
  TBiffRecordStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return pos_ >= size_; }
  size_t Position() const { return pos_; }
  // The next record; a broken header or data past the end is TXlsAdapterError::ErrorReadingRecords, and so is
  // reading at the end. The CONTINUE records after it land in chain (owned by the caller; nil when there are
  // none).
  int32_t Next(std::vector<uint8_t>& data, TContinueChain& chain);
  // The id of the next record without reading it; -1 at the end.
  int32_t PeekId() const;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace workbook
