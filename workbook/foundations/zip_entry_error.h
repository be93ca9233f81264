// The fault of one entry of a zip archive.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "workbook/foundations/exceptions.h"

namespace workbook {

// A fault of one entry of an archive (its local header, sizes, packing method or data): the core
// error of its code, which also names the entry.
class EZipEntryError : public EVadiDazCoreException {
 public:
  EZipEntryError(const std::u16string& message, int32_t code, std::u16string entry)
      : EVadiDazCoreException(message, code), entry_(std::move(entry)) {}
  const std::u16string& Entry() const { return entry_; }

 private:
  std::u16string entry_;
};

}  // namespace workbook
