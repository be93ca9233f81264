// Text readers and writers of the delimited and fixed-width text import and export: a reader hands out
// one UTF-16 code unit at a time (negative at the end) or one line at a time; a writer takes text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/foundations/text_encoding.h"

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
  // The bytes decoded with the encoding (UTF-8 when none); with detectBom a leading byte-order mark of
  // UTF-8, UTF-16 or UTF-32 chooses the encoding instead and is left out.
  static TStringTextReader FromBytes(const std::vector<uint8_t>& bytes,
                                     const std::optional<TTextEncoding>& encoding, bool detectBom);

  int32_t Read() override { return pos_ < text_.size() ? text_[pos_++] : -1; }
  bool ReadLine(std::u16string& line) override;

 private:
  std::u16string text_;
  size_t pos_ = 0;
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
