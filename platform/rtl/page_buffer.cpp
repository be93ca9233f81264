#include "platform/rtl/page_buffer.h"

#include <sys/mman.h>

#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace rtl {

namespace {

// Pages are handed back in steps of a large page: a partly handed back large page would be split.
constexpr size_t kReleaseStep = size_t(2) << 20;

}  // namespace

TPageBuffer::TPageBuffer(size_t size) {
  if (size == 0) return;
  if (size < kOwnPagesBytes) {
    data_ = std::allocator<uint8_t>().allocate(size);
    std::memset(data_, 0, size);
    size_ = size;
    return;
  }
  // Rounded up to whole large pages and placed on a large-page boundary, so every page of the buffer
  // can be a large one.
  if (size > SIZE_MAX - 2 * kReleaseStep) throw std::bad_alloc();
  const size_t length = (size + kReleaseStep - 1) / kReleaseStep * kReleaseStep;
  const size_t reserve = length + kReleaseStep;
  void* p = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  auto* raw = static_cast<uint8_t*>(p);
  const uintptr_t at = reinterpret_cast<uintptr_t>(raw);
  const size_t head = (kReleaseStep - at % kReleaseStep) % kReleaseStep;
  if (head > 0) munmap(raw, head);
  const size_t tail = reserve - head - length;
  if (tail > 0) munmap(raw + head + length, tail);
  data_ = raw + head;
  mapped_ = length;
  size_ = size;
#ifdef MADV_HUGEPAGE
  madvise(data_, mapped_, MADV_HUGEPAGE);  // a hint: without large pages the buffer works all the same
#endif
}

TPageBuffer::~TPageBuffer() { Clear(); }

TPageBuffer::TPageBuffer(TPageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      released_(std::exchange(other.released_, 0)) {}

TPageBuffer& TPageBuffer::operator=(TPageBuffer&& other) noexcept {
  if (this != &other) {
    Clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
    released_ = std::exchange(other.released_, 0);
  }
  return *this;
}

void TPageBuffer::Clear() {
  if (mapped_ != 0)
    munmap(data_, mapped_);
  else if (data_)
    std::allocator<uint8_t>().deallocate(data_, size_);  // a heap block is always as long as the buffer
  data_ = nullptr;
  size_ = mapped_ = released_ = 0;
}

void TPageBuffer::Shrink(size_t size) {
  if (size >= size_) return;
  if (mapped_ == 0) {
    // A heap block is kept exactly as long as the buffer: a shorter one takes the bytes.
    TPageBuffer shorter(size);
    if (size > 0) std::memcpy(shorter.data_, data_, size);
    *this = std::move(shorter);
    return;
  }
  size_ = size;
}

size_t TPageBuffer::ReleaseBefore(size_t offset) {
  if (mapped_ == 0) return 0;
  if (offset > mapped_) offset = mapped_;
  const size_t upTo = offset / kReleaseStep * kReleaseStep;
  if (upTo > released_) {
    madvise(data_ + released_, upTo - released_, MADV_DONTNEED);
    released_ = upTo;
  }
  return released_;
}

}  // namespace rtl
