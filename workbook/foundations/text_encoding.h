// Text codecs by code page or by name (through ICU), and the detection of the encoding of XML held as
// bytes: byte-order mark or zero-byte pattern first, then the encoding named by the XML declaration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rtl/errors.h"
#include "workbook/foundations/streams.h"

namespace workbook {

// "No mapping for the code page": a code page the platform does not have.
class EEncodingError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

class TTextEncoding {
 public:
  static TTextEncoding Utf8() { return TTextEncoding(65001, "UTF-8", true); }
  static TTextEncoding Utf16LE() { return TTextEncoding(1200, "UTF-16LE", true); }
  static TTextEncoding Utf16BE() { return TTextEncoding(1201, "UTF-16BE", true); }
  static TTextEncoding Utf32LE() { return TTextEncoding(12000, "UTF-32LE", false); }
  static TTextEncoding Utf32BE() { return TTextEncoding(12001, "UTF-32BE", false); }
  // 0 is the system's ANSI code page (UTF-8 here). A code page the platform lacks raises EEncodingError.
  static TTextEncoding FromCodePage(int32_t codePage);
  // An encoding name as found in an XML declaration or a web page; none when the platform lacks it.
  static std::optional<TTextEncoding> FromName(std::u16string_view name);

  int32_t CodePage() const { return codePage_; }  // 0 when the encoding came by a name without one
  const std::string& Name() const { return name_; }
  // UTF-8 and UTF-16 in both byte orders: the shared standard codecs.
  bool IsShared() const { return shared_; }
  bool IsUtf16Or32() const;
  bool operator==(const TTextEncoding& o) const { return name_ == o.name_; }

  // Bytes that do not belong to the encoding give U+FFFD.
  std::u16string GetString(const uint8_t* data, size_t count) const;
  std::u16string GetString(const TBytes& bytes) const { return GetString(bytes.data(), bytes.size()); }
  TBytes GetBytes(std::u16string_view text) const;

 private:
  TTextEncoding(int32_t codePage, std::string name, bool shared)
      : codePage_(codePage), name_(std::move(name)), shared_(shared) {}
  int32_t codePage_;
  std::string name_;  // the ICU converter name
  bool shared_;
};

// ---- XML encoding detection.

struct TSniffedEncoding {
  std::optional<TTextEncoding> Encoding;
  int32_t BomLength = 0;  // 0, 2, 3 or 4
  int32_t Tail = 0;       // bytes after the low byte of a code unit: 0, 1 or 3
};

bool IsXmlDeclWhiteSpace(char16_t c);  // 9, 10, 13, 16 and 32
bool BytesStartWith(const TBytes& bytes, std::initializer_list<uint8_t> pattern);
bool BytesStartWithThenNonZero(const TBytes& bytes, std::initializer_list<uint8_t> pattern);
bool BytesFollowNonZeroByte(const TBytes& bytes, std::initializer_list<uint8_t> pattern);

TSniffedEncoding SniffXmlEncoding(const TBytes& bytes, const std::optional<TTextEncoding>& defaultEncoding);
// The index after the first ">" from byte 1 on, plus the tail; -1 when there is none.
int32_t FindXmlDeclarationEnd(const TBytes& bytes, int32_t tail);
// Drops a byte-order mark that a text shows when its bytes were read as UTF-16LE, changing the default
// to the encoding the mark names.
void StripTextBom(std::u16string& text, std::optional<TTextEncoding>& defaultEncoding);
// The encoding the text's XML declaration names, else the default. A name the platform does not know
// is replaced in the text by the default's web name, and the default is the result.
std::optional<TTextEncoding> ParseDeclaredEncoding(std::u16string& text,
                                                   const std::optional<TTextEncoding>& defaultEncoding);
// The encoding of an XML document held as bytes, and the length of its byte-order mark.
TSniffedEncoding DetectXmlEncoding(const TBytes& bytes, const std::optional<TTextEncoding>& defaultEncoding);

}  // namespace workbook
