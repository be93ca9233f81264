// Stream wrappers that keep position and size so that position questions never reach the inner
// stream (reading), and that gather small writes into large ones (writing). Neither owns the inner
// stream.
#pragma once

#include <array>
#include <cstdint>

#include "workbook/foundations/streams.h"

namespace workbook {

class TBufferedReadStream : public TStream {
 public:
  explicit TBufferedReadStream(TStream& inner);
  int64_t GetSize() override { return size_; }
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override { return inner_.Write(buffer, count); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

 private:
  TStream& inner_;
  int64_t size_;
  int64_t position_;
};

class TBufferedWriteStream : public TStream {
 public:
  static constexpr int32_t BufferSize = 32768;
  explicit TBufferedWriteStream(TStream& inner);
  ~TBufferedWriteStream() override;  // flushes (errors are swallowed here; call Flush to see them)
  TBufferedWriteStream(const TBufferedWriteStream&) = delete;
  TBufferedWriteStream& operator=(const TBufferedWriteStream&) = delete;

  void Flush();
  int64_t GetSize() override { return size_; }
  int64_t Read(void* buffer, int64_t count) override;  // rtl::Exception "Internal error"
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

 private:
  TStream& inner_;
  int64_t size_;
  int64_t position_;
  std::array<uint8_t, BufferSize> buffer_{};
  int32_t pending_ = 0;
};

}  // namespace workbook
