// Byte streams of the engine: the abstract stream with size, read, write and seek, memory streams,
// and the read-exactly / write-fully helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace workbook {

using TBytes = std::vector<uint8_t>;

enum class TSeekOrigin { Begin = 0, Current = 1, End = 2 };

class TStream {
 public:
  virtual ~TStream() = default;
  virtual int64_t GetSize() = 0;
  // Reads up to count bytes; returns the number read (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes up to count bytes; returns the number written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t GetPosition() { return Seek(0, TSeekOrigin::Current); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::Begin); }
};

// A growable stream in memory that owns its bytes.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(TBytes bytes) : data_(std::move(bytes)) {}
  int64_t GetSize() override { return static_cast<int64_t>(data_.size()); }
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  const TBytes& Bytes() const { return data_; }
  TBytes& Bytes() { return data_; }
  void SetSize(int64_t size);

 private:
  TBytes data_;
  int64_t pos_ = 0;
};

// A read-only stream over bytes it does not own; they must outlive it.
class TReadOnlyMemoryStream : public TStream {
 public:
  TReadOnlyMemoryStream(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  explicit TReadOnlyMemoryStream(const TBytes& bytes) : TReadOnlyMemoryStream(bytes.data(), bytes.size()) {}
  int64_t GetSize() override { return static_cast<int64_t>(size_); }
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

 private:
  const uint8_t* data_;
  size_t size_;
  int64_t pos_ = 0;
};

// A file opened for reading (UTF-8 path); throws rtl::EFileError when it cannot be opened.
class TFileReadStream : public TStream {
 public:
  explicit TFileReadStream(const std::string& path);
  ~TFileReadStream() override;
  TFileReadStream(const TFileReadStream&) = delete;
  TFileReadStream& operator=(const TFileReadStream&) = delete;
  int64_t GetSize() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

 private:
  int fd_ = -1;
};

// Reads until count bytes have arrived; a read that returns nothing raises EReadError
// "Stream read error".
void StreamReadFully(TStream& stream, void* buffer, int64_t count);
// Writes until all bytes are written; a write that accepts nothing raises EWriteError
// "Stream write Error".
void StreamWriteFully(TStream& stream, const void* buffer, int64_t count);
// Reads (write = false) or writes count bytes of the array from offset: the whole-buffer transfer of
// the container readers (the compound file's header, allocation tables and directory sectors).
// Reading repeats partial reads; when the stream ends before count bytes arrived it raises EReadError
// with core message 102 "End of stream reached with {0} bytes left to read" ({0} = the bytes still
// missing). Writing raises EWriteError when the stream accepts nothing. The range must lie inside the
// array (ERangeError otherwise).
void StreamReadWriteBytes(TStream& stream, std::vector<uint8_t>& bytes, int64_t offset, int64_t count,
                          bool write);

}  // namespace workbook
