#include "platform/rtl/memory.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>

namespace rtl {

namespace {

// The two first numbers of /proc/self/statm: the process's size and what of it is resident, in pages.
bool ReadStatm(int64_t& size, int64_t& resident) {
  std::ifstream in("/proc/self/statm");
  int64_t s = 0, r = 0;
  if (!(in >> s >> r)) return false;
  size = s;
  resident = r;
  return true;
}

int64_t PageBytes() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? page : 4096;
}

// MemAvailable of /proc/meminfo in bytes; 0 when it is not there.
int64_t MemInfoAvailable() {
  std::ifstream in("/proc/meminfo");
  std::string key, unit;
  int64_t kib = 0;
  while (in >> key >> kib) {
    std::getline(in, unit);
    if (key == "MemAvailable:") return kib * 1024;
  }
  return 0;
}

// What a resource limit leaves beyond `used`; -1 without a limit.
int64_t LimitLeft(int resource, int64_t used) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  return std::max<int64_t>(0, static_cast<int64_t>(limit.rlim_cur) - used);
}

std::atomic<int64_t> programLoadLimit{0};

// What the process holds, after giving back to the system (when `trim`) the memory it freed but still
// holds: a load that took that memory again would take it without showing.
int64_t ResidentAfterTrim(bool trim) {
  if (trim) malloc_trim(0);
  return ResidentMemoryBytes();
}

}  // namespace

int64_t ResidentMemoryBytes() {
  int64_t size = 0, resident = 0;
  return ReadStatm(size, resident) ? resident * PageBytes() : 0;
}

int64_t AvailableMemoryBytes() {
  int64_t available = MemInfoAvailable();
  if (available <= 0) {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    available = pages > 0 ? static_cast<int64_t>(pages) * PageBytes() : 0;
  }
  int64_t size = 0, resident = 0;
  if (ReadStatm(size, resident)) {
    for (const int64_t left :
         {LimitLeft(RLIMIT_AS, size * PageBytes()), LimitLeft(RLIMIT_DATA, size * PageBytes())})
      if (left >= 0) available = available > 0 ? std::min(available, left) : left;
  }
  return available;
}

int64_t PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  return pages > 0 ? static_cast<int64_t>(pages) * PageBytes() : 0;
}

int64_t LoadMemoryLimit() { return programLoadLimit.load(std::memory_order_relaxed); }

void SetLoadMemoryLimit(int64_t bytes) {
  programLoadLimit.store(std::max<int64_t>(bytes, 0), std::memory_order_relaxed);
}

int64_t DefaultLoadMemoryLimit() {
  constexpr int64_t kMost = int64_t{768} << 20, kLeast = int64_t{64} << 20;
  const int64_t physical = PhysicalMemoryBytes();
  if (physical <= 0) return kMost;
  return std::clamp(physical / 4, kLeast, kMost);
}

int64_t ResolveLoadMemoryLimit(int64_t own) {
  if (own > 0) return own;
  if (const int64_t program = LoadMemoryLimit(); program > 0) return program;
  return AvailableMemoryBytes() / 10 * 9;
}

TLoadMemoryWatch::TLoadMemoryWatch(int64_t limit) : start_(ResidentAfterTrim(limit > 0)), limit_(limit) {}

bool TLoadMemoryWatch::Exceeded() const { return limit_ > 0 && ResidentMemoryBytes() - start_ > limit_; }

}  // namespace rtl
