/*
 * Moves raw bytes in and out of workbook streams held in memory, owned or merely viewed. A read
 * delivers its full count and advances the position, or raises and leaves it where it was.
 */
#include "xls_compact/records/record_support.h"

#include "platform/rtl/errors.h"

namespace xls_compact {

void TMemoryBiffStream::ReadMem(void* buffer, size_t count) {
  // Subtracting avoids pos_ + count, which could wrap for a huge count. The message carries the
  // number of missing bytes.
  if (count > bytes_.size() - pos_) {
    RaiseMessage(ErrEofReached, {static_cast<long long>(count - (bytes_.size() - pos_))});
  }
  if (count) std::memcpy(buffer, bytes_.data() + pos_, count);
  pos_ += count;
}

void TBiffStreamView::ReadMem(void* buffer, size_t count) {
  if (count > size_ - pos_) RaiseMessage(ErrEofReached, {static_cast<long long>(count - (size_ - pos_))});
  if (count) std::memcpy(buffer, data_ + pos_, count);
  pos_ += count;
}

void TBiffStreamView::WriteMem(const void*, size_t) { throw rtl::Exception("Stream is read-only"); }

void TMemoryBiffStream::WriteMem(const void* buffer, size_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  bytes_.insert(bytes_.end(), p, p + count);
  // CurrentStreamPos thus gives the bytes written so far.
  pos_ = bytes_.size();
}

void WriteRecordHeader(TBiffStream& stream, uint16_t id, uint16_t size) {
  uint8_t h[4];
  rtl::StoreLE<uint16_t>(h, id);
  rtl::StoreLE<uint16_t>(h + 2, size);
  stream.WriteMem(h, 4);
}

}  // namespace xls_compact
