// Text readers and writers of the delimited and fixed-width text import and export: a reader hands out
// one UTF-16 code unit at a time (negative at the end) or one line at a time; a writer takes text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/foundations/streams.h"
#include "workbook/foundations/text_encoding.h"
#include "workbook/foundations/xml/text_stream_reader.h"

namespace workbook {

class ITextReader {
 public:
  virtual ~ITextReader() = default;
  // The next code unit, or -1 at the end of the text.
  virtual int32_t Read() = 0;
  // The next line without its end (CR, LF or CR LF); false at the end of the text.
  virtual bool ReadLine(std::u16string& line) = 0;
};

class ITextWriter {
 public:
  virtual ~ITextWriter() = default;
  virtual void Write(std::u16string_view text) = 0;
};

// A reader over text held in memory.
class TStringTextReader final : public ITextReader {
 public:
  explicit TStringTextReader(std::u16string text) : text_(std::move(text)) {}

  int32_t Read() override { return pos_ < text_.size() ? text_[pos_++] : -1; }
  bool ReadLine(std::u16string& line) override;

 private:
  std::u16string text_;
  size_t pos_ = 0;
};

// A reader that decodes bytes block by block as it reads them. A byte-order mark is taken with
// detectBom (UTF-8 and UTF-16 of both byte orders), and, whatever the flag, when it is the given
// encoding's own; bytes the encoding cannot decode raise "The file has invalid characters for the
// encoding used.". The bytes must outlive the reader.
class TDecodingTextReader final : public ITextReader {
 public:
  TDecodingTextReader(const uint8_t* data, size_t size, const TTextEncoding& encoding, bool detectBom)
      : stream_(data, size), reader_(stream_, encoding, detectBom) {}
  int32_t Read() override { return reader_.Read(); }
  bool ReadLine(std::u16string& line) override {
    if (reader_.Peek() < 0) {
      line.clear();
      return false;
    }
    line = reader_.ReadLine();
    return true;
  }

 private:
  TReadOnlyMemoryStream stream_;
  TVadiDazStreamReader reader_;
};

class TStringTextWriter final : public ITextWriter {
 public:
  void Write(std::u16string_view text) override { text_ += text; }
  const std::u16string& Text() const { return text_; }

 private:
  std::u16string text_;
};

// Column kinds of the text import: each field is converted (general), stored as typed (text) or left
// out (skip). Positions past the list are general.
enum class TColumnImportType : int32_t { General = 0, Text = 1, Skip = 2 };

}  // namespace workbook
