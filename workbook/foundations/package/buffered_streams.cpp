/*
 * Wraps an inner stream: reading keeps a cached size and position, writing gathers appended bytes
 * in a buffer. Overwrites of existing bytes and large blocks go straight to the inner stream.
 * While bytes are pending, position_ equals size_ and runs ahead of the inner position by
 * pending_, so Seek flushes before it moves. The inner stream must outlive the write wrapper,
 * whose destructor still writes to it.
 */
#include "workbook/foundations/package/buffered_streams.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/errors.h"

namespace workbook {

TBufferedReadStream::TBufferedReadStream(TStream& inner)
    : inner_(inner), size_(inner.GetSize()), position_(inner.GetPosition()) {}

int64_t TBufferedReadStream::Read(void* buffer, int64_t count) {
  int64_t n = inner_.Read(buffer, count);
  if (n > 0) position_ += n;
  return n;
}

int64_t TBufferedReadStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == TSeekOrigin::Current) return position_;
  position_ = inner_.Seek(offset, origin);
  return position_;
}

TBufferedWriteStream::TBufferedWriteStream(TStream& inner)
    : inner_(inner), size_(inner.GetSize()), position_(inner.GetPosition()) {}

TBufferedWriteStream::~TBufferedWriteStream() {
  try {
    Flush();
  } catch (...) {
  }
}

void TBufferedWriteStream::Flush() {
  if (pending_ == 0) return;
  StreamWriteFully(inner_, buffer_.data(), pending_);
  pending_ = 0;
}

int64_t TBufferedWriteStream::Read(void*, int64_t) { throw rtl::Exception("Internal error"); }

int64_t TBufferedWriteStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  if (pending_ + count >= BufferSize - 1) Flush();
  // With 100 bytes pending, a write of 20000 makes 20100 and does not trigger the flush above, yet
  // it exceeds 16384. The pending bytes must therefore go out first to keep the order.
  if (count > BufferSize / 2) {
    Flush();
    StreamWriteFully(inner_, p, count);
    position_ += count;
    size_ = std::max(size_, position_);
    return count;
  }
  int64_t remaining = count;
  int64_t overlap = size_ - position_;
  // With size 100 and position 90, a write of 25 sends 10 bytes here and buffers 15. Nothing is
  // pending at this point, because bytes are pending only while position_ equals size_.
  if (overlap > 0) {
    int64_t n = std::min(remaining, overlap);
    StreamWriteFully(inner_, p, n);
    position_ += n;
    p += n;
    remaining -= n;
  }
  // Bytes past the end (a seek may have gone beyond it) make the stream reach their end.
  size_ = std::max(size_, position_ + remaining);
  while (remaining > 0) {
    int32_t room = BufferSize - pending_;
    if (room == 0) {
      Flush();
      continue;
    }
    int32_t n = static_cast<int32_t>(std::min<int64_t>(remaining, room));
    std::memcpy(buffer_.data() + pending_, p, static_cast<size_t>(n));
    pending_ += n;
    position_ += n;
    p += n;
    remaining -= n;
  }
  return count;
}

int64_t TBufferedWriteStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == TSeekOrigin::Current && pending_ == 0) return position_;
  Flush();
  int64_t result = inner_.Seek(offset, origin);
  switch (origin) {
    case TSeekOrigin::Begin:
      position_ = offset;
      break;
    case TSeekOrigin::Current:
      position_ += offset;
      break;
    case TSeekOrigin::End:
      position_ = size_ + offset;
      break;
  }
  return result;
}

}  // namespace workbook
