// The memory one load may take: a load that would take more than its limit is refused with a clear
// message before it gets there, instead of growing until the system gives out.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/memory.h"

namespace workbook {

class TLoadMemoryGuard {
 public:
  // The reads of one package's parts may inflate to no more than this many times the part limit in
  // all (a part read again counted again).
  static constexpr int64_t PackageInflateShare = 3;
  // No part inflates past this when neither the load nor the program chose a limit.
  static constexpr int64_t MaxPartInflate = int64_t{1} << 30;
  // Every part may inflate to this, however little memory the load may take.
  static constexpr int64_t MinPartInflate = int64_t{64} << 20;

  // limit: the bytes the load may take beyond what the program holds now; 0 or less: the program's
  // setting (rtl::LoadMemoryLimit), else what the machine can give now (nine tenths of its available
  // memory, within the process's own limits), no limit when the system does not say. The file name goes
  // into the refusal.
  TLoadMemoryGuard(int64_t limit, std::u16string fileName);
  // TXlsAdapterError::NotEnoughMemory once the program holds more than the limit beyond what it held
  // when the guard was made.
  void Check() const;
  int64_t Limit() const { return watch_.Limit(); }
  // The most one part of a package may inflate to: what the cells of the load could hold (its memory
  // limit, at least MinPartInflate); no more than MaxPartInflate when the limit is what the machine can
  // give.
  int64_t PartInflateLimit() const;

 private:
  bool chosen_;  // the limit is the load's own or the program's
  rtl::TLoadMemoryWatch watch_;
  std::u16string fileName_;
};

}  // namespace workbook
