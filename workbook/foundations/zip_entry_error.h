// The fault of one entry of a zip archive.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "workbook/foundations/exceptions.h"

namespace workbook {

// A fault of one entry of an archive (its local header, sizes, packing method or data): the core
// error of its code, whose message names the entry as a part of the package ("Error with the
// compression engine (part "/xl/worksheets/sheet1.xml")"), so that a part left out for it says which.
class EZipEntryError : public EVadiDazCoreException {
 public:
  EZipEntryError(const std::u16string& fault, int32_t code, std::u16string entry)
      : EVadiDazCoreException(fault + u" (part \"/" + entry + u"\")", code),
        fault_(fault),
        entry_(std::move(entry)) {}
  // The core error's own text, without the entry.
  const std::u16string& Fault() const { return fault_; }
  const std::u16string& Entry() const { return entry_; }

 private:
  std::u16string fault_;
  std::u16string entry_;
};

}  // namespace workbook
