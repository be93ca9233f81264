/*
 * Serialises records into a stream as little-endian bytes. Writes of single values and byte arrays
 * all end in WriteRaw, which appends at the stream's current position; rows, columns and array
 * ranges are checked before any byte goes out. GetBytes and CopyTo give the result back.
 */
#include "workbook/biff8/mem_ole2.h"

#include <cstring>

#include "platform/rtl/byte_reader.h"
#include "workbook/cells/excel_range.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

MemOle2::MemOle2() : owned_(std::make_unique<TMemoryStream>()), stream_(owned_.get()) {}

// The constructor is private, so std::make_unique cannot be used here.
std::unique_ptr<MemOle2> MemOle2::CreateOnStream(TStream& stream) {
  return std::unique_ptr<MemOle2>(new MemOle2(stream));
}

void MemOle2::WriteHeader(int32_t id, int32_t size) {
  WriteWord(static_cast<uint16_t>(id));
  WriteWord(static_cast<uint16_t>(size));
}

void MemOle2::WriteRow(int32_t row) {
  CheckBiff8Row(row);
  WriteWord(static_cast<uint16_t>(row));
}

void MemOle2::WriteCol(int32_t col) {
  CheckBiff8Col(col);
  WriteWord(static_cast<uint16_t>(col));
}

void MemOle2::WriteColByte(int32_t col) {
  CheckBiff8Col(col);
  // The check limits col to 0..255, so the cast loses nothing.
  WriteByte(static_cast<uint8_t>(col));
}

void MemOle2::WriteByte(uint8_t value) { WriteRaw(&value, 1); }

void MemOle2::WriteWord(uint16_t value) {
  uint8_t b[2];
  rtl::StoreLE<uint16_t>(b, value);
  WriteRaw(b, 2);
}

void MemOle2::WriteCardinal(uint32_t value) {
  uint8_t b[4];
  rtl::StoreLE<uint32_t>(b, value);
  WriteRaw(b, 4);
}

void MemOle2::WriteInteger(int32_t value) { WriteCardinal(static_cast<uint32_t>(value)); }

void MemOle2::WriteRaw(const void* buffer, size_t count) {
  // An empty write never reaches the stream, so a null buffer is fine with count 0.
  if (count > 0) StreamWriteFully(*stream_, buffer, static_cast<int64_t>(count));
}

void MemOle2::WriteBytes(const TBytes& bytes, int64_t count) { WriteBytesAt(bytes, 0, count); }

void MemOle2::WriteBytesAt(const TBytes& bytes, int64_t offset, int64_t count) {
  if (count <= 0) return;
  const int64_t size = static_cast<int64_t>(bytes.size());
  // Subtracting avoids overflow in offset + count: 10 bytes at offset 4 allow at most 6.
  if (offset < 0 || offset >= size || count > size - offset) throw ERangeError("Range check error");
  WriteRaw(bytes.data() + offset, static_cast<size_t>(count));
}

TBytes MemOle2::GetBytes() const {
  const auto* memory = dynamic_cast<const TMemoryStream*>(stream_);
  if (!memory) RaiseXlsAdapterError(TXlsAdapterError::InternalError);
  return memory->Bytes();
}

void MemOle2::CopyTo(TBytes& bytes, int64_t offset) {
  const int64_t size = stream_->GetSize();
  // Reading moves the position from 0 to the end, so later writes append again.
  stream_->SetPosition(0);
  if (size == 0) return;
  if (offset < 0 || size > static_cast<int64_t>(bytes.size()) - offset)
    throw ERangeError("Range check error");
  StreamReadFully(*stream_, bytes.data() + offset, size);
}

}  // namespace workbook
