// A record writer over a plain stream: record classes serialise themselves into bytes through it (a
// hyperlink for a drawing shape, the format bytes of a conditional format). By default it writes into
// a memory stream it owns; it can also write into a stream the caller keeps. It never encrypts: its
// encryption data is empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "workbook/cells/base_record.h"
#include "workbook/foundations/ole2/encryption_engine.h"
#include "workbook/foundations/streams.h"

namespace workbook {

class MemOle2 final : public IRecordWriter {
 public:
  // Writes into a new memory stream of its own.
  MemOle2();
  // Writes into the caller's stream, which outlives this writer and stays alive after it.
  static std::unique_ptr<MemOle2> CreateOnStream(TStream& stream);
  MemOle2(const MemOle2&) = delete;
  MemOle2& operator=(const MemOle2&) = delete;

  // Id and size as two little-endian 16-bit words; the size is neither checked nor patched.
  void WriteHeader(int32_t id, int32_t size) override;
  // count bytes as they are.
  void WriteBytes(const uint8_t* data, size_t count) override { WriteRaw(data, count); }

  // A BIFF8 row (TXlsAdapterError::TooManyRows outside 0..65535) as 16 bits; a column
  // (TXlsAdapterError::TooManyColumns outside 0..255) as 16 or 8 bits.
  void WriteRow(int32_t row);
  void WriteCol(int32_t col);
  void WriteColByte(int32_t col);
  void WriteByte(uint8_t value);
  void WriteWord(uint16_t value);
  void WriteCardinal(uint32_t value);
  void WriteInteger(int32_t value);
  void WriteRaw(const void* buffer, size_t count);
  // The first count bytes of the array; nothing when count <= 0; a count past the array or an empty
  // array raises ERangeError.
  void WriteBytes(const TBytes& bytes, int64_t count);
  // count bytes from offset; nothing when count <= 0; a range outside the array raises ERangeError.
  void WriteBytesAt(const TBytes& bytes, int64_t offset, int64_t count);
  // The same two: a writer that encrypts writes these without encrypting; this one never encrypts.
  void WriteRawBytes(const TBytes& bytes, int64_t count) { WriteBytes(bytes, count); }
  void WriteRawBytesAt(const TBytes& bytes, int64_t offset, int64_t count) {
    WriteBytesAt(bytes, offset, count);
  }

  int64_t Position() { return stream_->GetPosition(); }
  // Empty: a memory stream has no file name.
  std::u16string FileName() const { return {}; }
  TEncryptionData& EncryptionData() { return encryption_; }

  // The whole memory stream; over a stream that is not a memory stream, TXlsAdapterError::InternalError.
  TBytes GetBytes() const;
  // Rewinds the stream and reads all of it into bytes at offset (nothing when it is empty); bytes
  // too short for it raise ERangeError.
  void CopyTo(TBytes& bytes, int64_t offset);
  int64_t Size() { return stream_->GetSize(); }

 private:
  explicit MemOle2(TStream& stream) : stream_(&stream) {}
  std::unique_ptr<TMemoryStream> owned_;
  TStream* stream_;
  TEncryptionData encryption_;
};

}  // namespace workbook
