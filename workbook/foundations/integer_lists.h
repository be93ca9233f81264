// Growable lists of plain 32-bit integers.
#pragma once

#include <cstdint>
#include <vector>

namespace workbook {

template <class T>
class TInt32ListBase {
 public:
  virtual ~TInt32ListBase() = default;
  // Appends and returns the index. Storage grows 0, 4, 8, ... 1024, then by 1000.
  int32_t Add(T value);
  // Index outside 0 .. Count-1 raises EArgumentOutOfRangeException "Index out of bounds".
  T Get(int32_t index) const;
  void Set(int32_t index, T value);
  T operator[](int32_t index) const { return Get(index); }
  int32_t Count() const { return count_; }
  int32_t Capacity() const { return static_cast<int32_t>(items_.size()); }
  virtual void Clear();

 protected:
  std::vector<T> items_;
  int32_t count_ = 0;
};

class UInt32List : public TInt32ListBase<uint32_t> {
 public:
  // Sets the storage length; below the count raises EArgumentOutOfRangeException.
  void SetCapacity(int32_t length);
  // Adds the value n times.
  void AddRepeated(uint32_t value, int32_t n);
  // Appends n values read as little-endian 32-bit numbers from data at offset (bounds-checked).
  void AddFromBytes(const std::vector<uint8_t>& data, int64_t offset, int32_t n);
};

class Int32List : public TInt32ListBase<int32_t> {};

extern template class TInt32ListBase<uint32_t>;
extern template class TInt32ListBase<int32_t>;

}  // namespace workbook
