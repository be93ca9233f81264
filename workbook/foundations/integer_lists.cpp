/*
 * Keeps 32-bit integers in a vector whose size is the capacity, while count_ says how many leading
 * slots are in use. Add is where count_ grows, and the two bulk methods go through it. Get and Set
 * check against count_, so reserved slots past it stay out of reach.
 */
#include "workbook/foundations/integer_lists.h"

#include "platform/rtl/byte_reader.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {

namespace {
[[noreturn]] void OutOfBounds() { throw EArgumentOutOfRangeException("Index out of bounds"); }
}  // namespace

template <class T>
int32_t TInt32ListBase<T>::Add(T value) {
  if (count_ == static_cast<int32_t>(items_.size())) {
    size_t length = items_.size();
    size_t grown = length == 0 ? 4 : (length < 1000 ? length * 2 : length + 1000);
    if (grown > static_cast<size_t>(INT32_MAX)) throw EIntOverflow("Integer overflow");
    items_.resize(grown);
  }
  items_[static_cast<size_t>(count_)] = value;
  return count_++;
}

template <class T>
T TInt32ListBase<T>::Get(int32_t index) const {
  if (index < 0 || index >= count_) OutOfBounds();
  return items_[static_cast<size_t>(index)];
}

template <class T>
void TInt32ListBase<T>::Set(int32_t index, T value) {
  if (index < 0 || index >= count_) OutOfBounds();
  items_[static_cast<size_t>(index)] = value;
}

template <class T>
void TInt32ListBase<T>::Clear() {
  // Swapping with an empty vector gives the storage back, so Capacity is 0 again as well as Count.
  std::vector<T>().swap(items_);
  count_ = 0;
}

template class TInt32ListBase<uint32_t>;
template class TInt32ListBase<int32_t>;

void UInt32List::SetCapacity(int32_t length) {
  if (length < count_) OutOfBounds();
  items_.resize(static_cast<size_t>(length));
}

void UInt32List::AddRepeated(uint32_t value, int32_t n) {
  for (int32_t i = 0; i < n; ++i) Add(value);
}

void UInt32List::AddFromBytes(const std::vector<uint8_t>& data, int64_t offset, int32_t n) {
  // Checks everything before the first Add, so a refused call leaves the list unchanged. With 10
  // bytes and offset 4, n = 1 passes, while n = 2 needs 8 of the 6 left.
  if (n < 0 || offset < 0 || static_cast<uint64_t>(offset) > data.size() ||
      static_cast<uint64_t>(n) * 4 > data.size() - static_cast<uint64_t>(offset))
    RaiseRangeError();
  const uint8_t* p = data.data() + offset;
  for (int32_t i = 0; i < n; ++i, p += 4) Add(rtl::LoadLE<uint32_t>(p));
}

}  // namespace workbook
