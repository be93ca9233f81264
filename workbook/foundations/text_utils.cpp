/*
 * Classifies, case-maps, searches, edits, splits and compares UTF-16 text one code unit at a time,
 * with ICU supplying character properties and collation. Searches and prefix tests turn both texts
 * into a form chosen by the mode and then match exactly, while comparisons go to a cached collator
 * or to plain code-unit order. The two paths can therefore judge the same pair of texts
 * differently. Index arguments of the editing functions are clamped into the text, whereas the
 * searches answer a bad start with -1. The map comparers at the end do their own folding and take
 * no part in the modes.
 */
#include "workbook/foundations/text_utils.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <memory>
#include <mutex>

#include "platform/rtl/convert.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/format_settings.h"

namespace workbook {

// True for decimal digits of other scripts too, so subtracting u'0' from an accepted character
// need not give its value.
bool CharIsDigit(char16_t c) { return u_isdigit(c); }
bool CharIsLetter(char16_t c) { return u_isalpha(c); }
bool CharIsWhiteSpace(char16_t c) {
  return u_isUWhiteSpace(c) || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' ||
         c == 0x85 || c == 0xA0;
}
// ASCII is mapped by arithmetic without calling ICU. A result above U+FFFF does not fit one unit,
// so the character is then kept as it is.
char16_t CharToLower(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  UChar32 r = u_tolower(c);
  return r <= 0xFFFF ? static_cast<char16_t>(r) : c;
}
char16_t CharToUpper(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  UChar32 r = u_toupper(c);
  return r <= 0xFFFF ? static_cast<char16_t>(r) : c;
}

namespace {

bool UserLocaleIsTurkic() {
  const std::u16string& n = GetCurrentFormatSettings().LocaleName();
  return n.rfind(u"tr", 0) == 0 || n.rfind(u"az", 0) == 0;
}

// Maps unit by unit and never changes the length, so a position found in the mapped text is also
// the position in the original. The searches below depend on that. Surrogates have no mapping of
// their own, so characters above U+FFFF pass through unchanged.
std::u16string MapCase(std::u16string_view text, bool upper, bool turkic) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (turkic) {
      if (upper && c == u'i') {
        c = u'\u0130';
        continue;
      }
      if (!upper && c == u'I') {
        c = u'\u0131';
        continue;
      }
    }
    c = upper ? CharToUpper(c) : CharToLower(c);
  }
  return out;
}

// Collators: the root locale for the invariant modes, the user's locale for modes 2 and 3.
const icu::Collator* GetCollator(bool user, bool ignoreCase) {
  static std::mutex lock;
  static std::unique_ptr<icu::Collator> cache[2][2];
  // Held while a slot is looked up and filled. A filled slot is never replaced, so the pointer
  // stays usable after the lock is released.
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = cache[user ? 1 : 0][ignoreCase ? 1 : 0];
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::getRoot();
    if (user) {
      std::string name = rtl::Utf16ToUtf8(GetCurrentFormatSettings().LocaleName());
      // ICU locale names separate their parts with an underscore: "de-DE" becomes "de_DE".
      for (char& c : name)
        if (c == '-') c = '_';
      if (!name.empty()) locale = icu::Locale(name.c_str());
    }
    slot.reset(icu::Collator::createInstance(locale, status));
    // When no collator can be made for the locale, the root one takes its place. If that fails too
    // the slot stays empty, the caller gets null, and the next call tries again.
    if (U_FAILURE(status) || !slot) {
      status = U_ZERO_ERROR;
      slot.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    // Secondary strength ignores case but still tells accented letters apart; tertiary also sees
    // case.
    if (slot) slot->setStrength(ignoreCase ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
  }
  return slot.get();
}

// Reduces the result to -1, 0 or 1, since compare promises only a sign.
int32_t Ordinal(std::u16string_view a, std::u16string_view b) {
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Falls back to code-unit order when there is no collator or the comparison fails, so callers get
// an answer in either case.
int32_t Collate(std::u16string_view a, std::u16string_view b, bool user, bool ignoreCase) {
  const icu::Collator* coll = GetCollator(user, ignoreCase);
  if (coll == nullptr) return Ordinal(a, b);
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r =
      coll->compare(reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                    reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()), status);
  if (U_FAILURE(status)) return Ordinal(a, b);
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

// The searching operations: 1 and 5 upper-case invariantly, 3 with the user's locale, others exact.
std::u16string SearchForm(std::u16string_view text, int32_t mode) {
  if (mode == 1 || mode == 5) return MapCase(text, true, false);
  if (mode == 3) return MapCase(text, true, UserLocaleIsTurkic());
  return std::u16string(text);
}

// Brings an index into 0..size: for a five-character text -2 gives 0 and 7 gives 5. The end itself
// is allowed, which substr, erase and insert accept; anything beyond it would make them throw.
int32_t ClampIndex(int64_t v, size_t size) {
  if (v < 0) return 0;
  if (v > static_cast<int64_t>(size)) return static_cast<int32_t>(size);
  return static_cast<int32_t>(v);
}

}  // namespace

// A mode other than 0 or 1 returns the text unchanged.
std::u16string StrToLowerCulture(std::u16string_view text, int32_t cultureMode) {
  if (cultureMode == 0) return MapCase(text, false, false);
  if (cultureMode == 1) return MapCase(text, false, UserLocaleIsTurkic());
  return std::u16string(text);
}
std::u16string StrToUpperCulture(std::u16string_view text, int32_t cultureMode) {
  if (cultureMode == 0) return MapCase(text, true, false);
  if (cultureMode == 1) return MapCase(text, true, UserLocaleIsTurkic());
  return std::u16string(text);
}
std::u16string StrToLowerInvariant(std::u16string_view text) { return MapCase(text, false, false); }
std::u16string StrToUpperInvariant(std::u16string_view text) { return MapCase(text, true, false); }

std::u16string StrPadLeft(std::u16string_view text, int32_t width, char16_t pad) {
  // Compared as signed 64-bit values, so a negative width returns the text as it is instead of
  // becoming a huge unsigned length.
  if (static_cast<int64_t>(text.size()) >= width) return std::u16string(text);
  return std::u16string(static_cast<size_t>(width) - text.size(), pad) + std::u16string(text);
}

std::u16string StrReplace(std::u16string_view text, std::u16string_view oldText,
                          std::u16string_view newText) {
  // An empty oldText would be found at every position without advancing, and the loop would not
  // end.
  if (oldText.empty()) return std::u16string(text);
  std::u16string out;
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(oldText, pos);
    if (hit == std::u16string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(newText);
    // Continues behind the match in the source text, so inserted text is not searched again:
    // replacing "aa" with "b" in "aaa" gives "ba".
    pos = hit + oldText.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::u16string StrRemove(std::u16string_view text, int32_t index, int32_t count) {
  std::u16string out(text);
  size_t i = static_cast<size_t>(ClampIndex(index, text.size()));
  // A negative count removes nothing; one that is too large is cut off at the end by erase.
  size_t n = count < 0 ? 0 : static_cast<size_t>(count);
  out.erase(i, n);
  return out;
}

std::u16string StrInsert(std::u16string_view text, int32_t index, std::u16string_view value) {
  std::u16string out(text);
  out.insert(static_cast<size_t>(ClampIndex(index, text.size())), value);
  return out;
}

std::u16string StrSubstring(std::u16string_view text, int32_t start, int32_t length) {
  size_t s = static_cast<size_t>(ClampIndex(start, text.size()));
  if (length <= 0) return std::u16string();
  return std::u16string(text.substr(s, static_cast<size_t>(length)));
}

std::u16string StrSubstringFrom(std::u16string_view text, int32_t start) {
  return std::u16string(text.substr(static_cast<size_t>(ClampIndex(start, text.size()))));
}

int32_t StrIndexOf(std::u16string_view text, std::u16string_view sub, int32_t mode) {
  return StrIndexOfFrom(text, sub, 0, mode);
}
int32_t StrIndexOfFrom(std::u16string_view text, std::u16string_view sub, int32_t start, int32_t mode) {
  // A start equal to the length is valid: an empty sub is found there, any other gives -1.
  if (start < 0 || start > static_cast<int32_t>(text.size())) return -1;
  if (sub.empty()) return start;
  std::u16string t = SearchForm(text, mode), s = SearchForm(sub, mode);
  size_t hit = t.find(s, static_cast<size_t>(start));
  return hit == std::u16string::npos ? -1 : static_cast<int32_t>(hit);
}
int32_t StrIndexOfRange(std::u16string_view text, std::u16string_view sub, int32_t start, int32_t count,
                        int32_t mode) {
  int32_t hit = StrIndexOfFrom(text, sub, start, mode);
  // The sum is formed in 64 bits because start + count may exceed the int32_t range.
  if (hit < 0 || static_cast<int64_t>(hit) >= static_cast<int64_t>(start) + count) return -1;
  return hit;
}
int32_t StrLastIndexOf(std::u16string_view text, std::u16string_view sub, int32_t mode) {
  // Handled apart because the last index would be -1 here, which StrLastIndexOfRange rejects even
  // for an empty sub.
  if (text.empty()) return sub.empty() ? 0 : -1;
  return StrLastIndexOfFrom(text, sub, static_cast<int32_t>(text.size()) - 1, mode);
}
int32_t StrLastIndexOfFrom(std::u16string_view text, std::u16string_view sub, int32_t startIndex,
                           int32_t mode) {
  return StrLastIndexOfRange(text, sub, startIndex, startIndex + 1, mode);
}
// Tries start positions downwards, beginning with the one whose match ends exactly at startIndex.
// For "bc" in "abcabc" with startIndex 5 and count 3, lowest is 3 and the first try, 4, matches.
// With startIndex 4 it tries 3 and 2, stops at lowest 2 and returns -1, although "bc" also stands
// at 1.
int32_t StrLastIndexOfRange(std::u16string_view text, std::u16string_view sub, int32_t startIndex,
                            int32_t count, int32_t mode) {
  if (startIndex < 0 || startIndex >= static_cast<int32_t>(text.size()) || count < 0) return -1;
  if (sub.empty()) return startIndex;
  std::u16string t = SearchForm(text, mode), s = SearchForm(sub, mode);
  int64_t lowest = static_cast<int64_t>(startIndex) - count + 1;  // first character of the window
  int64_t pos = static_cast<int64_t>(startIndex) - static_cast<int64_t>(s.size()) + 1;
  for (; pos >= 0 && pos >= lowest; --pos)
    if (t.compare(static_cast<size_t>(pos), s.size(), s) == 0) return static_cast<int32_t>(pos);
  return -1;
}
int32_t StrIndexOfAny(std::u16string_view text, std::u16string_view chars) {
  return StrIndexOfAnyFrom(text, chars, 0);
}
int32_t StrIndexOfAnyFrom(std::u16string_view text, std::u16string_view chars, int32_t start) {
  if (start < 0) return -1;
  size_t hit = text.find_first_of(chars, static_cast<size_t>(start));
  return hit == std::u16string_view::npos ? -1 : static_cast<int32_t>(hit);
}
int32_t StrLastIndexOfAny(std::u16string_view text, std::u16string_view chars) {
  size_t hit = text.find_last_of(chars);
  return hit == std::u16string_view::npos ? -1 : static_cast<int32_t>(hit);
}
int32_t StrIndexOfOrdinal(std::u16string_view text, std::u16string_view sub) {
  size_t hit = text.find(sub);
  return hit == std::u16string_view::npos ? -1 : static_cast<int32_t>(hit);
}

std::vector<std::u16string> StrSplit(std::u16string_view text, std::u16string_view separators) {
  return StrSplitEx(text, separators, false);
}
std::vector<std::u16string> StrSplitEx(std::u16string_view text, std::u16string_view separators,
                                       bool dropEmpty) {
  std::vector<std::u16string> parts;
  std::u16string current;
  auto isSep = [&](char16_t c) {
    return separators.empty() ? CharIsWhiteSpace(c) : separators.find(c) != std::u16string_view::npos;
  };
  for (char16_t c : text) {
    if (isSep(c)) {
      // Each separator closes a part, even an empty one: ",a," gives "", "a" and "", or just "a"
      // with dropEmpty.
      if (!(dropEmpty && current.empty())) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // The last part has no separator behind it and is added here. With dropEmpty an empty text thus
  // gives an empty list.
  if (!(dropEmpty && current.empty())) parts.push_back(current);
  return parts;
}

bool StrStartsWithMode(std::u16string_view text, std::u16string_view affix, int32_t mode) {
  if (affix.size() > text.size()) return false;
  // Cutting to the affix's length before mapping is sound only because SearchForm keeps lengths.
  return SearchForm(text.substr(0, affix.size()), mode) == SearchForm(affix, mode);
}
bool StrEndsWithMode(std::u16string_view text, std::u16string_view affix, int32_t mode) {
  if (affix.size() > text.size()) return false;
  return SearchForm(text.substr(text.size() - affix.size()), mode) == SearchForm(affix, mode);
}

// Modes that collate count texts as equal when the collator finds no difference, which can hold
// for different code units, such as a composed and a decomposed accent. An unknown mode must be
// refused here, since StrCompareMode returns 0 for it.
bool StrEqualsMode(std::u16string_view a, std::u16string_view b, int32_t mode) {
  switch (mode) {
    case 0:
    case 4:
      return a == b;
    case 1:
    case 2:
    case 3:
    case 5:
      return StrCompareMode(a, b, mode) == 0;
    default:
      return false;
  }
}

int32_t StrCompareMode(std::u16string_view a, std::u16string_view b, int32_t mode) {
  switch (mode) {
    case 0:
    case 4:
      return Ordinal(a, b);
    case 1:
    case 5:
      return Collate(a, b, false, true);
    case 2:
      return Collate(a, b, true, false);
    case 3:
      return Collate(a, b, true, true);
    default:
      return 0;
  }
}

int32_t StrCompareSubMode(std::u16string_view a, int32_t indexA, std::u16string_view b, int32_t indexB,
                          int32_t length, int32_t mode) {
  auto piece = [length](std::u16string_view s, int32_t index) {
    size_t i = static_cast<size_t>(ClampIndex(index, s.size()));
    // The index is already within the text, and substr shortens a length that runs past the end.
    return s.substr(i, length < 0 ? 0 : static_cast<size_t>(length));
  };
  return StrCompareMode(piece(a, indexA), piece(b, indexB), mode);
}

int32_t StrSingleChar(std::u16string_view text) {
  return text.size() == 1 ? static_cast<int32_t>(text[0]) : -1;
}

uint32_t ShortNameKey(std::u16string_view text) {
  size_t n = text.size() < 8 ? text.size() : 8;
  uint32_t key = 0;
  for (size_t i = 1; i <= n; ++i) {
    // Shifts wrap after four characters, so the first and fifth of a longer name are added into
    // the same byte. "abcde" gives 0x626364C6, where C6 is 0x61 + 0x65. Different names can
    // therefore share a key.
    uint32_t shift = static_cast<uint32_t>((8 * (n - i)) % 32);
    key += static_cast<uint32_t>(text[i - 1] & 0xFF) << shift;
  }
  return key;
}

std::u16string IntToStrCulture(int64_t value, int32_t) {
  std::string s = std::to_string(value);
  return std::u16string(s.begin(), s.end());
}

std::u16string UnescapeUriString(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'%') {
      out += text[i];
      continue;
    }
    // Both digits must exist before they are read: "%4" at the end is refused here.
    if (i + 2 >= text.size()) {
      throw rtl::EConvertError("'" + rtl::Utf16ToUtf8(text.substr(i)) +
                               "' is not a valid hexadecimal escape");
    }
    const int h = rtl::HexDigitValue(text[i + 1]), l = rtl::HexDigitValue(text[i + 2]);
    if (h < 0 || l < 0)
      throw rtl::EConvertError("'" + rtl::Utf16ToUtf8(text.substr(i, 3)) +
                               "' is not a valid hexadecimal escape");
    out += static_cast<char16_t>(h * 16 + l);
    // Skips the two digits; the loop's own step passes the percent sign.
    i += 2;
  }
  return out;
}

size_t TWbStringComparer::operator()(std::u16string_view s) const {
  return std::hash<std::u16string_view>()(s);
}
int32_t TWbStringComparer::Compare(std::u16string_view a, std::u16string_view b) const {
  return Ordinal(a, b);
}

// Folds with the same CharToLower as the equality below. Both must change together, or equal keys
// would land in different buckets.
size_t TWbIStringComparer::operator()(std::u16string_view s) const {
  size_t h = 1469598103934665603ull;
  for (char16_t c : s) {
    h ^= CharToLower(c);
    h *= 1099511628211ull;
  }
  return h;
}
bool TWbIStringComparer::operator()(std::u16string_view a, std::u16string_view b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && CharToLower(a[i]) != CharToLower(b[i])) return false;
  return true;
}
// Orders by the first differing lower-cased unit; if one text begins the other, the shorter comes
// first, so "AB" precedes "abc".
int32_t TWbIStringComparer::Compare(std::u16string_view a, std::u16string_view b) const {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t x = CharToLower(a[i]), y = CharToLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

const TWbIStringComparer& IgnoreCaseStringComparer() {
  static const TWbIStringComparer comparer;
  return comparer;
}

std::u16string UnquoteText(std::u16string_view text, char16_t quote) {
  if (text.empty() || text[0] != quote || text.size() == 1) return std::u16string(text);
  std::u16string out;
  size_t i = 1;
  const size_t last = text.size() - 1;
  // Stops before the last character, which is dropped unread and keeps text[i + 1] within the
  // text. With an apostrophe as quote, 'a''b' gives a'b, and 'a'bc gives abc.
  while (i < last) {
    if (text[i] == quote) {
      if (text[i + 1] == quote) {
        out += quote;
        i += 2;
        continue;
      }
      out += text.substr(i + 1);  // closing quote: the rest follows unchanged
      return out;
    }
    out += text[i++];
  }
  return out;
}

}  // namespace workbook
