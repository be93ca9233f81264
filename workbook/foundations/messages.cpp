/*
 * Turns error codes and small indexes into text and fills arguments into message patterns.
 * RaiseCoreError goes through FormatErrorMessage, which copies the stored text under MessageLock
 * and hands it to Compose when there are arguments; the StrFormat family enters Compose directly.
 * Compose copies the pattern and leaves each argument to ArgText, where the invariant flag picks
 * the separators. Formula symbols and error values sit in tables built on first use and are read
 * without that lock.
 */
#include "workbook/foundations/messages.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "platform/rtl/convert.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/format_settings.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

namespace {

// Indexed by code. The codes run from 0 without a gap in the order of the include, so row i is the
// text of code i.
const char16_t* const kCoreMessages[] = {
#define TESS_CORE_MESSAGE(name, code, text) text,
#include "workbook/foundations/core_messages.inc"
#undef TESS_CORE_MESSAGE
};
static_assert(std::size(kCoreMessages) == CoreMessageCount);

const char16_t* const kLocalizedWords[4] = {u"Custom", u"Series", u"AM", u"PM"};

const char16_t* const kCheckMessages[] = {
#define TESS_CF_CHECK_MESSAGE(name, code, text) text,
#include "workbook/foundations/conditional_format_checks.inc"
#undef TESS_CF_CHECK_MESSAGE
};
static_assert(std::size(kCheckMessages) == CFCheckMessageCount);

// Positions are the indexes callers pass to GetFormulaSymbol, so an entry may not be moved;
// BoolToFormulaText relies on TRUE at 1 and FALSE at 2.
const char16_t* const kFormulaSymbolTexts[39] = {
    u"#", u"TRUE", u"FALSE", u"=", u".",  u",", u",",  u",", u"",      u"{", u"}", u"(", u")",
    u";", u",",    u"$",     u":", u"'",  u"!", u"[",  u"]", u"TABLE", u"+", u"-", u"*", u"/",
    u"^", u"%",    u"&",     u"<", u"<=", u"=", u">=", u">", u"<>",    u"R", u"C", u"[", u"]",
};

// Built once: empty resource texts become one space.
struct FormulaSymbols {
  std::array<std::u16string, 39> texts;
  std::array<char16_t, 39> chars;
  FormulaSymbols() {
    for (size_t i = 0; i < texts.size(); ++i) {
      texts[i] = kFormulaSymbolTexts[i];
      if (texts[i].empty()) texts[i] = u" ";
      // Keeps the first character alone, so TRUE gives T and <= gives <. The replacement above
      // ensures that there is one.
      chars[i] = texts[i][0];
    }
  }
};

const FormulaSymbols& Symbols() {
  static const FormulaSymbols symbols;
  return symbols;
}

// Indexed directly by error code. Slots between the codes stay empty, and NormalizeErrorCode takes
// an empty slot as the sign of an unknown code.
struct ErrorValueTable {
  std::array<std::u16string, ErrorCode::Field + 1> texts;
  ErrorValueTable() {
    texts[ErrorCode::Null] = u"#NULL!";
    texts[ErrorCode::Div0] = u"#DIV/0!";
    texts[ErrorCode::Value] = u"#VALUE!";
    texts[ErrorCode::Ref] = u"#REF!";
    texts[ErrorCode::Name] = u"#NAME?";
    texts[ErrorCode::Num] = u"#NUM!";
    texts[ErrorCode::NA] = u"#N/A";
    texts[ErrorCode::GettingData] = u"#GETTING_DATA";
    texts[ErrorCode::Calc] = u"#CALC!";
    texts[ErrorCode::Spill] = u"#SPILL!";
    texts[ErrorCode::Field] = u"#FIELD!";
  }
};

const ErrorValueTable& ErrorValues() {
  static const ErrorValueTable table;
  return table;
}

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Negative values appear in two's complement, so -1 gives FFFFFFFF. The width is a minimum filled
// with zeros: 255 with X4 gives 00FF, and a longer number is not cut.
std::u16string HexText(int32_t value, std::u16string_view spec) {
  // spec starts with X or x; an optional decimal width follows (default 1).
  int width = 1;
  if (spec.size() > 1) {
    int32_t w = 0;
    // A width that is no number or lies outside 0 to 255 is ignored and the default of 1 stays.
    if (TryParseInt(spec.substr(1), w) && w >= 0 && w < 256) width = w;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, spec[0] == u'x' ? "%x" : "%X", static_cast<uint32_t>(value));
  std::string s = buf;
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return Ascii(s);
}

// Dispatches on the type held by the argument. The hexadecimal spec counts for int32_t alone, so
// an int64_t is written in decimal whatever the spec, and the invariant flag matters just for
// doubles and currency amounts.
std::u16string ArgText(const TFormatArg& arg, std::u16string_view spec, bool invariant) {
  struct Visitor {
    std::u16string_view spec;
    bool invariant;
    std::u16string operator()(int32_t v) const {
      if (!spec.empty() && (spec[0] == u'X' || spec[0] == u'x')) return HexText(v, spec);
      return Ascii(std::to_string(v));
    }
    std::u16string operator()(bool v) const { return BoolToFormulaText(v); }
    std::u16string operator()(char16_t v) const { return std::u16string(1, v); }
    std::u16string operator()(double v) const { return FormatFloatCulture(v, spec, invariant); }
    std::u16string operator()(const std::u16string& v) const { return v; }
    std::u16string operator()(int64_t v) const { return Ascii(std::to_string(v)); }
    std::u16string operator()(TCurrency v) const {
      return FormatGeneral(
          CurrencyToDouble(v.Value), 19, 0,
          invariant ? GetInvariantFormatSettings().Format() : GetCurrentFormatSettings().Format());
    }
    std::u16string operator()(TNothingArg) const { return std::u16string(); }
  };
  return std::visit(Visitor{spec, invariant}, arg);
}

// One pass from left to right. A malformed item or an index without an argument is no error but
// stays in the output as written: with one argument, "{0} {5}" keeps its "{5}". Argument text goes
// straight to the output and is not scanned again, so braces inside it are literal.
std::u16string Compose(std::u16string_view format, TFormatArgs args, bool invariant) {
  // Signed, so that an empty argument list gives -1 and even index 0 is refused.
  const int64_t argsHigh = static_cast<int64_t>(args.size()) - 1;
  std::u16string out;
  out.reserve(format.size() + 16);
  const size_t n = format.size();
  size_t i = 0;
  while (i < n) {
    char16_t c = format[i];
    if (c == u'}') {
      // A doubled closing brace gives one; a single one outside an item is copied as it is.
      if (i + 1 < n && format[i + 1] == u'}') {
        out += u'}';
        i += 2;
      } else {
        out += c;
        ++i;
      }
      continue;
    }
    if (c != u'{') {
      out += c;
      ++i;
      continue;
    }
    // Tested before the item syntax, so "{{0}}" comes out as "{0}" and takes no argument.
    if (i + 1 < n && format[i + 1] == u'{') {
      out += u'{';
      i += 2;
      continue;
    }
    // An item: digits, optional ":format", "}".
    const rtl::TDigitRun digits = rtl::ReadDigits(format, i + 1);
    size_t j = i + 1 + digits.Count;
    const int64_t index = digits.Value;
    bool ok = digits.Count > 0 && !digits.Overflow && index <= argsHigh;
    std::u16string_view spec;
    if (ok) {
      if (j < n && format[j] == u':') {
        // The spec runs to the first closing brace and so cannot contain one itself.
        size_t close = format.find(u'}', j + 1);
        if (close == std::u16string_view::npos) {
          ok = false;
        } else {
          spec = format.substr(j + 1, close - j - 1);
          j = close;
        }
      }
      // Without a spec the closing brace must follow the digits at once; "{0 }" is not an item.
      if (ok && (j >= n || format[j] != u'}')) ok = false;
    }
    if (!ok) {
      // Consumes the opening brace alone. The characters after it pass through the loop again, so
      // a valid item further on is still filled in.
      out += u'{';
      ++i;
      continue;
    }
    out += ArgText(args[static_cast<size_t>(index)], spec, invariant);
    i = j + 1;
  }
  return out;
}

}  // namespace

// A function-local static is built on first use, so the lock is ready even for static initializers
// of other files.
std::mutex& MessageLock() {
  static std::mutex lock;
  return lock;
}

std::u16string LoadResStringLocked(std::u16string_view text) {
  // The mutex is not recursive: a thread that already holds MessageLock() must not call this.
  std::lock_guard<std::mutex> guard(MessageLock());
  return std::u16string(text);
}

std::u16string CoreMessageText(int32_t code) {
  if (code < 0 || code >= CoreMessageCount) return std::u16string();
  return LoadResStringLocked(kCoreMessages[code]);
}

std::u16string CoreMessageText(TCoreError code) { return CoreMessageText(static_cast<int32_t>(code)); }

std::u16string FormatErrorMessage(TCoreError code, TFormatArgs args) {
  std::u16string text = CoreMessageText(code);
  // Skipping the formatter keeps doubled braces and placeholders exactly as stored.
  if (args.empty()) return text;
  return StrFormat(text, args);
}

std::u16string FormatErrorMessage(TCoreError code, std::initializer_list<TFormatArg> args) {
  return FormatErrorMessage(code, TFormatArgs(args.begin(), args.size()));
}

void RaiseCoreError(TCoreError code, TFormatArgs args) {
  throw EVadiDazCoreException(FormatErrorMessage(code, args), static_cast<int32_t>(code));
}

void RaiseCoreError(TCoreError code, std::initializer_list<TFormatArg> args) {
  RaiseCoreError(code, TFormatArgs(args.begin(), args.size()));
}

std::u16string StrFormat(std::u16string_view format, TFormatArgs args) {
  return Compose(format, args, false);
}
std::u16string StrFormat(std::u16string_view format, std::initializer_list<TFormatArg> args) {
  return Compose(format, TFormatArgs(args.begin(), args.size()), false);
}
std::u16string StrFormatInvariant(std::u16string_view format, TFormatArgs args) {
  return Compose(format, args, true);
}
std::u16string StrFormatInvariant(std::u16string_view format, std::initializer_list<TFormatArg> args) {
  return Compose(format, TFormatArgs(args.begin(), args.size()), true);
}

std::u16string FormatFloatCulture(double value, std::u16string_view pattern, bool invariant) {
  const rtl::TFormatSettings& fs =
      invariant ? GetInvariantFormatSettings().Format() : GetCurrentFormatSettings().Format();
  // No message of the engine uses a float pattern: every pattern writes the general format.
  (void)pattern;
  return FormatGeneral(value, 15, 0, fs);
}

// Mode 0 selects the invariant settings. Exponents start earlier than in FormatFloatCulture: 1e14
// gives 1E+14 here and 100000000000000 there.
std::u16string DoubleToStrInvariant(double value) { return DoubleToStrCulture(value, 0); }

std::u16string GetLocalizedWord(int32_t index) {
  if (index < 0 || index >= 4) RaiseRangeError();
  return LoadResStringLocked(kLocalizedWords[index]);
}

std::u16string GetConditionalFormatCheckMessage(TCFCheck index) {
  const auto i = static_cast<int32_t>(index);
  if (i < 0 || i >= CFCheckMessageCount) RaiseRangeError();
  return LoadResStringLocked(kCheckMessages[i]);
}

void RaiseConditionalFormatError(TCFCheck index) {
  throw EVadiDazException(GetConditionalFormatCheckMessage(index));
}

std::u16string ErrorCodeToText(int32_t code) {
  // Replaces only codes outside the table's range. A gap inside it, such as 5, gives the empty
  // text; NormalizeErrorCode maps gaps to #N/A too.
  if (code < 0 || code > ErrorCode::Field) code = ErrorCode::NA;
  return ErrorValues().texts[static_cast<size_t>(code)];
}

int32_t NormalizeErrorCode(int32_t code) {
  return code >= 0 && code <= ErrorCode::Field && !ErrorValues().texts[static_cast<size_t>(code)].empty()
             ? code
             : ErrorCode::NA;
}

// The match is exact, including case. With raiseIfUnknown false, unknown text and a real "#N/A"
// give the same code, so the caller cannot tell them apart.
int32_t TextToErrorCode(std::u16string_view text, bool raiseIfUnknown) {
  const auto& table = ErrorValues();
  for (int32_t code : ErrorCode::All)
    if (table.texts[static_cast<size_t>(code)] == text) return code;
  if (raiseIfUnknown) RaiseCoreError(TCoreError::InvalidErrorCode, {std::u16string(text)});
  return ErrorCode::NA;
}

// The reference points into a static table, so callers may keep it without copying.
const std::u16string& GetFormulaSymbol(int32_t index) {
  if (index < 0 || index >= 39) RaiseRangeError();
  return Symbols().texts[static_cast<size_t>(index)];
}

char16_t GetFormulaSymbolChar(int32_t index) {
  if (index < 0 || index >= 39) RaiseRangeError();
  return Symbols().chars[static_cast<size_t>(index)];
}

const std::u16string& BoolToFormulaText(bool value) { return GetFormulaSymbol(value ? 1 : 2); }

}  // namespace workbook
