// What the record layer needs besides the engine's vocabulary: the workbook stream interface and
// the shared little-endian byte reader (fields inside record data whose length the caller checked are
// read with rtl::LoadLE / rtl::StoreLE).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/memory.h"
#include "xls_compact/vocabulary/biff_buffer.h"
#include "xls_compact/vocabulary/sheet_info.h"
#include "xls_compact/vocabulary/xls_message.h"

namespace xls_compact {

// The workbook stream as the records see it: sequential reads, appending writes.
class TBiffStream {
 public:
  virtual ~TBiffStream() = default;
  // Reads count bytes (fails with "End of stream reached ..." when the stream ends first).
  virtual void ReadMem(void* buffer, size_t count) = 0;
  // True when the read position plus count reaches or passes the end of the stream.
  virtual bool NextEof(size_t count) const = 0;
  virtual void WriteMem(const void* buffer, size_t count) = 0;
  // Read position while reading, bytes written so far while writing.
  virtual int64_t CurrentStreamPos() const = 0;

  // While a load reads the stream: the memory it may take (none: no limit) and the file its refusal
  // names.
  void WatchMemory(const rtl::TLoadMemoryWatch* memory, std::u16string fileName) {
    memory_ = memory;
    fileName_ = std::move(fileName);
    nextLook_ = 0;
  }
  // Told by the loaders at each record; every 64 KiB of the stream, ErrFileTooLarge once the load took
  // more memory than it may.
  void LookAtMemory() {
    if (!memory_ || CurrentStreamPos() < nextLook_) return;
    nextLook_ = CurrentStreamPos() + (int64_t{1} << 16);
    if (memory_->Exceeded()) RaiseMessage(ErrFileTooLarge, {fileName_, memory_->LimitMegabytes()});
  }

 private:
  const rtl::TLoadMemoryWatch* memory_ = nullptr;
  std::u16string fileName_;
  int64_t nextLook_ = 0;
};

// A workbook stream held in memory (reading a stream's bytes, or collecting written bytes).
class TMemoryBiffStream : public TBiffStream {
 public:
  TMemoryBiffStream() = default;
  explicit TMemoryBiffStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  void ReadMem(void* buffer, size_t count) override;
  bool NextEof(size_t count) const override { return pos_ + count >= bytes_.size(); }
  void WriteMem(const void* buffer, size_t count) override;
  int64_t CurrentStreamPos() const override { return static_cast<int64_t>(pos_); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t>& MutableBytes() { return bytes_; }
  void Reserve(size_t bytes) { bytes_.reserve(bytes); }
  // Moves the read position (at most to the end).
  void Seek(size_t pos) { pos_ = pos < bytes_.size() ? pos : bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

// Reads the bytes of a workbook stream another owner holds, which outlive it; it writes nothing.
class TBiffStreamView : public TBiffStream {
 public:
  TBiffStreamView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  void ReadMem(void* buffer, size_t count) override;
  bool NextEof(size_t count) const override { return pos_ + count >= size_; }
  void WriteMem(const void* buffer, size_t count) override;  // raises: the bytes are read only
  int64_t CurrentStreamPos() const override { return static_cast<int64_t>(pos_); }
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  // Moves the read position (at most to the end).
  void Seek(size_t pos) { pos_ = pos < size_ ? pos : size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Writes a 4-byte record header.
void WriteRecordHeader(TBiffStream& stream, uint16_t id, uint16_t size);

}  // namespace xls_compact
