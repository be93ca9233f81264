// Character classes, case mapping and string operations of the engine. Positions count from 0;
// "not found" is -1.
//
// Culture mode: 1 the user's current settings, 0 the invariant ones.
// Comparison mode: 0 and 4 exact (ordinal); 1 and 5 ignore case (invariant); 2 the user's locale;
// 3 the user's locale ignoring case; any other: no match (equality false, comparison 0).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace workbook {

bool CharIsDigit(char16_t c);
bool CharIsLetter(char16_t c);
bool CharIsWhiteSpace(char16_t c);
char16_t CharToLower(char16_t c);
char16_t CharToUpper(char16_t c);

std::u16string StrToLowerCulture(std::u16string_view text, int32_t cultureMode);
std::u16string StrToUpperCulture(std::u16string_view text, int32_t cultureMode);
std::u16string StrToLowerInvariant(std::u16string_view text);
std::u16string StrToUpperInvariant(std::u16string_view text);

std::u16string StrPadLeft(std::u16string_view text, int32_t width, char16_t pad);
std::u16string StrReplace(std::u16string_view text, std::u16string_view oldText, std::u16string_view newText);
std::u16string StrRemove(std::u16string_view text, int32_t index, int32_t count);
std::u16string StrInsert(std::u16string_view text, int32_t index, std::u16string_view value);
std::u16string StrSubstring(std::u16string_view text, int32_t start, int32_t length);
std::u16string StrSubstringFrom(std::u16string_view text, int32_t start);

int32_t StrIndexOf(std::u16string_view text, std::u16string_view sub, int32_t mode = 0);
int32_t StrIndexOfFrom(std::u16string_view text, std::u16string_view sub, int32_t start, int32_t mode = 0);
int32_t StrIndexOfRange(std::u16string_view text, std::u16string_view sub, int32_t start, int32_t count,
                        int32_t mode = 0);
int32_t StrLastIndexOf(std::u16string_view text, std::u16string_view sub, int32_t mode = 0);
// Last match that starts at or before startIndex.
int32_t StrLastIndexOfFrom(std::u16string_view text, std::u16string_view sub, int32_t startIndex,
                           int32_t mode = 0);
// Last match lying wholly within the count characters that end at startIndex.
int32_t StrLastIndexOfRange(std::u16string_view text, std::u16string_view sub, int32_t startIndex,
                            int32_t count, int32_t mode = 0);
int32_t StrIndexOfAny(std::u16string_view text, std::u16string_view chars);
int32_t StrIndexOfAnyFrom(std::u16string_view text, std::u16string_view chars, int32_t start);
int32_t StrLastIndexOfAny(std::u16string_view text, std::u16string_view chars);
int32_t StrIndexOfOrdinal(std::u16string_view text, std::u16string_view sub);

// Parts between any of the separators (white space when none); an empty text gives one empty part.
std::vector<std::u16string> StrSplit(std::u16string_view text, std::u16string_view separators);
std::vector<std::u16string> StrSplitEx(std::u16string_view text, std::u16string_view separators,
                                       bool dropEmpty);

bool StrStartsWithMode(std::u16string_view text, std::u16string_view affix, int32_t mode);
bool StrEndsWithMode(std::u16string_view text, std::u16string_view affix, int32_t mode);

bool StrEqualsMode(std::u16string_view a, std::u16string_view b, int32_t mode);
int32_t StrCompareMode(std::u16string_view a, std::u16string_view b, int32_t mode);
int32_t StrCompareSubMode(std::u16string_view a, int32_t indexA, std::u16string_view b, int32_t indexB,
                          int32_t length, int32_t mode);

// The code of a one-character text, else -1.
int32_t StrSingleChar(std::u16string_view text);
// A 32-bit key of the first eight characters' low bytes ("cm" gives 0x636D).
uint32_t ShortNameKey(std::u16string_view text);

std::u16string IntToStrCulture(int64_t value, int32_t cultureMode = 0);

// "%41" becomes "A": one character per escaped byte; bad hexadecimal raises rtl::EConvertError.
std::u16string UnescapeUriString(std::u16string_view text);

// Shared comparers of the string-keyed maps: exact, and ignoring case (locale lower-casing, then
// code-unit comparison). Hash and equality functors for unordered containers.
struct TWbStringComparer {
  size_t operator()(std::u16string_view s) const;
  bool operator()(std::u16string_view a, std::u16string_view b) const { return a == b; }
  int32_t Compare(std::u16string_view a, std::u16string_view b) const;
};
struct TWbIStringComparer {
  size_t operator()(std::u16string_view s) const;
  bool operator()(std::u16string_view a, std::u16string_view b) const;
  int32_t Compare(std::u16string_view a, std::u16string_view b) const;
};
const TWbIStringComparer& IgnoreCaseStringComparer();

// The text between quotes: a text that does not open with the quote (or is the quote alone) as it is;
// a doubled quote inside stands for one; after a closing quote before the end the rest follows
// unchanged; without a closing quote the last character is taken for one.
std::u16string UnquoteText(std::u16string_view text, char16_t quote);

}  // namespace workbook
