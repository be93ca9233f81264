// Copy stamps tell one copy operation of drawings and comments from the next.
#pragma once

#include <cstdint>

namespace workbook {

struct TCopyStamp {
  int64_t CopyCount = 0;     // one more for every copy operation on the source workbook
  int32_t NestingLevel = 0;  // one more for every copy operation started inside another

  static TCopyStamp Create(int32_t value) { return TCopyStamp{static_cast<int64_t>(value), 0}; }
  void Clear() {
    CopyCount = 0;
    NestingLevel = 0;
  }
  void IncCopyCount() { ++CopyCount; }
  void BeginNested() {
    ++NestingLevel;
    CopyCount = 0;
  }
  bool SameAs(const TCopyStamp& other) const {
    return CopyCount == other.CopyCount && NestingLevel == other.NestingLevel;
  }
  bool DiffersFrom(const TCopyStamp& other) const { return !SameAs(other); }
  bool operator==(const TCopyStamp& other) const { return SameAs(other); }
};

}  // namespace workbook
