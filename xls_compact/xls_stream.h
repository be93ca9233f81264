// Seekable byte streams the compound file reads from and writes to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xls_compact {

class TStream {
 public:
  virtual ~TStream() = default;
  // Copies up to count bytes from the position on; returns the number copied (less at the end).
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes count bytes at the position (growing the stream when needed); raises on failure.
  virtual void Write(const void* buffer, size_t count) = 0;
  virtual int64_t Position() const = 0;
  // Any position >= 0 is allowed; writing past the end fills the gap with zero bytes.
  virtual void SetPosition(int64_t position) = 0;
  virtual int64_t Size() const = 0;
};

// A growable stream in memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Position() const override { return pos_; }
  void SetPosition(int64_t position) override;
  int64_t Size() const override { return static_cast<int64_t>(data_.size()); }

  const std::vector<uint8_t>& Bytes() const { return data_; }
  void Reserve(size_t bytes) { data_.reserve(bytes); }
  std::vector<uint8_t> TakeBytes() {
    pos_ = 0;
    return std::move(data_);
  }

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

// A read-only stream over bytes the caller keeps alive; writes raise.
class TReadOnlyMemoryStream : public TStream {
 public:
  TReadOnlyMemoryStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Position() const override { return pos_; }
  void SetPosition(int64_t position) override;
  int64_t Size() const override { return static_cast<int64_t>(size_); }

 private:
  const uint8_t* data_;
  size_t size_;
  int64_t pos_ = 0;
};

}  // namespace xls_compact
