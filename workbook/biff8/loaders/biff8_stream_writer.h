// Record bodies and record streams in the BIFF8 layout, built in memory: the older formats' readers
// write what they read through these.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/byte_writer.h"

namespace workbook {

// A record body being written: little-endian values, BIFF8 unicode strings.
class TBiff8Body {
 public:
  TBiff8Body() = default;
  explicit TBiff8Body(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) { rtl::AppendLE<uint16_t>(bytes_, v); }
  void U32(uint32_t v) { rtl::AppendLE<uint32_t>(bytes_, v); }
  void F64(double v) { rtl::AppendLE<double>(bytes_, v); }
  void Bytes(const uint8_t* data, size_t count) { bytes_.insert(bytes_.end(), data, data + count); }
  void Bytes(const std::vector<uint8_t>& data) { Bytes(data.data(), data.size()); }
  void Zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
  // The characters after an option byte: 8-bit when every character fits, else UTF-16.
  void Characters(const std::u16string& text);
  // A string with a 16-bit character count (at most 65535 characters kept).
  void String16(const std::u16string& text);
  // A string with an 8-bit character count (at most 255 characters kept).
  void String8(const std::u16string& text);
  void SetU16(size_t at, uint16_t v) { rtl::StoreLE<uint16_t>(bytes_.data() + at, v); }
  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Data() const { return bytes_; }
  std::vector<uint8_t>& Data() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// A stream of records: a 4-byte header (id, size) before each body. A body longer than a BIFF8 record
// may hold is TXlsAdapterError::ErrorReadingRecords.
class TBiff8StreamWriter {
 public:
  void Record(uint16_t id, const TBiff8Body& body) { Record(id, body.Data().data(), body.Size()); }
  void Record(uint16_t id, const std::vector<uint8_t>& body) { Record(id, body.data(), body.size()); }
  void Record(uint16_t id, const uint8_t* body, size_t size);
  // Bytes written as they are (records made elsewhere).
  void Append(const std::vector<uint8_t>& records) {
    bytes_.insert(bytes_.end(), records.begin(), records.end());
  }
  size_t Size() const { return bytes_.size(); }
  std::vector<uint8_t>& Bytes() { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace workbook
