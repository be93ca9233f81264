// Shows a cell value as text through its Excel number format: sections and conditions, colours, currency
// tags, elapsed times, date-time codes and number patterns, formatted by the run-time library. Anything
// the renderer does not understand shows the value's plain text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/format_settings.h"
#include "platform/rtl/variant.h"

namespace xls_compact {

// The condition of one format section.
struct TResultCondition {
  bool SupressNeg = false;      // chosen because its condition holds: shown without the minus sign
  bool SupressNegComp = false;  // the same when the second section is chosen because this one failed
  bool Complement = false;      // the condition is false for the value
  bool Assigned = false;        // the section has a condition
};

// The value rendered with the format. The colour (0x00BBGGRR) changes only when the chosen section starts
// with a known colour name; hasDate and hasTime tell whether date or time codes were used. Without
// settings the cached user settings supply the long date and time formats.
std::u16string RenderCellValue(const rtl::Variant& value, std::u16string_view format, bool dates1904,
                               uint32_t& color, bool& hasDate, bool& hasTime,
                               const rtl::TFormatSettings* settings = nullptr);
std::u16string FormatCellValueText(const rtl::Variant& value, std::u16string_view format, bool dates1904,
                                   uint32_t& color, const rtl::TFormatSettings* settings = nullptr);
// Whether the format shows dates or times (judged by rendering the number 10).
bool FormatHasDateOrTime(std::u16string_view format, bool& hasDate, bool& hasTime,
                         const rtl::TFormatSettings* settings = nullptr);

// A cell format parsed once: its sections, their conditions and colours, and the literal texts and
// run-time patterns of each section, so that a cell is shown with no parsing, no upper-case copy and no
// copy of the format settings. It shows exactly what RenderCellValue shows for the same format.
class TCompiledCellFormat {
 public:
  explicit TCompiledCellFormat(std::u16string_view format);
  ~TCompiledCellFormat();
  TCompiledCellFormat(const TCompiledCellFormat&) = delete;
  TCompiledCellFormat& operator=(const TCompiledCellFormat&) = delete;

  const std::u16string& Format() const { return format_; }
  std::u16string Render(const rtl::Variant& value, bool dates1904, uint32_t& color, bool& hasDate,
                        bool& hasTime, const rtl::TFormatSettings* settings = nullptr) const;
  std::u16string Render(const rtl::Variant& value, bool dates1904, uint32_t& color) const {
    bool hasDate = false, hasTime = false;
    return Render(value, dates1904, color, hasDate, hasTime);
  }
  // Whether a text shows as it is (no format, or a text section that only shows the text); its colour
  // is then set when the section gives one.
  bool ShowsTextAsItIs(uint32_t& color) const;
  // A number (isDate: the value is a date-time) appended to out.
  void AppendNumber(double x, bool isDate, bool dates1904, uint32_t& color, bool& hasDate, bool& hasTime,
                    const rtl::TFormatSettings* settings, std::u16string& out) const;

  struct TSection;
  struct TTextRule;

 private:
  std::u16string format_;
  std::vector<std::unique_ptr<TSection>> sections_;
  size_t numberSections_ = 0;  // the sections that show numbers: those before a text section
  std::unique_ptr<TTextRule> text_;
};

// The General text of a number as FloatToStr gives it with the user's decimal separator, written with
// std::to_chars and no heap work space.
void AppendPlainNumber(double x, std::u16string& out);

}  // namespace xls_compact
