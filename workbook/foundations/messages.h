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

// Number of entries of the core message table (codes 0 to 217).
inline constexpr int32_t CoreMessageCount = 218;

// The process-wide lock under which message texts are loaded.
std::mutex& MessageLock();

// Loads one message text while holding the message lock (texts are compiled in).
std::u16string LoadResStringLocked(std::u16string_view text);

// The core message of a code, as stored. An unknown code gives the empty text.
std::u16string CoreMessageText(int32_t code);

// The message of the code; with no arguments the text is returned unchanged, else StrFormat'ed.
std::u16string FormatErrorMessage(int32_t code, TFormatArgs args);
std::u16string FormatErrorMessage(int32_t code, std::initializer_list<TFormatArg> args = {});

// Raises EVadiDazCoreException with FormatErrorMessage and the code.
[[noreturn]] void RaiseCoreError(int32_t code, TFormatArgs args);
[[noreturn]] void RaiseCoreError(int32_t code, std::initializer_list<TFormatArg> args = {});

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
// The 14 conditional-format check messages.
std::u16string GetConditionalFormatCheckMessage(int32_t index);
[[noreturn]] void RaiseConditionalFormatError(int32_t index);

// Error values of cells ("#DIV/0!" is code 7).
std::u16string ErrorCodeToText(int32_t code);
int32_t TextToErrorCode(std::u16string_view text, bool raiseIfUnknown);

// Formula punctuation and keywords (0 to 38); an index outside raises ERangeError.
const std::u16string& GetFormulaSymbol(int32_t index);
char16_t GetFormulaSymbolChar(int32_t index);
const std::u16string& BoolToFormulaText(bool value);

}  // namespace workbook
