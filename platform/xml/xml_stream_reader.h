// Block-wise decoding of a byte stream into UTF-16 characters with one character of push-back.
// For XML the encoding comes from the first two bytes; for text files from a byte-order mark and the
// caller's code page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/raw_buffer.h"

typedef struct UConverter UConverter;

namespace xml {

// The bytes a decoder reads, from the current position on.
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  // Reads up to count bytes; returns the number read (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // The bytes left from the current position to the end.
  virtual int64_t Remaining() = 0;
};

// Bytes in memory that the source does not own; they must outlive it.
class TMemorySource : public TByteSource {
 public:
  TMemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Remaining() override { return static_cast<int64_t>(size_ - pos_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class TXmlStreamReader {
 public:
  static constexpr int32_t ByteBufferSize = 33536;
  enum EncodingKindValue : int32_t { CodePage = 0, Utf8 = 1, Utf16LE = 2, Utf16BE = 3 };

  // What the UTF-8 decoder makes of a byte that starts no valid sequence.
  enum class TInvalidUtf8 : uint8_t {
    Fail,    // "The file has invalid characters for the encoding used."
    Latin1,  // the byte is its Latin-1 character, and decoding goes on after it (for XML written by
             // programs that put 8-bit text in files they call UTF-8; byte offsets in error reports
             // count such a byte as two)
  };

  // XML: the encoding is detected from the first bytes. A stream of exactly one byte raises
  // "Invalid XML file.".
  explicit TXmlStreamReader(TByteSource& stream, TInvalidUtf8 invalidUtf8 = TInvalidUtf8::Fail);
  // Text: codePage 1200, 1201, 65001 or another Windows code page; detectBom lets a byte-order mark
  // choose the encoding. A byte-order mark of the code page's own kind is taken whatever the flag.
  TXmlStreamReader(TByteSource& stream, int32_t codePage, bool detectBom);
  // Text in a given encoding: UTF-8 and UTF-16 by their code pages (converterName empty), any other
  // through the converter of that name.
  TXmlStreamReader(TByteSource& stream, int32_t codePage, const std::string& converterName, bool detectBom);
  ~TXmlStreamReader();
  TXmlStreamReader(const TXmlStreamReader&) = delete;
  TXmlStreamReader& operator=(const TXmlStreamReader&) = delete;

  int32_t EncodingKind() const { return kind_; }

  bool Eof() {
    if (position_ >= limit_) FillBuffer();
    return exhausted_ && position_ >= limit_;
  }
  // Characters decoded and not consumed, after at most one refill.
  int32_t Available() {
    if (limit_ - position_ > 0) return limit_ - position_;
    FillBuffer();
    return limit_ - position_;
  }
  char16_t ReadChar();  // "Reached the end of the xml file." at the end
  char16_t PeekChar();
  char16_t ReadCharUnchecked() { return chars_[static_cast<size_t>(position_++)]; }
  void Advance() { ++position_; }
  void PushBackChar(char16_t c);
  std::u16string ReadChars(int32_t count);
  std::u16string ReadLine();

  // Direct access for the XML reader: characters [Position, Limit) of Chars are decoded.
  const char16_t* Chars() const { return chars_.data(); }
  int32_t Position() const { return position_; }
  int32_t Limit() const { return limit_; }
  void SetPosition(int32_t p) { position_ = p; }
  // Keeps characters [keepFrom, Limit) at the front of the buffer (keepFrom >= 1) and decodes the next
  // block after them, so that a construct being scanned stays in one piece. Every position moves back
  // by `shift` (keepFrom - 1). False when nothing more could be decoded (the end of the input).
  bool Refill(int32_t keepFrom, int32_t& shift);
  // Byte offset from the start of the stream of the character at a buffer position in [0, Limit]
  // (for error reports; its cost is the size of the buffer).
  int64_t ByteOffsetOf(int32_t position) const;

 private:
  void Allocate();
  void DetectEncoding();
  void DetectBom(int32_t codePage, bool flag, const std::string& converterName = std::string());
  void PushBackBytes(const uint8_t* bytes, int32_t count);
  void FillBuffer();
  int32_t DecodeInto(int32_t at, int32_t room);

  TByteSource& stream_;
  int32_t kind_ = Utf8;
  TInvalidUtf8 invalidUtf8_ = TInvalidUtf8::Fail;
  UConverter* converter_ = nullptr;  // kind 0
  // Written before read ([1, limit_) decoded, [0] the push-back slot): grown without zeroing.
  rtl::TRawBuffer<char16_t> chars_;
  int32_t position_ = 1;
  int32_t limit_ = 1;
  rtl::TRawBuffer<uint8_t> bytes_;
  int32_t byteCount_ = 0;
  bool exhausted_ = false;
  int64_t streamBytes_ = 0;   // bytes taken from the stream
  int64_t droppedBytes_ = 0;  // bytes consumed without a character (an odd final byte of UTF-16)
};

}  // namespace xml
