#include "platform/rtl/memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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

}  // namespace rtl
