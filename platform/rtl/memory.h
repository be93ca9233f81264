// What the process holds in memory and what the machine can still give it, as the system tells them
// (on Linux through /proc), for loads that must stop before they outgrow the machine; and the memory
// one load of a file may take, which the program sets once for every engine and data set.
#pragma once

#include <cstdint>

namespace rtl {

// The bytes of the process resident in memory now; 0 when the system does not say.
int64_t ResidentMemoryBytes();
// The bytes the machine can give programs now without swapping (its available memory), no more than the
// process's own address-space or data limit leaves it; 0 when the system does not say.
int64_t AvailableMemoryBytes();
// The machine's physical memory in bytes; 0 when the system does not say.
int64_t PhysicalMemoryBytes();

// The memory one load of a file (a workbook, a data set) may take beyond what the program holds when
// the load starts, as the program set it; 0 while it has set none. A value of 0 or less clears it.
int64_t LoadMemoryLimit();
void SetLoadMemoryLimit(int64_t bytes);
// What a desktop program gives one load when its user has chosen nothing: a quarter of the physical
// memory, no more than 768 MiB (so that a load and the program around it stay within a gigabyte) and
// no less than 64 MiB.
int64_t DefaultLoadMemoryLimit();
// The limit of one load: `own` when above 0, else the program's setting, else nine tenths of what the
// machine can give now; 0 (no limit) when the system does not say.
int64_t ResolveLoadMemoryLimit(int64_t own);

// The memory a load takes from the moment it is made: Exceeded once the process holds more than the
// limit beyond what it held then (memory freed before is given back to the system then, so that a load
// reusing it still shows). A limit of 0 or less is never exceeded.
class TLoadMemoryWatch {
 public:
  explicit TLoadMemoryWatch(int64_t limit);
  bool Exceeded() const;
  int64_t Limit() const { return limit_; }
  // The limit in whole megabytes, rounded up, as messages give it.
  int64_t LimitMegabytes() const { return (limit_ + (int64_t{1} << 20) - 1) >> 20; }

 private:
  int64_t start_ = 0;
  int64_t limit_ = 0;
};

}  // namespace rtl
