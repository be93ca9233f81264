// A buffer of trivial elements that is never zeroed: for buffers always written before they are
// read, where zeroing them first costs a pass over the memory (and, on fresh pages, a fault for each
// page a short input would never have touched).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

namespace rtl {

template <typename T>
class TRawBuffer {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                "only for trivial element types");

 public:
  TRawBuffer() = default;
  explicit TRawBuffer(size_t size) : data_(new T[size]), size_(size) {}

  // Grows (or shrinks) to `size` elements keeping the first `keep`; the others are unset.
  void Resize(size_t size, size_t keep) {
    std::unique_ptr<T[]> bigger(new T[size]);
    if (data_) std::memcpy(bigger.get(), data_.get(), std::min({keep, size, size_}) * sizeof(T));
    data_ = std::move(bigger);
    size_ = size;
  }

  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  size_t size() const { return size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  std::unique_ptr<T[]> data_;
  size_t size_ = 0;
};

}  // namespace rtl
