/*
 * Converts column numbers to letters, finds files, matches text without regard to case, recognises
 * dates typed as text and formats date values. The longest path is TryParseCellDate: it picks the
 * formats, DateLetters reduces the date format to its letter order and separator, the run-time
 * parser reads the text, and IsAcceptableDateText turns down some day-0 results.
 * IsDateNumberFormat uses the same DateLetters scan, and ReplaceOutsideQuotes builds on
 * XlsUpperCase and TextMatchesAt. The only lasting state is the two cached settings objects.
 * Failure shows in different ways: LocateFile raises, the Try functions return false, and date
 * formatting returns "##".
 */
#include "xls_compact/vocabulary/xls_utils.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/rtl/convert.h"
#include "platform/rtl/files.h"
#include "platform/rtl/unicode.h"
#include "xls_compact/vocabulary/xls_message.h"

namespace xls_compact {

// Letters have no zero digit, so 1 is subtracted before both the division and the remainder. For
// 52, 51 / 26 = 1 gives A and 51 % 26 = 25 gives Z, hence AZ. Zero and negative numbers give an
// empty string.
std::u16string ColumnNumberToLetters(int32_t column) {
  if (column <= 0) return {};
  std::u16string letters;
  if (column > 26) letters = ColumnNumberToLetters((column - 1) / 26);
  letters += static_cast<char16_t>(u'A' + (column - 1) % 26);
  return letters;
}

bool IsAbsolutePath(std::u16string_view fileName) {
  if (fileName.empty()) return false;
  if (fileName[0] == u'\\' || fileName[0] == u'/') return true;  // also a network share "\\server"
  if (fileName.size() >= 2 && fileName[1] == u':') {
    char16_t c = fileName[0];
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  }
  return false;
}

std::u16string ProgramFolder() {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  // readlink writes no terminating zero, so the path is built from the returned length. A failed
  // call falls back to the current directory.
  if (n <= 0) return u"./";
  std::string path(buf.data(), static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return rtl::Utf8ToUtf16(slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1));
}

std::u16string LocateFile(std::u16string_view basePath, std::u16string_view fileName) {
  auto exists = [](const std::u16string& name) { return rtl::FileExists(rtl::Utf16ToUtf8(name)); };
  if (IsAbsolutePath(fileName)) {
    std::u16string name(fileName);
    if (exists(name)) return name;
    RaiseMessage(ErrCantFindFile, {name});
  }
  size_t b = basePath.find_first_not_of(u' ');
  // A base path that is not blank is the only place searched: when the file is missing there, the
  // error is raised without trying the program's folder. Blanks are only tested for here; they
  // stay part of the candidate name.
  if (b != std::u16string_view::npos) {
    std::u16string candidate(basePath);
    if (candidate.back() != u'/' && candidate.back() != u'\\') candidate += u'/';
    candidate += fileName;
    if (exists(candidate)) return candidate;
    RaiseMessage(ErrCantFindFile, {candidate});
  }
  std::u16string candidate = ProgramFolder() + std::u16string(fileName);
  if (exists(candidate)) return candidate;
  RaiseMessage(ErrCantFindFile, {fileName});
}

void EnsureAmPmStrings(rtl::TFormatSettings& settings) {
  if (settings.TimeAMString.empty()) settings.TimeAMString = u"AM";
  if (settings.TimePMString.empty()) settings.TimePMString = u"PM";
}

const rtl::TFormatSettings& CachedCurrentFormatSettings() {
  // Built on the first call and never refreshed, so a later change of the user's locale does not
  // show here. The reference stays valid until the program ends.
  static const rtl::TFormatSettings settings = rtl::UserFormatSettings();
  return settings;
}

const rtl::TFormatSettings& CachedEnUsFormatSettings() {
  static const rtl::TFormatSettings settings = rtl::TFormatSettings::EnUS();
  return settings;
}

bool TryValToFloat(std::u16string_view text, double& value) {
  value = 0;
  // sign? (digits [. digits?] | . digits) ([eE] sign? digits)?
  std::string a;
  size_t i = 0;
  const size_t n = text.size();
  // Copies a run of digits into the narrow buffer and returns how many there were, which lets the
  // caller tell "1." and ".5" from a lone ".".
  auto digits = [&]() {
    size_t start = i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') a += static_cast<char>(text[i++]);
    return i - start;
  };
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    // std::from_chars accepts a minus but no leading plus, so the plus is checked and then
    // dropped. A plus in the exponent is allowed there and is copied.
    if (text[i] == u'-') a += '-';
    ++i;
  }
  size_t intDigits = digits();
  size_t fracDigits = 0;
  if (i < n && text[i] == u'.') {
    a += '.';
    ++i;
    fracDigits = digits();
  }
  if (intDigits + fracDigits == 0) return false;
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    a += 'e';
    ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) a += static_cast<char>(text[i++]);
    if (digits() == 0) return false;
  }
  if (i != n) return false;
  double v = 0;
  auto res = std::from_chars(a.data(), a.data() + a.size(), v);
  // Well-formed text can still be out of range: "1e999" fails here, and value keeps the 0 set at
  // the start.
  if (res.ec != std::errc() || res.ptr != a.data() + a.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

std::u16string XlsUpperCase(std::u16string_view text) {
  if (text.empty()) return {};
  // Upper-casing can lengthen text, so 16 spare characters cover the usual case. If they are too
  // few, ICU reports the length it needs and the second attempt runs with exactly that size. Any
  // other error returns the input unchanged.
  std::u16string out(text.size() + 16, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = u_strToUpper(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                               reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                               "", &err);
    if (U_SUCCESS(err)) {
      out.resize(static_cast<size_t>(len));
      return out;
    }
    if (err != U_BUFFER_OVERFLOW_ERROR) break;
    out.assign(static_cast<size_t>(len), u'\0');
  }
  return std::u16string(text);
}

bool TextMatchesAt(std::u16string_view pattern, std::u16string_view text, size_t position) {
  if (pattern.empty()) return true;
  if (position == 0) return false;
  size_t start = position - 1;
  // The start is compared with the length first, so that the subtraction cannot wrap around.
  // Position 7 in a text of 5 gives start 6 and is false.
  if (start > text.size() || pattern.size() > text.size() - start) return false;
  return text.substr(start, pattern.size()) == pattern;
}

std::u16string ReplaceOutsideQuotes(std::u16string_view text, std::u16string_view pattern,
                                    std::u16string_view replacement) {
  if (pattern.empty()) return std::u16string(text);
  std::u16string upper = XlsUpperCase(text);
  std::u16string upperPattern = XlsUpperCase(pattern);
  if (upper.size() != text.size()) {
    // Full case mapping changed the length (ß -> SS): compare character by character instead, so
    // positions in the upper-cased text stay those of the input.
    upper.assign(text);
    for (char16_t& c : upper) c = static_cast<char16_t>(u_toupper(c) <= 0xFFFF ? u_toupper(c) : c);
  }
  std::u16string out;
  bool inQuotes = false;
  size_t i = 0;
  // The upper-cased copy serves for comparing and the input for copying, both at the same index,
  // which is why their lengths must agree. With the pattern AMPM and the replacement AM/PM, h
  // "ampm" AMPM becomes h "ampm" AM/PM.
  while (i < text.size()) {
    if (upper[i] == u'"') inQuotes = !inQuotes;
    if (!inQuotes && TextMatchesAt(upperPattern, upper, i + 1)) {
      out += replacement;
      i += upperPattern.size();
    } else {
      out += text[i];
      ++i;
    }
  }
  return out;
}

namespace {

bool IsNonNegativeInteger(std::u16string_view s) {
  // An empty piece does not count as a number, so "1..2" is not seen as a plain dotted number by
  // IsAcceptableDateText.
  if (s.empty()) return false;
  for (char16_t c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

bool ContainsAny(std::u16string_view text, std::u16string_view chars) {
  return text.find_first_of(chars) != std::u16string_view::npos;
}

}  // namespace

bool IsAcceptableDateText(std::u16string_view text, rtl::TDateTime value) {
  if (!std::isfinite(value) || std::trunc(value) != 0) return true;
  std::u16string s(text);
  // The added dot closes the last piece, so each piece ends at a dot. With a day part of 0, "1.5"
  // yields two pieces and is refused, "1.2.3" is refused at its third piece, while "12" with one
  // piece and "10:30", which is no integer, are accepted.
  s += u'.';
  size_t pos = 0;
  int pieces = 0;
  for (;;) {
    size_t dot = s.find(u'.', pos);
    if (dot == std::u16string::npos) return pieces != 2;
    if (!IsNonNegativeInteger(std::u16string_view(s).substr(pos, dot - pos))) return true;
    if (++pieces == 3) return false;
    pos = dot + 1;
  }
}

namespace {

// The date letters of a number format (d, m, y in lower case) in their order, and the first date
// separator found between them; quoted texts, bracketed parts and escaped characters are skipped.
std::u16string DateLetters(std::u16string_view format, char16_t* separator) {
  // Repeated letters collapse into one: "dd/mm/yyyy" gives dmy with '/', and "mmm-yy" gives my
  // with '-'. An unclosed quote or bracket ends the scan with the letters found so far. The
  // separator must hold 0 on entry, and a null pointer means it is not wanted.
  std::u16string letters;
  for (size_t i = 0; i < format.size(); ++i) {
    const char16_t c = format[i];
    if (c == u'"') {
      const size_t close = format.find(u'"', i + 1);
      if (close == std::u16string_view::npos) break;
      i = close;
    } else if (c == u'[') {
      const size_t close = format.find(u']', i + 1);
      if (close == std::u16string_view::npos) break;
      i = close;
    } else if (c == u'\\' || c == u'_' || c == u'*') {
      // These three characters take the next one as an operand, so that character is not a date
      // letter.
      ++i;
    } else if (c == u';') {
      break;  // the first section says it
    } else {
      const char16_t lower = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
      if (lower == u'd' || lower == u'm' || lower == u'y') {
        if (letters.empty() || letters.back() != lower) letters += lower;
      } else if (separator && *separator == 0 && !letters.empty() && (c == u'/' || c == u'-' || c == u'.')) {
        *separator = c;
      }
    }
  }
  return letters;
}

}  // namespace

bool IsDateNumberFormat(std::u16string_view format) {
  char16_t separator = 0;
  const std::u16string letters = DateLetters(format, &separator);
  // A day or year letter settles it. The letter m alone may mean minutes: "h:mm" yields m and no
  // separator, so the answer is false.
  if (letters.find_first_of(u"dy") != std::u16string::npos) return true;
  return letters == u"m" && separator != 0;
}

bool TryParseCellDate(std::u16string_view text, rtl::TDateTime& value, std::u16string& numberFormat,
                      bool& hasDate, bool& hasTime, std::u16string_view dateFormat,
                      std::u16string_view timeFormat, const rtl::TFormatSettings* settings) {
  const rtl::TFormatSettings& fs = settings ? *settings : CachedCurrentFormatSettings();
  std::u16string df = dateFormat.empty() ? fs.ShortDateFormat : std::u16string(dateFormat);
  std::u16string tf = timeFormat.empty() ? ReplaceOutsideQuotes(fs.ShortTimeFormat, u"AMPM", u"AM/PM")
                                         : std::u16string(timeFormat);
  // The parser works on a changed copy, so the caller's or cached settings stay as they were. It
  // receives only the letter order, such as dmy, while the returned number format keeps the full
  // date format.
  rtl::TFormatSettings parseSettings = fs;
  parseSettings.ShortDateFormat = df;
  // The order and separator of the date format itself: 07/04/2008 under dd/mm/yyyy is 7 April.
  char16_t separator = 0;
  const std::u16string letters = DateLetters(df, &separator);
  if (!letters.empty()) parseSettings.ShortDateFormat = letters;
  if (separator != 0) parseSettings.DateSeparator = separator;
  value = 0;
  bool result = rtl::TryStrToDate(text, value, parseSettings) && IsAcceptableDateText(text, value);
  if (!result) value = 0;
  const char16_t dateChars[] = {u'.', u'/', u'-', fs.DateSeparator, 0};
  const char16_t timeChars[] = {u':', fs.TimeSeparator, 0};
  // A failed parse has set value to 0, so hasDate is then false whatever separators the text has.
  // hasTime looks at the characters alone and can be true, with a time format proposed, even when
  // the result is false.
  hasDate = ContainsAny(text, dateChars) && std::trunc(value) > 0;
  hasTime = ContainsAny(text, timeChars);
  if (!hasDate && !hasTime) result = false;
  numberFormat.clear();
  if (hasDate) numberFormat = df;
  if (hasTime) {
    if (!numberFormat.empty()) numberFormat += u' ';
    numberFormat += tf;
  }
  return result;
}

std::u16string FormatDateTimeSafe(std::u16string_view format, rtl::TDateTime value, bool dates1904,
                                  const rtl::TFormatSettings& settings) {
  try {
    // Day 0 of the 1904 system is 1 January 1904, which is day 1462 in the run-time's count. The
    // shift comes before the limits are checked, so they apply to the shifted value.
    if (dates1904) value += 1462;
    // Outside years 1..9999 there is no date to show.
    if (!std::isfinite(value) || value < -693593.0 || value >= 2958466.0) return u"##";
    return rtl::FormatDateTime(format, value, settings);
  } catch (...) {
    return u"##";
  }
}

std::u16string FormatDateTimeSafe(std::u16string_view format, rtl::TDateTime value, bool dates1904) {
  // Asks for the user's settings on each call instead of taking the cached copy.
  return FormatDateTimeSafe(format, value, dates1904, rtl::UserFormatSettings());
}

TXlsCellRange OffsetCellRange(const TXlsCellRange& range, int32_t rowOffset, int32_t colOffset) {
  // Nothing is clamped: an offset can take the result below 0 or past the sheet, and the caller
  // has to check.
  TXlsCellRange r = range;
  r.Top += rowOffset;
  r.Bottom += rowOffset;
  r.Left += colOffset;
  r.Right += colOffset;
  return r;
}

void ClearNamedRange(TXlsNamedRange& range) {
  range.Name.clear();
  range.RangeFormula.clear();
  range.OptionFlags = 0;
  range.NameSheetIndex = 0;
}

std::u16string VariantToText(const rtl::Variant& value) { return rtl::VarToStr(value); }

uint16_t AnchorTypeToFlag(TWbAnchorType t) {
  switch (t) {
    case at_MoveAndResize:
      return 0;
    case at_MoveAndDontResize:
      return 2;
    case at_DontMoveAndDontResize:
      return 3;
  }
  // Reached only by a value outside the enumeration, which is treated as move and resize.
  return 0;
}

}  // namespace xls_compact
