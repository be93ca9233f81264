// The number-format engine: the text Excel shows for a value under a number-format string.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/format_settings.h"
#include "workbook/cells/rich_string.h"
#include "workbook/cells/ui_color.h"

namespace workbook {

class TCellValue;

// ---------------------------------------------------------------------------------------------
// Fill and spacing positions of a formatted text.

// One gap: the space at Position stands for the width of Chars.
struct TCharAndPos {
  int32_t Position = 0;
  std::u16string Chars;
  bool operator==(const TCharAndPos&) const = default;
};

// Where the fill character ("*x") and the gaps ("_x", unfilled "?") of a formatted text are.
struct TAdaptativeFormats {
  int32_t FillPosition = -1;
  std::vector<TCharAndPos> Spacings;  // sorted by position, one entry per position

  static TAdaptativeFormats Empty() { return {}; }
  bool IsEmpty() const { return FillPosition < 0 && Spacings.empty(); }

  void AddSpacing(std::u16string_view chars, int32_t position);
  void AddSpacingFromFormat(std::u16string_view format, int32_t index, int32_t position);
  void ShiftForInsert(int32_t position, int32_t count = 1);
  void ShiftForDelete(int32_t position, int32_t count = 1);
  void Append(const TAdaptativeFormats& other, int32_t offset);
  static TAdaptativeFormats Extract(const TAdaptativeFormats& source, int32_t start, int32_t count);
  std::u16string ApplySpacingChars(std::u16string_view text) const;
  bool operator==(const TAdaptativeFormats&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Format sections and conditions.

struct TFormatSection {
  std::u16string Text;
  int32_t ConditionStart = 0;  // 1-based position of the condition's "[" in the whole format; 0 = none
};

struct TResultCondition {
  bool RemoveSign = false;
  bool ComplementRemovesSign = false;
  bool NotMatched = false;
};

class TFormatSections {
 public:
  explicit TFormatSections(std::u16string_view format);

  struct Choice {
    bool Ok = false;
    std::u16string Text;
    bool RemoveSign = false;
    bool NotNumeric = false;
  };
  Choice GetSection(double x) const;
  // The index of the section a number is shown with, or -1 when no section takes it.
  int32_t GetSectionIndex(double x, bool& removeSign) const;
  bool ReformatsText() const;

  std::u16string Format;
  TFormatSection Sections[4];
  bool NumericSection[4] = {false, false, false, false};
  int32_t Count = 0;

  // Reads a condition at the 1-based position p of a "[" of Format; false when none is there.
  bool EvaluateCondition(int32_t p, double x, bool& matches, TResultCondition& result) const;
};

// ---------------------------------------------------------------------------------------------
// Locale brackets, culture names and native digits.

// The culture name of a Windows locale id ("en-US" for 0x409); empty when unknown.
std::u16string LcidToCultureName(uint32_t lcid);
// "0".."9" replaced by the characters of digit set n (0..39); other sets leave the text as it is.
std::u16string ToNativeDigits(std::u16string_view text, int32_t digitSet);
// The settings of a culture from the platform's locale data; false when the culture is unknown.
bool TryGetCultureFormatSettings(std::u16string_view cultureName, rtl::TFormatSettings& settings);

// Reads "[$text-hex]" at position; see the engine notes. Acts only when "[$" stands there and at least
// four characters remain.
void ParseLocaleBracket(std::u16string_view section, rtl::TFormatSettings& settings, int32_t& calendar,
                        int32_t& digitSet, int32_t& position, std::u16string& result, bool quoted);

// Excel formats for the user's short date and short date-time (built-in formats 14 and 22).
std::u16string GetLocalShortDateFormat();
std::u16string GetLocalShortDateTimeFormat();

// ---------------------------------------------------------------------------------------------
// Fractions.

struct TContinuedFractionResult {
  double Numerator = 0;
  double Denominator = 1;
};
TContinuedFractionResult ContinuedFraction(double value, double maxDenominator);

// ---------------------------------------------------------------------------------------------
// Rendering.

// How many significant digits the General format shows: 0 means 10 and 11.
struct TGeneralDigits {
  int32_t Digits = 0;
  int32_t LongDigits = 0;
  static TGeneralDigits Default() { return {}; }
  static TGeneralDigits Create(int32_t digits, int32_t longDigits) { return {digits, longDigits}; }
};

// What a number format needs of the workbook it formats for.
class INumberFormatWorkbook {
 public:
  virtual ~INumberFormatWorkbook() = default;
  virtual bool GetDates1904() const = 0;
  virtual bool GetHideZeroValues() const = 0;
  virtual int32_t GetPaletteSize() const { return 56; }
  // ARGB of palette entry 1..56.
  virtual uint32_t GetPaletteColorArgb(int32_t index) const = 0;
};

// The kind of a value handed to the number-format engine.
enum class TFormatValueKind : uint8_t { Empty, Number, DateTime, String, Boolean, Error, Other };

// A value to format, independent of the cell model's types.
struct TFormatValue {
  TFormatValueKind Kind = TFormatValueKind::Empty;
  double Number = 0;    // Number and DateTime (days since 1899-12-30)
  std::u16string Text;  // String; the plain text for Other
  bool Boolean = false;
  int32_t ErrorCode = 0;
  bool HasRuns = false;  // a string with font runs

  static TFormatValue FromNumber(double v) { return {TFormatValueKind::Number, v, {}, false, 0, false}; }
  static TFormatValue FromDateTime(double v) { return {TFormatValueKind::DateTime, v, {}, false, 0, false}; }
  static TFormatValue FromString(std::u16string s, bool hasRuns = false) {
    return {TFormatValueKind::String, 0, std::move(s), false, 0, hasRuns};
  }
  static TFormatValue FromBoolean(bool b) { return {TFormatValueKind::Boolean, 0, {}, b, 0, false}; }
  static TFormatValue FromError(int32_t code) { return {TFormatValueKind::Error, 0, {}, false, code, false}; }
};

// The full result of one formatting call.
struct TNumberFormatResult {
  std::u16string Text;
  bool HasColor = false;
  uint32_t Color = 0;  // ARGB, valid when HasColor
  bool HasDate = false;
  bool HasTime = false;
  int32_t PercentCount = 0;
  bool KeptRuns = false;  // a string value kept its own text and runs
  TAdaptativeFormats Adaptative;
};

// The row of "#" shown for numbers no section accepts and dates that cannot be shown.
inline constexpr std::u16string_view kOverflowText = u"###################";

// The General text of a value.
std::u16string FormatGeneralValue(const TFormatValue& value,
                                  TGeneralDigits digits = TGeneralDigits::Default());
// The General text of a number (sign included).
std::u16string FormatGeneralNumberText(double x, TGeneralDigits digits = TGeneralDigits::Default());
void AppendGeneralNumberText(double x, TGeneralDigits digits, std::u16string& out);

class TWbNumberFormat {
 public:
  // The core: every other entry point ends here.
  static TNumberFormatResult FormatValueWithOptions(const TFormatValue& value, std::u16string_view format,
                                                    const INumberFormatWorkbook* workbook,
                                                    TGeneralDigits digits, bool hideZero,
                                                    std::u16string_view overflowText);
  // The text Excel shows; hide-zero taken from the workbook, default digits, 19 "#" overflow.
  static std::u16string FormatValue(const TFormatValue& value, std::u16string_view format,
                                    const INumberFormatWorkbook* workbook = nullptr);
  static TNumberFormatResult FormatValueEx(const TFormatValue& value, std::u16string_view format,
                                           const INumberFormatWorkbook* workbook = nullptr);
  static bool IsDateTimeFormat(std::u16string_view format);

  // Cell values: a formula shows its cached result; a string with font runs keeps them unless the format
  // has a text section of its own.
  static TFormatValue ToFormatValue(const TCellValue& value);
  static std::u16string FormatValue(const TCellValue& value, std::u16string_view format,
                                    const INumberFormatWorkbook* workbook = nullptr);
  // The colour is set when the chosen section has a colour bracket and left as passed otherwise.
  static TRichString FormatValueRich(const TCellValue& value, std::u16string_view format, TUIColor& color,
                                     const INumberFormatWorkbook* workbook = nullptr);
  static TRichString FormatValueEx(const TCellValue& value, std::u16string_view format, TUIColor& color,
                                   const INumberFormatWorkbook* workbook, bool& hasDate, bool& hasTime,
                                   TAdaptativeFormats* adaptative = nullptr);
};

// A number format parsed once. Its sections are split when it is made, and each section of a common
// kind (General, fixed decimals with grouping, percent and literal text, dates and times of plain
// letters and separators) keeps a plan that shows a number with no further parsing and no work space
// on the heap; every other section, and values outside what a plan covers, go through the full
// engine. The text is always the one TWbNumberFormat::FormatValue gives.
class TCompiledNumberFormat {
 public:
  struct Plan;
  explicit TCompiledNumberFormat(std::u16string_view format);
  ~TCompiledNumberFormat();
  TCompiledNumberFormat(const TCompiledNumberFormat&) = delete;
  TCompiledNumberFormat& operator=(const TCompiledNumberFormat&) = delete;

  const std::u16string& Format() const { return format_; }
  // The General format: a text shows as written.
  bool IsGeneral() const { return general_; }
  // Appends the text of a number.
  void AppendNumber(double x, const INumberFormatWorkbook* workbook, std::u16string& out) const;
  std::u16string FormatNumber(double x, const INumberFormatWorkbook* workbook = nullptr) const;
  std::u16string FormatValue(const TFormatValue& value,
                             const INumberFormatWorkbook* workbook = nullptr) const;
  // The text of a cell value with the colour of the section used, as TWbNumberFormat::FormatValueRich
  // gives it: numbers (and formula results) of a format without brackets, and texts of the General
  // format, take no per-cell parsing; the rest goes to the full engine.
  TRichString FormatValueRich(const TCellValue& value, TUIColor& color,
                              const INumberFormatWorkbook* workbook = nullptr) const;
  // The same into out, whose storage is kept: numbers and general texts take no allocation once out
  // has grown to the texts shown.
  void FormatValueRichInto(const TCellValue& value, TUIColor& color, const INumberFormatWorkbook* workbook,
                           TRichString& out) const;
  // Whether the number x is shown by a plan (a test hook: false means the full engine shows it).
  bool HasPlanFor(double x) const {
    std::u16string ignored;
    return AppendFast(x, ignored);
  }

 private:
  bool AppendFast(double x, std::u16string& out) const;
  bool AppendFixed(const Plan& plan, double x, bool removeSign, std::u16string& out) const;
  std::u16string format_;
  TFormatSections sections_;
  bool general_ = false;
  bool brackets_ = false;  // the format has a "[": colours, conditions, locales
  std::unique_ptr<Plan> plans_[4];
};

// Compiled number formats by key (the format index of a workbook); a key whose text changed is
// compiled again. A compiled format stays alive as long as the cache, so references handed out
// never dangle.
class TNumberFormatCache {
 public:
  const TCompiledNumberFormat& Get(int32_t key, std::u16string_view format);
  void Clear();

 private:
  static constexpr int32_t kDirectKeys = 4096;
  std::vector<std::unique_ptr<TCompiledNumberFormat>> direct_;
  std::map<int32_t, std::unique_ptr<TCompiledNumberFormat>> other_;
  std::vector<std::unique_ptr<TCompiledNumberFormat>> retired_;
};

}  // namespace workbook
