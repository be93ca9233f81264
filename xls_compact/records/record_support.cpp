#include "xls_compact/records/record_support.h"

namespace xls_compact {

void TMemoryBiffStream::ReadMem(void* buffer, size_t count) {
  if (count > bytes_.size() - pos_) {
    RaiseMessage(ErrEofReached, {static_cast<long long>(count - (bytes_.size() - pos_))});
  }
  if (count) std::memcpy(buffer, bytes_.data() + pos_, count);
  pos_ += count;
}

void TMemoryBiffStream::WriteMem(const void* buffer, size_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  bytes_.insert(bytes_.end(), p, p + count);
  pos_ = bytes_.size();
}

void WriteRecordHeader(TBiffStream& stream, uint16_t id, uint16_t size) {
  uint8_t h[4];
  rtl::StoreLE<uint16_t>(h, id);
  rtl::StoreLE<uint16_t>(h + 2, size);
  stream.WriteMem(h, 4);
}

}  // namespace xls_compact
