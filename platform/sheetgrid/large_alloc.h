// An allocator for the grid's large tables (a cell source per cell, the text pool's entries and
// look-up table). A table of several megabytes gets pages of its own that the system may back with
// large pages: filling a million-cell sheet then touches a few hundred pages instead of tens of
// thousands, and a table that shrinks or goes returns its memory at once. Small tables come from the
// ordinary heap.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace sheetgrid {

template <typename T>
class TLargeAllocator {
 public:
  using value_type = T;
  // Tables from this size up get pages of their own.
  static constexpr size_t kLargeBytes = size_t(4) << 20;

  TLargeAllocator() noexcept = default;
  template <typename U>
  TLargeAllocator(const TLargeAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = n * sizeof(T);
    if (bytes < kLargeBytes) return std::allocator<T>().allocate(n);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);  // a hint: without large pages the table works all the same
#endif
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) noexcept {
    const size_t bytes = n * sizeof(T);
    if (bytes < kLargeBytes) {
      std::allocator<T>().deallocate(p, n);
    } else {
      munmap(p, bytes);
    }
  }
  template <typename U>
  bool operator==(const TLargeAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace sheetgrid
