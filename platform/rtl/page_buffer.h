// A byte buffer for large reads (a whole file, a workbook stream). From about a megabyte up it gets
// pages of its own that the system may back with large pages, so filling it costs a few page faults
// instead of thousands, and a reader that moves through it from front to back can hand the pages it
// has passed back to the system while the buffer lives. Smaller buffers come from the ordinary heap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rtl {

class TPageBuffer {
 public:
  // Buffers from this size up get pages of their own.
  static constexpr size_t kOwnPagesBytes = size_t(1) << 20;

  TPageBuffer() = default;
  // size bytes, all zero.
  explicit TPageBuffer(size_t size);
  ~TPageBuffer();
  TPageBuffer(TPageBuffer&& other) noexcept;
  TPageBuffer& operator=(TPageBuffer&& other) noexcept;
  TPageBuffer(const TPageBuffer&) = delete;
  TPageBuffer& operator=(const TPageBuffer&) = delete;

  uint8_t* Data() { return data_; }
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  // Makes the buffer shorter (a larger size is ignored); the memory stays until the buffer goes.
  void Shrink(size_t size);
  // True when the buffer has pages of its own (only those can be handed back).
  bool OwnPages() const { return mapped_ != 0; }
  // Hands back to the system the whole pages that lie before offset; the bytes there read as zero
  // afterwards, the bytes from offset on stay as they are. Returns the offset below which pages are
  // handed back (0 for a heap buffer or when no whole page lies before offset).
  size_t ReleaseBefore(size_t offset);
  size_t Released() const { return released_; }
  void Clear();

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;    // bytes mapped at data_; 0: data_ is a heap block
  size_t released_ = 0;  // the pages before this offset are handed back
};

}  // namespace rtl
