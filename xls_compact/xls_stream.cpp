/*
 * Both in-memory streams keep one position shared by reads and writes, so reading back what was
 * just written needs a SetPosition first.
 */
#include "xls_compact/xls_stream.h"

#include <cstring>

#include "platform/rtl/errors.h"

namespace xls_compact {

size_t TMemoryStream::Read(void* buffer, size_t count) {
  // The position may lie past the end; without this check the subtraction below would wrap around.
  // With 10 bytes, position 8 and count 5, 2 are copied.
  if (pos_ >= static_cast<int64_t>(data_.size())) return 0;
  size_t avail = data_.size() - static_cast<size_t>(pos_);
  size_t n = count < avail ? count : avail;
  if (n > 0) std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += static_cast<int64_t>(n);
  return n;
}

void TMemoryStream::Write(const void* buffer, size_t count) {
  // An empty write past the end leaves the size unchanged.
  if (count == 0) return;
  size_t end = static_cast<size_t>(pos_) + count;
  // Resizing may reallocate, so buffer must not point into data_.
  if (end > data_.size()) data_.resize(end);  // a gap before the position fills with zeros
  std::memcpy(data_.data() + pos_, buffer, count);
  pos_ = static_cast<int64_t>(end);
}

void TMemoryStream::SetPosition(int64_t position) {
  if (position < 0) throw rtl::Exception("Stream position out of range");
  pos_ = position;
}

size_t TReadOnlyMemoryStream::Read(void* buffer, size_t count) {
  if (pos_ >= static_cast<int64_t>(size_)) return 0;
  size_t avail = size_ - static_cast<size_t>(pos_);
  size_t n = count < avail ? count : avail;
  if (n > 0) std::memcpy(buffer, data_ + pos_, n);
  pos_ += static_cast<int64_t>(n);
  return n;
}

void TReadOnlyMemoryStream::Write(const void*, size_t) { throw rtl::Exception("Stream is read-only"); }

void TReadOnlyMemoryStream::SetPosition(int64_t position) {
  // Read relies on this when it casts pos_ to size_t.
  if (position < 0) throw rtl::Exception("Stream position out of range");
  pos_ = position;
}

}  // namespace xls_compact
