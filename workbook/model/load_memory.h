// The memory one load may take: a load that would take more than the machine can give it is refused
// with a clear message before it gets there, instead of growing until the system gives out.
#pragma once

#include <cstdint>
#include <string>

namespace workbook {

class TLoadMemoryGuard {
 public:
  // limit: the bytes the load may take beyond what the program holds now; 0 or less: what the machine
  // can give now (nine tenths of its available memory, within the process's own limits), no limit when
  // the system does not say. The file name goes into the refusal.
  TLoadMemoryGuard(int64_t limit, std::u16string fileName);
  // TXlsAdapterError::NotEnoughMemory once the program holds more than the limit beyond what it held
  // when the guard was made.
  void Check() const;
  int64_t Limit() const { return limit_; }

 private:
  int64_t start_ = 0;
  int64_t limit_ = 0;
  std::u16string fileName_;
};

}  // namespace workbook
