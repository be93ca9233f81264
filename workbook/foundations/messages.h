// Message tables of the engine's core errors, the composite formatter that fills "{0}", "{1}" ...,
// and the small vocabularies shared by the formula and value code (error values, formula symbols).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace workbook {

class TVadiDazFormatSettings;

// A 64-bit fixed-point amount with four decimals.
struct TCurrency {
  int64_t Value = 0;
};
// An argument that is written as nothing (pointers, interfaces, wide C strings).
struct TNothingArg {};

// One argument of the formatters.
using TFormatArg =
    std::variant<int32_t, bool, char16_t, double, std::u16string, int64_t, TCurrency, TNothingArg>;
using TFormatArgs = std::span<const TFormatArg>;

// The number of codes of a message table whose codes run 0, 1, 2 ... without a gap; -1 otherwise.
constexpr int32_t ConsecutiveCodeCount(std::initializer_list<int32_t> codes) {
  int32_t next = 0;
  for (const int32_t code : codes)
    if (code != next++) return -1;
  return next;
}

// The core messages by name; core_messages.inc is the one table of their names, codes and texts.
enum class TCoreError : int32_t {
#define TESS_CORE_MESSAGE(name, code, text) name = code,
#include "workbook/foundations/core_messages.inc"
#undef TESS_CORE_MESSAGE
};

// Number of entries of the core message table.
inline constexpr int32_t CoreMessageCount = ConsecutiveCodeCount({
#define TESS_CORE_MESSAGE(name, code, text) code,
#include "workbook/foundations/core_messages.inc"
#undef TESS_CORE_MESSAGE
});
static_assert(CoreMessageCount > 0, "core message codes run from 0 without a gap");

// The conditional-format check messages by name (conditional_format_checks.inc holds the table).
enum class TCFCheck : int32_t {
#define TESS_CF_CHECK_MESSAGE(name, code, text) name = code,
#include "workbook/foundations/conditional_format_checks.inc"
#undef TESS_CF_CHECK_MESSAGE
};
inline constexpr int32_t CFCheckMessageCount = ConsecutiveCodeCount({
#define TESS_CF_CHECK_MESSAGE(name, code, text) code,
#include "workbook/foundations/conditional_format_checks.inc"
#undef TESS_CF_CHECK_MESSAGE
});
static_assert(CFCheckMessageCount > 0, "conditional-format check codes run from 0 without a gap");

// The process-wide lock under which message texts are loaded.
std::mutex& MessageLock();

// Loads one message text while holding the message lock (texts are compiled in).
std::u16string LoadResStringLocked(std::u16string_view text);

// The core message of a code, as stored. An unknown code gives the empty text.
std::u16string CoreMessageText(int32_t code);
std::u16string CoreMessageText(TCoreError code);

// The message of the code; with no arguments the text is returned unchanged, else StrFormat'ed.
std::u16string FormatErrorMessage(TCoreError code, TFormatArgs args);
std::u16string FormatErrorMessage(TCoreError code, std::initializer_list<TFormatArg> args = {});

// Raises EVadiDazCoreException with FormatErrorMessage and the code.
[[noreturn]] void RaiseCoreError(TCoreError code, TFormatArgs args);
[[noreturn]] void RaiseCoreError(TCoreError code, std::initializer_list<TFormatArg> args = {});

// Composite formatting: doubles with the current (StrFormat) or invariant settings.
std::u16string StrFormat(std::u16string_view format, TFormatArgs args);
std::u16string StrFormat(std::u16string_view format, std::initializer_list<TFormatArg> args);
std::u16string StrFormatInvariant(std::u16string_view format, TFormatArgs args);
std::u16string StrFormatInvariant(std::u16string_view format, std::initializer_list<TFormatArg> args);

// A double with a float pattern (empty: general, 15 significant digits).
std::u16string FormatFloatCulture(double value, std::u16string_view pattern, bool invariant);
std::u16string DoubleToStrInvariant(double value);

// "Custom", "Series", "AM", "PM".
std::u16string GetLocalizedWord(int32_t index);
// The conditional-format check messages; an index outside the table raises ERangeError.
std::u16string GetConditionalFormatCheckMessage(TCFCheck index);
[[noreturn]] void RaiseConditionalFormatError(TCFCheck index);

// Error values of cells ("#DIV/0!" is code 7).
std::u16string ErrorCodeToText(int32_t code);
// A code of the table (0, 7, 15, 23, 29, 36, 42, 43, 48, 49, 50) as it is; any other reads as 42 (#N/A).
int32_t NormalizeErrorCode(int32_t code);
int32_t TextToErrorCode(std::u16string_view text, bool raiseIfUnknown);

// Formula punctuation and keywords (0 to 38); an index outside raises ERangeError.
const std::u16string& GetFormulaSymbol(int32_t index);
char16_t GetFormulaSymbolChar(int32_t index);
const std::u16string& BoolToFormulaText(bool value);

}  // namespace workbook
