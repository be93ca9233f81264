// Reading the bodies of the older formats' records: checked little-endian fields and 8-bit text in
// the file's code page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/byte_reader.h"
#include "workbook/foundations/text_encoding.h"

namespace workbook {

// A record body of an old file. Every read is checked against the bytes present: a field the body
// does not hold raises TXlsAdapterError::ErrorReadingRecords.
class TOldBody {
 public:
  TOldBody() = default;
  TOldBody(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit TOldBody(const std::vector<uint8_t>& v) : data_(v.data()), size_(v.size()) {}
  size_t Size() const { return size_; }
  const uint8_t* Data() const { return data_; }
  bool Has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }
  void Require(size_t offset, size_t count) const;
  uint8_t U8(size_t at) const {
    Require(at, 1);
    return data_[at];
  }
  uint16_t U16(size_t at) const {
    Require(at, 2);
    return rtl::LoadLE<uint16_t>(data_ + at);
  }
  int16_t I16(size_t at) const { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(size_t at) const {
    Require(at, 4);
    return rtl::LoadLE<uint32_t>(data_ + at);
  }
  // count bytes from offset, checked.
  std::vector<uint8_t> Slice(size_t offset, size_t count) const {
    Require(offset, count);
    return std::vector<uint8_t>(data_ + offset, data_ + offset + count);
  }
  // The bytes from offset to the end (none when offset is past it).
  std::vector<uint8_t> From(size_t offset) const {
    return offset >= size_ ? std::vector<uint8_t>() : std::vector<uint8_t>(data_ + offset, data_ + size_);
  }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// The code page of a file's 8-bit text; none means the text is stored as BIFF8 unicode strings.
using TOldCodePage = std::optional<TTextEncoding>;

// The encoding a CODEPAGE record names: 367 ASCII, 1200 UTF-16LE, 0x8000 Mac Roman, 0x8001 Windows
// 1252, any other number that code page (one the platform lacks raises EEncodingError).
TTextEncoding CodePageOfRecord(uint16_t value);
// Windows 1252, the code page of a file that names none.
TTextEncoding DefaultOldCodePage();
// The code page a font character set asks for (Japanese 932, Korean 949, Chinese 936 and 950, Greek,
// Turkish, Hebrew, Arabic, Baltic, Cyrillic, Central European); none for the others.
std::optional<int32_t> CodePageOfCharset(int32_t charset);

// count characters of 8-bit text at data in the code page (UTF-16 code pages: 2 bytes a character).
// Without a code page the bytes are taken as Latin-1: the callers with none read BIFF8 strings.
std::u16string DecodeOldText(const uint8_t* data, size_t count, const TOldCodePage& codePage);
// Bytes the text of count characters takes in the code page.
size_t OldTextBytes(size_t count, const TOldCodePage& codePage);

// A string at offset with a character count of countWidth bytes (1 or 2). With a code page, the
// characters follow the count as 8-bit text; without one, the string is a BIFF8 unicode string (count,
// option byte, characters). end receives the offset after the string.
std::u16string ReadOldString(const TOldBody& body, size_t offset, int32_t countWidth,
                             const TOldCodePage& codePage, size_t* end = nullptr);

}  // namespace workbook
